#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "Timeline.h"
#include <tirel/sandbox/OperatorServer.h>

namespace tirel::demo {

// The sandbox operator (SDK server, CDN and hosted pages) with every exchange also written to
// the timeline as one network line: method, path and status, never the query, which carries
// the signed list. The timeline must outlive the server. Stops in its destructor, before its
// own members go, so that no server thread reaches a half-destroyed object.
class RecordingOperator : public sandbox::OperatorServer {
public:
    explicit RecordingOperator(Timeline& timeline);
    ~RecordingOperator() override;

    // Called with every merchant order the pay page fetches, on the server's thread, before
    // the page receives it; nullptr: none. Safe from any thread.
    void setOrderListener(std::function<void(const std::string& order)> listener);

protected:
    void onExchange(const Request& request, const Response& response) override;

private:
    Timeline& timeline_;
    std::mutex mutex_;
    std::function<void(const std::string& order)> orderListener_;
};

}  // namespace tirel::demo
