// The operator's hosted pages and the gateway's web cashier in the real engine, against the
// sandbox on 127.0.0.1: the pages' own scripts verify their lists, fetch from the operator and
// send the commands; the test only does what a player does (types into fields, taps buttons
// and links, through the page's DOM) and reads back what the page shows.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Keychain.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/settings.h>
#include "tests/browser/BrowserFixture.h"
#include "tests/browser/PageServer.h"
#include "tests/support/SdkPages.h"

namespace {

using namespace tirel;
using namespace tirel::testing;
using platform::Platform;
using platform::WebKitWebView;
using sandbox::OperatorServer;
using sandbox::PaymentGateway;
using sandbox::WalletApp;

// The identifier doubles as a URL scheme: SetUp registers it as the application's own and gives it
// to the wallet for its replies, so both uses must keep the same value.
constexpr const char* kBundleId = "com.tirel.game";
constexpr const char* kAppId = "1001";
constexpr const char* kAppKey = "app-key-1001";
constexpr const char* kOpenId = "u1001";
constexpr const char* kLoginKey = "LK_u1001";
constexpr const char* kToken = "TK_u1001";
// The name and password are what a player types. SetUp maps them to kOpenId, whose login key and
// token the tests then expect in the SDK.
constexpr const char* kUser = "player1";
constexpr const char* kPassword = "secret-42";

// A string literal of a page script.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A quote or backslash gets a backslash before it, so it's becomes 'it\'s'. Other bytes
        // pass unchanged, which keeps UTF-8 text whole. The text must hold no line break, because
        // a quoted JavaScript literal cannot span lines.
        if (c == '\'' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "'";
}

// Joins the SDK to a local operator, payment gateway and wallet, with one empty game screen on
// which the SDK opens its pages. Tests drive the SDK through manager(), act on the page through
// type() and tap(), and judge the outcome by the page's DOM, the stored values and the
// notifications collected in received.
class HostedPagesInTheEngine : public BrowserTest {
protected:
    void adjustServices(Platform::Services& services) override {
        auto bundle = std::make_shared<platform::MemoryBundle>();
        bundle->setInfoString("CFBundleIdentifier", kBundleId);
        services.bundle = bundle;
    }

    void SetUp() override {
        BrowserTest::SetUp();
        // A skip in the base's SetUp returns from that function alone, so this one has to stop by
        // itself before it uses the platform.
        if (IsSkipped()) return;
        Settings::shared().probeHost = "127.0.0.1";
        operatorServer = std::make_unique<OperatorServer>();
        operatorServer->addApp(kAppId, kAppKey);
        operatorServer->addAccount(kOpenId, kLoginKey, kToken, /*autoLogin=*/false);
        operatorServer->addUser(kUser, kPassword, kOpenId);
        ASSERT_TRUE(operatorServer->start());
        gateway = std::make_unique<PaymentGateway>();
        ASSERT_TRUE(gateway->ready());
        ASSERT_TRUE(gateway->start());
        wallet = std::make_unique<WalletApp>();
        wallet->setPortalReplyScheme(kBundleId);

        auto& app = Platform::current()->application();
        app.setOwnSchemes({kBundleId});
        // The way back from the wallet: a URL opened for this application goes to the SDK together
        // with the game's view controller.
        app.setOpenedURLHandler([this](const std::string& url) { manager().checkZorbel(url, game); });
        window = platform::Window::create();
        game = std::make_shared<platform::ViewController>();
        window->setRootViewController(game);
        window->makeKeyAndVisible();

        // The operator's server and the CDN start out as the same sandbox. Tests that need pages
        // from elsewhere replace only the CDN address, after this.
        manager().setServer_url(operatorServer->baseUrl());
        manager().setCdn_server_url(operatorServer->baseUrl());
        // The payment service is shared by the whole process, so its data is cleared before each
        // test as well as after it.
        ZobrelSDK::defaultService().cleanData();
        ZobrelSDK::defaultService().setUrl(gateway->gatewayUrl());

        for (const char* name : {tirelLoginNotification, tirelPaytNotification, tirelCenterNotification,
                                 tirelErrorNotification, tirelExitNotification}) {
            // Each notification becomes one line, the name, a space and the text. One without text
            // keeps the space at its end, which is why tests wait for the login name followed by "
            // ".
            Platform::current()->notificationCenter().addObserver(this, name, nullptr, [this](const platform::Notification& n) {
                received.push_back(n.name + " " + n.object.textValue().value_or(""));
            });
        }
    }

