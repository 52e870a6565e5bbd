#include "vexo/internal/scene/atlas.h"

#include <vector>

#include <gtest/gtest.h>

namespace vexo::scene {
namespace {

using XY = std::pair<int64_t, int64_t>;

// A w x h source of one repeated byte value per pixel channel.
std::vector<uint8_t> pixels(int64_t w, int64_t h, int64_t bpp, uint8_t v) {
  return std::vector<uint8_t>(size_t(w * h * bpp), v);
}

uint8_t at(const Atlas& a, int64_t x, int64_t y) { return a.Pix[size_t((y * a.W + x) * a.BPP)]; }

TEST(Atlas, NewAtlas) {
  Atlas a = NewAtlas(4, 8);
  EXPECT_EQ(a.W, 8);
  EXPECT_EQ(a.H, 8);
  EXPECT_EQ(a.Pix.size(), 8u * 8 * 4);
  EXPECT_EQ(a.Generation(), 1u);
  EXPECT_EQ(a.Version(), 0u);
}

TEST(Atlas, ShelfScenario) {
  Atlas a = NewAtlas(1, 256);
  EXPECT_EQ(a.Alloc(10, 10), (XY{0, 0}));   // opens a 12-row shelf
  EXPECT_EQ(a.Alloc(10, 12), (XY{0, 12}));  // 12 rows are not at least 13: second shelf
  EXPECT_EQ(a.Alloc(5, 9), (XY{11, 0}));    // 12 is within 10 .. 9 + 2 + 3
  // The smallest fitting shelf wins: a 16-row shelf (for height 12) and the 12-row one both
  // take height 11; the 12-row shelf is chosen.
  EXPECT_EQ(a.Alloc(3, 11), (XY{17, 0}));
  // Tall cells step by an eighth of their height: 47 + 1 = 48, step 6, shelf of 48 rows.
  EXPECT_EQ(a.Alloc(10, 47), (XY{0, 28}));
  EXPECT_EQ(a.Alloc(10, 40), (XY{11, 28}));  // 48 <= 40 + 10 + 3
  EXPECT_EQ(a.Alloc(10, 30), (XY{0, 76}));   // 48 > 30 + 7 + 3: new shelf
}

TEST(Atlas, AllocLimits) {
  Atlas a = NewAtlas(1, 256);
  EXPECT_TRUE(a.Alloc(255, 10));
  EXPECT_FALSE(a.Alloc(256, 10));
  EXPECT_FALSE(a.Alloc(10, 256));
  EXPECT_FALSE(a.Alloc(-1, 10));
  // A full shelf row opens another shelf; rows run out eventually.
  Atlas b = NewAtlas(1, 16);
  EXPECT_EQ(b.Alloc(7, 3), (XY{0, 0}));
  EXPECT_EQ(b.Alloc(7, 3), (XY{8, 0}));
  EXPECT_EQ(b.Alloc(7, 3), (XY{0, 4}));
  EXPECT_EQ(b.Alloc(7, 10), std::nullopt);  // 8 rows left, needs 11
  // The last shelf is cut to the rows left: 12 rows used, a 5-row cell wants 8 of 6.
  Atlas c = NewAtlas(1, 18);
  EXPECT_EQ(c.Alloc(15, 9), (XY{0, 0}));
  EXPECT_EQ(c.Alloc(15, 4), (XY{0, 12}));
  EXPECT_EQ(c.Alloc(1, 5), (XY{16, 12}));  // the cut 6-row shelf still takes a 5-row cell
  EXPECT_FALSE(c.Alloc(1, 1));
}

TEST(Atlas, TransientShelves) {
  Atlas a = NewAtlas(1, 256);
  EXPECT_EQ(a.AllocTransient(10, 10), (XY{0, 244}));
  EXPECT_EQ(a.AllocTransient(10, 10), (XY{11, 244}));
  EXPECT_EQ(a.AllocTransient(10, 20), (XY{0, 220}));
  // Permanent and transient shelves meet in the middle.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(a.Alloc(250, 23)) << i;
  EXPECT_FALSE(a.Alloc(250, 23));
  EXPECT_FALSE(a.AllocTransient(250, 23));
  a.ResetTransient();
  EXPECT_EQ(a.AllocTransient(250, 23), (XY{0, 232}));
}

TEST(Atlas, PutWritesGuttersAndLogs) {
  Atlas a = NewAtlas(1, 8);
  std::fill(a.Pix.begin(), a.Pix.end(), 0xEE);
  auto src = pixels(3, 2, 1, 7);
  a.Put(1, 1, 3, 2, src, 3);
  EXPECT_EQ(at(a, 1, 1), 7);
  EXPECT_EQ(at(a, 3, 2), 7);
  EXPECT_EQ(at(a, 4, 1), 0);     // right gutter
  EXPECT_EQ(at(a, 4, 3), 0);     // bottom gutter, corner included
  EXPECT_EQ(at(a, 0, 3), 0xEE);  // left of the cell untouched
  EXPECT_EQ(at(a, 5, 1), 0xEE);
  EXPECT_EQ(a.Version(), 1u);
  auto c = a.Changes(a.Generation(), 0);
  EXPECT_FALSE(c.All);
  EXPECT_EQ(c.Rects, (std::vector<IRect>{{1, 1, 5, 4}}));

  // Touching the right and bottom edges: no gutters there, and the logged rectangle is cut.
  a.Put(5, 6, 3, 2, src, 3);
  EXPECT_EQ(a.Changes(a.Generation(), 1).Rects, (std::vector<IRect>{{5, 6, 8, 8}}));

  // A source stride wider than the row; 4 bytes per pixel.
  Atlas b = NewAtlas(4, 4);
  std::vector<uint8_t> wide(2 * 12, 9);
  b.Put(0, 0, 2, 2, wide, 12);
  EXPECT_EQ(b.Pix[4 * 1 + 3], 9);
  EXPECT_EQ(b.Pix[4 * 2], 0);

  // Out of range or short sources are ignored.
  uint64_t v = a.Version();
  a.Put(6, 6, 3, 2, src, 3);
  a.Put(0, 0, 3, 2, std::span<const uint8_t>(src).first(4), 3);
  EXPECT_EQ(a.Version(), v);
}

TEST(Atlas, Changes) {
  Atlas a = NewAtlas(1, 64);
  auto src = pixels(2, 2, 1, 1);
  auto mark = std::pair{a.Generation(), a.Version()};
  EXPECT_FALSE(a.Changes(mark.first, mark.second).All);
  EXPECT_TRUE(a.Changes(mark.first, mark.second).Rects.empty());
  EXPECT_TRUE(a.Changes(mark.first + 1, mark.second).All);
  // A mark before anything was logged, with an empty log.
  a.Put(0, 0, 2, 2, src, 2);
  a.Reset();
  EXPECT_TRUE(a.Changes(a.Generation(), 0).All);

  // 32 rectangles come back one by one, 33 as their union.
  a = NewAtlas(1, 64);
  for (int i = 0; i < 33; ++i) a.Put(i % 20 * 3, i / 20 * 3, 2, 2, src, 2);
  EXPECT_EQ(a.Changes(a.Generation(), 1).Rects.size(), 32u);
  auto all = a.Changes(a.Generation(), 0);
  ASSERT_EQ(all.Rects.size(), 1u);
  EXPECT_EQ(all.Rects[0], (IRect{0, 0, 60, 6}));
}

TEST(Atlas, LogTrim) {
  Atlas a = NewAtlas(1, 64);
  auto src = pixels(2, 2, 1, 1);
  for (int i = 0; i < 512; ++i) a.Put(0, 0, 2, 2, src, 2);
  EXPECT_FALSE(a.Changes(a.Generation(), 0).All);  // 512 entries still reach back
  a.Put(0, 0, 2, 2, src, 2);                         // 513: trimmed to the last 256
  EXPECT_TRUE(a.Changes(a.Generation(), 0).All);
  EXPECT_TRUE(a.Changes(a.Generation(), 256).All);
  EXPECT_FALSE(a.Changes(a.Generation(), 257).All);
  EXPECT_EQ(a.Changes(a.Generation(), 512).Rects.size(), 1u);
}

TEST(Atlas, Grow) {
  Atlas one = NewAtlas(4, 1);
  EXPECT_TRUE(one.Grow());
  EXPECT_EQ(one.W, 2);
  EXPECT_EQ(one.Pix.size(), 16u);

  Atlas a = NewAtlas(1, 16);
  auto src = pixels(3, 3, 1, 5);
  auto p = a.Alloc(3, 3);
  auto t = a.AllocTransient(3, 3);
  a.Put(p->first, p->second, 3, 3, src, 3);
  a.Put(t->first, t->second, 3, 3, src, 3);
  uint64_t gen = a.Generation(), ver = a.Version();
  ASSERT_TRUE(a.Grow());
  EXPECT_EQ(a.W, 32);
  EXPECT_EQ(a.H, 32);
  EXPECT_EQ(a.Generation(), gen + 1);
  EXPECT_EQ(a.Version(), ver + 1);
  EXPECT_TRUE(a.Changes(gen, ver).All);
  EXPECT_EQ(at(a, 2, 2), 5);                  // permanent cell kept its place
  EXPECT_EQ(at(a, t->first, t->second), 0);   // transient pixels dropped
  // The permanent shelf got wider, the transient ones are gone.
  EXPECT_EQ(a.Alloc(3, 3), (XY{4, 0}));
  EXPECT_EQ(a.AllocTransient(3, 3), (XY{0, 28}));

  Atlas wide = NewAtlas(1, 1);
  while (wide.W < 4096) ASSERT_TRUE(wide.Grow());
  EXPECT_EQ(wide.H, 4096);
  EXPECT_FALSE(wide.Grow());
}

TEST(Atlas, GrowNonSquare) {
  // A 4096 x 2048 atlas (reached through a repack scenario in practice) grows to 4096².
  Atlas a = NewAtlas(1, 2048);
  a.W = 4096;
  a.Pix.assign(size_t(4096 * 2048), 0);
  ASSERT_TRUE(a.Grow());
  EXPECT_EQ(a.W, 4096);
  EXPECT_EQ(a.H, 4096);
}

TEST(Atlas, Repack) {
  Atlas a = NewAtlas(1, 32);
  // Three cells of different heights; the middle one dies.
  std::vector<XY> cells;
  std::vector<std::pair<int64_t, int64_t>> sizes{{4, 3}, {6, 9}, {5, 7}};
  uint8_t v = 1;
  for (auto [w, h] : sizes) {
    auto p = a.Alloc(w, h);
    ASSERT_TRUE(p);
    auto src = pixels(w, h, 1, v++);
    a.Put(p->first, p->second, w, h, src, w);
    cells.push_back(*p);
  }
  std::vector<IRect> live{{cells[0].first, cells[0].second, cells[0].first + 4,
                           cells[0].second + 3},
                          {cells[2].first, cells[2].second, cells[2].first + 5,
                           cells[2].second + 7}};
  uint64_t gen = a.Generation();
  auto moved = a.Repack(live);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->size(), 2u);
  // Tallest first: the 5 x 7 cell opens the first shelf at the top.
  EXPECT_EQ((*moved)[1], (XY{0, 0}));
  EXPECT_EQ((*moved)[0], (XY{0, 8}));
  EXPECT_EQ(at(a, 0, 0), 3);
  EXPECT_EQ(at(a, 4, 6), 3);
  EXPECT_EQ(at(a, 3, 10), 1);
  EXPECT_EQ(at(a, 5, 0), 0);
  EXPECT_EQ(a.Generation(), gen + 1);
  // The scratch shelves became the atlas's: a small cell joins the second one.
  EXPECT_EQ(a.Alloc(2, 2), (XY{5, 8}));
}

TEST(Atlas, RepackFailureChangesNothing) {
  Atlas a = NewAtlas(1, 8);
  auto src = pixels(3, 3, 1, 4);
  a.Put(0, 0, 3, 3, src, 3);
  auto before = a.Pix;
  uint64_t gen = a.Generation();
  // Two 7-row cells cannot both fit in 8 rows.
  std::vector<IRect> live{{0, 0, 7, 7}, {0, 0, 7, 7}};
  EXPECT_FALSE(a.Repack(live));
  // Nor can a rectangle outside the atlas.
  std::vector<IRect> outside{{4, 4, 12, 6}};
  EXPECT_FALSE(a.Repack(outside));
  EXPECT_EQ(a.Pix, before);
  EXPECT_EQ(a.Generation(), gen);
}

TEST(Atlas, Reset) {
  Atlas a = NewAtlas(1, 16);
  auto src = pixels(3, 3, 1, 4);
  auto p = a.Alloc(3, 3);
  a.Put(p->first, p->second, 3, 3, src, 3);
  a.AllocTransient(3, 3);
  a.Reset();
  EXPECT_EQ(at(a, 0, 0), 0);
  EXPECT_EQ(a.Generation(), 2u);
  EXPECT_EQ(a.Alloc(3, 3), (XY{0, 0}));
  EXPECT_EQ(a.AllocTransient(3, 3), (XY{0, 12}));
}

}  // namespace
}  // namespace vexo::scene

