// The libcurl client against a scripted server on 127.0.0.1, driven through the ManualRunLoop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl/CurlHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::manualLoop;
using Clock = std::chrono::steady_clock;

// How long a held handler waits at most for release(); the tests release it long before.
constexpr auto kHoldLimit = std::chrono::seconds(5);
// How many requests must be in flight together before /gather answers.
constexpr int kGatherCount = 4;

// A loopback HTTP server whose routes the tests use; it records every request it sees.
// Handlers run on the server's threads. Arrivals at /hold and /gather post an empty task to the
// run loop, so that ManualRunLoop::waitFor() sees them at once.
class LoopbackServer {
public:
    // A copy of what the handler was given, because httplib's request object does not outlive the
    // handler.
    struct Seen {
        std::string method, path, body;
        httplib::Headers headers;  // names compared without letter case

        // The first value of that header; empty when there is none.
        std::string header(const std::string& name) const {
            // A missing header and an empty one look the same here; a test that must tell them
            // apart asks headers.count() instead.
            auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    // Registers the routes, binds, starts the server thread and then probes it, in that order: the
    // routes must be complete before the first request is matched. If binding fails, no thread
    // starts and ready() stays false.
    explicit LoopbackServer(ManualRunLoop& loop) : loop_(loop) {
        // One request per connection: a thread of the server's small pool must not sit on an
        // idle connection while other connections wait for a thread.
        server_.set_keep_alive_max_count(1);
        // Not recorded, so the constructor's own probe does not show up in seen() and the tests
        // count from zero.
        server_.Get("/ready",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
        // Returns the request's body and sends X-Order twice, which lets a test check that
        // repeated headers are kept, in their order.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_header("X-Order", "first");
            res.set_header("X-Order", "second");
            res.set_content(req.body, "text/plain; charset=utf-8");
        };
        server_.Get("/echo", echo);
        server_.Post("/echo", echo);
        server_.Put("/echo", echo);
        // A body of that many bytes, with its length stated, or chunked without a length.
        server_.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
        });
        server_.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const size_t total = std::stoul(req.matches[1]);
            // httplib calls this again and again until done(), and the lambda's own copy of sent
            // carries the progress. For /chunked/100001 it writes 24 pieces of 4096 bytes (98304)
            // and then one of 1697. Returning false gives the transfer up, as when the client has
            // closed the connection.
            res.set_chunked_content_provider("text/plain", [total, sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
                const std::string piece(std::min<size_t>(4096, total - sent), 'y');
                sent += piece.size();
                if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                if (sent == total) sink.done();
                return true;
            });
        });
        server_.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = std::stoi(req.matches[1]);
            res.set_content("status " + std::string(req.matches[1]), "text/plain");
        });
        // Counts down to zero: /redirect/5 answers 302 at 5, 4, 3, 2 and 1, and /redirect/0 gives
        // the final page, which makes five redirects and six requests.
        server_.Get(R"(/redirect/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const int left = std::stoi(req.matches[1]);
            if (left == 0) {
                res.set_header("X-Final", "yes");
                res.set_content("arrived", "text/plain");
                return;
            }
            res.status = 302;
            // Only the redirects carry this header, so finding it in a final response means that
            // headers of different hops were mixed.
            res.set_header("X-Hop", std::to_string(left));
            res.set_header("Location", "/redirect/" + std::to_string(left - 1));
        });
        server_.Get("/to-ftp", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 302;
            res.set_header("Location", "ftp://127.0.0.1:9/file");
        });
        // The number counts the requests of every recording route, not just this one. It is "hit
        // 1" when this is the first recorded request of the test.
        server_.Get("/count", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hit " + std::to_string(record(req)), "text/plain");
        });
        server_.Get("/hold", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock lock(mutex_);
            ++arrivals_;
            // Comes after the count has gone up, so the check that this wakes in waitFor() finds
            // the new value.
            loop_.post([] {});
            // Waiting gives up the mutex, which release() and arrivals() need. The time limit lets
            // the server thread go even if nobody releases it.
            changed_.wait_for(lock, kHoldLimit, [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        server_.Get("/gather", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock lock(mutex_);
            // inFlight_ is raised first and then compared: the third request to arrive while two
            // wait makes it 3 and lifts the maximum to at least 3.
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
            // Stays true once set, so the first four requests wait for each other and later ones
            // pass straight through. A client that sent one request at a time would leave each
            // waiting until the limit.
            if (inFlight_ >= kGatherCount) gathered_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, kHoldLimit, [this] { return gathered_ || released_; });
            // wait_for() returns with the mutex locked again, so this change is guarded like the
            // one above.
            --inFlight_;
            res.set_content(req.get_param_value("i"), "text/plain");
        });

        // The system picks a free port, so test programs running at the same time do not collide.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The destructor copes with this early return, as it stops the server only when the thread
        // was started.
        if (port_ <= 0) return;
        thread_ = std::thread([this] {
            // The client drops connections it gave up on; writing to them must not end the
            // test program. The server's own threads start from here and share the mask.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            server_.listen_after_bind();
        });
        // A request is only answered once the server loop runs, so after this stop() is safe.
        httplib::Client probe("127.0.0.1", port_);
        // True when an answer came, whatever its status; false when the probe could not connect or
        // got no reply.
        ready_ = static_cast<bool>(probe.Get("/ready"));
    }

    // Releases the handlers before stopping: the server thread waits for running handlers when it
    // ends, and one still held would delay join() until the hold limit.
    ~LoopbackServer() {
        release();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    bool ready() const { return ready_ && server_.is_running(); }
    std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }

    // Lets every held handler answer.
    void release() {
        // The flag changes under the mutex, so a handler cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Returns a copy, so the test can walk through it while server threads go on recording.
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    int maxInFlight() const {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }

private:
    // Returns how many requests the server has seen, this one included.
    int record(const httplib::Request& req) {
        // Takes the mutex itself, and std::mutex cannot be locked twice by one thread. That is why
        // /hold and /gather call record() before they lock.
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, req.body, req.headers});
        return static_cast<int>(seen_.size());
    }

    // Only a reference: the loop has to outlive the server, whose handlers post to it.
    ManualRunLoop& loop_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    bool ready_ = false;

    // Guards the members below, which the server's threads and the test's thread share. Mutable
    // because the const getters lock it as well.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    // arrivals_ counts requests to /hold and never falls; inFlight_ rises and falls with /gather,
    // and maxInFlight_ keeps its peak.
    int arrivals_ = 0, inFlight_ = 0, maxInFlight_ = 0;
    // Both are set once and not cleared again, so a server object serves for one gathering and one
    // release.
    bool gathered_ = false, released_ = false;
};