    void TearDown() override {
        // After a skip SetUp made none of these objects, so there is nothing to undo but the
        // base's part.
        if (!IsSkipped()) {
            // The observers capture this fixture and have to be gone before it is destroyed.
            Platform::current()->notificationCenter().removeObserver(this);
            ZobrelSDK::defaultService().cleanData();
            // The payment service outlives the test and would otherwise keep the web cashier's
            // controller into the next one.
            routeOf(ZobrelSDK::defaultService()).setWapViewController(nullptr);
            Platform::current()->application().removeWindow(window);
            game.reset();
            window.reset();
        }
        BrowserTest::TearDown();
        // The wallet and the servers stay up until the base has torn down, then go in the reverse
        // order of their creation.
        wallet.reset();
        gateway.reset();
        operatorServer.reset();
    }

    static TirelSDKMgr& manager() { return TirelSDKMgr::getInstance(); }

    // The newest SDK page and its engine, once the engine has shown its document.
    std::shared_ptr<WebKitWebView> openedPage() {
        std::shared_ptr<WebKitWebView> found;
        waitFor([&] {
            const auto pages = sdkPages(*game);
            // The list is read again at each look, because the page may not be there yet when the
            // wait starts. The last entry is taken as the newest.
            if (pages.empty()) return false;
            found = std::dynamic_pointer_cast<WebKitWebView>(webViewOf(*pages.back()));
            return found && !found->isHidden() && !found->isLoading();
        });
        // After a time-out this is whatever the last look found, possibly null. Tests check for
        // null and then wait for the page's own state with waitForPage.
        return found;
    }
    // Waits until the page's script expression is true.
    bool waitForPage(WebKitWebView& page, const std::string& condition, double timeout = 10) {
        // The double negation turns any value into a boolean, so a met condition reads back as the
        // text "true"; any other answer means looking again until the time-out.
        return waitFor([&] { return page.evaluateJavaScript("!!(" + condition + ")") == "true"; }, timeout);
    }
    // The player types into a field: focus, the text, an input event per character.
    static void type(WebKitWebView& page, const std::string& id, const std::string& text) {
        // The field is emptied first, so text that the page filled in does not stay in front. The
        // change event comes once at the end, as when a person leaves the field. The id must exist
        // in the page, or the script throws at its first use.
        page.evaluateJavaScript("(function(){var f=document.getElementById(" + quoted(id) +
                                ");f.focus();f.value='';var t=" + quoted(text) +
                                ";for(var i=0;i<t.length;i++){f.value+=t[i];"
                                "f.dispatchEvent(new Event('input',{bubbles:true}));}"
                                "f.dispatchEvent(new Event('change',{bubbles:true}));})()");
    }
    // The player taps an element (a button or a link) found by a selector.
    static void tap(WebKitWebView& page, const std::string& selector) {
        // click() also performs the element's default action, so a submit button submits its form
        // and a link is followed. It takes the first match and works on hidden elements too, so
        // tests wait for the view to show before they tap.
        page.evaluateJavaScript("document.querySelector(" + quoted(selector) + ").click()");
    }
    // The player logs in through the login page, whose signed list filled the fields in.
    void logInThroughThePage() {
        // Tests that need a logged-in player call this inside ASSERT_NO_FATAL_FAILURE, because a
        // failed ASSERT here only returns from this helper and the test would go on without a
        // login.
        manager().openLogin(kAppId, kAppKey, game, kUser, kPassword);
        auto login = openedPage();
        ASSERT_TRUE(login);
        ASSERT_TRUE(waitForPage(*login, "!document.getElementById('main').hidden"));
        tap(*login, "#main button[type=submit]");
        ASSERT_TRUE(waitForReceived(std::string(tirelLoginNotification) + " "));
    }
    bool waitForReceived(const std::string& notification) {
        // Compares the whole line with everything received since the test began or the list was
        // last cleared. An earlier equal notification therefore satisfies the wait at once.
        return waitFor([&] {
            for (const auto& r : received)
                if (r == notification) return true;
            return false;
        });
    }

