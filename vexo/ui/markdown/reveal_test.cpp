// The streaming reveal: pace, floor and catch-up, the 100 ms gap rule, unit ends, the fade in
// sixteenths, and the frames a view asks for while revealing.
#include <gtest/gtest.h>

#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using namespace std::chrono_literals;
using detail::revealState;

TEST(RevealTest, RateFloorAndCatchUp) {
  const Reveal chars{.Unit = RevealCharacters};
  revealState r;
  const std::string backlog(1000, 'x');
  r.step(0ns, "", true, chars);
  // 1,000 bytes waiting: 4,000 bytes a second, 64 in the first 16 ms step.
  auto [shown, revealing] = r.step(16ms, backlog, true, chars);
  EXPECT_EQ(shown, 64);
  EXPECT_TRUE(revealing);
  // 20 bytes waiting: the floor of 240 a second, 3.84 bytes per 16 ms, the fraction carried.
  revealState f;
  f.step(0ns, "", true, chars);
  EXPECT_EQ(f.step(16ms, std::string(20, 'x'), true, chars).first, 3);
  EXPECT_EQ(f.step(32ms, std::string(20, 'x'), true, chars).first, 7);
  // A gap of more than 100 ms counts as 16 ms: no burst after a hidden window.
  EXPECT_EQ(f.step(2s, std::string(20, 'x'), true, chars).first, 11);
  // The stream ends: the rest is still paced, then everything shows and revealing stops.
  int64_t at = 11;
  std::chrono::nanoseconds t = 2s;
  bool more = true;
  for (int i = 0; i < 100 && more; i++) {
    t += 16ms;
    std::tie(at, more) = f.step(t, std::string(20, 'x'), false, chars);
  }
  EXPECT_EQ(at, 20);
  EXPECT_FALSE(more);
  EXPECT_FALSE(f.step(t + 16ms, std::string(20, 'x'), false, chars).second);
  EXPECT_FALSE(f.revealing);
}

TEST(RevealTest, AllAndEditsShowAtOnce) {
  revealState r;
  const Reveal all{.Unit = RevealAll};
  EXPECT_EQ(r.step(16ms, "a piece", true, all), std::make_pair(int64_t(7), false));
  EXPECT_TRUE(r.marks.empty());
  revealState w;
  w.step(0ns, "", true, Reveal{});
  w.step(16ms, "hello world and more", true, Reveal{});
  ASSERT_GT(w.shown, 0);
  EXPECT_EQ(w.step(32ms, "HELLO world and more", true, Reveal{}).first, 20);  // edited where visible
}

TEST(RevealTest, UnitEnds) {
  using detail::snap;
  using detail::unitEnd;
  EXPECT_EQ(unitEnd("One. Two", 0, 8, RevealSentences), 5);
  EXPECT_EQ(unitEnd("One. Two", 5, 8, RevealSentences), -1);
  EXPECT_EQ(unitEnd("Yes!) Next", 0, 10, RevealSentences), 6);
  EXPECT_EQ(unitEnd("a\u3002b", 0, 5, RevealSentences), 4);
  EXPECT_EQ(unitEnd("3.14 is pi", 0, 10, RevealSentences), -1);
  EXPECT_EQ(unitEnd("ab\ncd", 0, 5, RevealLines), 3);
  EXPECT_EQ(unitEnd("ab\n\ncd", 0, 6, RevealParagraphs), 4);
  EXPECT_EQ(unitEnd("ab\ncd", 0, 5, RevealWords), -1);
  EXPECT_EQ(snap("hello world", 2, 11, RevealWords), 6);
  EXPECT_EQ(snap("hello world", 7, 11, RevealWords), 11);
  EXPECT_EQ(snap("\u65E5\u672C\u8A9E", 1, 9, RevealWords), 3);  // ideographs one at a time
  EXPECT_EQ(snap("\u65E5\u672C\u8A9E", 3, 9, RevealWords), 6);
  EXPECT_EQ(snap("a\u00E9b", 2, 4, RevealCharacters), 3);  // never inside a character
  EXPECT_EQ(snap("One. Two", 1, 8, RevealSentences), 5);
}

TEST(RevealTest, SentencesWaitForTheirEnd) {
  const Reveal sentences{.Unit = RevealSentences};
  revealState r;
  r.step(0ns, "", true, sentences);
  int64_t shown = 0;
  for (std::chrono::nanoseconds t = 16ms; t < 1s; t += 16ms) shown = r.step(t, "One. Two", true, sentences).first;
  EXPECT_EQ(shown, 5);
  for (std::chrono::nanoseconds t = 1s; t < 2s; t += 16ms) shown = r.step(t, "One. Two", false, sentences).first;
  EXPECT_EQ(shown, 8);
}

TEST(RevealTest, FadeInSixteenths) {
  revealState r;
  r.marks = {{0, 0ns}, {10, 150ms}};
  const Reveal def;
  auto f = r.fadeAt(150ms, false, def);
  ASSERT_TRUE(f);
  EXPECT_EQ(f(12), 0.0f);     // shown this frame
  EXPECT_EQ(f(3), 14 / 16.0f);  // halfway through 300 ms
  f = r.fadeAt(300ms, false, def);
  ASSERT_TRUE(f);
  EXPECT_EQ(r.marks.size(), 1u);  // the first mark is 300 ms old
  EXPECT_EQ(f(3), 1.0f);
  EXPECT_FALSE(r.fadeAt(450ms, false, def));
  EXPECT_TRUE(r.marks.empty());
  r.marks = {{0, 0ns}};
  EXPECT_FALSE(r.fadeAt(10ms, true, def));  // reduce motion
  r.marks = {{0, 0ns}};
  EXPECT_FALSE(r.fadeAt(10ms, false, Reveal{.Fade = -1ns}));
}

TEST(RevealTest, TheViewPacesAndStopsAskingForFrames) {
  testing::viewFixture f("");
  f.streaming = true;
  f.source = std::string(200, 'a') + " end";
  f.frame();
  const std::string full = f.source;
  EXPECT_LT(f.st->doc->Source().size(), full.size());
  EXPECT_TRUE(f.st->doc->Streaming());
  f.streaming = false;
  for (int i = 0; i < 200 && f.st->doc->Source().size() < full.size(); i++) {
    f.t->Advance(16ms);
    f.frame();
  }
  EXPECT_EQ(f.st->doc->Source(), full);
  for (int i = 0; i < 40; i++) {
    f.t->Advance(16ms);
    f.frame();
  }
  EXPECT_FALSE(f.st->doc->Streaming());
  f.t->Host().requested = false;
  f.t->Advance(16ms);
  f.t->Frame();
  EXPECT_FALSE(f.t->Host().requested);
}

}  // namespace
}  // namespace vexo::ui::markdown
