// The game in the platform's desktop window.
#include "WindowDemo.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include <tirel/sdk/class/TirelNotifications.h>
#include "DemoGame.h"
#include "FlowCatalog.h"
#include "ScreenshotWriter.h"
#include "GameScreen.h"
#include "ScreenWatcher.h"
#include "SdkScreen.h"
#include "Timeline.h"
#include "TimelineReport.h"
#include "window/HandPlay.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/gtk/DesktopWindow.h>
#include <tirel/platform/gtk/EngineWebViews.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/platform/webkit/GlibRunLoopDriver.h>
#include <tirel/platform/webkit/WebKitWebView.h>

namespace tirel::demo {

namespace {

// How long the scripted player lets the window show each state before its next step, so that
// a person watching can follow.
constexpr double kStepPause = 0.3;
// How long a picture of the window waits for the engine to draw the pages on show.
constexpr double kPaintTimeout = 3.0;

// A notification as the game reads it: its text object unescaped (pages escape what they put
// into a command).
std::string readable(const platform::Notification& notification) {
    const std::string object = notification.object.textValue().value_or("");
    const std::string text = platform::Percent::decodeUtf8(object).value_or(object);
    return "the game received " + notification.name + (text.empty() ? std::string() : ": " + text);
}

std::string verdict(const FlowOutcome& outcome) {
    return outcome.name + (outcome.passed() ? ": passed" : ": FAILED, expected " + outcome.problems.front());
}

}  // namespace

struct WindowDemo::Impl {
    Impl(DemoGame& g, FlowRunner::Printer p, ScreenshotWriter* pictures)
        : game(g), print(std::move(p)), pictures(pictures) {}

    DemoGame& game;
    FlowRunner::Printer print;
    ScreenshotWriter* pictures;
    // The game's driver with the engine; without it, one of the window's own.
    std::unique_ptr<platform::GlibRunLoopDriver> ownDriver;
    platform::GlibRunLoopDriver* driver = nullptr;
    std::unique_ptr<platform::DesktopWindow> window;
    std::vector<std::shared_ptr<platform::Button>> buttons;
    const Flow* chosen = nullptr;
    bool logOutAsked = false;
    bool paced = false;

    // Runs the run loop from GLib until `done()` holds; paced, the window first shows the
    // state the last step left for a moment.
    bool wait(const std::function<bool()>& done, double timeout) {
        if (paced) {
            bool due = false;
            auto timer = game.runLoop().after(kStepPause, [&due] { due = true; });
            // The screen is looked at meanwhile too, so that the timeline's times are the screen's.
            driver->runUntil(
                [&] {
                    game.observe();
                    return due;
                },
                kStepPause + 1);
            timer.invalidate();
        }
        return driver->runUntil(done, timeout);
    }

    // A page is on the screen once the engine has drawn it there: the timeline says when, from
    // the moment the SDK opened it.
    void notePageDrawn(const std::string& label) {
        const auto page = SdkScreen::openPage(*game.rootController());
        const auto engine = page ? std::dynamic_pointer_cast<platform::WebKitWebView>(SdkScreen::webViewOf(*page)) : nullptr;
        const auto opened = game.watcher().pageOpenedAt();
        if (!engine || !opened) return;
        const std::string name = label.substr(0, label.size() - std::string("-page").size()) + ".html";
        window->refresh();  // its widget on the stage now
        Timeline& timeline = game.timeline();
        engine->whenPainted([&timeline, name, opened] {
            const double since = timeline.elapsed() - *opened;
            timeline.record(EventKind::Screen, "window: SDK page " + name + " drawn on the stage",
                            {{"event", platform::Value("page-drawn")}, {"page", platform::Value(name)},
                             {"sinceOpened", platform::Value(std::round(since * 1000) / 1000)}});
        });
    }