// A bound TCP socket on 127.0.0.1; listening or not. Closed on destruction.
class LoopbackSocket {
public:
    // The zeroed address asks the system for a free port, and getsockname() reads back which one
    // it gave. When a step fails port_ stays 0, so callers check port() before using it.
    explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        // Without this step the port remains taken by this socket but accepts nothing, which gives
        // a dependable refused connection.
        if (listening && ::listen(fd_, 4) != 0) return;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() {
        if (held_ >= 0) ::close(held_);
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptors a second time.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int port() const { return port_; }
    // Accepts one connection (waiting at most two seconds for it) and closes it unanswered,
    // or after writing `answer` once the request has come. With `halfClose` only the sending
    // side is shut after the answer; the connection stays open until this socket goes.
    bool acceptAndDrop(const std::string& answer = {}, bool halfClose = false) const {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 2000) != 1) return false;
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection < 0) return false;
        if (!answer.empty()) {
            pollfd request{connection, POLLIN, 0};
            char buffer[4096];
            // The request is read before the connection is closed, because closing a socket with
            // unread data can reset the connection and lose the answer. One read is enough for the
            // short requests used here. MSG_NOSIGNAL turns a vanished client into a failed send
            // rather than a SIGPIPE, which this thread does not block.
            if (::poll(&request, 1, 2000) == 1 && ::recv(connection, buffer, sizeof buffer, 0) > 0)
                (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Reached only with an answer to send, so halfClose has no effect on an empty one. If
            // the shutdown fails, the connection is closed in full below.
            if (halfClose && ::shutdown(connection, SHUT_WR) == 0) {
                held_ = connection;
                return true;
            }
        }
        ::close(connection);
        return true;
    }

private:
    int fd_;
    int port_ = 0;
    // Room for a single connection, so each socket is used for one half-close at most. Mutable
    // because acceptAndDrop() is const.
    mutable int held_ = -1;  // a half-closed connection
};

// What one request's callback received, and how often.
struct Delivery {
    // Counted rather than flagged, so that a second call of the callback shows up as 2.
    int calls = 0;
    HttpOutcome outcome;
    std::thread::id thread;
};

