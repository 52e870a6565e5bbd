// The native update dialog: see native.h.
#include <cmath>

#include "vexo/app/app.h"
#include "vexo/base/task.h"
#include "vexo/plugins/updater/dialog_window.h"
#include "vexo/plugins/updater/native/native.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/widgets.h"
#include "vexo/menu/menu.h"
#include "vexo/window/window.h"

namespace vexo::updater::native {
namespace {

using frontend::Button;
using frontend::View;

float rem(const ui::Theme& th, float n) { return th.Rem(n); }


}  // namespace

std::shared_ptr<frontend::Window> newToolkitWindow(const WindowSpec& spec, frontend::Content content) {
  // Content that holds some other type leaves native null, and newDialogWindow is then called with
  // that null. A window that cannot be made comes back as null, which open takes as the end of its
  // work.
  std::shared_ptr<content::Content> native;
  if (auto* c = std::any_cast<std::shared_ptr<content::Content>>(&content)) native = *c;
  auto w = newDialogWindow(spec, std::move(native));
  if (!w) return nullptr;
  return std::make_shared<dialogWindow>(std::move(w), false);
}

// Works on a copy of base, so whatever is not set here keeps the application's value. The hover,
// pressed, selection and focus shades are mixed from the colours picked in the branch and so must
// come after it.
ui::Theme theme(const ui::Theme& base) {
  ui::Theme t = base;
  if (t.Dark) {
    t.Background = ui::Hex("#1e1e1e");
    t.Surface = ui::Hex("#5b5b5f");
    t.Border = ui::RGBA(255, 255, 255, 38);
    t.Text = ui::Hex("#f5f5f7");
    t.TextMuted = ui::Hex("#98989d");
    t.Accent = ui::Hex("#0a84ff");
  } else {
    t.Background = ui::Hex("#fff");
    t.Surface = ui::Hex("#ffffff");
    t.Border = ui::RGBA(0, 0, 0, 38);
    t.Text = ui::Hex("#1d1d1f");
    t.TextMuted = ui::Hex("#6e6e73");
    t.Accent = ui::Hex("#007aff");
  }
  ui::Color black = ui::RGBA(0, 0, 0, 255);
  t.SurfaceHover = t.Surface.Mix(black, 0.05f);
  t.SurfacePressed = t.Surface.Mix(black, 0.10f);
  t.AccentHover = t.Accent.Mix(black, 0.08f);
  t.AccentPressed = t.Accent.Mix(black, 0.16f);
  t.Selection = t.Accent.Alpha(0.25f);
  t.Focus = t.Accent.Alpha(0.55f);
  return t;
}

window::window(std::shared_ptr<frontend::Session> s) : s_(std::move(s)) {
  texts_ = s_->Texts();
  // A missing, empty or undecodable icon leaves icon_ unset; view then draws no image and fit
  // reserves no height for one.
  if (auto bytes = s_->Icon(); bytes && !bytes->empty()) {
    if (auto bmp = ui::DecodeBitmap(std::move(*bytes))) icon_ = *bmp;
  }
}

// Each frame takes one snapshot of the session and uses it throughout, so that the buttons drawn,
// the keys handled and the prompt sent with an answer belong together. The measuring in fit comes
// last because it needs the elements built here.
void window::view(ui::Context& c) {
  View v = s_->Current().first;
  // The tick is taken from the session when the prompt changes and not on each frame; otherwise a
  // redraw would undo what the user has just ticked.
  if (v.Prompt != prompt) {
    prompt = v.Prompt;
    checked = v.Checked;
  }
  theme_ = theme(c.Theme());
  const ui::Theme& th = theme_;
  // The context gets a pointer, so the theme is kept in a member instead of a local of this frame.
  c.SetTheme(&theme_);
  keys(c, v);
  bool rtl = texts_.RTL;
  ui::Element bodyColumn, asideGroup, mainGroup;
  // Lines of 1.4 times the size, as the web dialog's, so that both front ends take the same room.
  ui::Column(c).Fill().Padding(18, 20, 20, 20).Gap(12).LineHeight(1.4f).Children([&] {
    // With release notes the body stretches to the full height, which gives the notes room to grow
    // and scroll. Without them it keeps its natural height, the one fit measures.
    ui::Element top = ui::Row(c).Grow(1).Gap(18).AlignItems(v.Release ? ui::AlignStretch : ui::AlignStart);
    if (rtl) top.Reverse();
    top.Children([&] {
      if (icon_) ui::Image(c, icon_).Size(64, 64).Shrink(0).AlignSelf(ui::AlignStart);
      bodyColumn = ui::Column(c).Grow(1);
      bodyColumn.Children([&] { body(c, v, th, rtl); });
    });
    ui::Element footer = ui::Row(c).Gap(10).Shrink(0);
    if (rtl) footer.Reverse();
    footer.Children([&] {
      // The two button groups are separate elements so that fit can measure each without the
      // spacer between them.
      asideGroup = ui::Row(c).Gap(10);
      if (rtl) asideGroup.Reverse();
      asideGroup.Children([&] { buttons(c, v, true); });
      ui::Spacer(c);
      mainGroup = ui::Row(c).Gap(10);
      if (rtl) mainGroup.Reverse();
      mainGroup.Children([&] { buttons(c, v, false); });
    });
  });
  fit(c, v, bodyColumn, asideGroup, mainGroup);
}

void window::body(ui::Context& c, const View& v, const ui::Theme& th, bool rtl) {
  c.Key("title");
  ui::Text(c, v.Title).Bold().Margin(0, 0, 4, 0);
  if (!v.Message.empty()) {
    c.Key("message");
    ui::Text(c, v.Message).Margin(0, 0, 6, 0);
  }
  if (v.Bar) {
    c.Key("bar");
    ui::Element bar = ui::Progress(c, v.Progress).Margin(6, 0, 4, 0).Label(v.Title);
    // A negative progress means an unknown amount and gives no value text. Otherwise the fraction
    // is rounded: 0.256 becomes "26%".
    bar.Value(v.Progress < 0 ? std::string() : fmt::format("{}%", static_cast<int>(std::lround(v.Progress * 100))));
    if (rtl) bar.Reverse();
  }
  if (!v.Detail.empty()) {
    c.Key("detail");
    ui::Text(c, v.Detail).FontSize(rem(th, 11.0f / 13)).TextColor(th.TextMuted).Selectable();
  }
  if (!v.Notes.empty()) {
    c.Key("notes");
    ui::Column(c).Grow(1).Margin(6, 0, 0, 0).Children([&] {
      ui::Text(c, texts_.ReleaseNotes).FontSize(rem(th, 11.0f / 13)).Bold().Margin(0, 0, 4, 0);
      ui::Scroll(c)
          .Grow(1)
          .Background(th.Dark ? ui::Hex("#141414") : ui::Hex("#ffffff"))
          .Border(1, th.Border)
          .PaddingY(8)
          .PaddingX(12)
          .Children([&] { notes(c, th, v.Notes); });
    });
  }
  if (v.Checkbox) {
    c.Key("checkbox");
    ui::Element row = ui::Row(c).Margin(10, 0, 0, 0);
    if (rtl) row.Reverse();  // the checkbox moves to the right with the rest of the dialog
    row.Children([&] {
      ui::Element box = ui::Checkbox(c, checked, texts_.AutomaticDownloads).Gap(6);
      if (rtl) box.Reverse();
    });
  }
}

void window::buttons(ui::Context& c, const View& v, bool aside) {
  const ui::Theme& th = c.Theme();
  for (const Button& b : v.Buttons) {
    if (b.Aside != aside) continue;
    c.Key(b.Action);
    ui::Element e = b.Default ? ui::PrimaryButton(c, b.Label) : ui::Button(c, b.Label);
    if (!b.Default) e.Shadow(0, 1, 1, 0, ui::RGBA(0, 0, 0, 20));
    e.PaddingY(0).PaddingX(14).Height(std::round(rem(th, 24.0f / 13))).MinWidth(84);
    // The same test stands in respond, because the Escape and Enter shortcuts get there without
    // passing through these elements.
    e.Disabled(b.Disabled || answered == v.Prompt);
    if (e.Clicked()) respond(v, b);
  }
}

void window::keys(ui::Context& c, const View& v) {
  // The first match wins for each key. A notice has a single OK button that is both default and
  // cancel, so either key presses it.
  const Button* escape = nullptr;
  const Button* enter = nullptr;
  for (const Button& b : v.Buttons) {
    if (b.Cancel && !escape) escape = &b;
    if (b.Default && !enter) enter = &b;
  }
  if (escape && c.Shortcut(0, platform::Key::Escape)) respond(v, *escape);
  if (enter && c.Shortcut(0, platform::Key::Enter)) respond(v, *enter);
}

void window::respond(const View& v, const Button& b) {
  if (b.Disabled || answered == v.Prompt) return;
  // Recorded before the session is told, so a key and a click handled in the same frame send one
  // answer.
  answered = v.Prompt;
  s_->Respond(v.Prompt, b.Action, checked);
}

void window::fit(ui::Context& c, const View& v, ui::Element bodyColumn, ui::Element asideGroup, ui::Element mainGroup) {
  auto [ww, wh] = c.Size();
  layout now{.prompt = v.Prompt,
             .title = v.Title,
             .message = v.Message,
             .detail = v.Detail,
             .bar = v.Bar,
             .checkbox = v.Checkbox,
             .release = v.Release,
             .windowWidth = ww,
             .windowHeight = wh};
  if (now != built_) {
    // Boxes are those of the last layout: measure only a frame whose inputs match the one before.
    built_ = std::move(now);
    c.Invalidate();
    return;
  }
  ui::Rect body = bodyColumn.Bounds(), aside = asideGroup.Bounds(), main = mainGroup.Bounds();
  // The outer 20s are the side paddings. With an aside group 84 wide and a main group 178 wide
  // this asks for 20 + 84 + 178 + 20 + 40 = 342; without an aside group the 40 falls away.
  float width = 20 + aside.W + main.W + 20 + (aside.W > 0 ? 40 : 0);
  float footer = std::max(aside.H, main.H);
  float height = 18 + body.H + 12 + footer + 20;
  // 94 is the top padding 18, the icon 64 and the gap 12. With a footer of 24 and a body of 20,
  // the text alone needs 94 in all, but the icon raises that to 138.
  if (icon_) height = std::max(height, 94 + footer + 20);
  std::pair<int, int> size{static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
  // A resize changes the window size and so starts another layout and measurement. Finding the
  // same result here is what ends that cycle.
  if (size == fitted_) return;
  fitted_ = size;
  // Session::Fit resizes through the host's main thread call, so it is handed off instead of being
  // made in the middle of a frame. The copy of s keeps the session alive until then.
  auto ask = [s = s_, size] { s->Fit(size.first, size.second); };
  if (go) {
    go(std::move(ask));
  } else {
    base::Go(std::move(ask));
  }
}

void open(std::shared_ptr<frontend::Session> s) {
  auto w = std::make_shared<window>(s);
  // Taken before the window is made, so that a view set in the meantime has already closed this
  // signal and the task below redraws at once.
  auto changed = s->Current().second;
  std::shared_ptr<content::Content> content = ui::View([w](ui::Context& c) { w->view(c); });
  auto made = s->NewWindow(frontend::Content(content));
  if (!made) return;
  base::Go([s, made, changed]() mutable {
    auto done = s->Done();
    for (;;) {
      if (!frontend::WaitEither(changed, done)) return;
      // The next signal is fetched before the redraw is asked for. In the other order, a view set
      // between the two steps could go undrawn.
      changed = s->Current().second;
      made->Invalidate();
    }
  });
  frontend::Show(*made, s->User(), app::App().IsActive());
}

plugin::Plugin New(Options options) {
  return NewPlugin(std::move(options), open, [] {
    Host h = defaultHost();
    h.NewWindow = newToolkitWindow;
    return h;
  });
}

}  // namespace vexo::updater::native
