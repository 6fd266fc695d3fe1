#pragma once

#include "Timeline.h"
#include <tirel/sandbox/PaymentGateway.h>

namespace tirel::demo {

// The sandbox payment gateway with every exchange also written to the timeline as one network
// line: method, path, status and what the gateway answered (a new public key, sealed commands
// or an error), never the sealed payloads. The timeline must outlive the server. Stops in its
// destructor, before its own members go.
class RecordingGateway : public sandbox::PaymentGateway {
public:
    explicit RecordingGateway(Timeline& timeline);
    ~RecordingGateway() override;

protected:
    void onExchange(const Request& request, const Response& response) override;

private:
    Timeline& timeline_;
};

}  // namespace tirel::demo
