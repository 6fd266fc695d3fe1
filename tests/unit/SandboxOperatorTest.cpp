// The sandbox operator server over plain HTTP: signed-list checks, the automatic login, the
// event log, and its hosted pages' scripts run in node against the live server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/class/AutoLoginReply.h"
#include <tirel/platform/foundation/Percent.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sandbox/OperatorServer.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempFolder.h"

namespace {

using tirel::sandbox::OperatorPages;
using tirel::sandbox::OperatorServer;
using Outcome = tirel::sandbox::SignedListVerifier::Outcome;

constexpr const char* kAppId = "1001";
constexpr const char* kAppKey = "k3y-sandbox";
// Already in sorted order, with the separators inside mobile_key escaped as %7C. The fixed
// timestamp keeps signatures and replies reproducible; the expected login replies below carry the
// same number.
const std::string kStandard =
    "app_id=1001&app_name=com.tirel.demo&app_ver=1.0&mobile_key=iPhone8.1%7C640_1136%7CADID%7C640_640"
    "&timestamp=1700000000&ver=20150727";

// The caller's entries plus the standard ones, sorted, joined and signed (no role name).
std::string signedList(std::vector<std::string> entries) {
    // Splits at each "&". At the last entry find() returns npos, which min() cuts to the length;
    // start then becomes length + 1 and the loop ends. For "a&b" the ends are 1 and 3 and the
    // starts 0, 2 and 4.
    for (size_t start = 0; start <= kStandard.size();) {
        const size_t end = std::min(kStandard.find('&', start), kStandard.size());
        entries.push_back(kStandard.substr(start, end - start));
        start = end + 1;
    }
    // Sorting compares whole "name=value" entries by their bytes and has to come before joining,
    // because the digest depends on the order.
    std::sort(entries.begin(), entries.end());
    std::string list;
    for (const auto& entry : entries) list += (list.empty() ? "" : "&") + entry;
    // The key goes into the digest but not into the list, and the sign entry comes last. The
    // digest is taken over the text as sent, which would be wrong for a role name: that one is
    // signed raw and sent escaped.
    return list + "&sign=" + tirel::testing::referenceMd5(list + "&" + kAppKey);
}

// Starts a server with one app and two accounts: u1 has automatic login on, u2 has it off, and the
// user alice belongs to u2. Tests depend on this difference in the "auto_login" value they expect,
// and on each account having its own login key.
class SandboxOperator : public ::testing::Test {
protected:
    void SetUp() override {
        server.addApp(kAppId, kAppKey);
        server.addAccount("u1", "LK1", "tok1", true);
        server.addAccount("u2", "LK2", "tok2", false);
        server.addUser("alice", "s3cret", "u2");
        ASSERT_TRUE(server.start());
        // Built after start(), because the port is read from the running server.
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(5, 0);
    }

    // The automatic login as the SDK sends it: the list escaped once more.
    httplib::Result autoLogin(const std::string& list, bool escapeAgain = true) {
        // The signed list already contains escapes such as %7C. Escaping it again lets them
        // survive the decoding of the query, so the signature is checked over the text that was
        // signed. With escapeAgain false a test can show what happens otherwise.
        return client->Get(("/sdk/login/json?" + (escapeAgain ? tirel::platform::Percent::escapeSignedList(list) : list))
                               .c_str());
    }

