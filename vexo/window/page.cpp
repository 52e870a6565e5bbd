// A window's web page: loading, the trust rule, the page context, the batched message queue to
// the page script, evaluation, the page's messages and the steps that windows call.
#include "vexo/window/page.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "vexo/base/cancel.h"
#include "vexo/base/env.h"
#include "vexo/base/fspath.h"
#include "vexo/base/format.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/base/url.h"
#include "vexo/internal/bridge/bridge.h"
#include "vexo/internal/platform/color.h"
#include "vexo/launch/launch.h"
#include "vexo/loop/loop.h"
#include "vexo/modules/theme.h"
#include "vexo/window/handler.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_webview.h"
#include "vexo/window/internal_service.h"

namespace vexo::window {

using namespace detail;

namespace detail {

namespace {

// Returned by steps that need a page when the window's State has content set. They test for it
// before they touch the platform window.
const base::Error& errNotPage = base::NewSentinel("vexo: the window shows Content, not a web page");
// Covers two cases: the Page's weak pointer to its window has expired, or the window is still
// there but its native is already null when the UI step runs.
const base::Error& errDestroyed = base::NewSentinel("vexo: window has been destroyed");

// The result includes the quotation marks, so it can be pasted into script source as a string
// literal, as eval does.
std::string jsonQuote(std::string_view s) {
  std::string out;
  base::json::AppendString(out, s);
  return out;
}

// Folds ASCII letters only; other bytes have to match exactly.
bool equalFold(std::string_view a, std::string_view b) {
  return base::ASCIILower(a) == base::ASCIILower(b);
}

// An address cut at "#" with one trailing "/" dropped.
std::string_view pagePart(std::string_view url) {
  url = url.substr(0, url.find('#'));
  if (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

// A path in one comparable form: forward slashes, lower case, no leading slash before a drive.
std::string comparablePath(std::string_view p) {
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  // "/C:/x" becomes "C:/x". The size test comes first, as it guards the reads at 0 and 2.
  if (s.size() >= 3 && s[0] == '/' && s[2] == ':') s.erase(0, 1);
  return base::ASCIILower(s);
}

// The application's load of a file matches a committed file address of the same path.
bool sameFile(std::string_view url, std::string_view path) {
  // The scheme is known to be "file" after this line, so substr(5) below cuts exactly "file:".
  if (!equalFold(urlScheme(url), "file")) return false;
  std::string_view rest = pagePart(url.substr(5));
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equalFold(host, "localhost")) {
    // A share: file://server/share/x is \\server\share\x.
    return comparablePath("//" + base::PercentDecode(rest)) == comparablePath(path);
  }
  if (slash == std::string_view::npos) return false;
  return comparablePath(base::PercentDecode(rest.substr(slash))) == comparablePath(path);
}

// What the application asked the page to load, for the trust of the page that commits next.
// File loads are remembered as "file:" followed by the path.
constexpr std::string_view kFilePrefix = "\x01file:";

// The control byte that leads kFilePrefix keeps file loads apart from addresses made by
// resolveURL, which refuses control characters.
bool matchesAppLoad(std::string_view pending, std::string_view url) {
  if (pending.starts_with(kFilePrefix)) return sameFile(url, pending.substr(kFilePrefix.size()));
  return sameAddress(pending, url);
}

// An empty string in url is not the same as none: it says there is no development server, and the
// environment is then not asked.
struct devServer {
  std::mutex mu;
  std::optional<std::string> url;  // none: VEXO_DEV_URL in a development build
};
devServer& dev() {
  static devServer d;
  return d;
}

// The host of an origin without its port.
std::string_view hostOnly(std::string_view origin) {
  auto sep = origin.find("://");
  std::string_view host = sep == std::string_view::npos ? origin : origin.substr(sep + 3);
  if (host.starts_with('[')) {
    auto end = host.find(']');
    return end == std::string_view::npos ? host : host.substr(1, end - 1);
  }
  return host.substr(0, host.rfind(':'));
}

// When the writer fails the result is "{}", so the script and the event built from it stay well
// formed.
std::string newPreferencesJSON() {
  auto& theme = Backend().Theme();
  base::json::Writer jw;
  jw.BeginObject();
  jw.Key("dark");
  jw.Bool(theme.IsDark());
  modules::WriteThemePreferenceMembers(jw, modules::ThemePreferencesOf(theme.Preferences()));
  jw.EndObject();
  return jw.Finish().value_or("{}");
}

std::string localeJSON() {
  base::json::Writer jw;
  jw.BeginObject();
  jw.Key("locale");
  jw.String(shownLocale());
  jw.Key("dir");
  jw.String(rightToLeft() ? "rtl" : "ltr");
  jw.EndObject();
  return jw.Finish().value_or("{}");
}

// The page scripts' platform name.
#ifdef _WIN32
constexpr std::string_view kPlatform = "win32";
#else
constexpr std::string_view kPlatform = "linux";
#endif

// The bridge script for the window's current configuration: its top-level window, secret,
// locale and fit limits.
std::string bridgeScript(Window& w) {
  State& s = Of(w);
  int64_t windowID = s.id;
  // An embedded web view reports the id of the window that hosts it. A window without a host, or
  // one whose host is gone, reports its own.
  if (auto host = s.host.lock()) windowID = Of(*host).id;
  std::optional<bridge::FitContent> fit;
  if (s.fit) fit = bridge::NewFitContent(s.fit->min, s.fit->max, s.fit->zoom);
  return bridge::Script(kPlatform, windowID, bridge::kVersion, s.secret, shownLocale(),
                        rightToLeft() ? "rtl" : "ltr", fit);
}

std::string preferencesScript() { return bridge::PreferencesScript(newPreferencesJSON()); }

// A saved page session: {"platform": …, "data": …, "url": …}.
struct savedState {
  std::string platform, data, url;
};
// Gives none only for text that is not JSON, breaks the limits or is not an object. A member that
// is missing or not a string is read as empty, and loadPage decides what that means.
std::optional<savedState> decodeState(const std::string& bytes) {
  auto v = base::json::Parse(bytes, {.maxBytes = size_t{64} << 20, .maxDepth = 8});
  if (!v || !v->IsObject()) return std::nullopt;
  savedState out;
  auto text = [&](const char* key) -> std::string {
    auto* m = v->Find(key);
    if (!m || !m->IsString()) return "";
    return std::string(m->Text());
  };
  out.platform = text("platform");
  out.data = text("data");
  out.url = text("url");
  return out;
}

// An absolute path is taken as it stands if it exists. A relative one is looked for in the working
// directory, next to the executable, then in the Resources folder beside the executable's folder;
// the first that exists wins.
base::Result<std::string> resolveFile(const std::string& path) {
  namespace fs = std::filesystem;
  auto text = [](const fs::path& p) { return base::PathUTF8(p); };
  fs::path p = base::FSPath(path);
  std::error_code ec;
  if (p.is_absolute()) {
    if (!fs::exists(p, ec)) {
      // exists reports a missing file by returning false with no error set, so the reason for the
      // message is filled in here.
      if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
      return base::Fail(base::Errorf("vexo: stat {}: {}", path, ec.message()));
    }
    return path;
  }
  std::vector<fs::path> candidates;
  // A working directory that cannot be read only removes this candidate; the ones beside the
  // executable are still tried.
  if (auto cwd = fs::current_path(ec); !ec) candidates.push_back(cwd / p);
  if (const auto& exe = launch::ProcessInfo().Executable; !exe.empty()) {
    fs::path dir = base::FSPath(exe).parent_path();
    candidates.push_back(dir / p);
    candidates.push_back(dir / ".." / "Resources" / p);
  }
  for (const auto& c : candidates) {
    // Each candidate has its own error code, so one that cannot be examined counts as absent and
    // the search goes on.
    std::error_code e;
    // Normalised by text alone, without following links: "/opt/app/bin/../Resources/a.html" comes
    // back as "/opt/app/Resources/a.html".
    if (fs::exists(c, e)) return text(c.lexically_normal());
  }
  return base::Fail(base::Errorf("vexo: file {} not found", base::Quote(path)));
}

}  // namespace

// A document loaded without a base address commits as about:blank, so that stands in for an empty
// baseURL. Fragment and one trailing slash do not count.
bool htmlDocument::isAt(std::string_view url) const {
  std::string_view base = baseURL.empty() ? std::string_view("about:blank") : baseURL;
  return pagePart(url) == pagePart(base);
}

bool sameAddress(std::string_view a, std::string_view b) {
  a = pagePart(a);
  b = pagePart(b);
  auto sa = urlScheme(a), sb = urlScheme(b);
  return equalFold(sa, sb) && a.substr(sa.size()) == b.substr(sb.size());
}

void setDevServerURL(std::optional<std::string> url) {
  std::lock_guard lock(dev().mu);
  dev().url = std::move(url);
}

// A value given to setDevServerURL wins, even in production. Without one, a production run has no
// development server and any other run takes VEXO_DEV_URL. The lock covers only the read of the
// override.
std::string devServerURL() {
  {
    std::lock_guard lock(dev().mu);
    if (dev().url) return *dev().url;
  }
  if (isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"))) return "";
  return base::Getenv("VEXO_DEV_URL");
}

// Compares origins, not addresses, so each page of the development server matches whatever its
// path.
bool isDevOrigin(std::string_view origin) {
  std::string d = devServerURL();
  if (d.empty()) return false;
  std::string o = pageOrigin(d);
  if (o.empty()) return false;
  return equalFold(o, origin);
}

base::Result<std::string> resolveURL(std::string_view url) {
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) {
      return base::Fail(base::Errorf("vexo: invalid URL {}: control character", base::Quote(url)));
    }
  }
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') continue;
    // An escape needs two hex digits after the sign: in "%4" the index i + 2 equals the size and
    // the address is refused, while "%41" passes.
    if (i + 2 >= url.size() || base::HexDigit(url[i + 1]) < 0 || base::HexDigit(url[i + 2]) < 0) {
      return base::Fail(base::Errorf("vexo: invalid URL {}: invalid escape", base::Quote(url)));
    }
  }
  if (!urlScheme(url).empty()) return std::string(url);
  std::string base = devServerURL();
  // A base without an origin cannot carry a relative address, so it is replaced. The cut below
  // relies on this, as it skips the scheme and three more bytes for "://".
  if (base.empty() || pageOrigin(base).empty()) base = "vexo://localhost/";
  std::string origin = base.substr(0, base.find_first_of("/?#", urlScheme(base).size() + 3));
  if (url.starts_with("//")) return std::string(urlScheme(base)) + ":" + std::string(url);
  if (url.starts_with('/')) return origin + std::string(url);
  std::string path = base.substr(0, base.find_first_of("?#"));
  // An empty address means the base page itself, without its query or fragment.
  if (url.empty()) return path;
  if (url.starts_with('?') || url.starts_with('#')) return path + std::string(url);
  auto slash = path.rfind('/');
  // When the base has no path, the last slash is one of those in "://" and lies inside the origin;
  // the address then goes directly under the origin.
  if (slash == std::string::npos || slash < origin.size()) return origin + "/" + std::string(url);
  return path.substr(0, slash + 1) + std::string(url);
}

bool trustRule(const trustInput& in) {
  std::string_view url = in.url;
  // This veto comes before the other tests, so an untrusted window stays so even for the
  // application's own scheme and loads.
  if (in.untrusted) return false;
  std::string_view sch = urlScheme(url);
  if (sch.empty()) return false;
  std::string scheme = base::ASCIILower(sch);
  // about: and file: pages may be anything a page navigated to; only the application's own
  // loads of them are its pages.
  if (scheme == "about" || scheme == "file") return in.appLoaded;
  if (scheme == "vexo" || isHandled(scheme)) return true;
  std::string origin = scheme == "blob" ? "blob://" : pageOrigin(url);
  if (origin.empty()) return false;
  if (isDevOrigin(origin)) return true;
  // A null list is allowed and means that no further origins were given.
  if (in.trustedOrigins) {
    for (std::string_view e : *in.trustedOrigins) {
      if (e == "*") return true;
      if (e.ends_with('/')) e.remove_suffix(1);
      if (equalFold(e, origin)) return true;
    }
  }
  // Outside production a page on the local machine is trusted on any port. The whole host is
  // compared, so "localhost.example" does not pass.
  if (!in.production && (scheme == "http" || scheme == "https")) {
    auto host = hostOnly(origin);
    if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  }
  return false;
}

// The trust of a committed navigation: the page the application itself loaded, or one reached
// from a trusted page; a page that was not trusted can never hand trust on.
bool isTrusted(Window& w, const std::string& url) {
  // Changes state in spite of its name: it uses up appLoad and marks the window as committed. Call
  // it once for each committed navigation, while s.trusted still holds the verdict on the page
  // before.
  State& s = Of(w);
  bool fromApp = s.appLoad && matchesAppLoad(*s.appLoad, url);
  // Kept for as long as this page is shown, so that reloadStep can name the same load again.
  s.appLoaded = fromApp ? s.appLoad : std::nullopt;
  // A pending load counts for one commit only. If it stayed, a later page that navigated to the
  // same address by itself would pass as the application's.
  s.appLoad.reset();
  // The first commit of a window has no page before it, so it is not held back by the initial
  // value of trusted.
  bool fromUntrusted = s.committed && !s.trusted;
  s.committed = true;
  // An untrusted page that navigates to a "vexo" address gets an untrusted page there; only a load
  // by the application breaks the chain.
  if (fromUntrusted && !fromApp) return false;
  bool production = isProduction(launch::Build().Production, base::Getenv("VEXO_ENV"));
  return trustRule({.url = url,
                    .trustedOrigins = &s.trustedOrigins,
                    .untrusted = s.untrusted,
                    .appLoaded = fromApp,
                    .production = production});
}

// Starts a new page context: calls and channels made from here on belong to the new stop source,
// and those of the page before are told to stop.
void resetPage(Window& w) {
  State& s = Of(w);
  auto src = std::make_shared<std::stop_source>();
  std::function<void()> old;
  {
    std::lock_guard lock(s.mu);
    old = std::move(s.pageCancel);
    s.pageCtx = src;
    // The function owns the stop source, so it can still stop the old page after pageCtx has been
    // replaced.
    s.pageCancel = [src] { src->request_stop(); };
    s.channels.clear();
    s.closedEarly.clear();
  }
  // Run after the lock is released: request_stop runs its callbacks on this thread, and one that
  // wants s.mu would otherwise find it held. On the first reset there is nothing to cancel.
  if (old) old();
}

namespace {

constexpr std::string_view kBatchStart = "__vexo.receive([", kBatchEnd = "])";
// A batch buffer past this is not kept for the next batch.
constexpr size_t kKeptBatchMax = size_t{1} << 20;

void appendMessage(std::string& batch, std::string_view head, std::string_view value,
                   std::string_view tail) {
  // An empty batch means a new script begins. Two messages A and B leave "__vexo.receive([A,B" in
  // the buffer; flush adds the closing "])", so a batch is no valid script until then.
  if (batch.empty()) {
    batch.reserve(4096);
    batch += kBatchStart;
  } else {
    batch += ',';
  }
  batch += head;
  batch += value;
  batch += tail;
}

}  // namespace

// Leaves the object open after "p": the caller adds the value and "}". For the name "vexo:locale"
// and the value {} the message is {"t":"event","n":"vexo:locale","p":{}}.
void appendEventHead(std::string& out, std::string_view name) {
  out += R"({"t":"event","n":)";
  base::json::AppendString(out, name);
  out += R"(,"p":)";
}

// Queues one message in three pieces. It goes into the outbox at once, or into held when it waits
// for a page that has not yet reported dom-ready. Windows that show Content take none.
void enqueue(Window& w, bool waitsForReady, std::string_view head, std::string_view value,
             std::string_view tail) {
  State& s = Of(w);
  if (s.content) return;
  bool post = false;
  {
    std::lock_guard lock(s.outMu);
    if (!waitsForReady || s.domReady) {
      // Written straight into the batch's script: no message of its own to allocate.
      appendMessage(s.outbox, head, value, tail);
      // Only the first message of a batch posts a flush; those that follow find flushing set and
      // travel with it.
      post = !s.flushing;
      s.flushing = true;
    } else {
      // At the limit the oldest held message is dropped, so a page that never becomes ready cannot
      // make the list grow without end.
      if (s.held.size() >= kHeldMax) s.held.erase(s.held.begin());
      // Copied, because the views belong to the caller and are gone by the time the page is ready.
      s.held.push_back(message{std::string(head), std::string(value), std::string(tail)});
    }
  }
  // Posted without the lock held. The task keeps only a weak pointer, so a pending flush does not
  // keep a closed window alive.
  if (post) {
    (void)PostToLoop([weak = s.self] {
      if (auto w = weak.lock()) flush(*w);
    });
  }
}

// The name is escaped here, but json is pasted in as it is and must be one complete JSON value;
// anything else would break the script of the whole batch.
void sendEvent(Window& w, std::string_view name, std::string_view json, bool waitsForReady) {
  // Reused, so that an event costs no allocation of its own.
  thread_local std::string head;
  head.clear();
  appendEventHead(head, name);
  enqueue(w, waitsForReady, head, json, "}");
}

// Call with outMu held. It posts no flush, so the caller has to see to one, as domReady does.
void releaseHeld(State& s) {
  for (const auto& m : s.held) appendMessage(s.outbox, m.head, m.value, m.tail);
  s.held.clear();
}

void flush(Window& w) {
  State& s = Of(w);
  std::string script;
  {
    std::lock_guard lock(s.outMu);
    // The batch is taken out under the lock and evaluated without it, so other threads can go on
    // queueing while the page script runs.
    script.swap(s.outbox);
    // Cleared in the same locked step as the swap: a message that arrives later then posts its own
    // flush instead of relying on this one.
    s.flushing = false;
  }
  // Without a platform window the batch is discarded. An empty one is normal, as domReady flushes
  // directly and the posted flush then finds nothing.
  if (!s.native || script.empty()) return;
  script += kBatchEnd;
  s.native->Eval(script);
  // Hand the buffer back, so that the next batch does not grow a new one.
  if (script.capacity() > kKeptBatchMax) return;
  script.clear();
  std::lock_guard lock(s.outMu);
  // Only an outbox that is still empty takes the buffer back; messages queued during Eval would
  // otherwise be swapped away and lost.
  if (s.outbox.empty()) s.outbox.swap(script);
}

// Builds the scripts from the current state, so call it again after a change of zoom, locale or
// preferences that the next load should see. Only the preload can be set to run in all frames.
std::vector<platform::UserScript> pageScripts(Window& w) {
  State& s = Of(w);
  std::vector<platform::UserScript> out = {{.Source = bridgeScript(w)},
                                           {.Source = preferencesScript()}};
  if (!s.preload.empty()) out.push_back({.Source = s.preload, .AllFrames = s.preloadAllFrames});
  return out;
}

void sendTitleBar(Window& w) {
  State& s = Of(w);
  if (s.content || !s.hiddenTitleBar || !s.native) return;
  double z = s.native->Zoom();
  // Also true for NaN, so the divisions below never get a zero or an invalid zoom.
  if (!(z > 0)) z = 1;
  auto tb = s.native->TitleBar();
  base::json::Writer jw;
  jw.BeginObject();
  jw.Key("height");
  // Window units become page units: a bar 32 high at zoom 1.25 is told to the page as 25.6.
  jw.Float64(static_cast<double>(tb.Height) / z);
  jw.Key("left");
  jw.Float64(static_cast<double>(tb.Left) / z);
  jw.Key("right");
  jw.Float64(static_cast<double>(tb.Right) / z);
  jw.EndObject();
  if (auto json = jw.Finish()) sendEvent(w, "vexo:title-bar", *json, true);
}

void zoomChanged(Window& w) {
  sendTitleBar(w);
  State& s = Of(w);
  if (!s.fit || !s.native || s.content) return;
  // Has to come before pageScripts, because the bridge script carries this zoom among its fit
  // limits.
  s.fit->zoom = s.native->Zoom();
  s.userScripts = pageScripts(w);
  // The scripts serve the next load; the page that is already running learns the new limits from
  // the event that follows.
  s.native->SetUserScripts(s.userScripts);
  if (auto limits = fitLimits(w); !limits.empty()) sendEvent(w, "vexo:fit-content", limits, true);
  // The last size the page reported is applied again, since its window size depends on the zoom
  // that has just changed.
  if (s.fit->told) {
    auto c = s.fit->content;
    fitContentSize(w, c.Width, c.Height, c.Scrollbar, c.HorizontalScrollbar);
  }
}

void setThemeColor(Window& w, platform::Color color, bool given) {
  State& s = Of(w);
  s.themeColorPending = false;
  // Without a given colour the value is cleared, so two reports of "no colour" compare equal and
  // the second fires no event.
  if (!given) color = {};
  if (color == s.themeColor && given == s.hasThemeColor) return;
  s.themeColor = color;
  s.hasThemeColor = given;
  events::Fire(s.onThemeColorChanged, color, given);
}

namespace {

// Every message of the page but a call, as one record; keys match exactly.
struct pageMessage {
  // Which fields count depends on t: c, k and n go with channels, x and y with drops and context
  // menus, w, h, sw and sh with the content size, v with the theme colour, and l, lt, i, m, s and
  // e with the context menu.
  std::string t;
  double x = 0, y = 0;
  int64_t c = 0;
  std::string k;
  int64_t n = 0;
  std::string v;
  double w = 0, h = 0, sw = 0, sh = 0;
  std::string l, lt, i, m, s;
  bool e = false;
};

inline auto JsonFields(tsgen::Tag<pageMessage>) {
  using M = pageMessage;
  using tsgen::Field;
  return tsgen::Fields<M>(
      "pageMessage", Field<&M::t>("t", "t"), Field<&M::x>("x", "x"), Field<&M::y>("y", "y"),
      Field<&M::c>("c", "c"), Field<&M::k>("k", "k"), Field<&M::n>("n", "n"),
      Field<&M::v>("v", "v"), Field<&M::w>("w", "w"), Field<&M::h>("h", "h"),
      Field<&M::sw>("sw", "sw"), Field<&M::sh>("sh", "sh"), Field<&M::l>("l", "l"),
      Field<&M::lt>("lt", "lt"), Field<&M::i>("i", "i"), Field<&M::m>("m", "m"),
      Field<&M::s>("s", "s"), Field<&M::e>("e", "e"));
}

// The first bytes of every call the bridge writes.
constexpr std::string_view kCallPrefix = R"({"t":"call",)";

// A float from the page as a window coordinate: truncated, within the int range.
int64_t coordinate(double v) {
  // Written so that NaN fails too. A value out of range becomes 0 rather than the nearest limit,
  // as converting it would be undefined; -12.7 becomes -12.
  if (!(v > -1e9 && v < 1e9)) return 0;
  return static_cast<int64_t>(v);
}

void domReady(Window& w) {
  State& s = Of(w);
  {
    std::lock_guard lock(s.outMu);
    // Setting the flag and releasing the held messages share one lock, so no new event can get in
    // between and overtake the older ones.
    s.domReady = true;
    releaseHeld(s);
  }
  // Sent after the held messages with the values of this moment, which may differ from those the
  // page's scripts were built with.
  sendTitleBar(w);
  sendEvent(w, "vexo:locale", localeJSON(), true);
  // Flushed now and not through the loop, so the page has its events before the listeners run and
  // the window may be shown.
  flush(w);
  events::Fire(s.onDOMReady);
  readyToShow(w);
}

}  // namespace

// Takes one raw message through size limit, secret, call shortcut and decoding, in that order,
// then acts on its kind. A message that fails a step is logged and dropped.
void handleMessage(Window& w, std::string_view text_) {
  State& s = Of(w);
  // Dropped messages are logged by size and reason only: their text may hold the secret.
  if (!s.trusted && text_.size() > kUntrustedMessageMax) {
    base::Log("vexo: dropped a message of {} bytes from a page that is not trusted (window {})",
              text_.size(), s.id);
    return;
  }
  // The test for an empty secret is needed because every text starts with an empty string.
  if (s.secret.empty() || !text_.starts_with(s.secret)) {
    base::Log("vexo: dropped a message without the window's secret (window {})", s.id);
    return;
  }
  text_.remove_prefix(s.secret.size());
  // Calls are told by their first bytes and leave before the general decoding, since their
  // arguments do not fit pageMessage. A call written with its keys in another order is not taken
  // for one.
  if (text_.size() > kCallPrefix.size() && text_.starts_with(kCallPrefix)) {
    startCall(w, text_);
    return;
  }
  auto decoded = tsgen::ReadText<pageMessage>(text_, kMessageLimits);
  if (!decoded) {
    base::Log("vexo: dropped a malformed message from window {}: {}", s.id,
              decoded.error().Message());
    return;
  }
  const pageMessage& msg = *decoded;
  const std::string& t = msg.t;
  if (t == "drag") {
    // Moving the window is left to trusted pages; from any other page the message has no effect.
    if (s.trusted && s.native) s.native->StartDrag();
  } else if (t == "drop") {
    if (!s.native) return;
    // The files come from the platform window; the message supplies only the position, so a page
    // cannot name paths of its own.
    filesDropped(w, s.native->DroppedFiles(), coordinate(msg.x), coordinate(msg.y));
  } else if (t == "escape") {
    escape(w);
  } else if (t == "chan-ack") {
    // An acknowledgement for a channel that is not found, for example one already closed, is
    // ignored.
    if (auto c = findChannel(w, msg.c, msg.k)) ackChannel(*c, msg.n);
  } else if (t == "dblclick") {
    if (s.trusted && s.native) s.native->TitleBarDoubleClicked();
  } else if (t == "dom-ready") {
    domReady(w);
  } else if (t == "chan-close") {
    pageClosedChannel(w, msg.c, msg.k);
  } else if (t == "content-size") {
    fitContentSize(w, msg.w, msg.h, msg.sw, msg.sh);
  } else if (t == "theme-color") {
    auto color = platform::ParseColor(msg.v);
    // An empty text and a colour that cannot be parsed both mean that the page has no theme
    // colour, and clear an earlier one.
    if (!msg.v.empty() && color) {
      setThemeColor(w, *color, true);
    } else {
      setThemeColor(w, {}, false);
    }
  } else if (t == "context-menu") {
    // Without a listener the target is not stored, as nobody would ask for it.
    if (s.onContextMenu.Len() == 0) return;
    storeContextTarget(w,
                       {.LinkURL = msg.l,
                        .LinkText = msg.lt,
                        .ImageURL = msg.i,
                        .MediaURL = msg.m,
                        .SelectionText = msg.s,
                        .Editable = msg.e},
                       msg.x, msg.y);
  } else {
    base::Log("vexo: dropped a message of unknown kind {} from window {}", base::Quote(t), s.id);
  }
}

// Builds one call whose result FindInPage reads back. The search for a with all options off reads
// window.__vexo.find("a",{"backward":false,"matchCase":false,"next":false}).
std::string findScript(std::string_view text, const FindOptions& o) {
  std::string out = "window.__vexo.find(";
  base::json::AppendString(out, text, true);
  out += R"(,{"backward":)";
  out += o.Backward ? "true" : "false";
  out += R"(,"matchCase":)";
  out += o.MatchCase ? "true" : "false";
  out += R"(,"next":)";
  out += o.FindNext ? "true" : "false";
  out += "})";
  return out;
}

// Runs the script on the UI thread and waits here for its answer, which comes back as JSON text;
// an empty string stands for undefined. Script errors, cancellation and a destroyed window are
// returned as errors.
base::Result<std::string> eval(Window& w, std::stop_token stop, std::string script) {
  State& s = Of(w);
  if (s.content) return base::Fail(errNotPage);
  // The script is tried first inside "return ( … )", where a closing semicolon would be a syntax
  // error: "1+1;" has to become "1+1".
  while (!script.empty() && std::string_view(" \t\r\n;").find(script.back()) != std::string_view::npos) {
    script.pop_back();
  }
  // The script as an expression first, as the body of an async function when that is no
  // expression; the envelope carries the awaited value, undefined or the exception's text.
  std::string wrapper = R"JS((async () => {
  const src = )JS" + jsonQuote(script) + R"JS(;
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  try {
    let f;
    try {
      f = new AsyncFunction("return (" + src + "\n);");
    } catch (e) {
      if (!(e instanceof SyntaxError)) throw e;
      f = new AsyncFunction(src);
    }
    const v = await f();
    if (v === undefined) return { u: true };
    JSON.stringify(v);
    return { v };
  } catch (e) {
    return { e: String(e && e.message !== undefined ? e.message : e) };
  }
})())JS";
  // Shared with the completion, which may still arrive after a cancelled eval has returned.
  auto ch = std::make_shared<loop::ResultChannel<base::Result<std::string>>>();
  auto* loop = &Loop();
  bool started = false;
  // The step captures locals by reference and started is read right after, so this relies on
  // OnMain returning only when the step has run.
  loop->OnMain([&] {
    auto n = s.native;
    if (!n) return;
    started = true;
    n->CallAsyncFunction(wrapper, [ch, loop](base::Result<std::string> r) {
      loop->Deliver(*ch, std::move(r));
    });
  });
  // Without a platform window no completion was registered, and waiting would never end.
  if (!started) return base::Fail(errDestroyed);
  // Cancelling ends the wait, not the script, which runs on in the page. If stop was requested
  // before this line, the callback runs at once.
  std::stop_callback onStop(stop, [ch, loop] {
    loop->Deliver(*ch, base::Result<std::string>(base::Fail(base::ErrCanceled)));
  });
  auto reply = loop->Await(*ch);
  if (!reply) return base::Fail(reply.error());
  // Wraps a fault in the envelope together with the raw reply, so the message shows what the page
  // sent back.
  auto bad = [&](const base::Error& why) {
    return base::Fail(
        base::WrapWhole(why, fmt::format("vexo: unexpected eval result {}: {}",
                                         base::Quote(*reply), why.Message())));
  };
  auto env = base::json::Parse(*reply);
  if (!env) return bad(env.error());
  if (!env->IsObject()) return bad(base::NewError("not an object"));
  if (auto* e = env->Find("e")) {
    auto detail = std::make_shared<EvalError>();
    detail->Message = e->IsString() ? std::string(e->Text()) : std::string();
    // The EvalError goes along as a detail, so a caller can tell an exception of the script from a
    // failure of the transport.
    return base::Fail(base::WithDetail("vexo: javascript error: " + detail->Message, detail));
  }
  // Empty text cannot be mistaken for a value, as even null is written as the four letters "null".
  if (env->Find("u")) return std::string();
  auto* v = env->Find("v");
  if (!v) return bad(base::NewError("no value"));
  base::json::Writer jw;
  jw.WriteValue(*v);
  auto out = jw.Finish();
  if (!out) return bad(out.error());
  return *out;
}


