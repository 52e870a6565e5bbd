// The web update dialog: see web.h.
#include "vexo/plugins/updater/web.h"

#include <array>
#include <mutex>
#include <cstddef>
#include <stop_token>
#include <string_view>
#include <utility>

#include "vexo/app/app.h"
#include "vexo/base/base64.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"
#include "vexo/base/random.h"
#include "vexo/base/task.h"
#include "vexo/menu/menu.h"
#include "vexo/modules/services.h"
#include "vexo/plugins/updater/dialog_window.h"
#include "vexo/plugins/updater/markdown/markdown.h"
#include "vexo/plugins/updater/session.h"
#include "vexo/window/page.h"
#include "vexo/window/window.h"

namespace vexo::updater {

extern const std::pair<std::string_view, std::string_view> pageFiles[];
extern const size_t pageFilesCount;

namespace {

using frontend::View;

std::string_view pageFile(std::string_view name) {
  for (size_t i = 0; i < pageFilesCount; ++i) {
    if (pageFiles[i].first == name) return pageFiles[i].second;
  }
  base::fatal(fmt::format("updater: the page has no {}", name));
}

// The one document: the style sheet and the script put in their places once.
const std::string& pageTemplate() {
  static const std::string t = [] {
    std::string html(pageFile("page.html"));
    auto put = [&](std::string_view marker, std::string_view file) {
      auto at = html.find(marker);
      if (at == std::string::npos) base::fatal(fmt::format("updater: the page has no {}", marker));
      html.replace(at, marker.size(), pageFile(file));
    };
    put("/*style*/", "page.css");
    put("/*script*/", "page.js");
    return html;
  }();
  return t;
}

std::string escapeHTML(std::string_view s) {
  std::string out;
  markdown::EscapeHTML(out, s);
  return out;
}

std::string nonce() {
  std::array<std::byte, 16> b{};
  if (auto r = base::SecureRandom(b); !r) base::fatal(fmt::format("updater: no random bytes for the page: {}", r.error()));
  return base::Base64Encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Every placeholder in one left-to-right pass: inserted text is never scanned again.
std::string fill(const std::string& t, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(t.size() + 4096);
  size_t i = 0;
  while (i < t.size()) {
    size_t open = t.find("{{", i);
    if (open == std::string::npos) break;
    size_t close = t.find("}}", open + 2);
    if (close == std::string::npos) break;
    std::string_view name = std::string_view(t).substr(open + 2, close - open - 2);
    const std::string* value = nullptr;
    for (const auto& [k, v] : values) {
      if (k == name) value = &v;
    }
    out.append(t, i, open - i);
    if (value) {
      out += *value;
    } else {
      out.append(t, open, close + 2 - open);
    }
    i = close + 2;
  }
  out.append(t, i);
  return out;
}

void writeButton(base::json::Writer& w, const frontend::Button& b) {
  w.BeginObject();
  w.Key("action");
  w.String(b.Action);
  w.Key("label");
  w.String(b.Label);
  auto flag = [&](std::string_view key, bool on) {
    if (!on) return;
    w.Key(key);
    w.Bool(true);
  };
  flag("default", b.Default);
  flag("cancel", b.Cancel);
  flag("aside", b.Aside);
  flag("disabled", b.Disabled);
  w.EndObject();
}

std::string dataURL(const std::optional<std::string>& png) {
  if (!png || png->empty()) return {};
  return "data:image/png;base64," + base::Base64Encode(*png);
}

// The page window: the toolkit window the session shows and closes.
class pageWindow final : public dialogWindow {
 public:
  explicit pageWindow(std::shared_ptr<window::Window> w) : dialogWindow(std::move(w), true) {}
};

}  // namespace

pageView newPageView(const View& v) {
  pageView p{.view = v};
  markdown::writeBlocks(p.notes, v.Notes, false);
  return p;
}

std::string encodePageView(const pageView& p) {
  const View& v = p.view;
  base::json::Writer w({.escapeHTML = true});
  w.BeginObject();
  w.Key("prompt");
  w.Int(v.Prompt);
  if (v.Release) {
    w.Key("release");
    w.Bool(true);
  }
  w.Key("title");
  w.String(v.Title);
  auto text = [&](std::string_view key, const std::string& s) {
    if (s.empty()) return;
    w.Key(key);
    w.String(s);
  };
  text("message", v.Message);
  text("detail", v.Detail);
  if (v.Bar) {
    w.Key("bar");
    w.Bool(true);
  }
  if (v.Progress != 0) {
    w.Key("progress");
    w.Float64(v.Progress);
  }
  if (v.Checkbox) {
    w.Key("checkbox");
    w.Bool(true);
  }
  if (v.Checked) {
    w.Key("checked");
    w.Bool(true);
  }
  w.Key("buttons");
  w.BeginArray();
  for (const auto& b : v.Buttons) writeButton(w, b);
  w.EndArray();
  text("notes", p.notes);
  w.EndObject();
  // Only a progress JSON cannot hold (not a number) fails; the view then shows without it.
  auto out = w.Finish();
  if (out) return std::move(*out);
  pageView safe = p;
  safe.view.Progress = -1;
  return encodePageView(safe);
}

std::string iconURL(Updater& u) { return dataURL(u.icon()); }

std::string page(const std::string& title, const std::string& releaseNotes, const std::string& checkbox,
                 const std::string& lang, bool rtl, const std::string& icon, const View& v) {
  return fill(pageTemplate(), {{"lang", escapeHTML(lang)},
                               {"dir", rtl ? "rtl" : "ltr"},
                               {"background", "#fff"},
                               {"darkBackground", "#1e1e1e"},
                               {"title", escapeHTML(title)},
                               {"releaseNotes", escapeHTML(releaseNotes)},
                               {"automaticDownloads", escapeHTML(checkbox)},
                               {"nonce", nonce()},
                               {"icon", icon},
                               {"view", encodePageView(newPageView(v))}});
}

// ---- The service ----

base::Result<std::shared_ptr<session>> service::find(const window::CallContext& ctx) {
  auto refuse = [] { return base::Fail(base::NewError(std::string(kOnlyUpdateWindow))); };
  Updater* up = u.load();
  auto caller = window::CallerWindow(ctx);
  if (!up || !caller) return refuse();
  auto s = up->openSession();
  if (!s) return refuse();
  bool own = s->windowIs([&](const frontend::Window& w) {
    auto* p = dynamic_cast<const pageWindow*>(&w);
    return p && p->window() == caller;
  });
  if (!own) return refuse();
  return s;
}

base::Result<> service::Watch(const window::CallContext& ctx, window::Channel<pageView> out) {
  auto s = TRY(find(ctx));
  auto ended = std::make_shared<frontend::Signal>();
  std::stop_callback onStop(ctx.Stop(), [ended] { ended->Close(); });
  for (;;) {
    auto [v, changed] = s->Current();
    if (!out.Send(newPageView(v))) return {};
    if (!frontend::WaitEither(changed, ended)) return {};
  }
}

base::Result<> service::Fit(const window::CallContext& ctx, int width, int height) {
  auto s = TRY(find(ctx));
  s->Fit(width, height);
  return {};
}

base::Result<> service::Respond(const window::CallContext& ctx, int prompt, std::string action,
                                bool automaticDownloads) {
  auto s = TRY(find(ctx));
  s->Respond(prompt, action, automaticDownloads);
  return {};
}

window::ServiceDef describeService(std::shared_ptr<service> s) {
  return window::Describe("updater", std::move(s), window::Method("Watch", &service::Watch),
                          window::Method("Fit", &service::Fit), window::Method("Respond", &service::Respond));
}

// ---- The window ----

std::shared_ptr<frontend::Window> newPageWindow(const WindowSpec& spec, frontend::Content) {
  auto w = newDialogWindow(spec, nullptr);
  if (!w) return nullptr;
  return std::make_shared<pageWindow>(std::move(w));
}

std::shared_ptr<window::Window> pageWindowOf(const std::shared_ptr<frontend::Window>& w) {
  auto p = std::dynamic_pointer_cast<pageWindow>(w);
  return p ? p->window() : nullptr;
}

// The host of the updater behind a session of ours; none for another's.
const Host* hostOf(frontend::Session* s) {
  auto* own = dynamic_cast<session*>(s);
  return own ? &own->updater().host() : nullptr;
}

void openWindow(std::shared_ptr<frontend::Session> s) {
  auto made = s->NewWindow(std::nullopt);
  auto w = pageWindowOf(made);
  if (!w) return;
  auto pg = w->Page();
  if (!pg) return;
  // The session's host opens links (its tests watch them) on its background tasks.
  (void)pg->OnWillNavigate([weak = std::weak_ptr<frontend::Session>(s)](events::NavigateEvent& e) {
    e.PreventDefault();
    if (!e.UserInitiated || !markdown::SafeURL(e.URL)) return;
    auto live = weak.lock();
    const Host* host = hostOf(live.get());
    if (!host || !host->OpenExternal || !host->Go) return;
    host->Go([open = host->OpenExternal, url = e.URL] {
      if (auto r = open(url); !r) base::Log("updater: opening {}: {}", url, r.error());
    });
  });
  // Both weakly: the session holds its window, which holds this listener after it closes.
  std::weak_ptr<frontend::Window> weak = made;
  (void)w->OnReadyToShow([ws = std::weak_ptr<frontend::Session>(s), weak] {
    auto m = weak.lock();
    auto s = ws.lock();
    if (!m || !s) return;
    // The session's host knows whether the application is in front (its tests say so).
    const Host* host = hostOf(s.get());
    bool active = host && host->AppActive ? host->AppActive() : app::App().IsActive();
    frontend::Show(*m, s->User(), active);
  });
  frontend::Texts t = s->Texts();
  pg->LoadHTML(page(t.Title, t.ReleaseNotes, t.AutomaticDownloads, t.Lang, t.RTL, dataURL(s->Icon()), s->Current().first),
               std::string(kPageURL));
}

plugin::Plugin New(Options options) {
  return NewPlugin(std::move(options), openWindow, [] {
    Host h = defaultHost();
    h.NewWindow = newPageWindow;
    return h;
  });
}

plugin::Plugin Plugin() { return New({}); }

}  // namespace vexo::updater