    std::unique_ptr<OperatorServer> operatorServer;
    std::unique_ptr<PaymentGateway> gateway;
    std::unique_ptr<WalletApp> wallet;
    std::shared_ptr<platform::Window> window;
    // The controller the SDK is given to open its pages on; sdkPages(*game) lists those that are
    // open.
    std::shared_ptr<platform::ViewController> game;
    // Notifications in order of arrival, each as its name, a space and its text.
    std::vector<std::string> received;
};

TEST_F(HostedPagesInTheEngine, TheLoginPageVerifiesItsListAndLogsInWhatThePlayerTyped) {
    manager().openLogin(kAppId, kAppKey, game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"))
        << "the page's script has the operator verify its signed list, then shows the form";
    EXPECT_EQ(page->evaluateJavaScript("String(document.getElementById('refused').hidden)"), "true");

    type(*page, "username", kUser);
    type(*page, "password", kPassword);
    // The box has to be ticked before the form is submitted, since a successful login closes the
    // page.
    tap(*page, "#keep");
    ASSERT_TRUE(waitFor([] { return Platform::current()->userDefaults().stringForKey("auto_login") == "1"; }))
        << "ticking \"keep me logged in\" sends the set command";
    tap(*page, "#main button[type=submit]");

    ASSERT_TRUE(waitForReceived(std::string(tirelLoginNotification) + " ")) << "the page sent the login command";
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), kOpenId);
    EXPECT_EQ(TirelLoginInfo::getInstance().token(), kToken);
    // The login key is kept in the keychain, whereas the open id and token are read from the login
    // info.
    EXPECT_EQ(Platform::current()->keychain().stringForKey("login_key"), kLoginKey);
    EXPECT_TRUE(sdkPages(*game).empty()) << "the login command closes the page";
}

// The game hands over a user name and password: whatever characters they hold, the login page
// opens with them filled in, its list verifies, and the player logs in with them.
TEST_F(HostedPagesInTheEngine, TheLoginPageOpensWithTheGamesUserNameAndPassword) {
    // Beyond plain text, the pairs cover characters outside ASCII, spaces and a percent sign. In
    // "50%off" the "%of" is no valid escape, so a value left unencoded or decoded twice would not
    // come through intact.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kUser, kPassword}, {"玩家", "密码-42"}, {"player one", "pass word"}, {"50%off", "50%off"}};
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(user + " / " + password);
        operatorServer->addUser(user, password, kOpenId);
        // Each round ends in the same login notification, so without this the wait below would be
        // met by the previous round's.
        received.clear();
        manager().openLogin(kAppId, kAppKey, game, user, password);
        auto page = openedPage();
        ASSERT_TRUE(page);
        EXPECT_NE(page->documentUrl(), "about:blank") << "not the failure page";
        ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden")) << "the page's list verifies";
        // The expected value is the raw text, so the name must have survived the whole way through
        // the page's address and script.
        EXPECT_EQ(page->evaluateJavaScript("document.getElementById('username').value"), user);
        EXPECT_EQ(page->evaluateJavaScript("document.getElementById('password').value"), password);
        tap(*page, "#main button[type=submit]");
        ASSERT_TRUE(waitForReceived(std::string(tirelLoginNotification) + " "));
        EXPECT_TRUE(sdkPages(*game).empty());
    }
}

TEST_F(HostedPagesInTheEngine, AWrongPasswordStaysOnTheLoginPage) {
    manager().openLogin(kAppId, kAppKey, game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));
    type(*page, "username", kUser);
    type(*page, "password", "wrong");
    tap(*page, "#main button[type=submit]");
    // The message appears once the attempt has been turned down. Waiting for it gives the two
    // checks below their meaning: before the answer, no notification and an open page would prove
    // nothing.
    ASSERT_TRUE(waitForPage(*page, "document.getElementById('message').textContent.length > 0"));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(sdkPages(*game).size(), 1u);
}

