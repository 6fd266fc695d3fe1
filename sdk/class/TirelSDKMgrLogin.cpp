// TirelSDKMgr: the login call with the automatic login, the hosted page openers and the event
// log. The configuration, the signed list and the presenting of pages are in TirelSDKMgr.cpp.
#include <chrono>

#include "sdk/class/AutoLoginReply.h"
#include "sdk/class/OperatorEndpoints.h"
#include "sdk/class/SavedSession.h"
#include "sdk/class/SignedList.h"
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

using platform::Platform;

// Seconds since the epoch of the latest openLogin() call. recordLoginCall() writes it and
// openSessionPage() removes it.
constexpr const char* kLastOpenTimeKey = "last_open_time";
// Automatic login is enabled by the stored text "1"; any other stored text leaves it off.
constexpr const char* kAutoLoginKey = "auto_login";
constexpr const char* kNewServerKey = "new_server";
// The same key initSDK() reads, so a version stored from a reply is found again when the SDK is
// next configured.
constexpr const char* kCdnVersionKey = "cdn_version";
// Bundle entry consulted when a login call passes an empty inviter code.
constexpr const char* kInviterCodeInfoKey = "Tirel_SDK_IVC";
// A second login call within this many seconds of the first shows the login page.
constexpr double kAutoLoginWindow = 600;

// The values stored in tag_. Both pay kinds open the same page and differ in whether an amount is
// sent.
enum PageTag : int32_t { kLoginTag = 0, kCenterTag = 1, kPayTag = 2, kPayWithAmountTag = 3, kShareTag = 4 };

// Diagnostics never carry an address, a list or a reply body: they hold login keys,
// passwords and signatures.
void diagnose(Platform& platform, const std::string& message) { platform.log().write(message); }

// Wall-clock time rather than a steady clock, because the value is stored and compared with one
// from an earlier run of the game.
double wallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- Login ----

void TirelSDKMgr::openLogin(const std::string& appId, const std::string& appKey,
                            const std::shared_ptr<platform::ViewController>& parent) {
    // The empty inviter code is deliberate: the full overload looks an empty one up in the bundle,
    // while an absent one would mean no code. The empty name and password select the saved
    // account.
    openLogin(appId, appKey, parent, std::string(), std::string(), std::string());
}

void TirelSDKMgr::openLogin(const std::string& appId, const std::string& appKey,
                            const std::shared_ptr<platform::ViewController>& parent,
                            const std::optional<std::string>& inviterCode) {
    // The code is passed on as given, so the caller keeps the choice between absent (none sent)
    // and empty (taken from the bundle).
    openLogin(appId, appKey, parent, inviterCode, std::string(), std::string());
}

void TirelSDKMgr::openLogin(const std::string& appId, const std::string& appKey,
                            const std::shared_ptr<platform::ViewController>& parent, const std::string& userName,
                            const std::string& password) {
    openLogin(appId, appKey, parent, std::string(), userName, password);
}

