#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/doc/file.h"
#include "internal/ink/tray.h"
#include "internal/pdftext/words_test.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/base64.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {
namespace {

using namespace testing;

// Page point p of the PDF card shows at view point p + (120, 120): the card, half the page's
// size, at (50, 40), seen at zoom 2 from (10, 20).
constexpr double kMarkAt = 120;
const doc::Camera kMarkCam{10, 20, 2};

std::shared_ptr<const doc::Asset> markAsset(int64_t pages) {
  return pdfAssetOf("%PDF-1.7 marks", pages, {612, 792}, "marks.pdf");
}

// "foo bar  baz" from (100, 100) and "next_42 word" from (130, 150), glyphs 10 by 20, on each
// of three pages; the third page's glyph boxes have no area.
vexo::pdf::fakeScript markPages() {
  vexo::pdf::fakePage p;
  p.text = vexo::pdf::fakeText(U"foo bar  baz\nnext_42 word", 100, 100, 10, 20);
  for (size_t i = 13; i < p.text.Boxes.size(); i++) {
    p.text.Boxes[i].X += 30;
    p.text.Boxes[i].Y += 30;
  }
  vexo::pdf::fakePage flat = p;
  for (auto& b : flat.text.Boxes) b.W = 0;
  vexo::pdf::fakeScript s;
  s.pages = {p, p, flat};
  return s;
}

// The undo steps the history holds, counted by undoing them all and redoing them again.
int markSteps(editor::Editor& ed) {
  int n = 0;
  while (ed.CanUndo()) {
    ed.Undo();
    n++;
  }
  for (int i = 0; i < n; i++) ed.Redo();
  return n;
}

struct marksView {
  prefsReset keep;
  view v{canvasOf({}, kMarkCam), 1, 1200, 1100};
  std::shared_ptr<doc::Node> card;

  explicit marksView(std::shared_ptr<const doc::Asset> a = markAsset(3), double w = 612,
                     double h = 792)
      : card(addPDFCard(v, std::move(a), w, h)) {}
  void settle() { settlePDF(v); }
  void read() { readPDF(v, *card); }
  void drag(std::vector<vexo::base::PointD> pts) {
    v.down(pts.front().X + kMarkAt, pts.front().Y + kMarkAt);
    for (size_t i = 1; i < pts.size(); i++) v.move(pts[i].X + kMarkAt, pts[i].Y + kMarkAt);
    v.up(pts.back().X + kMarkAt, pts.back().Y + kMarkAt);
  }
  const std::vector<std::shared_ptr<const doc::Mark>>& marks() { return v.ed().Doc->Marks; }
};

// The highlight tool turns the dragged selection into one mark per drag, a rectangle per
// line, with the selected text and the panel's colour; each is one undo step.
TEST(MarksTest, Highlights) {
  vexo::pdf::fakeOpener engine(markPages());
  marksView r;
  r.read();
  r.v.app->pdf.tool = pdfToolHighlight;
  r.drag({{141, 110}, {300, 110}});
  ASSERT_EQ(r.marks().size(), 1u);
  const doc::Mark& one = *r.marks()[0];
  EXPECT_EQ(one.Kind, doc::MarkKind::Highlight);
  EXPECT_EQ(one.Asset, r.card->AssetID());
  EXPECT_EQ(one.Page, 0);
  EXPECT_EQ(one.Color, "yellow");
  EXPECT_EQ(one.Text(), "bar  baz");
  ASSERT_EQ(one.Rects.size(), 1u);
  EXPECT_EQ(one.Rects[0], (doc::PageRect{140, 100, 80, 20}));
  EXPECT_EQ(r.v.app->pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));

  r.v.app->pdf.hiColor = "#a78bfa";
  r.drag({{141, 110}, {175, 160}});
  ASSERT_EQ(r.marks().size(), 2u);
  const doc::Mark& two = *r.marks()[1];
  EXPECT_EQ(two.Color, "#a78bfa");
  EXPECT_EQ(two.Text(), "bar  baz\nnext_");
  ASSERT_EQ(two.Rects.size(), 2u) << "the jump left to the next line starts a rectangle";
  EXPECT_EQ(two.Rects[1].X, 130);
  EXPECT_EQ(markSteps(r.v.ed()), 2);
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolHighlight);

  // Without a selection nothing is made; glyph boxes without area make no highlight.
  EXPECT_FALSE(r.v.app->highlightSelection());
  r.v.ed().ShowPage(r.card->ID, 2);
  r.v.t->Frame();
  r.settle();
  r.v.app->pdf.sel = {0, 7};
  EXPECT_FALSE(r.v.app->highlightSelection());
  r.v.app->pdf.sel = {0, 999};
  EXPECT_FALSE(r.v.app->highlightSelection()) << "past the page's text";
  EXPECT_EQ(r.marks().size(), 2u);
}

