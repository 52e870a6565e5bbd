// Cookies of one storage area as the back end's logic without the engine's objects: the engine's
// cookie records mapped to the toolkit's and back, and the queue of cookie requests that borrows
// a page web view of the area or else opens the invisible cookie view, waits for the engine to
// show each change, and releases what it borrowed when the request ends, however it ends. The
// back end supplies the engine calls as hooks; everything runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/base/json.h"
#include "vexo/internal/platform/backend.h"

namespace vexo::webview2 {

// How long a change may take to show, and a request may wait for a web view to serve it.
inline constexpr std::chrono::seconds kCookieSettle{2};
// 9999-12-31 23:59:59 UTC.
inline constexpr double kLatestExpiry = 253402300799.0;
// The latest whole second the toolkit's time holds (nanoseconds since 1970 in 64 bits end in
// 2262): a later expiry reads as that second rather than overflowing.
inline constexpr int64_t kLatestHeldSecond =
    std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::time_point::max().time_since_epoch())
        .count();

// A cookie as an engine reports or takes it: the WebView2 cookie object's properties and the
// DevTools protocol's Network.Cookie both read into this.
struct NativeCookie {
  std::string Name, Value, Domain, Path;
  double Expires = -1;  // seconds since 1970-01-01 UTC; -1 for a session cookie when set
  bool Session = true;
  bool Secure = false;
  bool HTTPOnly = false;
  int32_t SameSite = 1;  // 0 none, 1 lax, 2 strict; other values are unknown
  friend bool operator==(const NativeCookie&, const NativeCookie&) = default;
};

// The toolkit's record: the domain lower-cased, an unknown SameSite empty, a session cookie with
// the zero time, an expiry with its fraction of a second dropped. An expiry that is not a number,
// is negative or lies past 9999 fails with "vexo: cookies: invalid native expiration".
base::Result<platform::Cookie> readCookie(const NativeCookie& c);

// What the engine is given to set: a zero expiry makes a session cookie (-1), one before 1970
// an expired cookie (0); SameSite "none" and "strict" as such, anything else lax.
NativeCookie nativeCookie(const platform::Cookie& c);

// One Network.Cookie record of the DevTools protocol; no sameSite member is an unknown value.
base::Result<NativeCookie> devToolsCookie(const base::json::Value& v);

// A host-only cookie (set without a Domain attribute) has a domain without the leading dot.
inline bool HostOnly(const platform::Cookie& c) { return !c.Domain.starts_with('.'); }

// The cookie manager of one web view.
class CookieManager {
 public:
  using Listed = std::function<void(base::Result<std::vector<NativeCookie>>)>;
  virtual ~CookieManager() = default;
  // The call's own failure; done runs later, on the UI thread, with the list or its failure.
  virtual base::Result<> GetCookies(const std::string& url, Listed done) = 0;
  virtual base::Result<> AddOrUpdate(const NativeCookie& c) = 0;
  virtual base::Result<> DeleteCookies(const std::string& name, const std::string& domain,
                                       const std::string& path) = 0;
  virtual base::Result<> DeleteAll() = 0;
};

#ifdef _WIN32
// The engine's cookie manager of a web view (an ICoreWebView2). A runtime without it answers an
// error that counts as not supported.
base::Result<std::shared_ptr<CookieManager>> cookieManagerOf(void* webview);
#endif

class CookieStore : public std::enable_shared_from_this<CookieStore> {
 public:
  // A web view that serves a request: a page web view by its window handle, or 0 for the
  // store's cookie view.
  using ViewID = int64_t;

  struct Hooks {
    // The ready page web view of this store with the lowest window handle; 0 for none.
    std::function<ViewID()> PageWebView;
    // The cookie manager of a web view.
    std::function<base::Result<std::shared_ptr<CookieManager>>(ViewID view)> ManagerOf;
    // Creates the cookie view (environment, profile, invisible controller), done once later.
    std::function<void(std::function<void(base::Result<>)> done)> CreateCookieView;
    // Closes and releases the cookie view.
    std::function<void()> CloseCookieView;
    // Posts the close message, whose handling calls CloseNow.
    std::function<void()> PostClose;
    // A held page web view may now become ready.
    std::function<void(ViewID window)> MakeReady;
    // Calls fn on the UI thread after d (a request's wait for a web view).
    std::function<base::Timer(std::chrono::nanoseconds d, std::function<void()> fn)> After;
  };

  // An operation with a request's web view and cookie manager; it ends the request with finish.
  using Finish = std::function<void(base::Result<std::vector<platform::Cookie>>)>;
  using Operation =
      std::function<void(ViewID view, const std::shared_ptr<CookieManager>& manager, Finish finish)>;

  static std::shared_ptr<CookieStore> New(Hooks hooks, base::Clock& clock);

  // The common queue: finds a web view for the request and runs op with it; done gets the
  // result exactly once. No web view within kCookieSettle fails the request.
  void WithCookieManager(Finish done, Operation op);

  void List(const std::string& url, std::function<void(base::Result<std::vector<platform::Cookie>>)> done);
  void Set(const platform::Cookie& c, platform::ErrorCompletion done);
  void Delete(const platform::CookieKey& key, platform::ErrorCompletion done);
  void Clear(platform::ErrorCompletion done);

  // A page web view of this store finished its setup: true when it is held back until the
  // requests queued before it have finished (MakeReady tells when); false when it may become
  // ready now.
  bool Hold(ViewID window);
  // A page web view of this store became ready: the cookie view may go.
  void PageReady() { closeCookieView(); }
  // The borrowed page web view failed or closed: its requests fail with err.
  void FailRequests(ViewID window, const base::Error& err);
  // The owning data store was closed: the cookie view goes after the last queued request.
  void MarkClosed();
  // The close message: closes the cookie view when it was asked to and nothing needs it.
  void CloseNow();

  bool HasCookieView() const { return viewOpen_; }
  bool Creating() const { return creating_; }
  size_t Pending() const { return requests_.size(); }

 private:
  struct request {
    uint64_t n = 0;
    ViewID window = 0;  // the borrowed page web view, 0 for the cookie view
    ViewID view = 0;    // the web view used
    std::shared_ptr<CookieManager> manager;
    bool finished = false;
    bool served = false;  // a web view was found
    Finish done;
    base::Timer wait;
  };
  using Req = std::shared_ptr<request>;

  CookieStore(Hooks hooks, base::Clock& clock) : h_(std::move(hooks)), clock_(clock) {}
  void queue(Finish done, std::function<void(const Req&)> op);
  void run(const Req& r, ViewID view, const std::function<void(const Req&)>& op);
  void finish(const Req& r, base::Result<std::vector<platform::Cookie>> result);
  void cookieView(std::function<void(base::Result<>)> cb);
  void closeCookieView();
  void enumerate(const Req& r, const std::string& url,
                 std::function<base::Result<>(std::vector<NativeCookie>)> step);
  using Match = std::function<bool(const NativeCookie&)>;
  void settle(const Req& r, bool present, Match match, base::Clock::Time deadline,
              std::string message);

  Hooks h_;
  base::Clock& clock_;
  bool viewOpen_ = false;
  bool creating_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::vector<std::function<void(base::Result<>)>> waiting_;
  std::map<uint64_t, Req> requests_;
  uint64_t next_ = 0;
  struct held {
    ViewID w;
    uint64_t before;
  };
  std::vector<held> held_;
};

}  // namespace vexo::webview2
