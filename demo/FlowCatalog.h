#pragma once

#include <string>
#include <vector>

#include "Flow.h"

namespace tirel::demo {

// Every flow of the demo, in the order a run without --flow takes them. Stateless.
class FlowCatalog {
public:
    static const std::vector<Flow>& all();
    // The flow of that name; nothing (nullptr) for an unknown name.
    static const Flow* find(const std::string& name);
    // The flow that logs the player in, which others need first.
    static const Flow& login();
};

}  // namespace tirel::demo
