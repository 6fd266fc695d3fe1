// The SDK's random source under the conditions it is promised for: draws from many threads at
// once (the ThreadSanitizer build runs this too) and a fork, after which parent and child
// must not draw the same stream.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/gateway/SecureRandom.h"

namespace {

using tirel::SecureRandom;

constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

TEST(SecureRandom, ThreadsDrawingAtOnceEachGetTheirOwnBytes) {
    constexpr int kThreads = 8;
    constexpr int kDraws = 200;
    std::vector<std::vector<std::string>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i) {
                std::array<uint8_t, 16> bytes{};
                if (i % 2 == 0 && SecureRandom::shared().fill(bytes.data(), bytes.size())) {
                    drawn[t].emplace_back(bytes.begin(), bytes.end());
                } else if (auto text = SecureRandom::shared().text(kAlphabet, 24)) {
                    drawn[t].push_back(*text);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<std::string> distinct;
    for (const auto& draws : drawn) {
        EXPECT_EQ(draws.size(), size_t(kDraws));
        distinct.insert(draws.begin(), draws.end());
    }
    EXPECT_EQ(distinct.size(), size_t(kThreads * kDraws)) << "a draw came out twice";
}

TEST(SecureRandom, ParentAndChildDrawDifferentStreamsAfterFork) {
    auto& random = SecureRandom::shared();
    ASSERT_TRUE(random.text(kAlphabet, 8));  // the generator is seeded before the fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        const auto text = random.text(kAlphabet, 32).value_or("");
        const bool sent = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    const auto parent = random.text(kAlphabet, 32);
    std::string fromChild(32, '\0');
    const ssize_t got = read(fds[0], fromChild.data(), fromChild.size());
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 32);
    ASSERT_TRUE(parent);
    EXPECT_NE(*parent, fromChild);
}

}  // namespace
