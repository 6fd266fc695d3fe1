// The wallet hand-off's delay: the time from the route's call to the hand-off URL opened, with
// the screenshot item made on the platform's work queue in between, on this machine's default
// services (a ThreadRunLoop, the worker thread of the work queue) with the interface page on
// screen. The whole program runs on two cores; each benchmark runs with those two cores idle
// (/0) and with two busy loops pinned to them (/1), the load of a phone whose every core is
// taken. Each reports the median, the 99th percentile and the slowest of its samples
// (median_ms, p99_ms, max_ms) and how many hand-offs went without the picture
// (without_picture).
//
// HandOffDelay: hand-offs one after another on one host, whose fonts are long loaded.
// HandOffAfterStart: one hand-off per process, made as soon as its host has started: the
// font preparation that the host queues at start is still under way (the slowest case).
// HandOffDelay_Bare: the same work with the bare libraries: the page recorded with cairo on
// the calling thread, its pixels and PNG (libpng) made on a thread of the same priority, then
// the calling thread woken.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Pasteboard.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/pay/ZobRoute.h"

#include "bench/support/BarePng.h"
#include "tests/support/BusyLoops.h"
#include "bench/support/InterfacePage.h"
#include "platform/uikit/KeyedArchiver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tirel::platform::Value;

constexpr const char* kOrder = "partner=\"2088\"&out_trade_no=\"T-100\"&total_fee=\"6.00\"&bizcontext=\"{}\"";
constexpr const char* kScheme = "com.tirel.bench";
constexpr const char* kSampleArgument = "--hand-off-sample";
constexpr unsigned kBusyLimit = 600;  // seconds; the busy loops end by then whatever happens
// Fewer samples when scripts/bench only checks that the programs still run.
const bool kSmoke = std::getenv("TIREL_BENCH_SMOKE") != nullptr;
const int kSamples = kSmoke ? 3 : 300;
const int kStartSamples = kSmoke ? 2 : 100;

std::optional<tirel::testing::CorePair>& cores() {
    static std::optional<tirel::testing::CorePair> pinned;
    return pinned;
}

// The samples of one run, in seconds, and what they add up to.
struct Samples {
    std::vector<double> seconds;
    int withoutPicture = 0;

    void report(benchmark::State& state) {
        if (seconds.empty()) return;
        std::sort(seconds.begin(), seconds.end());
        // Nearest rank: the smallest sample that at least a fraction q of them do not exceed.
        const auto at = [this](double q) {
            const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(seconds.size())));
            return seconds[std::clamp<size_t>(rank, 1, seconds.size()) - 1];
        };
        state.counters["median_ms"] = at(0.5) * 1000;
        state.counters["p99_ms"] = at(0.99) * 1000;
        state.counters["max_ms"] = seconds.back() * 1000;
        state.counters["without_picture"] = withoutPicture;
    }
};

// The busy loops of a /1 run, for as long as the benchmark runs.
std::unique_ptr<tirel::testing::BusyLoops> loadFor(benchmark::State& state) {
    if (state.range(0) == 0) return nullptr;
    if (!cores()) {
        state.SkipWithError("this machine does not give the program two cores");
        return nullptr;
    }
    auto loops = std::make_unique<tirel::testing::BusyLoops>(*cores(), kBusyLimit);
    if (!loops->running()) state.SkipWithError("the busy loops could not be started");
    return loops;
}

// This machine's default services on a ThreadRunLoop, stores in a folder of their own; a
// window showing the interface page; a stand-in wallet app that takes every hand-off.
struct Host {
    fs::path folder = fs::temp_directory_path() / ("tirel-bench-hand-off-" + std::to_string(::getpid()));
    std::shared_ptr<tirel::platform::ThreadRunLoop> loop = std::make_shared<tirel::platform::ThreadRunLoop>();
    std::shared_ptr<tirel::platform::Window> window;
    tirel::ZobRoute route;

    Host() {
        fs::create_directories(folder / "bundle");
        std::ofstream(folder / "bundle" / "Info.json") << "{}";
        tirel::platform::Platform::install(std::make_shared<tirel::platform::Platform>(
            tirel::platform::PlatformFactory::hostDefaults(folder / "data", folder / "bundle", loop)));
        tirel::platform::Platform::current()->application().registerURLHandler(tirel::ZobRoute::kWalletScheme,
                                                                              [](const std::string&) {});
        window = tirel::platform::Window::create();
        auto game = std::make_shared<tirel::platform::ViewController>();
        game->view()->addSubview(tirel::bench::interfacePage());
        window->setRootViewController(game);
        window->makeKeyAndVisible();
    }
    // With the fonts loaded and the worker thread started, as in a game that has run a while.
    static Host& warm() {
        static Host* const host = [] {
            auto* made = new Host();  // kept to the end: the platform's threads use it
            bool ignored = false;
            made->handOff(ignored);
            return made;
        }();
        return *host;
    }
    ~Host() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // One hand-off: the seconds from the call to the URL opened, and whether the item on the
    // pasteboard held the picture; nothing when no hand-off came within 10 s.
    std::optional<double> handOff(bool& withPicture) {
        auto& platform = *tirel::platform::Platform::current();
        platform.pasteboard().setData(tirel::ZobRoute::kScreenImageType, {});
        const size_t before = platform.application().openedURLs().size();
        const auto start = Clock::now();
        route.callWithInfo(std::string(kOrder), std::string(kScheme), tirel::GatewayRoute::Wallet{},
                           [](const Value&) {});
        if (!loop->runUntil([&] { return platform.application().openedURLs().size() > before; }, 10))
            return std::nullopt;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto data = platform.pasteboard().dataForType(tirel::ZobRoute::kScreenImageType);
        const auto item = data ? tirel::platform::KeyedArchiver::unarchiveObjectWithData(*data) : std::nullopt;
        const Value::Bytes* png = item && item->count("image_data") ? item->at("image_data").bytes() : nullptr;
        withPicture = png && !png->empty();
        return seconds;
    }
};

