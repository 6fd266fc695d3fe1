#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace tirel::testing {

// A small HTTP server on 127.0.0.1 (ephemeral port) for pages a test makes up: the routes
// are registered by `routes` before it serves. Serves on a thread of its own until destroyed.
class PageServer {
public:
    explicit PageServer(const std::function<void(httplib::Server&)>& routes);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace tirel::testing
