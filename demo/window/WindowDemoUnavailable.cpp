// The stand-in for builds without the desktop window backend.
#include "WindowDemo.h"

namespace tirel::demo {

struct WindowDemo::Impl {};

WindowDemo::WindowDemo(DemoGame&, FlowRunner::Printer, ScreenshotWriter*) {}

WindowDemo::~WindowDemo() = default;

std::optional<std::string> WindowDemo::start() {
    return "this build has no desktop window (GTK 3 and WebKitGTK were not found when it was configured)";
}

std::vector<FlowOutcome> WindowDemo::play(const std::vector<const Flow*>&) { return {}; }

std::vector<FlowOutcome> WindowDemo::playByHand() { return {}; }

}  // namespace tirel::demo
