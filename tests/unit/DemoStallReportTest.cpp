// The demo's stall report: which of the run loop's work it counts as the SDK's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include "demo/StallReport.h"

// Work named as the demo's, the sandbox's and the SDK's own code would be.
namespace tirel {
struct SdkCallee {};
}  // namespace tirel
namespace tirel::sandbox {
struct PeerCallee {};
}  // namespace tirel::sandbox
namespace tirel::demo {
struct DemoStep {
    platform::RunLoop* loop;
    double* now;
    const std::type_info* calls;  // what the step calls into, if anything, for 5 ms
    void operator()() const {
        *now += 0.002;
        if (!calls) return;
        const platform::StallMonitor::Entry timed(*loop, *calls, "operator()");
        *now += 0.005;
    }
};
}  // namespace tirel::demo

namespace {

using tirel::demo::DemoStep;
using tirel::demo::StallReport;

TEST(DemoStallReport, CountsTheSdksWorkAndTheDemosTasksThatCalledIntoIt) {
    tirel::platform::ManualRunLoop loop;
    double now = 0;
    StallReport report;
    loop.setStallMonitor(report.monitor([&now] { return now; }));
    loop.post(DemoStep{&loop, &now, nullptr});                                // the demo's own: left out
    loop.post(DemoStep{&loop, &now, &typeid(tirel::SdkCallee)});              // kept, with its call
    loop.post(DemoStep{&loop, &now, &typeid(tirel::sandbox::PeerCallee)});    // a peer's: left out
    loop.post([&now] { now += 0.0015; });                                     // the platform's: kept
    loop.runUntilIdle();
    loop.setStallMonitor(nullptr);

    const std::vector<std::string> lines = report.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Longest SDK tasks on the run loop: 3 of 1 ms or more, 2 over 4 ms");
    EXPECT_NE(lines[1].find("7.0 ms  tirel::demo::DemoStep (calls tirel::SdkCallee::operator())"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("5.0 ms  tirel::SdkCallee::operator() (called in tirel::demo::DemoStep)"), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("1.5 ms  "), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find("calls "), std::string::npos) << lines[3];
    for (const auto& line : lines) EXPECT_EQ(line.find("Peer"), std::string::npos) << line;
}

}  // namespace
