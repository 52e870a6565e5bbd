// The native client on libcurl's multi interface, driven by the reading thread: nothing runs
// in the background, a body is fetched as it is read, and a stop request wakes the poll.

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "vexo/base/cancel.h"
#include "vexo/base/format.h"
#include "vexo/internal/http/http.h"

namespace vexo::http {

using base::Fail;
using base::Result;

namespace {

// A body held back by the reader before libcurl is paused.
constexpr size_t kBuffered = 1 << 20;

// What the transfers of one client have in common, with one mutex for each kind of data libcurl
// may lock. The client and each Transfer hold it by shared_ptr, because the share handle must
// outlive the last easy handle that uses it. The destructor's body runs while the mutexes still
// exist, as the cleanup may lock.
struct Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  ~Shared() { curl_share_cleanup(share); }
};

// The access kind is ignored: a lock for reading is exclusive too, which a plain mutex can give.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Shared*>(user)->locks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<Shared*>(user)->locks[data].unlock();
}

// One request and its answer. libcurl keeps raw pointers to this object and to errbuf, so it must
// stay at one address: it lives in a unique_ptr, and only that pointer moves, from start to Send
// to curlBody.
struct Transfer {
  std::shared_ptr<Shared> shared;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string method;
  std::string url;
  // The request's body while it is being sent; none once the answer's headers arrived.
  base::ReaderAt* source = nullptr;
  int64_t sourceSize = 0, sourceAt = 0;
  Headers answerHeaders;
  // The bytes from off to the end are received but not yet read; off never passes the size.
  std::string buf;
  size_t off = 0;
  bool paused = false, headersDone = false, done = false;
  CURLcode result = CURLE_OK;
  int status = 0;
  std::string reason;
  char errbuf[CURL_ERROR_SIZE] = {};

  // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
  // the header list goes last because the easy handle refers to it without a copy. Either handle
  // may be null when start gave up early.
  ~Transfer() {
    if (easy) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }

  // Gets one header line at a time. A transfer can bring more than one head, such as a 100 before
  // the final answer, so each status line clears what the one before it left. Returning anything
  // but the full size would abort the transfer.
  static size_t onHeader(char* p, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(p, size * n);
    if (line.starts_with("HTTP/")) {
      // "HTTP/1.1 404 Not Found", "HTTP/2 200"
      size_t sp = line.find(' ');
      t->status = 0;
      t->reason.clear();
      t->answerHeaders.clear();
      if (sp != std::string_view::npos) {
        std::string_view rest = line.substr(sp + 1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        // At most three digits count: "404 Not Found" builds 4, 40, 404, then the space at index 3
        // starts the reason. "200" alone leaves the reason empty.
        size_t i = 0;
        while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9') {
          t->status = t->status * 10 + (rest[i] - '0');
          ++i;
        }
        if (i < rest.size() && rest[i] == ' ') t->reason = std::string(rest.substr(i + 1));
      }
    } else if (line == "\r\n" || line == "\n") {
      // The blank line after a 1xx answer does not count; the final answer is still to come.
      if (t->status >= 200) t->headersDone = true;
    } else if (t->answerHeaders.size() < 256) {
      detail::addHeaderLine(t->answerHeaders, line);
    }
    return size * n;
  }

