// Device and installation identity: the user-agent text, the stored identifiers, the network
// description and this machine's reachability.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include "platform/linux/LinuxReachability.h"
#include "platform/net/MemoryReachability.h"
#include <tirel/platform/net/ReachabilityMonitor.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/sdk/settings.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::UIDeviceQZEX;
using tirel::platform::Reachability;
using tirel::platform::Value;
using tirel::testing::TempFolder;

// The fields between "(" and ")", split at every ";".
std::vector<std::string> fieldsOf(const std::string& userAgent) {
    // A wrong prefix or a missing closing bracket only records a failure here, and the splitting
    // goes on. The text is streamed into the message so that the failing run shows what was built.
    const std::string prefix = "Qel/9.1.0 (";
    EXPECT_EQ(userAgent.rfind(prefix, 0), 0u) << userAgent;
    EXPECT_EQ(userAgent.back(), ')') << userAgent;
    // Cuts off the prefix and the one closing bracket. "Qel/9.1.0 (a;b)" has 15 characters and the
    // prefix 11, so 15 - 11 - 1 = 3 remain: "a;b". Brackets inside a field stay in place.
    const std::string inner = userAgent.substr(prefix.size(), userAgent.size() - prefix.size() - 1);
    std::vector<std::string> fields;
    size_t start = 0;
    // Every ";" ends a field, so empty fields are kept: "a;;b" gives "a", "" and "b". There is no
    // unescaping, and a ";" within a value therefore raises the count.
    for (size_t at = inner.find(';'); at != std::string::npos; at = inner.find(';', start)) {
        fields.push_back(inner.substr(start, at - start));
        start = at + 1;
    }
    // The text after the last ";" has no separator of its own to end it, so it is added here. The
    // result holds one field more than there are separators, and at least one even for an empty
    // text.
    fields.push_back(inner.substr(start));
    return fields;
}

// An empty text passes as well, since it holds no foreign character, which is why the callers
// check the length separately.
bool isFromAlphabet(const std::string& text) { return text.find_first_not_of(kSourceString) == std::string::npos; }

// Runs the identity functions against the test platform with a reachability whose flags and Wi-Fi
// entries each test sets by hand, so no answer depends on the network of the machine.
class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        reachability_ = std::make_shared<tirel::platform::MemoryReachability>();
        // The fixture keeps its own pointer to the object it installs. What a test sets through
        // reachability_ afterwards is therefore what UIDeviceQZEX reads on its next call.
        tirel::testing::replaceServices([this](auto& services) { services.reachability = reachability_; });
    }
    // The platform is asked for at each use instead of being kept in a member, so no reference
    // from before the replacement in SetUp can linger.
    tirel::platform::Platform& platform() { return tirel::testing::currentPlatform(); }
    tirel::platform::Device& device() { return platform().device(); }
    tirel::platform::Keychain& keychain() { return platform().keychain(); }

    std::shared_ptr<tirel::platform::MemoryReachability> reachability_;
};

TEST_F(DeviceIdentityTest, UserAgentHasItsTwentyFourFieldsInOrder) {
    device().setSystemVersion("7.1.2");
    device().setUserInterfaceIdiom(tirel::platform::Device::kIdiomPad);
    device().setLocaleIdentifier("zh_CN");
    device().setMachineIdentifier("iPhone5,2");
    // Fractions show that the size is rounded to the nearest whole number: 375.4 becomes 375 and
    // 667.6 becomes 668, where cutting them off would give 667.
    platform().application().mainScreen().setBounds({0, 0, 375.4, 667.6});
    // Reachable, not over Wi-Fi, and with a connection still required: this is the combination
    // that is reported as "2G".
    reachability_->setFlags({true, false, true});
    // Stores a client key of known text, because a key made on the fly would be random and field
    // 12 could not be compared.
    UIDeviceQZEX::saveTid(tirel::testing::currentPlatform(), "T-1", "ck12345678");

    const std::string userAgent = UIDeviceQZEX::userAgent(tirel::testing::currentPlatform());
    const auto fields = fieldsOf(userAgent);
    ASSERT_EQ(fields.size(), 24u) << userAgent;
    // The keychain is read only after userAgent() has run, because nothing in this test stores the
    // identifiers beforehand; building the text is what creates them.
    const std::string udid = *keychain().stringForKey("udid");
    ASSERT_EQ(udid.size(), 36u);
    // The installation identifier fills two fields, characters 0 to 14 and 21 to 35. Of its 36
    // characters, 15 + 15 go out and the 6 between them do not. The two values next to the end
    // come from the network description without Wi-Fi: "-1" for the name and "00" for the address.
    const std::vector<std::string> expected = {
        "iPad 7.1.2", "Darwin 14.0.0", "zh_CN", "http", "375*668", "16.0", "2G", "-1", "-1", "1",
        udid.substr(0, 15), udid.substr(21), "ck12345678", "APPLE", "iPhone 5 (CDMA)", UIDeviceQZEX::isJailbroken(),
        "00:00:00:00:00:00", "-1", "-1", "sdk-ios-lite", *keychain().stringForKey("vimsi"),
        *keychain().stringForKey("vimei"), "-1", "00"};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(userAgent.find(udid.substr(15, 6)), std::string::npos) << "the middle of the identifier stays out";
    EXPECT_TRUE(userAgent.ends_with(";-1;00)")) << userAgent;
}