    // Declared before the client and therefore destroyed after it.
    OperatorServer server;
    std::unique_ptr<httplib::Client> client;
};

// Signatures computed outside this code base (MD5 of the list, "&" and the key).
TEST_F(SandboxOperator, ChecksSignedListsAsTheOperatorDoes) {
    const std::string center =
        "app_id=1001&app_name=com.tirel.demo&app_ver=1.0&login_key=LK1&mobile_key=iPhone8.1%7C640_1136%7CADID%7C640_640"
        "&open_id=u1&timestamp=1700000000&ver=20150727";
    // The role name is two characters of three UTF-8 bytes each, escaped here as 18 characters.
    // The digests in the table show which form is signed: the raw bytes pass, the escaped text
    // does not.
    const std::string pay =
        "app_id=1001&app_name=com.tirel.demo&app_ver=1.0&callback=cb&login_key=LK1"
        "&mobile_key=iPhone8.1%7C640_1136%7CADID%7C640_640&open_id=u1&role_name=%E5%8B%87%E8%80%85&server_id=s1"
        "&timestamp=1700000000&ver=20150727";
    // The user name is "a&b=c", left unescaped, so splitting at "&" would yield a separate entry
    // "b=c". The signature still holds, since it covers the text and not the split entries.
    const std::string credentials =
        "app_id=1001&app_name=com.tirel.demo&app_ver=1.0&mobile_key=iPhone8.1%7C640_1136%7CADID%7C640_640"
        "&password=pw&timestamp=1700000000&username=a&b=c&ver=20150727";
    std::string otherApp = center;
    // "app_id=1001" is 11 characters long, so just the app's number changes. The digest no longer
    // fits either, but the unknown app is what must be reported.
    otherApp.replace(0, 11, "app_id=1002");
    std::string brokenRole = pay;
    // Cuts the 18 escaped characters down to the first two bytes of a three-byte character, which
    // is not valid UTF-8. The result must name the bad value and not the signature, although that
    // cannot match any more.
    brokenRole.replace(brokenRole.find("%E5%8B%87%E8%80%85"), 18, "%E5%8B");

    struct Case {
        const char* name;
        std::string list;
        Outcome expected;
    };
    // The outcomes separate a signature that is wrong from one that is not where it belongs.
    // Digests are compared with regard to case, so the upper-case form is wrong. An empty sign, or
    // a correct one followed by another entry, counts as missing.
    const std::vector<Case> cases = {
        {"right signature", center + "&sign=a89ae83740cb63685abccb6ae4d90f7c", Outcome::Valid},
        {"one digit flipped", center + "&sign=a89ae83740cb63685abccb6ae4d90f7d", Outcome::WrongSignature},
        {"upper-case digest", center + "&sign=A89AE83740CB63685ABCCB6AE4D90F7C", Outcome::WrongSignature},
        {"role name signed raw, sent escaped", pay + "&sign=5ae232490fe9be5bd404874d3c92ecb4", Outcome::Valid},
        {"role name signed escaped", pay + "&sign=e852c3ceca851ca849981f33dee70d0a", Outcome::WrongSignature},
        {"value with & and =", credentials + "&sign=6040d91f988304a13e958e3fdba24fd0", Outcome::Valid},
        {"no sign entry", center, Outcome::MissingSignature},
        {"empty sign", center + "&sign=", Outcome::MissingSignature},
        {"sign not last", center + "&sign=a89ae83740cb63685abccb6ae4d90f7c&x=1", Outcome::MissingSignature},
        {"unknown app", otherApp + "&sign=a89ae83740cb63685abccb6ae4d90f7c", Outcome::UnknownApp},
        {"role name not UTF-8", brokenRole + "&sign=5ae232490fe9be5bd404874d3c92ecb4", Outcome::BadEscapedValue},
    };
    for (const auto& c : cases) EXPECT_EQ(server.checkSignedList(c.list), c.expected) << c.name;
}

TEST_F(SandboxOperator, AutomaticLoginAnswersSavedAccountsAndCredentials) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        bool escapeAgain;
        int status;
        std::string body;
    };
    // A failed login and a failed signature are reported differently: an unknown account is a 200
    // with an error in the body, a bad signature is a 403. LK2 in the wrong-key case is a real
    // login key, but of u2, so the key has to match its own account. Without the second escaping
    // the signature no longer fits.
    const std::vector<Case> cases = {
        {"saved account, automatic login on", {"open_id=u1", "login_key=LK1"}, true, 200,
         R"({"open_id":"u1","token":"tok1","timestamp":1700000000,"login_key":"LK1","auto_login":1})"},
        {"saved account, automatic login off", {"open_id=u2", "login_key=LK2"}, true, 200,
         R"({"open_id":"u2","token":"tok2","timestamp":1700000000,"login_key":"LK2","auto_login":0})"},
        {"user name and password", {"username=alice", "password=s3cret"}, true, 200,
         R"({"open_id":"u2","token":"tok2","timestamp":1700000000,"login_key":"LK2","auto_login":0})"},
        {"wrong login key", {"open_id=u1", "login_key=LK2"}, true, 200, R"({"error":"unknown account"})"},
        {"no account entries", {}, true, 200, R"({"error":"unknown account"})"},
        {"list not escaped once more", {"open_id=u1", "login_key=LK1"}, false, 403,
         R"({"error":"wrong signature"})"},
    };
    for (const auto& c : cases) {
        auto reply = autoLogin(signedList(c.entries), c.escapeAgain);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        // Compared as text, so the order of the members and the number type of the timestamp are
        // part of the expectation.
        EXPECT_EQ(reply->body, c.body) << c.name;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json") << c.name;
    }
}

