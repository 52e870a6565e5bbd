#include "vexo/internal/text/system.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "vexo/internal/text/testutil_test.h"

namespace vexo::text {
namespace {

TEST(Cache, EqualRequestsShareALayout) {
  auto sys = newStubSystem();
  Params p = params("hello");
  auto a = sys->Layout(p);
  auto b = sys->Layout(p);
  EXPECT_EQ(a, b);
  EXPECT_EQ(sys->LayoutsMade(), 1u);
  // OpticalScale only distinguishes the keys.
  p.Style.OpticalScale = 2;
  auto c = sys->Layout(p);
  EXPECT_NE(a, c);
  EXPECT_EQ(sys->cachedLayouts(), 2);
  EXPECT_EQ(c->Width, a->Width);
  // Shape never touches the cache but counts.
  EXPECT_NE(sys->Shape(p).get(), c.get());
  EXPECT_EQ(sys->LayoutsMade(), 3u);
  // A NaN width finds its own entry again instead of piling up copies.
  p.Width = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(sys->Layout(p), sys->Layout(p));
  EXPECT_EQ(sys->cachedLayouts(), 3);
}

TEST(Cache, OldLayoutsLeaveAtTheEndOfAFrame) {
  auto sys = newStubSystem();
  auto first = sys->Layout(params("old"));
  for (int i = 0; i < 240; i++) sys->EndFrame();
  EXPECT_EQ(sys->cachedLayouts(), 1);
  sys->EndFrame();
  EXPECT_EQ(sys->cachedLayouts(), 0);
  // A caller that still holds the layout keeps it intact.
  EXPECT_EQ(first->Lines.size(), 1u);
}

TEST(Cache, ByteLimits) {
  auto sys = newStubSystem();
  // About 141 bytes per rune: 250,000 runes are more than 32 MiB and never cached.
  Params huge = params(std::string(250000, 'a'));
  auto a = sys->Layout(huge);
  EXPECT_GT(layoutBytes(*a), 32 << 20);
  EXPECT_NE(sys->Layout(huge), a);
  EXPECT_EQ(sys->cachedLayouts(), 0);
  EXPECT_EQ(sys->LayoutsMade(), 2u);

  // Layouts of about 20 MiB are admitted while room is found; a fourth would need the room
  // of layouts used in the last 8 frames and is returned uncached.
  for (char c : {'a', 'b', 'c'}) sys->Layout(params(std::string(150000, c)));
  EXPECT_EQ(sys->cachedLayouts(), 3);
  auto d = sys->Layout(params(std::string(150000, 'd')));
  EXPECT_GT(layoutBytes(*d), 8 << 20);
  EXPECT_EQ(sys->cachedLayouts(), 3);

  // A small request evicts even recent layouts when 64 MiB would be exceeded.
  sys->Layout(params(std::string(30000, 'e')));
  EXPECT_LE(sys->cachedBytes(), 64 << 20);
  EXPECT_EQ(sys->cachedLayouts(), 3);
}

TEST(System, LanguageAndGeneration) {
  auto sys = newStubSystem();
  auto a = sys->Layout(params("x"));
  const uint64_t g = sys->Generation();
  sys->SetLanguage("");
  EXPECT_EQ(sys->Generation(), g);
  EXPECT_EQ(sys->Layout(params("x")), a);
  sys->SetLanguage("de");
  EXPECT_EQ(sys->Language(), "de");
  EXPECT_EQ(sys->Generation(), g + 1);
  EXPECT_NE(sys->Layout(params("x")), a);
  // Neither engine takes a UI family or rendering settings: nothing is flushed.
  sys->SetUIFamily("Segoe UI");
  sys->SetFontRendering("a", "b", "c");
  EXPECT_EQ(sys->Generation(), g + 1);
}

TEST(System, EnginesThatTakeSettings) {
  struct taker : fakeEngine, uiFamilySetter, fontRenderer {
    std::string family, rendering;
    void setUIFamily(const std::string& f) override { family = f; }
    void setFontRendering(const std::string& a, const std::string& b,
                          const std::string& c) override {
      rendering = a + b + c;
    }
  };
  auto* e = new taker;
  System sys([e] { return std::unique_ptr<engine>(e); });
  // Settings stored before the engine exists reach it when it is made.
  sys.SetUIFamily("Segoe UI");
  sys.SetFontRendering("x", "y", "z");
  auto l = sys.Layout(params("a"));
  EXPECT_EQ(e->family, "Segoe UI");
  EXPECT_EQ(e->rendering, "xyz");
  const uint64_t g = sys.Generation();
  sys.SetUIFamily("Segoe UI");
  EXPECT_EQ(sys.Generation(), g);
  sys.SetUIFamily("Inter");
  EXPECT_EQ(e->family, "Inter");
  EXPECT_EQ(sys.Generation(), g + 1);
  EXPECT_NE(sys.Layout(params("a")), l);
  sys.SetFontRendering("x", "y", "w");
  EXPECT_EQ(sys.Generation(), g + 2);
  EXPECT_EQ(e->rendering, "xyw");
}

TEST(System, SharedIsOneSystem) {
  std::vector<System*> seen(4);
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; i++) ts.emplace_back([&, i] { seen[i] = &Shared(); });
  for (auto& t : ts) t.join();
  for (System* s : seen) EXPECT_EQ(s, seen[0]);
  Shared().Preload();
  auto l = Shared().Layout(params("ab"));
  if (newPlatformEngine()) {
    // The platform engine's glyphs are real ones.
    ASSERT_EQ(l->Lines[0].Glyphs.size(), 2u);
    EXPECT_NE(l->Lines[0].Glyphs[0].ID, 0u);
  } else {
    EXPECT_EQ(l->Lines[0].Width, 20);  // the stub engine stands in
  }
}

// Baselines take no lock: threads that ask for them while others make the engine and lay out
// get the engine's baselines (run under ThreadSanitizer too).
TEST(System, BaselinesFromManyThreadsWhileTheEngineIsMade) {
  System sys([] { return std::unique_ptr<engine>(new fakeEngine); });
  std::vector<std::thread> ts;
  std::vector<int> wrong(4, 0);
  for (int i = 0; i < 4; i++) {
    ts.emplace_back([&, i] {
      for (int k = 0; k < 200; k++) {
        if (i % 2 == 0) sys.Layout(params(std::string(size_t(1 + k % 5), 'a')));
        float y = float(k) + 0.25f * float(i);
        if (sys.Baseline(y) != std::round(y)) wrong[size_t(i)]++;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The inline baseline rounds halves away from zero to the bit, -0, the float edges and
// non-finite values included, over a sweep of every 4099th float as well. The reference is
// worked in double, where |y| + 0.5 cannot round up to the next whole number: the Windows C
// runtime's roundf does, and gives 1 for the float just under 0.5.
TEST(System, BaselinesRoundHalvesAwayFromZero) {
  auto same = [](float y) {
    const double d = y;
    const float b = std::isfinite(d) && std::fabs(d) < 8388608.0
                        ? float(std::copysign(std::floor(std::fabs(d) + 0.5), d))
                        : y;
    float a = System::Baseline(y);
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b));
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (float y : {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 0.3f,
                  -0.3f, 1e-45f, -1e-45f, 8388607.5f, -8388607.5f, 8388608.0f, 16777215.0f,
                  std::numeric_limits<float>::max(), -inf, inf,
                  std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_TRUE(same(y)) << y;
  }
  int wrong = 0;
  for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 4099) wrong += !same(std::bit_cast<float>(uint32_t(b)));
  EXPECT_EQ(wrong, 0);
}

// A system without a factory takes the platform's engine; only when there is none does it log,
// once, and lay out with the stub.
TEST(System, PlatformEngineOrOneLogLine) {
  ::testing::internal::CaptureStderr();
  System sys;
  auto l = sys.Layout(params("ab"));
  sys.Layout(params("cd"));
  sys.Metrics(Style{});
  const std::string err = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = 0; (at = err.find("text will not show", at)) != std::string::npos; at++) lines++;
  if (newPlatformEngine()) {
    EXPECT_EQ(err, "");
    EXPECT_NE(l->Lines[0].Glyphs[0].ID, 0u);
  } else {
    EXPECT_EQ(lines, 1u) << err;
    EXPECT_EQ(l->Lines[0].Width, 20);
  }
}

TEST(System, MetricsAndFonts) {
  auto f = newFakeSystem();
  Style s;
  s.Family = "missing";
  EXPECT_EQ(f.sys->Metrics(s), (FontMetrics{11.2f, 2.8f, 14}));
  s.LineHeight = 1.5f;
  EXPECT_EQ(f.sys->Metrics(s).LineHeight, 21);
  Style t;
  t.Size = 10;
  EXPECT_EQ(f.sys->Metrics(t), (FontMetrics{8, 2, 10}));
}

TEST(System, FontFamiliesAndRegistration) {
  auto f = newFakeSystem();
  f.fake->families = {{"Inter", false, false}, {"inter", true, false}};
  f.fake->system = {{"Arial", false, false}, {"inter", false, false}, {"", true, false},
                    {"arial", true, false}};
  auto got = f.sys->FontFamilies();
  EXPECT_EQ(got, (std::vector<FontFamily>{{"Inter", true, true}, {"Arial", true, false}}));

  auto l = f.sys->Layout(params("x"));
  const uint64_t g = f.sys->Generation();
  ASSERT_TRUE(f.sys->RegisterFont(std::vector<uint8_t>{1, 2}, "Brand"));
  EXPECT_EQ(f.sys->Generation(), g + 1);
  EXPECT_NE(f.sys->Layout(params("x")), l);
  EXPECT_EQ(f.sys->FontFamilies().front().Name, "Brand");
  auto bad = f.sys->RegisterFont({}, "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(f.sys->Generation(), g + 1);

  auto stub = newStubSystem();
  auto r = stub->RegisterFont(std::vector<uint8_t>{1}, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexo: this system has no text engine to add fonts to");
  EXPECT_TRUE(stub->FontFamilies().empty());
}

TEST(Decorate, RangesShiftsAndThickness) {
  fakeScript sc;
  sc.strokes = {{0, 10, 10.2f, 11.4f}};
  auto f = newFakeSystem(sc);
  Params p = params("abcde");
  Span s;
  s.End = 2;
  s.BaselineShift = 4;
  p.Spans = EncodeSpans({s});
  auto l = f.sys->Layout(p);
  auto got = f.sys->Decorate(l.get(), 0, -3, 100, 0, 0, 1, Underline, 0);
  EXPECT_EQ(got, sc.strokes);
  EXPECT_EQ(f.fake->lastDecoration.i, 0);
  EXPECT_EQ(f.fake->lastDecoration.j, 5);
  EXPECT_EQ(f.fake->lastDecoration.shift, 4);
  f.sys->Decorate(l.get(), 0, 3, 5, 0, 0, 1, Underline, 0);
  EXPECT_EQ(f.fake->lastDecoration.shift, 0);

  const int calls = f.fake->decorateCalls;
  EXPECT_TRUE(f.sys->Decorate(l.get(), 0, 2, 2, 0, 0, 1, Underline, 0).empty());
  EXPECT_TRUE(f.sys->Decorate(l.get(), 1, 0, 2, 0, 0, 1, Underline, 0).empty());
  EXPECT_TRUE(f.sys->Decorate(nullptr, 0, 0, 2, 0, 0, 1, Underline, 0).empty());
  EXPECT_EQ(f.fake->decorateCalls, calls);

  EXPECT_EQ(f.sys->Decorate(l.get(), 0, 0, 5, 0, 0, 1, Strikethrough, 2)[0],
            (Stroke{0, 10, 10, 12}));
  auto thin = f.sys->Decorate(l.get(), 0, 0, 5, 0, 0, 1, Underline, 0.3f)[0];
  EXPECT_EQ(thin.Bottom - thin.Top, 1);
  auto wide = f.sys->Decorate(l.get(), 0, 0, 5, 0, 0, 2, Underline, 1.5f)[0];
  EXPECT_EQ(wide.Bottom - wide.Top, 3);

  auto stub = newStubSystem();
  auto sl = stub->Layout(params("abc"));
  EXPECT_TRUE(stub->Decorate(sl.get(), 0, 0, 3, 0, 0, 1, Underline, 2).empty());
}

}  // namespace
}  // namespace vexo::text
