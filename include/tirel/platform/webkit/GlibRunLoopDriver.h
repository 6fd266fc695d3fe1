#pragma once

#include <functional>
#include <memory>

#include <tirel/export.h>

namespace tirel::platform {

class ThreadRunLoop;

// Lets GLib's default main context drive a ThreadRunLoop, so that the run loop's tasks and the
// events of GLib users (the web engine, GTK) run on one thread: a GLib source runs the tasks
// that are due (runDue), tells GLib when the next one is (secondsUntilNextDue), and the run
// loop's wake handler wakes the context when a task is posted from another thread.
//
// While the driver exists, the host waits with run() or runUntil() here instead of the run
// loop's own: they iterate the GLib context. The source does not run inside itself: a task
// that waits for the engine (WebKitWebView::evaluateJavaScript) lets GLib events go on while
// the run loop's other tasks wait until it returns.
//
// Construct and use on the main thread (the one that owns GLib's default context); the run
// loop must outlive the driver. Destroying it removes the source and the wake handler.
class TIREL_EXPORT GlibRunLoopDriver {
public:
    // Drives this run loop from GLib's default main context.
    explicit GlibRunLoopDriver(std::shared_ptr<ThreadRunLoop> runLoop);
    ~GlibRunLoopDriver();
    GlibRunLoopDriver(const GlibRunLoopDriver&) = delete;
    GlibRunLoopDriver& operator=(const GlibRunLoopDriver&) = delete;

    // Iterates the context until `done()` holds (checked before the first iteration and after
    // each one) or `timeout` seconds pass (a negative or NaN one counts as 0); returns whether
    // `done()` held.
    bool runUntil(const std::function<bool()>& done, double timeout);
    // Iterates the context for `seconds`.
    void runFor(double seconds);

    // Iterates the context for the engine's events until `done()` holds or `timeout` seconds
    // pass, holding back the run loop's tasks meanwhile (so that a task waiting here is not
    // overtaken by later ones); returns whether `done()` held. Works without a driver too.
    static bool waitForEngine(const std::function<bool()>& done, double timeout);

    // The run loop it drives.
    ThreadRunLoop& runLoop() const { return *runLoop_; }

private:
    std::shared_ptr<ThreadRunLoop> runLoop_;
    void* source_ = nullptr;  // a GSource, owned through GLib's reference count
};

}  // namespace tirel::platform
