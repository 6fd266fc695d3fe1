/*
 * Brings up an operator server, a payment gateway and a wallet around one account, fills them with
 * that account's data, and only then points the process-wide SDK objects at the two servers'
 * addresses, so a failed start returns null with those settings unchanged.
 */
#include <tirel/sandbox/Sandbox.h>

#include <utility>

#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/sdk/settings.h>

namespace tirel::sandbox {

Sandbox::Sandbox(Key, Account account)
    : account_(std::move(account)),
      operator_(std::make_unique<OperatorServer>()),
      gateway_(std::make_unique<PaymentGateway>()),
      wallet_(std::make_unique<WalletApp>()) {}

Sandbox::~Sandbox() = default;

std::unique_ptr<Sandbox> Sandbox::start(Account account, const std::string& gameScheme) {
    auto sandbox = std::make_unique<Sandbox>(Key{}, std::move(account));
    if (!sandbox->operator_->start() || !sandbox->gateway_->start() || !sandbox->gateway_->ready()) return nullptr;

    // `account` was moved into the sandbox above, so the parameter no longer holds the values;
    // everything below has to read them from account_.
    const Account& a = sandbox->account_;
    sandbox->operator_->addApp(a.appId, a.appKey);
    sandbox->operator_->addAccount(a.openId, a.loginKey, a.token, a.autoLogin);
    sandbox->operator_->addUser(a.userName, a.password, a.openId);
    sandbox->wallet_->setPortalReplyScheme(gameScheme);

    auto& manager = TirelSDKMgr::getInstance();
    manager.setServer_url(sandbox->operator_->baseUrl());
    manager.setCdn_server_url(sandbox->operator_->baseUrl());
    ZobrelSDK::defaultService().setUrl(sandbox->gateway_->gatewayUrl());
    Settings::shared().probeHost = "127.0.0.1";
    return sandbox;
}

}  // namespace tirel::sandbox
