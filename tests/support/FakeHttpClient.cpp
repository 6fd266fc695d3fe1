/*
 * Stands in for the network: send() stores each request with its callback, and the test completes
 * it later by its index in sending order. The respond functions build an outcome and pass it to
 * answer(), the one place that marks a request answered and posts its callback. Entries are not
 * removed, so an index stays valid.
 */
#include "tests/support/FakeHttpClient.h"

#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include "tests/support/TestPlatform.h"

namespace tirel::testing {

namespace {
class NoHandle : public platform::HttpRequestHandle {
public:
    // Cancelling has no effect here: the request still counts as unanswered, and answering it
    // still runs its callback.
    void cancel() override {}
};
}  // namespace

std::shared_ptr<platform::HttpRequestHandle> FakeHttpClient::send(platform::HttpRequest request, Callback callback) {
    sent_.push_back({std::move(request), std::move(callback), false});
    return std::make_shared<NoHandle>();
}

platform::HttpOutcome FakeHttpClient::sendSync(const platform::HttpRequest&) {
    return {std::nullopt, platform::Error(platform::url_error::kDomain, platform::url_error::kUnknown)};
}

size_t FakeHttpClient::unanswered() const {
    size_t count = 0;
    for (const auto& s : sent_) count += s.answered ? 0 : 1;
    return count;
}

bool FakeHttpClient::answer(size_t index, platform::HttpOutcome outcome) {
    if (index >= sent_.size() || sent_[index].answered) return false;
    // Set before the posted task runs, so a second answer in between is refused.
    sent_[index].answered = true;
    // A copy, because the callback may send another request, and the growth of sent_ could move
    // the stored one while it runs.
    auto callback = sent_[index].callback;
    platform::Platform::current()->runLoop().post(
        [callback = std::move(callback), outcome = std::move(outcome)] { callback(outcome); });
    return true;
}

bool FakeHttpClient::respond(size_t index, int status, const std::optional<std::string>& contentType,
                             std::string body) {
    // As a real client would, it refuses a body over its limit.
    if (body.size() > maxBodyBytes()) return answer(index, {std::nullopt, bodyTooLargeError(maxBodyBytes())});
    platform::HttpResponse response;
    response.status = status;
    if (contentType) response.headers.emplace_back("Content-Type", *contentType);
    response.body = std::move(body);
    // An index out of range is only skipped here; answer() then returns false for it.
    if (index < sent_.size()) response.url = sent_[index].request.url;
    return answer(index, {std::move(response), std::nullopt});
}

bool FakeHttpClient::respondJson(size_t index, std::string body) {
    return respond(index, 200, std::string("application/json"), std::move(body));
}

std::shared_ptr<FakeHttpClient> FakeHttpClient::install() {
    auto fake = std::make_shared<FakeHttpClient>();
    replaceServices([&](platform::Platform::Services& services) { services.httpClient = fake; });
    return fake;
}

}  // namespace tirel::testing
