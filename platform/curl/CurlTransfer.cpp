#include "platform/curl/CurlTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include <tirel/platform/foundation/Url.h>

namespace tirel::platform {

static_assert(CURL_ERROR_SIZE == 256, "the error buffer in CurlTransfer.h must match libcurl's");

namespace {

constexpr double kDefaultTimeout = 60.0;  // seconds; for a time-out that is not a positive number
constexpr double kLongestTimeoutMs = 2147483647.0;

// An HTTP token character (RFC 9110), in ASCII whatever the locale.
bool isTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(std::string_view text) {
    auto notSpace = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    auto first = std::find_if(text.begin(), text.end(), notSpace);
    auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

// The whole-transfer limit in milliseconds: never 0, which libcurl reads as "no limit".
long timeoutMilliseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) seconds = kDefaultTimeout;
    return static_cast<long>(std::clamp(std::ceil(seconds * 1000.0), 1.0, kLongestTimeoutMs));
}

// libcurl's messages rarely name a URL, but a query may carry a signed list: drop every
// "?..." run up to the next blank.
std::string withoutQueries(std::string text) {
    for (auto mark = text.find('?'); mark != std::string::npos; mark = text.find('?', mark)) {
        auto end = text.find_first_of(" \t\r\n'\"", mark);
        text.erase(mark, end == std::string::npos ? std::string::npos : end - mark);
    }
    return text;
}

Error urlError(int64_t code, std::string detail) { return Error(url_error::kDomain, code, std::move(detail)); }

Error headTooLargeError() {
    return urlError(url_error::kCannotParseResponse, "The response head is larger than the " +
                                                         std::to_string(CurlTransfer::kMaxHeadBytes) +
                                                         " bytes accepted.");
}

std::optional<Error> problemWith(const HttpRequest& request) {
    if (request.url.find('\0') != std::string::npos)
        return urlError(url_error::kBadURL, "the address is not a valid URL");
    auto url = Url::parse(request.url);
    if (!url) return urlError(url_error::kBadURL, "the address is not a valid URL");
    const std::string scheme = lowerCase(url->scheme().value_or(""));
    if (scheme != "http" && scheme != "https")
        return urlError(url_error::kUnsupportedURL,
                        "the scheme \"" + scheme + "\" is not supported; only http and https are");
    if (!url->host() || url->host()->empty()) return urlError(url_error::kBadURL, "the address names no host");
    if (!isToken(request.method)) return urlError(url_error::kUnknown, "the request method is not an HTTP token");
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name))
            return urlError(url_error::kUnknown, "a request header has a name that is not an HTTP token");
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return urlError(url_error::kUnknown,
                            "the value of request header \"" + name + "\" holds a line break or NUL");
    }
    return std::nullopt;
}

}  // namespace

void CurlTransfer::EasyDeleter::operator()(CurlEasy* easy) const { curl_easy_cleanup(easy); }

void CurlTransfer::ListDeleter::operator()(curl_slist* list) const { curl_slist_free_all(list); }

bool CurlTransfer::initLibrary() {
    // Process-wide set-up, done once; libcurl is never torn down, since transfers of other
    // objects may still run at exit.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::variant<std::unique_ptr<CurlTransfer>, Error> CurlTransfer::create(const HttpRequest& request,
                                                                      std::size_t maxBodyBytes) {
    if (auto problem = problemWith(request)) return *problem;
    if (!initLibrary()) return urlError(url_error::kUnknown, "the HTTP library could not be initialised");
    auto transfer = std::make_unique<CurlTransfer>(Token(), request, maxBodyBytes);
    if (!transfer->easy_ || !transfer->configure(request))
        return urlError(url_error::kUnknown, "the request could not be prepared");
    return transfer;
}

CurlTransfer::CurlTransfer(Token, const HttpRequest& request, std::size_t maxBodyBytes)
    : url_(request.url),
      body_(request.body.value_or(std::string())),
      maxBodyBytes_(maxBodyBytes),
      easy_(curl_easy_init()) {}

CurlTransfer::~CurlTransfer() = default;

bool CurlTransfer::appendHeader(const std::string& line) {
    // On failure libcurl leaves the list as it was.
    curl_slist* head = headers_.release();
    curl_slist* grown = curl_slist_append(head, line.c_str());
    headers_.reset(grown ? grown : head);
    return grown != nullptr;
}

