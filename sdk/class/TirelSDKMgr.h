#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// The one object through which the game uses the game-service SDK. It holds the configuration
// (the operator's SDK-server and CDN addresses, the page style and the CDN version), the web
// view's geometry measured at start, the identity the game hands over at login, and builds the
// signed parameter list that goes with every page and request.
//
// The shared instance (getInstance) lives for the rest of the process. Run-loop thread only,
// except the four address and style texts, which are replaced and read as whole values and may
// be read from any thread.
class TirelSDKMgr {
public:
    static constexpr std::string_view kDefaultCdnVersion = "201504211";
    static constexpr std::string_view kDefaultStyleName = "sdk";
    // Protocol version of the SDK, the "ver" entry of every signed list.
    static constexpr std::string_view kProtocolVersion = "20150727";
    // How a missing value is written into a text, as the platform writes a missing object.
    static constexpr std::string_view kMissingValue = "(null)";

    // A manager with nothing configured yet (empty texts, zero sizes); initSDK() configures it.
    // The game uses getInstance(); tests may make their own.
    TirelSDKMgr();
    TirelSDKMgr(const TirelSDKMgr&) = delete;
    TirelSDKMgr& operator=(const TirelSDKMgr&) = delete;

    // The shared manager: created and configured (initSDK) by the first call, thread-safely,
    // never destroyed.
    static TirelSDKMgr& getInstance();

    // Reads the configuration from the user-defaults store ("server_url", "cdn_version",
    // "style_name", each falling back to its default) and then runs initControll(). May be
    // called again: it reads the stored values and measures the screen afresh.
    void initSDK();
    // Measures the main screen, its scale, the device's idiom and the status-bar orientation and
    // sets scaleValue, screenWidth, screenHeight, webViewWidth and webViewHeight.
    void initControll();
    // Chooses the style folder of the pages opened from now on.
    void setStyleName(std::string styleName);

    // Records what a login call hands over: the application id and key that sign every later
    // list, and the inviter code sent as "ivc" (none when absent). Replaces earlier values. The
    // key is registered with the log as a secret; it is never sent or written anywhere.
    void setCredentials(std::optional<std::string> appId, std::optional<std::string> appKey,
                        std::optional<std::string> inviterCode);

    // The signed parameter list. Appends the standard entries (timestamp, mobile_key, app_id,
    // ver, app_name, app_ver, and ivc when there is an inviter code) to `entries` itself, sorts a
    // copy by character code, joins it with "&" and signs it with md5(list + "&" + application
    // key). With a non-empty role name, the caller's raw "role_name=" entry (the fourth) is
    // replaced by the escaped one after signing. Returns list + "&sign=" + signature. The result
    // is never logged.
    std::string makeParams(std::vector<std::string>& entries, const std::string& roleName);
    // MD5 (RFC 1321) of the text's bytes up to the first zero byte, as 32 lower-case hex digits.
    static std::string md5(std::string_view text);
    // "key=value", with kMissingValue for a missing value.
    static std::string entry(std::string_view key, const std::optional<std::string>& value);

    // 1.0 when the screen was 768 or 1536 points wide at the last initControll, else 0.5.
    // Read-only; the geometry sets it.
    float scaleValue() const { return scaleValue_; }

    int32_t webViewWidth() const { return webViewWidth_; }
    void setWebViewWidth(int32_t v) { webViewWidth_ = v; }
    int32_t webViewHeight() const { return webViewHeight_; }
    void setWebViewHeight(int32_t v) { webViewHeight_ = v; }
    int32_t screenWidth() const { return screenWidth_; }
    void setScreenWidth(int32_t v) { screenWidth_ = v; }
    int32_t screenHeight() const { return screenHeight_; }
    void setScreenHeight(int32_t v) { screenHeight_ = v; }

    // The style folder of the hosted pages.
    std::string style_name() const;
    void setStyle_name(std::string v);
    // The CDN base; page paths are appended after a "/".
    std::string cdn_server_url() const;
    void setCdn_server_url(std::string v);
    // The SDK server's base; request paths are appended after a "/".
    std::string server_url() const;
    void setServer_url(std::string v);
    // The version tag every page address carries as its query.
    std::string cdn_version() const;
    void setCdn_version(std::string v);

    // The game-server id of the last pay page opened.
    const std::optional<std::string>& serverId() const { return serverId_; }
    void setServerId(std::optional<std::string> v) { serverId_ = std::move(v); }

private:
    // Model and version, resolution in pixels, device identifier, web-view size: "|"-joined.
    std::string deviceDescriptor() const;

    std::optional<std::string> appId_;
    std::optional<std::string> appKey_;
    std::optional<std::string> inviterCode_;
    float scaleValue_ = 0;
    // Kind of the hosted page opened last (0 login, 1 center, 2 pay, 3 pay with amount,
    // 4 share); the page openers set it.
    int32_t tag_ = 0;
    int32_t webViewWidth_ = 0;
    int32_t webViewHeight_ = 0;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;

    mutable std::mutex textsMutex_;  // guards the four texts below
    std::string style_name_;
    std::string cdn_server_url_;
    std::string server_url_;
    std::string cdn_version_;

    std::optional<std::string> serverId_;
};

}  // namespace tirel
