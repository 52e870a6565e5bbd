/*
 * Checks topic sizes, branch colours and the reuse of mind-map layouts, using a fake text measurer
 * whose results can be worked out by hand. The measuring tests pass its function to a
 * MeasureContext and compare whole sizes, or read back the last request to see which placeholder
 * and text size were asked for. The cache test keeps one card, one set of inputs and one layout
 * map through a series of steps, so each step builds on the state left by those before it.
 */
#include "internal/mindmap/canvas.h"

#include <gtest/gtest.h>

namespace plenith::mindmap {
namespace {

// Text 7.5 units a byte and 1.25 × the size high, recording what it was asked.
struct fakeText {
  std::vector<std::pair<std::string, double>> asked;
  // The returned function holds this object's address, so the fakeText must outlive every context
  // that uses it.
  TextMeasure fn() {
    return [this](std::string_view text, double size, int64_t, double wrap) {
      EXPECT_EQ(wrap, 240);
      asked.emplace_back(std::string(text), size);
      return std::pair<double, double>{7.5 * double(text.size()), 1.25 * size};
    };
  }
};

doc::Canvas canvasWithPicture() {
  doc::Canvas c;
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::ID("a:pic");
  a->W = 1000;
  a->H = 500;
  c.Assets[a->ID] = a;
  return c;
}

TEST(Measure, TextIconAndPlaceholders) {
  fakeText ft;
  MeasureContext m{.Locale = "en", .Text = ft.fn()};
  Topic root("Hello");  // 37.5 wide, 25 high
  // The text width of 37.5 counts as 38: it is rounded up before the fixed amounts are added.
  EXPECT_EQ(MeasureTopic(m, root, 0), (Size{38 + 2 + 36 + 3, 25 + 22 + 3}));
  Topic blank("  ");
  MeasureTopic(m, blank, 2);
  EXPECT_EQ(ft.asked.back(), (std::pair<std::string, double>{"Topic", 14}));
  m.Locale = "zh-Hans";
  MeasureTopic(m, blank, 0);
  EXPECT_EQ(ft.asked.back().first, "中心主题");
  // An icon at depth 2 adds 16 + 5 and makes the content at least 16 high.
  Topic icon("ab");
  icon.Icon = "star";
  EXPECT_EQ(MeasureTopic(m, icon, 2), (Size{15 + 2 + 21 + 8, 18 + 8}));
  // The topic being typed into has room to grow.
  Topic typed("x");
  m.Typing = &typed;
  // One byte is only 7.5 wide, so the 90 is a minimum width for the topic being typed into.
  EXPECT_EQ(MeasureTopic(m, typed, 0).W, 90 + 36 + 3);
}

TEST(Measure, PicturesAndHandwriting) {
  fakeText ft;
  doc::Canvas c = canvasWithPicture();
  MeasureContext m{.Canvas = &c, .Locale = "en", .Text = ft.fn()};
  Topic pic;
  pic.Image = "a:pic";
  EXPECT_EQ(MeasureTopic(m, pic, 1), (Size{229, 117}));
  EXPECT_TRUE(ft.asked.empty());  // a picture without text measures no placeholder
  // The width is held between 40 and 800 and the height keeps the picture's 2:1 shape, so 1200
  // gives 800 × 400 and 10 gives 40 × 20.
  pic.ImageWidth = 1200;
  EXPECT_EQ(TopicImage(c, pic), (Size{800, 400}));
  pic.ImageWidth = 10;
  EXPECT_EQ(TopicImage(c, pic), (Size{40, 20}));
  pic.Image = "a:missing";
  EXPECT_EQ(TopicImage(c, pic), (Size{}));
  Topic ink;
  ink.Type = "handwriting";
  EXPECT_EQ(MeasureTopic(m, ink, 2), (Size{268, 148}));
  // A width of 50 counts as 80, and the height shrinks in proportion from 140 at the full 260.
  ink.HandwritingWidth = 50;
  EXPECT_EQ(MeasureTopic(m, ink, 2), (Size{88, 140.0 * 80 / 260 + 8}));
}

TEST(Colors, Palette) {
  EXPECT_EQ(BranchColor(9), vexo::ui::RGBA(0x10, 0xB9, 0x81, 255));
  EXPECT_EQ(BranchColor(-1), BranchColor(0));
  vexo::ui::Theme dark;
  dark.Dark = true;
  EXPECT_EQ(RootColor(dark).first, vexo::ui::RGBA(0x3A, 0x3A, 0x3F, 255));
}

// What rebuilds a card's layout, and what does not.
TEST(MapCache, RebuildsOnlyWhenItsKeyChanges) {
  fakeText ft;
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::ID("n:1");
  n->Kind = doc::Kind::MindMap;
  n->Text = "- root\n  - a";
  std::vector<std::shared_ptr<doc::Node>> nodes{n};
  std::unordered_map<doc::ID, std::shared_ptr<const MapLayout>> layouts;
  MapInputs in;
  Path sel{0};
  auto refresh = [&](std::string_view lang) {
    LayMaps(layouts, nodes, lang, in, {.Text = ft.fn()});
    // The address stands for the layout's identity: the same pointer as before means the entry was
    // kept.
    return layouts.at(n->ID).get();
  };
  const MapLayout* first = refresh("en");
  EXPECT_EQ(n->LaidW(), first->l.W);
  EXPECT_EQ(n->LaidX(), first->l.Topics[0].X + first->l.Topics[0].W / 2);
  struct row {
    const char* name;
    std::function<void()> change;
    bool rebuilt;
  };
  // The order of the rows matters, since changes add up: "the same draft" leaves in as the typing
  // row set it.
  const row rows[] = {
      {"unchanged frame", [] {}, false},
      {"a moved card", [&] { n->X += 40; }, false},
      {"changed text", [&] { n->Text += "\n  - b"; }, true},
      {"typing into a topic", [&] { in = {n->ID, true, "dr", &sel}; }, true},
      {"the same draft", [] {}, false},
      {"the pad opened", [&] { in.handID = n->ID, in.handPath = &sel; }, true},
      {"another language", [] {}, true},
  };
  const MapLayout* last = first;
  std::string lang = "en";
  for (const row& r : rows) {
    r.change();
    // The rows are built before lang exists and cannot capture it, so the language is switched
    // here.
    if (std::string_view(r.name) == "another language") lang = "de";
    const MapLayout* now = refresh(lang);
    EXPECT_EQ(now != last, r.rebuilt) << r.name;
    last = now;
  }
  // The draft and the pad are in the laid-out tree, not in the card.
  EXPECT_EQ(last->root->At(sel)->Text, "dr");
  EXPECT_EQ(last->root->At(sel)->Type, "handwriting");
  EXPECT_EQ(n->Text, "- root\n  - a\n  - b");
  // A card no longer listed loses its entry.
  nodes.clear();
  LayMaps(layouts, nodes, lang, in, {.Text = ft.fn()});
  EXPECT_TRUE(layouts.empty());
}

}  // namespace
}  // namespace plenith::mindmap
