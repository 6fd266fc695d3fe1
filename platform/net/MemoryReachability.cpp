/*
 * Answers reachability questions from values set beforehand, noting the host and time-out before
 * each reply.
 */
#include "platform/net/MemoryReachability.h"

namespace tirel::platform {

Reachability::Flags MemoryReachability::flagsForHost(const std::string& host, double timeoutSeconds) {
    queries_.push_back({host, timeoutSeconds});
    return flags_;
}

std::vector<Value> MemoryReachability::currentNetworkInfo() { return info_; }

}  // namespace tirel::platform
