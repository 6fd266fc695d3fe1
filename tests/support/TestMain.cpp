// Test entry: every test starts with a fresh in-memory platform on a ManualRunLoop.
#include <gtest/gtest.h>

#include "tests/support/TestPlatform.h"

namespace {

class FreshPlatform : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { tirel::testing::installFreshPlatform(); }
    void OnTestEnd(const ::testing::TestInfo&) override { tirel::testing::uninstallPlatform(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPlatform);
    return RUN_ALL_TESTS();
}