  static size_t onRead(char* p, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->source) return CURL_READFUNC_ABORT;
    // Never reads past the declared size: with 1572864 bytes and 1048576 wanted each time, the
    // calls give 1048576, then 524288, then 0, which ends the body.
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size * n), t->sourceSize - t->sourceAt));
    if (want == 0) return 0;
    auto got = t->source->ReadAt(std::span(p, want), t->sourceAt);
    // A body shorter than its size would leave the server waiting for the rest.
    if (!got || *got == 0) return CURL_READFUNC_ABORT;
    t->sourceAt += static_cast<int64_t>(*got);
    return *got;
  }

  // libcurl rewinds when it must send the body again, for instance after a reused connection turns
  // out to be closed. Moving sourceAt is enough, since onRead passes the offset to ReadAt.
  static int onSeek(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > t->sourceSize) return CURL_SEEKFUNC_CANTSEEK;
    t->sourceAt = offset;
    return CURL_SEEKFUNC_OK;
  }

  // A refused block is not lost: libcurl keeps it and delivers it again once the transfer is
  // resumed. The limit is tested before appending, so the buffer can exceed kBuffered by one
  // block.
  static size_t onData(char* p, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->buf.size() - t->off >= kBuffered) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->buf.append(p, size * n);
    return size * n;
  }

  std::string failure() const {
    if (errbuf[0] != 0) return errbuf;
    return curl_easy_strerror(result);
  }

  base::Error error(std::string_view what) const {
    std::string text = fmt::format("http: {} {}: {}", what, url, failure());
    if (result == CURLE_OPERATION_TIMEDOUT) return base::WrapWhole(ErrTimeout, std::move(text));
    return base::NewError(std::move(text));
  }

  // Runs the transfer until ready() holds or it ends.
  template <typename Ready>
  Result<> pump(const std::stop_token& stop, Ready ready) {
    // Waking the poll is the one multi call that another thread may make. The callback's
    // destructor waits for a running call, so none touches multi after pump returns.
    std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi); });
    while (!ready() && !done) {
      if (stop.stop_requested()) return Fail(base::ErrCanceled);
      int running = 0;
      if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
        return Fail(base::Errorf("http: {} {}: {}", method, url, curl_multi_strerror(mc)));
      }
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg == CURLMSG_DONE) {
          done = true;
          result = m->data.result;
        }
      }
      // Tested again before the poll, or data that just arrived could wait for up to a second.
      if (ready() || done) break;
      // A wakeup sent before the poll begins still ends it, so a stop between the check above and
      // this line is not missed.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    if (stop.stop_requested()) return Fail(base::ErrCanceled);
    return {};
  }
};

class curlBody final : public base::Reader {
 public:
  curlBody(std::unique_ptr<Transfer> t, std::stop_token stop) : t_(std::move(t)), stop_(std::move(stop)) {}

  Result<size_t> Read(std::span<char> out) override {
    if (out.empty()) return size_t{0};
    Transfer& t = *t_;
    // The network is touched only when the buffer is used up, so a slow reader holds the transfer
    // back.
    if (t.off == t.buf.size()) {
      t.buf.clear();
      t.off = 0;
      if (t.paused) {
        // Cleared before the call, because resuming may run onData at once, and that may set it
        // again. The buffer was emptied first for the same reason: the held block needs room.
        t.paused = false;
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
      }
      TRY(t.pump(stop_, [&] { return t.off < t.buf.size(); }));
      // Nothing buffered means that the transfer ended. Bytes received before a failure are handed
      // out first: a body cut after "half" gives those four bytes, then the error. Zero is kept
      // for the proper end.
      if (t.off == t.buf.size()) {
        if (t.result != CURLE_OK) return Fail(t.error("reading"));
        return size_t{0};
      }
    }
    size_t n = std::min(out.size(), t.buf.size() - t.off);
    std::memcpy(out.data(), t.buf.data() + t.off, n);
    t.off += n;
    return n;
  }

