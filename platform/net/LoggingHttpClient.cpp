/*
 * Wraps another HTTP client and writes a debug line when a request goes out and another when its
 * outcome is in. With debug logging off, requests go straight to the inner client.
 */
#include "platform/net/LoggingHttpClient.h"

#include <chrono>
#include <string>
#include <utility>

#include <tirel/platform/foundation/Log.h>

#include "platform/foundation/LogAddress.h"

namespace tirel::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string requestLine(const HttpRequest& request) {
    return "http: " + request.method + " " + LogAddress::of(request.url);
}

// Gives for example "200, 512 bytes, 35 ms" after the arrow; the body's size is logged, not its
// content.
std::string outcomeLine(const std::string& request, const HttpOutcome& outcome, Clock::time_point started) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    std::string line = request + " -> ";
    if (outcome.response) {
        line += std::to_string(outcome.response->status) + ", " + std::to_string(outcome.response->body.size()) +
                " bytes";
    } else if (outcome.error) {
        line += "error " + outcome.error->domain + " " + std::to_string(outcome.error->code);
    } else {
        line += "no outcome";
    }
    return line + ", " + std::to_string(ms) + " ms";
}

}  // namespace

// Both pointers are used unchecked on each send, so neither may be null.
LoggingHttpClient::LoggingHttpClient(std::shared_ptr<HttpClient> inner, std::shared_ptr<Log> log)
    : inner_(std::move(inner)), log_(std::move(log)) {}

std::shared_ptr<HttpRequestHandle> LoggingHttpClient::send(HttpRequest request, Callback callback) {
    // Passed on before each request, since the limit is set on this wrapper but the inner client
    // does the receiving.
    inner_->setMaxBodyBytes(maxBodyBytes());
    if (!log_->isEnabled(Log::Level::Debug)) return inner_->send(std::move(request), std::move(callback));
    // Built before the request is moved into the inner client.
    std::string line = requestLine(request);
    log_->debug(line + " sent");
    // Captures the log itself and not `this`, so the outcome can still be logged after the wrapper
    // is gone.
    auto logged = [log = log_, line = std::move(line), started = Clock::now(),
                   callback = std::move(callback)](const HttpOutcome& outcome) {
        // Logged before the callback runs, so its work does not count in the time.
        log->debug(outcomeLine(line, outcome, started));
        if (callback) callback(outcome);
    };
    return inner_->send(std::move(request), std::move(logged));
}

HttpOutcome LoggingHttpClient::sendSync(const HttpRequest& request) {
    inner_->setMaxBodyBytes(maxBodyBytes());
    if (!log_->isEnabled(Log::Level::Debug)) return inner_->sendSync(request);
    const std::string line = requestLine(request);
    log_->debug(line + " sent, waiting");
    const auto started = Clock::now();
    HttpOutcome outcome = inner_->sendSync(request);
    log_->debug(outcomeLine(line, outcome, started));
    return outcome;
}

}  // namespace tirel::platform