// Each row sets the route's flags and the interface entries, then compares the whole dictionary.
// The flags alone decide the type; the entries matter only when the route goes over Wi-Fi.
TEST_F(DeviceIdentityTest, NetworkDescriptionFollowsTheProbeHostsRoute) {
    struct Case {
        const char* name;
        Reachability::Flags flags;
        std::vector<Value> info;
        Value expected;
    };
    const auto network = [](const char* type, Value ssid, Value mac) {
        return Value::dict({{"type", type}, {"ssid", ssid}, {"mac", mac}});
    };
    const Value cafe = Value::dict({{"SSID", "Cafe"}, {"BSSID", "aa:bb:cc:dd:ee:ff"}});
    // The first three rows offer a usable Wi-Fi entry on purpose, to show that it is ignored off
    // Wi-Fi. In the row with "Second", the null and the empty dictionary are skipped, and the
    // missing address becomes "00" instead of being borrowed from the next entry.
    const std::vector<Case> cases = {
        {"no Wi-Fi, connection required", {true, false, true}, {cafe}, network("2G", "-1", "00")},
        {"no Wi-Fi", {true, false, false}, {cafe}, network("3G", "-1", "00")},
        {"not reachable at all", {false, false, false}, {cafe}, network("3G", "-1", "00")},
        {"Wi-Fi", {true, true, false}, {cafe}, network("wifi", "Cafe", "aa:bb:cc:dd:ee:ff")},
        {"the first interface that tells something", {true, true, false},
         {Value(), Value(Value::Dict{}), Value::dict({{"SSID", "Second"}}), cafe},
         network("wifi", "Second", "00")},
        {"entries that are not texts or empty", {true, true, false},
         {Value::dict({{"SSID", 7}, {"BSSID", ""}})}, network("wifi", "-1", "00")},
        {"no supported interface", {true, true, false}, {}, network("wifi", "-1", "00")},
    };
    for (const auto& c : cases) {
        reachability_->setFlags(c.flags);
        reachability_->setNetworkInfo(c.info);
        EXPECT_EQ(UIDeviceQZEX::networkDic(tirel::testing::currentPlatform()), c.expected) << c.name;
    }
    // Stops the test before back() is called on an empty list, which would be undefined.
    ASSERT_FALSE(reachability_->queries().empty());
    // The host and the time-out must come from the settings, so a change to either of them reaches
    // the probe without any change in the identity code.
    EXPECT_EQ(reachability_->queries().back().host, tirel::Settings::shared().probeHost);
    EXPECT_EQ(reachability_->queries().back().timeoutSeconds, tirel::Settings::shared().probeTimeout);
}

TEST_F(DeviceIdentityTest, WiFiNamesGoOutUnescaped) {
    reachability_->setFlags({true, true, false});
    reachability_->setNetworkInfo({Value::dict({{"SSID", "Cafe;(Free)"}, {"BSSID", "0:1b:2c:3d:4e:5f"}})});
    const std::string userAgent = UIDeviceQZEX::userAgent(tirel::testing::currentPlatform());
    // The ";" in the network name adds one field to the usual 24. A reader of the text can
    // therefore rely only on the positions before the name, such as the type in field 6.
    EXPECT_EQ(fieldsOf(userAgent).size(), 25u);
    EXPECT_EQ(fieldsOf(userAgent)[6], "wifi");
    // Read from the end, the name and the address come last, and the hardware address keeps its
    // short first group "0" without being padded to two digits.
    EXPECT_TRUE(userAgent.ends_with(";-1;-1;sdk-ios-lite;" + *keychain().stringForKey("vimsi") + ";" +
                                    *keychain().stringForKey("vimei") + ";Cafe;(Free);0:1b:2c:3d:4e:5f)"))
        << userAgent;
}

