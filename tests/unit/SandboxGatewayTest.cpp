// The sandbox payment gateway over plain HTTP, with its cryptography checked by an
// independent implementation (python3 and its cryptography package): requests are sealed
// there with the gateway's public key and the replies opened there.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/curl/CurlHttpClient.h"
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sdk/settings.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPlatform.h"

namespace {

using nlohmann::json;
using tirel::sandbox::PaymentGateway;

// The script takes the path of a JSON request and prints one JSON object. Sealing builds an
// envelope of two fields, each preceded by its length as eight hex digits: the RSA-encrypted key
// and the encrypted payload, both in base64. For a 1024-bit key the RSA block is 128 bytes, or 172
// base64 characters, so the envelope starts with 000000ac. Opening turns a failure in base64,
// padding or UTF-8 into an "error" member, so callers tell success by the presence of "plain".
constexpr const char* kEnvelopeTool = R"PY(
import base64, json, os, sys
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, modes
from cryptography.hazmat.primitives.serialization import load_der_public_key
from cryptography.hazmat.primitives import padding as blockpadding
try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES

ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz'

def des(key, data, encrypt):
    cipher = Cipher(TripleDES(key.encode()), modes.ECB())
    if encrypt:
        padder = blockpadding.PKCS7(64).padder()
        data = padder.update(data) + padder.finalize()
        worker = cipher.encryptor()
        return worker.update(data) + worker.finalize()
    worker = cipher.decryptor()
    plain = worker.update(data) + worker.finalize()
    unpadder = blockpadding.PKCS7(64).unpadder()
    return unpadder.update(plain) + unpadder.finalize()

request = json.load(open(sys.argv[1]))
if request['mode'] == 'seal':
    if request.get('foreign_key'):
        public = rsa.generate_private_key(public_exponent=65537, key_size=1024).public_key()
    else:
        public = load_der_public_key(base64.b64decode(request['public_key'], validate=True))
    sealed = []
    for payload in request['payloads']:
        key = ''.join(ALPHABET[b % 36] for b in os.urandom(24))
        k = base64.b64encode(public.encrypt(key.encode(), padding.PKCS1v15())).decode()
        b = base64.b64encode(des(key, payload.encode(), True)).decode()
        sealed.append({'envelope': '%08x%s%08x%s' % (len(k), k, len(b), b), 'des_key': key})
    print(json.dumps({'key_bits': public.key_size, 'exponent': public.public_numbers().e, 'sealed': sealed}))
else:
    try:
        data = base64.b64decode(''.join(request['res_data'].split()), validate=True)
        print(json.dumps({'plain': des(request['des_key'], data, False).decode()}))
    except Exception as error:
        print(json.dumps({'error': str(error)}))
)PY";

// Baseline that is answered with status 200. Tests that need a bad payload change a single member
// of it, so a refusal can be traced to that change. The app key is read from the shared settings
// rather than written out, which keeps both sides in step when it changes.
json validPayload() {
    return {{"action", {{"type", "cashier"}, {"method", "main"}}},
            {"external_info", "merchant_id=\"2000\"&trade_no=\"TS1\"&total_fee=\"6.00\""},
            {"user_agent", "(iPhone;iOS 8.1;zh_CN;;;;;WIFI;)(1)(zobrel sdk)"},
            {"app_key", tirel::Settings::shared().paymentAppKey},
            {"new_client_key", "a1b2c3d4e5"},
            {"has_qel_app", true}};
}

// Without an envelope the "params" member is left out altogether instead of being sent empty. The
// envelope goes in unchecked, so malformed ones can be posted too.
std::string document(const std::optional<std::string>& envelope) {
    json data = {{"namespace", "com.zobrel.mobilecashier"}, {"api_name", "com.zobrel.mcpay"}, {"api_version", "4.0.2"}};
    if (envelope) data["params"] = {{"req_data", *envelope}, {"gzip", false}};
    return json{{"data", data}}.dump();
}