void TirelSDKMgr::openLogin(const std::string& appId, const std::string& appKey,
                            const std::shared_ptr<platform::ViewController>& parent,
                            const std::optional<std::string>& inviterCode, const std::string& userName,
                            const std::string& password) {
    Platform& host = platform_.get();
    // Both are registered as secrets before this call writes its first log line.
    host.log().addSecret(userName);
    host.log().addSecret(password);

    tag_ = kLoginTag;
    const std::string page =
        OperatorEndpoints::pageAddress(cdn_server_url(), style_name(), OperatorEndpoints::kLoginPage, cdn_version());

    std::vector<std::string> entries;
    // Both texts are needed. A user name without a password, or the reverse, is ignored and the
    // saved account is used instead.
    const bool typed = !userName.empty() && !password.empty();
    if (!typed) {
        const SavedSession session = SavedSession::read(platform_.get());
        // Without a saved open id no account entries are added, and the list holds just what
        // makeParams() appends.
        if (session.openId() && !session.openId()->empty()) {
            entries.push_back(entry("open_id", session.openId()));
            entries.push_back(entry("login_key", session.loginKey()));
        }
    } else {
        entries.push_back("username=" + userName);
        entries.push_back("password=" + password);
    }

    std::optional<std::string> code = inviterCode;
    // Three cases: an absent code stays absent, an empty one is replaced by the bundle's entry
    // (which may itself be absent), and any other is used as given.
    if (code && code->empty()) code = host.bundle().infoString(kInviterCodeInfoKey);
    // Must come before makeParams(), which puts the application id into the list and signs it with
    // the key set here.
    setCredentials(appId, appKey, std::move(code));

    // This call also appends the standard entries to the vector, so the escaping further down
    // works on the full set. The empty role name means nothing is replaced after signing.
    const std::string params = makeParams(entries, "");
    const bool due = recordLoginCall();
    host.log().debug(std::string("login: openLogin; the saved account's automatic login is ") + (due ? "due" : "not due"));
    // On success the call ends here and no page opens, so a caller learns of the login from the
    // notification. On any failure the login page opens with the same signed list.
    if (due && autoLogin(params)) return;
    // The page's address cannot carry a space, a "%" or characters outside ASCII as typed: it
    // carries the user name and the password escaped, as the role name, and the signature
    // covers them as typed. The automatic login's request escapes its whole address instead.
    openUrl(parent, OperatorEndpoints::pageWithParams(
                        page, typed ? SignedList::withEscapedValues(entries, {"username", "password"}, params) : params));
}

// Stores the time of this call and tells whether the automatic login is due. The time is written
// whether or not it is due, so the window restarts with every call: calls at 1000, 1500 and 2000
// seconds are 500 apart, and neither the second nor the third is due.
bool TirelSDKMgr::recordLoginCall() {
    platform::UserDefaults& defaults = platform_.get().userDefaults();
    const double now = wallClockNow();
    // Read before the new time is stored; the other way round the difference would be zero and the
    // automatic login would not come due.
    const double last = defaults.doubleForKey(kLastOpenTimeKey);
    const bool enabled = defaults.stringForKey(kAutoLoginKey) == "1";
    defaults.setObject(kLastOpenTimeKey, platform::Value(now));
    if (!defaults.synchronize()) diagnose(platform_.get(), "login: the time of this login call could not be saved");
    // The comparison is strict: with a last call at 1000, one at 1600 is not due and one at 1601
    // is. A clock set back gives a negative difference, which is not due either.
    return enabled && now - last > kAutoLoginWindow;
}

