#include "tests/support/TestPlatform.h"

#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/PlatformFactory.h>

#include <cstdio>
#include <cstdlib>

namespace tirel::testing {

namespace {
struct State {
    std::shared_ptr<platform::ManualRunLoop> loop;
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
};
State& state() {
    static State s;
    return s;
}
}  // namespace

void installFreshPlatform() {
    auto& s = state();
    s.loop = std::make_shared<platform::ManualRunLoop>();
    s.lines = std::make_shared<std::vector<std::string>>();
    auto services = platform::PlatformFactory::inMemory(s.loop);
    auto lines = s.lines;
    // TIREL_TEST_LOG_TO_STDERR also writes every line out, debug lines included, for the secrets
    // check to search.
    const bool echo = getenv("TIREL_TEST_LOG_TO_STDERR") != nullptr;
    if (echo) services.log->setLevel(platform::Log::Level::Debug);
    // The platform's own log, whose users (the application) hold it already, writes here.
    services.log->setSink([lines, echo](std::string_view line) {
        lines->emplace_back(line);
        if (echo) std::fprintf(stderr, "[log] %.*s\n", int(line.size()), line.data());
    });
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
}

void uninstallPlatform() {
    // Tasks still queued may hold objects of the finished test; run nothing more of them.
    platform::Platform::install(nullptr);
    state().loop.reset();
}

platform::Platform& currentPlatform() { return *platform::Platform::current(); }

platform::ManualRunLoop& manualLoop() { return *state().loop; }

const std::vector<std::string>& logLines() { return *state().lines; }

void replaceServices(const std::function<void(platform::Platform::Services&)>& edit) {
    auto services = platform::Platform::current()->services();
    edit(services);
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
}

}  // namespace tirel::testing
