#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Value.h>

#include "sdk/gateway/GatewayCommand.h"

namespace tirel {

// The way a payment (or a web authorisation) goes, as the gateway processor answers it and the
// facade and the route follow it: a failure with its error, the wallet app, the Fendix app,
// the web cashier at an address, or an alert that offers the wallet download.
//
// A value type: copy freely, any thread.
class GatewayRoute {
public:
    // The request failed (the gateway client's error), or the reply yielded no way (the
    // processor's busy error, code ZobProcessor::kBusyCode).
    struct Failure {
        platform::Error error;
        bool operator==(const Failure&) const = default;
    };
    using Wallet = GatewayCommand::Wallet;
    using Fendix = GatewayCommand::Fendix;
    using WebCashier = GatewayCommand::WebCashier;
    // One button's action of the download alert: the command its text yields, or the text
    // itself when it yields none (which the facade takes as no action).
    using Action = std::variant<std::string, GatewayCommand>;
    // Offer the wallet download: the alert's texts and its two buttons' actions.
    struct DownloadOffer {
        std::string title, message, ok, cancel;
        Action okAction, cancelAction;
        bool operator==(const DownloadOffer&) const = default;
    };
    using Way = std::variant<Failure, Wallet, Fendix, WebCashier, DownloadOffer>;

    // A route of the given way (one of Way's alternatives, or a Way); implicit, so that a way
    // can stand where a route is expected.
    template <class Alternative>
        requires std::is_constructible_v<Way, Alternative&&>
    GatewayRoute(Alternative&& way) : way_(std::forward<Alternative>(way)) {}  // NOLINT(google-explicit-constructor)

    // The failure with `error`.
    static GatewayRoute failure(platform::Error error) { return GatewayRoute(Failure{std::move(error)}); }
    // The way of one command: wallet, Fendix and web cashier as they stand, a confirmation
    // with each action text read as a command where it is one; nothing for the commands that
    // do not route (an identity update, exit, download).
    static std::optional<GatewayRoute> ofCommand(const GatewayCommand& command);

    const Way& way() const { return way_; }
    // The way as an alternative, or null when it is another one.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&way_);
    }
    // "error", "zobrel", "fendix", "wappay" or "confirm": the way's name, for logs.
    const char* name() const;

    // The routing dictionary: {"error": error}, the command dictionary of the wallet, the
    // Fendix app or the web cashier, or {"command": "confirm", "confirm_param": {...}} whose
    // "ok_action" and "cancel_action" are command dictionaries, or the texts that yielded none.
    platform::Value toValue() const;

    bool operator==(const GatewayRoute&) const = default;

private:
    Way way_;
};

}  // namespace tirel