// A stored identifier is returned as it is from 30 characters on; a shorter, empty or absent one
// is replaced by a new one of 36 characters, which is then stored.
TEST_F(DeviceIdentityTest, InstallationIdentifierIsKeptOnlyWhenLongEnough) {
    struct Case {
        std::optional<std::string> stored;
        bool kept;
    };
    // Ten one-byte and ten two-byte characters make 20 characters in 30 bytes. Counted in bytes
    // this text would be long enough; it must be refused, which proves that characters are
    // counted.
    std::string twentyCharacters(10, 'c');
    for (int i = 0; i < 10; ++i) twentyCharacters += "é";  // 30 bytes
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {std::string(29, 'a'), false},
        {std::string(30, 'b'), true},
        {twentyCharacters, false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Clears what the row before has left, so that the row without a stored value really
        // starts from an empty entry.
        keychain().removeKey("udid");
        if (c.stored) keychain().setString("udid", *c.stored);
        const std::string udid = UIDeviceQZEX::udid(tirel::testing::currentPlatform());
        if (c.kept) {
            EXPECT_EQ(udid, *c.stored);
        } else {
            EXPECT_EQ(udid.size(), 36u);
            // Only upper-case hexadecimal digits and dashes may appear; together with the length
            // of 36 this is the usual textual form of a UUID.
            EXPECT_EQ(udid.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << udid;
            // The new identifier must be written back at once. Otherwise each call would make
            // another one, and the second call below would differ.
            EXPECT_EQ(keychain().stringForKey("udid"), udid);
        }
        EXPECT_EQ(UIDeviceQZEX::udid(tirel::testing::currentPlatform()), udid) << "stable once made";
    }
}

// Both halves of the identifier have to be cut between characters. Cut after 15 bytes, this text
// would end in the middle of its eighth letter and the field would not be valid UTF-8.
TEST_F(DeviceIdentityTest, UserAgentCutsAStoredIdentifierByCharacters) {
    const std::string stored = "ÄÖÜäöüßéèêàáâçñ0123456789ÁÉÍÓÚÝĀĒĪŌŪ";  // 36 characters, most of two bytes
    keychain().setString("udid", stored);
    const auto fields = fieldsOf(UIDeviceQZEX::userAgent(tirel::testing::currentPlatform()));
    ASSERT_EQ(fields.size(), 24u);
    // The first 15 characters are the letters before the digits. Characters 15 to 20 are the
    // digits 0 to 5, which are left out, so the second part starts at character 21, the digit 6.
    EXPECT_EQ(fields[10], "ÄÖÜäöüßéèêàáâçñ");
    EXPECT_EQ(fields[11], "6789ÁÉÍÓÚÝĀĒĪŌŪ");
}

TEST_F(DeviceIdentityTest, VirtualIdentifiersAreMadeOnceAndKept) {
    const std::string imei = UIDeviceQZEX::virtualImei(tirel::testing::currentPlatform());
    const std::string imsi = UIDeviceQZEX::virtualImsi(tirel::testing::currentPlatform());
    // The same rules hold for both identifiers, each under its own keychain key: 15 characters
    // from the alphabet, and the stored text equal to the returned one.
    for (const auto& [value, key] : {std::pair{imei, "vimei"}, std::pair{imsi, "vimsi"}}) {
        EXPECT_EQ(value.size(), 15u);
        EXPECT_TRUE(isFromAlphabet(value)) << value;
        EXPECT_EQ(keychain().stringForKey(key), value);
    }
    // The two are drawn separately; a shared draw or a shared keychain entry would make them
    // equal.
    EXPECT_NE(imei, imsi);
    EXPECT_EQ(UIDeviceQZEX::virtualImei(tirel::testing::currentPlatform()), imei);
    keychain().setString("vimsi", "short");
    EXPECT_EQ(UIDeviceQZEX::virtualImsi(tirel::testing::currentPlatform()), "short") << "a stored value is returned whatever its length";
}

TEST_F(DeviceIdentityTest, ClientKeyAndTerminalIdentifier) {
    EXPECT_FALSE(UIDeviceQZEX::tid(tirel::testing::currentPlatform()));
    // While nothing is stored, clientKey() draws ten characters on each call and keeps none of
    // them. Only saveTid() makes a key lasting, so a caller that needs the same key twice has to
    // hold on to it.
    const std::string first = UIDeviceQZEX::clientKey(tirel::testing::currentPlatform());
    EXPECT_EQ(first.size(), 10u);
    EXPECT_TRUE(isFromAlphabet(first));
    EXPECT_NE(UIDeviceQZEX::clientKey(tirel::testing::currentPlatform()), first) << "a fresh key is not stored";
    EXPECT_FALSE(platform().userDefaults().objectForKey("clientKey"));

    struct Save {
        std::optional<std::string> tid, clientKey;
        std::optional<std::string> expectedTid, expectedClientKey;
    };
    // The rows build on one another, as each save starts from what the last one left. An absent or
    // empty value changes nothing: the third row passes neither a usable identifier nor a usable
    // key, and "T1" and "K1" both stay. The last row replaces the two together.
    const std::vector<Save> saves = {
        {"", "K1", std::nullopt, "K1"},
        {"T1", std::nullopt, "T1", "K1"},
        {std::nullopt, "", "T1", "K1"},
        {"T2", "K2", "T2", "K2"},
    };
    for (const auto& s : saves) {
        UIDeviceQZEX::saveTid(tirel::testing::currentPlatform(), s.tid, s.clientKey);
        EXPECT_EQ(UIDeviceQZEX::tid(tirel::testing::currentPlatform()), s.expectedTid);
        EXPECT_EQ(platform().userDefaults().stringForKey("clientKey"), s.expectedClientKey);
        if (s.expectedClientKey) {
            // Once a key is stored, clientKey() returns it instead of drawing a fresh one.
            EXPECT_EQ(UIDeviceQZEX::clientKey(tirel::testing::currentPlatform()), *s.expectedClientKey);
        }
    }
    EXPECT_EQ(UIDeviceQZEX::currentVersion(), "9.1.0");
}

TEST_F(DeviceIdentityTest, SystemNamesFromTheDevice) {
    struct Case {
        std::string version;
        std::optional<int> idiom;
        std::string osVersion, kernel;
    };
    using tirel::platform::Device;
    // The system name depends on the idiom alone, and an unknown idiom counts as a phone. The
    // kernel follows the leading number of the version: 5 gives 11, 6 gives 13, 7 and 8 give 14. A
    // version without a number, such as "beta", is treated like 5.
    const std::vector<Case> cases = {
        {"6.1.4", Device::kIdiomPhone, "iOS 6.1.4", "Darwin 13.0.0"},
        {"5.1", Device::kIdiomPad, "iPad 5.1", "Darwin 11.0.0"},
        {"8.0", std::nullopt, "iOS 8.0", "Darwin 14.0.0"},
        {"7", Device::kIdiomPhone, "iOS 7", "Darwin 14.0.0"},
        {"6", Device::kIdiomPhone, "iOS 6", "Darwin 13.0.0"},
        {"beta", Device::kIdiomPhone, "iOS beta", "Darwin 11.0.0"},
    };
    for (const auto& c : cases) {
        // Both values are set for every row, so neither is carried over from the row before.
        device().setSystemVersion(c.version);
        device().setUserInterfaceIdiom(c.idiom);
        EXPECT_EQ(UIDeviceQZEX::osVersion(tirel::testing::currentPlatform()), c.osVersion);
        EXPECT_EQ(UIDeviceQZEX::kernelName(tirel::testing::currentPlatform()), c.kernel) << c.version;
    }
}

TEST_F(DeviceIdentityTest, ModelNames) {
    struct Case {
        const char* machine;
        const char* model;
    };
    // The lookup is exact. A difference in case, a trailing space or an unlisted machine such as
    // "iPhone7,2" finds no entry, and the identifier itself is returned in place of a model name.
    const std::vector<Case> cases = {
        {"iPhone6,2", "iPhone 5S"},       {"iPhone6,1", "iPhone 5S"},      {"iPhone7,2", "iPhone7,2"},
        {"x86_64", "Simulator"},          {"i386", "Simulator"},           {"iPhone3,2", "Verizon iPhone 4"},
        {"iPhone5,1", "iPhone 5 (GSM/WCDMA)"}, {"iPod5,1", "iPod Touch 5G"}, {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad3,4", "iPad 4 (WiFi)"},     {"iphone3,1", "iphone3,1"},      {"aarch64", "aarch64"},
        {"iPhone3,1 ", "iPhone3,1 "},
    };
    for (const auto& c : cases) {
        device().setMachineIdentifier(c.machine);
        // getPlatform() gives the raw identifier, untouched by the table that platformStr()
        // consults.
        EXPECT_EQ(UIDeviceQZEX::getPlatform(tirel::testing::currentPlatform()), c.machine);
        EXPECT_EQ(UIDeviceQZEX::platformStr(tirel::testing::currentPlatform()), c.model) << c.machine;
    }
}

TEST_F(DeviceIdentityTest, CodeInjectedThroughTheLoaderCountsAsJailbroken) {
    const char* before = std::getenv("LD_PRELOAD");
    // The text is copied because the pointer from getenv refers to the environment itself and may
    // no longer be valid after the setenv below.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("LD_PRELOAD", "/tmp/tweak.so", 1);
    EXPECT_EQ(UIDeviceQZEX::isJailbroken(), "true");
    ::unsetenv("LD_PRELOAD");
    // The answer is taken while the variable is absent and judged only after it has been restored,
    // so a failing expectation cannot leave the environment changed for later tests.
    const std::string without = UIDeviceQZEX::isJailbroken();
    if (saved) ::setenv("LD_PRELOAD", saved->c_str(), 1);

    std::error_code error;
    // On failure file_size returns the largest possible number, not zero, so the size alone would
    // make a missing file look like a filled one. The error code has to be checked too, and after
    // the call that sets it.
    const bool systemPreload = std::filesystem::file_size("/etc/ld.so.preload", error) > 0 && !error;
    // Running as root or with a filled system-wide preload file also counts as jailbroken. The
    // expected text is therefore worked out from this machine, and the test holds in a root
    // container as well.
    EXPECT_EQ(without, ::geteuid() == 0 || systemPreload ? "true" : "false");
}

// This machine's reachability, with the name lookup and the interface folder replaced.
class LinuxReachabilityTest : public ::testing::Test {
protected:
    // An empty path means that the temporary folder could not be made; going on would place the
    // interface entries relative to the working directory.
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        netDir_ = folder_.path();
    }
    // Lays out one interface the way Linux does under /sys/class/net: a folder with its index in
    // "ifindex" and, for a wireless one, a subfolder as the mark. A null mark makes a wired
    // interface.
    void addInterface(const std::string& name, unsigned index, const char* wirelessMark) {
        std::filesystem::create_directories(netDir_ / name);
        std::ofstream(netDir_ / name / "ifindex") << index << "\n";
        if (wirelessMark) std::filesystem::create_directories(netDir_ / name / wirelessMark);
    }
    // The resolver owns its copy of the addresses and ignores the name it is asked for, so it
    // stays valid when it is called after this function has returned, or on another thread.
    static tirel::platform::LinuxReachability::Resolver answering(std::vector<std::string> addresses) {
        return [addresses](const std::string&) { return addresses; };
    }
    TempFolder folder_{"tirel-net"};
    std::filesystem::path netDir_;
};

TEST_F(LinuxReachabilityTest, RouteAndItsInterface) {
    using tirel::platform::LinuxReachability;
    // The loopback address always has a route, which makes the host reachable. The interface
    // folder is still empty, so nothing marks that route as wireless.
    EXPECT_EQ(LinuxReachability(answering({"127.0.0.1"}), netDir_).flagsForHost("probe", 2),
              (Reachability::Flags{true, false, false}));
    EXPECT_EQ(LinuxReachability(LinuxReachability::systemResolver(), netDir_).flagsForHost("127.0.0.1", 2),
              (Reachability::Flags{true, false, false}));
    // No address, an address that cannot be parsed and an empty host name all end in the default
    // flags. The last is refused although the resolver would have answered it.
    EXPECT_EQ(LinuxReachability(answering({}), netDir_).flagsForHost("probe", 2), Reachability::Flags{});
    EXPECT_EQ(LinuxReachability(answering({"not an address"}), netDir_).flagsForHost("probe", 2), Reachability::Flags{});
    EXPECT_EQ(LinuxReachability(answering({"127.0.0.1"}), netDir_).flagsForHost("", 2), Reachability::Flags{});

    // The same route, now over an interface the kernel marks as wireless.
    addInterface("lo", 1, "wireless");
    // The unusable first address is passed over and the second one decides, so one bad entry in a
    // lookup does not hide the good ones after it.
    EXPECT_EQ(LinuxReachability(answering({"not an address", "127.0.0.1"}), netDir_).flagsForHost("probe", 2),
              (Reachability::Flags{true, true, false}));
}

TEST_F(LinuxReachabilityTest, ALookupThatHangsEndsAtTheTimeOut) {
    // The resolver holds its own copy of the shared future. The abandoned lookup may outlast the
    // local variables of this test, so it must not refer to them.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    tirel::platform::LinuxReachability reachability([released](const std::string&) {
        released.wait();
        return std::vector<std::string>{"127.0.0.1"};
    }, netDir_);
    const auto start = std::chrono::steady_clock::now();
    // With 0.05 seconds allowed, the call has to give up while the lookup is still blocked. The
    // limit of 5 seconds on the next line is far larger, so a slow machine does not fail the test.
    EXPECT_EQ(reachability.flagsForHost("probe", 0.05), Reachability::Flags{});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    release->set_value();  // lets the abandoned lookup finish on its own thread
}

