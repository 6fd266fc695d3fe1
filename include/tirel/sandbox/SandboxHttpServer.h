#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tirel/export.h>

namespace tirel::sandbox {

// An HTTP server on 127.0.0.1 with an ephemeral port, the common base of the sandbox peers.
// A subclass registers its routes in its constructor (addRoute), then the owner calls start().
// Handlers run on the server's own worker threads, several at once: a subclass guards its
// state with a mutex. Every response closes its connection, so that stop() never waits for
// an idle keep-alive connection. The server lives until stop() or destruction; it can be
// started once. A subclass calls stop() in its own destructor, so that no handler runs
// against a half-destroyed object. start(), stop() and the routes: the owner's thread.
class TIREL_EXPORT SandboxHttpServer {
public:
    // A request as the server received it.
    struct Request {
        std::string method;  // GET, POST, ...
        std::string path;   // percent-decoded by the server, without the query
        std::string query;  // the raw text after the first "?", as the client sent it
        std::string body;  // as sent
        std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent

        // First header of that name, compared without letter case.
        std::optional<std::string> header(const std::string& name) const;
    };

    // What a handler answers with.
    struct Response {
        int status = 200;  // the HTTP status
        // Nothing: the reply carries no "Content-Type" header at all.
        std::optional<std::string> contentType = std::string("application/json");
        std::string body;  // the bytes of the body
        // Sends the status line and headers announcing the body, and the first half of the
        // body, then drops the connection, so that the client sees a transport failure.
        bool dropConnection = false;
        // Bytes written to the connection as they are, in place of an HTTP reply; the
        // connection is then shut. For a peer that does not speak HTTP.
        std::optional<std::string> raw;
    };

    // Answers one request on a server thread.
    using Handler = std::function<void(const Request&, Response&)>;

    SandboxHttpServer(const SandboxHttpServer&) = delete;
    SandboxHttpServer& operator=(const SandboxHttpServer&) = delete;
    virtual ~SandboxHttpServer();  // stops the server

    // Binds 127.0.0.1 on an ephemeral port and serves on a thread of its own; returns once
    // the server accepts requests. False when the port cannot be bound or start() was
    // called before.
    bool start();
    // Stops serving, wakes handlers that are pausing, and joins the server's threads.
    void stop();
    bool isRunning() const;
    int port() const;              // 0 before start()
    std::string baseUrl() const;   // "http://127.0.0.1:PORT"

protected:
    SandboxHttpServer();

    // Registers a handler for a method ("GET" or "POST") and a path pattern (an ECMAScript
    // regular expression matched against the whole path). Before start() only.
    void addRoute(const std::string& method, const std::string& pathPattern, Handler handler);
    // Called after every handled request, with the response about to be sent (also for
    // requests no route matched, answered 404). On a server thread.
    virtual void onExchange(const Request& request, const Response& response);
    // Waits for the given time, or less when the server stops. False when it was cut short.
    bool pause(double seconds) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::sandbox