// The SDK reads the reply's values with a fixed alphabet; whatever the sandbox issues must come
// back whole through that reader, or the next automatic login sends a cut login key.
TEST_F(SandboxOperator, IssuesOnlyValuesTheReplyReaderReadsWhole) {
    // Uses the punctuation that is allowed in these values: underscore, dot, colon and slash. The
    // login below sends two of them through signing and escaping as well.
    server.addAccount("u_3.x", "LK_u3:9/a.b", "TK_u3_c41d", true);
    auto reply = autoLogin(signedList({"open_id=u_3.x", "login_key=LK_u3:9/a.b"}));
    ASSERT_TRUE(reply);
    // Read with the SDK's own reader rather than a JSON parser, because a general parser would
    // also accept values that this reader cuts short.
    const auto values = tirel::AutoLoginReply::read(reply->body).values();
    EXPECT_EQ(values.openId, "u_3.x");
    EXPECT_EQ(values.loginKey, "LK_u3:9/a.b");
    EXPECT_EQ(values.token, "TK_u3_c41d");

    struct Case {
        const char* name;
        std::string openId, loginKey, token;
    };
    // Each case has one unacceptable value and two good ones, so the exception can be put down to
    // that value.
    const std::vector<Case> refused = {
        {"login key with a dash", "u9", "LK-u9-5e8b", "tok9"},
        {"token with a dash", "u9", "LK9", "TK-u9"},
        {"open id with a space", "u 9", "LK9", "tok9"},
        {"empty login key", "u9", "", "tok9"},
        {"non-ASCII token", "u9", "LK9", "tök9"},
        {"quote in the open id", "u\"9", "LK9", "tok9"},
    };
    // Refusing the account when it is added shows the mistake at once, not later as a login that
    // fails for no visible reason.
    for (const auto& c : refused)
        EXPECT_THROW(server.addAccount(c.openId, c.loginKey, c.token, true), std::invalid_argument) << c.name;
}

