#include "sdk/gateway/ZobProcessor.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/pay/NSStringQZEX.h"
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include "platform/foundation/Text.h"
#include <tirel/platform/uikit/Application.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

using platform::Text;
using platform::Value;

constexpr const char* kAuthQuery = "view=wap&scope=velko&login_goal=auth&prod_code=WAP_FAST_LOGIN";
constexpr uint64_t kClientKeyLength = 10;

Value command(const char* name) { return Value::dict({{"command", name}}); }

// The download address: the text after a single "(" up to its first ")", else the default.
Value downloadCommand(std::string_view text) {
    std::string url = Settings::shared().defaultDownloadUrl;
    if (std::count(text.begin(), text.end(), '(') == 1) {
        const std::string_view rest = text.substr(text.find('(') + 1);
        url = rest.substr(0, rest.find(')'));
    }
    return Value::dict({{"command", "download"}, {"url", url}});
}

// The number of the text's pieces between apostrophes (see processJSCommand).
size_t quotedPieceCount(std::string_view text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\'')) + 1; }

// The text's pieces between apostrophes, collected only when there are exactly `count` of them:
// a hostile text of nothing but apostrophes is counted, not split.
std::optional<std::vector<std::string_view>> quotedPieces(std::string_view text, size_t count) {
    if (quotedPieceCount(text) != count) return std::nullopt;
    std::vector<std::string_view> pieces;
    pieces.reserve(count);
    Text::forEachPiece(text, '\'', [&pieces](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

Value commandOf(std::string_view text);

// Whether commandOf() makes a routing command of the text: zobrel, fendix, wappay or confirm.
bool routes(std::string_view text) {
    if (text.starts_with("js://zobrel") || text.starts_with("js://qel_app")) return true;
    if (text.starts_with("js://wappay")) {
        const size_t pieces = quotedPieceCount(text);
        return pieces == 5 || pieces == 3;
    }
    if (text.starts_with("js://confirm")) return quotedPieceCount(text) == 13;
    return false;
}

// The confirmation with each action text replaced by its command dictionary when it has one;
// an action that yields none stays as it was (the facade takes it as no action).
Value confirmRouting(const Value& confirmation) {
    Value param = confirmation["confirm_param"];
    for (const char* key : {"ok_action", "cancel_action"}) {
        if (const std::string* action = param[key].text()) {
            if (Value parsed = ZobProcessor::processJSCommand(*action); !parsed.isNothing())
                param.set(key, std::move(parsed));
        }
    }
    return Value::dict({{"command", "confirm"}, {"confirm_param", std::move(param)}});
}

}  // namespace

ZobProcessor::ZobProcessor() : ZobProcessor(QZNetwork::defaultClient()) {}

ZobProcessor::ZobProcessor(QZNetwork& network) : network_(network) {}

void ZobProcessor::processOrder(const std::string& order, RouteBlock callback) {
    ask(order, std::move(callback), ++currentRequest_, 0);
}

void ZobProcessor::processAuthInfo(const ZobAuthInfo& info, RouteBlock callback) {
    ask(info.wapDescription() + "&" + kAuthQuery, std::move(callback), ++currentRequest_, 0);
}

void ZobProcessor::ask(const std::string& externalInfo, RouteBlock callback, uint64_t request, int keyUpdates) {
    platform::Platform::current().log().debug("ZobProcessor: asking the gateway, key update " + std::to_string(keyUpdates));
    setRouteBlock(callback);
    const Value document =
        Value::dict({{"data", requestInfoWithParams(Value::dict({{"external_info", externalInfo}}))}});
    auto success = [this, alive = lifetime_.guard(), externalInfo, callback = std::move(callback), request,
                    keyUpdates](const Value& reply) mutable {
        // A later call superseded this one: its reply was sealed for an envelope key that is
        // no longer in force, and its callback is no longer the one waiting.
        if (!alive.alive() || currentRequest_ != request) return;
        ZobProcessor& processor = *this;
        if (processor.needUpdatePublicKeyWithJson(reply)) {
            // The key is stored; ask again, sealed with it. Nothing else of this reply is used.
            if (keyUpdates + 1 < kMaxKeyUpdates) {
                processor.ask(externalInfo, std::move(callback), request, keyUpdates + 1);
                return;
            }
            platform::Platform::current().log().write("gateway answered with a new public key " +
                                                      std::to_string(kMaxKeyUpdates) +
                                                      " times in a row; giving up on this request");
            processor.answer(busyRouting());
            return;
        }
        Value routing = processor.processDataWithJson(reply);
        processor.answer(routing.isNothing() ? busyRouting() : routing);
    };
    auto fail = [this, alive = lifetime_.guard(), request](const platform::Error& error) {
        if (alive.alive() && currentRequest_ == request) answer(Value::dict({{"error", error}}));
    };
    postRouteRequestWithUrl(std::nullopt, document, Value(), std::move(success), std::move(fail));
}

void ZobProcessor::answer(const Value& routing) const {
    platform::Platform::current().log().debug(
        "ZobProcessor: routing " + platform::Json::write(routing["command"].isNothing() ? routing["error"] : routing["command"]));
    // A copy: the callback may start a new call, which replaces routeBlock_ while it runs.
    if (RouteBlock block = routeBlock_) block(routing);
}

Value ZobProcessor::requestInfoWithParams(const Value& params) const {
    Value info = netUtilDic();
    Value payload = mainActionDic();
    if (const Value::Dict* given = params.dict())
        for (const auto& [key, value] : *given) payload.set(key, value);
    setDeviceInfo(payload);
    if (auto envelope = QZSecurity::sharedSecurity().encryptPost(platform::Json::writePretty(payload)))
        info.set("params", Value::dict({{"req_data", *envelope}, {"gzip", false}}));
    return info;
}

void ZobProcessor::setDeviceInfo(Value& info) const {
    info.set("user_agent", UIDeviceQZEX::userAgent());
    if (auto tid = UIDeviceQZEX::tid()) info.set("tid", *tid);
    info.set("app_key", Settings::shared().paymentAppKey);
    info.set("new_client_key", NSStringQZEX::randomNumWithCount(kClientKeyLength));
    if (platform::Platform::current().application().canOpenURL("fendix://")) info.set("has_qel_app", true);
}

void ZobProcessor::postRouteRequestWithUrl(const std::optional<std::string>& url, const Value& requestInfo,
                                           const Value& externParams, std::function<void(const Value&)> success,
                                           std::function<void(const platform::Error&)> fail) const {
    network_.postWithUrl(
        url, requestInfo, externParams, Value(),
        [success = std::move(success)](const Value& reply) {
            if (success) success(reply.isDict() ? reply : Value());
        },
        std::move(fail));
}

bool ZobProcessor::needUpdatePublicKeyWithJson(const Value& json) const {
    const std::string* key = json.at({"data", "params", "public_key"}).text();
    if (!key) return false;
    QZSecurity::sharedSecurity().savePublicKey(*key);
    return true;
}

Value ZobProcessor::fetchFormWithJson(const Value& json) const {
    const std::string* sealed = json.at({"data", "params", "res_data"}).text();
    if (!sealed) return {};
    const auto opened = QZSecurity::sharedSecurity().decryptResponse(*sealed);
    if (!opened) return {};
    auto parsed = platform::Json::parse(*opened, platform::Json::TopLevel::ContainerOnly);
    if (!parsed) return {};
    return (*parsed)["form"];
}

Value ZobProcessor::processDataWithJson(const Value& json) const {
    if (json.isNothing()) return {};
    const Value form = fetchFormWithJson(json);
    const Value& onload = form["onload"];
    if (onload.isNothing()) return {};
    return analyseJSCommand(onload["name"].textValue());
}

Value ZobProcessor::analyseJSCommand(const std::optional<std::string>& text) const {
    if (!text) return {};
    // A reply may carry any number of identity updates, and each store write is a commit to
    // disk. What the updates leave behind is the last terminal identifier and the last client
    // key given (an empty one changes nothing), so those are stored once, together, after the
    // whole text is read: still before the reply's handling goes on. Of the routing commands
    // only the last counts, so only its dictionary is made, once the text is read; a piece is
    // told apart by its prefix and its number of quoted pieces, as commandOf() reads it.
    std::optional<std::string> tid, clientKey;
    std::optional<std::string_view> routing;
    Text::forEachPiece(*text, ';', [&](std::string_view piece) {
        if (!piece.starts_with("js://")) return;  // no command at all
        if (piece.starts_with("js://update")) {
            if (const auto pieces = quotedPieces(piece, 7)) {
                if (!(*pieces)[3].empty()) tid = std::string((*pieces)[3]);
                if (!(*pieces)[5].empty()) clientKey = std::string((*pieces)[5]);
            }
        } else if (routes(piece)) {
            routing = piece;
        }
        // "exit" and "download" do not route on their own.
    });
    if (tid || clientKey) UIDeviceQZEX::saveTid(tid, clientKey);
    if (!routing) return {};
    Value parsed = commandOf(*routing);
    if (parsed["command"] == Value("confirm")) return confirmRouting(parsed);
    return parsed;
}

// Case-sensitive prefix tests, in this order. Arguments are quoted: the "pieces" are the whole
// text split at every apostrophe, piece 0 being the prefix, so the odd pieces are the quoted
// texts.
//   js://update    7 pieces   {"command": "update_tid", "tid": 3, "client_key": 5}
//   js://zobrel               {"command": "zobrel"}
//   js://qel_app              {"command": "fendix"}
//   js://wappay    5 pieces   {"command": "wappay", "url": 1, "params": 3}
//                  3 pieces   {"command": "wappay", "url": 1}
//   js://confirm   13 pieces  {"command": "confirm", "confirm_param": {"title": 1, "message": 3,
//                              "ok": 5, "cancel": 7, "ok_action": 9, "cancel_action": 11}}
//   js://exit                 {"command": "exit"}
//   js://download             {"command": "download", "url": text between "(" and ")"}
// A wrong number of pieces, or any other text, gives nothing.
Value ZobProcessor::processJSCommand(const std::string& command) { return commandOf(command); }

namespace {

Value commandOf(std::string_view text) {
    const auto starts = [&](const char* prefix) { return text.starts_with(prefix); };
    if (starts("js://update")) {
        const auto pieces = quotedPieces(text, 7);
        if (!pieces) return {};
        return Value::dict({{"command", "update_tid"}, {"tid", (*pieces)[3]}, {"client_key", (*pieces)[5]}});
    }
    if (starts("js://zobrel")) return command("zobrel");
    if (starts("js://qel_app")) return command("fendix");
    if (starts("js://wappay")) {
        if (const auto pieces = quotedPieces(text, 5))
            return Value::dict({{"command", "wappay"}, {"url", (*pieces)[1]}, {"params", (*pieces)[3]}});
        if (const auto pieces = quotedPieces(text, 3)) return Value::dict({{"command", "wappay"}, {"url", (*pieces)[1]}});
        return {};
    }
    if (starts("js://confirm")) {
        const auto pieces = quotedPieces(text, 13);
        if (!pieces) return {};
        const auto& p = *pieces;
        return Value::dict({{"command", "confirm"},
                            {"confirm_param", Value::dict({{"title", p[1]},
                                                           {"message", p[3]},
                                                           {"ok", p[5]},
                                                           {"cancel", p[7]},
                                                           {"ok_action", p[9]},
                                                           {"cancel_action", p[11]}})}});
    }
    if (starts("js://exit")) return command("exit");
    if (starts("js://download")) return downloadCommand(text);
    return {};
}

}  // namespace

Value ZobProcessor::netUtilDic() {
    return Value::dict(
        {{"namespace", "com.zobrel.mobilecashier"}, {"api_version", "4.0.2"}, {"api_name", "com.zobrel.mcpay"}});
}

Value ZobProcessor::mainActionDic() {
    return Value::dict({{"action", Value::dict({{"type", "cashier"}, {"method", "main"}})}});
}

Value ZobProcessor::busyRouting() { return Value::dict({{"error", platform::Error(kBusyDomain, kBusyCode)}}); }

}  // namespace tirel
