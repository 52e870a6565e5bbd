/*
 * Tests which cards are limited, how the frame budget is shared, and how a card grows. The first
 * two tests call the functions directly with hand-made states. The others drive previewView, a
 * headless view whose build keeps the required order: begin, defer, limit, store text and width,
 * render. Its card state and pass persist between frames, so each step continues with the same
 * card.
 */
#include "internal/cards/mdpreview.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/markdown/view.h"

namespace plenith::cards {
namespace {

using namespace std::chrono_literals;

// The text is a single run of letters, as only its size counts for the limit; a height of 0 stands
// for a card that grows with its content.
doc::Node longCard(size_t bytes, double h = 300) {
  doc::Node n;
  n.ID = doc::ID("n:1");
  n.Kind = doc::Kind::Markdown;
  n.W = 300;
  n.H = h;
  n.Text.assign(bytes, 'x');
  return n;
}

TEST(MarkdownPreviewTest, WhichCardsAreLimited) {
  cardState fitting;
  fitting.fit = true;
  cardState scrolled;
  scrolled.scroll.Y = 5;
  cardState plain;
  doc::Node sticky = longCard(2000);
  sticky.Kind = doc::Kind::Sticky;
  struct row {
    const char* name;
    doc::Node n;
    const cardState* st;
    previewScene s;
    bool want;
  };
  // The first two rows sit on either side of the 768-byte threshold. The rows expecting false
  // after them use a text well over it, so that only the named condition can be the cause.
  for (const row& r : std::vector<row>{
           {"768 bytes whole", longCard(768), nullptr, {}, false},
           {"769 bytes limited", longCard(769), nullptr, {}, true},
           {"with a plain state", longCard(769), &plain, {}, true},
           {"growing with its content", longCard(2000, 0), nullptr, {}, false},
           {"not Markdown", sticky, nullptr, {}, false},
           {"cover preview", longCard(2000), nullptr, {.cover = true}, false},
           {"hovered", longCard(2000), nullptr, {.hovered = true}, false},
           {"selected", longCard(2000), nullptr, {.selected = true}, false},
           {"fitting", longCard(2000), &fitting, {}, false},
           {"scrolled", longCard(2000), &scrolled, {}, false},
       }) {
    EXPECT_EQ(canLimitMarkdownCard(r.n, r.st, r.s), r.want) << r.name;
  }
}

TEST(MarkdownPreviewTest, TwelveCardsStartAFrame) {
  markdownPreviewPass pass;
  std::vector<vexo::base::Clock::Duration> wakes;
  previewScene s{.wake = [&](auto d) { wakes.push_back(d); }};
  // One node can play 14 cards: with a null state nothing records that it started, so each call
  // counts as a new card.
  doc::Node n = longCard(2000);
  pass.begin({}, 0, 0, 1);
  int deferred = 0;
  for (int i = 0; i < 14; i++) deferred += deferMarkdownCard(pass, n, nullptr, s);
  // 14 calls against 12 units leave two waiting, and each of them asks for one frame.
  EXPECT_EQ(deferred, 2);
  EXPECT_EQ(wakes, std::vector<vexo::base::Clock::Duration>(2, kPreviewWake));
  // A started card never waits, and a short one costs nothing.
  cardState started;
  started.preview.blocks = 4;
  started.mdText = n.Text;
  started.mdWidth = n.W;
  // The budget is at 0 here, so a false answer proves that no unit was needed.
  EXPECT_FALSE(deferMarkdownCard(pass, n, &started, s));
  EXPECT_FALSE(deferMarkdownCard(pass, longCard(100), nullptr, s));
  // Its text changed: it waits like a new card.
  started.mdText = "other";
  EXPECT_TRUE(deferMarkdownCard(pass, n, &started, s));
  pass.begin({}, 0, 0, 1);
  // After the refill the edited card starts and takes one unit, which leaves 11.
  EXPECT_FALSE(deferMarkdownCard(pass, n, &started, s));
  EXPECT_EQ(pass.left, kPreviewUnits - 1);
}

// A canvas of one Markdown card built as the card builder does, frame by frame.
struct previewView {
  doc::Node n = longCard(0);
  cardState st;
  markdownPreviewPass pass;
  vexo::ui::markdown::Options opts;
  double camX = 0;
  bool selected = false;
  std::unique_ptr<vexo::ui::Tester> t;

