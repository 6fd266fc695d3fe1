/*
 * Builds the one-line description of device, system, network and installation that userAgent()
 * returns, and keeps the identifiers that go into it. The methods hold no state between calls:
 * lasting values live in the keychain or the user defaults of the Platform passed in, and the rest
 * is read afresh. Identifiers are looked up first and made up when missing, so the first call may
 * write to the keychain. A failed write is logged and the call carries on.
 */
#include "sdk/gateway/UIDeviceQZEX.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "sdk/pay/NSStringQZEX.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/net/Reachability.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

using platform::Platform;
using platform::Value;

// The first four name keychain entries, the last a user-defaults entry. Changing a text here
// orphans what is already stored under it, and a new udid, for one, would then be made.
constexpr const char* kUdidKey = "udid";
constexpr const char* kImeiKey = "vimei";
constexpr const char* kImsiKey = "vimsi";
constexpr const char* kTidKey = "tid";
constexpr const char* kClientKeyKey = "clientKey";
constexpr size_t kShortestUdid = 30;
constexpr size_t kUdidPieceLength = 15;
constexpr size_t kVirtualIdLength = 15;
constexpr size_t kClientKeyLength = 10;

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9), C3 & C0 is C0, a lead byte, and
// A9 & C0 is 80, a continuation.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Characters (code points) of a UTF-8 text; a stored identifier is compared and cut by
// characters so that a cut never splits one.
size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) count += isContinuation(c) ? 0 : 1;
    return count;
}

std::string firstCharacters(std::string_view text, size_t count) {
    size_t end = 0;
    for (size_t seen = 0; end < text.size(); ++end) {
        // Stops at the lead byte of the character after the last one wanted, so continuation bytes
        // stay with their character: for "éa" and a count of 1 the loop ends at byte 2 and returns
        // both bytes of "é". A shorter text is returned whole.
        if (!isContinuation(static_cast<unsigned char>(text[end])) && seen++ == count) break;
    }
    return std::string(text.substr(0, end));
}

std::string lastCharacters(std::string_view text, size_t count) {
    size_t start = text.size();
    // Walks backwards and counts only lead bytes, so in valid UTF-8 the cut falls at the start of
    // a character. A text with fewer characters ends at start 0 and is returned whole.
    for (size_t seen = 0; start > 0 && seen < count;) {
        --start;
        if (!isContinuation(static_cast<unsigned char>(text[start]))) ++seen;
    }
    return std::string(text.substr(start));
}

// A keychain value made once and then kept; a value that could not be made is not stored.
std::string keptRandomValue(Platform& platform, const char* key) {
    auto& keychain = platform.keychain();
    if (auto stored = keychain.stringForKey(key)) return *stored;
    std::string value = NSStringQZEX::randomNumWithCount(kVirtualIdLength);
    // The value is returned even when storing it fails; the next call then finds nothing and makes
    // a different one.
    if (!value.empty() && !keychain.setString(key, value))
        platform.log().write(std::string("could not keep the device identifier ") + key + " in the keychain");
    return value;
}

std::string nonEmptyText(const Value& value, const char* fallback) {
    const auto* text = value.text();
    return text && !text->empty() ? *text : fallback;
}

