// The Windows client on WinHTTP in synchronous mode: each call blocks the reading thread, and a
// stop request closes the request handle, which ends a blocked call with a cancelled error.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "vexo/base/cancel.h"
#include "vexo/base/format.h"
#include "vexo/base/utf16.h"
#include "vexo/internal/http/http.h"

namespace vexo::http {

using base::Fail;
using base::Result;

namespace {

std::wstring wide(std::string_view s) {
  // The unit-by-unit copy relies on wchar_t being 16 bits on Windows, so a surrogate pair stays
  // two units.
  std::u16string u = base::ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const wchar_t* s, size_t n) {
  return base::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(s), n));
}

base::Error winError(std::string_view what, std::string_view url) {
  // Read before anything else runs, since formatting the message could overwrite the thread's last
  // error.
  DWORD code = GetLastError();
  if (code == ERROR_WINHTTP_OPERATION_CANCELLED) return base::ErrCanceled;
  // Wine reports a receive time-out as the socket's WSAETIMEDOUT.
  if (code == ERROR_WINHTTP_TIMEOUT || code == 10060) return base::WrapWhole(ErrTimeout, fmt::format("http: {} {}: timed out", what, url));
  if (code == ERROR_WINHTTP_SECURE_FAILURE) {
    return base::Errorf("http: {} {}: the server's certificate is not trusted", what, url);
  }
  return base::Errorf("http: {} {}: WinHTTP error {}", what, url, static_cast<unsigned long>(code));
}

// The handles of one request; a stop closes them once, from any thread.
struct Handles {
  HINTERNET connect = nullptr, request = nullptr;
  // Guards both handles and closed. stopped is atomic instead, so the reading thread can test it
  // without the lock.
  std::mutex mu;
  bool closed = false;
  // Set only by a stop, never by an ordinary close, so a failed call can be told apart as
  // cancelled whatever error code it left.
  std::atomic<bool> stopped{false};

  void close() {
    std::lock_guard lock(mu);
    if (closed) return;
    closed = true;
    // The request goes before the connection it was opened from. Either may still be null when a
    // stop or a failure comes early.
    if (request) WinHttpCloseHandle(request);
    if (connect) WinHttpCloseHandle(connect);
  }
  ~Handles() { close(); }
};

// Streams one answer's body and owns its handles, so destroying it ends the transfer. Send's own
// stop callback is gone once Send returns, so each Read registers a new one for its duration.
class winBody final : public base::Reader {
 public:
  // length: the Content-Length the server announced, or -1.
  winBody(std::unique_ptr<Handles> h, std::stop_token stop, std::string url, int64_t length,
          std::optional<std::chrono::steady_clock::time_point> deadline)
      : h_(std::move(h)), stop_(std::move(stop)), url_(std::move(url)), length_(length), deadline_(deadline) {}

  Result<size_t> Read(std::span<char> out) override {
    if (out.empty()) return size_t{0};
    Handles* h = h_.get();
    // If the stop came earlier, the callback runs right here in the constructor and closes the
    // handles, and the check below returns before they are used. Its destructor waits for a
    // callback running on another thread, so h stays valid throughout.
    std::stop_callback cancel(stop_, [h] {
      // Set before closing: the blocked call fails as soon as the handle goes, and its error path
      // must already find stopped true.
      h->stopped = true;
      h->close();
    });
    if (h->stopped || stop_.stop_requested()) return Fail(base::ErrCanceled);
    // WinHTTP times each receive alone: the whole request's time is counted here.
    if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
      return Fail(base::WrapWhole(ErrTimeout, fmt::format("http: reading {}: timed out", url_)));
    }
    DWORD got = 0;
    // At most 1 MiB per call, which also keeps the size_t within a DWORD. A caller with a larger
    // buffer gets a short read and calls again.
    DWORD want = static_cast<DWORD>(std::min<size_t>(out.size(), 1 << 20));
    // Only what has arrived: a read of more waits for all of it (under Wine), past a stop or
    // the deadline on a slow body.
    DWORD ready = 0;
    if (!WinHttpQueryDataAvailable(h->request, &ready)) {
      // Checked before the deadline and the error code, so a stop is reported as cancelled even
      // when the time ran out meanwhile.
      if (h->stopped) return Fail(base::ErrCanceled);
      if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
        return Fail(base::WrapWhole(ErrTimeout, fmt::format("http: reading {}: timed out", url_)));
      }
      return Fail(winError("reading", url_));
    }
    // With 300 bytes ready and room for 4096, 300 are read. Zero ready means the body has ended:
    // want is left alone and the read below returns 0.
    if (ready > 0) want = std::min(want, ready);
    if (!WinHttpReadData(h->request, out.data(), want, &got)) {
      if (h->stopped) return Fail(base::ErrCanceled);
      return Fail(winError("reading", url_));
    }
    read_ += got;
    // A connection that closes before the announced length is a cut body, not its end.
    if (got == 0 && length_ >= 0 && read_ < length_) {
      return Fail(base::Errorf("http: reading {}: the body ended after {} of {} bytes", url_, read_, length_));
    }
    return static_cast<size_t>(got);
  }

 private:
  std::unique_ptr<Handles> h_;
  std::stop_token stop_;
  std::string url_;
  int64_t length_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int64_t read_ = 0;
};

