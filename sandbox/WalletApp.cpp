/*
 * Plays the wallet's side of two exchanges inside the process: URLs come in through handlers
 * registered with the platform's application, and replies go out by opening the merchant app's
 * URL. A hand-off is parsed at once, has its screenshot checked on the work queue, and is answered
 * and recorded afterwards; a portal request is answered and recorded in a single call. Both kinds
 * of reply pass through State::send(), which posts them to the run loop or holds them back.
 */
#include <tirel/sandbox/WalletApp.h>

#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include "platform/foundation/Text.h"
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Image.h>
#include "platform/uikit/KeyedArchiver.h"
#include <tirel/platform/uikit/Pasteboard.h>

namespace tirel::sandbox {

using platform::Platform;
using platform::Value;

namespace {

// The protocol's names, written out here rather than taken from the SDK, so that the wallet
// checks what the SDK sends against the agreement and not against itself.
constexpr const char* kHandOffHost = "zobrelclient";
constexpr const char* kScreenImageType = "com.zobrel.zobrelClient.screenImage";
constexpr const char* kRequestType = "Fendix";
constexpr const char* kReplyHost = "fendix";
constexpr const char* kPortalReplyPath = "://platformapi/startapp?";

// Keeps only pieces that split at `=` into exactly two parts, so `a=1&b=2=3` yields just `a`.
// Values stay escaped, and the last of two equal names wins.
std::map<std::string, std::string> queryPairs(const std::string& query) {
    std::map<std::string, std::string> pairs;
    for (const auto& piece : platform::Text::split(query, '&')) {
        const auto parts = platform::Text::split(piece, '=');
        if (parts.size() == 2) pairs[parts[0]] = parts[1];
    }
    return pairs;
}

// Reads the hand-off JSON of the URL into the record; false when there is none to answer.
bool readHandOff(const std::string& url, WalletApp::HandOff& handOff) {
    const auto parsed = platform::Url::parse(url);
    if (!parsed) {
        handOff.problems.push_back("the hand-off is not a URL");
        return false;
    }
    // From here on a mismatch is noted and reading continues, so that one record can list several
    // problems; only an unreadable query or a lacking merchant scheme ends it early.
    handOff.appScheme = parsed->scheme().value_or("");
    if (parsed->host() != std::optional<std::string>(kHandOffHost)) handOff.problems.push_back("the host is not zobrelclient");
    if (parsed->path() != "/") handOff.problems.push_back("the path is not /");
    const auto text = parsed->query() ? platform::Percent::decodeUtf8(*parsed->query()) : std::nullopt;
    const auto json = text ? platform::Json::parse(*text) : std::nullopt;
    if (!json || !json->isDict()) {
        handOff.problems.push_back("the query is not an escaped JSON object");
        return false;
    }
    // One line break anywhere in the decoded text is enough to pass.
    if (text->find('\n') == std::string::npos) handOff.problems.push_back("the JSON is not pretty-printed");
    if (json->dict()->size() != 3) handOff.problems.push_back("the JSON does not have exactly three members");
    handOff.dataString = (*json)["dataString"].textValue();
    handOff.fromAppUrlScheme = (*json)["fromAppUrlScheme"].textValue();
    handOff.requestType = (*json)["requestType"].textValue();
    if (!handOff.dataString) handOff.problems.push_back("\"dataString\" is not a text");
    if (handOff.requestType != std::optional<std::string>(kRequestType))
        handOff.problems.push_back("\"requestType\" is not Fendix");
    // Without this scheme no reply URL can be formed. The caller then skips the pasteboard and the
    // reply, but still records the hand-off with its problems.
    if (!handOff.fromAppUrlScheme || handOff.fromAppUrlScheme->empty()) {
        handOff.problems.push_back("no merchant scheme to reopen");
        return false;
    }
    return true;
}

// Checks the pasteboard's screenshot item (`data`, nothing when there is none); touches nothing
// else, so that it can run off the run loop.
void checkScreenshot(const std::optional<Value::Bytes>& data, WalletApp::HandOff& handOff) {
    if (!data) {
        handOff.problems.push_back("no screenshot item on the pasteboard");
        return;
    }
    const auto item = platform::KeyedArchiver::unarchiveObjectWithData(*data);
    if (!item) {
        handOff.problems.push_back("the screenshot item is not a keyed archive of a dictionary");
        return;
    }
    const auto picture = item->find("image_data");
    // Null when the dictionary has no `image_data`; the test on the next line keeps that null from
    // being dereferenced.
    const Value::Bytes* png = picture != item->end() ? picture->second.bytes() : nullptr;
    handOff.screenshotDecoded = png && platform::Image::fromPNG(*png).has_value();
    if (!handOff.screenshotDecoded) handOff.problems.push_back("the screenshot's image_data is not a PNG image");
    if (const auto scheme = item->find("scheme"); scheme != item->end())
        handOff.pasteboardScheme = scheme->second.textValue();
    // An archive without a `scheme` entry fails here too, since this check runs only after
    // fromAppUrlScheme was found to be present and not empty.
    if (handOff.pasteboardScheme != handOff.fromAppUrlScheme)
        handOff.problems.push_back("the screenshot's scheme is not fromAppUrlScheme");
}

}  // namespace

// The WalletApp holds the lasting shared_ptr to this; URL handlers and queued work keep weak ones
// and lock them for a single call, so a URL that arrives after the wallet is destroyed does
// nothing.
struct WalletApp::State {
    Reply reply;
    std::string portalReplyScheme;
    // Unset makes onPortal() use its default pairs, while a list that is set but empty gives a
    // reply with nothing after the `?`.
    std::optional<std::vector<std::pair<std::string, std::string>>> portalReplyPairs;
    bool hold = false;
    std::vector<std::string> held;
    std::vector<HandOff> handOffs;
    std::vector<PortalRequest> portalRequests;
    int authCodes = 0;