// Sends the signed list to the SDK server and applies the reply. True means the account is
// recorded and stored and the notification posted; false leaves the caller to show the login page,
// though the CDN version may have changed by then.
bool TirelSDKMgr::autoLogin(const std::string& params) {
    Platform& host = platform_.get();
    platform::HttpRequest request;
    request.url = OperatorEndpoints::autoLoginAddress(server_url(), params);
    // The request is synchronous and holds up the calling thread until it ends, so this timeout
    // bounds how long the game can stall.
    request.timeout = Settings::shared().autoLoginTimeout;
    const platform::HttpOutcome outcome = host.httpClient().sendSync(request);
    // Only a missing response counts as a failed request. The HTTP status is not checked: an
    // answer with any status goes on to be read, and its content decides.
    if (!outcome.response) {
        // Just the error's domain and code are reported, in keeping with the rule that diagnostics
        // carry no address.
        const std::string reason =
            outcome.error ? outcome.error->domain + " " + std::to_string(outcome.error->code) : std::string("no answer");
        diagnose(platform_.get(), "automatic login: the request failed (" + reason + "); showing the login page");
        return false;
    }

    const AutoLoginReply reply = AutoLoginReply::read(outcome.response->body);
    // The two checks on the open id differ: a reply without the key is dropped whole, while one
    // that has the key but does not log the account in still gets its CDN version applied below.
    if (!reply.carriesOpenIdKey()) {
        diagnose(platform_.get(), "automatic login: the reply (status " + std::to_string(outcome.response->status) +
                 ") carries no open id; showing the login page");
        return false;
    }
    const AutoLoginReply::Values& values = reply.values();
    // Registered before the login is reported, so the log knows both secrets from here on.
    host.log().addSecret(values.loginKey);
    host.log().addSecret(values.token);
    // The reply's CDN version holds for the pages opened from now on, whether or not the
    // account is logged in.
    if (reply.carriesCdnVersion()) setCdn_version(values.cdnVersion);
    if (!reply.success()) {
        diagnose(platform_.get(), "automatic login: the reply's open id is empty; showing the login page");
        return false;
    }

    TirelLoginInfo& record = loginInfo();
    // The in-memory record and the stored session are both filled before the notification goes
    // out, so an observer that reads them finds the new account.
    record.setOpenId(values.openId);
    record.setToken(values.token);
    record.setTimestamp(values.timestamp);

    platform::UserDefaults& defaults = host.userDefaults();
    SavedSession::store(platform_.get(), values.openId, values.loginKey);
    defaults.setObject(kNewServerKey, platform::Value(values.newServer));
    defaults.setObject(kCdnVersionKey, platform::Value(values.cdnVersion));
    // recordLoginCall() reads this back, so the server's reply decides whether a later login call
    // may skip the page.
    defaults.setObject(kAutoLoginKey, platform::Value(values.autoLogin));
    // A failed save is reported but does not undo the login: the record in memory is already set
    // and the method still returns true.
    if (!defaults.synchronize()) diagnose(platform_.get(), "automatic login: the session could not be saved");

    host.log().debug("automatic login: logged in as " + values.openId + " without a page; posting TirelLogin");
    host.notificationCenter().post(platform::Notification{tirelLoginNotification, platform::Value(std::string()), nullptr,
                                                          std::string()});
    return true;
}

// ---- Hosted pages ----

void TirelSDKMgr::openCenter(const std::shared_ptr<platform::ViewController>& parent) {
    tag_ = kCenterTag;
    const std::string page =
        OperatorEndpoints::pageAddress(cdn_server_url(), style_name(), OperatorEndpoints::kCenterPage, cdn_version());
    openSessionPage(page, {}, "", parent);
}

void TirelSDKMgr::openPay(const std::string& serverId, const std::string& roleName, const std::string& callback,
                          const std::shared_ptr<platform::ViewController>& parent) {
    tag_ = kPayTag;
    const std::string page =
        OperatorEndpoints::pageAddress(cdn_server_url(), style_name(), OperatorEndpoints::kPayPage, cdn_version());
    // Without a server id or a role name no page opens and the caller is not told; serverId_ keeps
    // its earlier value.
    if (serverId.empty() || roleName.empty()) return;
    serverId_ = serverId;
    // The raw role name is the fourth entry, after the session's two: makeParams signs it
    // raw and sends it escaped.
    openSessionPage(page, {"server_id=" + serverId, "role_name=" + roleName, "callback=" + callback}, roleName,
                    parent);
}

void TirelSDKMgr::openPay(const std::string& serverId, const std::string& roleName, const std::string& amount,
                          const std::string& callback, const std::shared_ptr<platform::ViewController>& parent) {
    tag_ = kPayWithAmountTag;
    const std::string page =
        OperatorEndpoints::pageAddress(cdn_server_url(), style_name(), OperatorEndpoints::kPayPage, cdn_version());
    if (serverId.empty() || roleName.empty()) return;
    serverId_ = serverId;
    // The amount follows the role name, which keeps the role name fourth, where makeParams()
    // replaces it: open_id, login_key, server_id, role_name.
    openSessionPage(page,
                    {"server_id=" + serverId, "role_name=" + roleName, "amout=" + amount, "callback=" + callback},
                    roleName, parent);
}