TEST_F(HostedPagesInTheEngine, TheUserCentresCloseButtonClosesIt) {
    // The centre shows the account of the logged-in player, so the login comes first; the account
    // text is compared with its open id.
    ASSERT_NO_FATAL_FAILURE(logInThroughThePage());

    manager().openCenter(game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));
    EXPECT_EQ(page->evaluateJavaScript("document.getElementById('account').textContent"), kOpenId);
    tap(*page, "#main button.primary");
    ASSERT_TRUE(waitForReceived(std::string(tirelCenterNotification) + " closed"));
    EXPECT_TRUE(sdkPages(*game).empty());
}

TEST_F(HostedPagesInTheEngine, ThePayPageHandsTheOrderToTheWalletAndShowsTheResult) {
    ASSERT_NO_FATAL_FAILURE(logInThroughThePage());

    wallet->setInstalled(WalletApp::kWalletScheme, true);
    // The reply is set before the tap because the wallet answers the hand-off by itself. Its
    // second value is the text that comes back as the page's result message.
    wallet->setReply({"9000", "支付成功", std::nullopt, WalletApp::ReplyForm::Pairs});
    manager().openPay("s1", "勇者", "6", "cb", game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));
    EXPECT_EQ(page->evaluateJavaScript("document.getElementById('role').textContent"), "勇者");

    tap(*page, "#service");
    ASSERT_TRUE(waitFor([&] { return !wallet->handOffs().empty(); })) << "the zobrel command reached the wallet";
    // The wallet lists what it finds wrong with the order it was handed; an empty list means it
    // accepted the order's form.
    EXPECT_TRUE(wallet->handOffs()[0].problems.empty()) << ::testing::PrintToString(wallet->handOffs()[0].problems);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('result').hidden"))
        << "the SDK's result script switched the page to its result view";
    EXPECT_EQ(page->evaluateJavaScript("document.getElementById('result-message').textContent"), "支付成功");
    EXPECT_EQ(page->evaluateJavaScript("String(document.getElementById('main').hidden)"), "true");

    tap(*page, "#done");
    // The page sends its message percent-encoded and the game receives it still encoded: four
    // characters of three UTF-8 bytes each make the twelve escapes here.
    EXPECT_TRUE(waitForReceived(std::string(tirelPaytNotification) + " %E6%94%AF%E4%BB%98%E6%88%90%E5%8A%9F"));
}

