#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/uikit/ViewController.h>

namespace tirel::platform {

// Everything a Linux game needs to show the SDK's pages in the real web engine, in one call:
// GTK initialised on the calling (main) thread, this machine's platform
// (PlatformFactory::hostDefaults) installed with the WebKitGTK web view as the web view of
// every SDK page, a ThreadRunLoop driven by GLib's main context (GlibRunLoopDriver), the
// application's key window with the game's root view controller, and a desktop window that
// shows the application's screen as a phone's (320 x 568 points) and takes the person's
// pointer and keyboard. The game then opens the SDK's pages on rootViewController() and runs
// the loop with run() or runUntil(). Library tirel::window (CMake component "window").
//
// One per process, made and used on the main thread. The platform stays installed when the
// host is destroyed; the window and the GLib driver go with it. Not copyable.
class TIREL_EXPORT DesktopHost {
public:
    // Where the game keeps its data and its bundle, and the window's title.
    struct Options {
        std::filesystem::path dataDir;    // the game's stores (created owner-only)
        std::filesystem::path bundleDir;  // the game's bundle folder, with its Info.json
        std::string title = "Tirel";      // the window's title
    };

    // The host, shown on the display; nothing, with the reason in `why`, when no display can
    // be opened (DISPLAY unset or unreachable: xvfb-run gives a private one).
    static std::unique_ptr<DesktopHost> start(const Options& options, std::string* why = nullptr);

    // Only start() makes one (the key is private).
    class Key {
        friend class DesktopHost;
        Key() = default;
    };
    // For start() only.
    explicit DesktopHost(Key);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // The installed platform and its run loop.
    const std::shared_ptr<Platform>& platform() const;
    ThreadRunLoop& runLoop() const;
    // The game's root view controller, on the key window: the SDK's pages open on it.
    const std::shared_ptr<ViewController>& rootViewController() const;
    // Why the stores keep their values in memory only (PlatformFactory::hostDefaults); empty
    // when both are on disk.
    const std::string& storeProblem() const;

    // Runs GLib's main loop, and the run loop with it, until `done()` holds, `timeout` seconds
    // pass or the person closes the window; returns whether `done()` held.
    bool runUntil(const std::function<bool()>& done, double timeout);
    // Runs until the person closes the window.
    void run();
    bool isClosed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::platform