  explicit previewView(int paragraphs) {
    n.Text.clear();
    for (int i = 0; i < paragraphs; i++) n.Text += fmt::format("Paragraph {} of the card.\n\n", i);
    // The first frame is already built during construction, so the text has to be complete by now.
    // The lambda captures this, so the view must stay where it is.
    t = vexo::ui::NewTester([this](vexo::ui::Context& c) { build(c); }, 800, 600);
  }
  void build(vexo::ui::Context& c) {
    // Time comes from the tester, so Advance controls the quiet period and no test really waits.
    vexo::base::Clock::Time now(std::chrono::duration_cast<vexo::base::Clock::Duration>(c.Now()));
    pass.begin(now, camX, 0, 1);
    previewScene s{.now = now, .selected = selected, .wake = [c](auto d) { c.After(d); }};
    st.scrollZoom = 1;
    // Returns before text and width are stored, so a deferred card still counts as not started.
    if (deferMarkdownCard(pass, n, &st, s)) return;
    // Both bounds must be read before this frame binds the boxes again, since they describe the
    // last frame.
    opts.Block = limitMarkdownCard(pass, n, &st, s, st.preview.end.Bounds(c), st.content.Bounds(c));
    // Stored only after limiting, which compares against the old values; stored earlier, an edit
    // would go unnoticed.
    st.mdText = n.Text;
    st.mdWidth = n.W;
    c.Key("content");
    vexo::ui::Box(c).Width(float(n.W)).Bind(st.content).Children([&] {
      vexo::ui::markdown::View(c, n.Text, &opts);
    });
  }
};

TEST(MarkdownPreviewTest, GrowsFrameByFrameUntilTheCardIsFull) {
  previewView v(200);
  ASSERT_GT(v.n.Text.size(), kPreviewLongBytes);
  EXPECT_EQ(v.st.preview.blocks, kPreviewFirstBlocks);
  EXPECT_TRUE(v.st.preview.limited);
  // The camera was set in the first frame: growth waits for 60 ms of quiet.
  v.t->Advance(16ms);
  EXPECT_EQ(v.st.preview.blocks, kPreviewFirstBlocks);
  v.t->Advance(60ms);
  int64_t last = v.st.preview.blocks;
  // The quiet time is over, so one step was taken: 4 + 3 = 7.
  EXPECT_EQ(last, kPreviewFirstBlocks + kPreviewGrowBlocks);
  // Panning keeps it where it is.
  for (int i = 0; i < 5; i++) {
    // Each move starts the 60 ms anew and only 16 ms pass before the next one, so growth never
    // gets its chance.
    v.camX += 10;
    v.t->Frame();
    v.t->Advance(16ms);
    EXPECT_EQ(v.st.preview.blocks, last) << i;
  }
  // Still again: it grows by 3 a frame until the end marker lies below the card's room.
  for (int i = 0; i < 60 && v.t->FramePending(); i++) v.t->Advance(16ms);
  for (int i = 0; i < 60; i++) v.t->Advance(16ms);
  int64_t full = v.st.preview.blocks;
  EXPECT_GT(full, last);
  // Fewer blocks than the 200 paragraphs: growth stopped because the card was full, not because
  // the text ran out.
  EXPECT_LT(full, 200);
  EXPECT_EQ((full - kPreviewFirstBlocks) % kPreviewGrowBlocks, 0);
  // Selecting renders it whole; limited again, it goes on from where it stood.
  v.selected = true;
  v.t->Frame();
  EXPECT_FALSE(v.st.preview.limited);
  // The count survives a whole rendering, because limitMarkdownCard returns before changing it.
  EXPECT_EQ(v.st.preview.blocks, full);
  v.selected = false;
  v.t->Frame();
  // The frame before was not limited, so its marker is ignored and nothing grows in this one.
  EXPECT_EQ(v.st.preview.blocks, full);
  // An edit restarts it from 4.
  v.n.Text += "More.\n";
  v.t->Frame();
  EXPECT_EQ(v.st.preview.blocks, kPreviewFirstBlocks);
}

TEST(MarkdownPreviewTest, FullWithItsFirstBlocksNeverGrows) {
  previewView v(0);
  // Each paragraph has 407 bytes, so ten make 4070 and the card is long enough to be limited.
  for (int i = 0; i < 10; i++) v.n.Text += std::string(400, 'w') + " word\n\n";
  // Leaves a room of 60 - 34 = 26, which the first four paragraphs already overrun.
  v.n.H = 60;
  v.t->Frame();
  for (int i = 0; i < 20; i++) v.t->Advance(16ms);
  EXPECT_EQ(v.st.preview.blocks, kPreviewFirstBlocks);
  // A full card must also stop asking for frames, or it would keep the view busy for nothing.
  EXPECT_FALSE(v.t->FramePending());
}

}  // namespace
}  // namespace plenith::cards