// googletest builds the fixture anew for each test, so each one starts with an empty record of
// requests, no release given and a client that has cached nothing.
class HttpClientTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test's body from running against a server that never came
    // up.
    void SetUp() override { ASSERT_TRUE(server.ready()); }

    HttpRequest get(const std::string& target) const {
        HttpRequest request;
        request.url = server.url(target);
        return request;
    }

    // Returns at once; the outcome lands in delivery when the loop runs the callback. The callback
    // shares ownership of delivery, so a late call still has somewhere to write.
    std::shared_ptr<HttpRequestHandle> start(HttpRequest request, const std::shared_ptr<Delivery>& delivery) {
        return client->send(std::move(request), [delivery](const HttpOutcome& outcome) {
            ++delivery->calls;
            delivery->outcome = outcome;
            delivery->thread = std::this_thread::get_id();
        });
    }

    // Sends the request and runs the loop until its callback ran.
    HttpOutcome fetch(HttpRequest request) {
        auto delivery = std::make_shared<Delivery>();
        start(std::move(request), delivery);
        // An expectation rather than an assertion, since a function that returns a value cannot
        // use ASSERT. If the wait times out, the caller gets an outcome with neither response nor
        // error, and its own check on one of them fails.
        EXPECT_TRUE(manualLoop().waitFor([&] { return delivery->calls > 0; }));
        EXPECT_EQ(delivery->calls, 1);
        return delivery->outcome;
    }

    LoopbackServer server{manualLoop()};  // declared first: outlives the client
    // Held by pointer so that a test can destroy the client halfway. Being declared last it is
    // also destroyed first, which ends its transfers before the server is joined.
    std::unique_ptr<CurlHttpClient> client = std::make_unique<CurlHttpClient>(manualLoop());
};

// Checks both directions of one POST: what the client makes of the answer, then what the server
// saw of the request.
TEST_F(HttpClientTest, SendsTheRequestAndReturnsTheResponse) {
    HttpRequest request = get("/echo");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"X-Client", "tirel"}};
    request.body = R"({"a":1})";

    HttpOutcome outcome = fetch(request);

    ASSERT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.error);
    const HttpResponse& response = *outcome.response;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"a":1})");
    EXPECT_EQ(response.url, request.url);
    // The server sent "text/plain; charset=utf-8"; mimeType() leaves out the parameters.
    EXPECT_EQ(response.mimeType(), "text/plain");
    std::vector<std::string> order;
    for (const auto& [name, value] : response.headers)
        if (name == "X-Order") order.push_back(value);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // Of several headers with one name header() gives the first, and it finds X-Order without
    // regard to letter case.
    EXPECT_EQ(response.header("x-order"), "first");

    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, R"({"a":1})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("X-Client"), "tirel");
    // Only gzip is asked for; the server used it and the body above arrived decoded.
    EXPECT_EQ(seen[0].header("Accept-Encoding"), "gzip");
    // The header still tells how the body travelled, although the body itself has been decoded.
    EXPECT_EQ(response.header("Content-Encoding"), "gzip");
}

// A POST without a body must still state a length of 0, while a GET without one states none. The
// PUT of "k=v" sets no type and is seen with the form type and a length of 3.
TEST_F(HttpClientTest, SendsBodiesWithTheirLengthTypeAndNoExpectation) {
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::string typeSent;       // empty: the request sets none
        std::string contentLength;  // empty: no such header
        std::string typeSeen;
    };
    const std::string large(1500000, 'x');  // large enough that libcurl would ask for 100-continue
    const std::vector<Case> cases = {
        {"POST", std::nullopt, "", "0", ""},
        {"POST", large, "application/octet-stream", "1500000", "application/octet-stream"},
        {"PUT", std::string("k=v"), "", "3", "application/x-www-form-urlencoded"},
        {"GET", std::nullopt, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " with " + std::to_string(c.body ? c.body->size() : 0) + " bytes");
        HttpRequest request = get("/echo");
        request.method = c.method;
        request.body = c.body;
        if (!c.typeSent.empty()) request.headers = {{"Content-Type", c.typeSent}};
        HttpOutcome outcome = fetch(request);
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->body, c.body.value_or(""));

        // The newest record belongs to this request: they run one after another, and the server
        // records each before it answers.
        const LoopbackServer::Seen last = server.seen().back();
        EXPECT_EQ(last.method, c.method);
        EXPECT_EQ(last.body, c.body.value_or(""));
        EXPECT_EQ(last.header("Content-Length"), c.contentLength);
        EXPECT_EQ(last.header("Content-Type"), c.typeSeen);
        // Counted, because header() would give an empty text for a missing header and for an empty
        // one.
        EXPECT_FALSE(last.headers.count("Expect"));
    }
}

// A 404 or 500 is an answer from the server, so it fills response and leaves error unset; error is
// kept for exchanges that gave no usable response.
TEST_F(HttpClientTest, EveryStatusIsAResponse) {
    for (int status : {200, 404, 500}) {
        SCOPED_TRACE(status);
        HttpOutcome outcome = fetch(get("/status/" + std::to_string(status)));
        ASSERT_TRUE(outcome.response);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.response->status, status);
        EXPECT_EQ(outcome.response->body, "status " + std::to_string(status));
    }
}

