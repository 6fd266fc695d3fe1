#pragma once

#include <string>
#include <vector>

#include <tirel/platform/net/Reachability.h>

namespace tirel::platform {

// A settable Reachability for tests and the console. Until set, every host is reachable over a
// network that is not Wi-Fi and no interface reports network information. Records each host
// asked for. Run-loop thread only.
class MemoryReachability : public Reachability {
public:
    struct Query {
        std::string host;
        double timeoutSeconds = 0;
    };

    MemoryReachability() = default;

    void setFlags(Flags flags) { flags_ = flags; }
    void setNetworkInfo(std::vector<Value> info) { info_ = std::move(info); }
    // Every flagsForHost() call so far, in order.
    const std::vector<Query>& queries() const { return queries_; }

    Flags flagsForHost(const std::string& host, double timeoutSeconds) override;
    std::vector<Value> currentNetworkInfo() override;

private:
    Flags flags_{true, false, false};
    std::vector<Value> info_;
    std::vector<Query> queries_;
};

}  // namespace tirel::platform
