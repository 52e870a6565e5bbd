/*
 * Checks Parse through tables of accepted and rejected texts, comparing modifier bits, key names
 * and exact error messages, and then the one place where the platform matters.
 */
#include "vexo/internal/accelerator/accelerator.h"

#include <gtest/gtest.h>

namespace vexo::accelerator {
namespace {

TEST(AcceleratorTest, Parses) {
  struct Case {
    const char* text;
    Modifiers mods;
    const char* key;
  };
  // The cases cover plus as a key in its three spellings, spaces around parts, mixed case, aliases
  // and a repeated modifier. The bytes C3 89 are a capital E with acute in UTF-8 and C3 A9 its
  // small form, so lower-casing has to work beyond ASCII.
  const Case cases[] = {
      {"Ctrl++", Ctrl, "+"},
      {"+", 0, "+"},
      {"CmdOrCtrl+Plus", Ctrl, "+"},
      {" Ctrl + Shift + s ", Ctrl | Shift, "s"},
      {"ctrl+SHIFT+f5", Ctrl | Shift, "F5"},
      {"F1", 0, "F1"},
      {"f24", 0, "F24"},
      {"f", 0, "f"},
      {"Num5", 0, "Num5"},
      {"NumAdd", 0, "NumAdd"},
      {"Alt+Del", Alt, "Delete"},
      {"Esc", 0, "Escape"},
      {"Return", 0, "Enter"},
      {"A", 0, "a"},
      {"Shift+\xC3\x89", Shift, "\xC3\xA9"},
      {"Ctrl+Ctrl+A", Ctrl, "a"},
      {"Alt+Cmd+H", Alt | Meta, "h"},
      {"Win+Option+Control+PageDown", Meta | Alt | Ctrl, "PageDown"},
  };
  for (const auto& c : cases) {
    auto acc = Parse(c.text, "windows");
    // Stops the test on a failed parse, since the lines below dereference the result.
    ASSERT_TRUE(acc) << c.text << ": " << acc.error().Message();
    EXPECT_EQ(acc->Modifiers, c.mods) << c.text;
    EXPECT_EQ(acc->Key, c.key) << c.text;
  }
}

TEST(AcceleratorTest, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The message shows which step refused the text. "F+5" fails on its modifier because F is a key
  // but not the last part, and "Ctrl+Shift" fails on its key because the last part is never read
  // as a modifier. "Num10" is one character too long for the number pad form.
  const Case cases[] = {
      {"", "accelerator: empty accelerator"},
      {"   ", "accelerator: empty accelerator"},
      {"++", "accelerator: invalid accelerator \"++\""},
      {"Ctrl+ +", "accelerator: invalid accelerator \"Ctrl+ +\""},
      {"F25", "accelerator: unknown key \"F25\" in \"F25\""},
      {"F05", "accelerator: unknown key \"F05\" in \"F05\""},
      {"F+5", "accelerator: unknown modifier \"F\" in \"F+5\""},
      {"Num10", "accelerator: unknown key \"Num10\" in \"Num10\""},
      {"Hyper+A", "accelerator: unknown modifier \"Hyper\" in \"Hyper+A\""},
      {"Ctrl+Shift", "accelerator: unknown key \"Shift\" in \"Ctrl+Shift\""},
  };
  for (const auto& c : cases) {
    auto acc = Parse(c.text, "windows");
    ASSERT_FALSE(acc) << c.text;
    EXPECT_EQ(acc.error().Message(), c.message);
  }
  // The key error stays retrievable from the wrapped one.
  auto err = Parse("Ctrl+Bogus", "windows").error();
  ASSERT_NE(err.Cause(), nullptr);
  EXPECT_EQ(err.Cause()->Message(), "unknown key \"Bogus\"");
}

TEST(AcceleratorTest, CmdOrCtrlFollowsThePlatform) {
  EXPECT_EQ(Parse("CmdOrCtrl+Q", "darwin")->Modifiers, Meta);
  EXPECT_EQ(Parse("CmdOrCtrl+Q", "windows")->Modifiers, Ctrl);
  auto acc = *Parse("Ctrl+Alt+Shift+Super+X", "windows");
  // Super sets the same bit as Cmd and Win, so Has finds it as Meta.
  EXPECT_TRUE(acc.Has(Ctrl) && acc.Has(Alt) && acc.Has(Shift) && acc.Has(Meta));
  EXPECT_FALSE(Parse("Ctrl+X", "windows")->Has(Shift));
}

}  // namespace
}  // namespace vexo::accelerator
