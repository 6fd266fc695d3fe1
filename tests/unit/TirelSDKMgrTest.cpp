// The SDK manager: its configuration from the user-defaults store, the web view's geometry and
// the addresses the operator's side receives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "sdk/class/OperatorEndpoints.h"
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "sdk/class/WebViewGeometry.h"
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/sdk/settings.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::OperatorEndpoints;
using tirel::Settings;
using tirel::TirelSDKMgr;
using tirel::WebViewGeometry;
using tirel::platform::Value;

// Gives each test a known operator domain and puts the previous settings back afterwards. The
// settings object is shared by the whole process, so without the restore the test domain would
// leak into later tests. The fixture does not reset the platform's store or screen.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy must be taken before the domain changes, or TearDown would restore the test
        // value.
        saved_ = Settings::shared();
        Settings::shared().operatorDomain = "op.example";
    }
    void TearDown() override { Settings::shared() = saved_; }

    // An absent value writes nothing, while an empty string is stored as a real value; the
    // configuration cases depend on that difference. It does not remove a key stored earlier.
    static void store(const std::string& key, const std::optional<std::string>& value) {
        if (value) tirel::testing::currentPlatform().userDefaults().setObject(key, Value(*value));
    }

    // Sets the screen as the device reports it, so width and height are not swapped here to match
    // the orientation. An absent scale or idiom stands for a device that does not report one. Call
    // it before the manager measures, because later changes are not picked up.
    static void setScreen(double width, double height, std::optional<double> scale, std::optional<int> idiom,
                          int orientation) {
        auto& host = tirel::testing::currentPlatform();
        host.application().mainScreen().setBounds(tirel::platform::Rect(0, 0, width, height));
        host.application().mainScreen().setScale(scale);
        host.application().setStatusBarOrientation(orientation);
        host.device().setUserInterfaceIdiom(idiom);
    }

private:
    Settings saved_;
};

