// The web dialog against the native window: the same screen laid out by the toolkit (headless)
// and by the page in a real browser (tools/page-harness) puts its buttons, texts, bar, notes and
// checkbox in the same boxes and asks for the same size, within a pixel, in both themes. Skips,
// naming what is missing, where the harness's tools are not there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/internal/pageharness/harness_test_util.h"
#include "vexo/plugins/updater/native/native_fixture_test.h"
#include "vexo/plugins/updater/web.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/window/window_test_util.h"

namespace vexo::updater::native {
namespace {

using namespace testing;
using base::json::Value;
using pageharness::testing::step;

struct rect {
  float x = 0, y = 0, w = 0, h = 0;
};
using boxes = std::map<std::string, rect>;

struct laidOut {
  boxes at;
  std::pair<int, int> fit;
};

// The roles as the platform's tree gives them.
constexpr platform::AccessRole kText = 1, kButton = 2, kCheckbox = 4, kProgress = 8, kScroll = 12;

// The page's size is 13 px text on 24 px buttons, which the window's sizes are at a theme font
// size of 13.
laidOut native(const View& v, const frontend::Texts& texts, const std::optional<std::string>& icon, bool dark, int width,
               int height) {
  auto s = std::make_shared<recordingSession>();
  s->view = v;
  s->texts = texts;
  s->icon = icon;
  window w(s);
  w.go = [](std::function<void()> fn) { fn(); };
  ui::Theme th;
  auto t = ui::NewTester([&](ui::Context& c) {
    th = c.Theme();
    th.FontSize = 13;
    c.SetTheme(&th);
    w.view(c);
  }, width, height);
  t->SetDark(dark);
  t->Frame();
  platform::SurfaceEvent on;
  on.Kind = platform::SurfaceEventKind::AccessConnected;
  t->Send(on);
  t->Frame();
  t->Frame();
  laidOut out;
  if (!s->fits.empty()) out.fit = s->fits.back();
  const auto& nodes = t->Host().access.Nodes;
  int64_t panel = -1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const platform::AccessNode& n = nodes[i];
    rect r{float(n.Bounds.X), float(n.Bounds.Y), float(n.Bounds.W), float(n.Bounds.H)};
    std::string name;
    if (n.Role == kButton) name = "button " + n.Label;
    if (n.Role == kCheckbox) name = "checkbox";
    if (n.Role == kProgress) name = "bar";
    if (n.Role == kScroll && panel < 0) panel = int64_t(i), name = "notes panel";
    if (n.Role == kText && n.Parent < 0) {
      if (n.Label == v.Title) name = "title";
      else if (n.Label == v.Message) name = "message";
      else if (n.Label == v.Detail) name = "detail";
      else if (n.Label == texts.ReleaseNotes) name = "notes label";
    }
    // The notes' blocks, by their text; bullets and numbers are the list's, not a block's.
    if (n.Role == kText && panel >= 0 && n.Parent == panel && n.Label != "•") name = "notes: " + n.Label;
    if (!name.empty()) out.at.emplace(name, r);
  }
  return out;
}

// The same boxes from the page, by getBoundingClientRect.
constexpr std::string_view kMeasure = R"(JSON.stringify((() => {
  const $ = (id) => document.getElementById(id), at = {};
  const put = (name, el) => {
    if (!el || el.hidden) return;
    const b = el.getBoundingClientRect();
    at[name] = [b.x, b.y, b.width, b.height];
  };
  put("title", $("title"));
  put("message", $("message"));
  put("detail", $("detail"));
  put("bar", $("bar"));
  if (!$("notes").hidden) {
    put("notes label", $("notes-label"));
    put("notes panel", $("notes-panel"));
    for (const el of $("notes-panel").querySelectorAll("h1, h2, h3, h4, h5, h6, p, li, pre"))
      if (!el.querySelector("p, li")) put("notes: " + el.textContent.trim(), el);
  }
  if (!$("auto").hidden) {
    // The box and its label, as the checkbox element holds them.
    const a = $("checkbox").getBoundingClientRect(), b = $("auto").lastElementChild.getBoundingClientRect();
    const x = Math.min(a.left, b.left), y = Math.min(a.top, b.top);
    at.checkbox = [x, y, Math.max(a.right, b.right) - x, Math.max(a.bottom, b.bottom) - y];
  }
  for (const b of document.querySelectorAll("#footer button")) put("button " + b.textContent, b);
  return at;
})()))";

