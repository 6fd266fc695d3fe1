// The signed parameter list, its MD5 signature, the device descriptor and the Wi-Fi hardware
// address behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/class/TirelGetWifiMac.h"
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/MemoryBundle.h"
#include "platform/net/MemoryNetworkInterfaces.h"
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/sdk/settings.h>
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::Settings;
using tirel::TirelGetWifiMac;
using tirel::TirelSDKMgr;
using tirel::platform::MemoryBundle;
using tirel::platform::MemoryNetworkInterfaces;
using tirel::platform::NetworkInterface;
using tirel::platform::NetworkInterfaces;
using tirel::testing::referenceMd5;

// Given to the test device in SetUp and expected back as the third field of mobile_key whenever
// the system version is 7 or later.
constexpr const char* kAdid = "1E2D3C4B-5A69-4788-9900-AABBCCDDEEFF";
// Passed to setCredentials as the signing key. It enters the MD5 input after the list but must
// never appear in the list or in a log line.
constexpr const char* kKey = "secret-app-key";

// The list text and the signature of a signed list.
struct Signed {
    std::string list;
    std::string sign;
};
// Searches from the end, so a value that happens to hold "&sign=" does not split the text early; 6
// is the length of that marker. Without a marker the signature comes back empty, which then fails
// the comparison with a digest.
Signed split(const std::string& text) {
    const size_t at = text.rfind("&sign=");
    if (at == std::string::npos) return {text, ""};
    return {text.substr(0, at), text.substr(at + 6)};
}

// Cuts at each "&" and keeps what stands before the first "=" of a piece, so "a=1&b=x=y" gives a
// and b. Values are not escaped in these lists, so a value holding "&" yields an extra false key;
// use it only on lists without such values.
std::vector<std::string> keysOf(const std::string& list) {
    std::vector<std::string> keys;
    size_t start = 0;
    // The "<=" counts the empty piece after a trailing "&": for "a=1&" the second pass starts at
    // 4, the size, and adds an empty key. A stray separator thus shows up as a mismatch. An empty
    // list gives one empty key.
    while (start <= list.size()) {
        size_t end = list.find('&', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        keys.push_back(entry.substr(0, entry.find('=')));
        start = end + 1;
    }
    return keys;
}

// Reads the last entry with this key, up to the next "&", so a value that itself holds "&" comes
// back cut short.
std::string valueOf(const std::string& list, const std::string& key) {
    const std::string marker = key + "=";
    // The leading "&" keeps a key from matching the tail of a longer one: "ver" must not find
    // "app_ver=". The first entry has no "&" before it, so position 0 is the fallback, and the
    // comparison below decides whether the key really stands there.
    size_t at = list.rfind("&" + marker) != std::string::npos ? list.rfind("&" + marker) + 1 : 0;
    if (list.compare(at, marker.size(), marker) != 0) return "<missing>";
    size_t end = list.find('&', at);
    // For "app_id=A1&ver=2" and the key app_id, the marker is 7 long and the next "&" is at 9, so
    // 9 - 0 - 7 = 2 characters are taken: "A1".
    return list.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
}

// Gives each test a manager with known credentials over an in-memory bundle and network interface
// list. Most tests go through signAndCheck, which builds the list, verifies its signature and
// returns the list without it, for checks on keys and values. Settings are shared by the whole
// process, so they are saved before a test and put back after it.
class SignedListTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings::shared();
        // An interface name left in the shared settings would be looked up instead of the first
        // wireless interface, and the Wi-Fi rows of the descriptor test would change.
        Settings::shared().wifiInterface.clear();
        bundle_->setInfoString("CFBundleIdentifier", "com.example.game");
        bundle_->setInfoString("CFBundleShortVersionString", "1.2");
        // The fixture keeps its own pointers to the two services, so a test can change the
        // interfaces later without replacing the services again.
        tirel::testing::replaceServices([this](auto& services) {
            services.bundle = bundle_;
            services.networkInterfaces = interfaces_;
        });
        device().setAdvertisingIdentifier(kAdid);
        manager_.initSDK();
        manager_.setCredentials("A1", kKey, std::nullopt);
    }
    void TearDown() override { Settings::shared() = saved_; }

    static tirel::platform::Device& device() { return tirel::testing::currentPlatform().device(); }
    static tirel::platform::Application& application() { return tirel::testing::currentPlatform().application(); }

    // Signs `entries` and checks the signature against the list with the raw role name in place
    // of the role-name entry as sent (`sentRole`, the role name unless given): the form the
    // signature covers.
    std::string signAndCheck(std::vector<std::string> entries, const std::string& roleName = "",
                             std::optional<std::string> sentRole = std::nullopt) {
        // The entries are taken by value, so what makeParams adds to or moves in its list argument
        // stays here. Tests about the caller's list call makeParams directly.
        const std::string text = manager_.makeParams(entries, roleName);
        const Signed s = split(text);
        std::string signedText = s.list;
        if (!roleName.empty()) {
            const std::string sent = "role_name=" + sentRole.value_or(roleName);
            // A list without the role entry is left as it is, so the signature is then expected to
            // cover exactly the text that was sent.
            if (auto at = signedText.find(sent); at != std::string::npos)
                signedText.replace(at, sent.size(), "role_name=" + roleName);
        }
        EXPECT_EQ(s.sign, referenceMd5(signedText + "&" + kKey)) << text;
        return s.list;
    }

    std::shared_ptr<MemoryBundle> bundle_ = std::make_shared<MemoryBundle>();
    std::shared_ptr<MemoryNetworkInterfaces> interfaces_ = std::make_shared<MemoryNetworkInterfaces>();
    TirelSDKMgr manager_;