base::Result<std::shared_ptr<platform::DataStore>> attachSession(Session& session) {
  // The default session has neither name nor the ephemeral flag and no store of its own; null
  // stands for it. detachSession makes the same test, so such a session is never counted.
  if (session.Name.empty() && !session.Ephemeral) return nullptr;
  std::lock_guard lock(session.mu);
  if (!session.store) {
    // Made by the first window that attaches, under the lock, so windows attaching together share
    // one store. A failure returns before the count goes up and needs no detach.
    session.store = TRY(Backend().App().NewDataStore({.ID = session.Name, .Ephemeral = session.Ephemeral}));
  }
  ++session.attached;
  return session.store;
}

void detachSession(Session& session) {
  if (session.Name.empty() && !session.Ephemeral) return;
  std::shared_ptr<platform::DataStore> closing;
  {
    std::lock_guard lock(session.mu);
    if (session.attached == 0) return;
    // With two windows attached, the first detach leaves 1 and the second 0; only then is an
    // ephemeral store given up. A named store is kept for the next attach.
    if (--session.attached == 0 && session.Ephemeral) closing = std::move(session.store);
  }
  // Closed after the lock is released, so Close does not hold up another use of the session.
  if (closing) closing->Close();
}

base::Result<> loadURLStep(Window& w, const std::string& url);