// A pen stroke is one ink mark in page points with the pen's colour and the panel's width; a
// tap stores two points 0.01 apart; each is one undo step, and undo takes it away.
TEST(MarksTest, PenStrokes) {
  vexo::pdf::fakeOpener engine(markPages());
  marksView r;
  r.read();
  r.v.app->pdf.tool = pdfToolPen;
  r.v.app->pdf.penWidth = 3;
  r.drag({{100, 300}, {140, 300}, {180, 310}, {220, 330}});
  ASSERT_EQ(r.marks().size(), 1u);
  const doc::Mark& m = *r.marks()[0];
  EXPECT_EQ(m.Kind, doc::MarkKind::Ink);
  EXPECT_EQ(m.Color, "ink");
  EXPECT_EQ(m.Width(), 3);
  ASSERT_GE(m.Points().size(), 4u);
  EXPECT_NEAR(m.Points()[0], 100, 0.01);
  EXPECT_NEAR(m.Points()[1], 300, 0.01);
  EXPECT_NEAR(m.Points().back(), 330, 0.01);
  EXPECT_TRUE(r.v.app->pdf.stroke.empty());

  r.drag({{400, 400}});
  ASSERT_EQ(r.marks().size(), 2u);
  const doc::List<float>& tap = r.marks()[1]->Points();
  ASSERT_EQ(tap.size(), 4u);
  EXPECT_NEAR(tap[2] - tap[0], 0.01, 1e-4);
  EXPECT_EQ(tap[1], tap[3]);
  EXPECT_EQ(markSteps(r.v.ed()), 2);
  r.v.ed().Undo();
  EXPECT_EQ(r.marks().size(), 1u);
}

// One eraser sweep is one undo step; in object mode it removes touched strokes and highlights,
// in pixel mode it cuts strokes and leaves highlights; a sweep that touches nothing adds no
// step; marks of other pages are left alone.
TEST(MarksTest, Erasing) {
  vexo::pdf::fakeOpener engine(markPages());
  for (const char* mode : {"object", "pixel"}) {
    SCOPED_TRACE(mode);
    marksView r;
    prefs::Current().EraserMode = mode;
    r.read();
    r.v.app->pdf.tool = pdfToolHighlight;
    r.drag({{141, 110}, {300, 110}});
    r.v.app->pdf.tool = pdfToolPen;
    r.drag({{100, 300}, {200, 300}, {300, 300}});
    // The same stroke on page 1.
    doc::Mark other = *r.marks()[1];
    other.ID = {};
    other.Page = 1;
    r.v.ed().AddMark(other);
    ASSERT_EQ(r.marks().size(), 3u);
    const int before = markSteps(r.v.ed());

    r.v.app->pdf.tool = pdfToolErase;
    // Over the page the eraser's circle, 12 pixels across, stands for the pointer.
    r.v.move(400 + kMarkAt, 400 + kMarkAt);
    r.v.t->Frame();
    EXPECT_EQ(r.v.app->eraserBox.W, 12);
    r.drag({{500, 500}, {520, 520}, {540, 560}});
    EXPECT_EQ(markSteps(r.v.ed()), before) << "nothing touched";

    r.drag({{150, 80}, {150, 140}, {200, 250}, {200, 350}});
    EXPECT_EQ(markSteps(r.v.ed()), before + 1);
    std::vector<std::string> kinds;
    for (const auto& m : r.marks()) kinds.push_back(m->Kind.str() + "@" + std::to_string(m->Page));
    if (std::string(mode) == "pixel") {
      EXPECT_EQ(kinds, (std::vector<std::string>{"highlight@0", "ink@0", "ink@1"}));
      EXPECT_FALSE(r.marks()[1]->InkCuts().empty()) << "the stroke is cut, not removed";
    } else {
      EXPECT_EQ(kinds, (std::vector<std::string>{"ink@1"}));
    }
    r.v.ed().Undo();
    EXPECT_EQ(r.marks().size(), 3u);
    EXPECT_TRUE(r.marks()[1]->InkCuts().empty());
  }
}

