#pragma once

#include <memory>
#include <string>

#include <tirel/export.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>

namespace tirel::sandbox {

// The SDK's three peers on this machine, started with one call for a game that is tried out
// without the real services: the operator's SDK server and CDN with its hosted pages, the
// payment gateway with its own key pair, and the wallet app as URL handlers. start() points the
// SDK's shared manager and payment facade at them and keeps the user agent's network probe on
// 127.0.0.1, so that nothing leaves the machine.
//
// Made after the platform is installed, on the run-loop thread; destroying it stops the servers
// and unregisters nothing (the wallet's handlers then do nothing). Not copyable.
class TIREL_EXPORT Sandbox {
public:
    // The application, account and user the operator knows.
    struct Account {
        std::string appId = "demo-app";  // the application the game logs in with
        std::string appKey = "demo-app-key";  // its key, which signs the lists
        std::string openId = "u1001";  // the account's open id
        std::string loginKey = "LK1001";  // its login key, for the automatic login
        std::string token = "TK1001";  // the token the operator issues
        std::string userName = "player";  // what the person types on the login page
        std::string password = "secret";  // and the password
        bool autoLogin = true;  // whether the account may log in automatically
    };

    // Starts the peers; nothing when a server cannot listen on 127.0.0.1 or the gateway cannot
    // make its key pair. `gameScheme` is the scheme the wallet reopens the game with for a
    // portal authorisation (the game's bundle identifier).
    static std::unique_ptr<Sandbox> start(Account account, const std::string& gameScheme);
    static std::unique_ptr<Sandbox> start(const std::string& gameScheme) { return start(Account{}, gameScheme); }

    // Only start() makes one (the key is private).
    class Key {
        friend class Sandbox;
        Key() = default;
    };
    // For start() only.
    Sandbox(Key, Account account);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // The account the operator knows, and the three peers.
    const Account& account() const { return account_; }
    OperatorServer& operatorServer() { return *operator_; }
    PaymentGateway& gateway() { return *gateway_; }
    WalletApp& wallet() { return *wallet_; }

private:
    Account account_;
    std::unique_ptr<OperatorServer> operator_;
    std::unique_ptr<PaymentGateway> gateway_;
    std::unique_ptr<WalletApp> wallet_;
};

}  // namespace tirel::sandbox