bool CurlTransfer::configure(const HttpRequest& request) {
    CURL* easy = easy_.get();
    const long timeout = timeoutMilliseconds(request.timeout);
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };

    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, CurlTransfer::kMaxRedirects);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, timeout);
    set(CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // gzip only, cheap at both ends: offered brotli, servers compress at its slow settings,
    // which costs more than it saves on replies that are mostly Base64 of ciphertext.
    set(CURLOPT_ACCEPT_ENCODING, "gzip");
    set(CURLOPT_ERRORBUFFER, errorText_.data());
    // A stated length over the limit ends the exchange before the body; onBody() counts the
    // body as it arrives (decoded), for answers without a length or with a false one.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::size_t>(maxBodyBytes_, INT64_MAX)));
    set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));

    const std::string& method = request.method;
    if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !request.body) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (method == "POST" || request.body) {
        // A POST without a body still says "Content-Length: 0".
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        set(CURLOPT_POSTFIELDS, body_.data());
        if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    bool callerSetExpect = false, callerSetType = false;
    for (const auto& [name, value] : request.headers) {
        callerSetExpect = callerSetExpect || equalsIgnoreCase(name, "Expect");
        callerSetType = callerSetType || equalsIgnoreCase(name, "Content-Type");
        // "Name:" alone would remove the header; "Name;" sends it with an empty value.
        ok = ok && appendHeader(value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before a large body.
    if (!callerSetExpect) ok = ok && appendHeader("Expect:");
    // A body without a type goes out as a form, as on the platform; no body, no type.
    if (!callerSetType && !request.body) ok = ok && appendHeader("Content-Type:");
    set(CURLOPT_HTTPHEADER, headers_.get());
    return ok;
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t bytes = size * count;
    if (bytes > transfer.maxBodyBytes_ - std::min(transfer.maxBodyBytes_, transfer.response_.body.size())) {
        transfer.bodyTooLarge_ = true;
        return 0;  // anything short of `bytes` ends the transfer
    }
    transfer.response_.body.append(data, bytes);
    return bytes;
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    // Anything short of the line's length ends the transfer.
    return static_cast<CurlTransfer*>(self)->receiveHeaderLine(std::string(data, size * count)) ? size * count : 0;
}

bool CurlTransfer::receiveHeaderLine(std::string line) {
    const bool statusLine = line.rfind("HTTP/", 0) == 0;
    if (statusLine) {
        // A new response starts (after an interim 1xx or a redirect): only the last one counts.
        response_.headers.clear();
        response_.body.clear();
        headComplete_ = false;
        headBytes_ = 0;
        contentLength_.reset();
    }
    headBytes_ += line.size();
    if (headBytes_ > kMaxHeadBytes) {
        headError_ = headTooLargeError();
        return false;
    }
    if (statusLine) return true;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    auto& headers = response_.headers;
    if (line.empty()) {
        headComplete_ = true;
        return true;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation of the previous header's value.
        if (!headers.empty()) headers.back().second += " " + trim(line);
        return true;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return true;
    headers.emplace_back(trim(std::string_view(line).substr(0, colon)), trim(std::string_view(line).substr(colon + 1)));
    if (equalsIgnoreCase(headers.back().first, "Content-Length")) return noteContentLength(headers.back().second);
    return true;
}

// Several Content-Length headers, or one with a list, are allowed when they all state the same
// length; libcurl would take one of them, and the body would be cut or run into the next
// response.
bool CurlTransfer::noteContentLength(std::string_view value) {
    for (size_t start = 0; start <= value.size();) {
        size_t comma = std::min(value.find(',', start), value.size());
        std::string length = trim(value.substr(start, comma - start));
        start = comma + 1;
        if (length.empty()) continue;  // an empty element of the list
        if (std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
            length.erase(0, std::min(length.find_first_not_of('0'), length.size() - 1));
        if (!contentLength_) {
            contentLength_ = std::move(length);
        } else if (*contentLength_ != length) {
            headError_ = urlError(url_error::kBadServerResponse,
                                  "The server's response states two different body lengths (Content-Length).");
            return false;
        }
    }
    return true;
}

HttpOutcome CurlTransfer::perform() { return finish(curl_easy_perform(easy_.get())); }

HttpOutcome CurlTransfer::finish(int curlCode) {
    HttpOutcome outcome;
    if (bodyTooLarge_ || curlCode == CURLE_FILESIZE_EXCEEDED) {
        response_ = HttpResponse();
        outcome.error = HttpClient::bodyTooLargeError(maxBodyBytes_);
        return outcome;
    }
    if (headError_) {
        response_ = HttpResponse();
        outcome.error = std::move(headError_);
        return outcome;
    }
    if (curlCode != CURLE_OK) {
        response_ = HttpResponse();
        outcome.error = transportError(curlCode);
        return outcome;
    }
    if (!headComplete_) {
        // libcurl takes a connection that ends inside the head for a response without a body.
        response_ = HttpResponse();
        outcome.error = urlError(url_error::kNetworkConnectionLost,
                                 "The network connection was lost inside the response head, before its end.");
        return outcome;
    }
    long status = 0, redirects = 0;
    char* effective = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &effective);
    response_.status = static_cast<int>(status);
    // Without a redirect the address is the caller's own text (libcurl would normalise it).
    response_.url = redirects > 0 && effective ? std::string(effective) : url_;
    outcome.response = std::move(response_);
    response_ = HttpResponse();
    return outcome;
}

Error CurlTransfer::transportError(int curlCode) const {
    struct Mapping {
        CURLcode curl;
        int64_t code;
        const char* what;
    };
    static constexpr Mapping kMappings[] = {
        {CURLE_OPERATION_TIMEDOUT, url_error::kTimedOut, "The request timed out."},
        {CURLE_COULDNT_CONNECT, url_error::kCannotConnectToHost, "Could not connect to the server."},
        {CURLE_COULDNT_RESOLVE_HOST, url_error::kCannotFindHost,
         "A server with the specified hostname could not be found."},
        {CURLE_COULDNT_RESOLVE_PROXY, url_error::kCannotFindHost, "The proxy server's hostname could not be found."},
        {CURLE_URL_MALFORMAT, url_error::kBadURL, "The address is not a valid URL."},
        {CURLE_UNSUPPORTED_PROTOCOL, url_error::kUnsupportedURL, "The address uses an unsupported scheme."},
        {CURLE_WEIRD_SERVER_REPLY, url_error::kBadServerResponse, "The server did not answer in HTTP."},
        {CURLE_GOT_NOTHING, url_error::kNetworkConnectionLost, "The network connection was lost."},
        {CURLE_SEND_ERROR, url_error::kNetworkConnectionLost, "The network connection was lost."},
        {CURLE_RECV_ERROR, url_error::kNetworkConnectionLost, "The network connection was lost."},
        {CURLE_PARTIAL_FILE, url_error::kNetworkConnectionLost, "The network connection was lost."},
        {CURLE_ABORTED_BY_CALLBACK, url_error::kCancelled, "The request was cancelled."},
    };
    // libcurl reports a header line over its own limit (100 KB, above kMaxHeadBytes) as a
    // failed allocation, without a message.
    if (curlCode == CURLE_OUT_OF_MEMORY && !headComplete_) return headTooLargeError();
    if (curlCode == CURLE_TOO_MANY_REDIRECTS)
        return urlError(url_error::kHTTPTooManyRedirects,
                        "The request was redirected more than " + std::to_string(kMaxRedirects) + " times.");
    int64_t code = url_error::kUnknown;
    std::string what = "The request failed.";
    for (const auto& mapping : kMappings) {
        if (mapping.curl == curlCode) {
            code = mapping.code;
            what = mapping.what;
        }
    }
    // The caller's scheme was checked before sending, so an unsupported protocol without any
    // HTTP status is the peer's: it answered in something other than HTTP (a redirect to
    // another scheme comes with its 3xx status and stays an unsupported address).
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    if (curlCode == CURLE_UNSUPPORTED_PROTOCOL && status == 0) {
        code = url_error::kBadServerResponse;
        what = "The server did not answer in HTTP.";
    }
    const std::string reason =
        errorText_[0] != '\0' ? std::string(errorText_.data()) : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    return urlError(code, what + " (" + withoutQueries(reason) + ")");
}

}  // namespace tirel::platform
