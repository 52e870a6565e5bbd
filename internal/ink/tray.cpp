/*
 * Builds the pen and eraser buttons of a tray and their popovers, in immediate mode: a pass
 * creates the elements, reads their clicks and changes the tray's penTrayState, which carries the
 * open popovers and slider values to the next pass. visualPens and visualEraser draw through
 * illustratedPen and dress their popovers with stylePenPopover. Choices go to the preferences and
 * are then saved if a save function is set. Escape inside a popover only sets a flag in the state;
 * penPopoverKeys later reads it and closes the popovers of all trays.
 */
#include "internal/ink/tray.h"

#include <chrono>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/ink/art.h"
#include "internal/ink/color.h"
#include "internal/ink/erase.h"
#include "internal/ink/pens.h"
#include "internal/ink/sizes.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/path.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;

// Clears both edit marks, so the state no longer points at a saved colour or palette slot. A text
// that parsePenColor does not report as hexadecimal gives the fallback.
void penTrayState::newColor(std::string_view text, ui::Color fallback) {
  editColor.clear();
  editPreset = -1;
  const auto [parsed, hex] = parsePenColor(text);
  if (hex) {
    color = parsed;
  } else {
    color = fallback.SRGB();
    color.A = 255;
  }
}

std::string normalizePenToolbarPosition(std::string_view preference) {
  if (preference == "left" || preference == "right" || preference == "bottom") {
    return std::string(preference);
  }
  // Any other text, the empty one included, ends here, so callers get one of four exact strings
  // that the placement code can compare.
  return "top";
}

void stylePenPopover(ui::Context& c, const ui::Theme& t, ui::Element popover, ui::Element anchor,
                     bool vertical, std::string_view label, const penTrayPlace& place,
                     bool* escaped) {
  chrome::glass(popover.Padding(12).Gap(8).Radius(16), t).Border(1, t.Border).Label(tr(c, label));
  // With a null escaped the shortcut is not even asked for, and Escape is left to others.
  if (escaped && popover.OverlayShortcut(0, vexo::platform::Key::Escape)) {
    *escaped = true;
    // The flag takes effect when penPopoverKeys next runs, so another frame is requested.
    c.Services().Invalidate();
  }
  if (vertical) {
    // A vertical tray at any position but "right" opens its popovers to the right. The margin of
    // 12 lies on the side facing the pen.
    if (place.position == "right") {
      popover.AttachTo(anchor, ui::AnchorLeft, ui::AnchorRight).Margin(0, 12, 0, 0);
    } else {
      popover.AttachTo(anchor, ui::AnchorRight, ui::AnchorLeft).Margin(0, 0, 0, 12);
    }
    return;
  }
  const ui::Rect a = anchor.Bounds();
  // With VH 800, a pen at Y 500 opens its popover above and one at 400 below. VH left at 0 sends
  // any pen with a positive Y above.
  if (place.position == "bottom" || a.Y > place.VH / 2) {
    popover.AttachTo(anchor, ui::AnchorTop, ui::AnchorBottom).Margin(0, 0, 12, 0);
  } else {
    popover.AttachTo(anchor, ui::AnchorBottom, ui::AnchorTop).Margin(12, 0, 0, 0);
  }
}

ui::Element illustratedPen(ui::Context& c, const ui::Theme& t, const std::string& key,
                           std::string_view label, int tool, bool vertical, ui::Color colour,
                           bool selected, const penTrayPlace& place, bool still) {
  // The side of the tray as a number: 0 bottom, 1 left, 2 top, -1 right. It is passed to
  // paintTrayPen and also picks the alignment below, start for left and top, end for right and
  // bottom.
  const int direction = vertical ? (place.position == "right" ? -1 : 1)
                                 : (place.position == "top" ? 2 : 0);
  c.Key(key);
  ui::Element b = ui::ButtonBase(c)
                      .Size(vertical ? 62 : 34, vertical ? 28 : 62)
                      .Radius(10)
                      .Label(tr(c, label))
                      .Tooltip(tr(c, label))
                      .Selected(selected)
                      .Background(ui::Color{})
                      .AlignSelf(direction == 2 || direction == 1 ? ui::AlignStart : ui::AlignEnd);
  if (b.Hovered() || b.Pressed()) b.Background(t.Text.Alpha(0.06f));
  const float target = selected ? 4 : -11;
  const float extension =
      still ? b.Jump("pen-extension", target)
            : b.Animate("pen-extension", std::chrono::milliseconds(160), target);
  // Captures copies, so the drawing holds no reference to this call's locals.
  b.Draw([tool, direction, extension, colour](ui::Painter& p, ui::Rect r) {
    paintTrayPen(p, tool, direction, r.X, r.Y, r.W, r.H, extension, colour);
  });
  return b;
}