// Tests the limit from both sides: five redirects lead to the page, a sixth is an error.
TEST_F(HttpClientTest, FollowsUpToFiveRedirectsAndReportsTheFinalResponse) {
    HttpOutcome followed = fetch(get("/redirect/5"));
    ASSERT_TRUE(followed.response);
    EXPECT_EQ(followed.response->status, 200);
    EXPECT_EQ(followed.response->body, "arrived");
    // The address reported is the one that answered last, not the one asked for.
    EXPECT_EQ(followed.response->url, server.url("/redirect/0"));
    EXPECT_EQ(followed.response->header("X-Final"), "yes");
    EXPECT_FALSE(followed.response->header("X-Hop")) << "headers of the redirects leaked into the final response";
    EXPECT_FALSE(followed.response->header("Location"));

    // Six redirects would be needed to reach /redirect/0, one more than the client follows, so
    // there is an error and no 302 response.
    HttpOutcome tooMany = fetch(get("/redirect/6"));
    ASSERT_TRUE(tooMany.error);
    EXPECT_EQ(tooMany.error->domain, url_error::kDomain);
    EXPECT_EQ(tooMany.error->code, url_error::kHTTPTooManyRedirects);
    EXPECT_NE(tooMany.error->detail.find("redirected more than 5 times"), std::string::npos) << tooMany.error->detail;

    // Redirects stay on http and https.
    HttpOutcome toFtp = fetch(get("/to-ftp"));
    ASSERT_TRUE(toFtp.error);
    // The code speaks of the scheme and not of a failed connection, so the client turned the
    // address down before trying to reach port 9.
    EXPECT_EQ(toFtp.error->code, url_error::kUnsupportedURL);
}

TEST_F(HttpClientTest, TimesOutWithinItsLimitWithoutShowingTheQuery) {
    HttpRequest request = get("/hold?sign=SECRETSIGNATURE");
    request.timeout = 0.3;
    const auto began = Clock::now();
    HttpOutcome outcome = fetch(request);
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();

    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, url_error::kDomain);
    EXPECT_EQ(outcome.error->code, url_error::kTimedOut);
    // The description may end up in logs, so the query with its signature must not be part of it.
    EXPECT_EQ(outcome.error->description().find("SECRETSIGNATURE"), std::string::npos) << outcome.error->description();
    // The lower bound allows for a timer that fires slightly early. The upper one leaves room for
    // a slow machine and is still far below the server's hold limit.
    EXPECT_GE(elapsed, 0.28);
    EXPECT_LT(elapsed, 1.0);
}

TEST_F(HttpClientTest, ReportsConnectionFailures) {
    // Bound but not listening: the port belongs to this socket, so no other program can start
    // answering there during the test.
    LoopbackSocket notListening(false);
    ASSERT_GT(notListening.port(), 0);
    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(notListening.port()) + "/";
    HttpOutcome outcome = fetch(refused);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, url_error::kCannotConnectToHost);

    // The peer accepts, then closes the connection without an answer.
    LoopbackSocket dropping(true);
    ASSERT_GT(dropping.port(), 0);
    auto delivery = std::make_shared<Delivery>();
    HttpRequest lost;
    lost.url = "http://127.0.0.1:" + std::to_string(dropping.port()) + "/";
    start(lost, delivery);
    // The request is left unread, so the client may see a reset or a plain end of the connection;
    // both have to give the same code.
    ASSERT_TRUE(dropping.acceptAndDrop());
    ASSERT_TRUE(manualLoop().waitFor([&] { return delivery->calls > 0; }));
    ASSERT_TRUE(delivery->outcome.error);
    EXPECT_EQ(delivery->outcome.error->code, url_error::kNetworkConnectionLost);

    // A peer that answers, but not in HTTP: a bad server response, not an unsupported address.
    for (const std::string& answer : {std::string("220 mail service ready\r\n"), std::string("\x16\x03\x01\x00\x05hello", 10)}) {
        // The second answer contains a NUL byte and is therefore built with its length, five bytes
        // and "hello" making 10. Taken as a plain literal it would stop after three bytes.
        LoopbackSocket other(true);
        ASSERT_GT(other.port(), 0);
        auto reply = std::make_shared<Delivery>();
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(other.port()) + "/";
        start(request, reply);
        ASSERT_TRUE(other.acceptAndDrop(answer));
        ASSERT_TRUE(manualLoop().waitFor([&] { return reply->calls > 0; }));
        ASSERT_TRUE(reply->outcome.error);
        EXPECT_EQ(reply->outcome.error->code, url_error::kBadServerResponse) << reply->outcome.error->description();
    }
}

