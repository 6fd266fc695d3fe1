#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tirel::testing {

class TestCertificate;

// A small HTTP server on 127.0.0.1 (ephemeral port) for pages a test makes up: the routes
// are registered by `routes` before it serves. With a certificate it serves HTTPS (the
// certificate must outlive the server). Serves on a thread of its own until destroyed.
class PageServer {
public:
    explicit PageServer(const std::function<void(httplib::Server&)>& routes);
    PageServer(const std::function<void(httplib::Server&)>& routes, const TestCertificate& certificate);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }

private:
    void start(const std::function<void(httplib::Server&)>& routes);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tirel::testing
