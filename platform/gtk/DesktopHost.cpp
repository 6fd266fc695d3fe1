/*
 * Assembles a desktop run of the application: start() builds the platform, the GLib driver and the
 * desktop window, then hangs a root view controller in the key window. run() and runUntil() pump
 * the driver, and closing the window ends both. The state sits in one Impl, which the destructor
 * takes down in a fixed order.
 */
#include <tirel/platform/gtk/DesktopHost.h>

#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/platform/webkit/GlibRunLoopDriver.h>
#include <tirel/platform/webkit/WebKitWebView.h>

#include <tirel/platform/gtk/DesktopWindow.h>
#include <tirel/platform/gtk/EngineWebViews.h>

namespace tirel::platform {

namespace {

// GLib's main loop waits at most this long at a time in run(): its own limit is a day.
constexpr double kRunSlice = 3600;

}  // namespace

// Members are released in reverse order of declaration, so the root controller and the window let
// go before the platform does, and the run loop goes last.
struct DesktopHost::Impl {
    std::shared_ptr<ThreadRunLoop> runLoop = std::make_shared<ThreadRunLoop>();
    std::string storeProblem;
    std::shared_ptr<Platform> platform;
    std::unique_ptr<GlibRunLoopDriver> driver;
    std::unique_ptr<DesktopWindow> desktopWindow;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

DesktopHost::DesktopHost(Key) : impl_(std::make_unique<Impl>()) {}

DesktopHost::~DesktopHost() {
    // The game's screen with its pages first, while the platform they reach is there; then the
    // desktop window, which draws the application; then the driver.
    if (impl_->platform && impl_->window) impl_->platform->application().removeWindow(impl_->window);
    impl_->desktopWindow.reset();
    impl_->driver.reset();
}

// Returns null before anything is built when web views or the display are unavailable; the reason
// is copied out only if `why` was given.
std::unique_ptr<DesktopHost> DesktopHost::start(const Options& options, std::string* why) {
    std::string reason;
    if (!WebKitWebView::available(&reason) || !DesktopWindow::openDisplay(reason)) {
        if (why) *why = reason;
        return nullptr;
    }
    auto host = std::make_unique<DesktopHost>(Key{});
    Impl& s = *host->impl_;
    auto services = PlatformFactory::hostDefaults(options.dataDir, options.bundleDir, s.runLoop, &s.storeProblem);
    // Has to be set before services is moved into the platform on the next line.
    services.makeWebView = [](const Platform& platform) { return WebKitWebView::create(platform); };
    s.platform = std::make_shared<Platform>(std::move(services));
    Platform::install(s.platform);
    s.driver = std::make_unique<GlibRunLoopDriver>(s.runLoop);

    // The screen gets the phone's size first, so that the key window covers it.
    DesktopWindow::Options look;
    look.title = options.title;
    look.webViews = EngineWebViews::widgets();
    s.desktopWindow = std::make_unique<DesktopWindow>(s.platform->application(), std::move(look));
    s.window = Window::create();
    s.window->setRootViewController(s.root);
    s.window->makeKeyAndVisible();
    // Shown last, because show() draws at once and the key window with its root must already be in
    // place.
    s.desktopWindow->show();
    return host;
}

const std::shared_ptr<Platform>& DesktopHost::platform() const { return impl_->platform; }

ThreadRunLoop& DesktopHost::runLoop() const { return *impl_->runLoop; }

const std::shared_ptr<ViewController>& DesktopHost::rootViewController() const { return impl_->root; }

const std::string& DesktopHost::storeProblem() const { return impl_->storeProblem; }

bool DesktopHost::runUntil(const std::function<bool()>& done, double timeout) {
    // A closed window also ends the wait. The condition is then asked once more, so the result is
    // false when closing or the timeout ended it first, and `done` must bear being called again.
    impl_->driver->runUntil([&] { return done() || isClosed(); }, timeout);
    return done();
}

void DesktopHost::run() {
    while (!isClosed()) impl_->driver->runUntil([this] { return isClosed(); }, kRunSlice);
}

// Needs the desktop window, which start() has created before it hands the host out.
bool DesktopHost::isClosed() const { return impl_->desktopWindow->isClosed(); }

}  // namespace tirel::platform
