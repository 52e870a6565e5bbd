// The floating canvas toolbar: new cards, the canvas tools and the zoom, at the edge the
// preferences choose.
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/ui/api.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;

int64_t zoomPercent(double z) {
  // In single precision, as the label has always been: 1.005 reads 101.
  float percent = float(z > 0 ? z : 1) * 100.0f;
  return int64_t(std::round(percent));
}

// Reading normally hides the bar too, but a PDF whose canvas is active brings it back. The modes
// on the first line win over that exception.
bool App::canvasToolbarVisible() const {
  if (Preview || drawing() || pdfReadingView() || mdOpen() || notebookOpen()) return false;
  return !reading() || pdfCanvasActive();
}

Element App::barButton(Context& c, const vexo::ui::Theme& t, const vexo::ui::ElementKey& key,
                       std::string_view icon, const std::string& label, bool active,
                       const std::function<void()>& action) {
  return chrome::barButton(c, t, key, icon, label, active, action);
}

void App::toolbar(Context& c) {
  if (!canvasToolbarVisible()) return;
  const vexo::ui::Theme& t = c.Theme();
  const prefs::Preferences& p = preferences();
  const std::string& at = p.ToolbarPosition;
  // Only left, right and top are compared by name, here and below, so an unknown or empty position
  // puts the bar at the bottom.
  bool vertical = at == "left" || at == "right";
  float top = float(fullTop(c));

  c.Key("toolbar-dock");
  // The dock stretches along the whole chosen edge and only centres the bar in it. The bar itself
  // is the child that scrolls when the buttons don't fit.
  Element dock = (vertical ? vexo::ui::Column(c) : vexo::ui::Row(c))
                     .Absolute()
                     .PassThrough()
                     .Justify(vexo::ui::AlignCenter);
  if (vertical) {
    // fullTop is added wherever the dock touches the upper edge, so the 16 pixel margin starts
    // below that height.
    dock.Top(16 + top).Bottom(16);
    if (at == "left") dock.Left(16);
    else dock.Right(16);
  } else {
    dock.Left(16).Right(16);
    if (at == "top") dock.Top(16 + top);
    else dock.Bottom(16);
  }
  dock.Children([&] {
    c.Key("toolbar");
    // The limit is the window less both 16 pixel margins, and less top when vertical: a height of
    // 800 with top at 40 leaves 728. The floor of 32 keeps the limit positive in a tiny window.
    Element bar = vertical ? vexo::ui::Scroll(c)
                                 .Column()
                                 .Width(40)
                                 .MaxHeight(std::max(float(ed->VH) - top - 32, 32.0f))
                           : vexo::ui::ScrollHorizontal(c).Row().MaxWidth(
                                 std::max(float(ed->VW) - 32, 32.0f));
    bar.AlignItems(vexo::ui::AlignCenter)
        .Shrink(0)
        .Gap(1)
        .Padding(4)
        .Radius(10 + t.Radius)
        .Border(1, t.Border)
        .Label(locale::tr(c, "Toolbar"))
        .Bind(toolbarHandle);
    chrome::glass(bar, t);
    bar.Children([&] { toolbarButtons(c, t, vertical); });
  });
}