base::Result<> loadPage(Window& w, const std::string& sessionState, const std::string& url) {
  std::string target = url;
  if (!sessionState.empty()) {
    if (auto st = decodeState(sessionState)) {
      State& s = Of(w);
      // Native session data is used only when it was saved under the same platform name. A
      // successful restore brings its own page, so nothing else is loaded.
      if (st->platform == "windows" && !st->data.empty() && s.native &&
          s.native->RestoreSessionState(st->data)) {
        return {};
      }
      // The address saved with the session takes the place of url; url remains the choice when the
      // state is unreadable or has no address.
      if (!st->url.empty()) target = st->url;
    }
  }
  if (target.empty()) return {};
  return loadURLStep(w, target);
}

base::Result<> loadURLStep(Window& w, const std::string& url) {
  if (Of(w).content) return base::Fail(errNotPage);
  // Resolved before anything is changed, so a bad address leaves the current page and its trust as
  // they were.
  auto resolved = TRY(resolveURL(url));
  page(w, [&](platform::Window& n) {
    State& s = Of(w);
    s.html.reset();
    // Set before LoadURL, so that the commit finds it and isTrusted can recognise the
    // application's load.
    s.appLoad = resolved;
    n.LoadURL(resolved);
  });
  return {};
}

void loadHTMLStep(Window& w, const std::string& html, const std::string& baseURL) {
  State& s = Of(w);
  if (!s.native) return;
  // A new object for each load, not yet shown; reloadHTML tells documents apart by this pointer.
  s.html = std::make_shared<htmlDocument>(htmlDocument{html, baseURL, false});
  // Without a base address the document commits as about:blank, which trustRule accepts only as a
  // load of the application.
  s.appLoad = baseURL.empty() ? std::string("about:blank") : baseURL;
  s.native->LoadHTML(html, baseURL);
}

