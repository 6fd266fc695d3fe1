// The gateway request processor: the command table, the command text, the request it builds
// and the replies it reads, the public-key update and whose callback gets the answers. The
// transport is a fake that the tests answer; the gateway's key pair comes from the sandbox's
// own cryptography, so that the payload can be opened and replies sealed as the gateway does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/gateway/GatewayCommand.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/gateway/ZobProcessor.h"
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include "sandbox/GatewayCrypto.h"
#include "tests/support/GatewayKeys.h"
#include <tirel/sdk/settings.h>
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/MemoryUserDefaults.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::QZSecurity;
using tirel::UIDeviceQZEX;
using tirel::ZobProcessor;
using tirel::platform::Error;
using tirel::platform::Json;
using tirel::platform::Value;
using tirel::sandbox::GatewayCrypto;
using tirel::testing::currentPlatform;
using tirel::testing::FakeHttpClient;
using tirel::testing::gatewayKeys;
using tirel::testing::manualLoop;

// The key a rotation brings in.
const GatewayCrypto& rotatedKeys() { return tirel::testing::otherGatewayKeys(); }

// The dictionary form of a way or a command, nothing for none: what the console prints.
template <class Typed>
Value dictionary(const std::optional<Typed>& typed) {
    // A refused command becomes a null Value, so a table row can expect it by writing plain
    // Value().
    return typed ? typed->toValue() : Value();
}

// The answer a caller gets when the processor gives up without a usable routing. It is compared as
// a whole, so the domain and the code both have to match.
Value busy() { return Value::dict({{"error", Error(ZobProcessor::kBusyDomain, ZobProcessor::kBusyCode)}}); }

// A gateway reply carrying the command text, sealed under a Triple-DES key.
std::string sealedReply(const std::string& desKey, const std::string& command) {
    // There are two layers. The command text sits at form.onload.name in an inner JSON text, and
    // that text is sealed as one string and carried as data.params.res_data of the outer reply.
    // The key must be that of the envelope being answered: a reply under another key reads as no
    // command.
    const std::string opened =
        Json::write(Value::dict({{"form", Value::dict({{"onload", Value::dict({{"name", command}})}})}}));
    return Json::write(Value::dict(
        {{"data", Value::dict({{"params", Value::dict({{"res_data", GatewayCrypto::sealReply(desKey, opened)}})}})}}));
}

// A key update travels in the same data.params object as a routing answer but is not sealed, so it
// can be made without knowing the key of the request it answers.
std::string publicKeyReply(const std::string& key) {
    return Json::write(Value::dict({{"data", Value::dict({{"params", Value::dict({{"public_key", key}})}})}}));
}

// The length is given explicitly because the key is raw bytes: a zero byte among the 24 would
// otherwise end the string early. The global is replaced when a request is built, so it has to be
// read after the request whose reply is to be sealed.
std::string currentDesKey() { return std::string(gTripleDESKey, 24); }

// Gives each test a fake transport and a stored gateway public key. Tests start a question, read
// the envelope of the sent request, answer it by its index and then run the manual loop, because
// answers are checked after the loop has drained.
class ZobProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default client is shared by the whole process, so this address would outlast the
        // test if TearDown did not clear it again.
        tirel::QZNetwork::defaultClient().setUrl("http://gw.test/gateway.do");
        fake = FakeHttpClient::install();
        // The key has to be stored before a test builds a request, since the envelope is sealed
        // with it. With a key that does not seal, the request has no params and openRequest finds
        // nothing.
        QZSecurity::sharedSecurity().savePublicKey(gatewayKeys().publicKeyText());
    }
    void TearDown() override { tirel::QZNetwork::defaultClient().setUrl(""); }

    // The opened envelope of request `index`, with the keys given.
    std::optional<GatewayCrypto::Opened> openRequest(size_t index, const GatewayCrypto& keys = gatewayKeys()) const {
        // A missing body is read as empty text. Unreadable JSON, an absent req_data and an
        // envelope these keys do not open all come back as nullopt, so a test that expects nothing
        // under one key should also show that the right key does open the request.
        const auto body = Json::parse(fake->sent().at(index).request.body.value_or(""));
        if (!body) return std::nullopt;
        const std::string* sealed = body->at({"data", "params", "req_data"}).text();
        if (!sealed) return std::nullopt;
        return keys.openEnvelope(*sealed).opened;
    }

    // Starts a payment question whose answers are collected in `answers`.
    void ask(ZobProcessor& processor, const std::string& order, std::vector<Value>& answers) {
        // The vector is captured by reference and must outlive the last callback. Answers are
        // appended rather than overwritten, so a question answered twice shows up as an extra
        // element.
        processor.processOrder(order, [&answers](const tirel::GatewayRoute& route) { answers.push_back(route.toValue()); });
    }

    // Handed to the processors the tests create. As a member of the fixture it outlives those
    // local processors.
    tirel::QZNetwork network;
    std::shared_ptr<FakeHttpClient> fake;
};