// Needs colour to be set, as it is called untested for pens other than the marker; select, change
// and pr.save may be empty.
void visualPens(ui::Context& c, const ui::Theme& t, penTrayState& st, const penPrefs& pr,
                const penTrayArgs& a, const std::function<ui::Color(std::string_view)>& colour,
                const std::function<void(const doc::PenKind&)>& select, double width,
                const std::function<void(double)>& change) {
  const doc::PenKind current = currentInkPen(pr.p.InkPen);
  // Closes the width popover when the tool is put away or the current pen is no longer the one it
  // was opened for, as after a change made elsewhere.
  if (!a.active || st.pen != current) st.widths = false;
  for (const inkPenOption& o : inkPenChoices()) {
    const std::string text = penColorName(pr.p.PenColors, o.kind);
    const bool marker = o.kind == doc::PenKind::Marker;
    // The marker has two colours: this one for the drawn pen, and strokeColor's for the preview
    // stroke further down.
    const ui::Color col = marker ? penSwatchColor(t, text, o.kind) : colour(text);
    const bool selected = a.active && o.kind == current;
    ui::Element b = illustratedPen(c, t, a.id + "-" + o.kind.str(), o.name, penArtIndex(o.kind),
                                   a.vertical, col, selected, a.place, a.still);
    if (b.Clicked()) {
      st.colors = false;
      if (selected) {
        st.widths = !st.widths;
        // Ties the popover to this pen; the test after the click handling then builds it at this
        // button and no other.
        st.pen = o.kind;
        // Loaded at opening, so the slider starts from the pen's present width, brought into range
        // first.
        if (st.widths) st.widthValue = normalizePenWidth(width);
      } else {
        st.widths = false;
        // The preference is written and saved before select is called, so select already finds the
        // new pen there.
        pr.p.InkPen = o.kind.str();
        if (pr.save) pr.save();
        if (select) select(o.kind);
      }
    }
    if (st.pen != o.kind) continue;
    const ui::Color stroke = marker ? strokeColor(t, text, o.kind) : col;
    ui::PopoverBase(c, b, st.widths, [&](ui::Element panel) {
      stylePenPopover(c, t, panel, b, a.vertical, "Pen width", a.place, &st.escaped);
      panel.Children([&] {
        ui::Text(c, tr(c, o.name)).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted);
        const float w = float(st.widthValue);
        ui::Box(c).Size(176, 32).Label(tr(c, "Stroke preview")).Draw([w, stroke](ui::Painter& p, ui::Rect r) {
          ui::Path curve;
          // The curve runs from x 12 to 164 in a box 176 wide, leaving 12 at both ends. Its
          // control points at y -4 and 38 lie outside the 32 of height, but the curve itself stays
          // between 10 and 23.
          curve.MoveTo(r.X + 12, r.Y + 23).CubeTo(r.X + 48, r.Y - 4, r.X + 100, r.Y + 38, r.X + 164, r.Y + 10);
          curve.Cap(ui::RoundCap);
          p.StrokePath(curve, w, stroke);
        });
        // The slider works on the tray's own value through this pointer, so st must stay in place
        // while the slider uses it.
        penWidthSlider(c, t, a.id + "-width", &st.widthValue, [pr, change](double v) {
          if (change) change(v);
          pr.p.InkWidth = v;
          if (pr.save) pr.save();
        });
      });
    });
  }
}