TEST_F(ManagerTest, ConfigurationFromStoredValues) {
    struct Case {
        const char* name;
        std::optional<std::string> server, version, style;
        std::string expectServer, expectCdn, expectVersion, expectStyle;
    };
    // Both defaults come from the operator domain chosen in SetUp, with a different host prefix
    // for each server.
    const std::string sdk = "http://sdk.op.example", cdn = "http://cdn.op.example";
    // A server value starting with lower-case "http:" is used unchanged for both addresses, even
    // without a dot. Any other value counts as a domain only if it contains a dot, and then gets
    // the two prefixes; "localhost" and the empty string therefore leave the defaults. Version and
    // style differ: an empty stored value replaces the default.
    const std::vector<Case> cases = {
        {"nothing stored", {}, {}, {}, sdk, cdn, "201504211", "sdk"},
        {"full address with port", "http://10.0.0.5:8080", {}, {}, "http://10.0.0.5:8080", "http://10.0.0.5:8080",
         "201504211", "sdk"},
        {"full address without a dot", "http://localhost", {}, {}, "http://localhost", "http://localhost",
         "201504211", "sdk"},
        {"bare domain", "games.example.org", {}, {}, "http://sdk.games.example.org", "http://cdn.games.example.org",
         "201504211", "sdk"},
        {"single label", "localhost", {}, {}, sdk, cdn, "201504211", "sdk"},
        {"https is not http:", "https://secure.example", {}, {}, "http://sdk.https://secure.example",
         "http://cdn.https://secure.example", "201504211", "sdk"},
        {"upper-case HTTP: is a domain", "HTTP://a.b", {}, {}, "http://sdk.HTTP://a.b", "http://cdn.HTTP://a.b",
         "201504211", "sdk"},
        {"empty server keeps defaults", "", {}, {}, sdk, cdn, "201504211", "sdk"},
        {"empty version and style count", {}, "", "", sdk, cdn, "", ""},
        {"version and style", {}, "20160101", "dark", sdk, cdn, "20160101", "dark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Absent values do not clear old ones, so without a new platform a row would inherit the
        // keys stored by the row before it.
        tirel::testing::installFreshPlatform();
        store("server_url", c.server);
        store("cdn_version", c.version);
        store("style_name", c.style);
        TirelSDKMgr manager;
        manager.initSDK();
        EXPECT_EQ(manager.server_url(), c.expectServer);
        EXPECT_EQ(manager.cdn_server_url(), c.expectCdn);
        EXPECT_EQ(manager.cdn_version(), c.expectVersion);
        EXPECT_EQ(manager.style_name(), c.expectStyle);
    }
}

// A second initSDK starts over instead of merging: values set by hand are dropped, stored keys are
// read again and the screen is measured again.
TEST_F(ManagerTest, InitSdkAgainRereadsTheStoreAndTheScreen) {
    setScreen(320, 568, 2, 0, 1);
    TirelSDKMgr manager;
    manager.initSDK();
    manager.setServer_url("http://game.set");
    manager.setStyleName("night");

    store("server_url", "other.example");
    store("cdn_version", "7");
    setScreen(768, 1024, 1, 1, 3);
    manager.initSDK();

    EXPECT_EQ(manager.server_url(), "http://sdk.other.example");
    EXPECT_EQ(manager.cdn_server_url(), "http://cdn.other.example");
    EXPECT_EQ(manager.cdn_version(), "7");
    // No style was stored, so "night" gives way to the default rather than surviving the second
    // call.
    EXPECT_EQ(manager.style_name(), "sdk");
    // The 768 x 1024 tablet is held in landscape, so the view is 528 high and 528 * 1.6 = 844.8
    // wide, truncated to 844. The first measurement would have left 320.
    EXPECT_EQ(manager.webViewWidth(), 844);
    EXPECT_FLOAT_EQ(manager.scaleValue(), 1.0f);
}

// No init call is made here, so getInstance itself must configure the object. The instance
// outlives a single test and may have been created under other settings, hence checks for
// non-empty values instead of exact addresses.
TEST_F(ManagerTest, SharedInstanceIsCreatedOnceAndConfigured) {
    TirelSDKMgr& first = TirelSDKMgr::getInstance();
    EXPECT_EQ(&first, &TirelSDKMgr::getInstance());
    EXPECT_FALSE(first.cdn_server_url().empty());
    EXPECT_FALSE(first.cdn_version().empty());
}

// Every example the geometry must reproduce, and the branches around them. Expected values are
// those of 32-bit floating-point arithmetic with truncation, not of exact arithmetic.
TEST_F(ManagerTest, GeometryTable) {
    struct Case {
        const char* name;
        double w, h;
        std::optional<double> scale;
        std::optional<int> idiom;
        int orientation;
        float scaleValue;
        int screenW, screenH, viewW, viewH;
    };
    // Landscape orientations 3 and 4 put the longer side first, whichever way the size was
    // reported. Unclamped landscape widths are 1.6 times the height, truncated: 326 gives 521.6,
    // so 521. Portrait views are square and limited by the screen width, as in 326 cut to 320. The
    // order of the reported size still matters for tablets: 768 x 1024 at scale 1 expects scale
    // value 1.0, but 1024 x 768 expects 0.5.
    const std::vector<Case> cases = {
        {"phone portrait", 320, 568, 2, 0, 1, 0.5f, 320, 568, 320, 320},
        {"phone landscape, size portrait", 320, 568, 2, 0, 3, 0.5f, 568, 320, 521, 326},
        {"phone landscape, size landscape", 568, 320, 2, 0, 3, 0.5f, 568, 320, 521, 326},
        {"landscape left", 568, 320, 2, 0, 4, 0.5f, 568, 320, 521, 326},
        {"phone plus portrait", 414, 736, 3, 0, 1, 0.5f, 414, 736, 414, 414},
        {"tablet landscape", 768, 1024, 1, 1, 3, 1.0f, 1024, 768, 844, 528},
        {"tablet portrait", 768, 1024, 1, 1, 1, 1.0f, 768, 1024, 528, 528},
        {"tablet reported landscape", 1024, 768, 2, 1, 3, 0.5f, 1024, 768, 422, 264},
        {"tablet limit 4 at scale value 0.5", 1024, 768, 1, 1, 3, 0.5f, 1024, 768, 422, 264},
        {"tablet 1536 wide", 1536, 2048, 1, 1, 1, 1.0f, 1536, 2048, 528, 528},
        {"tablet retina limit 2", 1536, 2048, 2, 1, 4, 1.0f, 2048, 1536, 844, 528},
        {"small phone", 320, 480, 1, 0, 1, 0.5f, 320, 480, 163, 163},
        {"idiom not reported counts as phone", 320, 568, 2, std::nullopt, 3, 0.5f, 568, 320, 521, 326},
        {"other idiom: density 160", 320, 568, 2, 2, 3, 0.5f, 568, 320, 512, 320},
        {"no scale reported: 1", 320, 568, std::nullopt, 0, 1, 0.5f, 320, 568, 163, 163},
        {"unknown orientation is portrait, no swap", 568, 320, 2, 0, 0, 0.5f, 568, 320, 326, 326},
        {"landscape clamps g to inches; float lands below 401", 301, 401, 2, 0, 3, 0.5f, 401, 301, 400, 326},
        {"portrait in float truncates to 106, not 107", 107, 207, 1, 0, 1, 0.5f, 107, 207, 106, 106},
        {"fractional points truncate", 320.9, 568.7, 2, 0, 1, 0.5f, 320, 568, 320, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setScreen(c.w, c.h, c.scale, c.idiom, c.orientation);
        TirelSDKMgr manager;
        // Measuring works on its own, without loading the configuration first.
        manager.initControll();
        // Exact comparison is fine because 0.5 and 1.0 have exact float representations.
        EXPECT_EQ(manager.scaleValue(), c.scaleValue);
        EXPECT_EQ(manager.screenWidth(), c.screenW);
        EXPECT_EQ(manager.screenHeight(), c.screenH);
        EXPECT_EQ(manager.webViewWidth(), c.viewW);
        EXPECT_EQ(manager.webViewHeight(), c.viewH);
    }
}

// Turning the device after initSDK must leave the stored sizes alone. A new measurement in
// orientation 3 would give a screen width of 568 and a view width of 521.
TEST_F(ManagerTest, GeometryIsMeasuredOnceNotOnRotation) {
    setScreen(320, 568, 2, 0, 1);
    TirelSDKMgr manager;
    manager.initSDK();
    tirel::testing::currentPlatform().application().setStatusBarOrientation(3);
    EXPECT_EQ(manager.webViewWidth(), 320);
    EXPECT_EQ(manager.screenWidth(), 320);
}

// Sizes no screen has still give defined numbers.
TEST(WebViewGeometry, UnrepresentableSizesStayDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double w, h;
        std::optional<double> scale;
        int orientation;
        WebViewGeometry::Result expect;
    };
    const int32_t max = std::numeric_limits<int32_t>::max(), min = std::numeric_limits<int32_t>::min();
    // Converting NaN or an out-of-range value to an integer is undefined in C++, so the results
    // are fixed here: NaN becomes 0 and huge values stop at the int32 limits. In the third row the
    // landscape swap moves the negative width into the height. A reported scale of 0 gives an
    // empty view, unlike a missing scale, which counts as 1.
    const std::vector<Case> cases = {
        {nan, 568, 2, 1, {0.5f, 0, 568, 0, 0}},
        {1e40, 568, 2, 1, {0.5f, max, 568, 326, 326}},
        {-1e40, 568, 2, 3, {0.5f, 568, min, 521, 326}},
        {320, 568, 0, 1, {0.5f, 320, 568, 0, 0}},
        {0, 0, 0, 3, {0.5f, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The calculation takes plain input, so these cases need no platform or manager.
        WebViewGeometry::Input input{c.w, c.h, c.scale, 0, c.orientation};
        EXPECT_EQ(WebViewGeometry::compute(input), c.expect) << c.w << " x " << c.h;
    }
}

TEST(OperatorEndpoints, AddressesTheOperatorReceives) {
    // The style name becomes a folder in the path and the version becomes the whole query string.
    const std::string page = OperatorEndpoints::pageAddress("http://cdn.x", "sdk", OperatorEndpoints::kPayPage, "2015");
    EXPECT_EQ(page, "http://cdn.x/static/sdk/pay.html?2015");
    // Parameters follow '#', after the version query; browsers keep that fragment to themselves
    // and do not send it in the HTTP request.
    EXPECT_EQ(OperatorEndpoints::pageWithParams(page, "a=1&sign=f"), "http://cdn.x/static/sdk/pay.html?2015#a=1&sign=f");
    // The signed list is escaped once more: an escape already in it travels as %25.
    EXPECT_EQ(OperatorEndpoints::autoLoginAddress("http://sdk.x", "role_name=%E5&mobile_key=a%7Cb&sign=f"),
              "http://sdk.x/sdk/login/json?role_name=%25E5&mobile_key=a%257Cb&sign=f");
    // The list is appended as the query; with no percent sign in it, this case shows only the path
    // and the joining.
    EXPECT_EQ(OperatorEndpoints::eventLogAddress("http://sdk.x", "log_key=lvl&sign=f"),
              "http://sdk.x/service/log?log_key=lvl&sign=f");
    EXPECT_EQ(OperatorEndpoints::kEventLogBody, "type=focus-c");
}

}  // namespace
