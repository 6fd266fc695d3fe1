/*
 * Plays the game operator over HTTP: it answers logins, records events, serves the pages, verifies
 * signed lists and issues signed orders. Every route but the one for pages passes its list to
 * admit(), which writes the 403 itself when the list is refused; a page request has no list to
 * check, because a browser does not send the fragment. The setters fill accounts, users, faults
 * and reply extras that the handlers read, and mutex_ guards this shared data. After an exchange,
 * onExchange() records it, and requests(), refusedRequests() and events() return copies of the
 * records.
 */
#include <tirel/sandbox/OperatorServer.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <tirel/platform/foundation/Percent.h>
#include <tirel/sandbox/OperatorPages.h>

namespace tirel::sandbox {

namespace {

using ordered_json = nlohmann::ordered_json;

// An ordered_json keeps its members in the order they were added, so the text of a reply is
// predictable. dump() throws if a string in the body is not valid UTF-8.
void answerJson(SandboxHttpServer::Response& response, int status, const ordered_json& body) {
    response.status = status;
    response.contentType = "application/json";
    response.body = body.dump();
}

// The test for emptiness is needed because find_first_not_of() finds nothing in an empty text
// either, which would make it pass as digits.
bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "6" -> "6.00", "6.5" -> "6.50"; nothing for anything that is not a plain decimal amount.
std::optional<std::string> formatAmount(const std::string& amount) {
    const size_t dot = amount.find('.');
    // Without a dot, find() gave npos, and substr(0, npos) takes the whole text.
    const std::string whole = amount.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : amount.substr(dot + 1);
    // Nine digits are at most 999999999, which fits even a 32-bit unsigned long, so stoul() below
    // cannot throw for its range.
    if (!allDigits(whole) || whole.size() > 9) return std::nullopt;
    // A dot demands one or two digits after it: "6." and "6.555" both give nothing.
    if (dot != std::string::npos && (!allDigits(fraction) || fraction.size() > 2)) return std::nullopt;
    const unsigned long units = std::stoul(whole);
    // A single digit counts tenths: "6.5" gives 5 * 10 = 50 cents, while "6.05" gives 5, which the
    // format pads back to "05".
    const unsigned long cents = fraction.empty() ? 0 : std::stoul(fraction) * (fraction.size() == 1 ? 10 : 1);
    char text[32];
    std::snprintf(text, sizeof text, "%lu.%02lu", units, cents);
    return std::string(text);
}

// Enters the text that orderFor() hashes, but is not part of the order it returns.
constexpr const char* kMerchantKey = "tirel-sandbox-merchant-key";

}  // namespace

// The handlers capture this, so they may run only while the object is whole; the destructor sees
// to that. The page pattern has two segments after /static/, and servePage() looks at the last one
// alone.
OperatorServer::OperatorServer() {
    addRoute("GET", "/sdk/login/json", [this](const Request& q, Response& r) { serveAutoLogin(q, r); });
    addRoute("POST", "/service/log", [this](const Request& q, Response& r) { serveEvent(q, r); });
    addRoute("GET", "/static/[^/]+/[^/]+", [this](const Request& q, Response& r) { servePage(q, r); });
    addRoute("GET", "/sdk/verify", [this](const Request& q, Response& r) { serveVerify(q, r); });
    addRoute("POST", "/sdk/login/form", [this](const Request& q, Response& r) { serveFormLogin(q, r); });
    addRoute("GET", "/sdk/pay/order", [this](const Request& q, Response& r) { serveOrder(q, r); });
}

// Serving has to end here and not in a base class destructor: by then mutex_, accounts_ and the
// other members the handlers use would already be destroyed.
OperatorServer::~OperatorServer() { stop(); }

void OperatorServer::addApp(const std::string& appId, const std::string& appKey) { verifier_.addApp(appId, appKey); }

// Compares ASCII ranges directly, so the locale has no say. Quotes, "&", "=" and "%" are excluded,
// as is an empty text.
bool OperatorServer::isReplyValue(const std::string& text) {
    const auto allowed = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == ':' || c == '/';
    };
    return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

// All three values are checked before the lock is taken, so a throw leaves the accounts unchanged.
// Adding an open id again replaces its account.
void OperatorServer::addAccount(const std::string& openId, const std::string& loginKey, const std::string& token,
                                bool autoLogin) {
    for (const std::string* value : {&openId, &loginKey, &token})
        if (!isReplyValue(*value))
            throw std::invalid_argument("an operator issues open ids, login keys and tokens of letters, digits and "
                                        "\"_.:/\" only");
    std::lock_guard lock(mutex_);
    accounts_[openId] = Account{loginKey, token, autoLogin};
}

// The open id is not looked up here, so a user may be added before the account. Until that account
// exists, logging in with the right password still fails.
void OperatorServer::addUser(const std::string& username, const std::string& password, const std::string& openId) {
    std::lock_guard lock(mutex_);
    users_[username] = User{password, openId};
}

void OperatorServer::setTimestamp(int64_t timestamp) {
    std::lock_guard lock(mutex_);
    timestamp_ = timestamp;
}

// Replaces the value of a known key in place, so extras keep the order in which their keys first
// came. They reach the automatic login's reply, not that of the login form.
void OperatorServer::setLoginReplyExtra(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    for (auto& extra : replyExtras_)
        if (extra.first == key) {
            extra.second = value;
            return;
        }
    replyExtras_.emplace_back(key, value);
}

// Stays in force until the next call. Automatic login alone reads it; the login form, orders and
// events are unaffected.
void OperatorServer::setLoginFault(LoginFault fault) {
    std::lock_guard lock(mutex_);
    loginFault_ = fault;
}

bool OperatorServer::verifySignedList(const std::string& list) const {
    return checkSignedList(list) == SignedListVerifier::Outcome::Valid;
}

SignedListVerifier::Outcome OperatorServer::checkSignedList(const std::string& list) const {
    return verifier_.check(list);
}

// Gives the command the login page would send after a successful login, without the page or a
// password. An unknown open id gives nullopt.
std::optional<std::string> OperatorServer::loginCommandFor(const std::string& openId) const {
    std::lock_guard lock(mutex_);
    const auto account = accounts_.find(openId);
    if (account == accounts_.end()) return std::nullopt;
    return OperatorPages::loginCommand(openId, account->second.token, timestamp_, account->second.loginKey);
}

// Each call takes a new trade number, so two calls with the same amount give different orders. The
// lock covers just the counter; composing the text needs no shared data.
std::string OperatorServer::orderFor(const std::string& amount) {
    uint64_t trade;
    {
        std::lock_guard lock(mutex_);
        trade = nextTrade_++;
    }
    char tradeNo[32];
    // Pads to eight digits, so trade 7 becomes "TS00000007". Even a 20-digit number fits the 32
    // bytes.
    std::snprintf(tradeNo, sizeof tradeNo, "TS%08llu", static_cast<unsigned long long>(trade));
    const std::string order = std::string("merchant_id=\"2000000000001\"&seller=\"sandbox-seller@tirelgames.example\"") +
                              "&trade_no=\"" + tradeNo + "\"&subject=\"Tirel sandbox item\"&total_fee=\"" +
                              formatAmount(amount).value_or("6.00") + "\"&notify_url=\"" + baseUrl() +
                              "/sdk/pay/notify\"&service=\"tirel.sandbox.pay\"&charset=\"utf-8\"";
    // The digest covers everything before "&sign=", followed by the key. The sign and sign_type
    // fields are added afterwards, so a checker has to cut them off before hashing.
    return order + "&sign=\"" + SignedListVerifier::md5Hex(order + "&key=" + kMerchantKey) + "\"&sign_type=\"MD5\"";
}

std::string OperatorServer::zobrelCommandFor(const std::string& order) { return OperatorPages::zobrelCommand(order); }

std::vector<OperatorServer::RecordedRequest> OperatorServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<OperatorServer::RecordedRequest> OperatorServer::refusedRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> refused;
    for (const auto& request : requests_)
        if (!request.refusal.empty()) refused.push_back(request);
    return refused;
}