// A font configuration over the project's font set (base) in which the browser's system-ui and
// sans-serif are Noto Sans, as in the native engine's table of generic families. The set alone
// has no rules: the browser's UI font would be the first face it lists, and its text hinted.
base::Result<std::string> browserFonts(const std::string& base) {
  std::string conf = fmt::format(R"(<?xml version="1.0"?>
<fontconfig>
  <include>{}</include>
  <match target="pattern"><edit name="family" mode="append_last"><string>Noto Sans</string></edit></match>
  <alias binding="same"><family>sans-serif</family><prefer><family>Noto Sans</family></prefer></alias>
  <match target="font"><edit name="hintstyle" mode="assign"><const>hintnone</const></edit></match>
</fontconfig>
)", base);
  // One file per font set, kept: the browser reads it for as long as it runs.
  std::string path = fmt::format("{}/vexo-updater-layout-fonts-{:016x}.conf", base::TempDir(), std::hash<std::string>{}(base));
  TRY(base::WriteFileAtomic(path, conf));
  return path;
}

class WebLayout : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    {
      // The browser's fonts as the native engine has them; only the browser reads this.
      const char* set = std::getenv("FONTCONFIG_FILE");
      std::optional<std::string> kept = set ? std::optional<std::string>(set) : std::nullopt;
      if (kept) {
        auto conf = browserFonts(*kept);
        ASSERT_TRUE(conf) << conf.error().Message();
        setenv("FONTCONFIG_FILE", conf->c_str(), 1);
      }
      browser = pageharness::Browser::Shared(&why);
      if (kept) setenv("FONTCONFIG_FILE", kept->c_str(), 1);
    }
    if (!browser) GTEST_SKIP() << why;
    ASSERT_TRUE(browser->Request("host", {{"prefix", Value("http://vexo.localhost/updater/")}}));
  }

  // The page of v in a viewport of width by height, in the given theme.
  laidOut web(const View& v, const frontend::Texts& texts, const std::optional<std::string>& icon, bool dark, int width,
              int height) {
    laidOut out;
    ::vexo::window::testing::Fixture f;
    f.Run([&] {
      auto w = ::vexo::window::NewWindow({.Hidden = true});
      ASSERT_TRUE(w);
      std::string html = page(texts.Title, texts.ReleaseNotes, texts.AutomaticDownloads, "en", texts.RTL,
                         icon ? "data:image/png;base64," + base::Base64Encode(*icon) : "", v);
      pageharness::PageHost host(*browser, *f.backend, w);
      host.OnRequest = [&](const Value&) {
        return pageharness::PageHost::Response{.Headers = {{"Content-Type", "text/html; charset=utf-8"}}, .Body = html};
      };
      auto opened = host.OpenServed(std::string(kPageURL));
      ASSERT_TRUE(opened) << opened.error().Message();
      auto set = host.Input({step("emulateMedia", {pageharness::testing::obj({{"colorScheme", Value(dark ? "dark" : "light")}})}),
                              step("setViewportSize", {pageharness::testing::obj({{"width", pageharness::testing::num(width)},
                                                                                   {"height", pageharness::testing::num(height)}})})});
      ASSERT_TRUE(set) << set.error().Message();
      auto fonts = host.Await("document.fonts.ready.then(() => true)");
      ASSERT_TRUE(fonts);
      host.Pump(20);
      auto got = host.Eval(std::string(kMeasure));
      ASSERT_TRUE(got && got->IsString()) << browser->Log();
      auto parsed = base::json::Parse(got->Text());
      ASSERT_TRUE(parsed);
      for (const auto& [name, b] : parsed->Members()) {
        auto n = [&](size_t i) { return float(b.Elements()[i].Float64().value_or(-1)); };
        out.at[name] = rect{n(0), n(1), n(2), n(3)};
      }
      // The last size the page asked for.
      for (const auto& p : host.Posts) {
        if (pageharness::testing::text(p.Message, "m") != "plugin:updater.Fit") continue;
        const auto& a = p.Message.Find("a")->Elements();
        out.fit = {int(a[0].Int64().value_or(-1)), int(a[1].Int64().value_or(-1))};
      }
      w->Close();
    });
    return out;
  }

  pageharness::Browser* browser = nullptr;
};

