// The full-screen bar: glass over the view below the system's title-bar strip, with the back
// group at the start, the title in the middle and the trailing buttons and page at the end.
#include "internal/chrome/fullbar.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"

namespace plenith::chrome {

using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Theme;

double fullTop(Context& c) {
  vexo::ui::TitleBar bar = c.TitleBar();
  // A title bar of height 28 with a top inset of 24 gives 52; one that reports neither gives 38.
  return (bar.Height > 0 ? double(bar.Height) : 38.0) + double(bar.Top);
}

// Both destination and tooltip are looked up in the translations here, so callers pass the source
// texts; a text translated beforehand would be looked up a second time.
Element backButton(Context& c, const Theme& t, const vexo::ui::ElementKey& key,
                   const std::string& destination, const std::string& tooltip,
                   const std::function<void()>& action, float h) {
  const std::string shown = locale::tr(c, destination);
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c)
                  .Height(h)
                  .Padding(0, 12, 0, 8)
                  .Radius(h / 2)
                  .Gap(4)
                  .Row()
                  .AlignItems(vexo::ui::AlignCenter)
                  .Label(locale::trf(c, "Back to %s", shown))
                  .Tooltip(locale::tr(c, tooltip))
                  .Border(1, t.Border);
  glass(b, t);
  if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.08f));
  b.Children([&] {
    if (auto svg = icon("chevron-left")) vexo::ui::Icon(c, svg).FontSize(14).TextColor(t.Text);
    vexo::ui::Text(c, shown).FontSize(chrome::textSize(c, 13)).FontWeight(500).TextColor(t.Text).NoWrap();
  });
  if (b.Clicked() && action) action();
  return b;
}

namespace {

// The page index counts from 0 and is shown from 1, so page 0 of 12 reads "1 / 12". Digits of
// equal width keep the text from shifting as the page changes.
void pageText(Context& c, const Theme& t, const FullBar& b) {
  c.Key("full-page");
  vexo::ui::Text(c, locale::trf(c, "%d / %d", b.page + 1, b.pages))
      .FontSize(chrome::textSize(c, 12))
      .TextColor(t.TextMuted)
      .FontFeatures("tnum")
      .NoWrap()
      .Padding(0, 8)
      .Label(fmt::format("Page {} of {}", b.page + 1, b.pages));
}

// The caller's buttons come first, so the page group ends up at the outer end. While the overview
// is open the page field gives way to plain text, even if one is supplied.
void trailingGroup(Context& c, const Theme& t, const FullBar& b, float s) {
  for (const auto& build : b.trailing) build(s);
  if (b.pages <= 0) return;
  if (b.pageField && !b.overview) b.pageField(s);
  else pageText(c, t, b);
}

}  // namespace