void htmlCommitted(Window& w, const std::string& url) {
  State& s = Of(w);
  if (!s.html) return;
  // A shown document followed by another commit has been left, so it is forgotten. A commit
  // elsewhere before it was shown belongs to an earlier navigation and changes nothing.
  if (s.html->shown) {
    s.html.reset();
  } else if (s.html->isAt(url)) {
    s.html->shown = true;
  }
}

bool reloadHTML(Window& w) {
  State& s = Of(w);
  // False leaves the reload to the caller; true says that the stored document will be loaded
  // again.
  if (!s.html || !s.html->shown) return false;
  (void)PostToLoop([weak = s.self, doc = s.html] {
    auto w = weak.lock();
    // If the application has loaded something else since the task was posted, the pointers differ
    // and the newer load stands.
    if (!w || Of(*w).html != doc || !Of(*w).native) return;
    // The captured doc keeps html and baseURL alive while loadHTMLStep replaces s.html, which they
    // would otherwise die with.
    loadHTMLStep(*w, doc->html, doc->baseURL);
  });
  return true;
}

base::Result<std::string> capturePage(Window& w) {
  auto ch = std::make_shared<loop::ResultChannel<base::Result<std::string>>>();
  auto* loop = &Loop();
  bool started = false;
  loop->OnMain([&] {
    auto n = Of(w).native;
    if (!n) return;
    started = true;
    n->CapturePage([ch, loop](base::Result<std::string> r) { loop->Deliver(*ch, std::move(r)); });
  });
  // No completion was registered in this case, so waiting on the channel would never end.
  if (!started) return base::Fail(errDestroyed);
  return loop->Await(*ch);
}