// Answers written byte for byte by a raw peer: a head that never ends, lengths that disagree
// and heads too large to read are errors, each with its own code; the well-formed answers
// beside them are responses.
TEST_F(HttpClientTest, ReadsTheResponseHeadStrictly) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Two answers break a limit with one long line and a third with many short ones, so both the
    // length of a line and the size of the whole head are covered.
    const std::string longLine = ok + "X-Long: " + std::string(80000, 'a') + "\r\nContent-Length: 2\r\n\r\nok";
    const std::string hugeLine = ok + "X-Huge: " + std::string(200000, 'a') + "\r\nContent-Length: 2\r\n\r\nok";
    std::string manyLines = ok;
    // Each line has 1012 or 1013 bytes with its line break, harmless alone; the hundred together
    // come to about 101 KB.
    for (int i = 0; i < 100; ++i) manyLines += "X-Line-" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
    manyLines += "Content-Length: 2\r\n\r\nok";
    struct Case {
        std::string name;
        std::string answer;
        int64_t code;  // 0: a response with status 200 and `body`
        std::string body;
        bool halfClose = false;  // the peer shuts only its sending side after the answer
    };
    // Where the connection ends decides the result: before the blank line the head is incomplete
    // and the connection counts as lost, but after an HTTP/1.0 head without a length the same end
    // completes the body. Lengths are compared as numbers, so 5 and 05 agree while 5 and 6 do not.
    // The half-closed cases show that the end of the peer's sending is enough, without a full
    // close.
    const std::vector<Case> cases = {
        {"status line only", ok, url_error::kNetworkConnectionLost, ""},
        {"status line only, half-closed", ok, url_error::kNetworkConnectionLost, "", true},
        {"head cut after a header line", ok + "Content-Type: text/html\r\n", url_error::kNetworkConnectionLost, ""},
        {"head cut after a header line, half-closed", ok + "Content-Type: text/html\r\n",
         url_error::kNetworkConnectionLost, "", true},
        {"head cut inside a header line", ok + "Content-Type: text/ht", url_error::kNetworkConnectionLost, ""},
        {"two different lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
         url_error::kBadServerResponse, ""},
        {"a list of two different lengths", ok + "Content-Length: 5, 6\r\n\r\nhello!", url_error::kBadServerResponse,
         ""},
        {"the same length twice", ok + "Content-Length: 5\r\ncontent-length: 05\r\n\r\nhello", 0, "hello"},
        {"a header line of 80 KB", longLine, url_error::kCannotParseResponse, ""},
        {"a header line of 200 KB", hugeLine, url_error::kCannotParseResponse, ""},
        {"a head of 100 KB in short lines", manyLines, url_error::kCannotParseResponse, ""},
        {"empty body with its length", ok + "Content-Length: 0\r\n\r\n", 0, ""},
        {"body up to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nbody", 0, "body"},
        {"body up to the end of the connection, half-closed", "HTTP/1.0 200 OK\r\n\r\nbody", 0, "body", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives to the end of the round, so a half-closed connection remains open until the client
        // has reported its outcome.
        LoopbackSocket peer(true);
        ASSERT_GT(peer.port(), 0);
        auto delivery = std::make_shared<Delivery>();
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/";
        start(request, delivery);
        ASSERT_TRUE(peer.acceptAndDrop(c.answer, c.halfClose));
        ASSERT_TRUE(manualLoop().waitFor([&] { return delivery->calls > 0; }));
        const HttpOutcome& outcome = delivery->outcome;
        if (c.code == 0) {
            // Records the failure and moves on, so one bad case does not hide the results of those
            // after it.
            if (!outcome.response) {
                ADD_FAILURE() << outcome.error->description();
                continue;
            }
            EXPECT_EQ(outcome.response->status, 200);
            EXPECT_EQ(outcome.response->body, c.body);
            continue;
        }
        if (!outcome.error) {
            ADD_FAILURE() << "a response with status " << outcome.response->status << " and "
                          << outcome.response->body.size() << " bytes of body";
            continue;
        }
        EXPECT_FALSE(outcome.response);
        EXPECT_EQ(outcome.error->domain, url_error::kDomain);
        EXPECT_EQ(outcome.error->code, c.code) << outcome.error->description();
        // A head over the limit must be described as a bad answer, not as a shortage of memory.
        EXPECT_EQ(outcome.error->detail.find("memory"), std::string::npos) << outcome.error->detail;
    }
}

