#include "sdk/gateway/ZobProcessor.h"

#include <memory>
#include <optional>
#include <utility>

#include "sdk/gateway/CommandText.h"
#include "sdk/gateway/GatewayCommand.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/pay/NSStringQZEX.h"
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

using platform::Value;

constexpr const char* kAuthQuery = "view=wap&scope=velko&login_goal=auth&prod_code=WAP_FAST_LOGIN";
constexpr uint64_t kClientKeyLength = 10;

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
    const platform::PlatformBinding& binding = network_.platform();
    platform::Platform& platform = binding.get();
    platform.log().debug("ZobProcessor: asking the gateway, key update " + std::to_string(keyUpdates));
    setRouteBlock(callback);
    // The stores and the keychain are read here, on the run loop; the payload's text and its
    // envelope (an RSA encryption, milliseconds) are made on the work queue from those values.
    auto sealing = std::make_shared<Sealing>();
    sealing->payload = payloadWithParams(Value::dict({{"external_info", externalInfo}}));
    sealing->publicKey = QZSecurity(binding).publicKey();
    platform.workQueue().dispatch(
        [sealing] {
            sealing->envelope = QZSecurity::seal(platform::Json::writePretty(sealing->payload), sealing->publicKey);
        },
        [this, alive = lifetime_.guard(), platform = std::weak_ptr(binding.share()), sealing, externalInfo,
         callback = std::move(callback), request, keyUpdates]() mutable {
            // A call superseded meanwhile still goes out, as it would have at once; its answer is
            // dropped when it comes.
            if (!alive.alive() || !network_.platform().stillOn(platform)) return;
            send(Value::dict({{"data", infoWithEnvelope(sealing->envelope)}}), externalInfo, std::move(callback),
                 request, keyUpdates);
        });
}

void ZobProcessor::send(const Value& document, const std::string& externalInfo, RouteBlock callback,
                        uint64_t request, int keyUpdates) {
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
            network_.platform().get().log().write("gateway answered with a new public key " +
                                                      std::to_string(kMaxKeyUpdates) +
                                                      " times in a row; giving up on this request");
            processor.answer(busyRouting());
            return;
        }
        processor.answer(processor.processDataWithJson(reply).value_or(busyRouting()));
    };
    auto fail = [this, alive = lifetime_.guard(), request](const platform::Error& error) {
        if (alive.alive() && currentRequest_ == request) answer(GatewayRoute::failure(error));
    };
    postRouteRequestWithUrl(std::nullopt, document, Value(), std::move(success), std::move(fail));
}

void ZobProcessor::answer(const GatewayRoute& route) const {
    const auto* failure = route.get<GatewayRoute::Failure>();
    network_.platform().get().log().debug(std::string("ZobProcessor: routing ") + route.name() +
                                          (failure ? " " + std::to_string(failure->error.code) : ""));
    // A copy: the callback may start a new call, which replaces routeBlock_ while it runs.
    if (RouteBlock block = routeBlock_) block(route);
}

Value ZobProcessor::requestInfoWithParams(const Value& params) const {
    return infoWithEnvelope(
        QZSecurity(network_.platform()).encryptPost(platform::Json::writePretty(payloadWithParams(params))));
}

Value ZobProcessor::payloadWithParams(const Value& params) const {
    Value payload = mainActionDic();
    if (const Value::Dict* given = params.dict())
        for (const auto& [key, value] : *given) payload.set(key, value);
    setDeviceInfo(payload);
    return payload;
}

Value ZobProcessor::infoWithEnvelope(const std::optional<std::string>& envelope) {
    Value info = netUtilDic();
    if (envelope) info.set("params", Value::dict({{"req_data", *envelope}, {"gzip", false}}));
    return info;
}

void ZobProcessor::setDeviceInfo(Value& info) const {
    info.set("user_agent", UIDeviceQZEX::userAgent(network_.platform().get()));
    if (auto tid = UIDeviceQZEX::tid(network_.platform().get())) info.set("tid", *tid);
    info.set("app_key", Settings::shared().paymentAppKey);
    info.set("new_client_key", NSStringQZEX::randomNumWithCount(kClientKeyLength));
    if (network_.platform().get().application().canOpenURL("fendix://")) info.set("has_qel_app", true);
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
    QZSecurity(network_.platform()).savePublicKey(*key);
    return true;
}

Value ZobProcessor::fetchFormWithJson(const Value& json) const {
    const std::string* sealed = json.at({"data", "params", "res_data"}).text();
    if (!sealed) return {};
    const auto opened = QZSecurity::decryptResponse(*sealed);
    if (!opened) return {};
    auto parsed = platform::Json::parse(*opened, platform::Json::TopLevel::ContainerOnly);
    if (!parsed) return {};
    return (*parsed)["form"];
}

std::optional<GatewayRoute> ZobProcessor::processDataWithJson(const Value& json) const {
    if (json.isNothing()) return std::nullopt;
    const Value form = fetchFormWithJson(json);
    const Value& onload = form["onload"];
    if (onload.isNothing()) return std::nullopt;
    return analyseJSCommand(onload["name"].textValue());
}

std::optional<GatewayRoute> ZobProcessor::analyseJSCommand(const std::optional<std::string>& text) const {
    if (!text) return std::nullopt;
    // A reply may carry any number of identity updates, and each store write is a commit to
    // disk. What the updates leave behind is the last terminal identifier and the last client
    // key given (an empty one changes nothing), so those are stored once, together, after the
    // whole text is read: still before the reply's handling goes on.
    CommandText read = CommandText::read(*text);
    if (read.tid || read.clientKey) UIDeviceQZEX::saveTid(network_.platform().get(), read.tid, read.clientKey);
    return std::move(read.route);
}

std::optional<GatewayCommand> ZobProcessor::processJSCommand(const std::string& command) {
    return GatewayCommand::parse(command);
}

Value ZobProcessor::netUtilDic() {
    return Value::dict(
        {{"namespace", "com.zobrel.mobilecashier"}, {"api_version", "4.0.2"}, {"api_name", "com.zobrel.mcpay"}});
}

Value ZobProcessor::mainActionDic() {
    return Value::dict({{"action", Value::dict({{"type", "cashier"}, {"method", "main"}})}});
}

GatewayRoute ZobProcessor::busyRouting() { return GatewayRoute::failure(platform::Error(kBusyDomain, kBusyCode)); }

}  // namespace tirel