void App::toolbarButtons(Context& c, const vexo::ui::Theme& t, bool vertical) {
  const prefs::BlockPreferences& blocks = preferences().Blocks;
  // The centre of the view is read when the button is pressed, not when the bar is built, so the
  // card lands where the canvas is at that moment. The kind is copied into the inner closure
  // because k ends with the call.
  auto adder = [this](doc::Kind k) {
    return [this, k] {
      editor::Vec m = viewCentre();
      add(k, m.X, m.Y);
    };
  };
  barButton(c, t, "add-markdown", "file-text", locale::tr(c, "Markdown"), false,
            adder(doc::Kind::Markdown));
  barButton(c, t, "add-sticky", "sticky-note", locale::tr(c, "Note"), false,
            adder(doc::Kind::Sticky));
  barButton(c, t, "add-text", "type", locale::tr(c, "Text (T)"), false, adder(doc::Kind::Text));
  // The block preferences only decide whether the code, diagram and formula buttons are built; the
  // other buttons ignore them.
  if (blocks.Code) {
    barButton(c, t, "add-code", "code", locale::tr(c, "Code"), false,
              [this] { NewBlock(doc::Kind::Code); });
  }
  if (blocks.Diagram) {
    barButton(c, t, "add-diagram", "workflow", locale::tr(c, "Diagram"), false,
              [this] { NewBlock(doc::Kind::Diagram); });
  }
  if (blocks.Formula) {
    barButton(c, t, "add-formula", "sigma", locale::tr(c, "Formula"), false,
              [this] { NewBlock(doc::Kind::Formula); });
  }
  barButton(c, t, "add-picture", "image", locale::tr(c, "Picture"), false,
            [this] { InsertPictureFromDialog(); });
  barButton(c, t, "add-pdf", "book-open", locale::tr(c, "PDF"), false,
            [this] { InsertPDFFromDialog(); });
  barButton(c, t, "add-mindmap", "network", locale::tr(c, "Mind Map"), false,
            adder(doc::Kind::MindMap));
  barButton(c, t, "add-notebook", "notebook-page", locale::tr(c, "Notebook (B)"), false,
            adder(doc::Kind::Notebook));
  barButton(c, t, "pen", "pencil", locale::tr(c, "Pen"), drawing(), [this] {
    if (drawing()) stopDrawing();
    else draw(toolPen);
  });
  // Whether the tool was on is read before stopDrawing, so that call can't influence the answer.
  // Pressing the active tool again therefore doesn't select it anew.
  auto toggle = [this](tool k) {
    return [this, k] {
      bool on = currentTool == k;
      stopDrawing();
      if (!on) currentTool = k;
    };
  };
  barButton(c, t, "frame", "frame", locale::tr(c, "Frame (S)"), currentTool == toolFrame,
            toggle(toolFrame));
  barButton(c, t, "connect", "link", locale::tr(c, "Connect (L)"), currentTool == toolConnect,
            [this] { connectTool(); });
  barButton(c, t, "hand", "hand", locale::tr(c, "Hand (H)"), currentTool == toolHand,
            toggle(toolHand));
  chrome::barDivider(c, t, vertical);
  // A frame open full screen holds the zoom within itself.
  barButton(c, t, "zoom-out", "minus", locale::tr(c, "Zoom out"), false, [this, c]() mutable {
    // The zoom is limited before the position, since the position must be clamped for the zoom
    // that is finally used. The lambda is mutable so that its own copy of c can be handed to
    // fullTop.
    ZoomOut();
    clampFrameFullZoom();
    clampFrameFull(fullTop(c));
  });
  c.Key("zoom-label");
  Element label = vexo::ui::Text(c, locale::trf(c, "%d%%", zoomPercent(ed->Cam().Z)))
                      .TextColor(t.TextMuted)
                      .TextAlign(vexo::ui::AlignCenter);
  // The width is fixed, so the label takes the same room at 99% and at 100%. Upright, 28 fits in
  // the 32 that a 40 wide bar has left after its padding, so there only the font follows the text
  // size.
  if (vertical) label.Width(28).FontSize(chrome::textSize(c, 10)).NoWrap();
  else label.Width(chrome::textSize(c, 42)).FontSize(chrome::textSize(c, 12));
  barButton(c, t, "zoom-in", "plus", locale::tr(c, "Zoom in"), false, [this, c]() mutable {
    ZoomIn();
    clampFrameFull(fullTop(c));
  });
  barButton(c, t, "zoom-fit", "maximize-2", locale::tr(c, "Fit to view"), false,
            [this, c]() mutable {
              // With a frame open full screen the fit applies to that frame, which is then marked
              // as placed; otherwise the canvas is fitted.
              if (!frameFullOpen()) {
                ZoomToFit();
                return;
              }
              fitFrameFull(fullTop(c));
              frameFull.placed = true;
            });
}

}  // namespace plenith::app