// Bodies up to the client's limit arrive whole; a longer one ends in the defined error, with
// its length stated or not, asynchronously and synchronously.
TEST_F(HttpClientTest, ResponseBodiesOverTheLimitEndInTheirOwnError) {
    // The default is checked before it is changed, which is why this comes first.
    EXPECT_EQ(client->maxBodyBytes(), HttpClient::kDefaultMaxBodyBytes);
    client->setMaxBodyBytes(100000);
    struct Case {
        std::string target;
        bool accepted;
    };
    // The limit itself still passes: 100000 bytes arrive and 100001 do not. The chunked answers
    // state no length, so there the client has to count the bytes as they come in.
    const std::vector<Case> cases = {
        {"/bytes/100000", true},   {"/bytes/100001", false},  {"/chunked/100000", true},
        {"/chunked/100001", false}, {"/chunked/3000000", false}, {"/bytes/0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Both outcomes are fetched before the loop body runs, the asynchronous one first, so
        // every target is requested twice.
        for (const HttpOutcome& outcome : {fetch(get(c.target)), client->sendSync(get(c.target))}) {
            if (c.accepted) {
                ASSERT_TRUE(outcome.response) << outcome.error->description();
                // The expected size is read from the target: the text after the last slash of
                // "/bytes/100000" gives 100000.
                EXPECT_EQ(outcome.response->body.size(), std::stoul(c.target.substr(c.target.rfind('/') + 1)));
            } else {
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->code, url_error::kDataLengthExceedsMaximum);
                EXPECT_FALSE(outcome.response);
            }
        }
    }
}

// Bad requests are reported through the callback like other failures, so a caller needs just one
// path for errors.
TEST_F(HttpClientTest, RefusesMalformedRequestsOnTheRunLoop) {
    struct Case {
        std::string name;
        HttpRequest request;
        int64_t code;
    };
    // Starts from a request that would succeed and changes one thing, so a refusal can come from
    // that change alone.
    auto with = [this](auto change) {
        HttpRequest request = get("/echo");
        change(request);
        return request;
    };
    // Unusable addresses give kBadURL, well-formed ones with another scheme kUnsupportedURL, and
    // faults in the method or headers kUnknown. The NUL case matters because a C string would end
    // just before it and leave a valid /echo address; the line breaks would otherwise add headers
    // of their own to the request.
    const std::vector<Case> cases = {
        {"empty address", with([](HttpRequest& r) { r.url = ""; }), url_error::kBadURL},
        {"a space in the address", with([](HttpRequest& r) { r.url = "http://exa mple.com/?sign=SECRETSIGNATURE"; }),
         url_error::kBadURL},
        {"no host", with([](HttpRequest& r) { r.url = "http:///echo"; }), url_error::kBadURL},
        {"NUL in the address",
         with([this](HttpRequest& r) { r.url = server.url("/echo") + std::string(1, '\0') + "x"; }),
         url_error::kBadURL},
        {"ftp", with([](HttpRequest& r) { r.url = "ftp://127.0.0.1/file"; }), url_error::kUnsupportedURL},
        {"file", with([](HttpRequest& r) { r.url = "file:///etc/passwd"; }), url_error::kUnsupportedURL},
        {"line break in the method", with([](HttpRequest& r) { r.method = "GET /x HTTP/1.1\r\nX:"; }),
         url_error::kUnknown},
        {"empty method", with([](HttpRequest& r) { r.method = ""; }), url_error::kUnknown},
        {"line break in a header", with([](HttpRequest& r) { r.headers = {{"X-A", "1\r\nX-B: 2"}}; }),
         url_error::kUnknown},
        {"space in a header name", with([](HttpRequest& r) { r.headers = {{"X A", "1"}}; }), url_error::kUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delivery = std::make_shared<Delivery>();
        start(c.request, delivery);
        EXPECT_EQ(delivery->calls, 0) << "called from inside send()";
        // Runs what is already posted and waits for nothing, so the refusal must have been posted
        // by the time send() returned.
        manualLoop().runUntilIdle();
        ASSERT_EQ(delivery->calls, 1);
        ASSERT_TRUE(delivery->outcome.error);
        EXPECT_EQ(delivery->outcome.error->domain, url_error::kDomain);
        EXPECT_EQ(delivery->outcome.error->code, c.code);
        EXPECT_EQ(delivery->outcome.error->description().find("SECRETSIGNATURE"), std::string::npos);
        // The synchronous path has to apply the same checks, although it has no callback to report
        // to.
        EXPECT_TRUE(client->sendSync(c.request).error);
    }
    // The cases that point at the test server would be recorded there if anything had been sent.
    EXPECT_TRUE(server.seen().empty());

    // The scheme is compared without letter case.
    HttpRequest upper = get("/echo");
    // Replaces the four letters of "http" and leaves the rest of the address as it was.
    upper.url.replace(0, 4, "HTTP");
    HttpOutcome outcome = fetch(upper);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 200);
}

