#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "vexo/internal/text/testutil_test.h"

namespace vexo::text {
namespace {

const Font* fontOf(fakeSystem& f) {
  return f.sys->Layout(params("a"))->Lines[0].Glyphs[0].Font;
}

MaskPixels square(int64_t n, uint8_t v) { return {n, n, std::vector<uint8_t>(n * n, v)}; }

// Glyphs of 40 x 40 filled with their id: a few fill an atlas, and each cell shows whose it is.
fakeScript bigCells() {
  fakeScript sc;
  sc.image = [](const Font&, uint32_t id, float) {
    bitmap b;
    b.w = b.h = 40;
    b.pix.assign(1600, static_cast<uint8_t>(id));
    return b;
  };
  return sc;
}

TEST(Glyphs, SubpixelPhases) {
  fakeScript sc;
  sc.phases = 4;
  auto f = newFakeSystem(sc);
  const Font* font = fontOf(f);
  f.sys->BeginFrame();
  GlyphImage a = f.sys->Glyph(font, 'a', 1, 10.2f, 0, false);
  GlyphImage b = f.sys->Glyph(font, 'a', 1, 20.2f, 0, false);
  ASSERT_TRUE(a.OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(f.fake->glyphCalls, 1);
  GlyphImage zero = f.sys->Glyph(font, 'a', 1, 10.0f, 0, false);
  GlyphImage carried = f.sys->Glyph(font, 'a', 1, 10.9f, 0, false);
  EXPECT_EQ(carried.Left, zero.Left + 1);
  EXPECT_EQ(carried.X, zero.X);
  EXPECT_EQ(f.fake->glyphCalls, 2);
  EXPECT_EQ(f.sys->Glyph(nullptr, 'a', 1, 0, 0, false).OK, false);

  // One phase, nearest: 3.5 goes to the next pixel.
  fakeScript one;
  auto g = newFakeSystem(one);
  const Font* gf = fontOf(g);
  GlyphImage at3 = g.sys->Glyph(gf, 'a', 1, 3.0f, 0, false);
  EXPECT_EQ(g.sys->Glyph(gf, 'a', 1, 3.5f, 0, false).Left, at3.Left + 1);

  // Without nearest, 7.99 takes the last phase, never a carry.
  fakeScript low;
  low.phases = 4;
  low.nearest = false;
  auto h = newFakeSystem(low);
  const Font* hf = fontOf(h);
  GlyphImage p3 = h.sys->Glyph(hf, 'a', 1, 7.99f, 0, false);
  GlyphImage p3b = h.sys->Glyph(hf, 'a', 1, 1.75f, 0, false);
  EXPECT_EQ(p3, p3b);
  EXPECT_EQ(h.fake->glyphCalls, 1);
}

// A batch answers each glyph as a lookup of its own would, across fonts, shades, phases and a
// missing font, rasterising each distinct image once.
TEST(Glyphs, BatchAgreesWithSingleLookups) {
  fakeScript sc;
  sc.phases = 4;
  auto f = newFakeSystem(sc);
  const Font* a = fontOf(f);
  Params big = params("a");
  big.Style.Size = 30;
  const Font* b = f.sys->Layout(big)->Lines[0].Glyphs[0].Font;
  ASSERT_NE(a, b);
  f.sys->BeginFrame();
  std::vector<GlyphAsk> asks = {{a, 'a', 10.0f, 0}, {a, 'b', 10.3f, 0}, {a, 'a', 20.0f, 0},
                                {b, 'a', 10.0f, 2}, {nullptr, 'a', 1, 0}, {a, 'a', 10.9f, 3},
                                {b, 'a', 10.0f, 2}, {a, 'c', 3.6f, 1}};
  std::vector<GlyphImage> got(asks.size());
  f.sys->Glyphs(asks, 1.5f, false, got);
  const int calls = f.fake->glyphCalls;
  for (size_t i = 0; i < asks.size(); i++) {
    const GlyphAsk& q = asks[i];
    EXPECT_EQ(got[i], f.sys->Glyph(q.Font, q.ID, 1.5f, q.X, q.Shade, false)) << i;
  }
  EXPECT_EQ(f.fake->glyphCalls, calls);
  EXPECT_FALSE(got[4].OK);
  f.sys->EndFrame();
}

// A glyph evicted by making room is drawn again where its new cell is, also when it was looked
// up just before the eviction; the atlases' mark moves on with the eviction, not before.
TEST(Glyphs, EvictedGlyphIsDrawnAgain) {
  auto f = newFakeSystem(bigCells());
  const Font* font = fontOf(f);
  f.sys->BeginFrame();
  const uint64_t first = f.sys->AtlasEpoch();
  ASSERT_TRUE(f.sys->Glyph(font, 7, 1, 0, 0, false).OK);
  f.sys->EndFrame();
  EXPECT_EQ(f.sys->AtlasEpoch(), first);
  f.sys->BeginFrame();
  for (uint32_t id = 100; id < 200 && !f.sys->Full(); id++) f.sys->Glyph(font, id, 1, 0, 0, false);
  ASSERT_TRUE(f.sys->Full());
  const uint64_t epoch = f.sys->AtlasEpoch();
  f.sys->MakeRoom();
  EXPECT_NE(f.sys->AtlasEpoch(), epoch);
  const int calls = f.fake->glyphCalls;
  std::vector<GlyphImage> got(1);
  f.sys->Glyphs(std::vector<GlyphAsk>{{font, 7, 0, 0}}, 1, false, got);
  ASSERT_TRUE(got[0].OK);
  EXPECT_EQ(f.fake->glyphCalls, calls + 1);
  EXPECT_EQ(f.sys->MaskAtlas->Pix[got[0].Y * f.sys->MaskAtlas->W + got[0].X], 7);
  f.sys->EndFrame();
}

TEST(Glyphs, EmptyAndOversizedAreCachedAsNotOK) {
  fakeScript sc;
  sc.image = [](const Font&, uint32_t id, float) {
    bitmap b;
    b.w = 3;
    b.h = id == 'a' ? 2049 : 0;
    b.pix.assign(static_cast<size_t>(b.w * std::max(b.h, 0)), 255);
    return b;
  };
  auto f = newFakeSystem(sc);
  const Font* font = fontOf(f);
  for (int i = 0; i < 2; i++) {
    EXPECT_FALSE(f.sys->Glyph(font, 'a', 1, 0, 0, false).OK);
    EXPECT_FALSE(f.sys->Glyph(font, 'b', 1, 0, 0, false).OK);
  }
  EXPECT_EQ(f.fake->glyphCalls, 2);
  // A bitmap shorter than its size says is refused, not read past its end.
  sc.image = [](const Font&, uint32_t, float) {
    bitmap b;
    b.w = b.h = 8;
    b.pix.assign(10, 255);
    return b;
  };
  auto g = newFakeSystem(sc);
  EXPECT_FALSE(g.sys->Glyph(fontOf(g), 'a', 1, 0, 0, false).OK);
}

TEST(Glyphs, FirstColourGlyphGrowsTheColourAtlas) {
  fakeScript sc;
  sc.image = [](const Font&, uint32_t, float) {
    bitmap b;
    b.w = 30;
    b.h = 20;
    b.color = true;
    b.pix.assign(30 * 20 * 4, 200);
    return b;
  };
  auto f = newFakeSystem(sc);
  EXPECT_EQ(f.sys->ColorAtlas->W, 1);
  GlyphImage g = f.sys->Glyph(fontOf(f), 'a', 1, 0, 0, false);
  ASSERT_TRUE(g.OK);
  EXPECT_TRUE(g.Colored);
  EXPECT_TRUE(g.inColor());
  EXPECT_EQ(f.sys->ColorAtlas->W, 32);
  EXPECT_EQ(f.sys->ColorAtlas->H, 32);
}

TEST(Masks, TransientThenPermanent) {
  auto f = newFakeSystem();
  int draws = 0;
  auto draw = [&] {
    draws++;
    return square(6, 9);
  };
  f.sys->BeginFrame();
  const uint64_t uses = f.sys->TransientUses();
  GlyphImage a = f.sys->Mask(7, draw);
  GlyphImage b = f.sys->Mask(7, draw);
  EXPECT_TRUE(a.OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(f.sys->TransientUses(), uses + 2);
  f.sys->EndFrame();
  f.sys->BeginFrame();
  GlyphImage c = f.sys->Mask(7, draw);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(f.sys->TransientUses(), uses + 2);  // permanent now
  f.sys->EndFrame();
  f.sys->BeginFrame();
  EXPECT_EQ(f.sys->Mask(7, draw), c);
  EXPECT_EQ(draws, 2);
  f.sys->EndFrame();
  EXPECT_FALSE(f.sys->Mask(8, [] { return MaskPixels{}; }).OK);
  EXPECT_FALSE(f.sys->Mask(9, [] { return MaskPixels{4, 4, {1, 2}}; }).OK);

  // Asked for first 9 frames later, a mask is transient again.
  f.sys->BeginFrame();
  f.sys->Mask(11, draw);
  f.sys->EndFrame();
  for (int i = 0; i < 9; i++) {
    f.sys->BeginFrame();
    f.sys->EndFrame();
  }
  f.sys->BeginFrame();
  const uint64_t before = f.sys->TransientUses();
  f.sys->Mask(11, draw);
  EXPECT_EQ(f.sys->TransientUses(), before + 1);
  f.sys->EndFrame();
}

// Drawn after the atlas ran out of room, a mask would be dropped when room is made.
TEST(Masks, OnceFullMasksOfKnownSizeAreCountedNotDrawn) {
  auto f = newFakeSystem();
  int draws = 0;
  auto draw = [&] {
    draws++;
    return square(6, 9);
  };
  f.sys->BeginFrame();
  const GlyphImage kept = f.sys->Mask(1, 6, 6, draw);
  ASSERT_TRUE(kept.OK);
  const int64_t n = f.sys->MaskAtlas->W + 10;
  EXPECT_FALSE(f.sys->Mask(2, n, n, [&] { return square(n, 1); }).OK);
  ASSERT_TRUE(f.sys->Full());
  EXPECT_FALSE(f.sys->Mask(3, 6, 6, draw).OK);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(f.sys->Mask(1, 6, 6, draw), kept);  // what is cached still serves
  f.sys->MakeRoom();
  EXPECT_TRUE(f.sys->Mask(3, 6, 6, draw).OK);
  EXPECT_EQ(draws, 2);
  f.sys->EndFrame();
}

// In the frame's last paint (after two MakeRoom calls) a mask that finds no room in the atlas
// goes to a page of the frame; the next frame starts without pages, and the scenes that hold
// the old ones still read their pixels.
TEST(Masks, PastTheAtlasTheLastPaintDrawsOnPagesOfTheFrame) {
  auto f = newFakeSystem();
  int draws = 0;
  auto draw = [&](uint8_t v, int64_t n = 200) {
    return [&draws, v, n] {
      draws++;
      return square(n, v);
    };
  };
  // The one-lock record of the frame says what the single queries say.
  auto agrees = [&] {
    const FrameState st = f.sys->State();
    EXPECT_EQ(st.Epoch, f.sys->AtlasEpoch());
    EXPECT_EQ(st.TransientUses, f.sys->TransientUses());
    EXPECT_EQ(st.Full, f.sys->Full());
    EXPECT_EQ(st.Paged, !f.sys->MaskPages().empty());
    EXPECT_EQ(st.Joins, f.sys->JoinsGlyphs());
  };
  f.sys->BeginFrame();
  f.sys->MakeRoom();
  f.sys->MakeRoom();
  const GlyphImage inAtlas = f.sys->Mask(1, draw(7));
  ASSERT_TRUE(inAtlas.OK);
  EXPECT_EQ(inAtlas.Page, 0);
  const uint64_t uses = f.sys->TransientUses();
  const GlyphImage paged = f.sys->Mask(2, 200, 200, draw(9));
  ASSERT_TRUE(paged.OK);
  EXPECT_EQ(paged.Page, 1);
  EXPECT_EQ(f.sys->Mask(2, draw(9)), paged);
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(f.sys->TransientUses(), uses + 2) << "a paged mask lives no longer than its frame";
  EXPECT_FALSE(f.sys->Full());
  agrees();
  const auto pages = f.sys->MaskPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->Pix[size_t(paged.Y + 199) * size_t(pages[0]->W) + paged.X + 199], 9);
  // What no page can hold is left out as before.
  EXPECT_FALSE(f.sys->Mask(3, [] { return square(4096, 1); }).OK);
  EXPECT_TRUE(f.sys->Full());
  agrees();
  f.sys->EndFrame();
  f.sys->BeginFrame();
  EXPECT_TRUE(f.sys->MaskPages().empty());
  agrees();
  EXPECT_EQ(pages[0]->Pix[size_t(paged.Y) * size_t(pages[0]->W) + paged.X], 9);
  EXPECT_FALSE(f.sys->Mask(4, 300, 300, draw(5, 300)).OK) << "only the last paint draws on pages";
  f.sys->EndFrame();
}

TEST(Frames, MakeRoomGrowsRepacksAndResets) {
  auto f = newFakeSystem(bigCells());
  const Font* font = fontOf(f);
  f.sys->BeginFrame();
  // 256 x 256 holds 36 cells of 41 x 41.
  int ok = 0;
  for (uint32_t id = 1; id <= 60; id++) ok += f.sys->Glyph(font, id, 1, 0, 0, false).OK;
  EXPECT_LT(ok, 60);
  EXPECT_TRUE(f.sys->Full());
  f.sys->MakeRoom();
  EXPECT_FALSE(f.sys->Full());
  EXPECT_GE(f.sys->MaskAtlas->W * f.sys->MaskAtlas->H, 512 * 256);
  for (uint32_t id = 1; id <= 60; id++) {
    GlyphImage g = f.sys->Glyph(font, id, 1, 0, 0, false);
    ASSERT_TRUE(g.OK) << id;
    // The repacked cell still holds this glyph's pixels.
    EXPECT_EQ(f.sys->MaskAtlas->Pix[g.Y * f.sys->MaskAtlas->W + g.X], id);
  }
  // A second MakeRoom in the frame grows even when the need would fit.
  f.sys->Glyph(font, 999, 1, 0, 0, false);
  const int64_t area = f.sys->MaskAtlas->W * f.sys->MaskAtlas->H;
  f.sys->MakeRoom();
  EXPECT_EQ(f.sys->MaskAtlas->W * f.sys->MaskAtlas->H, area);  // nothing was full
  for (uint32_t id = 1000; id < 1400 && !f.sys->Full(); id++) f.sys->Glyph(font, id, 1, 0, 0, false);
  ASSERT_TRUE(f.sys->Full());
  f.sys->MakeRoom();
  EXPECT_GT(f.sys->MaskAtlas->W * f.sys->MaskAtlas->H, area);
  f.sys->EndFrame();
}

TEST(Frames, EngineWithTooManyFontsFlushes) {
  auto f = newFakeSystem();
  auto l = f.sys->Layout(params("x"));
  const uint64_t g = f.sys->Generation();
  f.fake->script.fontCount = 512;
  f.sys->EndFrame();
  EXPECT_EQ(f.sys->Generation(), g);
  EXPECT_EQ(f.sys->cachedLayouts(), 1);
  f.fake->script.fontCount = 513;
  f.sys->EndFrame();
  EXPECT_EQ(f.sys->Generation(), g + 1);
  EXPECT_EQ(f.sys->cachedLayouts(), 0);
  EXPECT_EQ(f.fake->forgetCalls, 1);
}

TEST(Frames, StubAnswers) {
  auto sys = newStubSystem();
  EXPECT_FALSE(sys->JoinsGlyphs());
  EXPECT_EQ(sys->Baseline(10.5f), 11);
  EXPECT_EQ(sys->TextParams(), scene::TextParams{});
  auto l = sys->Layout(params("a"));
  EXPECT_FALSE(sys->Glyph(l->Lines[0].Glyphs[0].Font, 0, 1, 0, 0, false).OK);
}

TEST(JoinedRuns, SharesAndSums) {
  fakeScript sc;
  sc.join = true;
  sc.image = [](const Font&, uint32_t id, float) {
    bitmap b;
    b.w = b.h = 4;
    b.pix.assign(16, 200);
    if (id == 2) b.pix[0] = 0;  // glyph 2 has no ink in its top-left pixel
    return b;
  };
  auto f = newFakeSystem(sc);
  const Font* font = fontOf(f);
  EXPECT_TRUE(f.sys->JoinsGlyphs());
  GlyphImage a = f.sys->Glyph(font, 1, 1, 0, 0, false);
  GlyphImage b = f.sys->Glyph(font, 2, 1, 0, 0, false);
  EXPECT_FALSE(f.sys->Shares(a, 0, 0, b, 4, 0));  // edges touch only
  EXPECT_TRUE(f.sys->Shares(a, 0, 0, b, 2, 0));
  // Overlap only in b's top-left pixel, which has no coverage.
  EXPECT_FALSE(f.sys->Shares(a, 0, 0, b, 3, 3));
  EXPECT_TRUE(f.sys->Shares(b, 3, 3, a, 0, 0) == false);
  GlyphImage colour = a;
  colour.Colored = true;
  EXPECT_FALSE(f.sys->Shares(colour, 0, 0, b, 0, 0));

  const uint32_t ids[] = {1, 1};
  const float xs[] = {0, 2};
  GlyphImage run = f.sys->GlyphRun(font, ids, xs, 1, 0, false);
  ASSERT_TRUE(run.OK);
  EXPECT_EQ(run.W, 6);
  const auto& at = *f.sys->MaskAtlas;
  EXPECT_EQ(at.Pix[run.Y * at.W + run.X + 1], 200);
  EXPECT_EQ(at.Pix[run.Y * at.W + run.X + 2], 255);  // 200 + 200 capped
  EXPECT_EQ(f.sys->GlyphRun(font, ids, xs, 1, 0, false), run);
  const float one[] = {0};
  EXPECT_FALSE(f.sys->GlyphRun(font, ids, one, 1, 0, false).OK);
  EXPECT_FALSE(f.sys->GlyphRun(font, {}, {}, 1, 0, false).OK);
}

TEST(Frames, ThreadsTakeTurnsAtWindowFrames) {
  // Window frames of two threads take turns, so each one's transient masks stay its own until
  // its end; offscreen frames of two more threads run beside them in atlases of their own.
  auto f = newFakeSystem();
  const Font* font = fontOf(f);
  std::atomic<int> bad{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; t++) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < 50; i++) {
        TextFrame frame(*f.sys, t % 2 ? FrameKind::Offscreen : FrameKind::Window);
        const uint8_t v = static_cast<uint8_t>(t * 50 + i + 1);
        GlyphImage m = f.sys->Mask(1000 + t * 1000 + i, [&] { return square(5, v); });
        f.sys->Glyph(font, 'a' + t, 1, i * 0.25f, 0, false);
        f.sys->Layout(params(std::string(1 + i % 7, 'a' + t)));
        if (f.sys->Full()) f.sys->MakeRoom();
        // Still this frame's pixels at its end.
        const scene::Atlas& at = *frame.MaskAtlas();
        if (m.OK && at.Pix[m.Y * at.W + m.X] != v) bad++;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(f.sys->frameNumber(), 100u);
}

// What cover previews and exports do: the UI thread holds its window frame open while it waits
// for a worker's offscreen render. The render neither waits for the window frame nor resets,
// evicts or moves anything the window frame drew.
TEST(Frames, WindowFrameWaitsForOffscreenRender) {
  auto f = newFakeSystem();
  const Font* font = fontOf(f);
  TextFrame ui(*f.sys);
  EXPECT_EQ(ui.MaskAtlas(), f.sys->MaskAtlas);
  const GlyphImage glyph = f.sys->Glyph(font, 'a', 1, 0, 0, false);
  const GlyphImage mask = f.sys->Mask(1, [] { return square(6, 77); });
  ASSERT_TRUE(glyph.OK && mask.OK);
  const int calls = f.fake->glyphCalls;
  const int64_t uiWidth = f.sys->MaskAtlas->W;

  auto offscreen = [&](uint8_t v, GlyphImage& out, std::shared_ptr<scene::Atlas>& atlas) {
    std::thread worker([&] {
      TextFrame frame(*f.sys, FrameKind::Offscreen);
      atlas = frame.MaskAtlas();
      f.sys->Glyph(font, 'a', 1, 0, 0, false);
      // Runs out of room and makes room twice: resets transient shelves, evicts and grows.
      out = f.sys->Mask(2, [&] { return square(6, v); });
      for (uint64_t hash : {3, 4}) {
        const int64_t n = atlas->W + 10;
        EXPECT_FALSE(f.sys->Mask(hash, [&] { return square(n, 1); }).OK);
        ASSERT_TRUE(f.sys->Full());
        f.sys->MakeRoom();
      }
      out = f.sys->Mask(2, [&] { return square(6, v); });
      EXPECT_EQ(atlas->Pix[out.Y * atlas->W + out.X], v);
    });
    worker.join();
  };
  GlyphImage first, second;
  std::shared_ptr<scene::Atlas> firstAtlas, secondAtlas;
  offscreen(5, first, firstAtlas);
  EXPECT_NE(firstAtlas, f.sys->MaskAtlas);
  EXPECT_GT(firstAtlas->W, 256);
  EXPECT_EQ(f.fake->glyphCalls, calls + 1);  // rasterised again for its own atlas

  // The window frame's cells and caches are as it left them.
  EXPECT_EQ(f.sys->MaskAtlas->W, uiWidth);
  EXPECT_EQ(f.sys->MaskAtlas->Pix[mask.Y * uiWidth + mask.X], 77);
  EXPECT_EQ(f.sys->Mask(1, [] { return square(6, 0); }), mask);
  EXPECT_EQ(f.sys->Glyph(font, 'a', 1, 0, 0, false), glyph);
  EXPECT_FALSE(f.sys->Full());

  // A later offscreen frame reuses the ended one's atlases and glyphs.
  offscreen(6, second, secondAtlas);
  EXPECT_EQ(secondAtlas, firstAtlas);
  EXPECT_EQ(f.fake->glyphCalls, calls + 1);
}

TEST(Frames, NestedAndScopedFrames) {
  auto f = newFakeSystem();
  const uint64_t start = f.sys->frameNumber();
  {
    TextFrame outer(*f.sys);
    const GlyphImage m1 = f.sys->Mask(1, [] { return square(4, 11); });
    {
      // A nested window frame neither starts nor ends the frame: transient cells stay taken.
      TextFrame inner(*f.sys);
    }
    EXPECT_EQ(f.sys->frameNumber(), start);
    const GlyphImage m2 = f.sys->Mask(2, [] { return square(4, 22); });
    EXPECT_NE(std::pair(m1.X, m1.Y), std::pair(m2.X, m2.Y));
    EXPECT_EQ(f.sys->MaskAtlas->Pix[m1.Y * f.sys->MaskAtlas->W + m1.X], 11);
    // An offscreen frame inside a window frame draws elsewhere and hands the thread back.
    {
      TextFrame off(*f.sys, FrameKind::Offscreen);
      EXPECT_NE(off.MaskAtlas(), f.sys->MaskAtlas);
      EXPECT_EQ(f.sys->FrameAtlases().first, off.MaskAtlas());
    }
    EXPECT_EQ(f.sys->FrameAtlases().first, f.sys->MaskAtlas);
    EXPECT_EQ(f.sys->frameNumber(), start);
  }
  EXPECT_EQ(f.sys->frameNumber(), start + 1);

  // A frame left by an exception still ends, so another thread's frame can begin.
  try {
    TextFrame frame(*f.sys);
    throw std::runtime_error("paint failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(f.sys->frameNumber(), start + 2);
  std::thread([&] { TextFrame other(*f.sys); }).join();
  EXPECT_EQ(f.sys->frameNumber(), start + 3);
}

}  // namespace
}  // namespace vexo::text