std::string show(const rect& r) { return fmt::format("({}, {}, {} x {})", r.x, r.y, r.w, r.h); }

TEST_F(WebLayout, MatchesTheNativeWindow) {
  View release = offer();
  release.Release = true;
  release.Notes = markdown::Parse("## New\n\n- Faster sync\n- Sharper PDF pages\n\nBack up first.");
  View rtlNotes = release;
  rtlNotes.Notes = markdown::Parse("## חדש\n\n- סנכרון מהיר יותר\n- דפי PDF חדים יותר\n\nגבו קודם.");
  View failed = View{.Prompt = 6,
                     .Title = "Update Error!",
                     .Message = "The update could not be installed.",
                     .Detail = "the archive is not signed with the app's key",
                     .Buttons = {{.Action = "ok", .Label = "OK", .Default = true, .Cancel = true}}};
  struct Case {
    const char* what;
    View view;
    int width, height;
    bool rtl = false;  // the dialog's language, not the notes'
    bool icon = false;
  } cases[] = {
      {"release notes", release, 620, 440},
      {"right-to-left notes", rtlNotes, 620, 440},
      {"right-to-left dialog", rtlNotes, 620, 440, true},
      {"download", downloadingHalf(), 480, 148},
      {"right-to-left download", downloadingHalf(), 480, 148, true},
      {"error with detail", failed, 480, 160},
      {"offer with an icon", offer(), 560, 160, false, true},
      {"right-to-left offer with an icon", offer(), 560, 160, true, true},
  };
  // A 64 by 64 icon of one colour.
  image::RGBA pixels{.Width = 64, .Height = 64, .Pix = std::vector<uint8_t>(64 * 64 * 4, 200)};
  std::string png = image::EncodePNG(pixels).value();
  for (const Case& c : cases) {
    frontend::Texts texts = recordingSession().texts;
    texts.RTL = c.rtl;
    for (bool dark : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", c.what, dark ? "dark" : "light"));
      std::optional<std::string> icon = c.icon ? std::optional<std::string>(png) : std::nullopt;
      laidOut n = native(c.view, texts, icon, dark, c.width, c.height);
      laidOut w = web(c.view, texts, icon, dark, c.width, c.height);
      if (HasFatalFailure()) return;
      for (const auto& [name, want] : n.at) {
        auto it = w.at.find(name);
        if (it == w.at.end()) {
          ADD_FAILURE() << name << " is not in the page";
          continue;
        }
        const rect& got = it->second;
        bool near = std::abs(got.x - want.x) <= 1 && std::abs(got.y - want.y) <= 1 && std::abs(got.w - want.w) <= 1 &&
                    std::abs(got.h - want.h) <= 1;
        EXPECT_TRUE(near) << name << ": page " << show(got) << ", window " << show(want);
      }
      for (const auto& [name, got] : w.at)
        if (!n.at.contains(name)) ADD_FAILURE() << name << " is not in the window";
      // The release view keeps its size; only its width is asked for.
      EXPECT_LE(std::abs(w.fit.first - n.fit.first), 1) << w.fit.first << " " << n.fit.first;
      if (!c.view.Release) EXPECT_LE(std::abs(w.fit.second - n.fit.second), 1) << w.fit.second << " " << n.fit.second;
    }
  }
}

}  // namespace
}  // namespace vexo::updater::native
