#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/pdftext/words_test.h"
#include "vexo/base/base64.h"
#include "vexo/internal/platform/menu.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {

std::string shownMenu(const vexo::platform::Menu& m);  // menu_test.cpp

namespace {

using namespace testing;
using vexo::platform::Key;

// A canvas whose camera shows page point p of its PDF card at view point p + (120, 120): the
// card, half the page's size, at (50, 40), seen at zoom 2 from (10, 20).
constexpr double kAt = 120;
const doc::Camera kCam{10, 20, 2};

std::shared_ptr<const doc::Asset> pdfAsset(std::string_view bytes, int64_t pages,
                                           vexo::pdf::Size size) {
  return pdfAssetOf(bytes, pages, {size.W, size.H});
}

// A view whose host keeps the PDF worker's results for the test's thread.
struct readingView {
  view v{canvasOf({}, kCam), 1, 1200, 1100};
  std::shared_ptr<doc::Node> card;

  explicit readingView(std::shared_ptr<const doc::Asset> a, vexo::pdf::Size size = {612, 792})
      : card(addPDFCard(v, std::move(a), size.W, size.H)) {}
  void settle() { settlePDF(v); }
  void read() { readPDF(v, *card); }

  // A click, or a double click as the window counts it: a press, then the second.
  void click(vexo::base::PointD p, int64_t clicks = 1) {
    for (int64_t i = 1; i <= clicks; i++) {
      v.down(p.X + kAt, p.Y + kAt, 0, 0, i);
      v.up(p.X + kAt, p.Y + kAt);
    }
  }
  // Copies the selection; what the clipboard then holds, or none when nothing was copied.
  std::optional<std::string> copy() {
    v.app->services.WriteClipboard("kept");
    const bool copied = v.command("copy");
    const std::string got = v.app->services.ReadClipboard();
    EXPECT_EQ(copied, got != "kept");
    return copied ? std::optional(got) : std::nullopt;
  }
};

// "foo bar  baz" from (100, 100) and "next_42 word" from (130, 150), glyphs 10 by 20; links
// over "baz" (the web), "next" (page 2), "foo" (a script) and "word" (a file).
vexo::pdf::fakeScript twoLines() {
  vexo::pdf::fakePage p;
  p.text = vexo::pdf::fakeText(U"foo bar  baz\nnext_42 word", 100, 100, 10, 20);
  for (size_t i = 13; i < p.text.Boxes.size(); i++) {
    p.text.Boxes[i].X += 30;
    p.text.Boxes[i].Y += 30;
  }
  p.links = {{{190, 100, 30, 20}, "https://example.org/baz", -1},
             {{130, 150, 40, 20}, "", 1},
             {{100, 100, 30, 20}, "javascript:alert(1)", -1},
             {{210, 150, 40, 20}, "file:///etc/passwd", -1}};
  vexo::pdf::fakeScript s;
  s.pages = {p, vexo::pdf::fakePage{}};
  return s;
}

// The select tool's gestures on the page, each from a fresh caret: where the caret goes, what a
// drag and a double click select, which release is a click that follows a link, and what copying
// gives.
TEST(ReadingTest, SelectToolGestures) {
  vexo::pdf::fakeOpener engine(twoLines());
  readingView r(pdfAsset("%PDF-1.7 two lines", 2, {612, 792}));
  r.read();
  struct row {
    const char* name;
    int64_t clicks;
    vexo::base::PointD down;
    std::optional<vexo::base::PointD> up;  // a drag to there; none: a release where pressed
    std::pair<int64_t, int64_t> sel;
    std::optional<std::string> copied;
    std::vector<std::string> opened = {};
    int64_t page = 0;
  };
  const row rows[] = {
      {"a click in a glyph's left half puts the caret before it; empty copies nothing", 1,
       {141, 110}, {}, {4, 4}, {}},
      {"right of a line's last glyph: after it", 1, {300, 110}, {}, {12, 12}, {}},
      // 80 across and 8 down from "z", 50 across and 22 up from "d": vertical counts 8 times.
      {"below a line, nearer it than the next: its end", 1, {300, 128}, {}, {12, 12}, {}},
      {"above a line, nearer it: its end", 1, {300, 142}, {}, {25, 25}, {}},
      {"a double click selects the word", 2, {155, 110}, {}, {4, 7}, "bar"},
      {"a double click on white space selects nothing", 2, {181, 110}, {}, {8, 8}, {}},
      {"a double click on letters, digits and _", 2, {175, 160}, {}, {13, 20}, "next_42"},
      {"a drag selects", 1, {141, 110}, {{300, 110}}, {4, 12}, "bar  baz"},
      {"a drag backwards across lines", 1, {142, 160}, {{175, 110}}, {14, 8}, " baz\nn"},
      {"a drag of 3 units ends as a click: the link is followed", 1, {200, 110},
       {{203, 110}}, {0, 0}, {}, {"https://example.org/baz"}},
      {"3.01 units is a drag: the selection stays, no link", 1, {200, 110},
       {{203.01, 110}}, {10, 10}, {}},
      {"a link into the document turns the card", 1, {135, 160}, {}, {0, 0}, {}, {}, 1},
      {"a script's link opens nothing", 1, {105, 110}, {}, {0, 0}, {}},
      {"a file's link opens nothing", 1, {245, 160}, {}, {0, 0}, {}},
  };
  for (const row& x : rows) {
    SCOPED_TRACE(x.name);
    r.v.ed().ShowPage(r.card->ID, 0);
    r.v.t->Host().opened.clear();
    r.v.app->pdf.sel = {3, 3};
    if (x.clicks > 1) r.click(x.down);
    r.v.down(x.down.X + kAt, x.down.Y + kAt, 0, 0, x.clicks);
    const vexo::base::PointD up = x.up.value_or(x.down);
    r.v.move(up.X + kAt, up.Y + kAt);
    r.v.up(up.X + kAt, up.Y + kAt);
    EXPECT_FALSE(r.v.app->readingPressed());
    EXPECT_EQ(r.v.app->pdf.sel, x.sel);
    EXPECT_EQ(r.v.t->Host().opened, x.opened);
    EXPECT_EQ(r.card->Page(), x.page);
    EXPECT_TRUE(r.v.app->reading());
    if (r.card->Page() == 0) {
      EXPECT_EQ(r.copy(), x.copied);
    }
  }
}

// Reading starts with a double click on the card; a press while its text is still loading
// selects nothing; the cursor shows links; Select All and copying take the whole page; the page
// keys turn it, never past its end; a press off the card stops reading and is the canvas's
// again.
TEST(ReadingTest, EnterTurnAndLeave) {
  vexo::pdf::fakeScript s = twoLines();
  s.pages[1].text = vexo::pdf::fakeText(U"page two");
  vexo::pdf::fakeOpener engine(s);
  readingView r(pdfAsset("%PDF-1.7 two lines", 2, {612, 792}));
  r.click({150, 150}, 2);
  ASSERT_TRUE(r.v.app->reading());
  EXPECT_EQ(r.v.ed().Sel, std::vector<doc::ID>{r.card->ID});
  r.click({155, 110}, 2);
  EXPECT_EQ(r.v.app->pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(r.copy(), std::nullopt);
  r.settle();
  r.click({155, 110}, 2);
  EXPECT_EQ(r.v.app->pdf.sel, (std::pair<int64_t, int64_t>{4, 7}));
  // The pointing hand over a link, edges included; the text cursor elsewhere on the page.
  using cursor = std::pair<vexo::platform::Cursor, bool>;
  EXPECT_EQ(r.v.app->readingCursor(190 + kAt, 120 + kAt), (cursor{1, true}));
  EXPECT_EQ(r.v.app->readingCursor(189 + kAt, 110 + kAt), (cursor{2, true}));
  EXPECT_FALSE(r.v.app->readingCursor(900, 600).second);
  r.v.key(Key::Right);
  EXPECT_EQ(r.card->Page(), 1);
  EXPECT_EQ(r.v.app->pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_TRUE(r.v.app->turnPage(1));
  EXPECT_EQ(r.card->Page(), 1);
  r.settle();
  r.v.key(vexo::platform::KeyLetter('A'), vexo::platform::ModCtrl);
  EXPECT_EQ(r.copy(), "page two");
  r.v.down(900, 600);
  r.v.up(900, 600);
  EXPECT_FALSE(r.v.app->reading());
  EXPECT_EQ(r.v.app->pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_TRUE(r.v.ed().Sel.empty());
}

// While the page-number field is typed into, the canvas leaves its keys to it: an arrow key
// moves the field's caret and turns no page, Backspace deletes a digit and no card.
TEST(ReadingTest, TypingPageKeepsTheKeys) {
  vexo::pdf::fakeScript s = twoLines();
  s.pages.push_back(vexo::pdf::fakePage{});
  vexo::pdf::fakeOpener engine(s);
  readingView r(pdfAsset("%PDF-1.7 three pages", 3, {612, 792}));
  r.v.ed().Select({r.card->ID});
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  r.v.t->Frame();
  r.settle();
  const vexo::platform::AccessNode* b = nullptr;
  for (const auto& n : r.v.t->Host().access.Nodes)
    if (n.Label == "Page 1 of 3") b = &n;
  ASSERT_TRUE(b);
  EXPECT_EQ(r.v.app->typingPage(r.v.ctx), nullptr);
  r.v.t->Click(b->Bounds.X + b->Bounds.W / 2, b->Bounds.Y + b->Bounds.H / 2);
  r.v.t->Frame();
  r.v.t->Frame();
  EXPECT_NE(r.v.app->typingPage(r.v.ctx), nullptr);
  r.v.key(Key::Right);
  EXPECT_EQ(r.card->Page(), 0);
  r.v.key(Key::Backspace);
  r.v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "2"});
  r.v.key(Key::Enter);
  EXPECT_EQ(r.card->Page(), 1);
  EXPECT_EQ(r.v.ed().Doc->Nodes.size(), 1u);
  EXPECT_EQ(r.v.app->typingPage(r.v.ctx), nullptr);
  r.v.key(Key::Right);
  EXPECT_EQ(r.card->Page(), 2);
}

// The card's menu offers reading; over the page being read, the menu is its text's.
TEST(ReadingTest, ContextMenus) {
  vexo::pdf::fakeOpener engine(twoLines());
  readingView r(pdfAsset("%PDF-1.7 two lines", 2, {612, 792}));
  r.settle();
  auto menu = [&](vexo::base::PointD p) {
    r.v.down(p.X + kAt, p.Y + kAt, 1);
    r.v.up(p.X + kAt, p.Y + kAt, 1);
    EXPECT_NE(r.v.t->Host().menu, nullptr);
    return r.v.t->Host().menu ? shownMenu(*r.v.t->Host().menu) : "";
  };
  auto choose = [&](const std::string& label) {
    for (const auto& it : r.v.t->Host().menu->Items)
      if (it->Label == label) r.v.t->Host().chosen(it->ID);
    r.v.t->Frame();
    r.settle();
  };
  EXPECT_NE(menu({150, 150}).find("Select Text"), std::string::npos);
  choose("Select Text");
  ASSERT_TRUE(r.v.app->reading());
  EXPECT_EQ(menu({150, 150}), "-Copy Select All");
  choose("Select All");
  EXPECT_EQ(menu({150, 150}), "Copy Select All");
  r.v.app->services.WriteClipboard("kept");
  choose("Copy");
  EXPECT_EQ(r.v.app->services.ReadClipboard(), "foo bar  baz\nnext_42 word");
}

// The selection is painted over the read card's page only, not over another card of the same
// page; the shown search hit over the card it was found on.
TEST(ReadingTest, SelectionAndHitPainted) {
  vexo::pdf::fakeOpener engine(twoLines());
  readingView r(pdfAsset("%PDF-1.7 two lines", 2, {612, 792}));
  // The same page at canvas (400, 40): page point p at view point p + (820, 120).
  auto other = card(doc::Kind::PDF, 400, 40, 306, 396);
  other->Set().AssetID = r.card->AssetID();
  r.v.ed().Doc->Nodes.push_back(other);
  r.v.ed().ClearScope();
  r.read();
  r.click({155, 110}, 2);  // "bar"
  r.v.app->search.query = "baz";
  r.v.app->search.hits = {{other->ID, 0, 9, 3}};
  r.v.app->search.at = 0;
  r.v.t->Frame();
  r.settle();
  vexo::ui::RGBAImage img = r.v.t->Image();
  auto px = [&](double x, double y) {
    auto p = img.At(int(x), int(y));
    return vexo::ui::RGBA(p[0], p[1], p[2], 255);
  };
  const vexo::ui::Color white = vexo::ui::RGBA(255, 255, 255, 255);
  const vexo::ui::Color accent = vexo::ui::LightTheme().Accent;
  // The accent colour at 30 % of its alpha over the white page.
  const vexo::ui::Color bar = px(145 + kAt, 110 + kAt);
  const double a = 0.3 * accent.A / 255;
  auto over = [&](uint8_t c) { return 255 * (1 - a) + c * a; };
  EXPECT_NEAR(bar.R, over(accent.R), 3);
  EXPECT_NEAR(bar.G, over(accent.G), 3);
  EXPECT_NEAR(bar.B, over(accent.B), 3);
  EXPECT_EQ(px(195 + kAt, 110 + kAt), white);  // "baz" on the read card: no hit there
  EXPECT_EQ(px(145 + 820, 110 + kAt), white);  // "bar" on the other card
  const vexo::ui::Color hit = px(195 + 820, 110 + kAt);
  EXPECT_EQ(hit.R, 255);
  EXPECT_GT(hit.G, 200);
  EXPECT_LT(hit.B, 200);
}

// On real pages read by this build's engine, through the card's camera: a double click on each
// word MuPDF finds copies that word, and a drag over a line copies the line as MuPDF reads it.
TEST(ReadingTest, RealPagesCopyAsMuPDFReadsThem) {
  for (const pdftext::testing::oraclePage& o : pdftext::testing::readWords()) {
    SCOPED_TRACE(o.name);
    auto bytes = o.read();
    ASSERT_TRUE(bytes) << bytes.error().Message();
    auto d = vexo::pdf::Open(*bytes);
    if (!d) GTEST_SKIP() << "this build has no PDF engine here (" << d.error().Message() << ")";
    const vexo::pdf::Size size = (*d)->PageSize(o.page);
    const int64_t pages = (*d)->Pages();
    (*d)->Close();
    readingView r(pdfAsset(*bytes, pages, size), size);
    r.v.ed().ShowPage(r.card->ID, o.page);
    r.read();
    std::string missed;
    for (const pdftext::testing::oracleLine& l : o.lines) {
      for (const auto& [word, at] : l.words) {
        r.click(at, 2);
        if (auto got = r.copy(); got != word)
          missed += fmt::format("\n  word {:?} gave {:?}", word, got.value_or(""));
      }
      const double y = l.first.Y + l.first.H / 2;
      r.v.down(l.first.X + l.first.W / 4 + kAt, y + kAt);
      r.v.move(l.last.X + l.last.W * 3 / 4 + kAt, l.last.Y + l.last.H / 2 + kAt);
      r.v.up(l.last.X + l.last.W * 3 / 4 + kAt, l.last.Y + l.last.H / 2 + kAt);
      if (auto got = r.copy(); got != l.text)
        missed += fmt::format("\n  line {:?} gave {:?}", l.text, got.value_or(""));
    }
    EXPECT_EQ(missed, "");
  }
}

}  // namespace
}  // namespace plenith::app