    void writePicture(const std::string& label) {
        if (label.size() > 5 && label.ends_with("-page")) notePageDrawn(label);
        if (label == "web-cashier") {
            // Where the person looks: the middle of the stage is the cashier's.
            const auto& cashier = ZobrelSDK::defaultService().cashierController();
            const auto middle = window->touches().viewAt({160, 284});
            const bool onStage = cashier && cashier->isViewLoaded() && middle &&
                                 (middle == cashier->view() || middle->isDescendantOf(cashier->view().get()));
            game.timeline().record(EventKind::Screen, onStage ? "window: the web cashier covers the stage"
                                                              : "window: the web cashier is not on the stage");
        }
        if (!pictures) return;
        window->refresh();
        // The pages draw themselves, a little after they are shown: the picture waits until
        // the engine has drawn each one on the stage.
        auto waiting = std::make_shared<size_t>(0);
        for (const auto& placed : window->placedWebViews()) {
            const auto engine = std::dynamic_pointer_cast<platform::WebKitWebView>(placed.webView.lock());
            if (!placed.shown || !engine) continue;
            ++*waiting;
            engine->whenPainted([waiting] { --*waiting; });
        }
        if (!driver->runUntil([&] { return *waiting == 0; }, kPaintTimeout))
            game.timeline().record(EventKind::Note, "the engine had not drawn every page on the stage in time for the picture");
        window->refresh();
        const long frames = window->framesDrawn();
        driver->runUntil([&] { return window->framesDrawn() > frames; }, 2);
        const auto picture = window->picture();
        const auto png = picture ? picture->pngData() : std::nullopt;
        const auto path = pictures->folder() / ("window-" + label + ".png");
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (png) file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        file.close();
        game.timeline().record(EventKind::Screen, png && file ? "picture of the window: " + path.string()
                                                              : "no picture of the window: " + path.string());
    }

    // A button per flow, by its label, and the log-out button.
    void addButtons() {
        for (const Flow& flow : FlowCatalog::all())
            buttons.push_back(game.screen().addButton(flow.label, [this, chosen = &flow] { this->chosen = chosen; }));
        buttons.push_back(game.screen().addButton("Log out", [this] { logOutAsked = true; }));
    }

    FlowOutcome playOne(const Flow& flow) {
        window->showLog("playing " + flow.name + ": " + flow.title);
        auto outcome = FlowRunner(game, print).run({&flow}).front();
        show(outcome);
        return outcome;
    }

