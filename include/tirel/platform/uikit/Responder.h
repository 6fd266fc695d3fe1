#pragma once

#include <memory>

#include <tirel/export.h>

namespace tirel::platform {

// Base of views and view controllers: the responder chain. A controller's root view answers
// its controller; any other view its superview; a controller its view's superview.
class TIREL_EXPORT Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;
    // The next responder in the chain (a view's controller or superview); nullptr at the end.
    virtual std::shared_ptr<Responder> nextResponder() const = 0;
};

}  // namespace tirel::platform
