#include "tests/browser/PageServer.h"

#include <chrono>

#include "tests/browser/TestCertificate.h"

namespace tirel::testing {

PageServer::PageServer(const std::function<void(httplib::Server&)>& routes)
    : server_(std::make_unique<httplib::Server>()) {
    start(routes);
}

PageServer::PageServer(const std::function<void(httplib::Server&)>& routes, const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key())), tls_(true) {
    start(routes);
}

void PageServer::start(const std::function<void(httplib::Server&)>& routes) {
    routes(*server_);
    // One request per connection: the engine keeps no connection open that would hold up stop().
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The socket listens from bind_to_any_port on: connections made before the thread serves wait.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop() before the server loop runs would be lost; wait for the loop.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PageServer::~PageServer() {
    server_->stop();
    thread_.join();
}

}  // namespace tirel::testing
