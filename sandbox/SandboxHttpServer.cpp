#include <tirel/sandbox/SandboxHttpServer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tirel::sandbox {

namespace {

// Runs each connection on a thread of its own that ends with it. The library's own pool keeps
// a thread per core for the server's whole life, and each thread that has served a request
// keeps an allocator arena of its own; a thread that ends hands its arena on to the next one,
// so memory follows the connections open at the same time. Called from the listening thread
// only; shutdown() waits for every connection's thread.
class ThreadPerConnection : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override {
        joinFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([task = std::move(task), done] {
                                task();
                                done->store(true);
                            }),
                            done});
    }
    void shutdown() override {
        for (auto& worker : workers_) worker.thread.join();
        workers_.clear();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // A thread that has ended still holds its stack until it is joined.
    void joinFinished() {
        std::erase_if(workers_, [](Worker& worker) {
            if (!worker.done->load()) return false;
            worker.thread.join();
            return true;
        });
    }
    std::vector<Worker> workers_;
};

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

int portOf(const sockaddr_storage& address) {
    if (address.ss_family != AF_INET) return -1;
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The descriptor of the accepted connection between these two loopback ports; -1 when none.
int findConnection(int localPort, int remotePort) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const int fd = std::stoi(name);
        sockaddr_storage local{}, remote{};
        socklen_t localLength = sizeof local, remoteLength = sizeof remote;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) continue;
        if (portOf(local) == localPort && portOf(remote) == remotePort) return fd;
    }
    return -1;
}

bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> SandboxHttpServer::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

struct SandboxHttpServer::Impl {
    struct Route {
        std::string method;
        std::string pattern;
        Handler handler;
    };

    httplib::Server server;
    std::thread thread;
    std::vector<Route> routes;
    bool started = false;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    bool stopping = false;

    void serve(SandboxHttpServer& owner, const Handler& handler, const httplib::Request& in, httplib::Response& out);
    static void deliver(const Response& response, const httplib::Request& in, httplib::Response& out);
};

void SandboxHttpServer::Impl::serve(SandboxHttpServer& owner, const Handler& handler, const httplib::Request& in,
                                    httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.path = in.path;
    if (const auto mark = in.target.find('?'); mark != std::string::npos) request.query = in.target.substr(mark + 1);
    request.body = in.body;
    request.headers.assign(in.headers.begin(), in.headers.end());

    Response response;
    try {
        handler(request, response);
    } catch (const std::exception&) {
        response = Response{};
        response.status = 500;
        response.body = R"({"error":"internal error"})";
    }
    owner.onExchange(request, response);
    deliver(response, in, out);
}

void SandboxHttpServer::Impl::deliver(const Response& response, const httplib::Request& in, httplib::Response& out) {
    out.status = response.status;
    if (response.raw) {
        const int fd = findConnection(in.local_port, in.remote_port);
        if (fd >= 0) {
            sendAll(fd, *response.raw);
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
    if (response.dropConnection) {
        // Announce the body, send its first half, then fail the content provider: the server
        // closes the connection in the middle of the body, which a client reports as a
        // transfer failure.
        auto half = std::make_shared<std::string>(response.body.substr(0, response.body.size() / 2));
        out.set_content_provider(response.body.size() + 64, response.contentType.value_or("application/json"),
                                 [half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0 && !half->empty()) return sink.write(half->data(), half->size());
                                     return false;
                                 });
        return;
    }
    if (!response.contentType && !response.body.empty()) {
        // The server library labels every body it sends, so a reply without "Content-Type" is
        // written to the connection directly, which is then shut; the library's own reply
        // after it goes nowhere.
        const int fd = findConnection(in.local_port, in.remote_port);
        if (fd >= 0) {
            const std::string raw = "HTTP/1.1 " + std::to_string(response.status) + " Sandbox\r\nContent-Length: " +
                                    std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                    response.body;
            sendAll(fd, raw);
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        // No descriptor found: the nearest reply is an empty content type.
        out.set_content(response.body, "");
        return;
    }
    if (response.contentType)
        out.set_content(response.body, *response.contentType);
    else
        out.body.clear();
}

SandboxHttpServer::SandboxHttpServer() : impl_(std::make_unique<Impl>()) {}

SandboxHttpServer::~SandboxHttpServer() { stop(); }

void SandboxHttpServer::addRoute(const std::string& method, const std::string& pathPattern, Handler handler) {
    if (impl_->started) return;  // the server holds references into the route list
    impl_->routes.push_back({method, pathPattern, std::move(handler)});
}

void SandboxHttpServer::onExchange(const Request&, const Response&) {}

bool SandboxHttpServer::start() {
    Impl& impl = *impl_;
    if (impl.started) return false;
    impl.started = true;

    impl.server.new_task_queue = [] { return new ThreadPerConnection(); };
    impl.server.set_keep_alive_max_count(1);
    impl.server.set_payload_max_length(16u << 20);
    for (const auto& route : impl.routes) {
        auto handler = [this, &route](const httplib::Request& in, httplib::Response& out) {
            impl_->serve(*this, route.handler, in, out);
        };
        if (route.method == "POST")
            impl.server.Post(route.pattern, handler);
        else
            impl.server.Get(route.pattern, handler);
    }
    // Registered last, so that they only see what no route took.
    auto notFound = [this](const httplib::Request& in, httplib::Response& out) {
        impl_->serve(
            *this,
            [](const Request&, Response& response) {
                response.status = 404;
                response.body = R"({"error":"not found"})";
            },
            in, out);
    };
    impl.server.Get(".*", notFound);
    impl.server.Post(".*", notFound);

    const int port = impl.server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    impl.port = port;
    impl.thread = std::thread([&impl] {
        // A client that gave up before the reply must not kill the process with SIGPIPE; the
        // worker threads are started from here and inherit this mask.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        impl.server.listen_after_bind();
    });
    // The library offers no ready signal; stop() before it runs would never return.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!impl.server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!impl.server.is_running()) {
        impl.server.stop();
        if (impl.thread.joinable()) impl.thread.join();
        impl.port = 0;
        return false;
    }
    return true;
}

void SandboxHttpServer::stop() {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.wake.notify_all();
    if (impl.thread.joinable()) {
        impl.server.stop();
        impl.thread.join();
    }
}

bool SandboxHttpServer::isRunning() const { return impl_->server.is_running(); }

int SandboxHttpServer::port() const { return impl_->port; }

std::string SandboxHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

bool SandboxHttpServer::pause(double seconds) const {
    std::unique_lock lock(impl_->mutex);
    return !impl_->wake.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                                 [this] { return impl_->stopping; });
}

}  // namespace tirel::sandbox