TEST_F(LinuxReachabilityTest, NetworkInformationOfTheWirelessInterfacesInIndexOrder) {
    // Both kinds of mark are used, and the indexes differ from the order of creation. The wired
    // interface has no mark and must not add an entry, which leaves three.
    addInterface("wlan9", 2, "phy80211");
    addInterface("eth9", 3, nullptr);
    addInterface("wlan8", 5, "wireless");
    addInterface("wlan7", 4, "wireless");
    // Interfaces the kernel does not have answer no wireless query: empty dictionaries.
    const auto info = tirel::platform::LinuxReachability(answering({}), netDir_).currentNetworkInfo();
    EXPECT_EQ(info, std::vector<Value>(3, Value(Value::Dict{})));
    // A folder that does not exist yields an empty list rather than an exception.
    EXPECT_TRUE(tirel::platform::LinuxReachability(answering({}), netDir_ / "missing").currentNetworkInfo().empty());
}

// A blocking reachability whose answers the test hands out one probe at a time.
class ScriptedReachability : public Reachability {
public:
    // What the monitor asked for, kept so that a test can check the host and the time-out passed
    // on to each probe.
    struct Probe {
        std::string host;
        double timeoutSeconds;
    };
    // Each probe waits (up to 10 s, so that a broken monitor fails instead of hanging) for the
    // next answer.
    void answer(Flags flags) {
        std::lock_guard lock(mutex_);
        // Answers queue up in order, so a test may give one before the probe that will take it has
        // started.
        answers_.push_back(flags);
        changed_.notify_all();
    }
    std::vector<Probe> probes() {
        // Returns a copy made under the lock, because the monitor may be adding another probe from
        // its own thread at the same moment.
        std::lock_guard lock(mutex_);
        return probes_;
    }
    Flags flagsForHost(const std::string& host, double timeoutSeconds) override {
        std::unique_lock lock(mutex_);
        // The question is recorded before the wait, so a probe shows up in probes() even while it
        // is still unanswered.
        probes_.push_back({host, timeoutSeconds});
        // The condition looks at the queue and not at the notification, so an answer given earlier
        // counts and a spurious wake-up does not. The wait releases the mutex; without that,
        // answer() could never get in.
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); })) return {};
        const Flags flags = answers_.front();
        // Each answer serves one probe only. The next probe blocks again until the test supplies
        // another, which keeps the test and the monitor in step.
        answers_.erase(answers_.begin());
        return flags;
    }
    std::vector<Value> currentNetworkInfo() override { return {Value::dict({{kSSIDKey, "net"}})}; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Flags> answers_;
    std::vector<Probe> probes_;
};