void visualEraser(ui::Context& c, const ui::Theme& t, penTrayState& st, const penPrefs& pr,
                  const penTrayArgs& a, std::string_view label,
                  const std::function<void()>& select) {
  ui::Element b = illustratedPen(c, t, a.id + "-eraser", label, artEraser, a.vertical, t.Text,
                                 a.active, a.place, a.still);
  // Runs before the click is handled, so a click that merely selects the eraser finds the popover
  // closed and leaves it so.
  if (!a.active) st.eraser = false;
  if (b.Clicked()) {
    st.widths = st.colors = false;
    if (a.active) st.eraser = !st.eraser;
    else if (select) select();
    if (st.eraser) {
      // Size and mode are read afresh when the popover opens; a stored mode other than "pixel"
      // counts as object.
      st.eraserSize = normalizeEraserSize(pr.p.EraserSize);
      st.eraserMode = pr.p.EraserMode == "pixel" ? 1 : 0;
    }
  }
  ui::PopoverBase(c, b, st.eraser, [&](ui::Element panel) {
    stylePenPopover(c, t, panel, b, a.vertical, "Eraser settings", a.place, &st.escaped);
    panel.Children([&] {
      ui::Text(c, tr(c, "Eraser size")).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted);
      const float d = float(st.eraserSize);
      const ui::Color fill = t.Text.Alpha(0.08f), rim = t.Text.Alpha(0.55f);
      ui::Box(c).FillWidth().Height(64).Label(tr(c, "Eraser size preview")).Draw([d, fill, rim](ui::Painter& p, ui::Rect r) {
        ui::Path dot;
        // The size is a diameter: 12 draws a circle of radius 6.
        dot.Circle(r.X + r.W / 2, r.Y + r.H / 2, d / 2);
        p.FillPath(dot, fill);
        p.StrokePath(dot, 1, rim);
      });
      eraserSizeSlider(c, t, a.id + "-eraser-size", &st.eraserSize, [pr](double v) {
        pr.p.EraserSize = v;
        if (pr.save) pr.save();
      });
      ui::Text(c, tr(c, "Erase by")).FontSize(chrome::textSize(c, 12)).TextColor(t.TextMuted);
      c.Key(a.id + "-erase-mode");
      ui::SegmentedParts seg = ui::SegmentedBase(c, st.eraserMode, 2);
      seg.Track.Padding(3).Gap(3).Radius(9).Background(t.Text.Alpha(0.05f)).Label(tr(c, "Erase by"));
      for (int i = 0; i < 2; ++i) {
        const bool chosen = st.eraserMode == i;
        const std::string name = tr(c, i == 0 ? "Object" : "Pixel");
        seg.Segment(i)
            .Grow(1)
            .Height(28)
            .Radius(6)
            .Label(name)
            .Background(chosen ? t.Accent.Alpha(0.13f) : ui::Color{})
            .Children([&] {
              ui::Text(c, name).FontSize(chrome::textSize(c, 12)).TextColor(chosen ? t.Accent : t.Text);
            });
      }
      // Asked after the segments are built; st.eraserMode then holds the new choice, which is
      // stored as text.
      if (seg.Track.Changed()) {
        pr.p.EraserMode = st.eraserMode == 1 ? "pixel" : "object";
        if (pr.save) pr.save();
      }
    });
  });
}

// Needs shown to be set when there are trays. A hidden tray is closed before it is counted, so its
// popovers do not make the result true, though an Escape flag it still carries does.
bool penPopoverKeys(ui::Context& c, std::unordered_map<std::string, penTrayState>& trays,
                    const std::function<bool(const std::string&)>& shown) {
  bool open = false, escaped = false;
  for (auto& [id, st] : trays) {
    if (!shown(id)) st.closePopovers();
    escaped = escaped || st.escaped;
    // Cleared once read, so that one key press closes popovers once and not again on the next
    // pass.
    st.escaped = false;
    open = open || st.widths || st.colors || st.eraser;
  }
  // The shortcut is asked for only while something is open, so otherwise Escape stays free for
  // other uses.
  if (escaped || (open && c.Shortcut(0, vexo::platform::Key::Escape))) {
    for (auto& [id, st] : trays) st.closePopovers();
  }
  // open still holds its value from before the closing: the call that handles Escape returns true,
  // and the next one false if nothing was reopened.
  return open || escaped;
}

}  // namespace plenith::ink
