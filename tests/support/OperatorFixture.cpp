/*
 * Connects a game to a local sandbox operator and reads back which pages the SDK opened, by way of
 * the parent controller. The fixture registers its app before starting the server, so the app is
 * known from the first request.
 */
#include "tests/support/OperatorFixture.h"

#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/ViewController.h>
#include "tests/support/SdkPages.h"
#include "tests/support/TestPlatform.h"

namespace tirel::testing {

OperatorGame::OperatorGame(const std::string& base) : parent(std::make_shared<platform::ViewController>()) {
    manager.initSDK();
    manager.setServer_url(base);
    manager.setCdn_server_url(base);
    parent->view();
}

size_t OperatorGame::pageCount() const { return sdkPages(*parent).size(); }

std::string OperatorGame::lastPage() const {
    const auto pages = sdkPages(*parent);
    // The check comes first because back() on an empty vector is undefined.
    return pages.empty() ? std::string() : requestedAddress(*pages.back());
}

std::string OperatorGame::lastList() const { return splitPageAddress(lastPage()).list; }

OperatorFixture::OperatorFixture() {
    server.addApp(kAppId, kAppKey);
    started_ = server.start();
}

// Asserted here because a fatal assertion cannot be used in a constructor; failing in SetUp() also
// keeps the test body from running.
void OperatorFixture::SetUp() { ASSERT_TRUE(started_) << "the sandbox operator did not start"; }

void OperatorFixture::saveSession(const std::string& openId, const std::string& loginKey) {
    currentPlatform().userDefaults().setObject("open_id", platform::Value(openId));
    currentPlatform().keychain().setString("login_key", loginKey);
}

}  // namespace tirel::testing
