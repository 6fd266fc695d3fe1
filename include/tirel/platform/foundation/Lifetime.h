#pragma once

#include <memory>

#include <tirel/export.h>

namespace tirel::platform {

// Tells a callback that may run after its owner is gone whether the owner is still there.
// The owner holds a Lifetime as a member, declared last, so that it ends before the other
// members go; a callback captures the owner's `this` with a Lifetime::Guard and touches the
// owner only while the guard says alive(). A guard answers that one question: it never keeps
// the owner alive and hands out no pointer to it. A Lifetime belongs to one object at one
// address, so it is neither copied nor moved. Copy and destroy guards on any thread; an
// answer is current only on the owner's thread.
//
// One idiom per kind of ownership (docs/ARCHITECTURE.md, "Lifetimes"):
// - An object with one owner (a member, a unique_ptr, a never-shared engine object) is
//   reached by later callbacks through a Lifetime guard, C callbacks of a library included
//   (the guard travels in the callback's data).
// - An operation that can end before its owner (an order of the payment facade) is a
//   Lifetime of its own that its owner ends: its steps carry that lifetime's guard
//   (OrderTicket).
// - An object held by shared ownership (views, controllers, web views, loads) is reached by
//   later callbacks through a weak_ptr locked when they run; a call out of it that may drop
//   its last reference (a delegate, a superview, a parent) holds that lock for the call.
// No other flag, counter or raw pointer check answers whether something is still there.
class TIREL_EXPORT Lifetime {
public:
    // A token to check whether the Lifetime it came from still exists.
    class Guard {
    public:
        Guard() = default;  // never alive
        // Whether the Lifetime still exists.
        bool alive() const { return !token_.expired(); }

    private:
        friend class Lifetime;
        explicit Guard(std::weak_ptr<const char> token) : token_(std::move(token)) {}
        std::weak_ptr<const char> token_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // A guard for this lifetime.
    Guard guard() const { return Guard(token_); }
    // Ends it before the owner goes (while it is being torn down): every guard, also one
    // taken afterwards, answers false from now on.
    void end() { token_.reset(); }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

}  // namespace tirel::platform
