// Serving application-scheme requests: the handler registry, one request's task, the response
// writer that streams to the engine, and CORS.
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "vexo/base/cancel.h"
#include "vexo/base/log.h"
#include "vexo/base/shared_mutex.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"
#include "vexo/base/url.h"
#include "vexo/internal/schemehost/schemehost.h"
#include "vexo/launch/launch.h"
#include "vexo/loop/loop.h"
#include "vexo/window/handler.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_scheme.h"
#include "vexo/window/page.h"

namespace vexo::window {

// ---- Headers ----

std::string CanonicalHeaderKey(std::string_view name) {
  // A letter is upper-cased at the start and after each dash, and lower-cased elsewhere:
  // "content-TYPE" gives "Content-Type" and "ETag" gives "Etag". Only ASCII letters change,
  // independent of the locale.
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

std::string HeaderGet(const Header& h, std::string_view name) {
  // Only the name asked for is canonicalised, so a key put into the map in another form is not
  // found. A missing header and an empty value both give ""; HeaderHas tells them apart.
  auto it = h.find(CanonicalHeaderKey(name));
  if (it == h.end() || it->second.empty()) return "";
  return it->second.front();
}

bool HeaderHas(const Header& h, std::string_view name) {
  return h.contains(CanonicalHeaderKey(name));
}

void HeaderSet(Header& h, std::string_view name, std::string value) {
  // Replaces all earlier values, where HeaderAdd keeps them and appends.
  h[CanonicalHeaderKey(name)] = {std::move(value)};
}

void HeaderAdd(Header& h, std::string_view name, std::string value) {
  h[CanonicalHeaderKey(name)].push_back(std::move(value));
}

void HeaderDel(Header& h, std::string_view name) { h.erase(CanonicalHeaderKey(name)); }

namespace detail {

namespace {

// ---- The registry ----

struct protocolModule {
  // Lookups share the lock; registering and removing a handler take it exclusively.
  base::SharedMutex mu;
  std::map<std::string, Handler> handlers;
};
protocolModule& protocols() {
  static protocolModule p;
  return p;
}

// Scheme handlers may block, so they get a pool of their own; its queue bounds what a page can
// pile up.
base::TaskPool& schemePool() {
  static base::TaskPool pool(8, 256);
  return pool;
}

}  // namespace

std::vector<std::string> schemes() {
  auto& p = protocols();
  std::shared_lock lock(p.mu);
  std::vector<std::string> out;
  for (const auto& [name, h] : p.handlers) out.push_back(name);
  // The frontend answers "vexo" without being registered, so the name is added unless a handler
  // already put it in the list.
  if (!p.handlers.contains("vexo")) out.push_back("vexo");
  return out;
}

bool isHandled(std::string_view scheme) {
  auto& p = protocols();
  std::shared_lock lock(p.mu);
  return p.handlers.contains(base::ASCIILower(scheme));
}

bool isAppScheme(std::string_view scheme) { return scheme == "vexo" || isHandled(scheme); }

Handler schemeHandler(std::string_view scheme, bool* isFrontend) {
  std::string lower = base::ASCIILower(scheme);
  if (isFrontend) *isFrontend = false;
  {
    auto& p = protocols();
    std::shared_lock lock(p.mu);
    // Returns a copy, so a handler removed or replaced during a request stays valid for that
    // request. A registered "vexo" handler wins here and leaves isFrontend false, so it does not
    // get the exemption for static files in serveScheme.
    if (auto it = p.handlers.find(lower); it != p.handlers.end()) return it->second;
  }
  if (lower != "vexo") return nullptr;
  if (isFrontend) *isFrontend = true;
  return frontendHandler();
}

// ---- URLs ----

std::optional<schemeURL> parseSchemeURL(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= ' ' || c == 0x7f) return std::nullopt;
  }
  auto sch = base::URLScheme(url);
  if (!sch) return std::nullopt;
  std::string_view rest = url.substr(sch->size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  size_t end = rest.find_first_of("/?#");
  if (end == std::string_view::npos) end = rest.size();
  schemeURL u;
  u.scheme = base::ASCIILower(*sch);
  u.host = base::ASCIILower(rest.substr(0, end));
  rest.remove_prefix(end);
  // The fragment goes before the query is split off, so a "?" inside the fragment does not start a
  // query. Without a "#", find gives npos and substr keeps everything.
  rest = rest.substr(0, rest.find('#'));
  std::string_view path = rest.substr(0, rest.find('?'));
  if (rest.size() > path.size()) u.rawQuery = std::string(rest.substr(path.size() + 1));
  // Checks every escape before decoding: "%4" at the end or "%zz" rejects the whole URL.
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') continue;
    if (i + 2 >= path.size() || base::HexDigit(path[i + 1]) < 0 || base::HexDigit(path[i + 2]) < 0) {
      return std::nullopt;
    }
  }
  u.path = path.empty() ? "/" : base::PercentDecode(path);
  u.requestURI = std::string(path.empty() ? "/" : path);
  // The size comparison keeps a bare "?": "/a?" has an empty query, yet its requestURI is still
  // "/a?".
  if (!u.rawQuery.empty() || rest.size() > path.size()) u.requestURI += "?" + u.rawQuery;
  return u;
}

// ---- Trust and CORS ----

bool trustsOrigin(Window& w, std::string_view origin) {
  State& s = Of(w);
  // The slash turns the bare origin into a URL, which is what trustRule is given.
  std::string url = std::string(origin) + "/";
  return trustRule({.url = url,
                    .trustedOrigins = &s.trustedOrigins,
                    .untrusted = s.untrusted,
                    .production = isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"))});
}

// True only for a preflight from a trusted origin, which the caller then answers itself. False
// does not mean refused: an ordinary request from a trusted origin also gets false, with its CORS
// headers already set in response.
bool allowCORS(Window& w, Header& response, const Request& r) {
  std::string origin = HeaderGet(r.Header, "Origin");
  if (origin.empty() || origin == "null") return false;
  if (!trustsOrigin(w, schemehost::AppOrigin(origin, isAppScheme))) return false;
  // Echoes the origin exactly as the browser sent it, not the application form used for the trust
  // check, because the browser compares it with its own.
  HeaderSet(response, "Access-Control-Allow-Origin", origin);
  HeaderSet(response, "Access-Control-Expose-Headers", "*");
  // Added, not set, so that other Vary values survive. The answer depends on Origin, and caches
  // must know that.
  HeaderAdd(response, "Vary", "Origin");
  std::string method = HeaderGet(r.Header, "Access-Control-Request-Method");
  if (r.Method != "OPTIONS" || !HeaderHas(r.Header, "Access-Control-Request-Method")) return false;
  HeaderSet(response, "Access-Control-Allow-Methods", method);
  if (HeaderHas(r.Header, "Access-Control-Request-Headers")) {
    HeaderSet(response, "Access-Control-Allow-Headers",
              HeaderGet(r.Header, "Access-Control-Request-Headers"));
  }
  HeaderSet(response, "Access-Control-Max-Age", "600");
  return true;
}

namespace {

// ---- The response writer ----

// Tokens of the chunks on their way to the UI thread; shared with the posted steps, which may
// outlive the writer.
struct inFlight {
  std::mutex mu;
  std::condition_variable_any cv;
  // Chunks posted but not yet taken by the UI thread, from 0 up to kSchemeChunksInFlight.
  int n = 0;
  // False once stop is requested: a page that went may never take its chunks, and its
  // handler must not wait for them.
  bool put(std::stop_token stop) {
    std::unique_lock lock(mu);
    // With the count at its limit this blocks the handler's thread until take makes room or a stop
    // is requested.
    if (!cv.wait(lock, stop, [&] { return n < kSchemeChunksInFlight; })) return false;
    ++n;
    return true;
  }
  void take() {
    {
      std::lock_guard lock(mu);
      --n;
    }
    // Notifies after the lock is released, so a woken waiter does not run straight into it.
    cv.notify_all();
  }
};

// Collects a handler's answer and sends it in pieces. WriteHeader only fixes the status, Write
// fills the buffer, and Flush sends the header once and then the buffer. A responder that is also
// a SchemeBodyWriter takes the body directly on the handler's thread; for others each piece is
// posted to the loop. The fields have no lock, so one thread at a time may use a writer.
class schemeWriter final : public ResponseWriter {
 public:
  explicit schemeWriter(platform::SchemeRequest req) : req_(std::move(req)) {}

  window::Header& Header() override { return header_; }

  void WriteHeader(int64_t status) override {
    if (wroteHeader_) return;
    wroteHeader_ = true;
    status_ = status;
  }

  base::Result<size_t> Write(std::string_view bytes) override {
    // Errors stick: after the first one each further Write fails with it.
    if (err_) return base::Fail(*err_);
    if (req_.Context.stop_requested()) return base::Fail(base::ErrCanceled);
    WriteHeader(200);
    size_t taken = 0;
    while (taken < bytes.size()) {
      // Never zero, since a full buffer is flushed at once. With 256 KiB buffers, a first write of
      // 600 KiB sends two chunks and leaves 88 KiB waiting.
      size_t n = std::min(kSchemeBuffer - buf_.size(), bytes.size() - taken);
      buf_.append(bytes.substr(taken, n));
      taken += n;
      if (buf_.size() >= kSchemeBuffer) {
        // Marks a body larger than one buffer, so that Flush reserves the next buffer in full up
        // front.
        chunked_ = true;
        Flush();
        if (err_) return base::Fail(*err_);
        if (req_.Context.stop_requested()) return base::Fail(base::ErrCanceled);
      }
    }
    return bytes.size();
  }

  void Flush() override {
    WriteHeader(200);
    auto responder = req_.Responder;
    if (!sentHeader_) {
      sentHeader_ = true;
      // The type is guessed from the first buffered bytes, which is why the header waits for the
      // first Flush and is not sent by WriteHeader. 204 and 304 have no body to guess from.
      if (!HeaderHas(header_, "Content-Type") && status_ != 204 && status_ != 304) {
        HeaderSet(header_, "Content-Type",
                  DetectContentType(std::string_view(buf_).substr(0, std::min<size_t>(buf_.size(), 512))));
      }
      // The handler may go on changing header_ while the posted step is still waiting, so the step
      // gets its own copy.
      platform::Header copy = header_;
      body_ = dynamic_cast<platform::SchemeBodyWriter*>(responder.get());
      if (body_) {
        // Waits for the UI thread, so the header is out before WriteBody is called from this
        // thread.
        Loop().OnMain([&] { responder->Respond(status_, copy); });
      } else {
        PostToLoop([responder, status = status_, copy = std::move(copy)] {
          responder->Respond(status, copy);
        });
      }
    }
    if (buf_.empty()) return;
    if (body_) {
      if (!err_) {
        // The first error is kept and later buffers are dropped.
        if (auto r = body_->WriteBody(buf_); !r) err_ = r.error();
      }
      buf_.clear();
      return;
    }
    std::string chunk = std::move(buf_);
    // A moved-from string has no guaranteed content, so the buffer is replaced by an empty one.
    buf_ = std::string();
    if (chunked_) buf_.reserve(kSchemeBuffer);
    // The token is taken before posting; this wait is what throttles a handler that is faster than
    // its page.
    if (!tokens_->put(req_.Context)) {
      err_ = base::ErrCanceled;
      return;
    }
    bool posted = PostToLoop([responder, chunk = std::move(chunk), tokens = tokens_] {
      responder->Write(chunk);
      tokens->take();
    });
    // A step that was not posted never runs, so its token is given back here. Otherwise the count
    // would stay too high and later writes could block.
    if (!posted) tokens_->take();
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    // Sends the header even if the handler wrote nothing, which then answers 200 with an empty
    // body. Finish is posted after the last chunk so that it comes behind it.
    Flush();
    auto responder = req_.Responder;
    PostToLoop([responder] { responder->Finish(); });
  }

  bool wroteHeader() const { return wroteHeader_; }
  // A handler that threw before answering: the answer becomes a bare 500.
  // keep: the headers that outlast the handler's (the serving's CORS answer).
  void failed(window::Header keep) {
    // Once a status is fixed the answer can no longer become a 500. Before that the buffer is
    // empty, since Write fixes the status first, so only the headers need replacing.
    if (wroteHeader_) return;
    header_ = std::move(keep);
    WriteHeader(500);
  }

 private:
  platform::SchemeRequest req_;
  window::Header header_;
  int64_t status_ = 0;
  bool wroteHeader_ = false;
  std::string buf_;
  bool chunked_ = false;
  bool sentHeader_ = false;
  bool finished_ = false;
  // Points into the object that req_.Responder owns, so it is valid as long as this writer.
  platform::SchemeBodyWriter* body_ = nullptr;
  std::optional<base::Error> err_;
  std::shared_ptr<inFlight> tokens_ = std::make_shared<inFlight>();
};

// A request body that refuses to be read past the cap.
class cappedBody final : public platform::ReadCloser {
 public:
  explicit cappedBody(std::shared_ptr<platform::ReadCloser> inner) : inner_(std::move(inner)) {}
  base::Result<std::string> Read(size_t max) override {
    // A request without a body reads as empty, so handlers need no null check.
    if (!inner_) return std::string();
    auto got = TRY(inner_->Read(max));
    read_ += static_cast<int64_t>(got.size());
    // Counts across all reads, so a missing or understated Content-Length does not get round the
    // limit. Exactly 64 MiB still passes; the read that crosses it fails and its bytes are
    // dropped.
    if (read_ > kSchemeBodyMax) {
      return base::Fail(base::NewError("vexo: request body too large"));
    }
    return got;
  }
  void Close() override {
    if (inner_) inner_->Close();
  }

 private:
  std::shared_ptr<platform::ReadCloser> inner_;
  int64_t read_ = 0;
};

bool validMethod(std::string_view m) {
  if (m.empty()) return false;
  for (char c : m) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string thrownText(std::exception_ptr e) {
  // Rethrowing is the only way to learn the type behind an exception_ptr; the last clause takes
  // types that carry no text.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "unknown exception";
  }
}

// The answer to one request, on a task of the scheme pool.
void serveScheme(std::weak_ptr<Window> weak, Handler handler, bool isFrontend,
                 platform::SchemeRequest preq) {
  // Made first so that each early return below can answer. Every path must end in finish, or the
  // engine would wait for the rest.
  schemeWriter w(preq);
  auto win = weak.lock();
  if (!handler || !win) {
    w.WriteHeader(404);
    w.finish();
    return;
  }
  State& s = Of(*win);
  Request r;
  r.Context = preq.Context;
  auto host = s.host.lock();
  r.Caller = host ? host : win;
  r.Page = win->Page();
  r.Method = preq.Method.empty() ? "GET" : preq.Method;
  r.URL = preq.URL;
  auto u = parseSchemeURL(preq.URL);
  if (!u || !validMethod(r.Method)) {
    w.WriteHeader(400);
    w.finish();
    return;
  }
  r.Host = u->host;
  r.Path = u->path;
  r.RawQuery = u->rawQuery;
  r.RequestURI = u->requestURI;
  r.RemoteAddr = "vexo:" + std::to_string(s.id);
  for (auto& [k, v] : preq.Header) {
    // Names that differ only in case end up under one key, with their values joined in order.
    auto& into = r.Header[CanonicalHeaderKey(k)];
    into.insert(into.end(), v.begin(), v.end());
  }
  if (HeaderHas(r.Header, "Content-Length")) {
    std::string cl = HeaderGet(r.Header, "Content-Length");
    int64_t n = 0;
    auto [p, ec] = std::from_chars(cl.data(), cl.data() + cl.size(), n);
    // The whole text must be a number that fits and is not negative: "12" gives 12, while "12abc",
    // "-5" and an overflowing value give 0.
    r.ContentLength = ec == std::errc() && p == cl.data() + cl.size() && n >= 0 ? n : 0;
  }
  r.Body = std::make_shared<cappedBody>(preq.Body);
  if (allowCORS(*win, w.Header(), r)) {
    w.WriteHeader(204);
    w.finish();
    return;
  }
  // A page that is not trusted may not reach the application's handlers from another origin
  // at all (CORS would only hide the answer, not stop the handler's work); it may still show
  // the frontend's static files.
  std::string origin = HeaderGet(r.Header, "Origin");
  if (!origin.empty()) {
    std::string appOrigin = origin == "null" ? origin : schemehost::AppOrigin(origin, isAppScheme);
    bool sameOrigin = base::ASCIILower(appOrigin) == u->scheme + "://" + u->host;
    bool staticFile = isFrontend && (r.Method == "GET" || r.Method == "HEAD");
    if (!sameOrigin && !staticFile && !trustsOrigin(*win, appOrigin)) {
      w.WriteHeader(403);
      w.finish();
      return;
    }
  }
  // After the CORS answer, so that a trusted page can read the refusal.
  if (r.ContentLength > kSchemeBodyMax) {
    w.WriteHeader(413);
    w.finish();
    return;
  }
  // s refers into the window, so nothing below may use it.
  win.reset();  // the handler must not keep the window alive
  // A trusted page must read a failed handler's 500, which without these the browser turns into
  // a network failure.
  Header cors = w.Header();
  try {
    handler(w, r);
  } catch (...) {
    base::Log("vexo: panic serving {}: {}\n{}", preq.URL, thrownText(std::current_exception()),
              "(no stack trace)");
    w.failed(std::move(cors));
  }
  w.finish();
}

}  // namespace

void serve(Window& w, const platform::SchemeRequest& req) {
  if (!req.Responder) return;
  std::string_view scheme = base::URLScheme(req.URL).value_or("");
  bool isFrontend = false;
  Handler h = schemeHandler(scheme, &isFrontend);
  auto weak = Of(w).self;
  // The task may run after this call has returned, so it takes its own copy of req. It holds the
  // window weakly, and one that is gone by then gives a 404.
  bool started = schemePool().TryGo([weak, h = std::move(h), isFrontend, req] {
    serveScheme(weak, h, isFrontend, req);
  });
  // The pool refused the task, so the request is answered at once from this thread instead of
  // being left open.
  if (!started) {
    req.Responder->Respond(503, {});
    req.Responder->Finish();
  }
}

}  // namespace detail

std::function<void()> HandleScheme(std::string scheme, Handler handler) {
  auto& p = detail::protocols();
  scheme = base::ASCIILower(scheme);
  {
    std::unique_lock lock(p.mu);
    p.handlers[scheme] = std::move(handler);
  }
  return [scheme] {
    auto& p = detail::protocols();
    std::unique_lock lock(p.mu);
    // Affects later lookups only; requests already started hold their own copy of the handler.
    p.handlers.erase(scheme);
  };
}

}  // namespace vexo::window
