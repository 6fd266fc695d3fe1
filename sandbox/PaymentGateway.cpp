/*
 * Plays the payment service: /gateway.do opens a sealed request, checks it and answers with a
 * command sealed under the client's own key, and /cashier.html serves a page that pays or cancels
 * a trade. A client whose envelope was sealed with another public key is given the gateway's key
 * instead, so that its next envelope can be opened. Problems are collected along the way; the
 * answer names the first and the record keeps them all. The setters change config_ under mutex_,
 * and a gateway request works from one copy of it, so a change in mid-request does not mix two
 * settings. A configured fault is applied to the answer last, or while it is being sealed.
 */
#include <tirel/sandbox/PaymentGateway.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/Html.h"
#include <tirel/platform/foundation/Percent.h>
#include "platform/foundation/Text.h"
#include "sandbox/GatewayCrypto.h"
#include <tirel/sdk/settings.h>

namespace tirel::sandbox {

namespace {

using nlohmann::json;

// In seconds; setDelay() clamps to it, so a single request cannot be held longer than this.
constexpr double kMaxDelay = 10.0;
constexpr std::string_view kKeyAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

// The member of an object, or nullptr (nlohmann's const operator[] must not see a missing key).
const json* member(const json& object, const char* key) {
    // Also accepts a value that is no object, so lookups can be chained on unchecked input. The
    // pointer returned leads into the object and is valid only as long as that lives unchanged.
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Takes the result of member() directly: a missing member is null and counts as no text.
bool isText(const json* value) { return value && value->is_string(); }

// A missing member, one of another type and a different text give the same message, such as:
// "data" "api_version" is not "4.0.2".
void expectText(const json& object, const char* key, const std::string& expected, const char* where,
                std::vector<std::string>& problems) {
    const json* value = member(object, key);
    if (!isText(value) || value->get<std::string>() != expected)
        problems.push_back(std::string(where) + " \"" + key + "\" is not \"" + expected + "\"");
}

// Apart from a payload that is no object, a problem does not end the checks, so one request can
// report several.
void checkPayload(const std::string& text, const std::string& appKey, std::vector<std::string>& problems) {
    const json payload = json::parse(text, nullptr, false);
    if (!payload.is_object()) {
        problems.push_back("the payload is not a JSON object");
        return;
    }
    const json* action = member(payload, "action");
    // Compares whole objects: the order of the members does not matter, but an extra member makes
    // them unequal.
    if (!action || *action != json{{"type", "cashier"}, {"method", "main"}})
        problems.push_back("the payload's \"action\" is not {\"type\":\"cashier\",\"method\":\"main\"}");
    // An empty text passes here, unlike the user agent below.
    if (!isText(member(payload, "external_info"))) problems.push_back("the payload has no text \"external_info\"");
    const json* userAgent = member(payload, "user_agent");
    if (!isText(userAgent) || userAgent->get<std::string>().empty())
        problems.push_back("the payload has no \"user_agent\"");
    expectText(payload, "app_key", appKey, "the payload's", problems);
    const json* clientKey = member(payload, "new_client_key");
    // The type is tested first, because get() would throw on a member that is not a string.
    if (!isText(clientKey) || clientKey->get<std::string>().size() != 10 ||
        clientKey->get<std::string>().find_first_not_of(kKeyAlphabet) != std::string::npos)
        problems.push_back("the payload's \"new_client_key\" is not 10 digits and lower-case letters");
    // The member may be absent, but if present it has to be a text that is not empty.
    if (const json* tid = member(payload, "tid"); tid && (!tid->is_string() || tid->get<std::string>().empty()))
        problems.push_back("the payload's \"tid\" is not a text");
    // Absence is how a client says no: an explicit false, a 1 or the text "true" is reported.
    if (const json* fendix = member(payload, "has_qel_app"); fendix && *fendix != json(true))
        problems.push_back("the payload's \"has_qel_app\" is not true");
}

const char* describe(GatewayCrypto::Failure failure) {
    // Without a default branch a compiler can warn when a new failure is added; the return after
    // the switch serves values outside the enumeration. KeyNotOpened does not get here from
    // serveGateway(), which answers it with the public key.
    switch (failure) {
        case GatewayCrypto::Failure::Malformed: return "the envelope is malformed";
        case GatewayCrypto::Failure::KeyNotOpened: return "the envelope's key was sealed with another public key";
        case GatewayCrypto::Failure::BadDesKey: return "the envelope's key is not 24 digits and lower-case letters";
        case GatewayCrypto::Failure::BodyNotOpened: return "the envelope's body does not open with its key";
    }
    return "the envelope is malformed";
}

// Breaks stand between lines and not after the last: 130 characters become lines of 64, 64 and 2
// with two breaks, and a text of up to 64 stays as it is.
std::string breakLines(const std::string& text) {
    std::string out;
    for (size_t offset = 0; offset < text.size(); offset += 64) {
        if (offset) out += "\r\n";
        out += text.substr(offset, 64);
    }
    return out;
}

// A JSON string literal that is also safe inside an HTML script element.
std::string scriptString(const std::string& text) {
    std::string literal = json(text).dump();
    std::string safe;
    for (char c : literal) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return safe;
}

// Leaves the body element open; serveCashier() adds the content and the closing tags.
constexpr std::string_view kCashierHead = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,user-scalable=0">
<title>Zobrel cashier</title>
<style>
body{margin:0;padding:24px;font-family:sans-serif;font-size:15px;text-align:center}
button{display:block;width:80%;margin:10px auto;padding:10px;font-size:15px;border:1px solid #ccc;background:#fff}
button.primary{background:#1677ff;color:#fff;border-color:#1677ff}
</style>
</head>
<body>
<h1>Zobrel cashier</h1>
)HTML";

}  // namespace

// The gateway's crypto under its own name, so that its public header need not name it.
struct PaymentGateway::Crypto : GatewayCrypto {};

// The settings are read once, here; later changes to them reach this gateway only through
// setExpectedAppKey() and setServiceQuitUrl(). The command starts as the wallet's.
PaymentGateway::PaymentGateway() : crypto_(std::make_unique<Crypto>()) {
    const auto& sdk = ::tirel::Settings::shared();
    config_.command = walletCommand();
    config_.appKey = sdk.paymentAppKey;
    config_.quitUrl = sdk.serviceQuitUrl();
    addRoute("POST", "/gateway.do", [this](const Request& q, Response& r) { serveGateway(q, r); });
    addRoute("GET", "/cashier.html", [this](const Request& q, Response& r) { serveCashier(q, r); });
}

// Stops serving while crypto_, config_ and mutex_ still exist, since the handlers use them through
// this. The destructor is defined here also because unique_ptr needs the complete Crypto type to
// delete it.
PaymentGateway::~PaymentGateway() { stop(); }

// The crypto may have failed to set up, which the constructor does not report; ask here before
// relying on the gateway.
bool PaymentGateway::ready() const { return crypto_->ok(); }

std::string PaymentGateway::publicKeyText() const { return crypto_->publicKeyText(); }

std::string PaymentGateway::gatewayUrl() const { return baseUrl() + "/gateway.do"; }

// The text is not checked: it goes as given into the "name" of the sealed reply.
void PaymentGateway::setCommand(const std::string& text) {
    std::lock_guard lock(mutex_);
    config_.command = text;
}

void PaymentGateway::setFault(Fault fault) {
    std::lock_guard lock(mutex_);
    config_.fault = fault;
}

// A negative value becomes 0, which means no pause at all, and 30 becomes 10.
void PaymentGateway::setDelay(double seconds) {
    std::lock_guard lock(mutex_);
    config_.delay = std::clamp(seconds, 0.0, kMaxDelay);
}

void PaymentGateway::setResDataLineBreaks(bool on) {
    std::lock_guard lock(mutex_);
    config_.lineBreaks = on;
}

void PaymentGateway::setExpectedAppKey(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    config_.appKey = appKey;
}

void PaymentGateway::setServiceQuitUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    config_.quitUrl = url;
}

std::vector<PaymentGateway::RecordedRequest> PaymentGateway::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t PaymentGateway::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// Returns a copy, so a handler can keep using it through a long delay without holding the lock.
PaymentGateway::Config PaymentGateway::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

std::string PaymentGateway::walletCommand() { return "js://zobrel"; }

std::string PaymentGateway::fendixCommand() { return "js://qel_app"; }

// Nothing is escaped, so an apostrophe in the address would end its argument early. An empty
// prefix is not the same as none: it still adds a second argument, ''.
std::string PaymentGateway::wappayCommand(const std::string& url, const std::optional<std::string>& returnPrefix) {
    if (!returnPrefix) return "js://wappay('" + url + "')";
    return "js://wappay('" + url + "','" + *returnPrefix + "')";
}

// The last two arguments are commands themselves, quoted as texts: a download of the given
// address, and exit. The parts are inserted unescaped, so none may contain an apostrophe.
std::string PaymentGateway::confirmCommand(const std::string& title, const std::string& message,
                                           const std::string& ok, const std::string& cancel,
                                           const std::string& downloadUrl) {
    return "js://confirm('" + title + "','" + message + "','" + ok + "','" + cancel + "','js://download(" +
           downloadUrl + ")','js://exit')";
}

std::string PaymentGateway::updateCommand(const std::string& tid, const std::string& clientKey,
                                          const std::string& next) {
    return "js://update('terminal','" + tid + "','" + clientKey + "');" + next;
}

std::string PaymentGateway::cashierUrlFor(const std::string& trade) const {
    return baseUrl() + "/cashier.html?trade=" + platform::Percent::escapeComponent(trade);
}

// The result is a small parameter list of its own. Escaping it as a whole keeps its "&" and "="
// from being read as part of the outer address.
std::string PaymentGateway::cashierPayAddressFor(const std::string& trade) {
    return "sdklite://h5quit?end_code=9000&memo=paid&result=" +
           platform::Percent::escapeComponent("trade_no=\"" + trade + "\"&success=\"true\"");
}

std::string PaymentGateway::cashierCancelAddress() const { return config().quitUrl; }

void PaymentGateway::serveGateway(const Request& request, Response& response) {
    const Config config = this->config();
    RecordedRequest record;
    record.body = request.body;
    record.contentType = request.header("Content-Type");
    auto& problems = record.problems;
    // An exact comparison: the same type followed by a parameter is reported as well.
    if (record.contentType != "application/octet-stream")
        problems.push_back("the request's Content-Type is not application/octet-stream");

    // The request document.
    std::optional<std::string> envelope;
    // A body that is not JSON gives a discarded value instead of an exception; member() then finds
    // no "data" in it.
    const json document = json::parse(request.body, nullptr, false);
    const json* data = member(document, "data");
    if (!data || !data->is_object()) {
        problems.push_back("the body is not a JSON object with the object \"data\"");
    } else {
        expectText(*data, "namespace", "com.zobrel.mobilecashier", "\"data\"", problems);
        expectText(*data, "api_name", "com.zobrel.mcpay", "\"data\"", problems);
        expectText(*data, "api_version", "4.0.2", "\"data\"", problems);
        // Missing "params" is not a problem in itself: the envelope stays empty, and an otherwise
        // correct request is answered with the public key.
        if (const json* params = member(*data, "params")) {
            const json* sealed = member(*params, "req_data");
            if (isText(sealed))
                envelope = sealed->get<std::string>();
            else
                problems.push_back("\"params\" has no text \"req_data\"");
            // Once "params" exists the flag is required, and it has to be the JSON value false,
            // not a text or a 0.
            if (const json* gzip = member(*params, "gzip"); !gzip || *gzip != json(false))
                problems.push_back("\"params\" \"gzip\" is not false");
        }
    }

    // The envelope. One the gateway cannot open, or none at all (the client could not seal),
    // is answered with the gateway's key.
    std::optional<GatewayCrypto::Opened> opened;
    bool answerKey = false;
    if (envelope) {
        auto result = crypto_->openEnvelope(*envelope);
        if (result.opened)
            opened = std::move(result.opened);
        else if (result.failure == GatewayCrypto::Failure::KeyNotOpened)
            answerKey = true;
        else
            problems.push_back(describe(result.failure));
    } else if (problems.empty()) {
        // Only a request without other problems gets the key; one with problems is answered with
        // the first of them.
        answerKey = true;
    }
    if (opened) {
        // Recorded before the checks, so a payload that fails them can still be inspected.
        record.envelopeOpened = true;
        record.payload = opened->payload;
        checkPayload(opened->payload, config.appKey, problems);
    }

    // The lock is not held during the pause, so setters and other requests go on. pause() returns
    // false when the gateway is being stopped, and without a delay it is not called.
    const bool stopped = config.delay > 0 && !pause(config.delay);
    response.contentType = "application/json";
    if (stopped) {
        response.status = 503;
        response.body = json{{"error", "the gateway is stopping"}}.dump();
        record.answer = "error";
    } else if (!problems.empty()) {
        response.status = 400;
        response.body = json{{"error", problems.front()}}.dump();
        record.answer = "error";
    } else if (answerKey || config.fault == Fault::AlwaysPublicKey) {
        response.body = json{{"data", {{"params", {{"public_key", crypto_->publicKeyText()}}}}}}.dump();
        record.answer = "public_key";
    } else {
        const std::string reply = json{{"form", {{"onload", {{"name", config.command}}}}}}.dump();
        // The opened envelope is certain to exist here: each path that leaves it empty has either
        // added a problem or set answerKey, and both were handled above.
        std::string sealed = GatewayCrypto::sealReply(opened->desKey, reply);
        if (config.fault == Fault::ResDataNotBase64) sealed = "%%not-base64%%";
        // Sealed correctly, but with a key the client does not have, so the failure shows when the
        // client opens it.
        if (config.fault == Fault::ResDataWrongKey) sealed = GatewayCrypto::sealReply(crypto_->randomDesKey(), reply);
        // Opens with the client's key, but the text inside is not JSON, so the failure shows one
        // step later.
        if (config.fault == Fault::PlainNotJson) sealed = GatewayCrypto::sealReply(opened->desKey, "form: onload");
        if (config.lineBreaks) sealed = breakLines(sealed);
        response.body = json{{"data", {{"params", {{"res_data", sealed}}}}}}.dump();
        record.answer = "res_data";
    }

    // Runs over whatever answer was chosen above, even a 400 or 503. The record's answer keeps the
    // earlier choice, so it can differ from what is sent.
    switch (config.fault) {
        case Fault::ServerError:
            response.status = 500;
            response.body = json{{"error", "internal error"}}.dump();
            break;
        case Fault::TextPlain: response.contentType = "text/plain"; break;
        case Fault::NoContentType: response.contentType.reset(); break;
        case Fault::EmptyBody:
            // Forces a success status, so that the empty body is the only thing wrong; NotJson
            // does the same.
            response.status = 200;
            response.body.clear();
            break;
        case Fault::NotJson:
            response.status = 200;
            response.body = "<html>the gateway is busy</html>";
            break;
        case Fault::ClosedConnection: response.dropConnection = true; break;
        // Half of the bytes remain, rounded down: 101 become 50, which cuts the JSON off in the
        // middle.
        case Fault::TruncatedBody: response.body.resize(response.body.size() / 2); break;
        // The length is given because the text contains a zero byte; without it the string would
        // end after two bytes.
        case Fault::Garbage: response.body = std::string("\xff\xfe\x00\x01garbage\x80\xc0", 14); break;
        case Fault::NotHttp: response.raw = "220 ready, no HTTP spoken here\r\n"; break;
        case Fault::OversizedBody: {
            const std::string padding = R"(,"padding":")";
            response.body.pop_back();  // the closing brace of the answer's object
            response.body += padding;
            // Makes the total exactly kOversizedBodyBytes and the body still valid JSON. For
            // {"a":1} the brace goes (6 bytes), the padding's opening adds 12, and the fill leaves
            // room for the 2 closing bytes. The limit has to exceed the answer's own size, or the
            // unsigned subtraction would wrap.
            response.body.append(kOversizedBodyBytes - response.body.size() - 2, 'x');
            response.body += "\"}";
            break;
        }
        // These need nothing here: None changes nothing, and the others took effect while the
        // answer was composed.
        case Fault::PlainNotJson:
        case Fault::None:
        case Fault::ResDataNotBase64:
        case Fault::ResDataWrongKey:
        case Fault::AlwaysPublicKey: break;
    }