// Cancels at four moments: during the transfer, again after that, right after sending, and after
// the answer. In each case the callback runs exactly once.
TEST_F(HttpClientTest, CancelDeliversTheCancelledErrorOnce) {
    auto expectCancelledOnce = [](const Delivery& delivery) {
        EXPECT_EQ(delivery.calls, 1);
        ASSERT_TRUE(delivery.outcome.error);
        EXPECT_EQ(delivery.outcome.error->domain, url_error::kDomain);
        EXPECT_EQ(delivery.outcome.error->code, url_error::kCancelled);
    };

    // While the server holds the request.
    auto held = std::make_shared<Delivery>();
    auto heldHandle = start(get("/hold"), held);
    // Waits until the server has the request in hand, so that the cancellation meets a transfer
    // that is really under way.
    ASSERT_TRUE(manualLoop().waitFor([&] { return server.arrivals() == 1; }));
    heldHandle->cancel();
    EXPECT_EQ(held->calls, 0) << "called from inside cancel()";
    // Does not wait, so cancel() itself must have posted the outcome before returning.
    manualLoop().runUntilIdle();
    expectCancelledOnce(*held);
    // A second cancel() on the same handle must not post a second outcome.
    heldHandle->cancel();
    manualLoop().runUntilIdle();
    expectCancelledOnce(*held);

    // Before the transfer got anywhere.
    auto early = std::make_shared<Delivery>();
    // Whether the server sees this request depends on timing; the callback gets the cancelled
    // error either way.
    start(get("/echo"), early)->cancel();
    manualLoop().runUntilIdle();
    expectCancelledOnce(*early);

    // After the answer: nothing more.
    auto answered = std::make_shared<Delivery>();
    auto answeredHandle = start(get("/echo"), answered);
    ASSERT_TRUE(manualLoop().waitFor([&] { return answered->calls > 0; }));
    // The outcome has been delivered, so this must neither call the callback again nor replace the
    // response with an error.
    answeredHandle->cancel();
    manualLoop().runUntilIdle();
    EXPECT_EQ(answered->calls, 1);
    EXPECT_TRUE(answered->outcome.response);
}

// /gather holds its first requests until four are there together, so the test passes only if the
// client really overlaps them.
TEST_F(HttpClientTest, RunsManyRequestsAtOnceAndAnswersEachOnceOnTheRunLoop) {
    constexpr int kRequests = 20;
    std::vector<std::shared_ptr<Delivery>> deliveries;
    for (int i = 0; i < kRequests; ++i) {
        deliveries.push_back(std::make_shared<Delivery>());
        // Each request carries its own number and gets it back as the body, so an answer handed to
        // the wrong callback is noticed.
        start(get("/gather?i=" + std::to_string(i)), deliveries.back());
    }
    ASSERT_TRUE(manualLoop().waitFor(
        [&] { return std::all_of(deliveries.begin(), deliveries.end(), [](const auto& d) { return d->calls > 0; }); }));
    // The wait above stops as soon as each has been called once; this gives any surplus call a
    // chance to show.
    manualLoop().runUntilIdle();

    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deliveries[i]->calls, 1);
        // The test's thread runs the loop, so the callbacks have to run here and not on a thread
        // of the client.
        EXPECT_EQ(deliveries[i]->thread, std::this_thread::get_id());
        ASSERT_TRUE(deliveries[i]->outcome.response);
        EXPECT_EQ(deliveries[i]->outcome.response->body, std::to_string(i));
    }
    EXPECT_GE(server.maxInFlight(), kGatherCount);
}

TEST_F(HttpClientTest, SendSyncBlocksUntilTheAnswerOrTheTimeOut) {
    HttpRequest request = get("/echo");
    request.method = "POST";
    request.body = "sync";
    HttpOutcome answered = client->sendSync(request);
    ASSERT_TRUE(answered.response);
    EXPECT_EQ(answered.response->status, 200);
    EXPECT_EQ(answered.response->body, "sync");
    // This stands before the request to /hold, because that route posts to the loop itself and
    // would spoil the check.
    EXPECT_TRUE(manualLoop().idle()) << "a synchronous request posted to the run loop";

    HttpRequest held = get("/hold");
    held.timeout = 0.3;
    const auto began = Clock::now();
    // The time-out has to work without the loop, which nobody runs while this call blocks.
    HttpOutcome timedOut = client->sendSync(held);
    const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code, url_error::kTimedOut);
    EXPECT_GE(elapsed, 0.28);
    EXPECT_LT(elapsed, 1.0);
}

