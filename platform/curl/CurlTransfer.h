#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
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
    // A response body longer than maxBodyBytes ends the exchange with
    // HttpClient::bodyTooLargeError (-1103); a peer that does not answer in HTTP gives -1011.
    static std::variant<std::unique_ptr<CurlTransfer>, Error> create(const HttpRequest& request,
                                                                     std::size_t maxBodyBytes);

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
    void receiveHeaderLine(std::string line);
    Error transportError(int curlCode) const;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);

    const std::string url_;
    const std::string body_;  // kept here: libcurl reads the request body from this buffer
    std::unique_ptr<curl_slist, ListDeleter> headers_;
    const std::size_t maxBodyBytes_;
    bool bodyTooLarge_ = false;
    HttpResponse response_;
    std::array<char, 256> errorText_{};  // libcurl's CURL_ERROR_SIZE
    // Last, so that it goes first: the handle points at the buffers above.
    std::unique_ptr<CurlEasy, EasyDeleter> easy_;
};

}  // namespace tirel::platform
