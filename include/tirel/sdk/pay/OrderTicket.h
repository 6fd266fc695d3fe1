#pragma once

#include <memory>

#include <tirel/platform/foundation/Lifetime.h>

namespace tirel {

// The identity of one payment or authorisation that the facade accepted, for the steps of it
// that come back later: the gateway's answer, the completion of a hand-off to an app, the
// answer that the app is missing, the web cashier's result. Each such step carries a copy of
// its order's ticket and acts only while the ticket is open; the facade closes the ticket
// when the order has its one result or when another order takes its place. So a late step
// of an order that has ended shows, opens and delivers nothing, and a step never reaches the
// callback of another order.
//
// The order's own Lifetime (see Lifetime.h): an order is an operation that ends before its
// owner, and its steps ask the order's guard as a callback asks its owner's. A small value
// type: copies share the one order. A new ticket is open; once closed it stays closed. A route
// used on its own, without the facade, works with a ticket that nobody closes. Run-loop
// thread only.
class OrderTicket {
public:
    // A new, open ticket.
    OrderTicket() : order_(std::make_shared<platform::Lifetime>()), alive_(order_->guard()) {}

    // Whether the order is still under way: neither ended nor replaced.
    bool isOpen() const { return alive_.alive(); }
    // Closes this ticket and every copy of it: ends the order's lifetime.
    void close() const { order_->end(); }

private:
    std::shared_ptr<platform::Lifetime> order_;
    platform::Lifetime::Guard alive_;
};

}  // namespace tirel