// Folding the tools away in the middle of an erase commits the sweep as one step and leaves
// the select tool; the reader opens with the tools as the preference says.
TEST(MarksTest, FoldingAwayDuringAnErase) {
  vexo::pdf::fakeOpener engine(markPages());
  marksView r;
  prefs::Current().PDFTools = true;
  r.read();
  r.v.app->pdf.tool = pdfToolPen;
  r.drag({{100, 300}, {200, 300}, {300, 300}});
  r.v.app->openPDFFull(r.card->ID);
  r.v.t->Frame();
  r.settle();
  EXPECT_TRUE(r.v.app->pdfPanelVisible());
  const int before = markSteps(r.v.ed());
  r.v.app->pdf.tool = pdfToolErase;
  // In the reader the page sits elsewhere on screen: sweep across the stroke where it shows.
  const doc::Node& n = *r.v.app->pdfFullNode();
  const vexo::pdf::Rect box = r.v.app->pdfSheets(&n).boxes[0];
  const auto& cam = r.v.app->pdf.full.view.cam;
  const double s = box.W / 612 * cam.k;
  auto screen = [&](double px, double py) {
    return vexo::base::PointD{(box.X + px * box.W / 612 - cam.x) * cam.k,
                              (box.Y + py * box.W / 612 - cam.y) * cam.k + r.v.app->pdf.full.view.top};
  };
  (void)s;
  const auto a = screen(200, 250), b = screen(200, 350);
  r.v.down(a.X, a.Y);
  r.v.move(b.X, b.Y);
  EXPECT_TRUE(r.v.app->readingPressed());
  r.v.app->setPDFTools(false);
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolSelect);
  EXPECT_FALSE(r.v.app->pdfPanelVisible());
  EXPECT_FALSE(prefs::Current().PDFTools);
  r.v.up(b.X, b.Y);
  EXPECT_TRUE(r.marks().empty());
  EXPECT_EQ(markSteps(r.v.ed()), before + 1);
}

// The page shown by showReadingPage is no undo step and reaches the file with the next real
// edit; marks survive writing and reading the canvas.
TEST(MarksTest, ShownPageAndMarksAreSaved) {
  vexo::pdf::fakeOpener engine(markPages());
  marksView r;
  r.read();
  const int before = markSteps(r.v.ed());
  r.v.app->showReadingPage(r.card->ID, 1);
  EXPECT_EQ(r.card->Page(), 1);
  r.v.app->showReadingPage(r.card->ID, 3);
  EXPECT_EQ(r.card->Page(), 1) << "past the last page";
  r.v.app->showReadingPage(doc::ID("nobody"), 0);
  EXPECT_EQ(markSteps(r.v.ed()), before);
  r.v.t->Frame();
  r.settle();
  r.v.app->pdf.tool = pdfToolHighlight;
  r.drag({{141, 110}, {300, 110}});
  r.v.app->pdf.tool = pdfToolPen;
  r.drag({{100, 300}, {200, 300}});
  ASSERT_NE(r.v.host->last, nullptr);
  auto file = doc::Write(*r.v.host->last);
  ASSERT_TRUE(file) << file.error().Message();
  auto back = doc::Read(*file);
  ASSERT_TRUE(back) << back.error().Message();
  ASSERT_EQ(back->Marks.size(), 2u);
  EXPECT_EQ(back->Marks[0]->Page, 1);
  EXPECT_EQ(back->Marks[0]->Text(), "bar  baz");
  EXPECT_EQ(back->Marks[1]->Points().Items(), r.marks()[1]->Points().Items());
  EXPECT_EQ(back->Node(r.card->ID)->Page(), 1);
}