class SandboxGateway : public ::testing::Test {
protected:
    // The order matters: the port is read after start(), because the client is built for it. A
    // fatal failure here makes the test framework skip the test body.
    void SetUp() override {
        ASSERT_TRUE(gateway.ready());
        ASSERT_TRUE(gateway.start());
        client = std::make_unique<httplib::Client>("127.0.0.1", gateway.port());
        // Five seconds bound a reply that does not come; the post then yields an empty result and
        // the test fails instead of hanging.
        client->set_read_timeout(5, 0);
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before python3 reads it.
        std::ofstream(dir / "envelope.py") << kEnvelopeTool;
    }

    // Runs the script once per call. Calls share request.json, which each one overwrites, so they
    // must follow one another. Parsing is told not to throw: output that is not an object records
    // a failure together with the script's stdout and stderr, and an empty object is returned.
    json tool(const json& request) {
        std::ofstream(dir / "request.json") << request.dump();
        const auto run =
            tirel::testing::runCommand({"python3", (dir / "envelope.py").string(), (dir / "request.json").string()});
        auto result = json::parse(run.out, nullptr, false);
        EXPECT_TRUE(result.is_object()) << run.out << run.err;
        return result.is_object() ? result : json::object();
    }

    // Seals each payload with the gateway's public key (or a key of the tool's own).
    json seal(const std::vector<std::string>& payloads, bool foreignKey = false) {
        // With foreignKey the script ignores the public key passed here and makes a pair whose
        // private half it drops, so nobody can open the result. Payloads are sealed in order, each
        // under a fresh 24-character key, so entry i of "sealed" belongs to payload i.
        return tool({{"mode", "seal"}, {"public_key", gateway.publicKeyText()}, {"foreign_key", foreignKey},
                     {"payloads", payloads}});
    }
    json open(const std::string& desKey, const std::string& resData) {
        return tool({{"mode", "open"}, {"des_key", desKey}, {"res_data", resData}});
    }

    // The result converts to false when no HTTP reply arrived, so tests check it before reading a
    // status or body through it.
    httplib::Result post(const std::string& body, const char* contentType = "application/octet-stream") {
        return client->Post("/gateway.do", body, contentType);
    }

    // Declared before the client and therefore destroyed after it.
    PaymentGateway gateway;
    std::unique_ptr<httplib::Client> client;
    tirel::testing::TempFolder folder{"tirel-gateway"};
    std::filesystem::path dir;
};

TEST_F(SandboxGateway, AnswersASealedRequestUnderItsKey) {
    const std::string command = PaymentGateway::updateCommand(
        "TID1", "CKEY1", PaymentGateway::wappayCommand(gateway.cashierUrlFor("TS1"), "myapp://back"));
    // The command has to be in place before the first post, since the opened answers are compared
    // with it below.
    gateway.setCommand(command);
    // Indented on purpose for the comparison further down: the recorded payload must equal this
    // text byte for byte, which a payload parsed and written out again in compact form would not.
    const std::string payload = validPayload().dump(4);
    const auto sealed = seal({payload});
    // A 1024-bit RSA key with exponent 65537 takes 162 bytes as a DER public key; 162 / 3 * 4
    // gives 216 base64 characters, which leaves no room for line breaks or a header.
    EXPECT_EQ(gateway.publicKeyText().size(), 216u);
    EXPECT_EQ(sealed["key_bits"], 1024);
    EXPECT_EQ(sealed["exponent"], 65537);

    // Both rounds post the same envelope, so one key opens both replies. The script removes
    // whitespace before its strict base64 decoding, so the broken-up text opens just like the
    // plain one.
    for (bool lineBreaks : {false, true}) {
        gateway.setResDataLineBreaks(lineBreaks);
        auto reply = post(document(sealed["sealed"][0]["envelope"].get<std::string>()));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << reply->body;
        EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");
        const auto answer = json::parse(reply->body, nullptr, false);
        ASSERT_TRUE(answer.contains("data") && answer["data"]["params"]["res_data"].is_string()) << reply->body;
        const std::string resData = answer["data"]["params"]["res_data"];
        // The search runs on the parsed JSON string, where escaped line breaks are real characters
        // again. A CR LF must be there exactly when the switch is on.
        EXPECT_EQ(resData.find("\r\n") != std::string::npos, lineBreaks);

        const auto opened = open(sealed["sealed"][0]["des_key"], resData);
        ASSERT_TRUE(opened.contains("plain")) << opened.dump();
        // The extra parentheses keep the preprocessor from splitting the macro argument at the
        // commas inside the braces.
        EXPECT_EQ(json::parse(opened["plain"].get<std::string>(), nullptr, false),
                  (json{{"form", {{"onload", {{"name", command}}}}}}));
    }

    // One record per post, in the order sent; the first is the round without line breaks.
    const auto recorded = gateway.requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_TRUE(recorded[0].envelopeOpened);
    EXPECT_EQ(recorded[0].payload, payload);
    EXPECT_TRUE(recorded[0].problems.empty());
    EXPECT_EQ(recorded[0].answer, "res_data");
    EXPECT_EQ(recorded[0].contentType, "application/octet-stream");
}

