#include "tests/browser/PageServer.h"

#include <chrono>

namespace tirel::testing {

PageServer::PageServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    // One request per connection: the engine keeps no connection open that would hold up stop().
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from bind_to_any_port on: connections made before the thread serves wait.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server loop runs would be lost; wait for the loop.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PageServer::~PageServer() {
    server_.stop();
    thread_.join();
}

}  // namespace tirel::testing
