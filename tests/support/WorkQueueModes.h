#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tirel::testing {

// How the current platform does the work it keeps off the run loop (the picture that goes with
// a wallet hand-off): at once, inside the call that dispatches it (the in-memory platform's
// InlineWorkQueue), or on a worker thread whose completions come back through the test's
// ManualRunLoop, as on a player's machine (ThreadWorkQueue). Suites whose behaviour depends on
// it run in both: TEST_P on a fixture that calls useWorkQueue(GetParam()) first, and
// TIREL_IN_BOTH_QUEUE_MODES(Fixture).
enum class QueueMode { inlined, threaded };

// "Inline" or "Threaded", the names of a suite's two instances.
std::string queueModeName(const ::testing::TestParamInfo<QueueMode>& info);
void PrintTo(QueueMode mode, std::ostream* out);

// Installs a copy of the current platform with the work queue of `mode`; everything else stays.
void useWorkQueue(QueueMode mode);

// Runs the test's run loop until every job dispatched to the current platform's work queue so
// far has run, and its completion: a marker's completion, which comes after theirs. The virtual
// clock does not move. False when that took more than `realTimeout` seconds. With the inline
// queue that work is done already.
bool finishQueuedWork(double realTimeout = 10);

}  // namespace tirel::testing

#define TIREL_IN_BOTH_QUEUE_MODES(Fixture)                                                                       \
    INSTANTIATE_TEST_SUITE_P(WorkQueue, Fixture,                                                                 \
                             ::testing::Values(::tirel::testing::QueueMode::inlined,                             \
                                               ::tirel::testing::QueueMode::threaded),                           \
                             ::tirel::testing::queueModeName)
