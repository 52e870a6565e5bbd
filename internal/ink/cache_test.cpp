// The shape cache by identity and zoom level, its pruning, the notebook sheets' LRU and the
// PDF mark index, with strokes made here.
#include <gtest/gtest.h>

#include "internal/ink/cache.h"
#include "internal/ink/list_test.h"

namespace plenith::ink {
namespace {

using testing::listOf;

TEST(Cache, ShapesAreRebuiltPerZoomLevelAndPointList) {
  inkShapeCache c;
  const auto pts = listOf({0, 0, 10, 10, 20, 0});
  const inkKey key = inkKey::ID(doc::ID("n:1"));
  inkShape* a = &c.inkShapeFor(key, pts, false, 1.0);
  const auto* line = a->line.data();
  EXPECT_EQ(a->bounds, (inkBounds{0, 0, 20, 10}));
  // Level 0 both: the same line, not rebuilt.
  EXPECT_EQ(c.inkShapeFor(key, pts, false, 1.1).line.data(), line);
  a->bounds.left = -7;  // marks the bounds: a new level takes them over
  inkShape& b = c.inkShapeFor(key, pts, false, 1.2);
  EXPECT_EQ(b.level, 1);
  EXPECT_EQ(b.bounds.left, -7);
  // An equal copy of the points is another list: rebuilt, bounds computed again.
  inkShape& d = c.inkShapeFor(key, listOf({0, 0, 10, 10, 20, 0}), false, 1.2);
  EXPECT_EQ(d.bounds.left, 0);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_TRUE(d.points.SameStorage(d.points));
  EXPECT_FALSE(d.curves.has_value());
  EXPECT_TRUE(c.inkShapeFor(key, pts, true, 1).curves.has_value());
}

TEST(Cache, AFreedListWhoseStorageIsReusedCannotHitAStaleEntry) {
  inkShapeCache c;
  const inkKey key = inkKey::ID(doc::ID("n:1"));
  {
    auto old = listOf({0, 0, 10, 10});
    c.inkShapeFor(key, old, false, 1);
  }  // the document dropped the old stroke; the cache still holds its list
  // New strokes of the same size, as a changed stroke would bring: none may be taken for the old.
  std::vector<doc::List<float>> fresh;
  for (int i = 0; i < 64; ++i) {
    fresh.push_back(listOf({50, 50, 60, float(60 + i)}));
    EXPECT_EQ(c.inkShapeFor(key, fresh.back(), false, 1).bounds, (inkBounds{50, 50, 60, float(60 + i)}));
  }
  // A topic key is a generation number; an entry still checks the list it was built from.
  inkShapeCache t;
  auto first = listOf({1, 1, 2, 2}), next = listOf({5, 5, 6, 6});
  t.inkShapeFor(inkKey::Topic(1), first, false, 1);
  EXPECT_EQ(t.inkShapeFor(inkKey::Topic(1), next, false, 1).bounds, (inkBounds{5, 5, 6, 6}));
  EXPECT_EQ(t.inkShapeFor(inkKey::Topic(2), first, false, 1).bounds, (inkBounds{1, 1, 2, 2}));
  EXPECT_EQ(t.size(), 2u);
}

// A canvas of n ink cards.
doc::Canvas inkCanvas(int n) {
  doc::Canvas c = doc::New();
  for (int i = 0; i < n; ++i) {
    auto node = std::make_shared<doc::Node>();
    node->ID = doc::ID(fmt::format("n:{:016x}", i));
    node->Kind = doc::Kind::Ink;
    node->Set().Points = listOf({0, 0, float(i), 5});
    c.Nodes.push_back(node);
  }
  return c;
}

TEST(Cache, PruningDropsGoneStrokesOnlyWhenTheCacheOutgrowsTheDocument) {
  doc::Canvas canvas = inkCanvas(100);
  inkShapeCache c;
  for (const auto& n : canvas.Nodes) c.inkShapeOf(n->ID, n->Points(), 1);
  const auto topic = listOf({0, 0, 1, 1});
  c.inkShapeFor(inkKey::Topic(7), topic, false, 1);
  EXPECT_EQ(c.size(), 101u);
  const std::vector<uint64_t> topics{7};
  c.prune(canvas, topics);
  EXPECT_EQ(c.size(), 101u);
  canvas.Nodes.resize(50);
  // 50 other nodes keep the count at 101: nothing is pruned yet.
  for (int i = 0; i < 50; ++i) {
    auto node = std::make_shared<doc::Node>();
    node->ID = doc::ID(fmt::format("n:{:016x}", 1000 + i));
    node->Kind = doc::Kind::Text;
    canvas.Nodes.push_back(node);
  }
  c.prune(canvas, topics);
  EXPECT_EQ(c.size(), 101u);
  canvas.Nodes.resize(50);
  c.prune(canvas, topics);
  EXPECT_EQ(c.size(), 51u);  // 50 cards and the topic stroke
  // A stroke no longer given goes.
  c.inkShapeFor(inkKey::Topic(8), topic, false, 1);
  c.prune(canvas, topics);
  EXPECT_EQ(c.size(), 51u);
}

std::shared_ptr<const doc::Sheet> sheetWith(std::vector<doc::Stroke> strokes) {
  auto s = std::make_shared<doc::Sheet>();
  std::vector<std::shared_ptr<const doc::Stroke>> ink;
  for (auto& st : strokes) ink.push_back(std::make_shared<doc::Stroke>(std::move(st)));
  s->Ink = doc::List<std::shared_ptr<const doc::Stroke>>(std::move(ink));
  return s;
}

TEST(Cache, NotebookKeepsTheSixteenSheetsShownLast) {
  notebookInkCache nb;
  std::vector<std::shared_ptr<const doc::Sheet>> sheets;
  for (int i = 0; i < 17; ++i) {
    doc::Stroke s;
    s.Points = listOf({float(i), 0, float(i), 4});
    s.Width = 2;
    sheets.push_back(sheetWith({s}));
  }
  std::vector<const inkPageEntry*> slots;
  for (int i = 0; i < 16; ++i) slots.push_back(&nb.page(sheets[size_t(i)]));
  nb.page(sheets[0]);  // sheet 1 is now the one shown least recently
  const inkPageEntry* seventeenth = &nb.page(sheets[16]);
  EXPECT_EQ(seventeenth, slots[1]);
  EXPECT_EQ(seventeenth->sheet, sheets[16]);
  const inkPageEntry& zero = nb.page(sheets[0]);
  EXPECT_EQ(&zero, slots[0]) << "still held";
  ASSERT_EQ(zero.layers[1].size(), 1u);
  EXPECT_EQ(zero.layers[1][0].bounds, (inkBounds{-1, -1, 1, 5}));
  // Sheet 1 comes back in the slot of sheet 2, now the least recent.
  EXPECT_EQ(&nb.page(sheets[1]), slots[2]);
}

TEST(Cache, HighlightsAndMarkersLieUnderTheRest) {
  doc::Stroke hl, marker, pen;
  hl.Highlight = true;
  hl.Points = listOf({0, 0, 1, 1});
  marker.Pen = doc::PenKind::Marker;
  marker.Width = 2;
  marker.Points = listOf({0, 0, 10, 0});
  pen.Pen = doc::PenKind::Fountain;
  pen.Width = 2;
  pen.Points = listOf({0, 0, 10, 0});
  notebookInkCache nb;
  const inkPageEntry& e = nb.page(sheetWith({hl, marker, pen}));
  ASSERT_EQ(e.layers[0].size(), 2u);
  ASSERT_EQ(e.layers[1].size(), 1u);
  EXPECT_EQ(e.layers[0][1].bounds, (inkBounds{-4, -4, 14, 4}));  // marker extent 4 × width
  EXPECT_EQ(e.layers[1][0].bounds, (inkBounds{-1.5f, -1.5f, 11.5f, 1.5f}));
}

std::shared_ptr<const doc::Mark> inkMark(const char* asset, int64_t page, std::vector<float> pts) {
  auto m = std::make_shared<doc::Mark>();
  m->ID = doc::NewMarkID();
  m->Asset = doc::ID(asset);
  m->Page = page;
  m->Kind = doc::MarkKind::Ink;
  m->Set().Width = 2;
  m->Set().Points = listOf(std::move(pts));
  return m;
}

TEST(Cache, MarkIndexGroupsByPageAndKeepsBoundsOfUnchangedPages) {
  std::vector<std::shared_ptr<const doc::Mark>> marks{
      inkMark("a:1", 1, {0, 0, 10, 10}), inkMark("a:1", 3, {5, 5, 6, 6}),
      inkMark("a:2", 1, {1, 1, 2, 2})};
  pdfMarkIndex idx;
  const auto& p1 = idx.page(marks, doc::ID("a:1"), 1);
  ASSERT_EQ(p1.size(), 1u);
  EXPECT_EQ(p1[0].bounds, (inkBounds{-1, -1, 11, 11}));
  EXPECT_TRUE(idx.page(marks, doc::ID("a:1"), 2).empty());
  marks.push_back(inkMark("a:1", 3, {7, 7, 8, 8}));
  const auto& p3 = idx.page(marks, doc::ID("a:1"), 3);
  ASSERT_EQ(p3.size(), 2u);
  EXPECT_EQ(p3[1].bounds, (inkBounds{6, 6, 9, 9}));
  EXPECT_EQ(idx.page(marks, doc::ID("a:1"), 1)[0].bounds, (inkBounds{-1, -1, 11, 11}));

  // Reuse copies bounds only when every mark matches by kind, pen, width and points list.
  std::vector<indexedMark> old{{marks[0], {9, 9, 9, 9}}, {marks[1], {8, 8, 8, 8}}};
  std::vector<indexedMark> same{{marks[0], {}}, {marks[1], {}}};
  EXPECT_TRUE(reuseMarkBounds(same, old));
  EXPECT_EQ(same[1].bounds, (inkBounds{8, 8, 8, 8}));
  auto moved = std::make_shared<doc::Mark>(*marks[1]);
  moved->Set().Points = listOf({5, 5, 6, 6});  // equal contents, another list
  std::vector<indexedMark> changed{{marks[0], {}}, {moved, {}}};
  EXPECT_FALSE(reuseMarkBounds(changed, old));
  auto nanWidth = std::make_shared<doc::Mark>(*marks[0]);
  nanWidth->Set().Width = NAN;
  std::vector<indexedMark> oldNan{{nanWidth, {}}}, freshNan{{nanWidth, {}}};
  EXPECT_FALSE(reuseMarkBounds(freshNan, oldNan)) << "a width that is not a number never matches";
}

TEST(Cache, LocalViewAndOverlap) {
  EXPECT_FALSE(localInkView({0, 0, 100, 100}, 200, 0, 50, 50, 2).has_value());
  const auto v = localInkView({0, 0, 100, 100}, 50, 50, 100, 100, 2);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, (inkBounds{-0.5f, -0.5f, 25.5f, 25.5f}));
  EXPECT_TRUE((inkBounds{0, 0, 1, 1}).overlaps({1, 1, 2, 2})) << "touching edges overlap";
  EXPECT_FALSE((inkBounds{0, 0, 1, 1}).overlaps({1.01f, 0, 2, 1}));
  EXPECT_EQ(boundsOfInkPoints({}), inkBounds{});
}

}  // namespace
}  // namespace plenith::ink

namespace plenith::ink {
namespace {

// Boxes by list: the same storage answers from the entry, a new list is measured afresh, and
// the entries of lists no card holds go once there are more entries than cards.
TEST(InkBoundsCache, FollowsTheListsAndForgetsReplacedOnes) {
  inkBoundsCache cache;
  auto c = std::make_shared<doc::Canvas>(doc::New());
  auto n = std::make_shared<doc::Node>();
  n->Kind = doc::Kind::Ink;
  n->Set().Points = testing::listOf({0, 0, 10, -5});
  c->Nodes.push_back(n);
  EXPECT_EQ(cache.of(n->Points()), (inkBounds{0, -5, 10, 0}));
  n->Set().Points = testing::listOf({3, 4, 1, 8});
  EXPECT_EQ(cache.of(n->Points()), (inkBounds{1, 4, 3, 8}));
  EXPECT_EQ(cache.of(doc::List<float>()), inkBounds{});
  EXPECT_EQ(cache.size(), 2u);
  cache.prune(*c);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.of(n->Points()), (inkBounds{1, 4, 3, 8}));
}

}  // namespace
}  // namespace plenith::ink
