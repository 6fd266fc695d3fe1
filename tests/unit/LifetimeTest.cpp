// The platform's one guard for "is my owner still there": a callback that outlives its owner
// finds out, also when the owner ended it early, and a guard never keeps the owner alive.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <tirel/platform/foundation/Lifetime.h>

using tirel::platform::Lifetime;

namespace {

// An owner that hands its callbacks a guard, as the platform's objects do.
struct Owner {
    int calls = 0;
    Lifetime lifetime;
    std::function<void()> callback() {
        return [this, alive = lifetime.guard()] {
            if (alive.alive()) ++calls;
        };
    }
};

}  // namespace

TEST(Lifetime, GuardsAnswerWhetherTheOwnerIsStillThere) {
    EXPECT_FALSE(Lifetime::Guard().alive()) << "a guard of nothing";

    auto owner = std::make_unique<Owner>();
    auto callback = owner->callback();
    const Lifetime::Guard copy = owner->lifetime.guard();
    callback();
    EXPECT_EQ(owner->calls, 1);
    EXPECT_TRUE(copy.alive());

    owner.reset();
    EXPECT_FALSE(copy.alive());
    callback();  // reaches nothing; under the sanitizers a touch of the owner would show

    // Ended early, while the owner is being taken down: earlier and later guards agree.
    Owner ending;
    const Lifetime::Guard before = ending.lifetime.guard();
    ending.lifetime.end();
    EXPECT_FALSE(before.alive());
    EXPECT_FALSE(ending.lifetime.guard().alive());
    ending.callback()();
    EXPECT_EQ(ending.calls, 0);
}

TEST(Lifetime, GuardsMayBeAskedAndDroppedOnOtherThreads) {
    auto owner = std::make_unique<Owner>();
    std::vector<Lifetime::Guard> guards(8, owner->lifetime.guard());
    owner.reset();
    std::vector<std::thread> threads;
    std::vector<int> alive(guards.size(), -1);
    for (size_t i = 0; i < guards.size(); ++i)
        threads.emplace_back([&, i] { alive[i] = guards[i].alive() ? 1 : 0; });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(alive, std::vector<int>(guards.size(), 0));
}
