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
    double* cpu;                  // the thread's CPU time
    const std::type_info* calls;  // what the step calls into, if anything, for 5 ms (1 ms on the CPU)
    void operator()() const {
        *now += 0.002;
        *cpu += 0.002;
        if (!calls) return;
        const platform::StallMonitor::Entry timed(*loop, *calls, "operator()");
        *now += 0.005;
        *cpu += 0.001;
    }
};
}  // namespace tirel::demo

namespace {

using tirel::demo::DemoStep;
using tirel::demo::StallReport;

TEST(DemoStallReport, CountsTheSdksWorkAndTheDemosTasksThatCalledIntoIt) {
    tirel::platform::ManualRunLoop loop;
    double now = 0, cpu = 0;
    StallReport report;
    loop.setStallMonitor(report.monitor([&now] { return now; }, [&cpu] { return cpu; }));
    loop.post(DemoStep{&loop, &now, &cpu, nullptr});                              // the demo's own: left out
    loop.post(DemoStep{&loop, &now, &cpu, &typeid(tirel::SdkCallee)});            // kept, with its call
    loop.post(DemoStep{&loop, &now, &cpu, &typeid(tirel::sandbox::PeerCallee)});  // a peer's: left out
    loop.post([&now, &cpu] { now += 0.0045, cpu += 0.0045; });                    // the platform's: kept
    loop.runUntilIdle();
    loop.setStallMonitor(nullptr);

    // Each is told with its time on the CPU: the call waited 4 of its 5 ms.
    const std::vector<std::string> lines = report.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Longest SDK tasks on the run loop: 3 of 1 ms or more, 3 over 4 ms, 1 over 4 ms on the CPU");
    EXPECT_NE(lines[1].find("7.0 ms  tirel::demo::DemoStep (3.0 ms on the CPU; calls tirel::SdkCallee::operator())"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("5.0 ms  tirel::SdkCallee::operator() (1.0 ms on the CPU; called in tirel::demo::DemoStep)"),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("4.5 ms  "), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("(4.5 ms on the CPU)"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find("calls "), std::string::npos) << lines[3];
    for (const auto& line : lines) EXPECT_EQ(line.find("Peer"), std::string::npos) << line;
}

}  // namespace