std::vector<OperatorServer::Event> OperatorServer::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// The record is built before the lock is taken, which is then held just for the append.
void OperatorServer::onExchange(const Request& request, const Response& response) {
    RecordedRequest record{request.method, request.path, request.query, response.status, {}};
    if (response.status == 403) {
        // Every 403 of this server is a refused list; its body names the reason.
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        // The parse does not throw: a body that is not JSON becomes a discarded value, fails
        // is_object() and is recorded as "refused". The text has to be filled because
        // refusedRequests() selects by it.
        record.refusal = body.is_object() && body.contains("error") && body["error"].is_string()
                             ? body["error"].get<std::string>()
                             : "refused";
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(record));
}

// When this returns false the 403 is already complete, and the caller has to return without
// touching the response.
bool OperatorServer::admit(const std::string& list, Response& response, SignedListVerifier::Carrier carrier) const {
    const auto outcome = verifier_.check(list, carrier);
    if (outcome == SignedListVerifier::Outcome::Valid) return true;
    answerJson(response, 403, {{"error", SignedListVerifier::describe(outcome)}});
    return false;
}

// The caller must hold mutex_: the timestamp, the fault and the extras are read here without
// locking.
std::string OperatorServer::loginReply(const std::string& openId, const Account& account) const {
    ordered_json reply;
    reply["open_id"] = openId;
    reply["token"] = account.token;
    reply["timestamp"] = timestamp_;
    reply["login_key"] = account.loginKey;
    if (loginFault_ != LoginFault::NoAutoLogin) reply["auto_login"] = account.autoLogin ? 1 : 0;
    // Extras come last, so one named "token" replaces the account's token in the reply, and a new
    // name is added at the end.
    for (const auto& [key, value] : replyExtras_) reply[key] = value;
    return reply.dump();
}