    void show(const FlowOutcome& outcome) {
        window->showLog(verdict(outcome));
        game.screen().setStatus(outcome.passed() ? outcome.name + " passed" : outcome.name + " failed");
    }
};

WindowDemo::WindowDemo(DemoGame& game, FlowRunner::Printer print, ScreenshotWriter* pictures)
    : impl_(std::make_unique<Impl>(game, std::move(print), pictures)) {}

WindowDemo::~WindowDemo() {
    if (!impl_->window) return;
    impl_->game.setWaiter(nullptr);
    impl_->game.setSnapshotListener(nullptr);
    impl_->game.screen().removeButtons();
    // What the person left open goes while the window is still there.
    impl_->game.clearScreen();
    impl_->window.reset();
    impl_->ownDriver.reset();
}

std::optional<std::string> WindowDemo::start() {
    std::string why;
    if (!platform::DesktopWindow::openDisplay(why)) return why + " (try xvfb-run -a)";
    Impl& s = *impl_;
    s.driver = s.game.glibDriver();
    if (!s.driver) {
        auto runLoop =
            std::dynamic_pointer_cast<platform::ThreadRunLoop>(platform::Platform::current()->services().runLoop);
        if (!runLoop) return "the game's run loop is not a ThreadRunLoop";
        s.ownDriver = std::make_unique<platform::GlibRunLoopDriver>(runLoop);
        s.driver = s.ownDriver.get();
    }
    platform::DesktopWindow::Options options;
    options.title = "Tirel demo";
    options.webViews = platform::EngineWebViews::widgets();
    s.window = std::make_unique<platform::DesktopWindow>(platform::Platform::current()->application(), options);
    s.game.setWaiter([&s](const std::function<bool()>& done, double timeout) { return s.wait(done, timeout); });
    s.game.setSnapshotListener([&s](const std::string& label) { s.writePicture(label); });
    s.window->show();
    s.game.timeline().record(EventKind::Note, "the game is shown in a desktop window of 320 x 568 points");
    return std::nullopt;
}

std::vector<FlowOutcome> WindowDemo::play(const std::vector<const Flow*>& flows) {
    impl_->paced = true;
    Impl& s = *impl_;
    s.addButtons();
    std::vector<FlowOutcome> outcomes;
    for (const Flow* flow : flows) {
        // The player taps the flow's button on the game's screen, as a person would.
        s.wait([] { return false; }, 0);
        const auto& all = FlowCatalog::all();
        const auto index = static_cast<size_t>(flow - all.data());
        const auto frame = index < s.buttons.size() ? s.buttons[index]->frame() : platform::Rect();
        const platform::Point centre{frame.midX(), frame.midY()};
        s.window->touches().press(centre);
        s.wait([] { return false; }, 0);
        s.window->touches().release(centre);
        const Flow* chosen = std::exchange(s.chosen, nullptr);
        if (chosen != flow) s.game.timeline().record(EventKind::Note, "the flow's button did not take the tap");
        outcomes.push_back(s.playOne(*flow));
    }
    impl_->wait([] { return false; }, 1.0);  // the last state stays on show for a moment
    return outcomes;
}

std::vector<FlowOutcome> WindowDemo::playByHand() {
    Impl& s = *impl_;
    s.paced = true;
    HandPlay hand(s.game);
    // What the game receives is shown in the log.
    const char* const names[] = {tirelLoginNotification, tirelPaytNotification, tirelCenterNotification,
                                 tirelShareNotification, tirelErrorNotification, tirelExitNotification};
    auto& center = platform::Platform::current()->notificationCenter();
    for (const char* name : names)
        center.addObserver(&s, name, nullptr,
                           [&s](const platform::Notification& notification) { s.window->showLog(readable(notification)); });
    s.addButtons();
    s.window->showLog("click a flow to play it; F2 turns the device; Ctrl+Q or closing the window ends");
    s.game.snapshot("game-screen");
    std::vector<FlowOutcome> outcomes;
    const auto judged = [&](FlowOutcome outcome) {
        s.print(TimelineReport::flowResult(outcome));
        s.show(outcome);
        outcomes.push_back(std::move(outcome));
    };
    while (!s.window->isClosed()) {
        // A flow runs here, never inside the click's handler, so that the window's events and
        // the run loop's tasks keep flowing while it plays.
        s.paced = false;
        std::optional<FlowOutcome> ended;
        s.driver->runUntil(
            [&] {
                s.game.observe();  // what the SDK and the person did goes to the timeline
                ended = hand.poll();
                return s.window->isClosed() || s.chosen || s.logOutAsked || ended;
            },
            24 * 3600);
        if (ended) judged(std::move(*ended));
        if (std::exchange(s.logOutAsked, false)) {
            if (hand.busy()) {
                s.window->showLog("finish " + s.game.timeline().flow() + " first, then log out");
            } else {
                s.game.logOut();
                s.window->showLog("logged out: Log in shows the login page for another account");
            }
        }
        const Flow* flow = std::exchange(s.chosen, nullptr);
        if (!flow) continue;
        if (hand.busy()) {
            s.window->showLog("finish " + s.game.timeline().flow() + " first: " + hand.hint());
            continue;
        }
        if (hand.start(*flow)) {
            s.print("\n== " + flow->name + " (played by hand): " + flow->title);
            s.window->showLog(flow->name + ": " + hand.hint());
            continue;
        }
        s.paced = true;
        outcomes.push_back(s.playOne(*flow));
    }
    if (auto unfinished = hand.abandon()) {
        s.print(TimelineReport::flowResult(*unfinished));
        outcomes.push_back(std::move(*unfinished));
    }
    center.removeObserver(&s);
    return outcomes;
}

platform::DesktopWindow* WindowDemo::window() const { return impl_->window.get(); }

}  // namespace tirel::demo
