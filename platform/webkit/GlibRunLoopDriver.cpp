#include <tirel/platform/webkit/GlibRunLoopDriver.h>

#include <glib.h>

#include <algorithm>
#include <cmath>

#include <tirel/platform/foundation/ThreadRunLoop.h>

namespace tirel::platform {

namespace {

// GLib's source structure with the run loop it drives appended, as GLib's custom sources are.
struct DriverSource {
    GSource base;
    ThreadRunLoop* runLoop;
};

// While positive, the driver's source runs nothing: a waitForEngine() is in progress.
int holds = 0;

// Iterates GLib's default context until `done()` or the time-out.
bool iterate(const std::function<bool()>& done, double timeout) {
    if (done()) return true;
    const double seconds = std::isfinite(timeout) && timeout > 0 ? std::min(timeout, 86400.0) : 0;
    if (seconds <= 0) return false;
    bool expired = false;
    const guint timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::ceil(seconds * 1000)),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    bool finished = false;
    while (!expired) {
        g_main_context_iteration(nullptr, TRUE);
        if ((finished = done())) break;
    }
    if (!expired) g_source_remove(timer);
    return finished || done();
}

ThreadRunLoop& loopOf(GSource* source) { return *reinterpret_cast<DriverSource*>(source)->runLoop; }

gboolean prepare(GSource* source, gint* timeout) {
    if (holds > 0) {
        *timeout = -1;
        return FALSE;
    }
    const auto wait = loopOf(source).secondsUntilNextDue();
    if (!wait) {
        *timeout = -1;
        return FALSE;
    }
    if (*wait <= 0) {
        *timeout = 0;
        return TRUE;
    }
    // Rounded up, so that the task is due when GLib looks again; capped to stay in an int.
    *timeout = static_cast<gint>(std::ceil(std::min(*wait, 3600.0) * 1000));
    return FALSE;
}

gboolean check(GSource* source) {
    if (holds > 0) return FALSE;
    const auto wait = loopOf(source).secondsUntilNextDue();
    return wait && *wait <= 0;
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    loopOf(source).runDue();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

GlibRunLoopDriver::GlibRunLoopDriver(std::shared_ptr<ThreadRunLoop> runLoop) : runLoop_(std::move(runLoop)) {
    GSource* source = g_source_new(&kFuncs, sizeof(DriverSource));
    reinterpret_cast<DriverSource*>(source)->runLoop = runLoop_.get();
    source_ = source;
    g_source_set_name(source, "tirel run loop");
    g_source_attach(source, nullptr);
    // g_main_context_wakeup may be called from any thread.
    runLoop_->setWakeHandler([] { g_main_context_wakeup(nullptr); });
}

GlibRunLoopDriver::~GlibRunLoopDriver() {
    runLoop_->setWakeHandler(nullptr);
    auto* source = static_cast<GSource*>(source_);
    g_source_destroy(source);
    g_source_unref(source);
}

bool GlibRunLoopDriver::runUntil(const std::function<bool()>& done, double timeout) { return iterate(done, timeout); }

bool GlibRunLoopDriver::waitForEngine(const std::function<bool()>& done, double timeout) {
    ++holds;
    const bool finished = iterate(done, timeout);
    --holds;
    // Tasks that came due meanwhile run at the next iteration.
    g_main_context_wakeup(nullptr);
    return finished;
}

void GlibRunLoopDriver::runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

}  // namespace tirel::platform