// The pages fit the 320 x 320 points the SDK gives them on a phone, without scrolling: every
// view of each page, and the login page's box stands on one line with its label.
TEST_F(HostedPagesInTheEngine, EveryPageFitsItsViewWithoutScrolling) {
    // The scroll size is that of the whole content, so it exceeds the inner size as soon as
    // something overflows. The same expression is evaluated again for each view, since each has
    // its own content.
    const std::string fits = "document.documentElement.scrollHeight <= innerHeight && "
                             "document.documentElement.scrollWidth <= innerWidth";
    manager().openLogin(kAppId, kAppKey, game);
    auto login = openedPage();
    ASSERT_TRUE(login);
    ASSERT_TRUE(waitForPage(*login, "!document.getElementById('main').hidden"));
    EXPECT_EQ(login->evaluateJavaScript("innerWidth + 'x' + innerHeight"), "320x320");
    EXPECT_EQ(login->evaluateJavaScript("String(" + fits + ")"), "true")
        << "the login page is " << login->evaluateJavaScript("document.documentElement.scrollHeight") << " tall";
    const std::string box = "document.getElementById('keep').getBoundingClientRect()";
    const std::string label = "document.getElementById('keep').parentElement.getBoundingClientRect()";
    // Two conditions on the layout. The label must be lower than two boxes plus 8, so a box 13
    // high allows less than 34. The box must end in the label's left half, so a label starting at
    // 20 and 280 wide needs the box's right edge before 160.
    EXPECT_EQ(login->evaluateJavaScript("String(" + label + ".height < 2 * " + box + ".height + 8 && " + box +
                                        ".right < " + label + ".left + " + label + ".width / 2)"),
              "true")
        << "the box stands at the start of its label's one line";
    tap(*login, "#main button[type=submit]");  // the list filled nothing in: the login fails
    ASSERT_TRUE(waitForPage(*login, "document.getElementById('message').textContent.length > 0"));
    // Measured again because the message takes up room that the first measurement did not include.
    EXPECT_EQ(login->evaluateJavaScript("String(" + fits + ")"), "true") << "with its message";
    tap(*login, "#main button[type=button]");  // back to the game
    ASSERT_TRUE(waitForReceived(std::string(tirelExitNotification) + " "));

    // The first login page was left without logging in, so this opens a new one, now with a name
    // and password, before the pay page is opened.
    ASSERT_NO_FATAL_FAILURE(logInThroughThePage());
    manager().openPay("s1", "勇者", "6", "cb", game);
    auto pay = openedPage();
    ASSERT_TRUE(pay);
    ASSERT_TRUE(waitForPage(*pay, "!document.getElementById('main').hidden"));
    EXPECT_EQ(pay->evaluateJavaScript("String(" + fits + ")"), "true");
    // Runs the result script directly, with no payment behind it, since only the size of the
    // result view matters here.
    manager().openJSbyContent(game, "支付成功");
    ASSERT_TRUE(waitForPage(*pay, "!document.getElementById('result').hidden"));
    EXPECT_EQ(pay->evaluateJavaScript("String(" + fits + ")"), "true") << "the result view";
}

// A payment that fails in the client ends with the error's description as its message: the
// pay page shows a person a sentence, and hands the description back to the game unchanged.
TEST_F(HostedPagesInTheEngine, ThePayPageShowsASentenceForAFailureAndReturnsItsDescription) {
    ASSERT_NO_FATAL_FAILURE(logInThroughThePage());
    manager().openPay("s1", "勇者", "6", "cb", game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));
    // An error description with spaces, quotes and a domain name, to be shown as a sentence but
    // returned exactly.
    const std::string failure = "Error Domain=QZNetworkErrorDomain Code=-1011 \"got 500\"";
    manager().openJSbyContent(game, failure);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('result').hidden"));
    const std::string shown = page->evaluateJavaScript("document.getElementById('result-message').textContent");
    // The expected sentence comes from the sandbox's own function, so its wording is not repeated
    // here. The next check makes sure that this function did not just hand the description
    // through.
    EXPECT_EQ(shown, sandbox::OperatorPages::shownResult(failure));
    EXPECT_EQ(shown.find("Error Domain"), std::string::npos) << shown;
    tap(*page, "#done");
    EXPECT_TRUE(waitForReceived(std::string(tirelPaytNotification) + " " +
                                sandbox::OperatorPages::encodeUriComponent(failure)));
}

TEST_F(HostedPagesInTheEngine, TheWebCashierQuitsThroughItsQuitAddress) {
    ASSERT_NO_FATAL_FAILURE(logInThroughThePage());

    // With this scheme not installed the payment goes to the web cashier instead of the wallet.
    // The gateway's answer, set next, names the cashier page for order T-1.
    Platform::current()->application().setInstalled("zobrel", false);
    gateway->setCommand(PaymentGateway::wappayCommand(gateway->cashierUrlFor("T-1"), std::nullopt));
    manager().openPay("s1", "hero", "6", "cb", game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));
    tap(*page, "#service");

    std::shared_ptr<WebKitWebView> cashier;
    ASSERT_TRUE(waitFor([&] {
        // The controller appears only once the SDK opens the cashier, so it is fetched anew at
        // each look. The address is compared too, so that an earlier document in the same view
        // does not count as the cashier.
        const auto& controller = routeOf(ZobrelSDK::defaultService()).wapViewController();
        cashier = controller ? std::dynamic_pointer_cast<WebKitWebView>(controller->wapPayView()) : nullptr;
        return cashier && cashier->documentUrl() == gateway->cashierUrlFor("T-1") && !cashier->isLoading();
    })) << "the gateway's cashier page is on the screen";
    tap(*cashier, "#pay");  // its script goes to "sdklite://h5quit?..."

    // Quitting the cashier leads back to the pay page, which was open underneath all along and now
    // shows the cashier's message.
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('result').hidden"));
    EXPECT_EQ(page->evaluateJavaScript("document.getElementById('result-message').textContent"), "paid");
    // The payment service still holds the controller after the quit; what shows that the cashier
    // is gone is that its view has no superview. TearDown lets go of the controller.
    EXPECT_EQ(routeOf(ZobrelSDK::defaultService()).wapViewController()->view()->superview(), nullptr)
        << "the cashier left the screen";
}