namespace vexo::scene {
namespace {

// A consumer that mirrors the atlas through the change log, as a GPU texture does.
struct mirror {
  std::vector<uint8_t> pix;
  int64_t w = 0;
  uint64_t gen = 0, version = 0;
  int64_t fullUploads = 0;

  void sync(const Atlas& a) {
    auto c = a.Changes(gen, version);
    if (c.All || a.W != w) {
      pix = a.Pix;
      w = a.W;
      ++fullUploads;
    } else {
      for (const IRect& r : c.Rects) {
        for (int64_t y = r.MinY; y < r.MaxY; ++y) {
          for (int64_t x = r.MinX * a.BPP; x < r.MaxX * a.BPP; ++x) {
            pix[size_t(y * a.W * a.BPP + x)] = a.Pix[size_t(y * a.W * a.BPP + x)];
          }
        }
      }
    }
    gen = a.Generation();
    version = a.Version();
  }
};

// Frames of a text system: permanent glyphs accumulate, transient masks die every frame;
// when a frame does not fit, the atlas grows, or is re-packed with the live cells only. The
// mirror must match the atlas after every step, and cells must keep their pixels.
TEST(Atlas, FrameScenario) {
  Atlas a = NewAtlas(1, 32);
  mirror m;
  m.sync(a);
  struct cell {
    IRect r;
    uint8_t v;
  };
  std::vector<cell> live;
  uint8_t next = 1;
  auto put = [&](std::pair<int64_t, int64_t> at, int64_t w, int64_t h) {
    auto src = pixels(w, h, 1, next);
    a.Put(at.first, at.second, w, h, src, w);
    return cell{{at.first, at.second, at.first + w, at.second + h}, next++};
  };
  auto check = [&](const char* when) {
    m.sync(a);
    ASSERT_EQ(m.pix, a.Pix) << when;
    for (const cell& c : live) {
      for (int64_t y = c.r.MinY; y < c.r.MaxY; ++y) {
        for (int64_t x = c.r.MinX; x < c.r.MaxX; ++x) ASSERT_EQ(at(a, x, y), c.v) << when;
      }
    }
  };
  int grows = 0, repacks = 0;
  for (int frame = 0; frame < 40; ++frame) {
    a.ResetTransient();
    // Two transient masks and a few new glyphs a frame; every fifth frame some glyphs die.
    for (int k = 0; k < 5; ++k) {
      bool transient = k < 2;
      int64_t w = 3 + (frame + k) % 5, h = 4 + (frame * 3 + k) % 6;
      auto at = transient ? a.AllocTransient(w, h) : a.Alloc(w, h);
      if (!at) {
        // Out of room: re-pack the live cells first, grow when that does not help.
        std::vector<IRect> rects;
        for (const cell& c : live) rects.push_back(c.r);
        auto moved = a.Repack(rects);
        ASSERT_TRUE(moved);
        for (size_t i = 0; i < live.size(); ++i) {
          live[i].r = {(*moved)[i].first, (*moved)[i].second,
                       (*moved)[i].first + live[i].r.Dx(), (*moved)[i].second + live[i].r.Dy()};
        }
        ++repacks;
        check("after repack");
        at = transient ? a.AllocTransient(w, h) : a.Alloc(w, h);
        if (!at) {
          ASSERT_TRUE(a.Grow());
          ++grows;
          check("after grow");
          at = transient ? a.AllocTransient(w, h) : a.Alloc(w, h);
        }
        ASSERT_TRUE(at) << "frame " << frame;
      }
      cell c = put(*at, w, h);
      if (!transient) live.push_back(c);
      check("after put");
    }
    if (frame % 5 == 4) {
      live.erase(live.begin(), live.begin() + int64_t(live.size() / 2));
    }
  }
  EXPECT_GT(grows, 0);
  EXPECT_GT(repacks, 0);
  // Most frames synchronised by rectangles, not whole uploads.
  EXPECT_LT(m.fullUploads, 40);
}

}  // namespace
}  // namespace vexo::scene