    // Reopens the merchant app of `platform` on a later task, or keeps the reply while holding.
    void send(const std::shared_ptr<Platform>& platform, const std::string& url) {
        if (hold) {
            held.push_back(url);
            return;
        }
        // Posting lets the running handler return before the merchant app is opened. A platform
        // that was destroyed or replaced in the meantime gets no reply.
        platform->runLoop().post([weak = std::weak_ptr(platform), url] {
            if (const auto still = weak.lock(); still && still == Platform::installedShared())
                still->application().openURL(url);
        });
    }

    // The screenshot is decoded on the platform's work queue, as the wallet would in a process
    // of its own; the hand-off is recorded and answered once that is done, in the order the
    // hand-offs came.
    void onHandOff(const std::string& url, const std::weak_ptr<State>& self) {
        // Shared by the two lambdas below: the work task writes its findings into it, and the
        // completion reads them.
        auto handOff = std::make_shared<HandOff>();
        handOff->url = url;
        const bool answerable = readHandOff(url, *handOff);
        std::optional<Value::Bytes> item;
        // Taken from the pasteboard before the dispatch, so the work task needs only what it
        // captured.
        if (answerable) item = Platform::current()->pasteboard().dataForType(kScreenImageType);
        const std::shared_ptr<Platform> platform = Platform::currentShared();
        platform->workQueue().dispatch(
            [handOff, answerable, item = std::move(item)] {
                if (answerable) checkScreenshot(item, *handOff);
            },
            // The platform the hand-off came on must still be the one in use.
            [handOff, answerable, self, answer = reply, weak = std::weak_ptr(platform)] {
                const auto state = self.lock();
                const auto platform = weak.lock();
                if (!state || !platform || platform != Platform::installedShared()) return;
                if (answerable) {
                    handOff->replyUrl = replyUrl(*handOff->fromAppUrlScheme, answer, *handOff->dataString);
                    state->send(platform, *handOff->replyUrl);
                }
                // Moved last, because the reply URL is still read from the record above.
                state->handOffs.push_back(std::move(*handOff));
            });
    }

