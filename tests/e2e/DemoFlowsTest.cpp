// The demo game as a newcomer runs it: the tirel-demo program with every flow against the
// sandbox on this machine, its --json timeline read flow by flow, its pictures, its exit
// status and its output checked for secrets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "demo/DemoGame.h"
#include <tirel/platform/uikit/Image.h>
#include <tirel/sdk/settings.h>
#include <tirel/version.h>
#include "tests/support/TempFolder.h"

namespace {

using nlohmann::json;
using tirel::testing::TempFolder;
namespace fs = std::filesystem;

const fs::path kDemo = fs::path(TIREL_BINARY_DIR) / "demo" / "tirel-demo";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct DemoRun {
    int status = -1;
    std::string out;
    std::string err;
    json document;  // the parsed standard output of a --json run; null otherwise
};

// Runs the program with `arguments` and its stores in `folder`, unless they name a data
// folder of their own; with the headless web view, whatever display there is (the real engine
// has tests of its own).
DemoRun runDemo(const TempFolder& folder, std::vector<std::string> arguments, bool ownDataDir = true) {
    if (folder.path().empty()) return DemoRun{-1, {}, "no temporary folder could be made", nullptr};
    arguments.insert(arguments.begin(), {"--web-view", "headless"});
    if (ownDataDir) {
        arguments.push_back("--data-dir");
        arguments.push_back((folder.path() / "data").string());
    }
    std::string command = shellQuoted(kDemo.string());
    for (const auto& argument : arguments) command += " " + shellQuoted(argument);
    const fs::path out = folder.path() / "stdout", err = folder.path() / "stderr";
    command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    const int raw = std::system(command.c_str());
    DemoRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    run.document = json::parse(run.out, nullptr, false);
    if (run.document.is_discarded()) run.document = nullptr;
    return run;
}

// One run of every flow with --json, made once and shared by the tests that read it.
const DemoRun& fullRun() {
    static const DemoRun run = [] {
        TempFolder folder("tirel-demo-test");
        return runDemo(folder, {"--json"});
    }();
    return run;
}

// The events of one flow, in order.
std::vector<json> eventsOf(const json& document, const std::string& flow) {
    std::vector<json> events;
    if (!document.is_object() || !document["timeline"].is_array()) return events;
    for (const auto& event : document["timeline"])
        if (event.value("flow", "") == flow) events.push_back(event);
    return events;
}

// A marker names the fields an event must have, values compared as text (200 matches "200").
using Marker = std::vector<std::pair<std::string, std::string>>;

bool matches(const json& event, const Marker& marker) {
    for (const auto& [key, value] : marker) {
        if (!event.contains(key)) return false;
        const auto& field = event[key];
        if ((field.is_string() ? field.get<std::string>() : field.dump()) != value) return false;
    }
    return true;
}

std::string describe(const Marker& marker) {
    std::string text;
    for (const auto& [key, value] : marker) text += (text.empty() ? "" : " ") + key + "=" + value;
    return text;
}

// The index of the first event at or after `from` that matches; nothing when none does.
std::optional<size_t> find(const std::vector<json>& events, const Marker& marker, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i)
        if (matches(events[i], marker)) return i;
    return std::nullopt;
}

const Marker kHandOffToWallet = {{"kind", "app"}, {"event", "opened"}, {"target", "wallet"}};
const Marker kReplyReopensGame = {{"kind", "app"}, {"event", "opened"}, {"target", "game"}, {"host", "fendix"}};
const Marker kGameOpenedWithReply = {{"kind", "received"}, {"event", "opened-url"}, {"host", "fendix"}};
const Marker kResultInPage = {{"kind", "screen"}, {"event", "result-script"}, {"page", "pay.html"}};
const Marker kTirelPay = {{"kind", "received"}, {"event", "notification"}, {"name", "TirelPay"}};
const Marker kTirelLogin = {{"kind", "received"}, {"event", "notification"}, {"name", "TirelLogin"}};
const Marker kGatewayPost = {{"kind", "network"}, {"method", "POST"}, {"path", "/gateway.do"}, {"status", "200"}};
const Marker kLoadingUp = {{"kind", "screen"}, {"event", "loading-up"}};
const Marker kCashierIn = {{"kind", "screen"}, {"event", "cashier-in"}};
const Marker kCashierOut = {{"kind", "screen"}, {"event", "cashier-out"}};
const Marker kAuthCallback = {{"kind", "received"}, {"event", "callback"}};