    // Comes last, so a request still in its delay is not yet counted by requestCount().
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(record));
}

// If "trade=" occurs more than once the last one counts, and without it the trade is empty; the
// page is served either way.
void PaymentGateway::serveCashier(const Request& request, Response& response) {
    std::string trade;
    for (const std::string& piece : platform::Text::split(request.query, '&')) {
        if (piece.starts_with("trade=")) {
            trade = piece.substr(6);
            // A value that does not decode to UTF-8 is used as it arrived.
            trade = platform::Percent::decodeUtf8(trade).value_or(trade);
        }
    }
    std::string html(kCashierHead);
    // The trade goes into two contexts, each with its own escaping: HTML here, and a script
    // literal through scriptString() below.
    html += "<p>Trade <b>" + platform::Html::escapeAttribute(trade) + "</b></p>\n";
    html += "<button type=\"button\" class=\"primary\" id=\"pay\">Pay</button>\n";
    html += "<button type=\"button\" id=\"cancel\">Cancel</button>\n<script>\n";
    html += "var payAddress = " + scriptString(cashierPayAddressFor(trade)) + ";\n";
    html += "var quitAddress = " + scriptString(config().quitUrl) + ";\n";
    html += "document.getElementById('pay').onclick = function () { window.location.href = payAddress; };\n";
    html += "document.getElementById('cancel').onclick = function () { window.location.href = quitAddress; };\n";
    html += "</script>\n</body>\n</html>\n";
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(html);
}

}  // namespace tirel::sandbox