void destroyWebViews(Window& w) {
  std::vector<std::shared_ptr<Window>> views;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mu);
    // Copied under the registry lock and walked without it, so destroyWebView runs unlocked and
    // may change the window's list.
    views = Of(w).webViews;
  }
  for (auto& v : views) destroyWebView(*v);
}

std::vector<std::shared_ptr<Window>> pageWindows() {
  auto& reg = registry();
  std::lock_guard lock(reg.mu);
  auto out = reg.windows;
  // Walks reg.windows and not out, because inserting into out may move its elements. The result is
  // a snapshot that keeps its windows alive: top-level ones first, then their web views.
  for (const auto& w : reg.windows) {
    const auto& views = Of(*w).webViews;
    out.insert(out.end(), views.begin(), views.end());
  }
  return out;
}


// Sends the theme service's preferences to every page. UI thread.
void sendPreferences() {
  std::string json = newPreferencesJSON();
  for (auto& w : pageWindows()) {
    State& s = Of(*w);
    if (s.content || !s.native) continue;
    sendEvent(*w, "vexo:preferences", json, true);
  }
}

// Tells every page the new locale. UI thread.
void pagesLocaleChanged() {
  std::string json = localeJSON();
  for (auto& w : pageWindows()) {
    State& s = Of(*w);
    if (s.content || !s.native) continue;
    // The locale is part of the bridge script, so the next load needs new scripts, while the event
    // serves the page already shown.
    s.userScripts = pageScripts(*w);
    s.native->SetUserScripts(s.userScripts);
    sendEvent(*w, "vexo:locale", json, true);
  }
}

}  // namespace detail