TEST_F(SandboxGateway, HandsOutItsKeyForRequestsItCannotOpen) {
    const auto foreign = seal({validPayload().dump()}, true);
    // Compared with the body as text, so member order and spacing count as well as the key itself.
    const std::string keyAnswer = json{{"data", {{"params", {{"public_key", gateway.publicKeyText()}}}}}}.dump();
    struct Case {
        const char* name;
        std::string body;
    };
    // Either way there is no payload to judge, and the reply is a 200 carrying the key, not an
    // error. The client can seal again with the key it gets.
    const std::vector<Case> cases = {
        {"sealed with another public key", document(foreign["sealed"][0]["envelope"].get<std::string>())},
        {"sent without params", document(std::nullopt)},
    };
    for (const auto& c : cases) {
        auto reply = post(c.body);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, 200) << c.name;
        EXPECT_EQ(reply->body, keyAnswer) << c.name;
    }
    // The unopened flag sets these records apart from those of the AlwaysPublicKey fault, which
    // gives the same kind of answer although the envelope was opened.
    for (const auto& recorded : gateway.requests()) {
        EXPECT_FALSE(recorded.envelopeOpened);
        EXPECT_EQ(recorded.answer, "public_key");
    }
}

// Each case breaks one rule, which is why exactly one problem is expected per record. A new case
// that breaks two rules at once would not fit the check below.
TEST_F(SandboxGateway, RefusesRequestsThatBreakTheProtocol) {
    struct Case {
        const char* name;
        json payload;
        const char* contentType = "application/octet-stream";
    };
    std::vector<Case> cases;
    // Starts from a fresh valid payload on each call, so changes do not pile up from case to case.
    auto mutated = [](auto change) {
        json payload = validPayload();
        change(payload);
        return payload;
    };
    cases.push_back({"another action", mutated([](json& p) { p["action"]["method"] = "pay"; })});
    cases.push_back({"no user agent", mutated([](json& p) { p.erase("user_agent"); })});
    cases.push_back({"wrong app key", mutated([](json& p) { p["app_key"] = "1"; })});
    // Nine characters, one fewer than the ten of the valid payload.
    cases.push_back({"short client key", mutated([](json& p) { p["new_client_key"] = "a1b2c3d4e"; })});
    cases.push_back({"has_qel_app false", mutated([](json& p) { p["has_qel_app"] = false; })});
    cases.push_back({"external_info not text", mutated([](json& p) { p["external_info"] = 1; })});
    // A list has none of the expected members, yet it must count as one problem and not as one for
    // each missing member.
    cases.push_back({"payload a list", json::array({1, 2})});
    // The payload is valid here; what is refused is the content type of the HTTP request.
    cases.push_back({"JSON labelled as JSON", validPayload(), "application/json"});

    std::vector<std::string> payloads;
    for (const auto& c : cases) payloads.push_back(c.payload.dump());
    // All payloads go through a single script run, which saves starting python3 for each case;
    // results are matched by index.
    const auto sealed = seal(payloads);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto reply = post(document(sealed["sealed"][i]["envelope"].get<std::string>()), cases[i].contentType);
        ASSERT_TRUE(reply) << cases[i].name;
        EXPECT_EQ(reply->status, 400) << cases[i].name;
    }
    // Taken before the posts further down add records of their own. The size check guards the
    // indexing in the loop.
    const auto recorded = gateway.requests();
    ASSERT_EQ(recorded.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(recorded[i].problems.size(), 1u) << cases[i].name;
        EXPECT_EQ(recorded[i].answer, "error") << cases[i].name;
    }

    // The optional members may be left out.
    json minimal = validPayload();
    // Leaving the member out differs from sending false: false is refused above, absence is
    // accepted.
    minimal.erase("has_qel_app");
    auto reply = post(document(seal({minimal.dump()})["sealed"][0]["envelope"].get<std::string>()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;

    // A broken envelope: lengths that do not add up.
    reply = post(document("000000ac" + std::string(172, 'A') + "00000010" + std::string(12, 'A')));
    // The first prefix, 0xac, is 172 and matches the 172 characters after it. The second, 0x10,
    // promises 16 while 12 follow. Such an envelope is an error with status 400, unlike one under
    // a foreign key, which is answered with the public key.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
}

TEST_F(SandboxGateway, InjectsFaultsIntoItsAnswers) {
    const auto sealed = seal({validPayload().dump()});
    // One envelope serves every fault, so the same key is tried on each sealed answer.
    const std::string body = document(sealed["sealed"][0]["envelope"].get<std::string>());
    const std::string desKey = sealed["sealed"][0]["des_key"];
    using Fault = PaymentGateway::Fault;
    struct Case {
        Fault fault;
        bool transportFailure;
        int status;
        std::optional<std::string> contentType;  // nothing: no header at all
        const char* bodyKind;                    // "res_data", "public_key", "empty", "not json", "error"
        // Matters for the "res_data" kind alone: it tells whether the sealed text can be opened
        // with the request's own key.
        bool resDataOpens = false;
    };
    // The last two res_data faults look like a normal reply at the HTTP level, with the same
    // status, type and JSON shape. They differ from it just in the attempt to open the text.
    const std::vector<Case> cases = {
        {Fault::None, false, 200, "application/json", "res_data", true},
        {Fault::ServerError, false, 500, "application/json", "error"},
        {Fault::TextPlain, false, 200, "text/plain", "res_data", true},
        {Fault::NoContentType, false, 200, std::nullopt, "res_data", true},
        {Fault::EmptyBody, false, 200, "application/json", "empty"},
        {Fault::NotJson, false, 200, "application/json", "not json"},
        {Fault::ResDataNotBase64, false, 200, "application/json", "res_data", false},
        {Fault::ResDataWrongKey, false, 200, "application/json", "res_data", false},
        {Fault::ClosedConnection, true, 0, std::nullopt, ""},
        {Fault::AlwaysPublicKey, false, 200, "application/json", "public_key"},
    };
    for (const auto& c : cases) {
        const auto name = ::testing::Message() << "fault " << static_cast<int>(c.fault);
        gateway.setFault(c.fault);
        auto reply = post(body);
        // No HTTP reply exists in this case, so there is no status, header or body to look at.
        if (c.transportFailure) {
            EXPECT_FALSE(reply) << name;
            continue;
        }
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->status, c.status) << name;
        // Presence is checked on its own because reading a missing header gives an empty string,
        // the same as a header without a value.
        EXPECT_EQ(reply->has_header("Content-Type"), c.contentType.has_value()) << name;
        if (c.contentType) {
            EXPECT_EQ(reply->get_header_value("Content-Type"), *c.contentType) << name;
        }

        const std::string kind = c.bodyKind;
        // An unparsable body gives a discarded value instead of an exception, which the "empty"
        // and "not json" cases rely on.
        const auto answer = json::parse(reply->body, nullptr, false);
        if (kind == "empty") {
            EXPECT_TRUE(reply->body.empty()) << name;
        } else if (kind == "not json") {
            EXPECT_TRUE(answer.is_discarded()) << name;
        } else if (kind == "error") {
            EXPECT_TRUE(answer.contains("error")) << name;
        } else if (kind == "public_key") {
            EXPECT_EQ(answer["data"]["params"]["public_key"], gateway.publicKeyText()) << name;
        } else {
            ASSERT_TRUE(answer["data"]["params"]["res_data"].is_string()) << name;
            EXPECT_EQ(open(desKey, answer["data"]["params"]["res_data"]).contains("plain"), c.resDataOpens) << name;
        }
    }
    // Every request was read and recorded, whatever became of its answer.
    EXPECT_EQ(gateway.requestCount(), cases.size());
    // This covers the dropped connection and the forced public key too: a fault changes the
    // answer, not the reading of the request.
    for (const auto& recorded : gateway.requests()) EXPECT_TRUE(recorded.envelopeOpened);
}