TEST_F(HostedPagesInTheEngine, AForeignPageCannotSendCommands) {
    PageServer foreign{[](httplib::Server& s) {
        s.Get("/evil", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><script>location.href = 'sdk://set?login_key=planted';</script></body></html>",
                          "text/html");
        });
    }};
    // A known key is stored first, so that a planted one would show as a change.
    Platform::current()->keychain().setString("login_key", kLoginKey);
    manager().openLogin(kAppId, kAppKey, game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));

    // The player follows a link to another site, whose script tries a command.
    page->evaluateJavaScript("location.href = " + quoted(foreign.baseUrl() + "/evil"));
    // The refusal in the log proves that the foreign script has run and its command has arrived.
    // Checking the key sooner could pass just because nothing had happened yet.
    ASSERT_TRUE(waitFor([&] { return logged("refused the command \"set\""); }));
    EXPECT_EQ(Platform::current()->keychain().stringForKey("login_key"), kLoginKey);
    // The refusal stops the command, not the visit: the foreign document stays and the SDK page
    // remains open.
    EXPECT_EQ(page->documentUrl(), foreign.baseUrl() + "/evil");
    EXPECT_EQ(sdkPages(*game).size(), 1u);
}

TEST_F(HostedPagesInTheEngine, AFrameOfAnotherSiteInAnOperatorPageCannotSendCommands) {
    // Declared before the CDN server, whose handler holds a reference to it and reads its address
    // when the page is requested.
    PageServer foreign{[](httplib::Server& s) {
        s.Get("/frame", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><script>location.href = 'sdk://set?login_key=planted';</script></body></html>",
                          "text/html");
        });
    }};
    // The operator's own page carries the other site's frame; a while after the frame has
    // tried, the page itself sends its command.
    PageServer cdn{[&foreign](httplib::Server& s) {
        s.Get("/static/sdk/center.html", [&foreign](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><iframe id='ad' src='" + foreign.baseUrl() +
                              "/frame'></iframe><script>setTimeout(function () {"
                              "location.href = 'sdk://center?msg=after'; }, 1000);</script></body></html>",
                          "text/html");
        });
    }};
    Platform::current()->keychain().setString("login_key", kLoginKey);
    manager().setCdn_server_url(cdn.baseUrl());
    manager().openCenter(game);
    // The page's own command, sent a second after its script ran, does two things: it gives the
    // frame time to try, and it shows that commands from this page are accepted, so the unchanged
    // key is not due to a page that cannot send any.
    ASSERT_TRUE(waitForReceived(std::string(tirelCenterNotification) + " after"));
    EXPECT_EQ(Platform::current()->keychain().stringForKey("login_key"), kLoginKey)
        << "the frame's command never reached the SDK";
}

