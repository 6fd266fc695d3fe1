/*
 * Sorts argument texts, in one pass from left to right, into option values, flags and remaining
 * texts, by the names the caller's spec lists. A problem is noted and the pass goes on, so a later
 * help request is still seen.
 */
#include "tools/Arguments.h"

#include <algorithm>

namespace tirel::tool {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Arguments Arguments::parse(const std::vector<std::string>& args, const OptionSpec& spec) {
    Arguments parsed;
    auto fail = [&parsed](std::string message) {
        // Later messages are dropped: "--x --y", both unknown, reports --x.
        if (parsed.error_.empty()) parsed.error_ = std::move(message);
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            parsed.rest_.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            parsed.helpAsked_ = true;
        } else if (contains(spec.valued, arg)) {
            if (i + 1 >= args.size()) {
                fail(arg + " needs a value");
            } else if (!parsed.values_.emplace(arg, args[i + 1]).second) {
                fail(arg + " given twice");
            }
            ++i;  // the value is taken whole, even "--help"
        } else if (contains(spec.flags, arg)) {
            parsed.flags_.insert(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            fail("unknown option " + arg);
        } else {
            parsed.rest_.push_back(arg);
        }
    }
    return parsed;
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

}  // namespace tirel::tool
