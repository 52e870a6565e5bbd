// The canvas surface: the element that carries the cards, paints the canvas colour and the dot
// grid under them and the gesture feedback over them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "internal/app/app.h"
#include "internal/cards/blocks.h"
#include "internal/chrome/chrome.h"
#include "internal/ink/erase.h"
#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/painter.h"

namespace plenith::app {

using vexo::ui::Painter;
using vexo::ui::Rect;

// Registers the callbacks that paint and handle input, and builds the cards as children:
// paintCanvas() goes under them, paintOver() over them. The callbacks hold a bare this, so the App
// must outlive the element.
void App::canvas(vexo::ui::Context& c) {
  scheduleInkHold(c);
  findTarget();
  shownCursor = cursor(pointer.X, pointer.Y);
  c.Key("canvas");
  vexo::ui::Element el = chrome::fillParent(vexo::ui::Box(c))
      .Clip()
      .Focusable()
      .FocusRing(false)
      .Bind(handle)
      .Label(locale::tr(c, "Canvas"));
  const Rect b = handle.Bounds(c);
  // The PDF eraser shows the same circle over the page it erases.
  const bool erasing = currentTool == toolEraser || (reading() && pdf.tool == pdfToolErase);
  // The callback gets points measured from the canvas's corner, while cursor() wants them with
  // that corner added. With the canvas at (0, 38), a local (10, 10) is asked for as (10, 48).
  eraserBox = bindDrawingCursor(el, {b.X, b.Y}, erasing,
                                [&](double x, double y) { return cursor(x + b.X, y + b.Y); });
  // The input and menu callbacks each keep their own copy of c, because they run after this call
  // has returned and a reference to the parameter would dangle. They are mutable since the methods
  // they call take a non-const context.
  el.Draw([this](Painter& p, Rect r) { paintCanvas(p, r); })
      .HandleInput([this, c](const vexo::ui::InputEvent& e) mutable { return input(c, e); })
      .ContextMenu([this, c](vexo::ui::Menu& m) mutable { contextMenu(c, m); })
      .DrawOver([this](Painter& p, Rect r) {
        // The eraser's circle comes last, so no other feedback covers it. It also stays outside
        // paintOver(), which returns early in the PDF reading view, where the circle is still
        // wanted.
        paintOver(p, r);
        ink::paintEraserCursor(p, r, eraserBox);
      })
      .Children([&] {
        blocks(c);
        fpsIndicator(c);
      });
}

void App::paintCanvas(Painter& p, Rect r) {
  pdf.painted = true;
  const vexo::ui::Theme& t = p.Theme();
  // The fill covers all of r, so it has to come before the grid and the frame and PDF grounds, or
  // it would hide them.
  p.Fill(r, cards::canvasColor(t));
  grid(p, t);
  paintFrameFullGround(p);
  paintPDFCanvas(p, r);
}

// Doubles the 24 unit step until dots are at least 20 pixels apart: zoom 1 keeps 24, zoom 0.1 goes
// 48, 96, 192 (19.2 pixels, still too tight) and ends at 384. Doubling means a wider grid's points
// all lie on the finer one, so zooming out thins the dots without moving them. The zoom must be
// positive, since a negative one would never leave the loop; grid() checks it first.
double App::gridSpacing(double z) {
  double spacing = 24;
  while (z * spacing < 20) spacing *= 2;
  return spacing;
}

void App::grid(Painter& p, const vexo::ui::Theme& t) {
  if (!preferences().Grid || pdfReadingView()) return;
  doc::Camera cam = ed->Cam();
  double z = cam.Z;
  // Written as a negation so that NaN is turned away along with zero and negative zooms.
  if (!(z > 0) || !std::isfinite(z)) return;
  double spacing = gridSpacing(z);
  vexo::ui::Color dot = t.Border.Alpha(0.8f);
  // A canvas coordinate y lands on the screen at (y + cam.Y) * z. The first row is the grid line
  // at or just above the view's top: with cam.Y at -100 and a spacing of 24 it is 96, drawn 4
  // pixels above the edge at zoom 1.
  double top = std::floor(-cam.Y / spacing) * spacing, bottom = ed->VH / z - cam.Y;
  double left = std::floor(-cam.X / spacing) * spacing, right = ed->VW / z - cam.X;
  // Counted, not stepped, and never more than the view holds: far out on the canvas adding
  // the spacing no longer moves a coordinate, and a stepped loop would never end.
  auto count = [&](double from, double to, double view) {
    // The distance holds floor((to - from) / spacing) gaps, and there is one more dot than gaps:
    // from 96 to 700 by 24 gives 25 gaps and 26 rows.
    double n = std::min(std::floor((to - from) / spacing), std::ceil(view / (z * spacing)) + 1);
    // A negative or NaN n fails this test and gives no dots, so neither reaches the integer
    // conversion.
    return n >= 0 ? int64_t(n) + 1 : 0;
  };
  int64_t rows = count(top, bottom, ed->VH), cols = count(left, right, ed->VW);
  // A dot's box is 2 x 2 around its grid point, each edge set by one coordinate alone.
  std::vector<float> xs, ys;
  for (int64_t i = 0; i < rows; ++i) {
    // The camera is added in double and only the small screen value becomes a float, which keeps
    // dots even far from the origin. Taking 1 off centres the 2 pixel box, whose size does not
    // follow the zoom.
    ys.push_back(float((top + double(i) * spacing + cam.Y) * z) - 1);
  }
  for (int64_t j = 0; j < cols; ++j) {
    xs.push_back(float((left + double(j) * spacing + cam.X) * z) - 1);
  }
  p.FillGrid(xs, ys, 2, 2, dot, 1);
}

// Does nothing in the PDF reading view, the same test that stops grid() and blocks().
void App::paintOver(Painter& p, Rect r) {
  if (pdfReadingView()) return;
  paintConnectionHandles(p, r);
  paintMarquee(p, r);
  paintFrameDraft(p, r);
  paintInk(p, r);
  // The mask is painted last so that it also covers the handles, marquee, draft and ink drawn
  // before it.
  if (frameFullOpen()) paintFrameFullMask(p, r);
}

void App::paintMarquee(Painter& p, Rect) {
  if (drag.kind != dragMarquee) return;
  const vexo::ui::Theme& t = p.Theme();
  Rect m = rectOf(drag.from.X, drag.from.Y, drag.cur.X, drag.cur.Y);
  // The translucent fill goes first, leaving the border at full strength on top of it.
  p.Fill(m, t.Accent.Alpha(0.12f));
  p.Stroke(m, t.Accent, 0, 1);
}

void App::blocks(vexo::ui::Context& c) {
  if (pdfReadingView()) return;
  doc::Camera cam = ed->Cam();
  // The pictures and the Markdown preview are both told of the new frame before cards::blocks()
  // receives them. In the PDF reading view the return above skips this too.
  pictures.nextFrame();
  mdPreview.begin(vexo::base::Clock::Time(
                      std::chrono::duration_cast<vexo::base::Clock::Duration>(c.Now())),
                  cam.X, cam.Y, cam.Z);
  // Designated initializers must follow the order in which the struct declares its fields, so a
  // new one has to go in its declared place.
  cards::blocks(c, {.ed = *ed,
                    .frame = frame,
                    .handles = handles,
                    .hover = blockHover,
                    .inkShapes = inkShapes,
                    .inkPaint = inkPaint,
                    .cards = cardStates,
                    .skeletons = skeletons,
                    .slots = &cardSlots,
                    .sources = sources,
                    .codes = codes,
                    .pictures = pictures,
                    .opacity =
                        [this](const doc::Node& n, const editor::Box& b) {
                          // Pictures not over a map stay opaque. Those over one are drawn at 0.55,
                          // and at 0.4 as long as maps.imageOver names a card, whichever picture
                          // is asked about.
                          if (!pictureOverMap(n, b)) return 1.f;
                          return maps.imageOver.id.empty() ? 0.55f : 0.4f;
                        },
                    .captionInput = &pictureCaptionInput,
                    .endCaption =
                        [this](vexo::ui::Context& c) {
                          // Editing ends first, then the canvas element takes the focus back.
                          stopEditing();
                          handle.Focus(c);
                        },
                    .editKey = editKey,
                    .refocus = &textRefocus,
                    .docs = &docs,
                    .still = Still || Preview,
                    .fullMarkdown = md.id,
                    .markdownOptions =
                        [this](vexo::ui::Context& c, const doc::Node& n,
                               const cards::markdownTheme& m, double w) {
                          // The prefix keeps these options apart from any stored under the bare
                          // node ID.
                          const std::string key = "canvas:" + std::string(n.ID.str());
                          auto* o = mdOptions(c, key, n, cards::markdownViewTheme(m), w);
                          // Relies on the mdOptions() call above having filled the entry under
                          // this same key.
                          mdOpts[key]->zoom = m.Zoom;
                          return o;
                        },
                    .preview = &mdPreview,
                    .cover = Preview,
                    .shown = frameFullOpen()
                                 ? std::function<bool(const doc::ID&)>(
                                       [this](const doc::ID& id) { return frameFullMember(id); })
                                 : nullptr,
                    .mindMap = [this](vexo::ui::Context& c, const doc::Node& n) { mindMap(c, n); },
                    .pdf = [this](vexo::ui::Context& c, const doc::Node& n) { pdfBlock(c, n); },
                    .notebook = [this](vexo::ui::Context& c,
                                       const doc::Node& n) { notebookBlock(c, n); },
                    .frameBody = [this, c](const doc::Node& n) mutable { frameBlock(c, n); },
                    .frameTab = [this, c](const doc::Node& n) mutable { frameTitle(c, n); },
                    .connections = [this, c]() mutable { connectionLayer(c); },
                    .expand = [this](vexo::ui::Context& c,
                                     const doc::Node& n) { cardExpandButton(c, n); },
                    .sourceFooter = [this](vexo::ui::Context& c,
                                           const doc::Node& n) { sourceFooter(c, n, false); },
                    .diagrams = &diagrams});
}

}  // namespace plenith::app
