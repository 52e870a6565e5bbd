// Animated pictures against ImageMagick's composed frames and gifsicle's loop counts and delays,
// committed with their fixtures by tools/gif-oracle/make.py.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "internal/cards/gif.h"
#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"

namespace plenith::cards {
namespace {

// One string per pixel row, eight hex digits a pixel, so opaque red reads ff0000ff. Transparent
// pixels are all written as zeros, because the colour stored behind zero alpha is invisible and
// must not make rows differ.
std::vector<std::string> rows(const vexo::image::RGBA& c) {
  std::vector<std::string> out;
  for (int64_t y = 0; y < c.Height; ++y) {
    std::string row;
    for (int64_t x = 0; x < c.Width; ++x) {
      const uint8_t* p = &c.Pix[size_t((y * c.Width + x) * 4)];
      row += p[3] == 0 ? "00000000" : fmt::format("{:02x}{:02x}{:02x}{:02x}", p[0], p[1], p[2], p[3]);
    }
    out.push_back(row);
  }
  return out;
}

TEST(GIFOracleTest, ComposedFramesLoopsAndDelays) {
  auto dir = vexo::base::SourcePath("internal/cards/testdata/gif");
  int fixtures = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".gif") continue;
    std::string name = e.path().stem().string();
    auto bytes = vexo::base::ReadFile(e.path().string());
    auto answer = vexo::base::ReadFile((e.path().parent_path() / (name + ".json")).string());
    ASSERT_TRUE(bytes && answer) << name;
    auto want = vexo::base::json::Parse(*answer);
    ASSERT_TRUE(want) << name;
    auto a = decodeGIF(*bytes);
    ASSERT_TRUE(a) << name;
    const auto* loop = want->Find("loop");
    // A null loop count means the file names none, which the decoder reports as -1.
    EXPECT_EQ(a->gif.LoopCount, loop->IsNull() ? -1 : *loop->Int64()) << name;
    const auto& delays = want->Find("delays")->Elements();
    ASSERT_EQ(delays.size(), a->gif.Frames.size()) << name;
    const auto& frames = want->Find("frames")->Elements();
    const auto* differs = want->Find("differs");
    for (size_t k = 0; k < frames.size(); ++k) {
      // Compares the delay as stored in the frame; the longer time given to delays below 2 goes
      // into the animation's end times alone.
      EXPECT_EQ(a->gif.Frames[k].Delay, *delays[k].Int64()) << name << " frame " << k;
      std::vector<std::string> expected;
      for (const auto& r : frames[k].Elements()) expected.emplace_back(*r.String());
      // Frames are composed in ascending order within pass 0, so each step after the first
      // disposes of the previous frame and draws one more over the same canvas. Frame 0 is already
      // there from decodeGIF.
      a->compose(int64_t(k), 0);
      // Frames listed here are expected to disagree with the reference, and the test fails if one
      // starts to match.
      if (differs->Find(std::to_string(k))) {
        EXPECT_NE(rows(a->canvas), expected) << name << " frame " << k << " was to differ";
      } else {
        EXPECT_EQ(rows(a->canvas), expected) << name << " frame " << k;
      }
    }
    ++fixtures;
  }
  // Guards against an empty or incomplete directory, where the loop would pass without checking
  // everything.
  EXPECT_EQ(fixtures, 5);
}

}  // namespace
}  // namespace plenith::cards
