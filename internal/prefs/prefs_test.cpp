#include "internal/prefs/prefs.h"

#include <gtest/gtest.h>

#include "vexo/base/file.h"

namespace plenith::prefs {
namespace {

TEST(PrefsTest, Defaults) {
  Preferences p;
  EXPECT_EQ(p.Theme, "system");
  EXPECT_TRUE(p.Language.empty());
  EXPECT_TRUE(p.Grid);
  EXPECT_EQ(p.ToolbarPosition, "bottom");
  EXPECT_EQ(p.PenToolbarPosition, "top");
  EXPECT_FALSE(p.Blocks.Formula || p.Blocks.Code || p.Blocks.Diagram);
  EXPECT_EQ(p.NoteColor, "yellow");
  EXPECT_EQ(p.HighlightColor, "yellow");
  EXPECT_EQ(p.InkWidth, 2);
  EXPECT_TRUE(p.PenColors.empty()) << "every pen draws in \"ink\"";
  EXPECT_TRUE(p.CustomColors.empty());
  EXPECT_EQ(p.EraserSize, 12);
  EXPECT_EQ(p.EraserMode, "object");
  EXPECT_EQ(p.PDFOpen, "canvas");
}

// What a settings file does to the grid switch: a missing file and a file without the key keep
// it; member names match in any case; a file that cannot be decoded keeps every field and says
// why.
TEST(PrefsTest, LoadReadsTheGridAndKeepsDefaultsOnABadFile) {
  std::string dir = vexo::base::MkdirTemp("", "prefs-").value();
  struct row {
    const char* name;
    std::optional<std::string> file;  // none: no file
    bool grid;
    bool fails;
  };
  for (const auto& r : std::vector<row>{
           {"no file", std::nullopt, true, false},
           {"empty object", "{}", true, false},
           {"grid off", R"({"grid": false, "theme": "dark"})", false, false},
           {"name in capitals", R"({"GRID": false})", false, false},
           {"null keeps", R"({"grid": null})", true, false},
           {"text for a bool", R"({"grid": "no"})", true, true},
           {"not JSON", "{grid: false", true, true},
           {"not an object", "[false]", true, true},
       }) {
    SCOPED_TRACE(r.name);
    Current() = {};
    std::string path = vexo::base::JoinPath(dir, kFileName);
    (void)vexo::base::RemoveAll(path);
    if (r.file) {
      ASSERT_TRUE(vexo::base::WriteFileAtomic(path, *r.file));
    }
    auto res = LoadPreferences(dir);
    EXPECT_EQ(!res, r.fails);
    if (!res) {
      EXPECT_NE(res.error().Message().find(path), std::string::npos) << res.error().Message();
    }
    EXPECT_EQ(Current().Grid, r.grid);
    EXPECT_EQ(Current().Theme, "system");
  }
  Current() = {};
  EXPECT_TRUE(LoadPreferences(""));
  (void)vexo::base::RemoveAll(dir);
}

// The pen keys load leniently (a member of another type keeps the field), and a save writes the
// record's keys over those of the file, whatever their case, keeping every member it does not
// know; before any folder was loaded nothing is written.
TEST(PrefsTest, SaveKeepsUnknownMembersAndReplacesItsOwn) {
  std::string dir = vexo::base::MkdirTemp("", "prefs-").value();
  std::string path = vexo::base::JoinPath(dir, kFileName);
  Current() = {};
  ASSERT_TRUE(vexo::base::WriteFileAtomic(
      path, R"({"theme": "dark", "INKPEN": "pencil", "inkWidth": "wide", "eraserSize": -5,
               "penColors": {"": "#FFF", "marker": 7}, "customColors": ["#abc", 3, "red"],
               "presetColors": {"ink": ["ink", "red"], "bad": "x"}})"));
  auto loaded = LoadPreferences(dir);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(Current().InkPen, "pencil");
  EXPECT_EQ(Current().InkWidth, 2) << "a text for a number keeps the default";
  EXPECT_EQ(Current().EraserSize, -5) << "left for the pen package to normalise";
  EXPECT_EQ(Current().PenColors.size(), 1u);
  EXPECT_EQ(Current().CustomColors, (std::vector<std::string>{"#abc", "red"}));
  EXPECT_EQ(Current().PresetColors.size(), 1u);
  Current().InkPen = "marker";
  Current().EraserSize = 12;
  ASSERT_TRUE(SavePreferences());
  auto text = vexo::base::ReadFile(path, 1 << 20).value();
  EXPECT_NE(text.find(R"("theme": "dark")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("inkPen": "marker")"), std::string::npos) << text;
  EXPECT_EQ(text.find("INKPEN"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("eraserSize": 12)"), std::string::npos) << text;
  Current() = {};
  ASSERT_TRUE(LoadPreferences(dir));
  EXPECT_EQ(Current().InkPen, "marker");
  Current() = {};
  (void)vexo::base::RemoveAll(dir);
}

}  // namespace
}  // namespace plenith::prefs