    void onPortal(const std::string& url, const std::weak_ptr<State>&) {
        PortalRequest request;
        request.url = url;
        const auto parsed = platform::Url::parse(url);
        if (parsed && parsed->query()) request.query = queryPairs(*parsed->query());
        // With no reply scheme set, the request is recorded and left unanswered.
        if (!portalReplyScheme.empty()) {
            // value_or() evaluates its argument even when pairs are set, so the counter rises with
            // each answered request: after two answers with set pairs, the first default code is
            // `AC3`.
            auto pairs = portalReplyPairs.value_or(std::vector<std::pair<std::string, std::string>>{
                {"result_code", "SUCCESS"},
                {"auth_code", "AC" + std::to_string(++authCodes)},
                {"app_id", request.query.count("thirdpartyId") ? request.query.at("thirdpartyId") : ""}});
            std::string reply = portalReplyScheme + kPortalReplyPath;
            for (size_t i = 0; i < pairs.size(); ++i)
                reply += (i ? "&" : "") + pairs[i].first + "=" + platform::Percent::escapeComponent(pairs[i].second);
            request.replyUrl = reply;
            send(Platform::currentShared(), reply);
        }
        portalRequests.push_back(std::move(request));
    }
};

WalletApp::WalletApp() : state_(std::make_shared<State>()) {
    platform::Application& application = Platform::current()->application();
    std::weak_ptr<State> weak = state_;
    // Wraps a State member for the application; the locked pointer keeps the State alive until the
    // call returns.
    const auto handler = [weak](void (State::*member)(const std::string&, const std::weak_ptr<State>&)) {
        return [weak, member](const std::string& url) {
            if (const auto state = weak.lock()) ((*state).*member)(url, weak);
        };
    };
    application.registerURLHandler(kWalletScheme, handler(&State::onHandOff));
    application.registerURLHandler(kFendixScheme, handler(&State::onHandOff));
    application.registerURLHandler(kPortalScheme, handler(&State::onPortal));
    // Only its being installed matters: it tells that the wallet knows authorisation version 2.
    application.registerURLHandler(kAuthV2Scheme, [](const std::string&) {});
}

WalletApp::~WalletApp() = default;

void WalletApp::setInstalled(const std::string& scheme, bool installed) {
    Platform::current()->application().setInstalled(scheme, installed);
}

void WalletApp::setReply(Reply reply) { state_->reply = std::move(reply); }

void WalletApp::setPortalReplyScheme(std::string scheme) { state_->portalReplyScheme = std::move(scheme); }

void WalletApp::setPortalReplyPairs(std::vector<std::pair<std::string, std::string>> pairs) {
    state_->portalReplyPairs = std::move(pairs);
}

// Clearing the flag does not send what is already held; that takes sendHeldReplies().
void WalletApp::setHoldReplies(bool hold) { state_->hold = hold; }

// The flag has to be off before the loop, or send() would put each URL straight back into `held`.
// Replies go out in the order they were held.
size_t WalletApp::sendHeldReplies() {
    auto held = std::move(state_->held);
    state_->held.clear();
    state_->hold = false;
    for (const auto& url : held) state_->send(Platform::currentShared(), url);
    return held.size();
}

// A hand-off appears here only after its screenshot check has finished. Adding one may move the
// elements, so references to them must not be kept across run loop turns.
const std::vector<WalletApp::HandOff>& WalletApp::handOffs() const { return state_->handOffs; }

const std::vector<WalletApp::PortalRequest>& WalletApp::portalRequests() const { return state_->portalRequests; }

// Without a result of its own the reply echoes dataString. In the Pairs form, status `1`, memo
// `ok` and result `R` give `resultStatus={1};memo={ok};result={R}`; the other form nests the same
// three in JSON, where the name is spelled `ResultStatus`. Either text is escaped as a whole.
std::string WalletApp::replyUrl(const std::string& merchantScheme, const Reply& reply, const std::string& dataString) {
    const std::string result = reply.result.value_or(dataString);
    std::string query;
    if (reply.form == ReplyForm::Pairs) {
        query = "resultStatus={" + reply.status + "};memo={" + reply.memo + "};result={" + result + "}";
    } else {
        query = platform::Json::write(Value::dict(
            {{"memo", Value::dict({{"ResultStatus", reply.status}, {"memo", reply.memo}, {"result", result}})}}));
    }
    return merchantScheme + "://" + kReplyHost + "/?" + platform::Percent::escapeComponent(query);
}

}  // namespace tirel::sandbox