TEST(DemoFlows, EveryFlowPassesInTheDefaultOrderWellUnderAMinute) {
    const auto& run = fullRun();
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
    ASSERT_TRUE(run.document.is_object()) << run.out.substr(0, 2000);
    EXPECT_TRUE(run.document["passed"].get<bool>());
    EXPECT_LT(run.document["seconds"].get<double>(), 30.0);

    const std::vector<std::string> expected = {"login",    "auto-login",    "auto-login-again", "center", "pay-wallet",
                                               "pay-fendix", "pay-web",     "download",    "gateway-error",
                                               "auth-portal", "auth-web",   "auth-v2",     "event-log"};
    std::vector<std::string> names;
    for (const auto& flow : run.document["flows"]) {
        names.push_back(flow["name"].get<std::string>());
        EXPECT_EQ(flow["outcome"], "passed") << flow.dump(2);
        EXPECT_TRUE(flow["problems"].empty()) << flow.dump(2);
    }
    EXPECT_EQ(names, expected);
}

TEST(DemoFlows, EachFlowShowsItsStepsInOrder) {
    struct Case {
        std::string flow;
        std::vector<Marker> inOrder;  // a subsequence of the flow's events
        std::vector<Marker> absent;   // none of the flow's events
        std::vector<Marker> present = {};  // somewhere among the flow's events
    };
    const std::vector<Case> cases = {
        {"login",
         {{{"kind", "call"}},
          {{"kind", "network"}, {"path", "/static/sdk/login.html"}, {"status", "200"}},
          {{"kind", "network"}, {"path", "/sdk/verify"}, {"status", "200"}},
          {{"kind", "network"}, {"method", "POST"}, {"path", "/sdk/login/form"}, {"status", "200"}},
          kTirelLogin,
          {{"event", "page-closed"}, {"page", "login.html"}}},
         {{{"kind", "check"}}}},
        {"auto-login",
         {{{"kind", "note"}}, {{"kind", "network"}, {"path", "/sdk/login/json"}, {"status", "200"}}, kTirelLogin},
         {{{"event", "page-opened"}}}},
        {"auto-login-again",
         {{{"kind", "network"}, {"path", "/sdk/login/json"}, {"status", "200"}}, kTirelLogin},
         {{{"event", "page-opened"}}}},
        {"center",
         {{{"event", "page-shown"}, {"page", "center.html"}},
          {{"kind", "received"}, {"name", "TirelCenter"}, {"object", "closed"}},
          {{"event", "page-closed"}, {"page", "center.html"}}},
         {}},
        {"pay-wallet",
         {{{"event", "page-shown"}, {"page", "pay.html"}},
          {{"kind", "network"}, {"path", "/sdk/pay/order"}, {"status", "200"}},
          kHandOffToWallet,
          {{"event", "wallet-read"}, {"app", "zobrel"}, {"problems", "0"}},
          kReplyReopensGame,
          kGameOpenedWithReply,
          kResultInPage,
          kTirelPay},
         {{{"path", "/gateway.do"}}}},
        // The servers record from their own threads, so a request and what the screen shows
        // while it is under way (the loading box, the cashier's toolbar) come in either order.
        {"pay-fendix",
         {kGatewayPost, {{"event", "opened"}, {"target", "fendix"}},
          {{"event", "wallet-read"}, {"app", "fendix"}, {"problems", "0"}}, kGameOpenedWithReply, kResultInPage,
          kTirelPay},
         {kHandOffToWallet},
         {kLoadingUp, {{"event", "loading-down"}}}},
        {"pay-web",
         {kGatewayPost, kCashierIn, {{"event", "toolbar-shown"}}, {{"event", "toolbar-hidden"}},
          {{"event", "progress-complete"}}, {{"kind", "page"}}, kCashierOut,
          {{"event", "result-script"}, {"message", "paid"}}, kTirelPay},
         {kHandOffToWallet},
         {kLoadingUp, {{"kind", "network"}, {"path", "/cashier.html"}, {"status", "200"}}}},
        {"download",
         {kGatewayPost, {{"event", "alert"}, {"title", "需要钱包"}}, {{"kind", "page"}},
          {{"event", "opened"}, {"target", "system"}}, kTirelPay},
         {kHandOffToWallet},
         {{{"event", "result-script"}, {"message", "需要下载钱包"}}}},
        {"gateway-error",
         {{{"kind", "network"}, {"path", "/gateway.do"}, {"status", "500"}}, kResultInPage, kTirelPay},
         {kHandOffToWallet, kCashierIn}},
        {"auth-portal",
         {{{"event", "opened"}, {"target", "portal"}}, {{"event", "wallet-portal"}},
          {{"event", "opened-url"}, {"host", "platformapi"}}, kAuthCallback},
         {{{"path", "/gateway.do"}}}},
        {"auth-web", {kGatewayPost, kCashierIn, {{"kind", "page"}}, kCashierOut, kAuthCallback}, {kHandOffToWallet}},
        {"auth-v2", {kHandOffToWallet, kReplyReopensGame, kGameOpenedWithReply, kAuthCallback}, {{{"path", "/gateway.do"}}}},
        {"event-log", {{{"kind", "network"}, {"method", "POST"}, {"path", "/service/log"}, {"status", "200"}}}, {}},
    };
    const auto& run = fullRun();
    ASSERT_TRUE(run.document.is_object()) << run.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow);
        const auto events = eventsOf(run.document, c.flow);
        ASSERT_FALSE(events.empty());
        size_t from = 0;
        for (const auto& marker : c.inOrder) {
            const auto at = find(events, marker, from);
            ASSERT_TRUE(at.has_value()) << "missing, or out of order: " << describe(marker);
            from = *at + 1;
        }
        for (const auto& marker : c.absent)
            EXPECT_FALSE(find(events, marker).has_value()) << "unexpected: " << describe(marker);
        for (const auto& marker : c.present)
            EXPECT_TRUE(find(events, marker).has_value()) << "missing: " << describe(marker);
    }
}