private:
    Settings saved_;
};

// Uses an empty role name, so no entry is rewritten and the signature covers the list just as
// returned. The two given entries and the six appended ones make the eight keys expected below.
TEST_F(SignedListTest, StandardEntriesAreAppendedSortedAndSigned) {
    std::vector<std::string> entries = {"username=u", "password=p"};
    // Rounding down here and up after the call makes a window that fits a whole-second timestamp
    // whether it is truncated or rounded. A call at 100.6 between readings of 100.4 and 100.8 may
    // write 100 or 101; the window is 100 to 101.
    const double before = std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::string text = manager_.makeParams(entries, "");
    const double after = std::ceil(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());

    // The caller's own list gains the standard entries, in their fixed order.
    std::vector<std::string> appended;
    for (const auto& e : entries) appended.push_back(e.substr(0, e.find('=')));
    EXPECT_EQ(appended, (std::vector<std::string>{"username", "password", "timestamp", "mobile_key", "app_id", "ver",
                                                  "app_name", "app_ver"}));

    const Signed s = split(text);
    EXPECT_EQ(keysOf(s.list), (std::vector<std::string>{"app_id", "app_name", "app_ver", "mobile_key", "password",
                                                       "timestamp", "username", "ver"}));
    EXPECT_EQ(valueOf(s.list, "app_id"), "A1");
    EXPECT_EQ(valueOf(s.list, "app_name"), "com.example.game");
    EXPECT_EQ(valueOf(s.list, "app_ver"), "1.2");
    EXPECT_EQ(valueOf(s.list, "ver"), "20150727");
    // The descriptor's fields are joined by "%7C", the escaped form of "|", and it is already in
    // that form when signed.
    EXPECT_EQ(valueOf(s.list, "mobile_key"), std::string("iPhone8.1%7C640_1136%7C") + kAdid + "%7C640_640");
    const std::string timestamp = valueOf(s.list, "timestamp");
    // Has to stop the test on failure, because std::stod throws on text that is not a number, such
    // as the "<missing>" marker.
    ASSERT_EQ(timestamp.find_first_not_of("0123456789"), std::string::npos) << timestamp;
    EXPECT_GE(std::stod(timestamp), before);
    EXPECT_LE(std::stod(timestamp), after);
    // The key is appended bare after "&"; the signature is the last entry, in lower case.
    EXPECT_EQ(s.sign, referenceMd5(s.list + "&" + kKey));
    // 38 is the 6 characters of "&sign=" plus the 32 hexadecimal digits of an MD5 digest, which
    // proves that nothing follows the signature.
    EXPECT_EQ(text.substr(text.size() - 38, 6), "&sign=");
}