// Reads one command at a time, with no routing and no stored identity. A null Value in the table
// means that the text is refused.
TEST(ZobProcessorCommands, ProcessJSCommandTable) {
    // The address that a download command falls back to when it names none that can be used. It is
    // read from the settings so that the table follows a change there.
    const std::string fallback = tirel::Settings::shared().defaultDownloadUrl;
    struct Case {
        std::string text;
        Value expected;
    };
    // Argument counts are strict: update takes three, wappay one or two, confirm six. An empty
    // argument is kept as an empty string, while one left out gives no member, as wappay('','')
    // and wappay('A') show. For download, a missing closing parenthesis or a tail after it is
    // tolerated, but a nested parenthesis, as in a(b), leads to the fallback address. The prefix
    // must match exactly, in case and without a leading space.
    const std::vector<Case> cases = {
        {"js://update('terminal','T1','K1')",
         Value::dict({{"command", "update_tid"}, {"tid", "T1"}, {"client_key", "K1"}})},
        {"js://update('T1','K1')", Value()},
        {"js://update('a','T1','K1','x')", Value()},
        {"js://zobrel", Value::dict({{"command", "zobrel"}})},
        {"js://zobrel('ignored')", Value::dict({{"command", "zobrel"}})},
        {"js://qel_app", Value::dict({{"command", "fendix"}})},
        {"js://wappay('A','P')", Value::dict({{"command", "wappay"}, {"url", "A"}, {"params", "P"}})},
        {"js://wappay('A')", Value::dict({{"command", "wappay"}, {"url", "A"}})},
        {"js://wappay('','')", Value::dict({{"command", "wappay"}, {"url", ""}, {"params", ""}})},
        {"js://wappay('A','P','Q')", Value()},
        {"js://wappay", Value()},
        {"js://confirm('t','m','o','c','js://download(X)','js://exit')",
         Value::dict({{"command", "confirm"},
                      {"confirm_param", Value::dict({{"title", "t"},
                                                     {"message", "m"},
                                                     {"ok", "o"},
                                                     {"cancel", "c"},
                                                     {"ok_action", "js://download(X)"},
                                                     {"cancel_action", "js://exit"}})}})},
        {"js://confirm('t','m','o','c','js://exit')", Value()},
        {"js://exit", Value::dict({{"command", "exit"}})},
        {"js://download", Value::dict({{"command", "download"}, {"url", fallback}})},
        {"js://download(X", Value::dict({{"command", "download"}, {"url", "X"}})},
        {"js://download(http://a/b)tail", Value::dict({{"command", "download"}, {"url", "http://a/b"}})},
        {"js://download(a(b))", Value::dict({{"command", "download"}, {"url", fallback}})},
        {" js://zobrel", Value()},
        {"JS://zobrel", Value()},
        {"js://pay", Value()},
        {"", Value()},
    };
    for (const auto& c : cases) EXPECT_EQ(dictionary(ZobProcessor::processJSCommand(c.text)), c.expected) << c.text;
}