void HandOffDelay(benchmark::State& state) {
    Host& host = Host::warm();
    const auto load = loadFor(state);
    Samples samples;
    for (auto _ : state) {
        bool withPicture = false;
        const auto seconds = host.handOff(withPicture);
        if (!seconds) {
            state.SkipWithError("no hand-off within 10 s");
            break;
        }
        state.SetIterationTime(*seconds);
        samples.seconds.push_back(*seconds);
        if (!withPicture) ++samples.withoutPicture;
    }
    samples.report(state);
}
BENCHMARK(HandOffDelay)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kSamples)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One sample in a process of its own (this program, started again with kSampleArgument):
// its delay in seconds and whether it went with the picture.
std::optional<std::pair<double, bool>> sampleAfterStart() {
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::string program = "/proc/self/exe", argument = kSampleArgument;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(child, &status, 0);
    double seconds = 0;
    int withPicture = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (std::sscanf(out.c_str(), "%lf %d", &seconds, &withPicture) != 2) return std::nullopt;
    return std::make_pair(seconds, withPicture != 0);
}

void HandOffAfterStart(benchmark::State& state) {
    const auto load = loadFor(state);
    Samples samples;
    for (auto _ : state) {
        const auto sample = sampleAfterStart();
        if (!sample) {
            state.SkipWithError("a sample process failed");
            break;
        }
        state.SetIterationTime(sample->first);
        samples.seconds.push_back(sample->first);
        if (!sample->second) ++samples.withoutPicture;
    }
    samples.report(state);
}
BENCHMARK(HandOffAfterStart)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kStartSamples)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A thread of the caller's priority that runs jobs in turn; bare standard library.
class BareWorker {
public:
    BareWorker() : thread_([this] { work(); }) {}
    ~BareWorker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void run(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

void HandOffDelay_Bare(benchmark::State& state) {
    static auto* worker = new BareWorker();
    const auto load = loadFor(state);
    const int width = static_cast<int>(tirel::bench::kPageSize.width * tirel::bench::kPageScale);
    const int height = static_cast<int>(tirel::bench::kPageSize.height * tirel::bench::kPageScale);
    const cairo_rectangle_t extents{0, 0, static_cast<double>(width), static_cast<double>(height)};
    Samples samples;
    std::mutex mutex;
    std::condition_variable doneChanged;
    for (auto _ : state) {
        const auto start = Clock::now();
        cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(recording);
        tirel::bench::drawInterfacePageBare(cr);
        cairo_destroy(cr);
        bool done = false;
        size_t bytes = 0;
        worker->run([&, recording] {
            cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* paint = cairo_create(image);
            cairo_set_source_surface(paint, recording, 0, 0);
            cairo_paint(paint);
            cairo_destroy(paint);
            cairo_surface_flush(image);
            cairo_surface_destroy(recording);
            const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
            const auto rgb = tirel::bench::rgbRowsOf(pixels, static_cast<size_t>(width) * height);
            cairo_surface_destroy(image);
            std::vector<uint8_t> png;
            tirel::bench::writePngBare(rgb.data(), width, height, true, &png);
            std::lock_guard lock(mutex);
            bytes = png.size();
            done = true;
            doneChanged.notify_one();
        });
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [&] { return done; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.seconds.push_back(seconds);
        if (bytes == 0) ++samples.withoutPicture;
    }
    samples.report(state);
}
BENCHMARK(HandOffDelay_Bare)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kSamples)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that every thread of the program stays on the two cores.
    cores() = tirel::testing::pinToTwoCores();
    if (argc == 2 && std::strcmp(argv[1], kSampleArgument) == 0) {
        bool withPicture = false;
        const auto seconds = Host().handOff(withPicture);
        if (!seconds) return 1;
        std::printf("%.6f %d\n", *seconds, withPicture ? 1 : 0);
        std::fflush(stdout);
        std::_Exit(0);  // the platform's threads are not waited for
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