void TirelSDKMgr::openShare(const std::shared_ptr<platform::ViewController>& parent) {
    tag_ = kShareTag;
    const std::string page =
        OperatorEndpoints::pageAddress(cdn_server_url(), style_name(), OperatorEndpoints::kSharePage, cdn_version());
    openSessionPage(page, {}, "", parent);
}

// Common path of the center, pay and share pages: puts the saved session's entries in front of the
// caller's, has the list signed and opens the page with it.
void TirelSDKMgr::openSessionPage(const std::string& pageAddress, const std::vector<std::string>& entries,
                                  const std::string& roleName,
                                  const std::shared_ptr<platform::ViewController>& parent) {
    const SavedSession session = SavedSession::read(platform_.get());
    platform::UserDefaults& defaults = platform_.get().userDefaults();
    // Opening one of these pages drops the stored login time, so the next login call is not
    // measured against the earlier one.
    defaults.removeObject(kLastOpenTimeKey);
    if (!defaults.synchronize()) diagnose(platform_.get(), "page: the removal of the last login time could not be saved");

    // Unlike openLogin(), this adds both entries even when nothing is saved; a missing open id
    // then goes out as "open_id=(null)".
    std::vector<std::string> list{entry("open_id", session.openId()), entry("login_key", session.loginKey())};
    list.insert(list.end(), entries.begin(), entries.end());
    openUrl(parent, OperatorEndpoints::pageWithParams(pageAddress, makeParams(list, roleName)));
}

// ---- Event log ----

void TirelSDKMgr::log(const std::string& server, const std::string& key, int64_t data, const std::string& remark) {
    log(server, key, data, remark, nullptr);
}

// Reports one event under the saved session's identity. The send is asynchronous, and a
// completion, when given, is called once with the outcome.
void TirelSDKMgr::log(const std::string& server, const std::string& key, int64_t data, const std::string& remark,
                      LogCompletion completion) {
    const SavedSession session = SavedSession::read(platform_.get());
    std::vector<std::string> entries{entry("open_id", session.openId()),
                                     entry("login_key", session.loginKey()),
                                     "log_key=" + key,
                                     "log_data=" + std::to_string(data),
                                     "log_remark=" + remark,
                                     "log_server=" + server};
    const std::string address = OperatorEndpoints::eventLogAddress(server_url(), makeParams(entries, ""));
    // The values are free text from the game, so the finished address is checked before anything
    // is sent.
    if (!platform::Url::parse(address)) {
        diagnose(platform_.get(), "event log: the report's values do not make a valid address; the report is not sent");
        // Posted to the run loop rather than called directly, so the completion does not run
        // inside log() itself. It receives a LogResult left at its defaults.
        if (completion) platform_.get().runLoop().post([completion = std::move(completion)] { completion(LogResult{}); });
        return;
    }
    platform_.get().log().debug("event log: sending the report of " + key + " for server " + server);

    platform::HttpRequest request;
    request.method = "POST";
    request.url = address;
    // The body is a fixed text; the report itself travels in the address.
    request.body = std::string(OperatorEndpoints::kEventLogBody);
    request.timeout = Settings::shared().eventLogTimeout;
    // The answer, its status and any error are of no interest to the SDK: a lost report stays
    // lost; the game may learn what became of it.
    platform_.get().httpClient().send(std::move(request), [completion = std::move(completion)](
                                                              const platform::HttpOutcome& outcome) {
        // The overload without a completion passes a null one, which must not be called.
        if (!completion) return;
        LogResult result;
        // Set once the request has gone to the HTTP client, whatever came of it. After a timeout,
        // for example, sent is true, error holds the client's error, and status keeps its default
        // if there was no response.
        result.sent = true;
        if (outcome.response) result.status = outcome.response->status;
        result.error = outcome.error;
        completion(result);
    });
}

}  // namespace tirel