// The order is by bytes over whole entries, not by locale or by key alone. In the second row
// "log_" comes before "logi" because "_" is 0x5F and "i" is 0x69.
TEST_F(SignedListTest, EntriesSortByCharacterCode) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string roleName;
        std::optional<std::string> inviter;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"pay with amount",
         {"open_id=o", "login_key=k", "server_id=s1", "role_name=r", "amout=6", "callback=cb"},
         "r",
         "c1",
         {"amout", "app_id", "app_name", "app_ver", "callback", "ivc", "login_key", "mobile_key", "open_id",
          "role_name", "server_id", "timestamp", "ver"}},
        {"event log: log_ before login_key",
         {"open_id=o", "login_key=k", "log_key=lvl", "log_data=-12", "log_remark=up", "log_server=s1"},
         "",
         std::nullopt,
         {"app_id", "app_name", "app_ver", "log_data", "log_key", "log_remark", "log_server", "login_key",
          "mobile_key", "open_id", "timestamp", "ver"}},
        // "=" (0x3D) sorts before the letters, "_" (0x5F) before the lower-case ones.
        {"key prefixes", {"ab=1", "a=2", "a_b=3", "B=4"}, "", std::nullopt,
         {"B", "a", "a_b", "ab", "app_id", "app_name", "app_ver", "mobile_key", "timestamp", "ver"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, since an inviter code from the row before would add an ivc entry
        // to the next list.
        manager_.setCredentials("A1", kKey, c.inviter);
        EXPECT_EQ(keysOf(signAndCheck(c.entries, c.roleName)), c.keys);
    }
}

// Unlike the role name, the inviter code is covered by the signature in the form in which it is
// sent; signAndCheck gets no role name here and so substitutes nothing.
TEST_F(SignedListTest, InviterCodeIsEscapedAndSignedEscaped) {
    struct Case {
        std::optional<std::string> inviter;
        std::optional<std::string> sent;  // nothing: no ivc entry
    };
    // An empty code and no code differ: the first sends "ivc=", the second leaves the entry out.
    // In the last row the space becomes %20, the slash stays, and é becomes its two UTF-8 bytes,
    // %C3%A9.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", ""},
        {"INV42", "INV42"},
        {"a b/é", "a%20b/%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inviter.value_or("<none>"));
        manager_.setCredentials("A1", kKey, c.inviter);
        const std::string list = signAndCheck({"open_id=o"});
        if (c.sent) {
            EXPECT_EQ(valueOf(list, "ivc"), *c.sent);
        } else {
            EXPECT_EQ(list.find("ivc="), std::string::npos);
        }
    }
}