bool isRedirect(DWORD status) {
  // Other 3xx answers, such as 304, have no target to follow and go back to the caller as they
  // are.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Asks twice: the first call fails on purpose and leaves the needed size in bytes, the second
// fills the buffer. A header the answer lacks gives nullopt, since the first call then fails with
// another error.
std::optional<std::wstring> queryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  // On success size no longer counts the terminator. For "/a" the first call asks for 6 bytes, the
  // second reports 4, and the text is cut to 2 characters.
  text.resize(size / sizeof(wchar_t));
  return text;
}

HINTERNET openSession(const std::wstring& proxy) {
  // No agent: the request's own headers name the client.
  if (proxy.empty()) {
    // NO_PROXY keeps the system's proxy settings out, so only the options' hook can choose one.
    // The final 0 leaves out the asynchronous flag, on which the blocking calls here depend.
    return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(), L"", 0);
}

// Send runs the redirect loop, send performs one exchange, and session hands out the shared
// WinHTTP session. Threads share only sessions_, under mu_; everything else about a request lives
// in its own Handles.
class winClient final : public Client {
 public:
  explicit winClient(Options o) : o_(std::move(o)) {}
  ~winClient() override {
    for (auto& [proxy, session] : sessions_) WinHttpCloseHandle(session);
  }