// What the monitor's listener heard, for the test to wait on.
class Heard {
public:
    tirel::platform::ReachabilityMonitor::Listener listener() {
        // The listener keeps a plain pointer to this object, so the object has to outlive the
        // monitor that calls it.
        return [this](const std::string& host, const Reachability::Flags& flags) {
            std::lock_guard lock(mutex_);
            heard_.emplace_back(host, flags);
            changed_.notify_all();
        };
    }
    // Waits (up to 10 s) until `count` probes have been heard; the last one's flags.
    std::optional<Reachability::Flags> waitFor(size_t count) {
        std::unique_lock lock(mutex_);
        // At least `count` entries suffice, since the monitor goes on probing and may already have
        // reported more by the time the test looks.
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return heard_.size() >= count; }))
            return std::nullopt;
        // Gives the entry numbered `count`, not the newest one, so a later report cannot change
        // what the test compares.
        return heard_[count - 1].second;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, Reachability::Flags>> heard_;
};

TEST(ReachabilityMonitor, AnswersAtOnceAndKeepsTheFlagsCurrent) {
    auto probe = std::make_shared<ScriptedReachability>();
    // Declared before the monitor and so destroyed after it, because the monitor's listener points
    // into this object.
    Heard heard;
    tirel::platform::ReachabilityMonitor monitor(probe, 0.01);
    monitor.setListener(heard.listener());
    const Reachability::Flags wifi{true, true, false};
    const Reachability::Flags cellular{true, false, true};

    // The probe blocks until answered, yet the question returns: nothing known yet.
    EXPECT_EQ(monitor.flagsForHost("probe.test", 2), Reachability::Flags{});
    probe->answer(wifi);
    // A wait that runs out returns an empty optional, which never equals a set of flags, so a
    // silent monitor fails here as well.
    ASSERT_EQ(heard.waitFor(1), wifi);
    // The remembered flags are returned without a new answer being queued, and the new time-out of
    // 3 is noted for the probes that follow.
    EXPECT_EQ(monitor.flagsForHost("probe.test", 3), wifi);

    // It keeps probing, with the latest time-out, and the answer follows the network.
    probe->answer(cellular);
    ASSERT_EQ(heard.waitFor(2), cellular);
    EXPECT_EQ(monitor.flagsForHost("probe.test", 3), cellular);
    const auto probes = probe->probes();
    // Two probes must be recorded before they are indexed. There may be more than two, because the
    // monitor starts another after each answer.
    ASSERT_GE(probes.size(), 2u);
    EXPECT_EQ(probes[0].host, "probe.test");
    EXPECT_EQ(probes[0].timeoutSeconds, 2);
    EXPECT_EQ(probes[1].timeoutSeconds, 3);

    // An empty host has no remembered answer, even though a real host was probed before it.
    EXPECT_EQ(monitor.flagsForHost("", 2), Reachability::Flags{});
    EXPECT_EQ(monitor.currentNetworkInfo(), probe->currentNetworkInfo());
}

