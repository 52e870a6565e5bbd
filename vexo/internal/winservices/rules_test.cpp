/*
 * Checks the rules with tables of inputs and wanted results, needing no window, registry or
 * network. The rows go through EXPECT, so a failing one does not stop those after it. Literals
 * with NULs inside carry an explicit length, because without it they would end at the first NUL.
 */
#include "vexo/internal/winservices/rules.h"

#include <gtest/gtest.h>

namespace vexo::winservices {
namespace {

// Monitors left of or above the primary have negative pixels: they round toward minus
// infinity, one DIP further out than truncation would put them.
TEST(DIPTest, PixelsToDIPsRoundHalfUpAndFloorNegatives) {
  // 3 at 192 is 1.5 DIP and rounds up: (288 + 96) / 192 = 2. For -1919 at 144 the sum is -184152,
  // and -1278.8 floors to -1279.
  struct Case {
    int64_t v, dpi, want;
  } cases[] = {
      {2560, 144, 1707}, {-1920, 144, -1280}, {-1919, 144, -1279}, {0, 144, 0},
      {1, 144, 1},       {-1, 144, -1},       {100, 96, 100},      {-100, 96, -100},
      {150, 120, 120},   {-150, 120, -120},   {7, 0, 7},           {3, 192, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(ToDIP(c.v, c.dpi), c.want) << c.v << " at " << c.dpi;
  // Starting from DIPs loses nothing, as a pixel at 144 DPI is finer than a DIP. -1 becomes -96 /
  // 96 = -1 pixel, then -24 / 144 floors back to -1, where truncation would give 0.
  for (int64_t v : {-3000, -1281, -1, 0, 1, 1707}) EXPECT_EQ(ToDIP(ToPx(v, 144), 144), v) << v;
  EXPECT_EQ(EdgesToDIP(-1920, -1080, 0, 0, 144), (platform::Rect{-1280, -720, 1280, 720}));
  // The width is 2560 pixels converted alone; the right edge would give 3413 and leave 1706.
  EXPECT_EQ(EdgesToDIP(2560, 0, 5120, 1400, 144), (platform::Rect{1707, 0, 1707, 933}));
}

TEST(RegionTest, WeekAndClockFromLocaleTexts) {
  // "06" reads as 6 and wraps to 0, while "106" is refused by its length before a digit is read.
  struct Day {
    std::string_view text;
    int64_t want;
  } days[] = {{"0", 1}, {"5", 6}, {"6", 0}, {"7", -1}, {"", -1}, {"x", -1}, {"-1", -1}, {"06", 0},
              {"106", -1}};
  for (const auto& d : days) EXPECT_EQ(FirstWeekday(d.text), d.want) << d.text;
  // In 'o''clock' the doubled quote closes and reopens the quoting, so the h after it decides.
  struct Clock {
    std::string_view pattern;
    int64_t want;
  } clocks[] = {{"HH:mm:ss", 24},      {"h:mm:ss tt", 12}, {"'h' H:mm", 24},
                {"'o''clock' h", 12},  {"mm:ss", 0},       {"", 0},
                {"'H' 'h'", 0},        {"tt hh:mm", 12}};
  for (const auto& c : clocks) EXPECT_EQ(HourCycle(c.pattern), c.want) << c.pattern;
}

TEST(RegionTest, MultiStringsBothWays) {
  EXPECT_EQ(SplitMultiString(std::u16string_view(u"de-DE\0en-US\0\0", 13)),
            (std::vector<std::string>{"de-DE", "en-US"}));
  // An empty piece between two names is skipped and does not end the list, so en-US is still
  // found.
  EXPECT_EQ(SplitMultiString(std::u16string_view(u"de-DE\0\0en-US\0\0", 15)),
            (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(SplitMultiString(u""), std::vector<std::string>{});
  EXPECT_EQ(SplitMultiString(u"ja"), std::vector<std::string>{"ja"});
  EXPECT_EQ(MultiString({"de-DE", "en-US"}), std::u16string(u"de-DE\0en-US\0\0", 13));
  EXPECT_EQ(MultiString({}), std::u16string(1, u'\0'));
  EXPECT_EQ(MultiString({std::string("f\0r", 3)}), std::u16string(u"fr\0\0", 4));
}

TEST(HotkeyTest, AcceleratorModifiersToSystemBits) {
  struct Case {
    accelerator::Modifiers m;
    uint32_t want;
  } cases[] = {
      {0, 0x4000},
      {accelerator::Ctrl | accelerator::Alt, 0x4003},
      {accelerator::Shift, 0x4004},
      {accelerator::Meta, 0x4008},
      {accelerator::Ctrl | accelerator::Alt | accelerator::Shift | accelerator::Meta, 0x400F},
  };
  for (const auto& c : cases) EXPECT_EQ(HotkeyModifiers(c.m), c.want) << int(c.m);
  // Ties the parser's modifier bits to this mapping. The ASSERT ends the test before a failed
  // parse could be dereferenced.
  auto a = accelerator::Parse("Ctrl+Alt+K", "windows");
  ASSERT_TRUE(a);
  EXPECT_EQ(HotkeyModifiers(a->Modifiers), 2u | 1u | 0x4000u);
}

TEST(TrayTest, StringIDsHashAboveTheCounter) {
  struct Case {
    std::string_view id;
    uint32_t want;
  } cases[] = {
      {"", 0x811C9DC5u},             // the offset basis has bit 31 already
      {"a", 0xE40C292Cu},            // FNV-1a of "a"
      {"foobar", 0xBF9CF968u},       // FNV-1a of "foobar"
  };
  for (const auto& c : cases) EXPECT_EQ(TrayNumber(c.id), c.want) << c.id;
  EXPECT_NE(TrayNumber("a"), TrayNumber("b"));
  for (std::string_view s : {"x", "tray-1", "ü"}) EXPECT_TRUE(TrayNumber(s) & 0x80000000u) << s;
}

TEST(TrayTest, FieldsAreCutToTheirLengthLessTheTerminator) {
  EXPECT_EQ(FieldUnits("title", 64), u"title");
  EXPECT_EQ(FieldUnits(std::string(100, 'x'), 64).size(), 63u);
  EXPECT_EQ(FieldUnits(std::string("a\0b", 3), 8), u"ab");
  // A pair that does not fit whole is left out, not halved.
  EXPECT_EQ(FieldUnits("ab\U0001F600", 4), u"ab");
  // The pair takes two units: a field of 4 has room for three, which would split it, and 5 has
  // room for four.
  EXPECT_EQ(FieldUnits("ab\U0001F600", 5), u"ab\U0001F600");
  EXPECT_EQ(FieldUnits("abc", 0), u"");
}

// Level 0 is online because 1 and 5 alone are offline. The last three rows hold level 3 and cost 1
// and set one flag each, showing that each flag is enough for metered.
TEST(NetworkTest, HintsToStatus) {
  struct Case {
    int32_t level, cost;
    bool approaching, over, roaming;
    platform::NetworkStatus want;
  } cases[] = {
      {3, 1, false, false, false, {.Online = true}},
      {0, 0, false, false, false, {.Online = true}},
      {1, 1, false, false, false, {}},
      {5, 1, false, false, false, {}},
      {2, 1, false, false, false, {.Online = true}},
      {4, 2, false, false, false, {.Online = true, .Metered = true}},
      {3, 3, false, false, false, {.Online = true, .Metered = true}},
      {3, 1, true, false, false, {.Online = true, .Metered = true}},
      {3, 1, false, true, false, {.Online = true, .Metered = true}},
      {3, 1, false, false, true, {.Online = true, .Metered = true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusOfHint(c.level, c.cost, c.approaching, c.over, c.roaming), c.want)
        << c.level << " " << c.cost;
}

TEST(RegistryTest, CommandsAndStartupApproval) {
  EXPECT_EQ(OpenCommand("C:\\Apps\\Notes.exe"), "\"C:\\Apps\\Notes.exe\" \"%1\"");
  EXPECT_EQ(LoginCommand("C:\\Apps\\Notes.exe", "--hidden \"x y\""),
            "\"C:\\Apps\\Notes.exe\" --hidden \"x y\"");
  EXPECT_EQ(LoginCommand("C:\\a.exe", ""), "\"C:\\a.exe\" ");
  EXPECT_EQ(IconEntry("C:\\Apps\\Notes.exe"), "\"C:\\Apps\\Notes.exe\",0");
  // 0x02 and 0x06 have bit 0 clear and leave the entry on; 0x03 and 0x01 have it set. The one-byte
  // rows show that later bytes may be missing.
  struct Case {
    std::string bytes;
    bool want;
  } cases[] = {{"", true},
               {std::string("\x02\0\0\0", 4), true},
               {std::string("\x03\0\0\0", 4), false},
               {std::string("\x06", 1), true},
               {std::string("\x01", 1), false}};
  for (const auto& c : cases) EXPECT_EQ(StartupApproved(c.bytes), c.want) << c.bytes.size();
}

}  // namespace
}  // namespace vexo::winservices
