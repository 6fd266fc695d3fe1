// Every way the payment gateway (or the path to it) can fail, seen from the game: a payment is
// handed to the facade, the sandbox gateway on 127.0.0.1 misbehaves in one way, and the game
// receives its defined result exactly once, with the loading box taken down and no wait
// beyond the request's time-out.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobLoadView.h"
#include "sdk/gateway/JsonReplyReader.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/ZobProcessor.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sdk/settings.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::PaymentResult;
using tirel::QZNetwork;
using tirel::ZobProcessor;
using tirel::ZobrelSDK;
using tirel::platform::Json;
using tirel::platform::Value;
using tirel::sandbox::PaymentGateway;
using tirel::testing::currentPlatform;
using tirel::testing::manualLoop;
using Fault = PaymentGateway::Fault;
namespace url_error = tirel::platform::url_error;

constexpr double kWait = 20.0;             // real seconds; every case ends in well under one
constexpr double kTimeout = 10.0;          // the request time-out of the payments
constexpr double kShortTimeout = 0.3;      // that of the payment the gateway is too slow for
constexpr double kSlowerThanTimeout = 1.0;
constexpr double kLateAnswerWait = 0.2;    // a second result would come in this time
constexpr const char* kOrder = "partner=\"2088\"&out_trade_no=\"T-7\"&total_fee=\"6.00\"";

// A port on 127.0.0.1 that nothing listens on: bound once to learn a free one, then closed.
int refusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool loadingBoxUp(const tirel::platform::Window& window) {
    for (const auto& view : window.subviews())
        if (std::dynamic_pointer_cast<tirel::ZobLoadView>(view)) return true;
    return false;
}

struct Case {
    const char* name;
    Fault fault;
    std::string resultStatus;
    // A part of the memo, the description of the error that ended the payment.
    std::string memoPart;
    bool refused = false;  // sent to a port nobody listens on
    bool slow = false;     // the gateway answers after the time-out
};

class GatewayFaultMatrix : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway.ready());
        ASSERT_TRUE(gateway.start());
        window = tirel::platform::Window::create();
        window->makeKeyAndVisible();
        // The gateway's route: the wallet is not there, so every payment asks the gateway.
        currentPlatform().application().setInstalled("zobrel", false);
    }
    void TearDown() override {
        QZNetwork::defaultClient().setTimeoutInterval(QZNetwork::kDefaultTimeout);
        ZobrelSDK::defaultService().cleanData();
        tirel::QZNetwork::defaultClient().setUrl("");
        currentPlatform().application().removeWindow(window);
    }

    PaymentGateway gateway;
    std::shared_ptr<tirel::platform::Window> window;
};

TEST_F(GatewayFaultMatrix, EveryFaultEndsInItsResultOnceWithTheBoxDown) {
    const std::string network = PaymentResult::kStatusNetworkError;
    const std::string failed = PaymentResult::kStatusFailed;
    // The description of an error (domain and code); of the gateway's busy error.
    auto error = [](const std::string& domain, int64_t code) {
        return "Error Domain=" + domain + " Code=" + std::to_string(code);
    };
    auto transport = [&](int64_t code) { return error(url_error::kDomain, code); };
    const std::string json = error(Json::kErrorDomain, Json::kErrorCode);
    const std::string busy = tirel::platform::Error(ZobProcessor::kBusyDomain, ZobProcessor::kBusyCode).description();
    const std::vector<Case> cases = {
        {"connection refused", Fault::None, network, transport(url_error::kCannotConnectToHost), true},
        {"status 500", Fault::ServerError, network,
         error(tirel::JsonReplyReader::kErrorDomain, tirel::JsonReplyReader::kBadStatusCode)},
        {"empty body", Fault::EmptyBody, failed, busy},
        {"truncated body", Fault::TruncatedBody, network, json},
        {"closed in the middle of the body", Fault::ClosedConnection, network,
         transport(url_error::kNetworkConnectionLost)},
        {"garbage", Fault::Garbage, network, json},
        {"not HTTP", Fault::NotHttp, network, transport(url_error::kBadServerResponse)},
        {"reply under another key", Fault::ResDataWrongKey, failed, busy},
        {"plaintext not JSON", Fault::PlainNotJson, failed, busy},
        {"oversized body", Fault::OversizedBody, network, transport(url_error::kDataLengthExceedsMaximum)},
        {"endless key updates", Fault::AlwaysPublicKey, failed, busy},
        {"slower than the time-out", Fault::None, network, transport(url_error::kTimedOut), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As after an earlier key update: one request per payment, except where the key runs away.
        tirel::QZSecurity::sharedSecurity().savePublicKey(gateway.publicKeyText());
        gateway.setFault(c.fault);
        gateway.setDelay(c.slow ? kSlowerThanTimeout : 0);
        QZNetwork::defaultClient().setTimeoutInterval(c.slow ? kShortTimeout : kTimeout);
        auto& facade = ZobrelSDK::defaultService();
        facade.setUrl(c.refused ? "http://127.0.0.1:" + std::to_string(refusingPort()) + "/gateway.do"
                                : gateway.gatewayUrl());

        auto results = std::make_shared<std::vector<Value>>();
        facade.payOrder(kOrder, "com.tirel.game", [results](const Value& r) { results->push_back(r); });
        EXPECT_TRUE(loadingBoxUp(*window)) << "the box is up while the gateway is asked";
        ASSERT_TRUE(manualLoop().waitFor([&] { return !results->empty(); }, kWait)) << "no result";
        manualLoop().waitFor([&] { return results->size() > 1; }, kLateAnswerWait);
        manualLoop().runUntilIdle();

        ASSERT_EQ(results->size(), 1u);
        const Value& result = results->front();
        EXPECT_EQ(result["resultStatus"], Value(c.resultStatus));
        EXPECT_EQ(result["result"], Value(""));
        const std::string memo = result["memo"].textValue().value_or("");
        EXPECT_NE(memo.find(c.memoPart), std::string::npos) << memo;
        EXPECT_FALSE(loadingBoxUp(*window)) << "the box is down";
        facade.cleanData();
    }
    gateway.setFault(Fault::None);
    gateway.setDelay(0);
}

}  // namespace
