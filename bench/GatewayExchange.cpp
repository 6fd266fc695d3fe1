// A whole gateway exchange on loopback against the sandbox gateway: the SDK's ZobProcessor
// seals the order, posts the document through the platform's HTTP client, opens the reply and
// reads its command, all driven by a ThreadRunLoop on this machine's default services. The
// baseline sends the same document bytes with the same headers through one libcurl handle and
// does the crypto with mbed TLS alone. Each runs 200 exchanges per repetition and reports the
// slowest one (max_ms) and how many took over 50 ms (over_50ms); the "max" aggregate gives the
// largest of those over all repetitions.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/BareCrypto.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/ZobProcessor.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/PaymentGateway.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kExchanges = 200;
constexpr double kSlow = 0.050;  // seconds
constexpr const char* kOrder = "partner=\"2088\"&out_trade_no=\"T-100\"&total_fee=\"6.00\"";

// The host's default services on a ThreadRunLoop, stores in a folder of their own, and the
// sandbox gateway, whose key the SDK already trusts.
struct Host {
    fs::path folder = fs::temp_directory_path() / ("tirel-bench-gateway-" + std::to_string(::getpid()));
    std::shared_ptr<tirel::platform::ThreadRunLoop> loop = std::make_shared<tirel::platform::ThreadRunLoop>();
    tirel::sandbox::PaymentGateway gateway;
    std::shared_ptr<tirel::platform::Window> window;

    Host() {
        fs::create_directories(folder / "bundle");
        tirel::platform::Platform::install(std::make_shared<tirel::platform::Platform>(
            tirel::platform::PlatformFactory::hostDefaults(folder / "data", folder / "bundle", loop)));
        gateway.start();
        tirel::QZSecurity::sharedSecurity().savePublicKey(gateway.publicKeyText());
        window = tirel::platform::Window::create();
        window->makeKeyAndVisible();
    }
    ~Host() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Host& host() {
    static auto* instance = new Host();  // kept to the end: the platform's threads use it
    return *instance;
}

struct Slowest {
    double max = 0;
    int over = 0;
    void add(Clock::duration took) {
        const double seconds = std::chrono::duration<double>(took).count();
        max = std::max(max, seconds);
        if (seconds > kSlow) ++over;
    }
    void report(benchmark::State& state) const {
        state.counters["max_ms"] = max * 1000;
        state.counters["over_50ms"] = over;
    }
};

// One exchange through the SDK; the routing it ends with.
tirel::platform::Value exchange(tirel::QZNetwork& network) {
    tirel::ZobProcessor processor(network);
    tirel::platform::Value routing;
    bool answered = false;
    processor.processOrder(kOrder, [&](const tirel::GatewayRoute& answer) {
        routing = answer.toValue();
        answered = true;
    });
    host().loop->runUntil([&] { return answered; }, 10);
    return routing;
}

void GatewayExchange(benchmark::State& state) {
    Host& h = host();
    tirel::QZNetwork network;
    network.setUrl(h.gateway.gatewayUrl());
    const auto expected = tirel::platform::Value::dict({{"command", "zobrel"}});
    if (exchange(network) != expected) state.SkipWithError("the exchange did not route to the wallet");
    Slowest slowest;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto routing = exchange(network);
        slowest.add(Clock::now() - start);
        if (routing != expected) state.SkipWithError("the exchange did not route to the wallet");
    }
    slowest.report(state);
}
// The slowest repetition too, so that max_ms and over_50ms of all of them can be read off.
double largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

BENCHMARK(GatewayExchange)
    ->Iterations(kExchanges)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", largest);

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Where "req_data" sits in the request document.
std::optional<json::json_pointer> findRequestData(const json& value, const json::json_pointer& at = json::json_pointer()) {
    if (!value.is_object()) return std::nullopt;
    for (const auto& [key, member] : value.items()) {
        if (key == "req_data") return at / key;
        if (auto found = findRequestData(member, at / key)) return found;
    }
    return std::nullopt;
}

void GatewayExchange_Bare(benchmark::State& state) {
    Host& h = host();
    // The document and payload the SDK sent last (its key was trusted, so it opened).
    tirel::QZNetwork network;
    network.setUrl(h.gateway.gatewayUrl());
    exchange(network);
    const auto sent = h.gateway.requests().back();
    json document = json::parse(sent.body);
    const auto requestData = findRequestData(document);
    if (!requestData || !sent.envelopeOpened) {
        state.SkipWithError("no request document to copy");
        return;
    }

    tirel::bench::BareCrypto crypto(h.gateway.publicKeyText());
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    const std::string url = h.gateway.gatewayUrl();
    std::string body;
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    Slowest slowest;
    for (auto _ : state) {
        const auto start = Clock::now();
        document[*requestData] = crypto.seal(sent.payload);
        body = document.dump();
        reply.clear();
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        const CURLcode rc = curl_easy_perform(curl);
        std::string command;
        if (rc == CURLE_OK) {
            const json answer = json::parse(reply, nullptr, false);
            const json* sealed = answer.is_object() ? &answer["data"]["params"]["res_data"] : nullptr;
            if (sealed && sealed->is_string()) {
                const json form = json::parse(tirel::bench::BareCrypto::openReply(crypto.key(), sealed->get<std::string>()),
                                              nullptr, false);
                if (form.is_object()) command = form["form"]["onload"]["name"].get<std::string>();
            }
        }
        slowest.add(Clock::now() - start);
        if (command != tirel::sandbox::PaymentGateway::walletCommand()) state.SkipWithError("the exchange failed");
    }
    slowest.report(state);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(GatewayExchange_Bare)
    ->Iterations(kExchanges)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("max", largest);

}  // namespace