base::Result<> Page::LoadURL(const std::string& url) {
  auto w = w_.lock();
  if (!w) return base::Fail(errDestroyed);
  return loadURLStep(*w, url);
}

base::Result<> Page::LoadFile(const std::string& path) {
  auto w = w_.lock();
  if (!w) return base::Fail(errDestroyed);
  if (Of(*w).content) return base::Fail(errNotPage);
  auto abs = TRY(resolveFile(path));
  // The folder of the file is the read access passed on with it, so the page can be given the
  // files beside it.
  std::string dir = base::PathUTF8(base::FSPath(abs).parent_path());
  page(*w, [&](platform::Window& n) {
    State& s = Of(*w);
    s.html.reset();
    s.appLoad = std::string(kFilePrefix) + abs;
    n.LoadFile(abs, dir);
  });
  return {};
}

void Page::LoadHTML(const std::string& html, const std::string& baseURL) {
  auto w = w_.lock();
  if (!w || Of(*w).content) return;
  // Goes to the UI thread without the page helper, as loadHTMLStep itself checks for a missing
  // platform window.
  Loop().OnMain([&] { loadHTMLStep(*w, html, baseURL); });
}

namespace {
// A reload by the application keeps the trust of the page it loaded itself.
void reloadStep(Window& w, platform::Window& n, bool ignoreCache) {
  State& s = Of(w);
  // The commit used up appLoad, so it is set again here. Otherwise a reloaded about: or file: page
  // would count as one it reached by itself and lose its trust.
  if (s.appLoaded) s.appLoad = s.appLoaded;
  n.Reload(ignoreCache);
}
}  // namespace

