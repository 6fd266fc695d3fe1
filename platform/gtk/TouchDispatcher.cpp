/*
 * Turns pointer presses and releases into button highlights and taps. press finds the view under
 * the point, climbs to its button, highlights it and remembers it in pressed_. release looks again
 * and sends the action only when it finds the same button. pressed_ does not keep the button
 * alive, so one destroyed in between ends the tap without an action.
 */
#include <tirel/platform/gtk/TouchDispatcher.h>

#include <tirel/platform/gtk/ScreenLayers.h>
#include "platform/gtk/ViewHitTester.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

TouchDispatcher::TouchDispatcher(ScreenLayers& layers) : layers_(layers) {}

std::shared_ptr<View> TouchDispatcher::viewAt(Point point) {
    const auto layers = layers_.layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (auto hit = ViewHitTester::hitTest(*it, point)) return hit;
    return nullptr;
}

TouchDispatcher::Outcome TouchDispatcher::press(Point point) {
    // A second press without a release must not leave the earlier button highlighted.
    cancel();
    Outcome outcome;
    outcome.view = viewAt(point);
    outcome.button = ViewHitTester::controlFor(outcome.view);
    if (outcome.button) {
        outcome.button->setHighlighted(true);
        pressed_ = outcome.button;
    }
    return outcome;
}

TouchDispatcher::Outcome TouchDispatcher::release(Point point) {
    Outcome outcome;
    outcome.view = viewAt(point);
    outcome.button = ViewHitTester::controlFor(outcome.view);
    const auto pressed = pressed_.lock();
    // Cleared before the action runs, so an action that leads back into this class finds no press
    // pending.
    pressed_.reset();
    if (!pressed) return outcome;
    pressed->setHighlighted(false);
    if (pressed == outcome.button) {
        // A tap reaches the system from the window's input event, outside any task of the loop.
        const auto timed = StallMonitor::Entry::into(Platform::current()->runLoop(), *pressed, "sendActionsForTouchUpInside");
        pressed->sendActionsForTouchUpInside();
        outcome.acted = true;
    }
    return outcome;
}

void TouchDispatcher::cancel() {
    if (auto pressed = pressed_.lock()) pressed->setHighlighted(false);
    pressed_.reset();
}

}  // namespace tirel::platform
