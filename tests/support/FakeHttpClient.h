#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/net/HttpClient.h>

namespace tirel::testing {

// An HTTP client that sends nothing: it records each request and lets the test answer it; a
// response body over maxBodyBytes() is answered with the limit's error, as a real client would.
// The answer is posted to the current platform's run loop, as a real transport would, so it
// runs on the test's next runUntilIdle()/advance(). Run-loop thread only.
class FakeHttpClient : public platform::HttpClient {
public:
    struct Sent {
        platform::HttpRequest request;
        Callback callback;
        bool answered = false;
    };

    std::shared_ptr<platform::HttpRequestHandle> send(platform::HttpRequest request, Callback callback) override;
    // Not used by the code under test; answers with a transport error at once.
    platform::HttpOutcome sendSync(const platform::HttpRequest& request) override;

    const std::vector<Sent>& sent() const { return sent_; }
    size_t unanswered() const;
    // Posts the outcome to request `index`; a request is answered at most once (false otherwise).
    bool answer(size_t index, platform::HttpOutcome outcome);
    // A response with the status, the "Content-Type" (none when absent) and the body.
    bool respond(size_t index, int status, const std::optional<std::string>& contentType, std::string body);
    // A 200 "application/json" response with the body.
    bool respondJson(size_t index, std::string body);

    // Installs a fresh fake as the current platform's HTTP client and returns it.
    static std::shared_ptr<FakeHttpClient> install();

private:
    std::vector<Sent> sent_;
};

}  // namespace tirel::testing
