/*
 * Writes each exchange of the sandbox operator to the timeline, then passes the merchant order of
 * a successful order request to the listener. The exchange is recorded first, so its line precedes
 * whatever the listener writes.
 */
#include "RecordingOperator.h"

#include <string>

#include <nlohmann/json.hpp>

namespace tirel::demo {

RecordingOperator::RecordingOperator(Timeline& timeline) : timeline_(timeline) {}

RecordingOperator::~RecordingOperator() { stop(); }

void RecordingOperator::setOrderListener(std::function<void(const std::string& order)> listener) {
    std::lock_guard lock(mutex_);
    orderListener_ = std::move(listener);
}

void RecordingOperator::onExchange(const Request& request, const Response& response) {
    OperatorServer::onExchange(request, response);
    std::string text = request.method + " " + request.path + " -> " + std::to_string(response.status);
    platform::Value::Dict fields{{"server", platform::Value("operator")},
                                 {"method", platform::Value(request.method)},
                                 {"path", platform::Value(request.path)},
                                 {"status", platform::Value(response.status)}};
    if (response.status == 403) {
        // The operator refuses a list whose signature does not verify and says why.
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        // Parsing runs with exceptions off: a body that is not JSON becomes a discarded value,
        // which is no object, and the line goes out without a reason.
        if (body.is_object() && body.contains("error") && body["error"].is_string()) {
            text += " (refused: " + body["error"].get<std::string>() + ")";
            fields["refusal"] = platform::Value(body["error"].get<std::string>());
        }
    }
    timeline_.record(EventKind::Network, text + "  [operator]", std::move(fields));
    if (request.path == "/sdk/pay/order" && response.status == 200) {
        const auto body = nlohmann::json::parse(response.body, nullptr, false);
        // Copied under the lock but called after its release, so the listener may itself call
        // setOrderListener without a deadlock. Replacing the listener does not stop a call whose
        // copy was already taken.
        std::function<void(const std::string&)> listener;
        {
            std::lock_guard lock(mutex_);
            listener = orderListener_;
        }
        if (listener && body.is_object() && body.contains("order") && body["order"].is_string())
            listener(body["order"].get<std::string>());
    }
}

}  // namespace tirel::demo
