#pragma once

#include <optional>
#include <string>

#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {
class Platform;
}  // namespace tirel::platform

namespace tirel {

// The device and installation identity that the gateway reads from every request: the
// user-agent text and the values in it, the installation identifier, the virtual device
// identifiers, and the terminal identifier and client key that the gateway hands out. No state
// of its own: what it keeps lives in the keychain ("udid", "vimei", "vimsi", "tid") and the
// user defaults ("clientKey") of the platform each call is given, the caller's own. Class
// functions for the run-loop thread.
class UIDeviceQZEX {
public:
    static constexpr const char* kVersion = "9.1.0";
    static constexpr const char* kSdkKind = "sdk-ios-lite";

    // "Qel/9.1.0 (" + 24 fields separated by ";" + ")", each value read afresh and written
    // unescaped (a ";" in a Wi-Fi name adds fields).
    static std::string userAgent(platform::Platform& platform);
    // The stored client key; without one, 10 fresh random characters that are not stored.
    static std::string clientKey(platform::Platform& platform);
    // "iPad" on the pad idiom, else "iOS"; a space; the system version.
    static std::string osVersion(platform::Platform& platform);
    // "Darwin 11.0.0" below system version 6, "Darwin 13.0.0" below 7, else "Darwin 14.0.0".
    static std::string kernelName(platform::Platform& platform);
    // {"type", "ssid", "mac"}: "wifi" with the first Wi-Fi interface's network name and access
    // point when the probe host (a setting, looked up within the probe time-out) is reached over
    // Wi-Fi; otherwise "2G" when a connection is required first, else "3G". A name or address
    // that is missing, not a text or empty is "-1" / "00". The flags are the platform
    // reachability's current ones (a host's monitor answers without a lookup).
    static platform::Value networkDic(platform::Platform& platform);
    // Asks about the probe host once, so that a monitoring reachability starts watching it well
    // before the first gateway request describes the network.
    static void watchNetwork(platform::Platform& platform);
    // The stored virtual IMEI / IMSI; on first use 15 new random characters, stored.
    static std::string virtualImei(platform::Platform& platform);
    static std::string virtualImsi(platform::Platform& platform);
    // "true" when this process shows signs that the device's protections are off, else
    // "false"; tested afresh on every call (see the source for the signs).
    static std::string isJailbroken();
    // The installation identifier: the stored one when it is longer than 29 characters, else a
    // new upper-case UUID text, stored in its place.
    static std::string udid(platform::Platform& platform);
    // The machine identifier the device reports (uname's machine on Linux).
    static std::string getPlatform(platform::Platform& platform);
    // A readable model name for getPlatform(); an unknown identifier comes back unchanged.
    static std::string platformStr(platform::Platform& platform);
    // The stored terminal identifier, or nothing.
    static std::optional<std::string> tid(platform::Platform& platform);
    // Stores each value that is present and not empty: the terminal identifier in the
    // keychain, the client key in the user defaults (made durable at once).
    static void saveTid(platform::Platform& platform, const std::optional<std::string>& tid,
                        const std::optional<std::string>& clientKey);
    // "9.1.0".
    static std::string currentVersion();
};

}  // namespace tirel