TEST_F(SandboxOperator, AutomaticLoginFaultsAndExtras) {
    const std::string list = signedList({"open_id=u1", "login_key=LK1"});
    // The extras must follow auto_login directly and in the order they were set, and the 7 comes
    // out as a string because it was given as one.
    server.setLoginReplyExtra("cdn_version", "7");
    server.setLoginReplyExtra("new_server", "http://127.0.0.1:9/x");
    auto normal = autoLogin(list);
    ASSERT_TRUE(normal);
    EXPECT_NE(normal->body.find(R"("auto_login":1,"cdn_version":"7","new_server":"http://127.0.0.1:9/x")"),
              std::string::npos)
        << normal->body;

    // A missing open_id and an empty one are separate faults with the same status 200, so the
    // member's presence and its content are checked separately.
    struct Case {
        OperatorServer::LoginFault fault;
        int status;
        bool carriesOpenIdKey;
        std::string openIdMember;
    };
    const std::vector<Case> cases = {
        {OperatorServer::LoginFault::ServerError, 500, false, ""},
        {OperatorServer::LoginFault::NoOpenId, 200, false, ""},
        {OperatorServer::LoginFault::EmptyOpenId, 200, true, R"("open_id":"")"},
    };
    for (const auto& c : cases) {
        // The same signed list is sent for each fault, so the differences in the replies come from
        // the fault and not from the request.
        server.setLoginFault(c.fault);
        auto reply = autoLogin(list);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << reply->body;
        // The quotes and the colon belong to the search text, so it finds the member's name and
        // not a value that happens to contain it.
        EXPECT_EQ(reply->body.find("\"open_id\":") != std::string::npos, c.carriesOpenIdKey) << reply->body;
        if (!c.openIdMember.empty()) {
            EXPECT_NE(reply->body.find(c.openIdMember), std::string::npos) << reply->body;
        }
    }
}

TEST_F(SandboxOperator, RecordsSignedEventsAndRefusesOthers) {
    // The negative number checks that log_data comes back as the text that was sent, sign
    // included.
    const std::string list =
        signedList({"open_id=u1", "login_key=LK1", "log_key=lvl", "log_data=-12", "log_remark=up", "log_server=s1"});
    // Here the list goes into the query as it is, without the second escaping of the automatic
    // login. The POST body is not part of the signed text.
    auto accepted = client->Post(("/service/log?" + list).c_str(), "type=focus-c", "application/x-www-form-urlencoded");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200);

    std::string forged = list;
    // Changes the last digit of the digest: a 0 becomes 1 and any other digit becomes 0. The
    // result is sure to differ and is still a hex digit, so the refusal is about the signature and
    // not about its form.
    forged.back() = forged.back() == '0' ? '1' : '0';
    auto refused = client->Post(("/service/log?" + forged).c_str(), "type=focus-c", "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->get_header_value("Content-Type"), "application/json");

    // Accepted events and refused requests are kept in separate lists, while requests() counts
    // both. One good and one forged post thus give 1, 1 and 2.
    const auto events = server.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].method, "POST");
    EXPECT_EQ(events[0].body, "type=focus-c");
    EXPECT_EQ(events[0].entries.at("log_data"), "-12");
    EXPECT_EQ(events[0].entries.at("log_key"), "lvl");
    // Entries keep their values as sent, so the escapes in mobile_key are still there.
    EXPECT_EQ(events[0].entries.at("mobile_key"), "iPhone8.1%7C640_1136%7CADID%7C640_640");

    const auto refusals = server.refusedRequests();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].path, "/service/log");
    // The refused query is kept in full, digest included, so it can be compared with what the
    // client sent.
    EXPECT_EQ(refusals[0].query, forged);
    EXPECT_EQ(refusals[0].status, 403);
    EXPECT_EQ(refusals[0].refusal, "wrong signature");
    EXPECT_EQ(server.requests().size(), 2u);
}

// Runs a hosted page's scripts in node with a minimal document, the page's fragment and a
// fetch that reaches the live server; then performs the steps and reports what the page
// navigated to and which of its elements are hidden.
constexpr const char* kPageHarness = R"JS(
'use strict';
const fs = require('fs');
const vm = require('vm');
const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));

async function runPage(run) {
  const html = run.html;
  const elements = {};
  function element(id) {
    if (!elements[id]) {
      const tag = new RegExp('<[^>]*\\sid="' + id + '"[^>]*>').exec(html);
      elements[id] = {id, hidden: !!tag && /\shidden[\s>]/.test(tag[0]), textContent: '', value: '', listeners: {},
                      onclick: null, addEventListener(type, fn) { this.listeners[type] = fn; }};
    }
    return elements[id];
  }
  const pending = new Set();
  function pageFetch(url, options) {
    const p = fetch(input.base + url, options).then(async (reply) => {
      const text = await reply.text();
      return {ok: reply.ok, status: reply.status, json: async () => JSON.parse(text)};
    });
    pending.add(p);
    p.finally(() => pending.delete(p)).catch(() => {});
    return p;
  }
  async function settle() {
    do {
      await Promise.allSettled([...pending]);
      await new Promise((resolve) => setImmediate(resolve));
    } while (pending.size);
  }
  const navigations = [];
  const windowListeners = {};
  let hash = '#' + run.hash;
  const context = {document: {getElementById: element}, fetch: pageFetch, console, JSON, String,
                   encodeURIComponent, decodeURIComponent};
  context.window = context;
  context.addEventListener = (type, fn) => { windowListeners[type] = fn; };
  context.location = {
    get hash() { return hash; },
    set hash(value) {
      hash = value.startsWith('#') ? value : '#' + value;
      if (windowListeners.hashchange) setImmediate(windowListeners.hashchange);
    },
    get href() { return input.base + '/page' + hash; },
    set href(value) { navigations.push(value); },
  };
  vm.createContext(context);
  for (const m of html.matchAll(/<script>([\s\S]*?)<\/script>/g)) vm.runInContext(m[1], context);
  await settle();
  for (const step of run.steps) {
    if (step.set) element(step.set).value = step.value;
    if (step.submit) element(step.submit).listeners.submit({preventDefault() {}});
    if (step.click) (element(step.click).listeners.click || element(step.click).onclick)();
    if (step.run) vm.runInContext(step.run, context);
    await settle();
  }
  for (const m of html.matchAll(/\sid="([^"]+)"/g)) element(m[1]);
  const hidden = {}, texts = {};
  for (const id of Object.keys(elements)) {
    hidden[id] = elements[id].hidden;
    texts[id] = elements[id].textContent;
  }
  return {navigations, hidden, texts};
}