TEST(ReachabilityMonitor, DestructionDoesNotWaitForALookupUnderWay) {
    auto probe = std::make_shared<ScriptedReachability>();
    const auto start = std::chrono::steady_clock::now();
    {
        tirel::platform::ReachabilityMonitor monitor(probe);
        monitor.flagsForHost("probe.test", 2);
        // Destroyed with the probe still waiting for its answer.
    }
    // The scripted probe would wait 10 seconds for an answer. A destructor that joined its thread
    // would take that long and exceed the limit of 5.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    probe->answer({true, true, false});  // the abandoned probe ends on the monitor's thread
}

TEST(DeviceIdentityCommand, UserAgentOfThisMachine) {
    const auto run = tirel::testing::runTool({"user-agent"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    // The line break is removed first, since fieldsOf() expects the closing bracket to be the last
    // character.
    const auto fields = fieldsOf(run.out.substr(0, run.out.size() - 1));
    // At least 24, not exactly 24: the name of the network this machine uses may itself contain a
    // ";".
    ASSERT_GE(fields.size(), 24u);
    EXPECT_EQ(fields[19], "sdk-ios-lite");
    // Both answers are accepted so that the test does not depend on the machine's connection. An
    // unreachable host is reported as "3G" too, so a machine without any network passes.
    EXPECT_TRUE(fields[6] == "wifi" || fields[6] == "3G") << fields[6];
    // The command takes no arguments, and an extra one is a usage error with exit code 2.
    EXPECT_EQ(tirel::testing::runTool({"user-agent", "x"}).exitCode, 2);
}

}  // namespace
