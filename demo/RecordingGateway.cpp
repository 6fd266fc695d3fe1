/*
 * Turns each exchange of the sandbox gateway into one timeline line, and for a successful POST
 * looks up the gateway's own record of the request to say how it was answered and how many
 * protocol problems it had.
 */
#include "RecordingGateway.h"

#include <string>

namespace tirel::demo {

namespace {

// Any other kind, an empty one included, reads as an error.
const char* describeAnswer(const std::string& answer) {
    if (answer == "public_key") return "its public key (the request was not sealed with it)";
    if (answer == "res_data") return "sealed commands";
    return "an error";
}

}  // namespace

RecordingGateway::RecordingGateway(Timeline& timeline) : timeline_(timeline) {}

RecordingGateway::~RecordingGateway() { stop(); }

void RecordingGateway::onExchange(const Request& request, const Response& response) {
    PaymentGateway::onExchange(request, response);
    std::string text = request.method + " " + request.path + " -> " + std::to_string(response.status);
    platform::Value::Dict fields{{"server", platform::Value("gateway")},
                                 {"method", platform::Value(request.method)},
                                 {"path", platform::Value(request.path)},
                                 {"status", platform::Value(response.status)}};
    if (request.method == "POST" && response.status >= 200 && response.status < 300) {
        // The gateway recorded this request (before answering it); find it by its body.
        const auto recorded = requests();
        // Newest first, so that of two requests with the same body the later one is taken. When no
        // body matches, the line is still recorded, only without the answer.
        for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
            if (it->body != request.body) continue;
            text += std::string(", answered with ") + describeAnswer(it->answer);
            fields["answer"] = platform::Value(it->answer);
            if (!it->problems.empty()) text += " (" + std::to_string(it->problems.size()) + " protocol problems)";
            break;
        }
    }
    timeline_.record(EventKind::Network, text + "  [gateway]", std::move(fields));
}

}  // namespace tirel::demo