// Declares w, which holds the window for the rest of the method. Use it once per method and before
// any use of w; an empty argument suits methods that return nothing.
#define PAGE_WINDOW_OR(ret) \
  auto w = w_.lock();       \
  if (!w) return ret

void Page::Reload() {
  PAGE_WINDOW_OR();
  page(*w, [&](platform::Window& n) { reloadStep(*w, n, false); });
}
void Page::ReloadIgnoringCache() {
  PAGE_WINDOW_OR();
  page(*w, [&](platform::Window& n) { reloadStep(*w, n, true); });
}

// Methods made from this do nothing when the window is gone. PAGE_READ below gives a
// value-initialised result instead: false, 0 or an empty string.
#define PAGE_STEP(Method, Platform)                                       \
  void Page::Method() {                                                   \
    PAGE_WINDOW_OR();                                                     \
    page(*w, [](platform::Window& n) { n.Platform(); });              \
  }
PAGE_STEP(Stop, StopLoading)
PAGE_STEP(GoBack, GoBack)
PAGE_STEP(GoForward, GoForward)
PAGE_STEP(OpenDevTools, OpenDevTools)
PAGE_STEP(CloseDevTools, CloseDevTools)
PAGE_STEP(Print, Print)
#undef PAGE_STEP

#define PAGE_READ(Type, Method, Platform)                                          \
  Type Page::Method() {                                                            \
    PAGE_WINDOW_OR(Type{});                                                        \
    return pageGet(*w, [](platform::Window& n) { return n.Platform(); });          \
  }
PAGE_READ(bool, CanGoBack, CanGoBack)
PAGE_READ(bool, CanGoForward, CanGoForward)
PAGE_READ(bool, IsLoading, IsLoading)
PAGE_READ(std::string, URL, URL)
PAGE_READ(std::string, UserAgent, UserAgent)
PAGE_READ(double, ZoomFactor, Zoom)
PAGE_READ(int64_t, ProcessID, ProcessID)
PAGE_READ(bool, IsDevToolsOpened, IsDevToolsOpened)
#undef PAGE_READ

void Page::SetZoomFactor(double factor) {
  // Refuses zero, negative factors and NaN alike.
  if (!(factor > 0)) return;
  PAGE_WINDOW_OR();
  page(*w, [&](platform::Window& n) {
    // Has to come first, since zoomChanged reads the zoom back from the platform window.
    n.SetZoom(factor);
    zoomChanged(*w);
  });
}

void Page::SetUserAgent(const std::string& ua) {
  PAGE_WINDOW_OR();
  page(*w, [&](platform::Window& n) { n.SetUserAgent(ua); });
}

void Page::ToggleDevTools() {
  PAGE_WINDOW_OR();
  page(*w, [](platform::Window& n) {
    // Asked and changed in one step on the UI thread, so two toggles cannot both act on the same
    // state.
    if (n.IsDevToolsOpened()) {
      n.CloseDevTools();
    } else {
      n.OpenDevTools();
    }
  });
}

base::Result<std::optional<base::json::Value>> Page::Eval(const std::string& script) {
  // A default stop token never asks to stop, so this waits until the page answers.
  return EvalContext(std::stop_token(), script);
}

base::Result<std::optional<base::json::Value>> Page::EvalContext(std::stop_token stop,
                                                                 const std::string& script) {
  PAGE_WINDOW_OR(base::Fail(errDestroyed));
  auto raw = TRY(eval(*w, std::move(stop), script));
  // No value means that the script gave undefined; a script that gave null yields a JSON null
  // instead.
  if (raw.empty()) return std::nullopt;
  return TRY(base::json::Parse(raw));
}

base::Result<FindResult> Page::FindInPage(const std::string& text, FindOptions options) {
  PAGE_WINDOW_OR(base::Fail(errDestroyed));
  auto self = Of(*w).pg;
  auto r = EvalAs<FindResult>(self, findScript(text, options),
                              [](const base::json::Value& v) -> base::Result<FindResult> {
                                FindResult out;
                                auto* m = v.Find("matches");
                                auto* a = v.Find("active");
                                if (!m || !a) return base::Fail(base::NewError("no find result"));
                                out.Matches = TRY(m->Int64());
                                out.Active = TRY(a->Int64());
                                return out;
                              });
  if (!r) return base::Fail(base::Wrap(r.error(), "vexo: finding in the page"));
  return *r;
}

void Page::StopFindInPage() {
  PAGE_WINDOW_OR();
  // Tests for the object first, so a page without the bridge raises no error.
  page(*w, [](platform::Window& n) { n.Eval("window.__vexo && window.__vexo.stopFind()"); });
}

void Page::SetWindowOpenHandler(
    std::function<std::optional<WindowOptions>(const WindowOpenRequest&)> handler) {
  PAGE_WINDOW_OR();
  std::lock_guard lock(Of(*w).mu);
  Of(*w).openHandler = std::move(handler);
}