TEST_F(SignedListTest, RoleNameIsSignedRawAndSentEscaped) {
    struct Case {
        std::string role;
        std::string sent;
    };
    // The last row shows that "&" is left alone by the escaping while the space is not.
    const std::vector<Case> cases = {
        {"勇者", "%E5%8B%87%E8%80%85"},
        {"Hero42", "Hero42"},
        {"Sir Lancelot&co", "Sir%20Lancelot&co"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        std::vector<std::string> entries = {"open_id=o", "login_key=k", "server_id=s1", "role_name=" + c.role,
                                            "callback=cb"};
        const std::string list = signAndCheck(entries, c.role, c.sent);
        // Looks for the entry together with its sorted neighbour instead of using valueOf, which
        // would cut "Sir%20Lancelot&co" at the "&".
        EXPECT_NE(list.find("&role_name=" + c.sent + "&server_id=s1&"), std::string::npos) << list;
        // A name that needs no escaping reads the same in both forms, so its absence cannot be
        // asked for.
        if (c.role != c.sent) {
            EXPECT_EQ(list.find(c.role), std::string::npos) << "the raw role name is never sent";
        }
    }
}

TEST_F(SignedListTest, RoleNameEntryIsReplacedInTheCallersList) {
    std::vector<std::string> entries = {"open_id=o", "login_key=k", "server_id=s1", "role_name=勇者", "callback=cb"};
    manager_.makeParams(entries, "勇者");
    // The raw entry has to go when the escaped one is added; otherwise the role name would be in
    // the list twice.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](auto& e) { return e.rfind("role_name=", 0) == 0; }), 1);
    EXPECT_EQ(entries.back(), "role_name=%E5%8B%87%E8%80%85");
    // The callback started at index 4 and moves up to 3 once the raw role entry is taken out,
    // while the escaped entry goes behind the standard ones.
    EXPECT_EQ(entries[3], "callback=cb");
}

// The role-name argument, not the presence of a role_name entry, triggers the escaping: with an
// empty argument the raw entry is sent unchanged.
TEST_F(SignedListTest, EmptyRoleNameReturnsTheListAsSigned) {
    const std::string list = signAndCheck({"open_id=o", "login_key=k", "server_id=s1", "role_name=勇者"}, "");
    EXPECT_EQ(valueOf(list, "role_name"), "勇者");
}

// A role name whose entry is not fourth must not cost the list another entry.
TEST_F(SignedListTest, MisplacedOrMissingRoleEntryLosesNothing) {
    const std::string misplaced = signAndCheck({"open_id=o", "role_name=R x", "callback=cb"}, "R x", "R%20x");
    EXPECT_EQ(keysOf(misplaced), (std::vector<std::string>{"app_id", "app_name", "app_ver", "callback", "mobile_key",
                                                          "open_id", "role_name", "timestamp", "ver"}));
    EXPECT_EQ(valueOf(misplaced, "role_name"), "R%20x");

    // Here the fourth entry is the callback, which removal by position would drop. All four given
    // entries must survive beside the six standard ones, and no role_name entry is made up.
    const std::string missing = signAndCheck({"open_id=o", "login_key=k", "server_id=s1", "callback=cb"}, "R");
    EXPECT_EQ(keysOf(missing), (std::vector<std::string>{"app_id", "app_name", "app_ver", "callback", "login_key",
                                                        "mobile_key", "open_id", "server_id", "timestamp", "ver"}));
}

// The values hold "=" and "&", so keysOf and valueOf cannot take this list apart. Each entry is
// matched as a whole, with the key that follows it in sorted order marking its end.
TEST_F(SignedListTest, ValuesGoInUnescapedAndUntested) {
    const std::string list = signAndCheck({"username=a=b", "password=p&q", "callback=http://x/cb?a=1&b=2"});
    EXPECT_NE(list.find("&callback=http://x/cb?a=1&b=2&mobile_key="), std::string::npos) << list;
    EXPECT_NE(list.find("&password=p&q&timestamp="), std::string::npos) << list;
    EXPECT_NE(list.find("&username=a=b&ver="), std::string::npos) << list;
}

TEST_F(SignedListTest, MissingValuesAreWrittenAsThePlaceholder) {
    tirel::testing::replaceServices([](auto& services) { services.bundle = std::make_shared<MemoryBundle>(); });
    // The fixture's manager already holds credentials, so a second one that never gets any is
    // needed to see the placeholder for the app id and the key.
    TirelSDKMgr fresh;
    fresh.initSDK();
    std::vector<std::string> entries = {TirelSDKMgr::entry("open_id", std::nullopt), TirelSDKMgr::entry("login_key", "k")};
    const Signed s = split(fresh.makeParams(entries, ""));
    EXPECT_EQ(valueOf(s.list, "app_id"), "(null)");
    EXPECT_EQ(valueOf(s.list, "app_name"), "(null)");
    EXPECT_EQ(valueOf(s.list, "app_ver"), "(null)");
    EXPECT_EQ(valueOf(s.list, "open_id"), "(null)");
    EXPECT_EQ(valueOf(s.list, "login_key"), "k");
    // A missing key is not skipped in the signature: the placeholder takes its place after the
    // "&".
    EXPECT_EQ(s.sign, referenceMd5(s.list + "&(null)"));
}

// Each row sets up a device and compares the whole mobile_key: model without spaces and version,
// screen size, identifier, and a last pair of numbers. The size is the bounds times the scale, so
// 320 by 568 at scale 2 gives 640_1136; with no scale the bounds go in unchanged. Versions below 7
// put the Wi-Fi address in place of the advertising identifier, and if there is none the field
// stays empty between its separators.
TEST_F(SignedListTest, DeviceDescriptor) {
    const NetworkInterface wlan{"wlan0", 3, true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
    struct Case {
        const char* name;
        std::string model, version;
        double w, h;
        std::optional<double> scale;
        std::optional<int> idiom;
        int orientation;
        std::vector<NetworkInterface> interfaces;
        std::string mobileKey;
    };
    const std::string id = kAdid;
    const std::vector<Case> cases = {
        {"phone", "iPhone", "8.1", 320, 568, 2, 0, 1, {}, "iPhone8.1%7C640_1136%7C" + id + "%7C640_640"},
        {"tablet: scale value 1, size not doubled; model loses its space", "iPad Air", "7.0", 768, 1024, 2, 1, 1, {},
         "iPadAir7.0%7C1536_2048%7C" + id + "%7C528_528"},
        {"before 7: the Wi-Fi address", "iPhone", "6.1.3", 320, 568, 2, 0, 1, {wlan},
         "iPhone6.1.3%7C640_1136%7C001A2B3C4D5E%7C640_640"},
        {"before 7 without Wi-Fi: empty field", "iPhone", "6.1.3", 320, 568, 2, 0, 1, {},
         "iPhone6.1.3%7C640_1136%7C%7C640_640"},
        {"6.9 still reads below 7", "iPod touch", "6.9", 320, 568, 2, 0, 1, {wlan},
         "iPodtouch6.9%7C640_1136%7C001A2B3C4D5E%7C640_640"},
        {"no scale reported", "iPhone", "8.1", 320, 568, std::nullopt, 0, 1, {},
         "iPhone8.1%7C320_568%7C" + id + "%7C326_326"},
        {"landscape", "iPhone", "9.0", 568, 320, 2, 0, 3, {}, "iPhone9.0%7C1136_640%7C" + id + "%7C1042_652"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device().setModel(c.model);
        device().setSystemVersion(c.version);
        device().setUserInterfaceIdiom(c.idiom);
        application().mainScreen().setBounds(tirel::platform::Rect(0, 0, c.w, c.h));
        application().mainScreen().setScale(c.scale);
        application().setStatusBarOrientation(c.orientation);
        interfaces_->setInterfaces(c.interfaces);
        // Run again after the device has changed. The signature check that follows still uses the
        // key from SetUp, so this call must keep the credentials.
        manager_.initSDK();
        ::testing::internal::CaptureStdout();
        // Standard output is captured around this call because a failed Wi-Fi lookup prints a
        // message, as in the row before 7 without Wi-Fi.
        const std::string list = signAndCheck({"open_id=o"});
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(valueOf(list, "mobile_key"), c.mobileKey);
    }
}

TEST_F(SignedListTest, TheKeyAndTheListNeverReachTheLog) {
    // The role name has no matching entry on purpose: that makes makeParams write a log line,
    // without which the loop below would check nothing.
    signAndCheck({"open_id=o", "login_key=lk-secret", "server_id=s1"}, "Other");
    ASSERT_FALSE(tirel::testing::logLines().empty());  // the missing role entry is reported
    for (const auto& line : tirel::testing::logLines()) {
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        EXPECT_EQ(line.find("lk-secret"), std::string::npos) << line;
        // This key is in every signed list, so finding it in a line would mean that the list
        // itself had been logged.
        EXPECT_EQ(line.find("mobile_key"), std::string::npos) << line;
    }
    // Whatever else writes a line later, the key given at login is blotted out.
    const std::string redacted = tirel::testing::currentPlatform().log().redact(std::string("key ") + kKey);
    EXPECT_EQ(redacted.find(kKey), std::string::npos) << redacted;
}

TEST(Md5, KnownDigestsInLowerCase) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // The last text is built with an explicit length of 7; from the bare literal the string would
    // end at the zero byte and the row would only repeat "abc". The 80-character text is longer
    // than one 64-byte MD5 block.
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"勇者", "8d58385717d9ba2022c689d82a2bb412"},
        // Only the bytes before the first zero byte count.
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) EXPECT_EQ(TirelSDKMgr::md5(c.text), c.digest) << c.text;
}

