#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tirel/platform/foundation/Value.h>

namespace tirel {

// One command of a gateway reply's command text: a "js://" prefix and a command name, its
// arguments quoted with apostrophes. parse() tests the prefixes, case-sensitively, in this
// order; the "pieces" are the whole text split at every apostrophe, piece 0 being the prefix,
// so the odd pieces are the quoted texts:
//   js://update    7 pieces   UpdateTid{3, 5}
//   js://zobrel               Wallet
//   js://qel_app              Fendix
//   js://wappay    5 pieces   WebCashier{1, 3}
//                  3 pieces   WebCashier{1, no params}
//   js://confirm   13 pieces  Confirm{1, 3, 5, 7, 9, 11}
//   js://exit                 Exit
//   js://download             Download{text between a single "(" and its first ")", else
//                             the default download address}
// A wrong number of pieces, or any other text (a leading space included), is no command.
//
// A value type: copy freely, any thread (parse() reads the settings for the default download
// address).
class GatewayCommand {
public:
    // Store this terminal identifier and client key (an empty one changes nothing).
    struct UpdateTid {
        std::string tid;
        std::string clientKey;
        bool operator==(const UpdateTid&) const = default;
    };
    // Pay in the wallet app.
    struct Wallet {
        bool operator==(const Wallet&) const = default;
    };
    // Pay in the Fendix app.
    struct Fendix {
        bool operator==(const Fendix&) const = default;
    };
    // Open the web cashier at `url`; `params` is its return-address prefix, when given.
    struct WebCashier {
        std::string url;
        std::optional<std::string> params;
        bool operator==(const WebCashier&) const = default;
    };
    // Offer the wallet download in an alert; its two actions are command texts of their own.
    struct Confirm {
        std::string title, message, ok, cancel, okAction, cancelAction;
        bool operator==(const Confirm&) const = default;
    };
    // Leave (a confirmation's cancel action).
    struct Exit {
        bool operator==(const Exit&) const = default;
    };
    // Open `url` (a confirmation's OK action: the wallet's download page).
    struct Download {
        std::string url;
        bool operator==(const Download&) const = default;
    };
    using Kind = std::variant<UpdateTid, Wallet, Fendix, WebCashier, Confirm, Exit, Download>;

    explicit GatewayCommand(Kind kind) : kind_(std::move(kind)) {}

    // The command of one command text, or nothing (see the class comment).
    static std::optional<GatewayCommand> parse(std::string_view text);

    const Kind& kind() const { return kind_; }
    // The command as an alternative of its kind, or null when it is another one.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&kind_);
    }

    // The command dictionary: "command" ("update_tid", "zobrel", "fendix", "wappay",
    // "confirm", "exit", "download") and the members of its kind ("tid" and "client_key";
    // "url" and "params" when given; "confirm_param" with "title", "message", "ok", "cancel",
    // "ok_action" and "cancel_action"; "url").
    platform::Value toValue() const;

    bool operator==(const GatewayCommand&) const = default;

private:
    Kind kind_;
};

}  // namespace tirel
