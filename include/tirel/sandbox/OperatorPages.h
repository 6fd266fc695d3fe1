#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::sandbox {

// The operator's hosted pages (login, center, pay, share) and the command addresses their
// scripts navigate to. Every page reads its signed list from its fragment, asks the server
// to verify it ("/sdk/verify?LIST") and shows an error with a way back to the game
// (refusedCommand()) when it does not verify. The command functions build exactly the address
// the page's script would, so that a test can act as the page. Stateless; any thread.
class TIREL_EXPORT OperatorPages {
public:
    // The HTML of "login.html", "center.html", "pay.html" or "share.html"; nothing otherwise.
    static std::optional<std::string> page(std::string_view fileName);

    // The login page after a successful form login (values escaped with encodeURIComponent).
    static std::string loginCommand(const std::string& openId, const std::string& token, int64_t timestamp,
                                    const std::string& loginKey);
    // The center page's close button sends centerCommand(kCenterMessage).
    static std::string centerCommand(const std::string& message);
    // The share page's share button sends shareCommand(kShareMessage).
    static std::string shareCommand(const std::string& message);
    // The message of the SDK's result script, as the pay page reads it from
    // Core.Data.success_msg (the script's escapes undone); nothing for any other script.
    static std::optional<std::string> resultMessage(const std::string& script);
    // What the pay page's result view shows for that message: the message, or for a failure
    // described by the client's error text ("Error Domain=..."), a sentence for a person (the
    // page logs the text to its console and still sends it back with the pay command).
    static std::string shownResult(const std::string& message);
    // The pay page's result view: its button sends the message it shows.
    static std::string payCommand(const std::string& message);
    // The pay page's payment-service button: "sdk://zobrel?" + the escaped order + "?".
    static std::string zobrelCommand(const std::string& order);
    // The pay page's store-purchase button.
    static std::string storePurchaseCommand(const std::string& amount);
    // Every page's "back to the game" button.
    static std::string exitCommand();
    // The way back from a page whose list does not verify.
    static std::string refusedCommand();

    // JavaScript's encodeURIComponent: keeps letters, digits and -_.!~*'() only.
    static std::string encodeUriComponent(std::string_view text);

    // The texts of the center page's close button and the share page's share button.
    static constexpr const char* kCenterMessage = "closed";
    static constexpr const char* kShareMessage = "shared";
};

}  // namespace tirel::sandbox
