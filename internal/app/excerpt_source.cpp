// Excerpt sources and the excerpt overlay: opening an excerpt's page in the reader and the
// jump to its passage, the passage's flash, the "View source" footers of excerpt cards, the
// excerpt items of the reading menu, and the per-frame overlay: the toast of a new excerpt
// and the floating "Extract to Canvas" button under a selection.
#include <algorithm>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;

namespace {

// Excerpt cards live in any space; the editor's own look-up sees only the current one.
bool inCanvas(const doc::Canvas& c, const doc::ID& id) { return c.Node(id) != nullptr; }

}  // namespace

// Checks the asset and page range before changing anything, so a broken source leaves the view as
// it was. If the PDF's own canvas is already active it returns to the reader there; otherwise it
// opens a reader on a separate node that is not added to the document.
void App::openExcerptSource(const doc::ID& id) {
  const doc::Node* card = ed->Doc->Node(id);
  if (card == nullptr || !card->Source()) return;
  const std::shared_ptr<const doc::PDFSource> src = card->Source();
  const doc::Asset* a = ed->Doc->Asset(src->Asset);
  if (a == nullptr || src->Page < 0 || src->Page >= int64_t(a->Pages.size())) return;
  // Taken before the view changes, since it is stored below as the camera to return to.
  const doc::Camera cam = ed->Cam();
  if (mdOpen()) closeTextFull();
  if (pdfCanvasActive() && ed->Space == src->Asset) {
    pdfCanvasViewpoint(false);
  } else {
    // stopReading clears the previous reader and the return card, so the new reader, returnTo and
    // returnCam are set after it.
    stopReading();
    auto r = std::make_shared<doc::Node>();
    r->ID = doc::ID("source:" + std::string(src->Asset.str()));
    r->Kind = doc::Kind::PDF;
    r->Set().AssetID = src->Asset;
    r->Set().Page = src->Page;
    excerpts.reader = r;
    openPDFFull(r->ID);
  }
  excerpts.returnTo = id;
  excerpts.returnCam = cam;
  stopEditing();
  ed->SelectNone();
  // Both hold the same record. jump waits until the pages are laid out, highlight runs on frame
  // time.
  excerpts.jump = excerpts.highlight = src;
  excerpts.highlightUntil = excerpts.now + std::chrono::seconds(4);
  pdf.full.view.fit.clear();
}

// Moves the reader to the pending passage once the camera is placed and boxes includes its page;
// until then the jump stays pending for a later call. For a page box at (0, 1800), a rectangle at
// (50, 600) 200 wide, a view 800 wide and zoom 1, x is 50 + 100 - 400 = -250.
void App::jumpToExcerpt(std::span<const vexo::base::RectD> boxes) {
  const std::shared_ptr<const doc::PDFSource> src = excerpts.jump;
  pdfview::Placement& v = pdf.full.view;
  if (!src || !v.cam.placed || src->Page < 0 || src->Page >= int64_t(boxes.size())) return;
  const vexo::base::RectD& P = boxes[size_t(src->Page)];
  double left = P.X, top = P.Y, width = P.W;
  // A source without rectangles jumps to the top of its page, centred on the page's width.
  if (!src->Rects.empty()) {
    const doc::PageRect& R = src->Rects[0];
    left = P.X + R.X;
    top = P.Y + R.Y;
    width = R.W;
  }
  // Guards the divisions below against a zoom of zero.
  const double k = v.cam.k > 0 ? v.cam.k : 1;
  v.cam.x = left + width / 2 - ed->VW / (2 * k);
  // Puts the passage 100 pixels below the bar, or a third of the free height in a low view: a
  // height of 300 with a bar of 38 gives about 87.
  v.cam.y = top - std::min(100.0, (ed->VH - v.top) / 3) / k;
  v.fit.clear();
  excerpts.jump = nullptr;
}

