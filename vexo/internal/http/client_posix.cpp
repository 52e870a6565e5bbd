// The native client on libcurl's multi interface, driven by the reading thread: nothing runs
// in the background, a body is fetched as it is read, and a stop request wakes the poll.

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "vexo/base/cancel.h"
#include "vexo/internal/http/http.h"

namespace vexo::http {

using base::Fail;
using base::Result;

namespace {

// A body held back by the reader before libcurl is paused.
constexpr size_t kBuffered = 1 << 20;

struct Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  ~Shared() { curl_share_cleanup(share); }
};

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<Shared*>(user)->locks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<Shared*>(user)->locks[data].unlock();
}

struct Transfer {
  std::shared_ptr<Shared> shared;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string buf;
  size_t off = 0;
  bool paused = false, headersDone = false, done = false;
  CURLcode result = CURLE_OK;
  int status = 0;
  std::string reason;
  char errbuf[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }

  static size_t onHeader(char* p, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(p, size * n);
    if (line.starts_with("HTTP/")) {
      // "HTTP/1.1 404 Not Found", "HTTP/2 200"
      size_t sp = line.find(' ');
      t->status = 0;
      t->reason.clear();
      if (sp != std::string_view::npos) {
        std::string_view rest = line.substr(sp + 1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        size_t i = 0;
        while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9') {
          t->status = t->status * 10 + (rest[i] - '0');
          ++i;
        }
        if (i < rest.size() && rest[i] == ' ') t->reason = std::string(rest.substr(i + 1));
      }
    } else if (line == "\r\n" || line == "\n") {
      if (t->status >= 200) t->headersDone = true;
    }
    return size * n;
  }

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

  // Runs the transfer until ready() holds or it ends.
  template <typename Ready>
  Result<> pump(const std::stop_token& stop, Ready ready) {
    std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi); });
    while (!ready() && !done) {
      if (stop.stop_requested()) return Fail(base::ErrCanceled);
      int running = 0;
      if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
        return Fail(base::Errorf("http: GET {}: {}", url, curl_multi_strerror(mc)));
      }
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
        if (m->msg == CURLMSG_DONE) {
          done = true;
          result = m->data.result;
        }
      }
      if (ready() || done) break;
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
    if (t.off == t.buf.size()) {
      t.buf.clear();
      t.off = 0;
      if (t.paused) {
        t.paused = false;
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
      }
      TRY(t.pump(stop_, [&] { return t.off < t.buf.size(); }));
      if (t.off == t.buf.size()) {
        if (t.result != CURLE_OK) return Fail(base::Errorf("http: reading {}: {}", t.url, t.failure()));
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

  Result<Response> Get(std::stop_token stop, const Request& request) override {
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
      TRY(o_.check(url));
      std::optional<std::string> proxy;
      if (o_.proxy) proxy = TRY(o_.proxy(url));
      auto t = TRY(start(url, proxy, request));
      TRY(t->pump(stop, [&] { return t->headersDone; }));
      if (!t->headersDone) {
        if (t->result != CURLE_OK) return Fail(base::Errorf("http: GET {}: {}", url, t->failure()));
        return Fail(base::Errorf("http: GET {}: no response", url));
      }
      char* location = nullptr;
      if (isRedirect(t->status) && curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
          location != nullptr) {
        if (hop >= o_.maxRedirects) {
          return Fail(base::WrapWhole(ErrTooManyRedirects,
                                      fmt::format("http: GET {}: stopped after {} redirects", request.url,
                                                  o_.maxRedirects)));
        }
        url = location;
        continue;
      }
      Response r;
      r.status = t->status;
      r.statusLine = StatusLine(t->status, t->reason);
      r.url = url;
      r.body = std::make_unique<curlBody>(std::move(t), stop);
      return r;
    }
  }

 private:
  Result<std::unique_ptr<Transfer>> start(const std::string& url, const std::optional<std::string>& proxy,
                                          const Request& request) {
    auto t = std::make_unique<Transfer>();
    t->shared = shared_;
    t->url = url;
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
    t->headers = curl_slist_append(t->headers, "Accept:");
    for (const auto& [name, value] : request.headers) {
      t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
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
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return Fail(base::Errorf("http: libcurl failed to start: {}", curl_easy_strerror(init)));
  auto shared = std::make_shared<Shared>();
  shared->share = curl_share_init();
  if (!shared->share) return Fail(base::NewError("http: cannot share connections"));
  curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get());
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  return std::shared_ptr<Client>(std::make_shared<curlClient>(std::move(options), std::move(shared)));
}

}  // namespace detail

}  // namespace vexo::http