// Calls the address lookup directly, without a manager, over an interface list the tests can
// change.
class WifiMacTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings::shared();
        Settings::shared().wifiInterface.clear();
        tirel::testing::replaceServices([this](auto& services) { services.networkInterfaces = interfaces_; });
    }
    void TearDown() override { Settings::shared() = saved_; }

    std::shared_ptr<MemoryNetworkInterfaces> interfaces_ = std::make_shared<MemoryNetworkInterfaces>();

private:
    Settings saved_;
};

// Checks both the result and the exact text printed for each way the lookup can end. An empty
// setting picks the wireless interface with the lowest index; a name picks that interface even if
// it is not wireless, and an absent name fails without falling back to wlan0. An address that is
// not six bytes long, whether empty or eight bytes, ends like an interface that is not listed.
TEST_F(WifiMacTest, AddressesAndFailures) {
    using Error = NetworkInterfaces::ReadError;
    const NetworkInterface lo{"lo", 1, false, {0, 0, 0, 0, 0, 0}};
    const NetworkInterface eth{"eth0", 2, false, {0x02, 0xfc, 0x00, 0x00, 0x00, 0x01}};
    const NetworkInterface wlan0{"wlan0", 4, true, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
    // Has a higher index than wlan0 but is listed first in one row, so taking the first wireless
    // entry as listed would give the wrong address.
    const NetworkInterface wlan1{"wlan1", 5, true, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
    struct Case {
        const char* name;
        std::vector<NetworkInterface> interfaces;
        std::string setting;
        std::optional<Error> error;
        std::optional<std::string> address;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"first wireless interface", {lo, eth, wlan0}, "", {}, "001A2B3C4D5E", ""},
        {"first by index, not by listing order", {wlan1, lo, wlan0}, "", {}, "001A2B3C4D5E", ""},
        {"the setting names the interface", {lo, eth, wlan0}, "eth0", {}, "02FC00000001", ""},
        {"no wireless interface", {lo, eth}, "", {}, std::nullopt, "Error: if_nametoindex error\n"},
        {"named interface absent", {lo, eth, wlan0}, "en0", {}, std::nullopt, "Error: if_nametoindex error\n"},
        {"listing fails", {wlan0}, "", Error::QueryFailed, std::nullopt, "Error: sysctl, take 1\n"},
        {"no memory", {wlan0}, "", Error::OutOfMemory, std::nullopt, "Could not allocate memory. error!\n"},
        {"interface gone", {wlan0}, "", Error::NotListed, std::nullopt, "Error: sysctl, take 2"},
        {"no six-byte address", {{"wlan0", 4, true, {}}}, "", {}, std::nullopt, "Error: sysctl, take 2"},
        {"too long an address", {{"wlan0", 4, true, std::vector<uint8_t>(8, 1)}}, "", {}, std::nullopt,
         "Error: sysctl, take 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interfaces_->setInterfaces(c.interfaces);
        // Set in every row, also when empty, so that an error from one row does not carry over to
        // the next.
        interfaces_->setReadError(c.error);
        Settings::shared().wifiInterface = c.setting;
        ::testing::internal::CaptureStdout();
        const auto address = TirelGetWifiMac::macaddress(tirel::testing::currentPlatform());
        // Ends the capture begun before the lookup, which has to happen before the next row can
        // start its own. Line ends count: the "take 2" message has none, the others do.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(address, c.address);
    }
}

}  // namespace
