#include "sdk/gateway/QZNetwork.h"

#include <cmath>
#include <utility>

#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/gateway/JsonReplyReader.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/Platform.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

// The process's gateway address, kURL: set by setUrl() and by every request that
// names an address, read by every later request. Empty, as at start, stands for the build's
// default. Run-loop thread only; no lock.
std::string kURL;

}  // namespace

QZNetwork::QZNetwork(platform::PlatformBinding platform)
    : QZNetwork(platform, UIViewQZEX::signal(platform)) {}

QZNetwork::QZNetwork(platform::PlatformBinding platform, LoadingSignal loading)
    : platform_(std::move(platform)), loading_(std::move(loading)) {}

QZNetwork& QZNetwork::defaultClient() {
    static auto* instance = new QZNetwork();  // never destroyed, like the SDK's other shared objects
    return *instance;
}

void QZNetwork::setUrl(const std::string& url) { kURL = url; }

std::string QZNetwork::url() { return kURL.empty() ? Settings::shared().defaultGatewayUrl() : kURL; }

void QZNetwork::setTimeoutInterval(double seconds) {
    if (std::isfinite(seconds) && seconds > 0) timeoutInterval_ = seconds;
}

platform::HttpRequest QZNetwork::requestWithUrl(const std::string& url, const platform::Value& parameters,
                                                const platform::Value&) const {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = timeoutInterval_;
    request.headers.emplace_back("Content-Type", kContentType);
    if (!parameters.isNothing()) request.body = platform::Json::write(parameters);
    return request;
}

void QZNetwork::postWithUrl(const std::optional<std::string>& url, const platform::Value& parameter,
                            const platform::Value&, const platform::Value& action, Success success, Failure failure) {
    if (url) setUrl(*url);
    if (loading_) loading_(true);
    // The answer needs nothing of this object, so it may arrive after the client is gone.
    auto answer = [success = std::move(success), failure = std::move(failure),
                   loading = loading_](const platform::HttpOutcome& outcome) {
        auto result = JsonReplyReader::read(outcome);
        if (result.error) {
            if (failure) failure(*result.error);
        } else if (success) {
            success(result.value);
        }
        if (loading) loading(false);
    };
    platform_.get().httpClient().send(requestWithUrl(QZNetwork::url(), parameter, action), std::move(answer));
}

}  // namespace tirel