// On real pages read by this build's engine: a line dragged over with the highlighter is
// covered by its rectangles from the first character's left to the last one's right and over
// every word MuPDF finds on it, within a point (internal/pdftext/testdata/words.json, written
// by tools/reading-oracle/make.py).
TEST(MarksTest, HighlightsCoverTheWordsMuPDFReads) {
  for (const pdftext::testing::oraclePage& o : pdftext::testing::readWords()) {
    SCOPED_TRACE(o.name);
    auto bytes = o.read();
    ASSERT_TRUE(bytes) << bytes.error().Message();
    auto d = vexo::pdf::Open(*bytes);
    if (!d) GTEST_SKIP() << "this build has no PDF engine here (" << d.error().Message() << ")";
    const vexo::pdf::Size size = (*d)->PageSize(o.page);
    const int64_t count = (*d)->Pages();
    (*d)->Close();
    auto a = pdfAssetOf(*bytes, count, {size.W, size.H});
    marksView r(a, size.W, size.H);
    r.v.ed().ShowPage(r.card->ID, o.page);
    r.read();
    r.v.app->pdf.tool = pdfToolHighlight;
    std::string missed;
    for (const pdftext::testing::oracleLine& l : o.lines) {
      const size_t before = r.marks().size();
      r.drag({{l.first.X + l.first.W / 4, l.first.Y + l.first.H / 2},
              {l.last.X + l.last.W * 3 / 4, l.last.Y + l.last.H / 2}});
      if (r.marks().size() != before + 1) {
        missed += fmt::format("\n  line {:?}: no highlight", l.text);
        continue;
      }
      const doc::Mark& m = *r.marks().back();
      double x0 = 1e9, x1 = -1e9;
      for (const doc::PageRect& b : m.Rects) {
        x0 = std::min(x0, b.X);
        x1 = std::max(x1, b.Right());
      }
      if (std::abs(x0 - l.first.X) > 1 || std::abs(x1 - l.last.Right()) > 1) {
        missed += fmt::format("\n  line {:?}: {}..{} for {}..{}", l.text, x0, x1, l.first.X,
                              l.last.Right());
      }
      for (const auto& [word, at] : l.words) {
        bool in = false;
        for (const doc::PageRect& b : m.Rects) {
          in = in || (b.X - 1 <= at.X && at.X <= b.Right() + 1 && b.Y - 1 <= at.Y &&
                      at.Y <= b.Bottom() + 1);
        }
        if (!in) missed += fmt::format("\n  word {:?} of {:?} not covered", word, l.text);
      }
    }
    EXPECT_EQ(missed, "");
  }
}