TEST(DemoFlows, PayWalletAloneLogsInFirstAndEndsWithTirelPay) {
    TempFolder folder;
    const auto run = runDemo(folder, {"--flow", "pay-wallet", "--json"});
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
    ASSERT_EQ(run.document["flows"].size(), 1u);
    const auto events = eventsOf(run.document, "pay-wallet");

    // The flow needs a logged-in player: the login comes first, as set-up.
    const auto login = find(events, kTirelLogin);
    const auto handOff = find(events, kHandOffToWallet);
    const auto reply = find(events, kGameOpenedWithReply);
    const auto pay = find(events, kTirelPay);
    ASSERT_TRUE(login && handOff && reply && pay);
    EXPECT_LT(*login, *handOff);
    EXPECT_LT(*handOff, *reply);
    EXPECT_LT(*reply, *pay);
    // After TirelPay the game does, sends and receives nothing more; the screen only shows the
    // page going away.
    for (size_t i = *pay + 1; i < events.size(); ++i)
        EXPECT_EQ(events[i]["kind"], "screen") << events[i].dump();
}

TEST(DemoFlows, StallsListsTheSdksLongestTasksBesideTheJson) {
    TempFolder folder;
    const auto run = runDemo(folder, {"--flow", "pay-wallet", "--json", "--stalls"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.document.is_object()) << "standard output stays one JSON document";
    const auto heading = run.err.find("Longest SDK tasks on the run loop: ");
    ASSERT_NE(heading, std::string::npos) << run.err;
    // The game's own work is listed only where it called into the SDK, which its line names.
    std::istringstream lines(run.err.substr(heading));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.find(" ms  ") != std::string::npos) {
        const size_t name = line.find(" ms  ") + 5;
        if (line.compare(name, 13, "tirel::demo::") == 0) {
            EXPECT_NE(line.find("calls tirel::"), std::string::npos) << "the game's own work: " << line;
        }
    }
}

// Each automatic login sends the login key that the one before it saved from the operator's
// reply, so a key that the reply reader cuts short fails the second one.
TEST(DemoFlows, AutomaticLoginTwiceInARowPassesBothTimes) {
    TempFolder folder;
    const auto run = runDemo(folder, {"--flow", "login", "--flow", "auto-login", "--flow", "auto-login", "--json"});
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(0, 4000);
    ASSERT_TRUE(run.document.is_object()) << run.out.substr(0, 2000);
    ASSERT_EQ(run.document["flows"].size(), 3u);
    for (const auto& flow : run.document["flows"]) EXPECT_EQ(flow["outcome"], "passed") << flow.dump(2);
}