void Page::SetPermissionHandler(std::function<bool(const PermissionRequest&)> handler) {
  PAGE_WINDOW_OR();
  // Stays empty when no handler is given. Wrapping an empty function would look like a handler to
  // the State and throw when called.
  std::function<bool(const std::vector<std::string>&, const std::string&)> h;
  if (handler) {
    h = [handler = std::move(handler)](const std::vector<std::string>& names,
                                       const std::string& origin) {
      PermissionRequest req{.Origin = origin};
      for (const auto& n : names) req.Permissions.push_back(Permission(n));
      return handler(req);
    };
  }
  std::lock_guard lock(Of(*w).mu);
  Of(*w).permissionHandler = std::move(h);
}

void Page::SetAuthHandler(std::function<AuthResponse(const AuthRequest&)> handler) {
  PAGE_WINDOW_OR();
  std::function<platform::AuthResponse(const platform::AuthRequest&)> h;
  if (handler) {
    h = [handler = std::move(handler)](const platform::AuthRequest& r) {
      auto a = handler({.Host = r.Host, .Port = r.Port, .Realm = r.Realm, .Scheme = r.Scheme,
                        .IsProxy = r.IsProxy});
      // Default is false even when the handler leaves both fields empty: whatever it returns
      // counts as its answer.
      return platform::AuthResponse{.Default = false, .Username = a.Username, .Password = a.Password};
    };
  }
  std::lock_guard lock(Of(*w).mu);
  Of(*w).authHandler = std::move(h);
}

void Page::SetCertificateErrorHandler(std::function<bool(const CertificateError&)> handler) {
  PAGE_WINDOW_OR();
  std::function<bool(const platform::CertificateError&)> h;
  if (handler) {
    h = [handler = std::move(handler)](const platform::CertificateError& e) {
      return handler({.URL = e.URL, .Host = e.Host, .Error = e.Error, .Certificate = e.Certificate});
    };
  }
  std::lock_guard lock(Of(*w).mu);
  Of(*w).certificateHandler = std::move(h);
}

Remover Page::OnThemeColorChanged(std::function<void(platform::Color, bool)> fn) {
  PAGE_WINDOW_OR([] {});
  auto remove = Of(*w).onThemeColorChanged.Add(std::move(fn));
  // The weak pointer makes the returned function harmless after the window is gone, when the
  // listener list no longer exists.
  return [weak = Of(*w).self, remove] {
    if (weak.lock()) remove();
  };
}

std::pair<platform::Color, bool> Page::ThemeColor() {
  PAGE_WINDOW_OR({});
  return pageGet(*w, [&](platform::Window&) {
    const State& s = Of(*w);
    return std::pair{s.hasThemeColor ? s.themeColor : platform::Color{}, s.hasThemeColor};
  });
}

namespace {
// Adds fn to one of the window's listener lists. The function it returns may be kept longer than
// the window and then does nothing.
template <typename L, typename F>
Remover listen(const std::weak_ptr<Window>& weak, L& list, F fn) {
  auto remove = list.Add(std::move(fn));
  return [weak, remove] {
    if (weak.lock()) remove();
  };
}
// Kinds and states alike run from 0 to 2. Other numbers are turned away before the platform sees
// them: reading gives 0 and setting does nothing.
bool validCapture(int64_t v) { return v >= 0 && v <= 2; }
}  // namespace

Remover Page::OnWillDownload(std::function<void(events::DownloadEvent&)> fn) {
  PAGE_WINDOW_OR([] {});
  return listen(Of(*w).self, Of(*w).onWillDownload, std::move(fn));
}

Remover Page::OnDownloadDone(std::function<void(const events::Download&)> fn) {
  PAGE_WINDOW_OR([] {});
  return listen(Of(*w).self, Of(*w).onDownloadDone, std::move(fn));
}


bool Page::IsAudible() {
  PAGE_WINDOW_OR(false);
  return pageGet(*w, [](platform::Window& n) { return n.IsAudible(); });
}

Remover Page::OnAudibleChanged(std::function<void(bool)> fn) {
  PAGE_WINDOW_OR([] {});
  return listen(Of(*w).self, Of(*w).onAudibleChanged, std::move(fn));
}

void Page::SetAudioMuted(bool muted) {
  PAGE_WINDOW_OR();
  page(*w, [&](platform::Window& n) { n.SetAudioMuted(muted); });
}

bool Page::IsAudioMuted() {
  PAGE_WINDOW_OR(false);
  return pageGet(*w, [](platform::Window& n) { return n.IsAudioMuted(); });
}

platform::CaptureState Page::CaptureState(platform::CaptureKind kind) {
  if (!validCapture(kind)) return 0;
  PAGE_WINDOW_OR(0);
  return pageGet(*w, [&](platform::Window& n) { return n.CaptureState(kind); });
}

Remover Page::OnCaptureStateChanged(
    std::function<void(platform::CaptureKind, platform::CaptureState)> fn) {
  PAGE_WINDOW_OR([] {});
  return listen(Of(*w).self, Of(*w).onCaptureStateChanged, std::move(fn));
}

void Page::SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) {
  if (!validCapture(kind) || !validCapture(state)) return;
  PAGE_WINDOW_OR();
  page(*w, [&](platform::Window& n) { n.SetCaptureState(kind, state); });
}

void Page::TogglePictureInPicture() {
  PAGE_WINDOW_OR();
  page(*w, [](platform::Window& n) { n.TogglePictureInPicture(); });
}

bool Page::IsPictureInPictureActive() {
  PAGE_WINDOW_OR(false);
  if (Of(*w).content) return false;
  auto ch = std::make_shared<loop::ResultChannel<bool>>();
  auto* loop = &Loop();
  // Tells whether a completion was registered. When the platform window is gone none was, and the
  // answer is false without waiting.
  bool asked = false;
  loop->OnMain([&] {
    auto n = Of(*w).native;
    if (!n) return;
    asked = true;
    n->PictureInPictureActive([ch, loop](bool on) { loop->Deliver(*ch, on); });
  });
  if (!asked) return false;
  return loop->Await(*ch);
}

#undef PAGE_WINDOW_OR

std::string testing::PageSecret(const Window& w) { return Of(w).secret; }

bool SendTrustedPageEvent(Window& w, std::string_view name, std::string json) {
  const State& s = Of(w);
  // False means nothing was queued. True means the event was queued, not that the page has
  // received it, since it waits for dom-ready.
  if (s.content || !s.trusted) return false;
  detail::sendEvent(w, name, std::move(json), true);
  return true;
}

}  // namespace vexo::window
