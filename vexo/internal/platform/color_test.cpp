/*
 * Checks colour parsing through its public functions: tables of accepted and rejected strings for
 * ParseColor, then single numbers and light-dark pairs. The expected messages are compared in
 * full, so a change of wording or of the quoted text fails here.
 */
#include "vexo/internal/platform/color.h"

#include <gtest/gtest.h>

namespace vexo::platform {
namespace {

TEST(ColorTest, Parses) {
  struct Case {
    const char* text;
    Color want;
  };
  // The rows cover trimming, case folding, digit doubling, both separator styles and clamping: 300
  // becomes 255 and -5 becomes 0. Rounding shows in 2.5, which gives 3.
  const Case cases[] = {
      {"transparent", {0, 0, 0, 0}},
      {" Transparent ", {0, 0, 0, 0}},
      {"#FFF", {255, 255, 255, 255}},
      {"#0008", {0, 0, 0, 136}},
      {"#3a6b9c", {58, 107, 156, 255}},
      {"#3a6b9c80", {58, 107, 156, 128}},
      {"rgb(255, 0, 0)", {255, 0, 0, 255}},
      {"rgba(255,0,0,0.5)", {255, 0, 0, 128}},
      {"rgb(100% 50% 0% / 25%)", {255, 128, 0, 64}},
      {"rgb(300, -5, 20)", {255, 0, 20, 255}},
      {"RGB(1e2, 2.5, +3)", {100, 3, 3, 255}},
      {"rgb(10 20 30 / 1e9)", {10, 20, 30, 255}},
  };
  for (const auto& c : cases) {
    auto got = ParseColor(c.text);
    // Stops the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ColorTest, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages quote the trimmed, lower-cased text, so " Red " is reported as "red". "#ggg" has a
  // valid length and fails on its digits, while "#12345" fails on length alone.
  const Case cases[] = {
      {"#12345", "vexo: invalid color \"#12345\""},
      {"#ggg", "vexo: invalid color \"#ggg\""},
      {"#", "vexo: invalid color \"#\""},
      {"rgb(1,2)", "vexo: invalid color \"rgb(1,2)\""},
      {"rgb(1,2,3,4,5)", "vexo: invalid color \"rgb(1,2,3,4,5)\""},
      {"rgb 1,2,3", "vexo: invalid color \"rgb 1,2,3\""},
      {"rgb)1,2,3(", "vexo: invalid color \"rgb)1,2,3(\""},
      {" Red ", "vexo: invalid color \"red\""},
      {"rgb(nan, 0, 0)", "vexo: invalid color \"rgb(nan, 0, 0)\""},
      {"rgb(x, 0, 0)", "vexo: invalid color \"rgb(x, 0, 0)\""},
      {"#12\n", "vexo: invalid color \"#12\""},
  };
  for (const auto& c : cases) {
    auto got = ParseColor(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

TEST(ColorTest, Component) {
  EXPECT_EQ(*ColorComponent("127.5", false), 128);
  EXPECT_EQ(*ColorComponent("0.5", true), 128);
  EXPECT_EQ(*ColorComponent("50%", true), 128);
  // Too large for a double, yet accepted: it becomes minus infinity and clamps to 0.
  EXPECT_EQ(*ColorComponent("-1e999", false), 0);
  EXPECT_FALSE(ColorComponent("", false));
  // Removing the percent sign leaves no number to read.
  EXPECT_FALSE(ColorComponent("%", false));
  EXPECT_FALSE(ColorComponent("1.5.2", false));
}

TEST(ColorTest, Background) {
  // The commas inside rgb(…) must not split the pair.
  auto pair = ParseBackground("light-dark(#fff, rgb(0, 0, 0))");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->Light, (Color{255, 255, 255, 255}));
  EXPECT_EQ(pair->Dark, (Color{0, 0, 0, 255}));
  auto single = ParseBackground("#102030");
  EXPECT_EQ(single->Light, single->Dark);
  // Malformed pairs are quoted exactly as written, including the capitals here and the leading
  // space below.
  EXPECT_EQ(ParseBackground("Light-Dark(#fff)").error().Message(),
            "vexo: invalid color \"Light-Dark(#fff)\"");
  EXPECT_EQ(ParseBackground(" light-dark(#fff, #000").error().Message(),
            "vexo: invalid color \" light-dark(#fff, #000\"");
  EXPECT_EQ(ParseBackground("light-dark(").error().Message(), "vexo: invalid color \"light-dark(\"");
  // A plain colour fails inside ParseColor, so its message has the lower-cased text.
  EXPECT_EQ(ParseBackground("Red").error().Message(), "vexo: invalid color \"red\"");
}

}  // namespace
}  // namespace vexo::platform
