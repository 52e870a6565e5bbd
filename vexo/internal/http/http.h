// The HTTP client of the toolkit's downloads and the sync store: requests of any method with an
// optional body sent from a positioned reader, streamed answer bodies, cancellation by
// std::stop_token, a total time-out per request, redirects followed here (so that each target is
// checked like a first request) or returned as the answer, a proxy chosen per request by a hook,
// and TLS verification always on. libcurl natively, WinHTTP in the Windows build
// (client_posix.cpp, client_windows.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/stream.h"
#include "vexo/internal/http/url.h"

namespace vexo::http {

// Whether an address may be fetched: called for the first address and for every redirect target;
// its error is returned unchanged.
using URLCheck = std::function<base::Result<>(std::string_view url)>;

// The proxy for one request ("http://host:3128", "socks5://host:1080"), or none for a direct
// connection; called for the first address and every redirect target.
using ProxyFunc = std::function<base::Result<std::optional<std::string>>(std::string_view url)>;

struct Options {
  ProxyFunc proxy;        // none: direct connections
  URLCheck check;         // none: SecureOrLoopback
  int maxRedirects = 10;  // redirects followed before giving up
  // A PEM file of certificates trusted instead of the system's (tests only; natively).
  std::string caFile;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string url;
  // Sent as given; the client adds none of its own (no Accept, no Accept-Encoding, no
  // User-Agent) beyond Host, Content-Length and the connection's own.
  Headers headers;
  std::string method = "GET";
  // bodySize bytes of body from offset 0, read while sending (again when a redirect is
  // followed); null or a size of 0 sends none. Methods that carry a body by nature (PUT, POST)
  // send "Content-Length: 0" without one.
  base::ReaderAt* body = nullptr;
  int64_t bodySize = 0;
  // Off: a redirect is the answer, returned like any other status.
  bool followRedirects = true;
  // The whole request, the answer's body read included; zero: none. Past it a call fails with
  // ErrTimeout.
  std::chrono::milliseconds timeout{0};
};

struct Response {
  int status = 0;
  std::string statusLine;  // "200 OK", "404 Not Found"
  std::string url;         // the address that answered, after redirects
  Headers headers;         // of the answer, in the order received
  // The body, read as it arrives; closing it (destroying it) ends the transfer.
  std::unique_ptr<base::Reader> body;

  // The first header of that name (compared without regard to case), or empty.
  std::string Header(std::string_view name) const;
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request and returns once the final answer's headers arrived. Stopping the token
  // ends the request and any later read of its body with base::ErrCanceled.
  virtual base::Result<Response> Send(std::stop_token stop, const Request& request) = 0;
  // A GET, whatever the request's method.
  base::Result<Response> Get(std::stop_token stop, Request request) {
    request.method = "GET";
    request.body = nullptr;
    request.bodySize = 0;
    return Send(std::move(stop), request);
  }
};

// A client with its own connection pool; safe to use from several threads at once.
base::Result<std::shared_ptr<Client>> NewClient(Options options);

// https, or http to the local machine only ("localhost" exactly, 127.0.0.0/8, ::1).
base::Result<> SecureOrLoopback(std::string_view url);

// "404 Not Found" for 404 when the server sent no reason.
std::string StatusLine(int status, std::string_view reason);

inline const base::Error& ErrTooManyRedirects = base::NewSentinel("http: too many redirects");
inline const base::Error& ErrTimeout = base::NewSentinel("http: the request timed out");

namespace detail {
// Header lines of an answer ("Name: value\r\n"), appended to headers; other lines are ignored.
void addHeaderLine(Headers& headers, std::string_view line);
// The method as sent: letters only, upper case.
bool validMethod(std::string_view method);
}  // namespace detail

namespace detail {
// One platform's client.
base::Result<std::shared_ptr<Client>> newPlatformClient(Options options);
}  // namespace detail

}  // namespace vexo::http
