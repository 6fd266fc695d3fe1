#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sandbox/OperatorServer.h>

namespace tirel::platform {
class ViewController;
}  // namespace tirel::platform

namespace tirel::testing {

// A game played against the sandbox operator: a manager whose server and CDN addresses are
// `base`, and the view controller, its view loaded, that the SDK's pages open on. Make it after
// the platform it runs on is installed; run-loop thread only.
class OperatorGame {
public:
    explicit OperatorGame(const std::string& base);

    // How many SDK pages are open on the parent.
    size_t pageCount() const;
    // The newest page's address; empty when none is open.
    std::string lastPage() const;
    // The signed list of the newest page's address.
    std::string lastList() const;

    TirelSDKMgr manager;
    std::shared_ptr<platform::ViewController> parent;
};

// A test against the sandbox operator on 127.0.0.1, which knows the app kAppId with the key
// kAppKey. The server starts when the fixture is made, so that the members of a derived
// fixture (an OperatorGame) can take its address; SetUp() fails the test when it did not start.
class OperatorFixture : public ::testing::Test {
protected:
    static constexpr const char* kAppId = "1001";
    static constexpr const char* kAppKey = "app-key-1001";

    OperatorFixture();
    void SetUp() override;

    // Saves a logged-in account where the SDK keeps it: the open id in the current platform's
    // user defaults, the login key in its keychain.
    static void saveSession(const std::string& openId = "u1", const std::string& loginKey = "LK1_secret");

    sandbox::OperatorServer server;

private:
    bool started_ = false;
};

}  // namespace tirel::testing
