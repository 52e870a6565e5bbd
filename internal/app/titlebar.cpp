// The window's own title bar over the canvas: the drag area, the Library and Settings buttons,
// the Frames button, the centred title and the search field.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/text_field.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;

namespace {

// Lays out and draws the window's title bar and supplies the text it shows. titleGeometry works
// out the positions from left to right, and titleBar uses them for the centred title, the drag
// area and the buttons. Optional buttons take up room only when their callbacks are set, so the
// same numbers must serve both the layout and the test whether the title fits. backButton draws a
// pill with a chevron and calls the action it was given.
constexpr std::string_view kExtension = ".vellumor";

// Only s is folded to lower case, and only for A to Z, so suffix must be given in lower case.
bool endsWithFold(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  std::string_view tail = s.substr(s.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

std::string App::title() {
  std::string t;
  // The host is held weakly: once it is gone, or if its title is empty, the name is "Canvas".
  if (auto h = host.lock()) t = h->Title();
  if (t.empty()) return "Canvas";
  // Strictly longer, so a file named just ".vellumor" keeps its name and does not become empty;
  // "Plan.VELLUMOR" becomes "Plan".
  if (t.size() > kExtension.size() && endsWithFold(t, kExtension)) {
    t.resize(t.size() - kExtension.size());
  }
  return t;
}

titleLayout App::titleGeometry(Context& c) {
  vexo::ui::TitleBar bar = c.TitleBar();
  titleLayout g;
  g.H = bar.Height;
  g.T = bar.Top;
  g.R = bar.Right;
  g.s = std::min(g.H - 10, 28.0f);
  g.library = 12 + bar.Left;
  // Each position builds on the one before, and a missing button gives up its room. With bar.Left
  // 70, s 28 and everything present: library 82, settings 186, frames 222, reserve 274.
  g.settings = OnLibrary ? g.library + 104 : g.library;
  g.frames = OnSettings ? g.settings + g.s + 8 : g.settings;
  g.reserve = ed->Frames().empty() ? g.frames : g.frames + 52;
  // Used as padding on both sides, so the wider side decides and the title stays centred in the
  // window.
  g.P = std::max(g.R + g.s + 22, g.reserve);
  g.search = chrome::titleSearchWidth(search.open, search.width, g.s);
  g.y = g.T + (g.H - g.s) / 2;
  return g;
}

void App::titleBar(Context& c) {
  titleLayout g = titleGeometry(c);
  if (g.H <= 0) return;
  const vexo::ui::Theme& t = c.Theme();
  float w = c.Size().first;
  // Written this way so that NaN also falls back to the editor's view width.
  if (!(w > 0)) w = float(ed->VW);
  std::string text = title();
  // The last argument is the left edge of the search field, which sits 10 from g.R, so an open
  // search can push the title out.
  bool fits = chrome::centeredTitleFits(c, text, w, g.P, g.reserve, w - g.R - 10 - g.search);

  c.Key("title-bar");
  Element row = vexo::ui::Row(c)
                    .Absolute()
                    .Top(0)
                    .Left(0)
                    .Right(0)
                    .Height(g.T + g.H)
                    .Padding(g.T, g.P, 0, g.P)
                    .Justify(vexo::ui::AlignCenter)
                    .AlignItems(vexo::ui::AlignCenter)
                    .Label(locale::tr(c, "Title bar"));
  chrome::glass(row, t, {.ScrollEdge = true});
  row.Children([&] {
    // Without room for the title the bar's glass is still drawn.
    if (!fits) return;
    c.Key("title");
    vexo::ui::Text(c, text)
        .FontSize(chrome::textSize(c, 13))
        .FontWeight(600)
        .TextColor(t.Text)
        .NoWrap()
        .Ellipsis("…")
        .Shrink(1);
  });

  c.Key("title-drag");
  // Built before the buttons and the search field, so they lie over the drag area and get their
  // own clicks.
  vexo::ui::Box(c).Absolute().Top(g.T).Left(0).Right(0).Height(g.H).DragWindow();

  c.Key("title-frames");
  vexo::ui::Box(c).Absolute().Top(g.y).Left(g.frames).Children([&] { framesButton(c, g.s); });
  if (OnLibrary) {
    c.Key("title-library");
    vexo::ui::Box(c).Absolute().Top(g.y).Left(g.library).Children([&] {
      backButton(c, t, "library-back", locale::tr(c, "Library"), locale::tr(c, "Back to Library"),
                 OnLibrary, g.s);
    });
  }
  if (OnSettings) {
    c.Key("title-settings");
    vexo::ui::Box(c).Absolute().Top(g.y).Left(g.settings).Children([&] {
      chrome::settingsIconButton(c, t, "canvas-settings", OnSettings, g.s);
    });
  }
  c.Key("title-search");
  vexo::ui::Box(c).Absolute().Top(g.y).Right(g.R + 10).Children([&] { searchField(c, g.s); });
}

// The back button of full-view headers: a glass pill with a chevron and its label.
void App::backButton(Context& c, const vexo::ui::Theme& t, const vexo::ui::ElementKey& key,
                     const std::string& label, const std::string& tooltip,
                     const std::function<void()>& action, float s) {
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c)
                  .Height(s)
                  .Radius(s / 2)
                  .PaddingX(10)
                  .Gap(4)
                  .Row()
                  .AlignItems(vexo::ui::AlignCenter)
                  .Label(label)
                  .Tooltip(tooltip)
                  .Border(1, t.Border);
  chrome::glass(b, t);
  // Set after the glass, so the hover tint is applied last.
  if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.08f));
  b.Children([&] {
    if (auto svg = chrome::icon("chevron-left")) {
      vexo::ui::Icon(c, svg).FontSize(15).TextColor(t.Text);
    }
    vexo::ui::Text(c, label).FontSize(chrome::textSize(c, 13)).TextColor(t.Text).NoWrap();
  });
  // An empty action is allowed and makes the click do nothing. It runs after the button is fully
  // built.
  if (b.Clicked() && action) action();
}

}  // namespace plenith::app