// With this policy a stored answer is used whenever there is one, and the network otherwise. The
// counter in the body of /count tells the two apart.
TEST_F(HttpClientTest, ReturnCacheDataElseLoadAnswersFromEarlierSuccess) {
    auto cachedGet = [this](const std::string& target) {
        HttpRequest request = get(target);
        request.cachePolicy = CachePolicy::ReturnCacheDataElseLoad;
        return request;
    };

    HttpOutcome first = fetch(cachedGet("/count"));
    ASSERT_TRUE(first.response);
    EXPECT_EQ(first.response->body, "hit 1");

    // Answered without the network: running what is due is enough.
    auto second = std::make_shared<Delivery>();
    start(cachedGet("/count"), second);
    // An answer from the cache also goes through the loop and not out of send(), so callers see
    // the same order as with a real transfer.
    EXPECT_EQ(second->calls, 0);
    manualLoop().runUntilIdle();
    ASSERT_EQ(second->calls, 1);
    ASSERT_TRUE(second->outcome.response);
    EXPECT_EQ(second->outcome.response->body, "hit 1");
    EXPECT_EQ(second->outcome.response->status, 200);
    // Both ways of sending share one cache: this gets what the asynchronous request stored.
    EXPECT_EQ(client->sendSync(cachedGet("/count")).response->body, "hit 1");

    // Other policies load.
    for (CachePolicy policy : {CachePolicy::UseProtocolCachePolicy, CachePolicy::ReloadIgnoringLocalCacheData}) {
        HttpRequest request = get("/count");
        request.cachePolicy = policy;
        HttpOutcome loaded = fetch(request);
        ASSERT_TRUE(loaded.response);
        // The stored answer is there but must be passed over. Reuse has not reached the server, so
        // these loads are its second and third requests.
        EXPECT_NE(loaded.response->body, "hit 1");
    }

    // A failure status is not kept.
    fetch(cachedGet("/status/404"));
    fetch(cachedGet("/status/404"));
    int notFoundLoads = 0;
    // Adds 1 for each matching request. Two loads mean that the first 404 was not used to answer
    // the second request.
    for (const auto& seen : server.seen()) notFoundLoads += seen.path == "/status/404";
    EXPECT_EQ(notFoundLoads, 2);
}

// A run loop of its own for one client, whose posts also wake the test's loop, so that a test
// can wait for an outcome to be posted without running it.
class WatchedLoop : public RunLoop {
public:
    // The task goes to the inner loop first. If the wake-up came first, the waiting test could
    // look, find the inner loop still idle and go back to waiting.
    void post(Task task) override {
        inner.post(std::move(task));
        manualLoop().post([] {});
    }
    // Timers go straight through and wake nobody when they are set; only a post does.
    Timer after(double seconds, Task task) override { return inner.after(seconds, std::move(task)); }
    Timer every(double interval, Task task) override { return inner.every(interval, std::move(task)); }
    double now() const override { return inner.now(); }

    // Public, so that the test can ask whether something is waiting and decide when to run it.
    ManualRunLoop inner;
};

// Covers two moments at which a client can go: while its transfer is held by the server, and after
// the outcome was posted but before it ran.
TEST_F(HttpClientTest, DestroyingTheClientStopsTransfersAndDeliversNothingMore) {
    auto held = std::make_shared<Delivery>();
    auto handle = start(get("/hold"), held);
    ASSERT_TRUE(manualLoop().waitFor([&] { return server.arrivals() == 1; }));

    const auto began = Clock::now();
    client.reset();
    // The server would hold the request for up to five seconds, so staying below two shows that
    // the destructor broke the transfer off.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - began).count(), 2.0) << "waited for the held transfer";
    handle->cancel();  // outlives the client: does nothing
    manualLoop().runUntilIdle();
    EXPECT_EQ(held->calls, 0);

    // An answer already posted when the client goes is not delivered either.
    WatchedLoop loop;
    auto answered = std::make_shared<Delivery>();
    // Made after the loop it uses, and so destroyed before it even if the test stops early.
    auto other = std::make_unique<CurlHttpClient>(loop);
    other->send(get("/echo"), [answered](const HttpOutcome&) { ++answered->calls; });
    // Returns once the outcome waits on the inner loop. Nothing runs that loop yet, so the
    // callback has not been called.
    ASSERT_TRUE(manualLoop().waitFor([&] { return !loop.inner.idle(); }));
    other.reset();
    // The task left on the loop does run now, after its client is gone, and must find that out
    // without touching the client or calling the callback.
    loop.inner.runUntilIdle();
    EXPECT_EQ(answered->calls, 0);
}

}  // namespace