// Reads whole texts of commands separated by semicolons. Two results are checked for each row: the
// routing that is returned and the identity left in the stores.
TEST(ZobProcessorCommands, AnalyseJSCommandRoutesByTheLastCommandAndStoresIdentity) {
    struct Case {
        std::optional<std::string> text;
        Value expected;
        std::optional<std::string> storedTid;  // and client key "K" + tid when set
    };
    const Value wappayAP = Value::dict({{"command", "wappay"}, {"url", "A"}, {"params", "P"}});
    // Update, exit and download never become the routing here, so qel_app followed by exit and
    // download(X) still gives fendix. Among routing commands the later one wins. A space after the
    // semicolon makes the next command unreadable, which leaves the earlier zobrel in force. The
    // two actions of a confirm are turned into dictionaries when they can be read and stay as text
    // when they cannot.
    const std::vector<Case> cases = {
        {"js://update('terminal','T1','KT1');js://wappay('A','P')", wappayAP, "T1"},
        {"js://wappay('A','P');js://update('terminal','T2','KT2')", wappayAP, "T2"},
        {"js://update('terminal','T3','KT3')", Value(), "T3"},
        {"js://zobrel;js://wappay('A')", Value::dict({{"command", "wappay"}, {"url", "A"}}), std::nullopt},
        {"js://wappay('A');js://zobrel", Value::dict({{"command", "zobrel"}}), std::nullopt},
        {"js://qel_app;js://exit;js://download(X)", Value::dict({{"command", "fendix"}}), std::nullopt},
        {"js://zobrel; js://wappay('A')", Value::dict({{"command", "zobrel"}}), std::nullopt},
        {"js://wappay('A','P','Q')", Value(), std::nullopt},
        {"js://exit;js://download(X);;", Value(), std::nullopt},
        {"js://confirm('t','m','o','c','js://download(X)','js://exit')",
         Value::dict(
             {{"command", "confirm"},
              {"confirm_param", Value::dict({{"title", "t"},
                                             {"message", "m"},
                                             {"ok", "o"},
                                             {"cancel", "c"},
                                             {"ok_action", Value::dict({{"command", "download"}, {"url", "X"}})},
                                             {"cancel_action", Value::dict({{"command", "exit"}})}})}}),
         std::nullopt},
        {"js://confirm('t','m','o','c','js://nothing','')",
         Value::dict({{"command", "confirm"},
                      {"confirm_param", Value::dict({{"title", "t"},
                                                     {"message", "m"},
                                                     {"ok", "o"},
                                                     {"cancel", "c"},
                                                     {"ok_action", "js://nothing"},
                                                     {"cancel_action", ""}})}}),
         std::nullopt},
        {std::nullopt, Value(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        // Each row needs empty stores. Without this, the T1 stored by the first row would still be
        // found by the rows that expect no identity.
        tirel::testing::installFreshPlatform();
        const ZobProcessor processor;
        EXPECT_EQ(dictionary(processor.analyseJSCommand(c.text)), c.expected);
        // Checked even where the routing is null: the third row has only an update, so it routes
        // nowhere and must still store T3.
        EXPECT_EQ(UIDeviceQZEX::tid(tirel::testing::currentPlatform()), c.storedTid);
        // The two halves of the identity live in different places, so the client key is read
        // straight from the user defaults and the tid through the device helper.
        const auto clientKey = currentPlatform().userDefaults().stringForKey("clientKey");
        // The table names only the tid. The client key follows from it, so T1 expects KT1, and a
        // row without a tid expects no client key either.
        EXPECT_EQ(clientKey, c.storedTid ? std::optional<std::string>("K" + *c.storedTid) : std::nullopt);
    }
}

// Counts the writes that reach the stores: on a device each one is a commit to disk.
class CountingKeychain : public tirel::platform::MemoryKeychain {
public:
    // The call is counted before it is passed on, so a write that fails or repeats the stored
    // value counts too. Passing it on keeps later reads working.
    bool setString(const std::string& key, const std::string& value) override {
        ++writes;
        return MemoryKeychain::setString(key, value);
    }
    int writes = 0;
};
class CountingDefaults : public tirel::platform::MemoryUserDefaults {
public:
    // Counts the same way as the keychain above, so a repeated value is not hidden from the test.
    void setObject(const std::string& key, const Value& value) override {
        ++writes;
        MemoryUserDefaults::setObject(key, value);
    }
    int writes = 0;
};

// A text may hold thousands of updates, and writing each one would be slow on a device. The test
// fixes both the final values and the number of writes, since correct values alone would not
// reveal the extra ones.
TEST(ZobProcessorCommands, ManyIdentityUpdatesInOneTextAreStoredOnce) {
    struct Case {
        std::string text;
        std::optional<std::string> tid, clientKey;
    };
    std::string many;
    // Builds updates T0,K0 up to T1999,K1999. Each ends in a semicolon, so another command can be
    // appended directly, and the last pair is the one that must be stored.
    for (int i = 0; i < 2'000; ++i) many += "js://update('terminal','T" + std::to_string(i) + "','K" + std::to_string(i) + "');";
    // The tid and the client key are settled separately. In the second row T1 stays because the
    // later tid is empty, while K2 replaces K1; the third row is the mirror image, with T2 and K1.
    const std::vector<Case> cases = {
        {many + "js://zobrel", "T1999", "K1999"},
        // An empty value changes nothing: each store keeps the last value given to it.
        {"js://update('terminal','T1','K1');js://update('terminal','','K2')", "T1", "K2"},
        {"js://update('terminal','T1','K1');js://update('terminal','T2','')", "T2", "K1"},
        {"js://update('terminal','','')", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The first text runs to tens of thousands of characters, so only its start goes into a
        // failure message.
        SCOPED_TRACE(c.text.substr(0, 80));
        tirel::testing::installFreshPlatform();
        auto keychain = std::make_shared<CountingKeychain>();
        auto defaults = std::make_shared<CountingDefaults>();
        // The local pointers stay valid after the stores are handed over, so the counters can be
        // read once the processor has done its work.
        tirel::testing::replaceServices([&](auto& services) {
            services.keychain = keychain;
            services.userDefaults = defaults;
        });
        const ZobProcessor processor;
        // The routing is ignored here; this test is about what the call leaves in the stores.
        processor.analyseJSCommand(c.text);
        EXPECT_EQ(UIDeviceQZEX::tid(tirel::testing::currentPlatform()), c.tid);
        EXPECT_EQ(defaults->stringForKey("clientKey"), c.clientKey);
        // A store that ends up with a value was written exactly once, and one that was given only
        // empty values was not written at all. The expected count therefore follows from the
        // expected value.
        EXPECT_EQ(keychain->writes, c.tid ? 1 : 0);
        EXPECT_EQ(defaults->writes, c.clientKey ? 1 : 0);
    }
}

// Runs the command-line tool itself and compares its output to the letter, so the order of the
// members and the closing line break are part of what is checked.
TEST(ZobProcessorCommands, ConsoleReadsACommandText) {
    using tirel::testing::runCommand;
    using tirel::testing::toolPath;
    struct Case {
        std::string text;
        std::string output;
    };
    // Identity shows what the text stored and is null when it had no update; routing is null when
    // no command routes. The nested actions of a confirm are printed already read, as
    // analyseJSCommand returns them.
    const std::vector<Case> cases = {
        {"js://update('terminal','T1','K1');js://wappay('http://c.test/p','R')",
         R"({"identity":{"clientKey":"K1","tid":"T1"},"routing":{"command":"wappay","params":"R","url":"http://c.test/p"}})"},
        {"js://confirm('t','m','o','c','js://download(X)','js://exit')",
         R"({"identity":null,"routing":{"command":"confirm","confirm_param":{"cancel":"c","cancel_action":{"command":"exit"},)"
         R"("message":"m","ok":"o","ok_action":{"command":"download","url":"X"},"title":"t"}}})"},
        {"js://exit", R"({"identity":null,"routing":null})"},
    };
    for (const auto& c : cases) {
        const auto run = runCommand({toolPath(), "js-command", c.text});
        EXPECT_EQ(run.exitCode, 0) << c.text;
        EXPECT_EQ(run.out, c.output + "\n");
    }
    // The tool takes exactly one text. None or two give exit code 2, which sets wrong usage apart
    // from a text without a routing.
    EXPECT_EQ(runCommand({toolPath(), "js-command"}).exitCode, 2);
    EXPECT_EQ(runCommand({toolPath(), "js-command", "a", "b"}).exitCode, 2);
}

// Builds the request directly, without sending it, and opens its envelope with the gateway's keys
// to see what the gateway would read.
TEST_F(ZobProcessorTest, RequestDocumentAndPayload) {
    struct Case {
        const char* name;
        std::optional<std::string> tid;
        bool fendixInstalled;
    };
    // The order matters. Both rows share one platform, and the saved tid and the registered
    // handler would still be there for a later row, so the bare device has to come first.
    const std::vector<Case> cases = {{"bare device", std::nullopt, false}, {"known device", "TID-7", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tid) UIDeviceQZEX::saveTid(tirel::testing::currentPlatform(), c.tid, std::nullopt);
        // A registered handler for the scheme is enough to make the other app count as installed,
        // so it can do nothing.
        if (c.fendixInstalled) currentPlatform().application().registerURLHandler("fendix", [](const std::string&) {});
        const ZobProcessor processor(network);

        // The three members cover three paths: external_info and extra must pass through
        // unchanged, while user_agent must give way to the device's own value.
        const Value given = Value::dict({{"external_info", "order=\"1\""}, {"user_agent", "given"}, {"extra", 5}});
        Value info = processor.requestInfoWithParams(given);
        const auto sealed = info.at({"params", "req_data"}).textValue();
        ASSERT_TRUE(sealed);
        EXPECT_EQ(info["params"]["gzip"], Value(false));
        // Checked in two steps because req_data differs from one request to the next. Once params
        // is removed, what remains is fixed and can be compared whole.
        info.remove("params");
        EXPECT_EQ(info, ZobProcessor::netUtilDic());
        EXPECT_EQ(info, Value::dict({{"namespace", "com.zobrel.mobilecashier"},
                                     {"api_name", "com.zobrel.mcpay"},
                                     {"api_version", "4.0.2"}}));

        const auto opened = gatewayKeys().openEnvelope(*sealed).opened;
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->desKey, currentDesKey()) << "the reply opens with the key of this envelope";
        EXPECT_NE(opened->payload.find("\n    \"action\""), std::string::npos) << "indented JSON";
        // The payload is parsed and checked member by member, since the user agent and the new
        // client key have no value that could be written down in advance.
        const auto payload = Json::parse(opened->payload);
        ASSERT_TRUE(payload && payload->isDict());
        EXPECT_EQ((*payload)["action"], Value::dict({{"type", "cashier"}, {"method", "main"}}));
        EXPECT_EQ((*payload)["external_info"], Value("order=\"1\""));
        EXPECT_EQ((*payload)["extra"], Value(5));
        const std::string* userAgent = (*payload)["user_agent"].text();
        ASSERT_NE(userAgent, nullptr);
        EXPECT_TRUE(userAgent->starts_with("Qel/9.1.0 (")) << "the device's member replaces a given one";
        EXPECT_EQ((*payload)["app_key"], Value(tirel::Settings::shared().paymentAppKey));
        const std::string* clientKey = (*payload)["new_client_key"].text();
        ASSERT_NE(clientKey, nullptr);
        EXPECT_EQ(clientKey->size(), 10u);
        // For the bare device the expected value is null, as an empty optional turns into a null
        // Value.
        EXPECT_EQ((*payload)["tid"], Value(c.tid));
        // The member is left out when the app is not installed, rather than sent as false.
        EXPECT_EQ(payload->has("has_qel_app"), c.fendixInstalled);
        if (c.fendixInstalled) {
            EXPECT_EQ((*payload)["has_qel_app"], Value(true));
        }

        // The same input is used again, so a difference in the client key can only come from the
        // building of the request.
        const auto again =
            gatewayKeys().openEnvelope(*processor.requestInfoWithParams(given).at({"params", "req_data"}).text());
        ASSERT_TRUE(again.opened);
        EXPECT_NE((*Json::parse(again.opened->payload))["new_client_key"], Value(*clientKey))
            << "every request has a new client key";
    }
}

TEST_F(ZobProcessorTest, WithoutAnEnvelopeTheRequestGoesOutWithoutParams) {
    // A stored key that does not seal (written past QZSecurity's check, as an old install might).
    currentPlatform().keychain().setString("public_key", "bm90IGEga2V5");
    // The keychain already holds the unusable key at this point, in place of the one SetUp saved,
    // so the request below is built with it.
    ZobProcessor processor(network);
    std::vector<Value> answers;
    ask(processor, "order", answers);
    ASSERT_EQ(fake->sent().size(), 1u);
    const auto body = Json::parse(fake->sent()[0].request.body.value_or(""));
    ASSERT_TRUE(body);
    // The params member is missing altogether, neither empty nor null, and the fixed members are
    // still sent.
    EXPECT_EQ(*body, Value::dict({{"data", ZobProcessor::netUtilDic()}}));
}

// Feeds replies straight to the reader without the transport. A fault at whatever depth has to end
// in no routing, with no exception thrown.
TEST_F(ZobProcessorTest, ReadingReplies) {
    const ZobProcessor processor(network);
    processor.requestInfoWithParams(Value::dict({}));  // makes the key the replies are sealed with
    const std::string key = currentDesKey();
    // For texts that do parse, since the result is dereferenced unchecked. Broken JSON inside the
    // sealed part is made with sealedText instead.
    const auto reply = [](const std::string& text) { return *Json::parse(text); };
    // Takes a Value rather than a string, so that res_data can also be given the wrong type.
    const auto withResData = [](Value resData) {
        return Value::dict({{"data", Value::dict({{"params", Value::dict({{"res_data", std::move(resData)}})}})}});
    };
    // Seals arbitrary text under the right key, which lets a row reach the steps that come after
    // decryption.
    const auto sealedText = [&](const std::string& opened) {
        return withResData(GatewayCrypto::sealReply(key, opened));
    };
    struct Case {
        const char* name;
        Value json;
        Value expected;
    };
    // The faults go roughly from the outside in: the shape of the reply, the type and encoding of
    // res_data, the key, then the opened JSON and each step of form, onload and name. The line
    // break is put in after the eighth character of the sealed text and must be ignored when it is
    // decoded.
    const std::vector<Case> cases = {
        {"sealed command", reply(sealedReply(key, "js://zobrel")), Value::dict({{"command", "zobrel"}})},
        {"line breaks in res_data",
         withResData(GatewayCrypto::sealReply(key, R"({"form":{"onload":{"name":"js://qel_app"}}})").insert(8, "\r\n")),
         Value::dict({{"command", "fendix"}})},
        {"no command", reply(sealedReply(key, "js://exit")), Value()},
        {"nothing", Value(), Value()},
        {"a list", Value::list({1}), Value()},
        {"no res_data", reply(R"({"data":{"params":{}}})"), Value()},
        {"res_data not text", withResData(Value(12)), Value()},
        {"res_data not Base64", withResData("%%%%"), Value()},
        {"sealed under another key", reply(sealedReply(gatewayKeys().randomDesKey(), "js://zobrel")), Value()},
        {"opened text not JSON", sealedText("js://zobrel"), Value()},
        {"no form", sealedText(R"({"other":1})"), Value()},
        {"form not an object", sealedText(R"({"form":"js://zobrel"})"), Value()},
        {"onload a list", sealedText(R"({"form":{"onload":["js://zobrel"]}})"), Value()},
        {"name not text", sealedText(R"({"form":{"onload":{"name":7}}})"), Value()},
        {"data a list", reply(R"({"data":[{"params":{"res_data":"x"}}]})"), Value()},
    };
    for (const auto& c : cases) EXPECT_EQ(dictionary(processor.processDataWithJson(c.json)), c.expected) << c.name;
}

// Follows one question through a key rotation: the request under the old key, the reply with a new
// key, the resent request, and the single answer to the caller.
TEST_F(ZobProcessorTest, PublicKeyUpdateResendsSealedWithTheNewKey) {
    ZobProcessor processor(network);
    std::vector<Value> answers;
    ask(processor, "order=\"A\"", answers);
    // Opened before the reply is made, because the routing part of that reply is sealed with the
    // key found in this envelope.
    const auto first = openRequest(0);
    ASSERT_TRUE(first);

    // A key and a routing answer together: the key wins and the routing is not opened.
    const std::string both = R"({"data":{"params":{"public_key":")" + rotatedKeys().publicKeyText() +
                             R"(","res_data":)" + Json::write(Value(GatewayCrypto::sealReply(first->desKey, "{}"))) +
                             "}}}";
    fake->respondJson(0, both);
    manualLoop().runUntilIdle();
    // The caller hears nothing of the rotation. Its question is still open and is carried on by
    // the second request.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(QZSecurity::sharedSecurity().publicKey(), rotatedKeys().publicKeyText());
    ASSERT_EQ(fake->sent().size(), 2u);
    EXPECT_FALSE(openRequest(1, gatewayKeys())) << "the new request is sealed with the new key";
    const auto second = openRequest(1, rotatedKeys());
    ASSERT_TRUE(second);
    // The resent request must carry the original order, so the processor has to keep the question
    // until it is answered.
    EXPECT_EQ((*Json::parse(second->payload))["external_info"], Value("order=\"A\""));

    // Sealed with the key read from the second envelope, since that is the request being answered.
    fake->respondJson(1, sealedReply(second->desKey, "js://zobrel"));
    manualLoop().runUntilIdle();
    EXPECT_EQ(answers, std::vector<Value>{Value::dict({{"command", "zobrel"}})});
    EXPECT_EQ(fake->sent().size(), 2u);
}

TEST_F(ZobProcessorTest, EndlessKeyUpdatesEndInTheBusyError) {
    ZobProcessor processor(network);
    std::vector<Value> answers;
    ask(processor, "order", answers);
    // The size is read again on each turn because each key update may add a request. The bound of
    // 10 ends the loop even if the processor kept resending, so the test would fail instead of
    // hanging.
    for (size_t i = 0; i < fake->sent().size() && i < 10; ++i) {
        fake->respondJson(i, publicKeyReply(gatewayKeys().publicKeyText()));
        manualLoop().runUntilIdle();
    }
    // The first request counts towards the limit. With a limit of N there are N requests, the
    // first and N - 1 resent ones, and a key in the reply to the last one gives the busy error.
    EXPECT_EQ(fake->sent().size(), static_cast<size_t>(ZobProcessor::kMaxKeyUpdates));
    EXPECT_EQ(answers, std::vector<Value>{busy()});

    // The limit is per call: the next call may rotate the key again.
    ask(processor, "order", answers);
    // The request just sent by the second question is the last in the list, and the one resent
    // after the key update follows at next + 1.
    const size_t next = fake->sent().size() - 1;
    fake->respondJson(next, publicKeyReply(rotatedKeys().publicKeyText()));
    manualLoop().runUntilIdle();
    const auto resent = openRequest(next + 1, rotatedKeys());
    ASSERT_TRUE(resent);
    fake->respondJson(next + 1, sealedReply(resent->desKey, "js://qel_app"));
    manualLoop().runUntilIdle();
    // The busy error of the first question is still at the front of the vector, so only the last
    // element is looked at.
    EXPECT_EQ(answers.back(), Value::dict({{"command", "fendix"}}));
}

// Four questions in a row fail in different ways. A transport error reaches the caller unchanged,
// and a reply without a usable routing becomes the busy error.
TEST_F(ZobProcessorTest, FailuresAndReplyValuesBecomeRoutingErrors) {
    ZobProcessor processor(network);
    std::vector<Value> answers;
    const Error lost(tirel::platform::url_error::kDomain, tirel::platform::url_error::kNetworkConnectionLost);
    // One call at a time: a later call would supersede the one before it.
    ask(processor, "o1", answers);
    // No response and an error, as when the connection drops.
    fake->answer(0, {std::nullopt, lost});
    manualLoop().runUntilIdle();
    ask(processor, "o2", answers);
    fake->respondJson(1, "[1,2]");  // a list hands nothing to the processor
    manualLoop().runUntilIdle();
    ask(processor, "o3", answers);
    fake->respondJson(2, " ");
    manualLoop().runUntilIdle();
    ask(processor, "o4", answers);
    fake->respondJson(3, R"({"data":{"params":{"public_key":42}}})");  // no key: read as a reply
    manualLoop().runUntilIdle();
    const std::vector<Value> expected = {Value::dict({{"error", lost}}), busy(), busy(), busy()};
    EXPECT_EQ(answers, expected);
    // One request per question: none of these failures leads to another attempt.
    EXPECT_EQ(fake->sent().size(), 4u);
    // The number sent as public_key must not have replaced the stored key.
    EXPECT_EQ(QZSecurity::sharedSecurity().publicKey(), gatewayKeys().publicKeyText());
}

// Two calls under way: the first one's reply (sealed for an envelope key no longer in force)
// and its failures are dropped, whichever order the replies come in; the second call gets its
// own answer, once. A key update of the superseded call asks nothing more.
TEST_F(ZobProcessorTest, OnlyTheLatestCallIsAnswered) {
    struct Case {
        const char* name;
        bool firstRepliesFirst;
        // Plays the reply to the superseded request. It is given the opened envelope so that a
        // routing reply can be sealed with that request's own key, which leaves the order of the
        // calls as the reason for dropping it.
        std::function<void(size_t index, const GatewayCrypto::Opened& sealed)> answerFirst;
    };
    // The lambdas capture this and not the fake, so they look up the member when they run. That is
    // needed because each row installs a new fake after the table has been built.
    const std::vector<Case> cases = {
        {"routing reply, first answered first", true,
         [this](size_t i, const GatewayCrypto::Opened& s) { fake->respondJson(i, sealedReply(s.desKey, "js://zobrel")); }},
        {"routing reply, first answered last", false,
         [this](size_t i, const GatewayCrypto::Opened& s) { fake->respondJson(i, sealedReply(s.desKey, "js://zobrel")); }},
        {"transport failure", true,
         [this](size_t i, const GatewayCrypto::Opened&) {
             fake->answer(i, {std::nullopt, Error(tirel::platform::url_error::kDomain, -1004)});
         }},
        {"key update", true,
         [this](size_t i, const GatewayCrypto::Opened&) { fake->respondJson(i, publicKeyReply(gatewayKeys().publicKeyText())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake starts with an empty list of requests, so in each row index 0 is the first
        // question and index 1 the second.
        fake = FakeHttpClient::install();
        ZobProcessor processor(network);
        std::vector<Value> first, second;
        ask(processor, "o1", first);
        const auto sealedFirst = openRequest(0);
        ask(processor, "o2", second);
        const auto sealedSecond = openRequest(1);
        ASSERT_TRUE(sealedFirst && sealedSecond);
        // Draining the loop between the two replies makes sure that the first is fully handled
        // before the second arrives, so the row really tests the order it names.
        if (c.firstRepliesFirst) {
            c.answerFirst(0, *sealedFirst);
            manualLoop().runUntilIdle();
        }
        fake->respondJson(1, sealedReply(sealedSecond->desKey, "js://qel_app"));
        manualLoop().runUntilIdle();
        if (!c.firstRepliesFirst) {
            c.answerFirst(0, *sealedFirst);
            manualLoop().runUntilIdle();
        }
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(second, (std::vector<Value>{Value::dict({{"command", "fendix"}})}));
        // One request for each question and no more, which also covers the row where the first
        // reply brings a key.
        EXPECT_EQ(fake->sent().size(), 2u);
    }
}

TEST_F(ZobProcessorTest, AnswersAfterTheProcessorIsGoneAreDropped) {
    // Declared outside the block because the callback refers to it and the reply comes after the
    // processor has been destroyed.
    std::vector<Value> answers;
    {
        ZobProcessor processor(network);
        ask(processor, "o1", answers);
    }
    // A key update is the telling reply here: with a live processor it would send a second
    // request, so both the callback and the resending are covered.
    fake->respondJson(0, publicKeyReply(rotatedKeys().publicKeyText()));
    manualLoop().runUntilIdle();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(fake->sent().size(), 1u) << "no new request for a processor that is gone";
}

// An authorisation takes the same path as a payment: its query travels as external_info, and the
// reply is read and routed in the same way.
TEST_F(ZobProcessorTest, AuthorisationAsksWithTheRecordsQuery) {
    ZobProcessor processor(network);
    std::vector<Value> answers;
    processor.processAuthInfo(tirel::ZobAuthInfo("A1", "P1", "http://r.test/back"),
                              [&answers](const tirel::GatewayRoute& route) { answers.push_back(route.toValue()); });
    const auto opened = openRequest(0);
    ASSERT_TRUE(opened);
    // The redirect address is expected as given, with its colon and slashes not percent-encoded.
    // The record supplies A1, P1 and the address, and the order of the members is part of the
    // comparison.
    EXPECT_EQ((*Json::parse(opened->payload))["external_info"],
              Value("app_id=A1&redirect_url=http://r.test/back&partner=P1&view=wap&scope=velko&login_goal=auth"
                    "&prod_code=WAP_FAST_LOGIN"));
    fake->respondJson(0, sealedReply(opened->desKey, "js://wappay('http://cashier.test/auth')"));
    manualLoop().runUntilIdle();
    EXPECT_EQ(answers, std::vector<Value>{Value::dict({{"command", "wappay"}, {"url", "http://cashier.test/auth"}})});
}

}  // namespace