TEST_F(HostedPagesInTheEngine, ACdnThatRedirectsToAnotherPortKeepsThePageTrusted) {
    // The CDN's address answers with a redirect to the server that has the pages, on another
    // port; the signed list in the fragment goes along.
    OperatorServer pages;
    // The same app key, account and user as on the first server, so the signed list and the login
    // hold whichever of the two answers.
    pages.addApp(kAppId, kAppKey);
    pages.addAccount(kOpenId, kLoginKey, kToken, false);
    pages.addUser(kUser, kPassword, kOpenId);
    ASSERT_TRUE(pages.start());
    PageServer cdn{[&pages](httplib::Server& s) {
        s.Get(".*", [&pages](const httplib::Request& q, httplib::Response& r) {
            std::string target = pages.baseUrl() + q.path;
            if (!q.params.empty()) {
                std::string query;
                // Puts the query together again from its parsed parameters. One without a value
                // gets no equals sign, so "a" and "b" with the value 1 give "a&b=1".
                for (const auto& [key, value] : q.params) query += (query.empty() ? "" : "&") + key + (value.empty() ? "" : "=" + value);
                target += "?" + query;
            }
            // The server never sees the fragment, as browsers do not send it. The target names
            // none, so the engine carries the original one over.
            r.set_redirect(target);
        });
    }};
    manager().setCdn_server_url(cdn.baseUrl());

    manager().openLogin(kAppId, kAppKey, game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    // A search that may only match at position 0 is a test for a prefix: the document's address
    // must be that of the second server, not the CDN address the SDK asked for.
    ASSERT_EQ(page->documentUrl()->rfind(pages.baseUrl(), 0), 0u) << *page->documentUrl();
    ASSERT_TRUE(waitForPage(*page, "!document.getElementById('main').hidden"));
    type(*page, "username", kUser);
    type(*page, "password", kPassword);
    tap(*page, "#main button[type=submit]");
    ASSERT_TRUE(waitForReceived(std::string(tirelLoginNotification) + " "))
        << "the redirected page's command is taken";
    EXPECT_TRUE(sdkPages(*game).empty());
}

TEST_F(HostedPagesInTheEngine, ADocumentCountsOnceCommittedBeforeItHasLoaded) {
    // The page sends its command while an image still loads.
    PageServer cdn{[](httplib::Server& s) {
        s.Get("/static/sdk/center.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body><img src='/slow.png'><script>location.href = 'sdk://center?msg=early';"
                          "</script></body></html>",
                          "text/html");
        });
        s.Get("/slow.png", [](const httplib::Request&, httplib::Response& r) {
            // The document cannot finish loading until this answer arrives, while its inline
            // script runs as soon as it is parsed.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            r.set_content("", "image/png");
        });
    }};
    manager().setCdn_server_url(cdn.baseUrl());
    manager().openCenter(game);
    // The test does not call openedPage here: that helper waits for the load to end, and the
    // command is expected before then and closes the page.
    ASSERT_TRUE(waitForReceived(std::string(tirelCenterNotification) + " early"));
    EXPECT_TRUE(sdkPages(*game).empty());
}

TEST_F(HostedPagesInTheEngine, AFailedLoadShowsTheFailurePageWhoseLinkPostsTheError) {
    int closedPort = 0;
    {
        // Started only to be given a port and destroyed at the end of the block, so that nothing
        // listens there when the page is requested. The port is read while the server still
        // exists.
        PageServer gone{[](httplib::Server&) {}};
        closedPort = gone.port();
    }
    manager().setCdn_server_url("http://127.0.0.1:" + std::to_string(closedPort));
    manager().openCenter(game);
    auto page = openedPage();
    ASSERT_TRUE(page);
    // The failure page is a document of its own at about:blank, so its address tells it apart from
    // the page that was asked for.
    ASSERT_TRUE(waitFor([&] { return page->documentUrl() == "about:blank" && !page->isLoading(); }));
    ASSERT_TRUE(waitForPage(*page, "document.links.length == 2"));
    EXPECT_NE(page->evaluateJavaScript("document.links[0].href").find(std::to_string(closedPort)), std::string::npos)
        << "the link to try again goes to the page that failed";
    // Picks the second kind of link by its scheme, as the other one leads back to the failed
    // address. Following it sends a command from the failure page, which posts the error and
    // closes the page.
    tap(*page, "a[href^='sdk:']");
    ASSERT_TRUE(waitForReceived(std::string(tirelErrorNotification) + " network_error"));
    EXPECT_TRUE(sdkPages(*game).empty());
}

}  // namespace