std::string modelName(const std::string& machine) {
    struct Model {
        const char* identifier;
        const char* name;
        bool prefix = false;  // the identifier need only begin with the text
    };
    static const Model kModels[] = {
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "Verizon iPhone 4"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone4,1", "iPhone 4s"},
        {"iPhone5,1", "iPhone 5 (GSM/WCDMA)"},
        {"iPhone5,2", "iPhone 5 (CDMA)"},
        {"iPhone6", "iPhone 5S", true},
        {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,4", "iPad 2 New"},
        {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (CDMA)"},
        {"iPad3,3", "iPad 3 (GSM)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    for (const Model& model : kModels) {
        // rfind() from position 0 can match only at the start, so "iPhone6,2" becomes "iPhone 5S".
        // Other entries need the whole text: "iPad3,5" matches none and is returned unchanged.
        const bool matches = model.prefix ? machine.rfind(model.identifier, 0) == 0 : machine == model.identifier;
        if (matches) return model.name;
    }
    return machine;
}

}  // namespace

std::string UIDeviceQZEX::userAgent(Platform& platform) {
    const auto bounds = platform.application().mainScreen().bounds();
    char screen[64];
    std::snprintf(screen, sizeof screen, "%.0f*%.0f", bounds.width(), bounds.height());
    // Network and installation identifier are each read once, so that type, ssid and mac come from
    // one reading and both udid pieces from one identifier, even if the keychain could not keep
    // it.
    const Value network = networkDic(platform);
    const std::string installation = udid(platform);

    // The fields carry no names: position alone tells them apart, so fixed values such as "-1"
    // hold their places. Adding, dropping or moving one shifts the meaning of those after it.
    const std::vector<std::string> fields = {
        osVersion(platform),
        kernelName(platform),
        platform.device().localeIdentifier(),
        "http",
        screen,
        "16.0",
        nonEmptyText(network["type"], ""),
        "-1",
        "-1",
        "1",
        firstCharacters(installation, kUdidPieceLength),
        lastCharacters(installation, kUdidPieceLength),
        clientKey(platform),
        "APPLE",
        platformStr(platform),
        isJailbroken(),
        "00:00:00:00:00:00",
        "-1",
        "-1",
        kSdkKind,
        virtualImsi(platform),
        virtualImei(platform),
        nonEmptyText(network["ssid"], "-1"),
        nonEmptyText(network["mac"], "00"),
    };
    std::string text = std::string("Qel/") + kVersion + " (";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += ';';
        text += fields[i];
    }
    return text + ")";
}

std::string UIDeviceQZEX::clientKey(Platform& platform) {
    if (auto stored = platform.userDefaults().stringForKey(kClientKeyKey)) return *stored;
    // The made-up key is not stored, so until saveTid() has kept one each call draws anew.
    return NSStringQZEX::randomNumWithCount(kClientKeyLength);
}

std::string UIDeviceQZEX::osVersion(Platform& platform) {
    const auto& device = platform.device();
    const bool pad = device.userInterfaceIdiom() == platform::Device::kIdiomPad;
    return std::string(pad ? "iPad" : "iOS") + " " + device.systemVersion();
}

std::string UIDeviceQZEX::kernelName(Platform& platform) {
    // Versions below 6 give 11.0.0, those from 6 to below 7 give 13.0.0 (6.1, say), and 7 or later
    // gives 14.0.0.
    const float version = platform.device().systemVersionValue();
    if (version < 6) return "Darwin 11.0.0";
    if (version < 7) return "Darwin 13.0.0";
    return "Darwin 14.0.0";
}

void UIDeviceQZEX::watchNetwork(platform::Platform& platform) {
    const auto& settings = Settings::shared();
    // The flags are not used here. Host and timeout are the same as in networkDic(), so both calls
    // ask about the same target.
    platform.reachability().flagsForHost(settings.probeHost, settings.probeTimeout);
}

Value UIDeviceQZEX::networkDic(Platform& platform) {
    const auto& settings = Settings::shared();
    const auto flags = platform.reachability().flagsForHost(settings.probeHost, settings.probeTimeout);
    // Only a host reachable over Wi-Fi counts as "wifi". Everything else, an unreachable host
    // included, is reported as "2G" or "3G" by connectionRequired alone.
    if (!(flags.reachable && flags.viaWiFi))
        return Value::dict({{"type", flags.connectionRequired ? "2G" : "3G"}, {"ssid", "-1"}, {"mac", "00"}});

    Value network = Value::dict({{"type", "wifi"}, {"ssid", "-1"}, {"mac", "00"}});
    // The first entry that is a non-empty dictionary decides; if there is none, the defaults set
    // above stay.
    for (const Value& info : platform.reachability().currentNetworkInfo()) {
        const auto* entries = info.dict();
        if (!entries || entries->empty()) continue;
        network.set("ssid", nonEmptyText(info[platform::Reachability::kSSIDKey], "-1"));
        network.set("mac", nonEmptyText(info[platform::Reachability::kBSSIDKey], "00"));
        break;
    }
    return network;
}

std::string UIDeviceQZEX::virtualImei(Platform& platform) { return keptRandomValue(platform, kImeiKey); }

std::string UIDeviceQZEX::virtualImsi(Platform& platform) { return keptRandomValue(platform, kImsiKey); }

std::string UIDeviceQZEX::isJailbroken() {
    // On Linux the signs that the usual protections are off are the ones a tampered phone
    // shows too: the app runs with root rights (outside any sandbox), or foreign code is
    // injected into the process through the dynamic loader, by the LD_PRELOAD variable or by
    // the system-wide /etc/ld.so.preload list.
    if (geteuid() == 0) return "true";
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && *preload) return "true";
    std::error_code error;
    // With an error code a missing file does not throw. The size returned on failure is the
    // largest possible value, so error must be tested before it.
    const auto systemPreloads = std::filesystem::file_size("/etc/ld.so.preload", error);
    if (!error && systemPreloads > 0) return "true";
    return "false";
}

std::string UIDeviceQZEX::udid(Platform& platform) {
    auto& keychain = platform.keychain();
    // A stored text under 30 characters is replaced. From 30 on, the two 15-character pieces in
    // userAgent() do not overlap; of 36 characters, the middle 6 are left out.
    if (auto stored = keychain.stringForKey(kUdidKey); stored && characterCount(*stored) >= kShortestUdid)
        return *stored;
    std::string fresh = platform::Device::newUuid();
    if (!keychain.setString(kUdidKey, fresh))
        platform.log().write("could not keep the installation identifier in the keychain");
    return fresh;
}

std::string UIDeviceQZEX::getPlatform(Platform& platform) { return platform.device().machineIdentifier(); }

std::string UIDeviceQZEX::platformStr(Platform& platform) { return modelName(getPlatform(platform)); }

std::optional<std::string> UIDeviceQZEX::tid(Platform& platform) { return platform.keychain().stringForKey(kTidKey); }

void UIDeviceQZEX::saveTid(Platform& platform, const std::optional<std::string>& tid,
                          const std::optional<std::string>& clientKey) {
    // The two values are handled independently, and an absent or empty one leaves what is stored
    // untouched.
    if (tid && !tid->empty() && !platform.keychain().setString(kTidKey, *tid))
        platform.log().write("could not keep the terminal identifier in the keychain");
    if (clientKey && !clientKey->empty()) {
        // Goes to the user defaults, not the keychain, because clientKey() looks there.
        platform.userDefaults().setObject(kClientKeyKey, *clientKey);
        if (!platform.userDefaults().synchronize()) platform.log().write("could not write the client key to disk");
    }
}

std::string UIDeviceQZEX::currentVersion() { return kVersion; }

}  // namespace tirel