TEST(DemoFlows, NoSecretReachesTheOutput) {
    TempFolder folder;
    const auto human = runDemo(folder, {});
    ASSERT_EQ(human.status, 0) << human.err << human.out.substr(0, 4000);
    // The application keys, the password, the login key, the token, and the signatures of the
    // signed lists and of the merchant's order.
    const std::vector<std::string> secrets = {tirel::demo::DemoGame::kAppKey,   tirel::demo::DemoGame::kPassword,
                                              tirel::demo::DemoGame::kLoginKey, tirel::demo::DemoGame::kToken,
                                              tirel::Settings().paymentAppKey,  "sign=",
                                              "sign%3D",                        "sign%22"};
    const std::vector<std::pair<std::string, const std::string*>> outputs = {
        {"human output", &human.out}, {"standard error", &human.err}, {"--json output", &fullRun().out}};
    for (const auto& [name, text] : outputs)
        for (const auto& secret : secrets) EXPECT_EQ(text->find(secret), std::string::npos) << secret << " in " << name;
}

TEST(DemoFlows, PicturesShowTheLoadingBoxTheCashierAndThePage) {
    TempFolder folder;
    const fs::path pictures = folder.path() / "pictures";
    const auto run = runDemo(folder, {"--flow", "pay-web", "--screenshot", pictures.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const char* moment : {"loading-box", "web-cashier", "pay-result", "pay-web-done"}) {
        SCOPED_TRACE(moment);
        std::optional<fs::path> found;
        for (const auto& entry : fs::directory_iterator(pictures))
            if (entry.path().filename().string().ends_with(std::string("-") + moment + ".png")) found = entry.path();
        ASSERT_TRUE(found.has_value());
        const std::string png = readFile(*found);
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // The main screen, 320 x 568 points at scale 2, in pixels (IHDR width and height).
        auto bigEndian = [&png](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(bigEndian(16), 640);
        EXPECT_EQ(bigEndian(20), 1136);
    }
}

// An alert is no window, yet the picture of the screen while it is up shows it: its box in the
// middle, its backdrop dimming the page around it.
TEST(DemoFlows, ThePictureOfTheDownloadOfferShowsItsAlert) {
    TempFolder folder;
    const fs::path pictures = folder.path() / "pictures";
    const auto run = runDemo(folder, {"--flow", "download", "--screenshot", pictures.string()});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::optional<fs::path> alert, page;
    for (const auto& entry : fs::directory_iterator(pictures)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-alert.png")) alert = entry.path();
        if (name.ends_with("-pay-page.png")) page = entry.path();
    }
    ASSERT_TRUE(alert && page);
    const auto read = [](const fs::path& path) {
        const std::string bytes = readFile(path);
        return tirel::platform::Image::fromPNG(std::vector<uint8_t>(bytes.begin(), bytes.end()), 2);
    };
    const auto withAlert = read(*alert), before = read(*page);
    ASSERT_TRUE(withAlert && before);
    // Points (30, 230): inside the box (270 x 140 in the middle of 320 x 568), beside its title.
    const auto box = withAlert->pixelAt(60, 460);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->green, 0.97, 0.02) << "the alert's box";
    // Points (10, 10): the game's screen, dimmed by the alert's backdrop.
    EXPECT_NEAR(withAlert->pixelAt(20, 20)->green, before->pixelAt(20, 20)->green * 0.6, 0.02);
}

TEST(DemoFlows, AFlowThatFailsMakesTheExitStatusOne) {
    TempFolder folder;
    // Stores that cannot be written: the login still shows the page, but the session is not kept.
    const fs::path notAFolder = folder.path() / "not-a-folder";
    std::ofstream(notAFolder) << "x";
    const auto run = runDemo(folder, {"--flow", "login", "--json", "--data-dir", notAFolder.string()}, false);
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_TRUE(run.document.is_object()) << run.out;
    EXPECT_FALSE(run.document["passed"].get<bool>());
    ASSERT_EQ(run.document["flows"].size(), 1u);
    EXPECT_EQ(run.document["flows"][0]["outcome"], "failed");
    EXPECT_NE(run.document["flows"][0]["problems"].dump().find("keychain"), std::string::npos)
        << run.document["flows"][0].dump(2);
}

TEST(DemoFlows, VersionPrintsTheSdksVersionAndRunsNothing) {
    TempFolder folder;
    const auto run = runDemo(folder, {"--version"}, false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("tirel-demo ") + tirel::version() + "\n");
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(DemoFlows, UsageErrorsExitWithTwoAndOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"--flow", "no-such-flow"}, {"--flow"}, {"--screenshot"}, {"--data-dir", ""}, {"--verbose"}};
    for (const auto& arguments : cases) {
        TempFolder folder;
        const auto run = runDemo(folder, arguments, false);
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(run.err.starts_with("tirel-demo: ")) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

}  // namespace