// Draws the strip that leads back to the PDF, either at the bottom of a card on the canvas or as a
// floating bar in the full view. A source whose asset is missing from the document gets no footer.
void App::sourceFooter(Context& c, const doc::Node& card, bool full) {
  if (!pdfExcerpts || !card.Source()) return;
  const doc::PDFSource& src = *card.Source();
  const doc::Asset* a = ed->Doc->Asset(src.Asset);
  if (a == nullptr) return;
  const vexo::ui::Theme& t = c.Theme();
  const int64_t page = src.Page + 1;
  const std::string name = fmt::format("{} · {}", a->Name.empty() ? "PDF" : a->Name, page);
  double s = 1;
  if (!full) {
    // On the canvas every measure follows the zoom, 32 units high at zoom 1 and 64 at zoom 2. A
    // zoom that is zero or NaN counts as 1.
    s = ed->Cam().Z;
    if (!(s > 0)) s = 1;
  }
  const float fs = float(s);
  // The card's ID makes the key distinct, since several footers can appear in one frame.
  c.Key("source:" + std::string(card.ID.str()));
  Element b = vexo::ui::ButtonBase(c)
                  .Absolute()
                  .Bottom(0)
                  .Left(0)
                  .Height(32 * fs)
                  .Padding(0.f, 12 * fs, 0.f, 12 * fs)
                  .Center()
                  .Background(t.Dark ? t.Surface : t.Background)
                  .Label(locale::tr(c, "View source"))
                  .Tooltip(locale::trf(c, "View source: %s", name));
  if (full) {
    const float v = float(std::min(520.0, ed->VW - 48));
    b.Bottom(16).Width(v).Left((float(ed->VW) - v) / 2).Radius(16);
    chrome::glass(b, t);
  } else {
    const vexo::ui::Color hair = t.Border.Alpha(0.6f);
    b.Right(0).Draw([hair, fs](vexo::ui::Painter& p, vexo::ui::Rect r) {
      p.Fill({r.X, r.Y, r.W, fs}, hair);
    });
  }
  // A preview draws the footer but takes no input and records no handle.
  if (Preview) {
    b.IgnoreInput();
  } else if (full) {
    b.Bind(excerpts.fullButton);
  } else {
    // The handle is kept per card across frames; excerptUI drops it when the card is gone or lies
    // in another space. shown lists the handles overExcerptSource tests.
    vexo::ui::Handle& h = excerpts.buttons[card.ID];
    b.Bind(h);
    excerpts.shown.push_back(h);
  }
  if (b.Hovered()) b.Background(t.Accent.Alpha(0.08f));
  b.Children([&] {
    vexo::ui::Row(c).FillWidth().Center().Gap(8 * fs).Children([&] {
      vexo::ui::Text(c, locale::trf(c, "Page %d", page))
          .FontSize(11 * fs)
          .TextColor(t.TextMuted)
          .NoWrap()
          .Ellipsis("…")
          .Grow(1)
          .MinWidth(0);
      vexo::ui::Text(c, locale::tr(c, "View source"))
          .FontSize(11 * fs)
          .TextColor(t.Accent)
          .NoWrap();
      vexo::ui::Text(c, "↗").FontSize(13 * fs).TextColor(t.Accent);
    });
  });
  if (!Preview && b.Clicked()) {
    openExcerptSource(card.ID);
    c.Invalidate();
  }
}

// Tells whether a view point lies on one of the recorded canvas footers, edges included. The bar
// of the full view is not in that list.
bool App::overExcerptSource(Context& c, double x, double y) {
  for (const vexo::ui::Handle& h : excerpts.shown) {
    const vexo::ui::Rect r = h.Bounds(c);
    if (r.X <= x && x <= r.X + r.W && r.Y <= y && y <= r.Y + r.H) return true;
  }
  return false;
}

// The extract item stays visible but disabled without a usable passage. The sidebar item needs the
// full reader, as the sidebar has no width without it.
void App::excerptMenu(Context& c, vexo::ui::Menu& m) {
  if (!pdfExcerpts) return;
  const bool passage = selectedPassage().source.has_value();
  if (m.Item(locale::tr(c, "Extract to Canvas")).Disabled(!passage).Chosen()) extractPassage();
  if (m.Item(locale::tr(c, "Capture PDF Region")).Chosen()) selectExcerptRegion();
  if (!pdf.full.id.empty() &&
      m.Item(locale::tr(c, "Excerpts")).Radio(excerpts.side.open).Chosen()) {
    toggleExcerptSidebar();
  }
}

// Runs once the switch or a toast gives it something to do. With the switch off a toast still
// appears, but without its View button.
void App::excerptUI(Context& c) {
  if (Preview) return;
  if (pdfExcerpts) {
    excerptChoicesUI(c);
    excerptRegionUI(c);
  }
  if (!pdfExcerpts && excerpts.toast.empty()) return;
  const vexo::ui::Theme& t = c.Theme();
  const doc::ID space = ed->Space;
  std::erase_if(excerpts.buttons, [&](const auto& e) {
    const doc::Node* n = ed->Doc->Node(e.first);
    return n == nullptr || n->Space() != space;
  });
  if (excerpts.highlight) {
    const auto d = excerpts.highlightUntil - excerpts.now;
    if (d > decltype(d)::zero()) {
      // Asks for a frame when the flash is due to end, so it disappears without any input.
      c.After(d);
    } else {
      excerpts.highlight = nullptr;
    }
  }
  // Undo may have removed the new card. Clearing the toast here also makes the unchecked node
  // look-up below valid.
  if (!excerpts.toast.empty() && !inCanvas(*ed->Doc, excerpts.toast)) excerpts.toast = {};
  if (!excerpts.toast.empty() && excerpts.now < excerpts.toastUntil) {
    c.After(excerpts.toastUntil - excerpts.now);
    const doc::ID id = excerpts.toast;
    // An empty space means the main canvas; any other space gets the PDF canvas wording.
    const bool main = ed->Doc->Node(id)->Space().empty();
    const float w = float(std::min(280.0, ed->VW - 24));
    c.Key("excerpt-toast");
    Element row = vexo::ui::Row(c)
                      .Absolute()
                      .Bottom(72)
                      .Width(w)
                      .Left((float(ed->VW) - w) / 2)
                      .Height(40)
                      .Padding(0.f, 14.f, 0.f, 14.f)
                      .AlignItems(vexo::ui::AlignCenter)
                      .Gap(12)
                      .Radius(20)
                      .Border(1, t.Border);
    chrome::glass(row, t);
    row.Children([&] {
      vexo::ui::Text(c, main ? locale::tr(c, "Copied to main canvas")
                             : locale::tr(c, "Added to PDF canvas"))
          .FontSize(chrome::textSize(c, 12))
          .Grow(1);
      if (pdfExcerpts) {
        c.Key("view-excerpt");
        Element b = vexo::ui::ButtonBase(c)
                        .Label(locale::tr(c, "View excerpt"))
                        .Padding(6.f, 8.f, 6.f, 8.f)
                        .Radius(12);
        b.Children([&] {
          vexo::ui::Text(c, locale::tr(c, "View")).FontSize(chrome::textSize(c, 12)).TextColor(t.Accent);
        });
        if (b.Clicked()) {
          viewExcerpt(id);
          excerpts.toast = {};
          c.Invalidate();
        }
      }
    });
  }
  if (!pdfExcerpts) return;
  extractButton(c);
}