(async () => {
  const results = [];
  for (const run of input.runs) results.push(await runPage(run));
  console.log(JSON.stringify(results));
})().catch((error) => { console.log(JSON.stringify({error: String(error)})); });
)JS";

// Adds the node harness to the running server of the base fixture. Pages are fetched over HTTP and
// their scripts then run in node, where their own requests go back to the same server.
class SandboxOperatorPages : public SandboxOperator {
protected:
    void SetUp() override {
        // Comes first because the pages are loaded with the client and server that the base sets
        // up.
        SandboxOperator::SetUp();
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        // The stream is closed at the end of the statement, so the script is complete on disk
        // before node starts.
        std::ofstream(dir / "harness.js") << kPageHarness;
    }

    // The fragment is given without "#", which the harness puts in front. A step is an object with
    // "set" and "value", "submit", "click" or "run". With no steps the page is just loaded and
    // left to finish its requests.
    struct Run {
        std::string page;
        std::string fragment;
        nlohmann::json steps = nlohmann::json::array();
    };

    // Loads each page from the server and runs it with its fragment and steps; one result
    // object per run.
    std::vector<nlohmann::json> runPages(const std::vector<Run>& runs) {
        // The harness puts the base in front of the addresses the page fetches, as those are
        // relative to the server.
        nlohmann::json input = {{"base", server.baseUrl()}, {"runs", nlohmann::json::array()}};
        for (const auto& run : runs) {
            // The query after the page name must not keep the page from being found.
            auto reply = client->Get(("/static/default/" + run.page + "?1").c_str());
            EXPECT_TRUE(reply && reply->status == 200) << run.page;
            // The list is then shorter than the runs, which the callers' size checks catch before
            // they index it.
            if (!reply) return {};
            EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
            // The served text itself is handed to node, so the scripts under test are the ones a
            // browser would get.
            input["runs"].push_back({{"html", reply->body}, {"hash", run.fragment}, {"steps", run.steps}});
        }
        std::ofstream(dir / "input.json") << input.dump();
        const auto run =
            tirel::testing::runCommand({"node", (dir / "harness.js").string(), (dir / "input.json").string()});
        const auto results = nlohmann::json::parse(run.out, nullptr, false);
        // An error inside a page makes the harness print an object with "error" instead of a list,
        // so it ends up here and its text appears in the failure message.
        EXPECT_TRUE(results.is_array() && results.size() == runs.size()) << run.out << run.err;
        if (!results.is_array()) return std::vector<nlohmann::json>(runs.size(), nlohmann::json::object());
        return std::vector<nlohmann::json>(results.begin(), results.end());
    }

    tirel::testing::TempFolder folder{"tirel-pages"};
    std::filesystem::path dir;
};

TEST_F(SandboxOperatorPages, LoginFormNavigatesToTheLoginCommand) {
    // Fills in both fields and submits the form, which calls the listener the page registered on
    // the element "main". The harness waits for outstanding requests after each step.
    auto login = [](const char* password) {
        return nlohmann::json{{{"set", "username"}, {"value", "alice"}},
                              {{"set", "password"}, {"value", password}},
                              {{"submit", "main"}}};
    };
    // Each run has its own elements, fragment and script context, so the successful login leaves
    // nothing behind for the failing one.
    const auto results = runPages({{"login.html", signedList({}), login("s3cret")},
                                   {"login.html", signedList({}), login("nope")}});
    ASSERT_EQ(results.size(), 2u);
    // alice belongs to u2, so the page must go to that account's login command. The explicit
    // array() makes a one-element list, as a lone string would not equal the list of navigations.
    EXPECT_EQ(results[0]["navigations"], nlohmann::json::array({*server.loginCommandFor("u2")}));
    EXPECT_EQ(results[1]["navigations"], nlohmann::json::array());
    EXPECT_EQ(results[1]["texts"]["message"], "wrong user name or password");
}