 private:
  std::unique_ptr<Transfer> t_;
  std::stop_token stop_;
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class curlClient final : public Client {
 public:
  curlClient(Options o, std::shared_ptr<Shared> shared) : o_(std::move(o)), shared_(std::move(shared)) {}

  Result<Response> Send(std::stop_token stop, const Request& request) override {
    if (!detail::validMethod(request.method)) {
      return Fail(base::Errorf("http: invalid method {}", base::Quote(request.method)));
    }
    if (request.bodySize < 0) return Fail(base::NewError("http: negative body size"));
    std::string url = request.url;
    const std::string& method = request.method;
    // Redirects are followed here and not by libcurl, so each address passes the check and the
    // proxy hook before its request starts. With maxRedirects at 2, hops 0 and 1 may redirect and
    // a redirect at hop 2 fails, after three requests.
    for (int hop = 0;; ++hop) {
      TRY(o_.check(url));
      std::optional<std::string> proxy;
      if (o_.proxy) proxy = TRY(o_.proxy(url));
      auto t = TRY(start(url, proxy, request));
      TRY(t->pump(stop, [&] { return t->headersDone; }));
      // From here on the caller's body is no longer read, so it has to live only until Send
      // returns.
      t->source = nullptr;
      if (!t->headersDone) {
        if (t->result != CURLE_OK) return Fail(t->error(method));
        return Fail(base::Errorf("http: {} {}: no response", method, url));
      }
      // libcurl gives the target as an absolute address in memory owned by the easy handle; it is
      // copied into url before the transfer is destroyed. A redirect status without a target is
      // returned as the answer.
      char* location = nullptr;
      if (request.followRedirects && isRedirect(t->status) &&
          curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
        if (hop >= o_.maxRedirects) {
          return Fail(base::WrapWhole(ErrTooManyRedirects,
                                      fmt::format("http: {} {}: stopped after {} redirects", method, request.url,
                                                  o_.maxRedirects)));
        }
        url = location;
        continue;
      }
      Response r;
      r.status = t->status;
      r.statusLine = StatusLine(t->status, t->reason);
      r.url = url;
      r.headers = std::move(t->answerHeaders);
      // Comes last because t is empty afterwards. The body takes the stop token along, so a later
      // stop still ends its reads.
      r.body = std::make_unique<curlBody>(std::move(t), stop);
      return r;
    }
  }

 private:
  // Only sets the transfer up; the request goes out when pump first performs it. libcurl copies
  // the string options, so url and proxy need not outlive this call.
  Result<std::unique_ptr<Transfer>> start(const std::string& url, const std::optional<std::string>& proxy,
                                          const Request& request) {
    auto t = std::make_unique<Transfer>();
    t->shared = shared_;
    t->url = url;
    t->method = request.method;
    t->multi = curl_multi_init();
    t->easy = curl_easy_init();
    if (!t->multi || !t->easy) return Fail(base::NewError("http: cannot start a transfer"));
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!o_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, o_.caFile.c_str());
    // An empty proxy turns off libcurl's own reading of the proxy variables: the hook decides.
    curl_easy_setopt(e, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_SHARE, shared_->share);
    // The limit covers the whole transfer, including the time the reader takes over the body. Zero
    // sets none.
    if (request.timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    const std::string& m = request.method;
    bool withBody = request.body != nullptr && request.bodySize > 0;
    if (m == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (withBody || m == "PUT" || m == "POST") {
      // A PUT or POST without a body still goes this way, with size 0, so that it sends
      // "Content-Length: 0". Other methods come here only with a body.
      t->source = withBody ? request.body : nullptr;
      t->sourceSize = withBody ? request.bodySize : 0;
      curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t->sourceSize));
      // Larger reads than the default 64 KiB: a tenth fewer system calls on an 8 MiB part.
      curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onRead);
      curl_easy_setopt(e, CURLOPT_READDATA, t.get());
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, t.get());
      // An upload is a PUT to libcurl, so any other method has to put its own name in the request
      // line.
      if (m != "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
      // No wait for a "100 Continue" that some servers never send.
      t->headers = curl_slist_append(t->headers, "Expect:");
    } else if (m != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    t->headers = curl_slist_append(t->headers, "Accept:");
    for (const auto& [name, value] : request.headers) {
      // "Name:" alone would remove the header: libcurl's form of an empty value.
      t->headers = curl_slist_append(t->headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
    }
    // The list is not copied, which is why the Transfer keeps it until the easy handle is gone.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return Fail(base::NewError("http: cannot start a transfer"));
    return t;
  }

  Options o_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace

namespace detail {

Result<std::shared_ptr<Client>> newPlatformClient(Options options) {
  // Runs once for the process, even with several threads here; the stored result makes later calls
  // report the same failure.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return Fail(base::Errorf("http: libcurl failed to start: {}", curl_easy_strerror(init)));
  auto shared = std::make_shared<Shared>();
  shared->share = curl_share_init();
  if (!shared->share) return Fail(base::NewError("http: cannot share connections"));
  curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get());
  // Each Transfer has a multi handle of its own, whose connections would end with it; sharing them
  // lets the next request or redirect reuse an open one.
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  return std::shared_ptr<Client>(std::make_shared<curlClient>(std::move(options), std::move(shared)));
}

}  // namespace detail

}  // namespace vexo::http