  Result<Response> Send(std::stop_token stop, const Request& request) override {
    if (!detail::validMethod(request.method)) {
      return Fail(base::Errorf("http: invalid method {}", base::Quote(request.method)));
    }
    if (request.bodySize < 0) return Fail(base::NewError("http: negative body size"));
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Fixed once, before the first hop, so redirects and body reads share it: with a 5 s time-out
    // and a first hop of 2 s, the rest has 3 s left.
    if (request.timeout.count() > 0) deadline = std::chrono::steady_clock::now() + request.timeout;
    const std::string& method = request.method;
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
      // Inside the loop so that a redirect target passes the same check, and gets its own proxy
      // choice, before any connection to it is made.
      TRY(o_.check(url));
      auto u = ParseURL(url);
      if (!u) return Fail(base::Errorf("http: invalid URL {}", url));
      std::optional<std::string> proxy;
      if (o_.proxy) proxy = TRY(o_.proxy(url));
      auto h = std::make_unique<Handles>();
      Handles* hp = h.get();
      // Declared after h, so on an early return it is unregistered before the handles are
      // destroyed. Moving h into the body later doesn't move the Handles object, so hp stays valid
      // until the callback is gone.
      std::stop_callback cancel(stop, [hp] {
        hp->stopped = true;
        hp->close();
      });
      if (stop.stop_requested()) return Fail(base::ErrCanceled);
      auto status = TRY(send(*h, *u, url, proxy, request, deadline));
      if (hp->stopped) return Fail(base::ErrCanceled);
      if (request.followRedirects && isRedirect(status)) {
        // A redirect without a Location falls through and is returned as the answer.
        if (auto location = queryText(h->request, WINHTTP_QUERY_LOCATION)) {
          // hop counts the redirects already followed: with a limit of 10 the eleventh redirect
          // fails, and with 0 the first one does.
          if (hop >= o_.maxRedirects) {
            return Fail(base::WrapWhole(ErrTooManyRedirects,
                                        fmt::format("http: {} {}: stopped after {} redirects", method, request.url,
                                                    o_.maxRedirects)));
          }
          // Resolved against the address of this hop, not the first one, so a relative Location
          // works after a change of host.
          auto next = Resolve(*u, narrow(location->data(), location->size()));
          if (!next) return Fail(base::Errorf("http: {} {}: invalid redirect", method, url));
          url = next->String();
          // Leaving the iteration destroys h, which closes the redirect's answer with its body
          // unread.
          continue;
        }
      }
      std::string reason;
      if (auto text = queryText(h->request, WINHTTP_QUERY_STATUS_TEXT)) reason = narrow(text->data(), text->size());
      int64_t length = -1;
      if (auto text = queryText(h->request, WINHTTP_QUERY_CONTENT_LENGTH)) {
        std::string n = narrow(text->data(), text->size());
        // At most 18 digits, which always fit in an int64_t, so stoll can't throw. Anything else
        // leaves the length unknown.
        if (!n.empty() && n.size() < 19 && n.find_first_not_of("0123456789") == std::string::npos) length = std::stoll(n);
      }
      Response r;
      r.status = static_cast<int>(status);
      r.statusLine = StatusLine(r.status, reason);
      r.url = url;
      if (auto raw = queryText(h->request, WINHTTP_QUERY_RAW_HEADERS_CRLF)) {
        std::string all = narrow(raw->data(), raw->size());
        // Stops at 256 headers. The block starts with the status line, which addHeaderLine
        // ignores.
        for (size_t at = 0; at < all.size() && r.headers.size() < 256;) {
          size_t end = all.find('\n', at);
          if (end == std::string::npos) end = all.size();
          detail::addHeaderLine(r.headers, std::string_view(all).substr(at, end - at));
          at = end + 1;
        }
      }
      // A HEAD answer may announce a length but carries no body, so keeping it would make the
      // first read report a cut body.
      if (method == "HEAD") length = -1;
      r.body = std::make_unique<winBody>(std::move(h), stop, url, length, deadline);
      return r;
    }
  }

 private:
  // One session per proxy, each with its own connection pool: a proxy set on a request is not
  // honoured everywhere (Wine ignores it).
  Result<HINTERNET> session(const std::optional<std::string>& proxy, const std::string& url) {
    std::wstring name;
    if (proxy) {
      auto p = ParseURL(*proxy);
      if (!p) return Fail(base::Errorf("http: invalid proxy {}", *proxy));
      // Refused here because the session is opened with the host and port alone, which would lose
      // the scheme.
      if (p->scheme != "http") return Fail(base::Errorf("http: {} proxies are not supported on Windows", p->scheme));
      name = wide(p->HostPort());
    }
    // Held across the open as well, so two threads asking for the same new proxy can't both create
    // a session. Direct connections use the empty name as their key.
    std::lock_guard lock(mu_);
    if (auto it = sessions_.find(name); it != sessions_.end()) return it->second;
    HINTERNET s = openSession(name);
    if (!s) return Fail(winError("connecting to", url));
    sessions_[name] = s;
    return s;
  }

  Result<DWORD> send(Handles& h, const URL& u, const std::string& url, const std::optional<std::string>& proxy,
                     const Request& request, std::optional<std::chrono::steady_clock::time_point> deadline) {
    const std::string& method = request.method;
    HINTERNET s = TRY(session(proxy, url));
    bool secure = u.scheme == "https";
    INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (!u.port.empty()) port = static_cast<INTERNET_PORT>(std::stoi(u.port));
    {
      // Held while the handles are opened and stored, so a stop can't fall between the two and
      // miss one. If close has already run, nothing would close new handles, hence the check.
      std::lock_guard lock(h.mu);
      if (h.closed) return Fail(base::ErrCanceled);
      h.connect = WinHttpConnect(s, wide(u.host).c_str(), port, 0);
      if (!h.connect) return Fail(winError(method, url));
      h.request = WinHttpOpenRequest(h.connect, wide(method).c_str(), wide(u.path).c_str(), nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     secure ? WINHTTP_FLAG_SECURE : 0);
      if (!h.request) return Fail(winError(method, url));
    }
    // WinHTTP would otherwise follow redirects itself, past the URL check, the proxy hook and the
    // redirect limit in Send.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(h.request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // At least 1, because WinHTTP takes 0 as no time-out: with 0.4 ms left the count truncates
      // to 0 and becomes 1. Each phase gets the whole remainder, so these limits alone don't bound
      // the total.
      int ms = static_cast<int>(std::clamp<int64_t>(left.count(), 1, INT32_MAX));
      WinHttpSetTimeouts(h.request, ms, ms, ms, ms);
    }
    bool withBody = request.body != nullptr && request.bodySize > 0;
    DWORD total = withBody ? static_cast<DWORD>(request.bodySize) : 0;
    // The total passed to WinHTTP is a DWORD, so a body of 4 GiB or more can't be announced.
    if (withBody && request.bodySize > 0xFFFFFFFFll) return Fail(base::Errorf("http: {} {}: body too large", method, url));
    std::string headers;
    for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\r\n";
    std::wstring wheaders = wide(headers);
    // Sends only the headers, with total announced as the body's length. The bytes follow through
    // WinHttpWriteData.
    if (!WinHttpSendRequest(h.request, wheaders.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : wheaders.c_str(),
                            static_cast<DWORD>(wheaders.size()), WINHTTP_NO_REQUEST_DATA, 0, total, 0)) {
      if (h.stopped) return Fail(base::ErrCanceled);
      return Fail(winError(method, url));
    }
    if (withBody) {
      // One buffer of at most 1 MiB serves the whole body: 2.5 MiB goes out as 1, 1 and 0.5 MiB
      // when each ReadAt fills its span.
      std::string buf(static_cast<size_t>(std::min<int64_t>(request.bodySize, 1 << 20)), '\0');
      for (int64_t at = 0; at < request.bodySize;) {
        size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), request.bodySize - at));
        size_t got = TRY(request.body->ReadAt(std::span(buf.data(), want), at));
        // The announced length can no longer be met, so a body that runs short fails the request.
        if (got == 0) return Fail(base::Errorf("http: {} {}: the body ended after {} of {} bytes", method, url, at,
                                               request.bodySize));
        // A write may take only part of the chunk. One that takes nothing counts as a failure, or
        // this loop would never end.
        for (size_t off = 0; off < got;) {
          DWORD wrote = 0;
          if (!WinHttpWriteData(h.request, buf.data() + off, static_cast<DWORD>(got - off), &wrote) || wrote == 0) {
            if (h.stopped) return Fail(base::ErrCanceled);
            return Fail(winError(method, url));
          }
          off += wrote;
        }
        at += static_cast<int64_t>(got);
      }
    }
    if (!WinHttpReceiveResponse(h.request, nullptr)) {
      if (h.stopped) return Fail(base::ErrCanceled);
      return Fail(winError(method, url));
    }
    DWORD status = 0, size = sizeof status;
    // The number flag makes WinHTTP store the status as a DWORD instead of text.
    if (!WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return Fail(winError(method, url));
    }
    return status;
  }

  Options o_;
  std::mutex mu_;
  std::map<std::wstring, HINTERNET> sessions_;
};

}  // namespace

namespace detail {

Result<std::shared_ptr<Client>> newPlatformClient(Options options) {
  // Refused rather than ignored, so a caller never believes its certificate file is in use.
  if (!options.caFile.empty()) {
    return Fail(base::NewError("http: a certificate file is not supported on Windows: add it to the system's store"));
  }
  return std::shared_ptr<Client>(std::make_shared<winClient>(std::move(options)));
}

}  // namespace detail

}  // namespace vexo::http