TEST_F(SandboxOperatorPages, PayPageHandsOverTheOrderAndShowsTheResult) {
    // The script the SDK runs in the page once the payment is over, with the message escaped.
    const std::string successScript =
        "(function(){Core.Data.success_msg='it\\'s done';window.location.hash='#pay_result&force';})()";
    // The first click fetches the order and leaves for the payment. The script then stores the
    // message and changes the fragment, which fires the page's hashchange listener, and the last
    // click reports the result. The harness settles between steps, so each one sees the effects of
    // the one before.
    const auto results =
        runPages({{"pay.html", signedList({"open_id=u1", "login_key=LK1", "server_id=s1", "amout=6.5", "callback=cb"}),
                   {{{"click", "service"}}, {{"run", successScript}}, {{"click", "done"}}}}});
    ASSERT_EQ(results.size(), 1u);
    const auto& result = results[0];
    // One navigation hands over the order and the other reports the result, in that order.
    ASSERT_EQ(result["navigations"].size(), 2u) << result.dump();

    const std::string zobrel = result["navigations"][0];
    ASSERT_TRUE(zobrel.starts_with("sdk://zobrel?") && zobrel.ends_with("?")) << zobrel;
    const auto order = tirel::platform::Percent::decodeUtf8(zobrel.substr(13, zobrel.size() - 14));
    ASSERT_TRUE(order);
    // Building the command again from the decoded order must give the same text, which shows that
    // the page's escaping agrees with that of the C++ side.
    EXPECT_EQ(zobrel, OperatorServer::zobrelCommandFor(*order));
    // The amount 6.5 from the list must appear with two decimals.
    EXPECT_NE(order->find("&total_fee=\"6.50\"&"), std::string::npos) << *order;
    EXPECT_EQ(order->find('?'), std::string::npos);

    // The backslash before the apostrophe belongs to the script's string literal and is gone once
    // the script has run, so the plain message is expected in the command and on the page.
    EXPECT_EQ(result["navigations"][1], OperatorPages::payCommand("it's done"));
    EXPECT_EQ(result["texts"]["result-message"], "it's done");
    EXPECT_EQ(result["hidden"]["result"], false);
}

TEST_F(SandboxOperatorPages, PagesRefuseListsThatDoNotVerify) {
    const std::string list = signedList({"open_id=u1", "login_key=LK1"});
    std::string forged = list;
    // Alters the last digest digit while keeping it a hex digit, so the entries stay intact and
    // just the signature is wrong.
    forged.back() = forged.back() == '0' ? '1' : '0';
    const std::vector<std::string> pages = {"login.html", "center.html", "pay.html", "share.html"};
    // Holds two runs per page, the good list at even positions and the forged one right after it,
    // eight in all. The loop below relies on this pairing.
    std::vector<Run> runs;
    for (const auto& page : pages) {
        runs.push_back({page, list});
        runs.push_back({page, forged});
    }
    const auto results = runPages(runs);
    ASSERT_EQ(results.size(), runs.size());
    for (size_t i = 0; i < runs.size(); i += 2) {
        // Both elements are checked in both runs, so a page that showed its content along with the
        // refusal, or showed neither, would fail.
        EXPECT_EQ(results[i]["hidden"]["main"], false) << runs[i].page;
        EXPECT_EQ(results[i]["hidden"]["refused"], true) << runs[i].page;
        EXPECT_EQ(results[i + 1]["hidden"]["main"], true) << runs[i].page;
        EXPECT_EQ(results[i + 1]["hidden"]["refused"], false) << runs[i].page;
    }
    // An unknown name in the same folder must be a 404 and not fall back to one of the known
    // pages.
    auto missing = client->Get("/static/default/other.html");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

}  // namespace