// Which panel shows and what it holds.
TEST(MarksTest, Panel) {
  vexo::pdf::fakeOpener engine(markPages());
  marksView r;
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  auto has = [&](std::string_view label) { return accessNode(r.v, label) != nullptr; };
  auto click = [&](std::string_view label) {
    const auto* n = accessNode(r.v, label);
    if (n == nullptr) return false;
    r.v.down(n->Bounds.X + n->Bounds.W / 2, n->Bounds.Y + n->Bounds.H / 2);
    r.v.up(n->Bounds.X + n->Bounds.W / 2, n->Bounds.Y + n->Bounds.H / 2);
    r.v.t->Frame();
    return true;
  };
  EXPECT_FALSE(r.v.app->pdfPanelVisible());
  r.read();
  r.v.t->Frame();
  ASSERT_TRUE(r.v.app->pdfPanelVisible());
  // Inline: select text, open full screen and done; no region tool while excerpts are off.
  for (const char* l : {"Select Text", "Highlight Text", "Erase", "Open Full Screen", "Done"}) {
    EXPECT_TRUE(has(l)) << l;
  }
  EXPECT_FALSE(has("Hide Tools"));
  EXPECT_FALSE(has("Capture PDF Region"));
  const vexo::ui::Rect wide = r.v.app->pdfToolsHandle.Bounds(r.v.ctx);
  EXPECT_GT(wide.W, wide.H) << "along the top";

  // The eraser: no colour well, and an open colour popover closes.
  ASSERT_TRUE(click("Erase"));
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolErase);
  EXPECT_FALSE(has("More colors"));
  r.v.app->penTrayState(std::string(ink::pdfPens)).colors = true;
  r.v.t->Frame();
  EXPECT_FALSE(r.v.app->penTrayState(std::string(ink::pdfPens)).colors);
  ASSERT_TRUE(click("Select Text"));
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolSelect);
  EXPECT_TRUE(has("More colors"));

  // The highlighter without a selection takes the tool; with one it makes a highlight.
  ASSERT_TRUE(click("Highlight Text"));
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolHighlight);
  r.v.app->pdf.tool = pdfToolSelect;
  r.v.app->pdf.sel = {4, 7};
  ASSERT_TRUE(click("Highlight Text"));
  EXPECT_EQ(r.marks().size(), 1u);
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolSelect);

  // The region tool with the switch on.
  r.v.app->pdfExcerpts = true;
  r.v.t->Frame();
  ASSERT_TRUE(click("Capture PDF Region"));
  EXPECT_EQ(r.v.app->pdf.tool, pdfToolCapture);
  const uint64_t token = r.v.app->excerpts.region.token;
  ASSERT_TRUE(click("Select Text"));
  EXPECT_EQ(r.v.app->excerpts.region.token, token + 1) << "putting it away cancels the capture";
  r.v.app->pdfExcerpts = false;

  // A position other than the four lays the panel out as at the top; left makes a column.
  prefs::Current().PenToolbarPosition = "diagonal";
  r.v.t->Frame();
  const vexo::ui::Rect odd = r.v.app->pdfToolsHandle.Bounds(r.v.ctx);
  EXPECT_GT(odd.W, odd.H);
  prefs::Current().PenToolbarPosition = "left";
  r.v.t->Frame();
  const vexo::ui::Rect column = r.v.app->pdfToolsHandle.Bounds(r.v.ctx);
  EXPECT_GT(column.H, column.W);
  prefs::Current().PenToolbarPosition = "top";
  r.v.t->Frame();

  // The reader: "Hide Tools" last, no "Select Text"; the bar's PDF buttons.
  prefs::Current().PDFTools = true;
  ASSERT_TRUE(click("Open Full Screen"));
  ASSERT_TRUE(r.v.app->pdfFullOpen());
  r.settle();
  EXPECT_TRUE(r.v.app->pdfPanelVisible()) << "the preference opens it with the tools";
  EXPECT_TRUE(has("Hide Tools"));
  EXPECT_FALSE(has("Select Text"));
  EXPECT_FALSE(has("Done"));
  EXPECT_FALSE(has("Excerpts"));
  for (const char* l : {"Hide PDF Tools", "Fit Width", "Search PDF", "Page Overview"}) {
    EXPECT_TRUE(has(l)) << l;
  }
  // The bar's order; the excerpt button first when excerpts are on.
  r.v.app->pdfExcerpts = true;
  r.v.t->Frame();
  float left = -1;
  for (const char* l : {"Excerpts", "Reading view", "Organize PDF canvas", "Hide PDF Tools", "Fit Width",
                        "Search PDF", "Page Overview"}) {
    const auto* n = accessNode(r.v, l);
    ASSERT_NE(n, nullptr) << l;
    EXPECT_GT(n->Bounds.X, left) << l;
    left = n->Bounds.X;
  }
  r.v.app->pdf.full.search.open = true;  // the reader's own search: the overview alone stays
  r.v.t->Frame();
  for (const char* l : {"Excerpts", "Reading view", "Organize PDF canvas", "Hide PDF Tools", "Search PDF"}) {
    EXPECT_FALSE(has(l)) << l;
  }
  EXPECT_TRUE(has("Page Overview"));
  r.v.app->pdfExcerpts = false;
  r.v.app->pdf.full.search.open = false;
  r.v.t->Frame();
  ASSERT_TRUE(click("Hide Tools"));
  EXPECT_FALSE(r.v.app->pdfPanelVisible());
  EXPECT_TRUE(has("Show PDF Tools"));
  ASSERT_TRUE(click("Show PDF Tools"));
  EXPECT_TRUE(r.v.app->pdfPanelVisible());

  // The organizing view of the PDF's canvas has no panel, and no tools button in its bar.
  r.v.app->pdfCanvasViewpoint(true);
  r.v.t->Frame();
  EXPECT_FALSE(r.v.app->pdfPanelVisible());
  EXPECT_FALSE(has("Hide Tools"));
  EXPECT_FALSE(has("Hide PDF Tools"));
  EXPECT_FALSE(has("Show PDF Tools"));
  EXPECT_TRUE(has("Fit Width"));
  r.v.app->pdfCanvasViewpoint(false);
  r.v.t->Frame();
  EXPECT_TRUE(r.v.app->pdfPanelVisible());
  r.v.app->Preview = true;
  EXPECT_FALSE(r.v.app->pdfPanelVisible());
  r.v.app->Preview = false;
}

}  // namespace
}  // namespace plenith::app