// Places the button under the last line of the selected passage, in view coordinates. It stays
// away while the overview, text view or notebook is open and until the zoom backdrop's time has
// passed.
void App::extractButton(Context& c) {
  if (pageOverviewOpen() || mdOpen() || notebookOpen()) return;
  if (!zoom.id.empty() && excerpts.now - zoom.at < kZoomBackdrop) return;
  const selectedSource s = selectedPassage();
  if (!s.source || s.source->Rects.empty()) return;
  const doc::PageRect& R = s.source->Rects.back();
  const double VW = ed->VW, VH = ed->VH;
  // L and B are the left and bottom of the last rectangle in the view, sc is pixels per page
  // point, and g is the height the button must stay below.
  double L = 0, B = 0, sc = 1, g = 38;
  if (s.node->ID == pdf.full.id) {
    const pdfview::Sheets& sh = pdfSheets(s.node);
    const int64_t page = s.node->Page();
    if (page < 0 || page >= int64_t(sh.boxes.size())) return;
    const vexo::base::RectD& P = sh.boxes[size_t(page)];
    const chrome::SheetCam& cam = pdf.full.view.cam;
    // The reader's boxes are in layout units, so the camera is subtracted, the zoom applied, and
    // the bar's height added for y alone.
    L = (P.X + R.X - cam.x) * cam.k;
    B = (P.Y + R.Y + R.H - cam.y) * cam.k + pdf.full.view.top;
    sc = cam.k;
    g = std::max(38.0, pdf.full.view.top);
  } else {
    const doc::Asset* a = ed->Doc->Asset(s.node->AssetID());
    if (a == nullptr) return;
    auto [size, ok] = a->PageSize(s.node->Page());
    if (!ok) return;
    const editor::Box C = ed->Box(s.node->ID);
    const doc::Camera cam = ed->Cam();
    // On the canvas a page point first becomes canvas units: a card 400 wide on a 612 point page
    // gives about 0.65. Only then do the camera's offset and zoom apply.
    const double f = C.W / size.W;
    L = (R.X * f + C.X + cam.X) * cam.Z;
    B = ((R.Y + R.H) * f + C.Y + cam.Y) * cam.Z;
    sc = cam.Z * f;
  }
  // No button when the last line is entirely out of view, above, below or to either side.
  if (g > B || B - R.H * sc > VH || L + R.W * sc < 0 || L > VW) return;
  const double w = std::min(154.0, VW - 16);
  // Keeps 8 units free at each side. In a view 1200 wide the button is 154 wide and its left edge
  // stays between 8 and 1038.
  const double left = std::min(std::max(L, 8.0), std::max(8.0, VW - w - 8));
  // The lower limit leaves 12 units under the button's height of 34. When the view is too low for
  // both limits, the one under the bar wins.
  const double top = std::min(std::max(B + 8, g + 8), std::max(g + 8, VH - 46));
  const vexo::ui::Theme& t = c.Theme();
  c.Key("extract-passage");
  Element b = vexo::ui::ButtonBase(c)
                  .Absolute()
                  .Left(float(left))
                  .Top(float(top))
                  .Width(float(w))
                  .Height(34)
                  .Radius(17)
                  .Border(1, t.Border)
                  .Center()
                  .Label(locale::tr(c, "Extract to Canvas"));
  chrome::glass(b, t);
  b.Children([&] {
    vexo::ui::Text(c, locale::tr(c, "Extract to Canvas")).FontSize(chrome::textSize(c, 12)).TextColor(t.Text);
  });
  if (b.Clicked()) {
    extractPassage();
    c.Invalidate();
  }
}

}  // namespace plenith::app
