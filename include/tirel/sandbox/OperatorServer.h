#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/sandbox/SandboxHttpServer.h>
#include <tirel/sandbox/SignedListVerifier.h>

namespace tirel::sandbox {

// Stands for the operator's SDK server and CDN on 127.0.0.1: it verifies every signed list
// it receives, answers the automatic login, records event reports, and serves the hosted
// pages under "/static/<style>/". Point the SDK's server and CDN addresses at baseUrl().
//
// Routes (LIST is a signed parameter list; every one with a wrong or missing signature is
// answered 403 with {"error":...} and recorded as refused):
//   GET  /sdk/login/json?LIST    automatic login; the query is the list escaped once more
//   POST /service/log?LIST       event report; recorded, answered {"result":"ok"}
//   GET  /static/<style>/<page>  login.html, center.html, pay.html, share.html
//   GET  /sdk/verify?LIST        the pages' check of their own list: {"valid":true}
//   POST /sdk/login/form?LIST    the login page's form, body {"username":..,"password":..}
//   GET  /sdk/pay/order?LIST     the pay page's order for its amount ("amout"): {"order":..}
//
// Configure it (apps, accounts, faults) from any thread; readings are copies. Handlers run on
// the server's threads.
class TIREL_EXPORT OperatorServer : public SandboxHttpServer {
public:
    // Faults of the automatic-login reply.
    enum class LoginFault {
        None,
        ServerError,  // status 500 with a JSON error body
        NoOpenId,     // status 200, a JSON body without "open_id"
        EmptyOpenId,  // status 200, the account's reply with "open_id":""
        NoAutoLogin,  // status 200, the account's reply without "auto_login"
    };

    // One request the server answered.
    struct RecordedRequest {
        std::string method;  // GET or POST
        std::string path;  // without the query
        std::string query;  // as received
        int status = 0;  // the status it was answered with
        std::string refusal;  // why the list was refused; empty when it was not
    };

    // One event report as it arrived.
    struct Event {
        std::string method;  // POST, as the SDK sends it
        std::map<std::string, std::string> entries;  // the query's entries, values as sent
        std::string body;  // the body as sent
        std::optional<std::string> contentType;  // its "Content-Type", when it had one
    };

    OperatorServer();
    ~OperatorServer() override;

    // An application the server knows, with the key it signs lists with.
    void addApp(const std::string& appId, const std::string& appKey);
    // An account that the automatic login knows by its open id and login key. The reply's
    // "auto_login" is 1 when autoLogin is set, 0 otherwise. The SDK reads the reply's values as
    // one or more letters, digits, underscores, dots, colons or slashes (isReplyValue), which
    // is what operators issue: an open id, login key or token outside that alphabet would come
    // back cut, so it is refused with std::invalid_argument.
    void addAccount(const std::string& openId, const std::string& loginKey, const std::string& token, bool autoLogin);
    // Whether a text is a value the automatic-login reply can carry whole: not empty, and only
    // ASCII letters, digits, "_", ".", ":" and "/".
    static bool isReplyValue(const std::string& text);
    // A user name and password that log in to an account added with addAccount().
    void addUser(const std::string& username, const std::string& password, const std::string& openId);
    // The login replies' timestamp (a bare number); 1700000000 unless changed.
    void setTimestamp(int64_t timestamp);
    // Extra text members of the automatic-login reply, e.g. "cdn_version" or "new_server".
    void setLoginReplyExtra(const std::string& key, const std::string& value);
    void setLoginFault(LoginFault fault);

    // Whether a page's list (its fragment, with the user name and password escaped) carries a
    // valid signature.
    bool verifySignedList(const std::string& list) const;
    SignedListVerifier::Outcome checkSignedList(const std::string& list) const;

    // What the login page navigates to after the form logged in to this account; nothing for
    // an unknown open id.
    std::optional<std::string> loginCommandFor(const std::string& openId) const;
    // A new merchant order string for the amount (a decimal text such as "6" or "6.5"; any
    // other text gives the default of 6.00), with a new trade number and this sandbox
    // merchant's signature. The pay page's order comes from here.
    std::string orderFor(const std::string& amount);
    // What the pay page navigates to for an order: OperatorPages::zobrelCommand(order).
    static std::string zobrelCommandFor(const std::string& order);

    // What the server recorded: every request, those it refused, the event reports.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> refusedRequests() const;
    std::vector<Event> events() const;

protected:
    void onExchange(const Request& request, const Response& response) override;

private:
    struct Account {
        std::string loginKey;
        std::string token;
        bool autoLogin = false;
    };
    struct User {
        std::string password;
        std::string openId;
    };

    // Refuses (403) and returns false unless the list verifies; the refusal is recorded by
    // onExchange through the response's marker.
    bool admit(const std::string& list, Response& response,
               SignedListVerifier::Carrier carrier = SignedListVerifier::Carrier::pageAddress) const;
    void serveAutoLogin(const Request& request, Response& response);
    void serveEvent(const Request& request, Response& response);
    void servePage(const Request& request, Response& response);
    void serveVerify(const Request& request, Response& response);
    void serveFormLogin(const Request& request, Response& response);
    void serveOrder(const Request& request, Response& response);
    std::string loginReply(const std::string& openId, const Account& account) const;

    SignedListVerifier verifier_;
    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, User> users_;
    std::vector<std::pair<std::string, std::string>> replyExtras_;
    int64_t timestamp_ = 1700000000;
    LoginFault loginFault_ = LoginFault::None;
    uint64_t nextTrade_ = 1;
    std::vector<RecordedRequest> requests_;
    std::vector<Event> events_;
};

}  // namespace tirel::sandbox
