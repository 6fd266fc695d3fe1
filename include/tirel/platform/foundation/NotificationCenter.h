#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// One posted notification: a name, an object (the payload the system passes, often a text)
// and the sender's identity (nullptr when the poster names none).
struct TIREL_EXPORT Notification {
    std::string name;  // the notification's name
    Value object;  // its payload; nothing when the poster gives none
    const void* sender = nullptr;  // who posted it; nullptr when the poster names none
    // The object's text as a person reads it, when the poster gives one: the SDK's notifications
    // to the game carry their text percent-decoded here ("%E6%94%AF" is "支"), beside the object
    // as the page sent it; nothing when the text does not decode as UTF-8.
    std::optional<std::string> unescapedText;
};

// The default notification centre: observers by name and optional sender; delivery is
// synchronous, on the posting thread, in registration order. An observer may add or remove
// registrations (its own included) while being notified; removed ones are not called again.
// Run-loop thread only.
class TIREL_EXPORT NotificationCenter {
public:
    // What an observer is called with, and what names a registration.
    using Handler = std::function<void(const Notification&)>;
    // Names one registration, for removeObserver(Token).
    using Token = uint64_t;

    // `observer` groups registrations for removeObserver(observer); `sender` nullptr means any.
    Token addObserver(const void* observer, const std::string& name, const void* sender, Handler handler);
    void removeObserver(Token token);
    // Removes every registration of `observer`.
    void removeObserver(const void* observer);
    void post(const std::string& name, const Value& object = Value(), const void* sender = nullptr);
    void post(const Notification& notification);

private:
    struct Observer {
        explicit Observer(Handler h) : handler(std::move(h)) {}
        Handler handler;
        Lifetime registered;  // ended when the registration is removed, also during a post
    };
    struct Registration {
        Token token;
        const void* observer;
        std::string name;
        const void* sender;
        // Shared with a post under way, which calls it only while it is registered.
        std::shared_ptr<Observer> target;
    };
    std::vector<Registration> registrations_;
    Token nextToken_ = 1;
};

}  // namespace tirel::platform
