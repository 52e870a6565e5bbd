#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/markdown/view_fixture_test.h"
#include "vexo/ui/scroll.h"

namespace vexo::ui::markdown {
namespace {

// The view in a vertical scroll container that fills the window, given the container's scroll
// state (only what the viewport needs is built) or not (every block is built).
struct scrolledView {
  std::string source;
  Options opts;
  ScrollState scroll;
  detail::viewState* st = nullptr;
  std::vector<SelectedText> selected;  // the view's selection as its last build saw it
  std::unique_ptr<Tester> t;
  static constexpr int64_t height = 400;

  // exact: the viewport's heights are never estimates, and the container's port is known.
  scrolledView(std::string src, bool viewport, bool access = true, bool exact = false,
               int64_t width = 600)
      : source(std::move(src)) {
    if (viewport) opts.Scroll = &scroll;
    if (exact) {
      opts.ExactHeights = true;
      opts.PortHeight = float(height);
    }
    t = NewTester(
        [this](Context& c) {
          Scroll(c).Fill().TrackScroll(&scroll).Children([&] {
            Element root = View(c, source, &opts);
            st = detail::stateOf(root);
            selected = root.SelectedTexts();
          });
        },
        width, height, TesterOptions{.Text = &text::fakeText()});
    t->Frame();
    if (access) {
      platform::SurfaceEvent on;
      on.Kind = platform::SurfaceEventKind::AccessConnected;
      t->Send(on);
    }
    settle();
  }
  void frame() {
    t->Host().requested = true;
    t->Frame();
  }
  // Frames until new blocks are measured and the offset rests.
  void settle() {
    for (int i = 0; i < 6; ++i) frame();
  }
  // Texts by label, those that occur once (not list markers): the window-space boxes of the
  // last frame.
  std::map<std::string, Rect> boxes() const {
    std::map<std::string, Rect> out;
    std::map<std::string, int> seen;
    for (const platform::AccessNode& n : t->Host().access.Nodes) {
      const bool text = n.Role + 2 == RoleText || n.Role + 2 == RoleHeading;
      if (n.Label.empty() || !text || ++seen[n.Label] > 1) continue;
      out.try_emplace(n.Label, Rect{float(n.Bounds.X), float(n.Bounds.Y), float(n.Bounds.W), float(n.Bounds.H)});
    }
    std::erase_if(out, [&](const auto& kv) { return seen[kv.first] > 1; });
    return out;
  }
  static bool shown(const Rect& r) { return r.Y + r.H > 0 && r.Y < float(height); }
};

// A document of the shapes readers hold, every text unique: headings, paragraphs of one to
// several lines, fences, lists, quotes, tables and breaks.
std::string longDocument(int sections) {
  std::string s;
  for (int i = 0; i < sections; ++i) {
    s += "# Section " + std::to_string(i) + "\n\n";
    std::string para = "Paragraph " + std::to_string(i) + " says";
    for (int w = 0; w < (i * 7) % 60; ++w) para += " word" + std::to_string(w);
    s += para + ".\n\n";
    switch (i % 5) {
      case 0:
        s += "```\n";
        for (int l = 0; l < 2 + i % 9; ++l) s += "code " + std::to_string(i) + "." + std::to_string(l) + "\n";
        s += "```\n\n";
        break;
      case 1: s += "- item " + std::to_string(i) + "a\n- item " + std::to_string(i) + "b\n\n"; break;
      case 2: s += "> quote " + std::to_string(i) + "\n\n"; break;
      case 3: s += "| h" + std::to_string(i) + " |\n|-|\n| cell " + std::to_string(i) + " |\n\n"; break;
      default: s += "---\n\n";
    }
  }
  return s;
}

// Every labelled text shown by the view that builds only its viewport lies where the full build
// puts it, give or take one offset for the whole view (drift not yet given to the offset), and
// nothing the full build shows there is missing.
void expectSameGeometry(const scrolledView& v, const std::map<std::string, Rect>& full, const std::string& where) {
  const std::map<std::string, Rect> got = v.boxes();
  std::optional<float> d;
  int shown = 0;
  for (const auto& [label, r] : got) {
    if (!scrolledView::shown(r)) continue;
    auto f = full.find(label);
    ASSERT_NE(f, full.end()) << where << ": " << label;
    if (!d) d = r.Y - f->second.Y;
    EXPECT_NEAR(r.Y - f->second.Y, *d, 0.01) << where << ": " << label;
    EXPECT_EQ(r.X, f->second.X) << where << ": " << label;
    EXPECT_EQ(r.W, f->second.W) << where << ": " << label;
    EXPECT_EQ(r.H, f->second.H) << where << ": " << label;
    ++shown;
  }
  ASSERT_GT(shown, 0) << where;
  for (const auto& [label, r] : full) {
    Rect at = r;
    at.Y += *d;
    if (scrolledView::shown(at)) {
      EXPECT_TRUE(got.contains(label)) << where << ": missing " << label;
    }
  }
}

TEST(ViewportTest, BuildsTheBlocksNearTheViewAtTheTopMiddleAndEnd) {
  const std::string doc = longDocument(120);
  scrolledView full(doc, false);
  scrolledView v(doc, true);
  const std::map<std::string, Rect> all = full.boxes();
  const int64_t items = int64_t(v.st->vp.items.size());
  ASSERT_GT(items, 300);
  // Top.
  EXPECT_EQ(v.st->vp.first, 0);
  EXPECT_LT(v.st->vp.last, 60);
  expectSameGeometry(v, all, "top");
  // Middle, after one large jump.
  v.scroll.Y = full.scroll.MaxY / 2;
  v.settle();
  EXPECT_GT(v.st->vp.first, 60);
  EXPECT_LT(v.st->vp.last - v.st->vp.first, 60);
  expectSameGeometry(v, all, "middle");
  // End.
  v.scroll.Y = 1e9f;
  v.settle();
  EXPECT_EQ(v.st->vp.last, items - 1);
  EXPECT_GT(v.st->vp.first, items - 60);
  expectSameGeometry(v, all, "end");
  const auto shownNow = v.boxes();
  auto last = std::find_if(shownNow.begin(), shownNow.end(), [](const auto& kv) { return kv.first.starts_with("Paragraph 119 "); });
  ASSERT_NE(last, shownNow.end());
  EXPECT_TRUE(scrolledView::shown(last->second));
}

TEST(ViewportTest, SmallAndLargeStepsMatchTheFullBuild) {
  // The footnote section at the end is one more stand-in.
  const std::string doc = longDocument(80) + "Last[^a].\n\n[^a]: The only note.\n";
  scrolledView full(doc, false);
  scrolledView v(doc, true);
  const std::map<std::string, Rect> all = full.boxes();
  for (int i = 0; i < 30; ++i) {
    v.scroll.Y += 37;
    v.frame();
    expectSameGeometry(v, all, "small step " + std::to_string(i));
  }
  for (float y : {9000.f, 2500.f, 15000.f, 400.f, 1e9f, 0.f}) {
    v.scroll.Y = y;
    v.settle();
    expectSameGeometry(v, all, "jump to " + std::to_string(y));
    if (y > 1e8f) {
      EXPECT_TRUE(scrolledView::shown(v.boxes().at("The only note.")));
    }
  }
}

// Estimates that turn out wrong above the block under the top move nothing on screen: after a
// jump into unmeasured blocks, frames at rest keep every shown text in place, and each step up
// moves them by the step alone, until the top, where the first block lies at the top.
TEST(ViewportTest, CorrectedEstimatesDoNotMoveTheAnchor) {
  const std::string doc = longDocument(150);
  scrolledView v(doc, true);
  v.scroll.Y = 30000;
  v.frame();
  v.frame();
  std::map<std::string, Rect> was = v.boxes();
  for (int i = 0; i < 4; ++i) {
    v.frame();
    for (const auto& [label, r] : v.boxes()) {
      if (was.contains(label) && scrolledView::shown(r)) {
        EXPECT_EQ(r.Y, was.at(label).Y) << "at rest: " << label;
      }
    }
  }
  int steps = 0;
  while (v.scroll.Y > 0 && steps < 2000) {
    was = v.boxes();
    // The view may write the offset too, keeping what is shown where the step puts it.
    const float step = std::min(v.scroll.Y, 90.0f);
    v.scroll.Y -= step;
    v.frame();
    int compared = 0;
    for (const auto& [label, r] : v.boxes()) {
      auto w = was.find(label);
      if (w == was.end() || !scrolledView::shown(r) || !scrolledView::shown(w->second)) continue;
      ASSERT_NEAR(r.Y - w->second.Y, step, 0.01) << "step " << steps << ": " << label;
      ++compared;
    }
    ASSERT_GT(compared, 0) << "step " << steps;
    ++steps;
  }
  v.settle();
  EXPECT_EQ(v.st->vp.drift, 0);
  EXPECT_EQ(v.scroll.Y, 0);
  scrolledView full(doc, false);
  expectSameGeometry(v, full.boxes(), "top after the climb");
  EXPECT_EQ(v.boxes().at("Section 0").Y, full.boxes().at("Section 0").Y);
}

// A wheel's glide up through blocks never measured runs its whole distance, and what was shown
// moves by that distance: the corrections of the estimates write no offset that would stop it.
TEST(ViewportTest, WheelGlidesThroughEstimates) {
  scrolledView v(longDocument(150), true);
  v.scroll.Y = 30000;
  v.settle();
  const std::map<std::string, Rect> was = v.boxes();
  for (int i = 0; i < 2; ++i) {
    platform::SurfaceEvent ev;
    ev.Kind = platform::SurfaceEventKind::Scroll;
    ev.X = 100;
    ev.Y = 100;
    ev.DY = -100;
    v.t->Send(ev);
  }
  for (int i = 0; i < 40; ++i) {
    v.t->Advance(std::chrono::milliseconds(16));
    if (v.t->FramePending()) v.t->settle();
  }
  int compared = 0;
  for (const auto& [label, r] : v.boxes()) {
    auto w = was.find(label);
    if (w == was.end() || !scrolledView::shown(r) || !scrolledView::shown(w->second)) continue;
    EXPECT_NEAR(r.Y - w->second.Y, 200, 0.01) << label;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// A jump to an anchor far below builds the heading's blocks and scrolls them into view; a
// footnote reference jumps to the section after the blocks.
TEST(ViewportTest, AnchorsAndFootnotesOffScreen) {
  std::string doc = "See[^n].\n\n" + longDocument(100) + "[^n]: The note.\n";
  scrolledView v(doc, true);
  v.opts.Anchor = "#section-77";
  v.settle();
  const auto boxes = v.boxes();
  ASSERT_TRUE(boxes.contains("Section 77"));
  EXPECT_TRUE(scrolledView::shown(boxes.at("Section 77")));
  EXPECT_FALSE(boxes.contains("Section 2"));
  // Back at the container's top the document's top shows, whatever the estimates above the
  // anchor were off by.
  v.scroll.Y = 0;
  v.settle();
  EXPECT_EQ(v.scroll.Y, 0);
  EXPECT_EQ(v.boxes().at("See[1].").Y, 0);
  const platform::AccessNode* ref = testing::findNode(v.t->Host().access, RoleLink, "[1]");
  ASSERT_NE(ref, nullptr);
  v.t->Click(float(ref->Bounds.X + 2), float(ref->Bounds.Y + 2));
  v.settle();
  const auto after = v.boxes();
  ASSERT_TRUE(after.contains("The note."));
  EXPECT_TRUE(scrolledView::shown(after.at("The note.")));
}

// A selection keeps the blocks from its first end to its last built, so that it survives
// scrolling and a copy of it holds every block between its ends.
TEST(ViewportTest, SelectionAcrossBlocksOffScreen) {
  scrolledView v(longDocument(60), true);
  auto send = [&](platform::SurfaceEventKind kind, float x, float y, platform::Modifiers mods = 0) {
    platform::SurfaceEvent ev = ui::testing::pointer(kind, x, y);
    ev.Mods = mods;
    v.t->Send(ev);
  };
  using K = platform::SurfaceEventKind;
  const Rect head = v.boxes().at("Section 0");
  send(K::PointerMove, head.X + 1, head.Y + head.H / 2);
  send(K::PointerDown, head.X + 1, head.Y + head.H / 2);
  send(K::PointerMove, head.X + 40, head.Y + head.H / 2);
  send(K::PointerUp, head.X + 40, head.Y + head.H / 2);
  v.settle();
  ASSERT_FALSE(v.selected.empty());
  v.scroll.Y = 6000;
  v.settle();
  EXPECT_EQ(v.st->vp.first, 0);
  const auto shownNow = v.boxes();
  auto far = std::find_if(shownNow.begin(), shownNow.end(), [](const auto& kv) {
    return kv.first.starts_with("Paragraph ") && scrolledView::shown(kv.second);
  });
  ASSERT_NE(far, shownNow.end());
  const Rect to = far->second;
  send(K::PointerDown, to.X + 2, to.Y + 2, platform::ModShift);
  send(K::PointerUp, to.X + 2, to.Y + 2);
  v.settle();
  ASSERT_GT(v.selected.size(), 2u);
  const std::string text = v.st->copyText(v.selected);
  EXPECT_TRUE(text.starts_with("Sec")) << text.substr(0, 80);
  const int upTo = std::stoi(far->first.substr(10));
  for (int i = 1; i < upTo; ++i) {
    EXPECT_NE(text.find("Paragraph " + std::to_string(i) + " says"), std::string::npos) << i;
  }
}

// Edits keep the heights of blocks they leave alone, and the heights of contents no longer
// shown do not pile up.
TEST(ViewportTest, HeightsFollowContentThroughEdits) {
  scrolledView v(longDocument(10), true);
  v.settle();
  const size_t items = v.st->vp.items.size();
  const size_t measured = v.st->vp.heights.size();
  EXPECT_GT(measured, items / 2);
  for (int i = 0; i < 400; ++i) {
    v.source.replace(v.source.find("Paragraph "), 10, "Paragraph " + std::string(1, char('a' + i % 26)));
    v.frame();
    // The bound, and the blocks measured since the items were made.
    EXPECT_LE(v.st->vp.heights.size(), 3 * items + 256);
  }
  size_t kept = 0;
  for (const auto& it : v.st->vp.items) kept += it.measured;
  EXPECT_GE(kept, measured - 1);
}

// Exact heights: in every build, from the first and through edits, the view stands as tall as
// the full build, shows what it shows at the same offset, and reaches its last block.
TEST(ViewportTest, ExactHeightsMatchTheFullBuild) {
  const std::string nested = "- a\n  - b\n    > c\n    > d\n\n      ```\n      e\n      ```\n- f\n\n";
  const std::string wide = "| " + std::string(300, 'w') + " | x |\n|-|-|\n| y | z |\n\n";
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"sections", longDocument(60)},
      {"notes", "See[^n] and[^m].\n\n" + longDocument(30) + "[^n]: One note.\n\n[^m]: Two.\n"},
      {"nested and wide", nested + wide + longDocument(20) + "1. g\n   > i\n\n"},
      {"one paragraph", "Alone, " + std::string(2000, 'a') + " at last."},
      {"empty", ""},
  };
  for (const auto& [name, text] : texts) {
    for (int64_t width : {180, 600, 1100}) {
      const std::string where = std::string(name) + " at " + std::to_string(width);
      scrolledView full(text, false, true, false, width);
      scrolledView v(text, true, true, true, width);
      // Every build, from the view's first.
      v.t.reset();
      v.t = NewTester(
          [&v](Context& c) {
            Scroll(c).Fill().TrackScroll(&v.scroll).Children([&] {
              Element root = View(c, v.source, &v.opts);
              v.st = detail::stateOf(root);
            });
          },
          width, scrolledView::height, TesterOptions{.Text = &text::fakeText()});
      platform::SurfaceEvent on;
      on.Kind = platform::SurfaceEventKind::AccessConnected;
      v.t->Send(on);
      for (int i = 0; i < 4; ++i) {
        v.frame();
        EXPECT_NEAR(v.scroll.MaxY, full.scroll.MaxY, 0.01) << where << ", build " << i;
      }
      if (text.empty()) continue;
      for (float y : {0.f, 700.f, 2600.f, 1e9f}) {
        v.scroll.Y = full.scroll.Y = y;
        full.settle();
        v.frame();
        EXPECT_NEAR(v.scroll.Y, full.scroll.Y, 0.01) << where << " at " << y;
        EXPECT_NEAR(v.scroll.MaxY, full.scroll.MaxY, 0.01) << where << " at " << y;
        const auto all = full.boxes();
        for (const auto& [label, r] : v.boxes()) {
          if (!scrolledView::shown(r)) continue;
          ASSERT_TRUE(all.contains(label)) << where << " at " << y << ": " << label;
          EXPECT_NEAR(r.Y, all.at(label).Y, 0.01) << where << " at " << y << ": " << label;
          EXPECT_EQ(r.H, all.at(label).H) << where << " at " << y << ": " << label;
        }
        expectSameGeometry(v, all, where + " at " + std::to_string(y));
      }
      // The last block shows at the end.
      const auto end = v.boxes();
      auto last = std::max_element(end.begin(), end.end(),
                                   [](const auto& a, const auto& b) { return a.second.Y < b.second.Y; });
      ASSERT_NE(last, end.end());
      EXPECT_TRUE(scrolledView::shown(last->second)) << where;
      const auto fullEnd = full.boxes();
      EXPECT_EQ(last->first, std::max_element(fullEnd.begin(), fullEnd.end(), [](const auto& a, const auto& b) {
                               return a.second.Y < b.second.Y;
                             })->first)
          << where;
      // An edit in the middle, then one at the top, at the end's offset: the height follows at once.
      for (const std::string& insert : {std::string("\n\nA new paragraph, " + std::string(300, 'n') + ".\n\n"),
                                        std::string("# New heading\n\n")}) {
        const size_t at = insert.starts_with("#") ? 0 : text.size() / 2;
        v.source.insert(at, insert);
        full.source.insert(at, insert);
        full.settle();
        for (int i = 0; i < 3; ++i) {
          v.frame();
          EXPECT_NEAR(v.scroll.MaxY, full.scroll.MaxY, 0.01) << where << ", after an edit, build " << i;
        }
      }
    }
  }
}

// A text with more unmeasured blocks than a build measures (a large paste): each build lays out
// a bounded part of it, what the container shows stays in place on screen while the estimates
// above it are corrected, and once every block is measured the view is the full build's.
TEST(ViewportTest, ExactHeightsOfALargeTextOverBuilds) {
  const std::string text = longDocument(600);
  scrolledView full(text, false);
  // The text arrives at once, as a paste brings it, and each frame from then on is one build.
  scrolledView v("", true, true, true);
  v.source = text;
  const int64_t before = v.st->paraBuilds;
  v.t->Step();
  EXPECT_LT(v.st->paraBuilds - before, int64_t(v.st->vp.items.size() / 4));
  // Deep into the text before the blocks above are measured.
  v.scroll.Y = full.scroll.MaxY / 2;
  v.t->Step();
  v.t->Step();
  const std::map<std::string, Rect> seen = v.boxes();
  int frames = 0;
  for (; !v.st->vp.measuring.empty() && frames < 5000; ++frames) {
    v.t->Step();
    for (const auto& [label, r] : v.boxes()) {
      auto was = seen.find(label);
      if (scrolledView::shown(r) && was != seen.end()) {
        // Within the rounding of a single-precision offset, where a missed correction is lines.
        ASSERT_NEAR(r.Y, was->second.Y, 0.5) << label << ", frame " << frames;
      }
    }
  }
  EXPECT_GT(frames, 2);
  EXPECT_TRUE(v.st->vp.measuring.empty());
  for (float y : {0.f, 5000.f, 1e9f}) {
    v.scroll.Y = full.scroll.Y = y;
    full.settle();
    v.frame();
    // The full build sums thousands of heights in single precision.
    const double near = 1e-5 * full.scroll.MaxY;
    EXPECT_NEAR(v.scroll.MaxY, full.scroll.MaxY, near) << y;
    EXPECT_NEAR(v.scroll.Y, full.scroll.Y, near) << y;
    const auto all = full.boxes();
    for (const auto& [label, r] : v.boxes()) {
      if (!scrolledView::shown(r)) continue;
      ASSERT_TRUE(all.contains(label)) << y << ": " << label;
      EXPECT_NEAR(r.Y, all.at(label).Y, near) << y << ": " << label;
    }
  }
}

// 100,000 blocks: each frame walks the block list once and builds only what the viewport
// needs, at the top, after a jump to the end and after an append.
TEST(ViewportTest, HundredThousandBlocks) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "p" + std::to_string(i) + "\n\n";
  scrolledView v(many, true, false);
  EXPECT_EQ(v.st->vp.items.size(), 100000u);
  EXPECT_LT(v.st->paraBuilds, 200);
  v.scroll.Y = 1e9f;
  v.settle();
  EXPECT_EQ(v.st->vp.last, 99999);
  v.source += "tail\n";
  v.settle();
  EXPECT_EQ(v.st->vp.items.size(), 100001u);
  EXPECT_EQ(v.st->vp.last, 100000);
  EXPECT_LT(v.st->paraBuilds, 600);
}

}  // namespace
}  // namespace vexo::ui::markdown
