#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <tirel/platform/net/HttpClient.h>

struct curl_slist;

namespace tirel::platform {

// libcurl's easy handle (its CURL type is void), named here so that curl's header stays
// out of ours.
using CurlEasy = void;

// One HTTP exchange on its own libcurl easy handle: the request's method, URL, headers, body,
// time-out and redirect rules, and the response collected as it arrives (the headers of the
// final response only, in the order received). Created from a request, used by one thread at
// a time, then dropped; neither copied nor moved, since libcurl keeps its address.
class CurlTransfer {
public:
    // A transfer ready to run, or the error to report without sending anything: a URL that
    // does not parse or has no host (-1000), a scheme other than http and https (-1002), a
    // method that is not an HTTP token or a header that would break the request (-1).
    // How an exchange that ran may end besides a response (url_error codes):
    //   -1103  the body is longer than maxBodyBytes (HttpClient::bodyTooLargeError)
    //   -1005  the connection ended inside the response's head (status line and header lines,
    //          up to the blank line that ends them) or inside its body
    //   -1007  more than kMaxRedirects redirects
    //   -1011  the peer does not answer in HTTP, or states two different body lengths
    //          (Content-Length headers, or one list of them, that disagree)
    //   -1017  the response head is larger than kMaxHeadBytes (one header line or all of them)
    static std::variant<std::unique_ptr<CurlTransfer>, Error> create(const HttpRequest& request,
                                                                     std::size_t maxBodyBytes);

    static constexpr long kMaxRedirects = 5;
    // The largest response head read, status line and header lines together. libcurl itself
    // refuses a single header line over 100 KB; the SDK's peers send a few hundred bytes.
    static constexpr std::size_t kMaxHeadBytes = std::size_t{64} << 10;

private:
    struct Token {};  // only create() makes transfers

public:
    CurlTransfer(Token, const HttpRequest& request, std::size_t maxBodyBytes);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Initialises libcurl for the process on first use; safe from any thread. False when
    // the library cannot be set up.
    static bool initLibrary();

    // The easy handle, for a multi handle to drive; owned by this transfer.
    CurlEasy* handle() const { return easy_.get(); }
    // Runs the whole exchange on the calling thread, until it ends or times out.
    HttpOutcome perform();
    // The outcome once the exchange ended with libcurl's result code (a CURLcode).
    HttpOutcome finish(int curlCode);

private:
    struct EasyDeleter {
        void operator()(CurlEasy* easy) const;
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const;
    };

    bool configure(const HttpRequest& request);
    bool appendHeader(const std::string& line);
    // False when the head breaks the rules above; headError_ then says how.
    bool receiveHeaderLine(std::string line);
    bool noteContentLength(std::string_view value);
    Error transportError(int curlCode) const;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);

    const std::string url_;
    const std::string body_;  // kept here: libcurl reads the request body from this buffer
    std::unique_ptr<curl_slist, ListDeleter> headers_;
    const std::size_t maxBodyBytes_;
    bool bodyTooLarge_ = false;
    // The head of the response being received (a new one starts at each status line).
    bool headComplete_ = false;
    std::size_t headBytes_ = 0;
    std::optional<std::string> contentLength_;  // the first length stated, leading zeros dropped
    std::optional<Error> headError_;            // why the head was refused, which ended the exchange
    HttpResponse response_;
    std::array<char, 256> errorText_{};  // libcurl's CURL_ERROR_SIZE
    // Last, so that it goes first: the handle points at the buffers above.
    std::unique_ptr<CurlEasy, EasyDeleter> easy_;
};

}  // namespace tirel::platform