void OperatorServer::serveAutoLogin(const Request& request, Response& response) {
    // The SDK escapes the whole address once more before sending it; undo that layer.
    const auto list = platform::Percent::decodeUtf8(request.query);
    // Answered with 403 like a bad signature, so it also shows up among the refused requests.
    if (!list) {
        answerJson(response, 403, {{"error", "query is not valid percent-encoded UTF-8"}});
        return;
    }
    if (!admit(*list, response, SignedListVerifier::Carrier::request)) return;

    const auto entries = SignedListVerifier::entries(*list);
    auto value = [&entries](const char* key) -> std::optional<std::string> {
        const auto found = entries.find(key);
        return found == entries.end() ? std::nullopt : std::optional(found->second);
    };

    // Held to the end of the handler, because the iterator into accounts_ and loginReply() both
    // depend on it.
    std::lock_guard lock(mutex_);
    // Faults are applied after admit(), so a badly signed request gets its 403 even while a fault
    // is set.
    if (loginFault_ == LoginFault::ServerError) {
        answerJson(response, 500, {{"error", "internal error"}});
        return;
    }
    if (loginFault_ == LoginFault::NoOpenId) {
        answerJson(response, 200, {{"token", "t"}, {"timestamp", timestamp_}});
        return;
    }
    std::optional<std::string> openId;
    if (const auto id = value("open_id"), key = value("login_key"); id && key) {
        const auto account = accounts_.find(*id);
        if (account != accounts_.end() && account->second.loginKey == *key) openId = *id;
    }
    // Name and password are tried only when the open id and login key did not match an account.
    if (const auto name = value("username"), password = value("password"); !openId && name && password) {
        const auto user = users_.find(*name);
        if (user != users_.end() && user->second.password == *password) openId = user->second.openId;
    }
    // Looks the account up again, since a user's open id may have none; that case gets the same
    // "unknown account" answer, with status 200.
    const auto account = openId ? accounts_.find(*openId) : accounts_.end();
    if (account == accounts_.end()) {
        answerJson(response, 200, {{"error", "unknown account"}});
        return;
    }
    response.contentType = "application/json";
    // With EmptyOpenId only the id is blanked; token and login key are still those of the account
    // found.
    response.body = loginReply(loginFault_ == LoginFault::EmptyOpenId ? std::string() : *openId, account->second);
}

// The query is checked as received, without the extra decoding step of automatic login. The body
// is stored unparsed, so an event with a malformed body is recorded too.
void OperatorServer::serveEvent(const Request& request, Response& response) {
    if (!admit(request.query, response, SignedListVerifier::Carrier::request)) return;
    Event event{request.method, SignedListVerifier::entries(request.query), request.body,
                request.header("Content-Type")};
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    answerJson(response, 200, {{"result", "ok"}});
}

// Takes what follows the last slash: "/static/x/login.html" asks for "login.html", whatever the
// middle segment says.
void OperatorServer::servePage(const Request& request, Response& response) {
    const auto html = OperatorPages::page(request.path.substr(request.path.rfind('/') + 1));
    if (!html) {
        answerJson(response, 404, {{"error", "no such page"}});
        return;
    }
    response.contentType = "text/html; charset=utf-8";
    response.body = *html;
}

// The page script looks only at whether the status is a success; the body is there for a reader.
void OperatorServer::serveVerify(const Request& request, Response& response) {
    if (admit(request.query, response)) answerJson(response, 200, {{"valid", true}});
}

void OperatorServer::serveFormLogin(const Request& request, Response& response) {
    if (!admit(request.query, response)) return;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    // contains() has to come before each operator[], because on a const object that operator must
    // not be given a missing key.
    if (!body.is_object() || !body.contains("username") || !body["username"].is_string() ||
        !body.contains("password") || !body["password"].is_string()) {
        answerJson(response, 400, {{"error", "user name and password expected"}});
        return;
    }
    std::lock_guard lock(mutex_);
    const auto user = users_.find(body["username"].get<std::string>());
    // An unknown user, a wrong password and a user without an account all end in the same 401, so
    // the reply does not tell which it was.
    const bool known = user != users_.end() && user->second.password == body["password"].get<std::string>();
    const auto account = known ? accounts_.find(user->second.openId) : accounts_.end();
    if (account == accounts_.end()) {
        answerJson(response, 401, {{"error", "wrong user name or password"}});
        return;
    }
    ordered_json reply;
    reply["open_id"] = account->first;
    reply["token"] = account->second.token;
    reply["timestamp"] = timestamp_;
    reply["login_key"] = account->second.loginKey;
    answerJson(response, 200, reply);
}

void OperatorServer::serveOrder(const Request& request, Response& response) {
    if (!admit(request.query, response)) return;
    const auto entries = SignedListVerifier::entries(request.query);
    // The key is spelled as the pay page reads it, and both have to match the signed list. Without
    // it orderFor() gets an empty text and falls back to "6.00", in line with the page's default
    // of 6.
    const auto amount = entries.find("amout");
    answerJson(response, 200, {{"order", orderFor(amount == entries.end() ? std::string() : amount->second)}});
}

}  // namespace tirel::sandbox
