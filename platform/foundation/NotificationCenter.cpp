/*
 * Delivers notifications synchronously, in order of registration, to the handlers whose name and
 * sender match. Each registration shares its handler with the deliveries under way, and carries a
 * lifetime that removal ends, so that post() can tell which handlers of its snapshot are still
 * registered.
 */
#include <tirel/platform/foundation/NotificationCenter.h>

#include <algorithm>

namespace tirel::platform {

NotificationCenter::Token NotificationCenter::addObserver(const void* observer, const std::string& name,
                                                          const void* sender, Handler handler) {
    Token token = nextToken_++;
    registrations_.push_back(Registration{token, observer, name, sender,
                                          std::make_shared<Observer>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(registrations_, [&](const Registration& r) {
        if (r.token != token) return false;
        // Erasing the entry is not enough: a post() under way has its own copy of the pointer and
        // checks this lifetime before it calls the handler.
        r.target->registered.end();
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer) {
    std::erase_if(registrations_, [&](const Registration& r) {
        if (r.observer != observer) return false;
        r.target->registered.end();
        return true;
    });
}

void NotificationCenter::post(const std::string& name, const Value& object, const void* sender) {
    post(Notification{name, object, sender, std::nullopt});
}

void NotificationCenter::post(const Notification& note) {
    // Snapshot, so that handlers may change the registrations while we deliver.
    std::vector<std::pair<std::shared_ptr<Observer>, Lifetime::Guard>> targets;
    for (const auto& r : registrations_) {
        // A registration with a null sender hears every sender.
        if (r.name == note.name && (r.sender == nullptr || r.sender == note.sender))
            targets.emplace_back(r.target, r.target->registered.guard());
    }
    for (auto& [target, registered] : targets) {
        // Checked right before each call, since an earlier handler may have removed this one. The
        // snapshot's pointer keeps a handler alive even while it removes itself.
        if (registered.alive()) target->handler(note);
    }
}

}  // namespace tirel::platform