// The two faults below the HTTP level, as the platform's libcurl client sees them.
TEST_F(SandboxGateway, TransportFaultsReachLibcurl) {
    const std::string body = document(seal({validPayload().dump()})["sealed"][0]["envelope"].get<std::string>());
    tirel::platform::CurlHttpClient curl(tirel::testing::manualLoop());
    tirel::platform::HttpRequest request;
    request.method = "POST";
    request.url = gateway.gatewayUrl();
    request.headers = {{"Content-Type", "application/octet-stream"}};
    request.body = body;
    request.timeout = 5;

    // The missing header must arrive as missing, without a default type filled in, and the body
    // must still be readable.
    gateway.setFault(PaymentGateway::Fault::NoContentType);
    const auto unlabelled = curl.sendSync(request);
    ASSERT_TRUE(unlabelled.response);
    EXPECT_EQ(unlabelled.response->status, 200);
    EXPECT_FALSE(unlabelled.response->header("Content-Type"));
    EXPECT_TRUE(json::parse(unlabelled.response->body, nullptr, false).contains("data"));

    gateway.setFault(PaymentGateway::Fault::ClosedConnection);
    const auto dropped = curl.sendSync(request);
    // A dropped connection gives an error and no response. The error's domain lets callers tell it
    // from a reply with a failing HTTP status.
    EXPECT_FALSE(dropped.response);
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->domain, tirel::platform::url_error::kDomain);
}

