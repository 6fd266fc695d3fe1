#include "demo/window/HandPlay.h"

#include <tirel/sdk/class/TirelSDKMgr.h>
#include "demo/DemoGame.h"
#include "demo/RecordingGateway.h"
#include "demo/RecordingOperator.h"
#include "demo/Timeline.h"
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/settings.h>

namespace tirel::demo {

namespace {

using sandbox::PaymentGateway;

constexpr const char* kAmount = "6";
constexpr const char* kCallback = "demo-callback";
// The cashier page a person pays in; its trade number only names the page's result.
constexpr const char* kHandTrade = "TS-by-hand";

}  // namespace

HandPlay::HandPlay(DemoGame& game) : game_(game) {
    game_.operatorServer().addUser(kGuestUser, kGuestPassword, DemoGame::kOpenId);
}

bool HandPlay::playable(const std::string& flow) {
    return flow == "login" || flow == "center" || flow == "pay-wallet" || flow == "pay-fendix" || flow == "pay-web" ||
           flow == "download" || flow == "gateway-error";
}

std::string HandPlay::hint(const std::string& flow) {
    if (flow == "login") return std::string("log in as ") + kGuestUser + " / " + kGuestPassword;
    if (flow == "center") return "close the user centre";
    if (flow == "pay-web") return "tap Pay with Zobrel, then pay in the cashier (or close it)";
    if (flow == "download") return "tap Pay with Zobrel, then answer the alert";
    return "tap Pay with Zobrel, then Back to the game";
}

bool HandPlay::start(const std::string& flow) {
    if (!playable(flow)) return false;
    auto& manager = TirelSDKMgr::getInstance();
    auto& gateway = game_.gateway();
    game_.timeline().record(EventKind::Note, "a person plays " + flow + ": " + hint(flow));
    if (flow == "login") {
        manager.openLogin(DemoGame::kAppId, DemoGame::kAppKey, game_.rootController());
        return true;
    }
    if (flow == "center") {
        manager.openCenter(game_.rootController());
        return true;
    }
    gateway.setFault(PaymentGateway::Fault::None);
    if (flow == "pay-wallet") {
        game_.installApps({.wallet = true});
    } else if (flow == "pay-fendix") {
        game_.installApps({.fendix = true});
        gateway.setCommand(PaymentGateway::fendixCommand());
    } else if (flow == "pay-web") {
        game_.installApps({});
        gateway.setCommand(PaymentGateway::wappayCommand(gateway.cashierUrlFor(kHandTrade), std::nullopt));
    } else if (flow == "download") {
        game_.installApps({});
        gateway.setCommand(PaymentGateway::confirmCommand("需要钱包", "请先安装钱包再付款", "下载", "取消",
                                                          Settings::shared().walletStorePage));
    } else if (flow == "gateway-error") {
        game_.installApps({});
        gateway.setCommand(PaymentGateway::walletCommand());
        gateway.setFault(PaymentGateway::Fault::ServerError);
    }
    // Signing a pay page's list needs the application's key, which a login call gives the SDK.
    manager.setCredentials(DemoGame::kAppId, DemoGame::kAppKey, std::nullopt);
    manager.openPay(DemoGame::kServerId, DemoGame::kRoleName, kAmount, kCallback, game_.rootController());
    return true;
}

}  // namespace tirel::demo
