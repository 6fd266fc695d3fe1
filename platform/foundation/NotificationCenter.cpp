#include <tirel/platform/foundation/NotificationCenter.h>

#include <algorithm>

namespace tirel::platform {

NotificationCenter::Token NotificationCenter::addObserver(const void* observer, const std::string& name,
                                                          const void* sender, Handler handler) {
    Token token = nextToken_++;
    registrations_.push_back(Registration{token, observer, name, sender,
                                          std::make_shared<Handler>(std::move(handler)),
                                          std::make_shared<bool>(true)});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(registrations_, [&](const Registration& r) {
        if (r.token != token) return false;
        *r.active = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer) {
    std::erase_if(registrations_, [&](const Registration& r) {
        if (r.observer != observer) return false;
        *r.active = false;
        return true;
    });
}

void NotificationCenter::post(const std::string& name, const Value& object, const void* sender) {
    // Snapshot, so that handlers may change the registrations while we deliver.
    std::vector<std::pair<std::shared_ptr<Handler>, std::shared_ptr<bool>>> targets;
    for (const auto& r : registrations_) {
        if (r.name == name && (r.sender == nullptr || r.sender == sender)) targets.emplace_back(r.handler, r.active);
    }
    Notification note{name, object, sender};
    for (auto& [handler, active] : targets) {
        if (*active) (*handler)(note);
    }
}

}  // namespace tirel::platform