TEST_F(SandboxGateway, HoldsAnswersBackAndStopsWhileHolding) {
    const std::string body = document(seal({validPayload().dump()})["sealed"][0]["envelope"].get<std::string>());
    // The delay is in seconds, so 0.3 is the 300 ms checked below. Only a lower bound is tested,
    // since a busy machine may take longer, and the steady clock ignores changes to the system
    // time.
    gateway.setDelay(0.3);
    const auto start = std::chrono::steady_clock::now();
    auto reply = post(body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // A client that gives up before the answer: the gateway must neither die writing to the
    // closed connection nor keep stop() waiting for the rest of the delay.
    gateway.setDelay(1000);
    // 200000 microseconds are 0.2 s, so the client gives up while nearly all of the 1000 s delay
    // is still to come.
    client->set_read_timeout(0, 200000);
    EXPECT_FALSE(post(body));
    const auto stopping = std::chrono::steady_clock::now();
    gateway.stop();
    // Three seconds leave room for a slow shutdown but are far from the rest of the delay, so a
    // stop() that waited it out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(3));
    EXPECT_FALSE(gateway.isRunning());
}

TEST_F(SandboxGateway, ServesTheCashierPage) {
    gateway.setServiceQuitUrl("http://m.example/?action=h5quit");
    // The escapes decode to T<b>1, a trade number containing markup. The page must show it as
    // T&lt;b&gt;1, while the pay address is built from the decoded number.
    auto page = client->Get("/cashier.html?trade=T%3Cb%3E1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("Trade <b>T&lt;b&gt;1</b>"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("\"" + PaymentGateway::cashierPayAddressFor("T<b>1") + "\""), std::string::npos);
    EXPECT_NE(page->body.find("\"http://m.example/?action=h5quit\""), std::string::npos);
    // The address set at the start serves both as the page's link and as the reported cancel
    // address.
    EXPECT_EQ(gateway.cashierCancelAddress(), "http://m.example/?action=h5quit");

    // The pay address is one the web cashier can read: its result is a single escaped value.
    const std::string pay = PaymentGateway::cashierPayAddressFor("T1");
    EXPECT_TRUE(pay.starts_with("sdklite://h5quit?end_code=9000&memo=paid&result=")) << pay;
    // Adding 7 skips "result=" itself. An equals sign, quote, angle bracket or space after that
    // point would mean that part of the value was left unescaped.
    EXPECT_EQ(pay.find_first_of("\"'<>= ", pay.find("result=") + 7), std::string::npos) << pay;
}

}  // namespace