Element fullBar(Context& c, const Theme& t, const FullBar& b) {
  const vexo::ui::TitleBar m = c.TitleBar();
  const float H = float(b.height);
  c.Key("full-bar");
  Element bar = vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Height(H).Label(
      locale::tr(c, "Bar"));
  if (b.overview) bar.Background(t.Background);
  else glass(bar, t, {.ScrollEdge = true});
  bar.Children([&] {
    c.Key("full-drag");
    // The drag area is built first, so the groups that follow lie over it and get their own
    // clicks. It starts below the top inset.
    vexo::ui::Box(c).Absolute().Top(m.Top).Left(0).Right(0).Height(H - m.Top).DragWindow();
    // The buttons are centred in the part below the inset and keep at least 5 above and below.
    // With H 38 and no inset, s is 28 and yc is 5; with H 30, s drops to 20 and yc stays 5. The
    // height must exceed the inset by more than 10 for a button to have any size.
    const float s = std::min(28.0f, H - m.Top - 10), yc = m.Top + (H - m.Top - s) / 2;
    // The insets the title bar reports at either side are left free, plus a small margin.
    const float left = m.Left + 12, right = m.Right + 14;
    auto backGroup = [&] {
      if (b.back) backButton(c, t, "full-back", b.backDestination, b.backTooltip, b.back, s);
    };
    // With a page field the three groups share one row, so the title gets only what the other two
    // leave. The test looks at pageField alone, so opening the overview swaps the field for text
    // without changing the layout. The row spans the bar over the drag area and is PassThrough for
    // that reason: its empty parts should not cover the area.
    if (b.pageField) {
      c.Key("full-row");
      vexo::ui::Row(c)
          .Absolute()
          .Top(yc)
          .Left(left)
          .Right(right)
          .Height(s)
          .Gap(8)
          .Justify(vexo::ui::AlignEnd)
          .AlignItems(vexo::ui::AlignCenter)
          .PassThrough()
          .Children([&] {
            c.Key("full-back-group");
            vexo::ui::Row(c).Shrink(0).Children(backGroup);
            c.Key("full-title");
            // Zero basis and zero minimum width let the title shrink below its natural width, and
            // ClipX cuts what does not fit, so a long title cannot push the page field out.
            vexo::ui::Row(c)
                .Grow(1)
                .Basis(0)
                .MinWidth(0)
                .Height(s)
                .ClipX()
                .Justify(vexo::ui::AlignCenter)
                .AlignItems(vexo::ui::AlignCenter)
                .Children([&] {
                  if (b.title) b.title(s);
                });
            c.Key("full-trailing");
            vexo::ui::Row(c).Shrink(0).Gap(4).AlignItems(vexo::ui::AlignCenter).Children([&] {
              trailingGroup(c, t, b, s);
            });
          });
      return;
    }
    c.Key("full-back-group");
    vexo::ui::Row(c).Absolute().Top(yc).Left(left).Children(backGroup);
    c.Key("full-title");
    // Here the title is centred on the whole window, whatever the widths of the back and trailing
    // groups, which are placed on their own.
    vexo::ui::Row(c)
        .Absolute()
        .Top(yc)
        .Left(0)
        .Right(0)
        .Height(s)
        .Justify(vexo::ui::AlignCenter)
        .AlignItems(vexo::ui::AlignCenter)
        .PassThrough()
        .Children([&] {
          if (b.title) b.title(s);
        });
    if (b.pages > 0 || !b.trailing.empty()) {
      c.Key("full-trailing");
      vexo::ui::Row(c)
          .Absolute()
          .Top(yc)
          .Right(right)
          .Height(s)
          .Gap(4)
          .AlignItems(vexo::ui::AlignCenter)
          .Children([&] { trailingGroup(c, t, b, s); });
    }
  });
  return bar;
}

// w is in the card's own units and is multiplied by the zoom, while r is used as it comes, in the
// units the result is in.
std::optional<vexo::ui::Rect> expandButtonRect(double z, double w, vexo::ui::Rect r) {
  // Written as a negation so that NaN is caught along with zero and negative zooms.
  if (!(z > 0)) z = 1;
  const float s = float(std::min(std::max(28 * z, 16.0), 28.0));
  // At zoom 0.5 the size would be 14 and is raised to 16, so the card must be 64 wide on screen: w
  // 128 gets a button, w 120 gets none.
  if (z * w < 4 * s) return std::nullopt;
  const float m = std::max(0.28f * s, 4.0f);
  // The margin grows with the button. For a box at 0, 0 that is 300 wide and a size of 28 it is
  // 7.84, which puts the button at x 264.16, y 7.84.
  return vexo::ui::Rect{r.X + r.W - s - m, r.Y + m, s, s};
}

// The element is absolute but has no offsets yet, so the caller must set them, for instance from
// expandButtonRect. The icon is half the button's size and so follows the zoom with it.
Element expandButton(Context& c, const Theme& t, const vexo::ui::ElementKey& key,
                     vexo::ui::Handle& h, float s, const std::string& label,
                     const std::function<void()>& action) {
  c.Key(key);
  Element b = vexo::ui::ButtonBase(c)
                  .Absolute()
                  .Size(s, s)
                  .Radius(s / 2)
                  .Center()
                  .Label(label)
                  .Tooltip(label)
                  .Border(1, t.Border)
                  .Bind(h);
  glass(b, t);
  if (b.Hovered()) b.Background(t.Text.Alpha(0.08f));
  b.Children([&] {
    if (auto svg = icon("maximize-2")) vexo::ui::Icon(c, svg).FontSize(s / 2).TextColor(t.Text);
  });
  if (b.Clicked() && action) action();
  return b;
}

}  // namespace plenith::chrome
