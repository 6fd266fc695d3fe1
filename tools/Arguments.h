#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tirel::tool {

// The options a subcommand accepts. Every other argument that starts with "-" (but "-" alone)
// before "--" is an unknown option, for every subcommand alike: a text that starts with "-"
// comes after "--" ("cashier-query -- --x=1").
struct OptionSpec {
    std::vector<std::string> valued;  // "--name VALUE"; the value is taken whole
    std::vector<std::string> flags;   // "--name"
};

// A subcommand's arguments read against its OptionSpec: the options and flags given, and the
// other arguments in order. "--" ends the options: every argument after it is text. "--help"
// (or "-h") before it asks for the subcommand's help, whatever else is wrong. A value type.
class Arguments {
public:
    // Reads `args`; on an unknown option, an option without its value or one given twice,
    // error() says what is wrong.
    static Arguments parse(const std::vector<std::string>& args, const OptionSpec& spec);

    bool helpAsked() const { return helpAsked_; }
    // The first problem found, as a short phrase ("unknown option --x"); empty when none.
    const std::string& error() const { return error_; }

    std::optional<std::string> value(const std::string& name) const;
    bool has(const std::string& name) const { return values_.count(name) > 0; }
    bool flag(const std::string& name) const { return flags_.count(name) > 0; }
    // The arguments that are neither options nor option values, in order.
    const std::vector<std::string>& rest() const { return rest_; }

private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    std::vector<std::string> rest_;
    std::string error_;
    bool helpAsked_ = false;
};

}  // namespace tirel::tool
