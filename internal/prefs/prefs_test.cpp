#include "internal/prefs/prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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
  EXPECT_EQ(p.PDFZoom, "fit-width");
  EXPECT_EQ(p.NotebookPaper, "a4");
  EXPECT_EQ(p.NotebookRuling, "lined");
  EXPECT_EQ(p.NotebookSpacing, 0);
}

// A settings folder for one test, emptied of the record's state when it goes.
struct settingsDir {
  std::string dir = vexo::base::MkdirTemp("", "prefs-").value();
  std::string path = vexo::base::JoinPath(dir, kFileName);
  settingsDir() { Current() = {}; }
  ~settingsDir() {
    Current() = {};
    (void)LoadPreferences("");
    (void)vexo::base::RemoveAll(dir);
  }
  std::string read(std::string_view name = kFileName) const {
    return vexo::base::ReadFile(vexo::base::JoinPath(dir, name), int64_t{64} << 20).value_or("");
  }
};

// What the writer gives for the defaults, the members in field order; rows splice their changes.
std::string defaultsFile(std::string_view theme = "system", std::string_view extraAfterTheme = "",
                         std::string_view grid = "true", std::string_view tail = "") {
  return fmt::format(R"({{
  "theme": "{}",{}
  "grid": {},
  "toolbarPosition": "bottom",
  "penToolbarPosition": "top",
  "noteColor": "yellow",
  "inkWidth": 2,
  "highlightColor": "yellow",
  "eraserSize": 12,
  "eraserMode": "object",
  "pdfOpen": "canvas",
  "pdfZoom": "fit-width",
  "pdfTools": false,
  "notebookToolsHidden": false,
  "notebookPaper": "a4",
  "notebookRuling": "lined",
  "markdownLineNumbers": false{}
}}
)",
                     theme, extraAfterTheme, grid, tail);
}

// File bytes → record → saved bytes. `faulty` files are not whole JSON: they come back as an
// error, and the first save keeps their bytes as "settings.json.bad".
TEST(PrefsTest, FileToRecordToFile) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const std::string big(10 << 20, 'x');
  struct row {
    const char* name;
    std::string file;
    std::function<void(const Preferences&)> check;
    std::string saved;
    bool faulty = false;
  };
  auto none = [](const Preferences&) {};
  std::vector<row> rows = {
      {"empty object", "{}", none, defaultsFile()},
      {"member names ignore case", R"({"THEME": "dark", "Grid": false})", none,
       defaultsFile("dark", "", "false")},
      {"values do not", R"({"theme": "Dark"})", none, defaultsFile()},
      {"byte-order mark", "\xEF\xBB\xBF{\"theme\": \"light\"}", none, defaultsFile("light")},
      {"null is the default", R"({"theme": "dark", "grid": null, "inkWidth": null})", none,
       defaultsFile("dark")},
      {"a member of the wrong type falls back alone",
       R"({"grid": "no", "theme": "dark", "inkWidth": "wide", "blocks": 1})", none,
       defaultsFile("dark")},
      {"the last of a name wins", R"({"theme": "dark", "Theme": "light", "grid": false, "grid": true})",
       none, defaultsFile("light")},
      {"blocks with code alone", R"({"blocks": {"code": true, "formula": false, "diagram": "y"}})",
       [](const Preferences& p) {
         EXPECT_TRUE(p.Blocks.Code);
         EXPECT_FALSE(p.Blocks.Formula || p.Blocks.Diagram);
       },
       defaultsFile("system", "", "true").replace(
           defaultsFile().find("  \"noteColor\""), 0, "  \"blocks\": {\n    \"code\": true\n  },\n")},
      {"language", R"({"language": "de"})", none, defaultsFile("system", "\n  \"language\": \"de\",")},
      {"unknown language", R"({"language": "xx"})", none, defaultsFile()},
      {"spacing outside the list", R"({"notebookSpacing": 28, "notebookRuling": "Dots"})",
       [](const Preferences& p) { EXPECT_EQ(p.notebookStyle().Spacing, 0); }, defaultsFile()},
      {"spacing and blank paper", R"({"notebookSpacing": 24, "notebookRuling": "blank"})",
       [](const Preferences& p) {
         EXPECT_EQ(p.notebookStyle().Ruling, "");
         EXPECT_EQ(p.notebookStyle().Spacing, 24);
       },
       [] {
         std::string s = defaultsFile();
         s.replace(s.find("\"lined\""), 7, "\"blank\",\n  \"notebookSpacing\": 24");
         return s;
       }()},
      {"numbers in their shortest form", R"({"inkWidth": 2.50, "eraserSize": 1.2e1})", none,
       [] {
         std::string s = defaultsFile();
         s.replace(s.find("\"inkWidth\": 2"), 13, "\"inkWidth\": 2.5");
         return s;
       }()},
      {"a number beyond a double is a fault", R"({"theme": "dark", "inkWidth": 1e400})", none,
       defaultsFile("dark"), true},
      {"unknown members follow the known ones",
       R"({"zeta": [1, {"a": null}], "theme": "dark", "alpha": "x", "zeta": 2})", none,
       defaultsFile("dark", "", "true", ",\n  \"alpha\": \"x\",\n  \"zeta\": 2")},
      {"wrong types inside the pen maps",
       R"({"penColors": {"marker": 7, "": "#FFF"}, "presetColors": {"ink": [1, "#123456"], "bad": "x"}, "customColors": ["#abc", 3]})",
       [](const Preferences& p) {
         EXPECT_EQ(p.PenColors.size(), 1u);
         EXPECT_EQ(p.PresetColors.at("ink"), (std::vector<std::string>{"", "#123456"}))
             << "a stray element keeps its slot for the default";
         EXPECT_EQ(p.PresetColors.size(), 1u);
         EXPECT_EQ(p.CustomColors, (std::vector<std::string>{"#abc", ""}));
       },
       ""},
      {"a syntax error keeps the members before it", R"({"theme": "dark", "grid": false, "x": })",
       none, defaultsFile("dark", "", "false"), true},
      {"comments", "{\"theme\": \"dark\" /* mine */, \"grid\": false}", none, defaultsFile("dark"),
       true},
      {"a trailing comma", R"({"theme": "dark",})", none, defaultsFile("dark"), true},
      {"NaN", R"({"theme": "dark", "inkWidth": NaN, "grid": false})", none, defaultsFile("dark"),
       true},
      {"deep nesting", R"({"theme": "dark", "deep": )" + deep + "}", none, defaultsFile("dark"),
       true},
      {"invalid UTF-8", "{\"theme\": \"dark\", \"x\": \"\xff\"}", none, defaultsFile("dark"), true},
      {"not an object", "[false]", none, defaultsFile(), true},
      {"a 10 MB file", R"({"theme": "dark", "big": ")" + big + "\"}", none,
       defaultsFile("dark", "", "true", ",\n  \"big\": \"" + big + "\"")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    settingsDir d;
    ASSERT_TRUE(vexo::base::WriteFileAtomic(d.path, r.file));
    testing::internal::CaptureStderr();
    auto loaded = LoadPreferences(d.dir);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!loaded, r.faulty) << (loaded ? "" : loaded.error().Message());
    if (r.faulty) {
      EXPECT_NE(err.find("plenith: settings: " + d.path), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    r.check(Current());
    ASSERT_TRUE(SavePreferences());
    if (!r.saved.empty()) EXPECT_EQ(d.read(), r.saved);
    EXPECT_EQ(d.read("settings.json.bad"), r.faulty ? r.file : "");
#ifndef _WIN32
    // jq, an independent reader, takes every written file as one JSON object.
    EXPECT_EQ(std::system(("jq -e 'type == \"object\"' " + d.path + " >/dev/null").c_str()), 0);
#endif
    // What was written reads back to the same record and the same bytes.
    const Preferences before = Current();
    const std::string bytes = d.read();
    Current() = {};
    ASSERT_TRUE(LoadPreferences(d.dir));
    EXPECT_EQ(EncodePreferences(), bytes);
    EXPECT_EQ(Current().Theme, before.Theme);
  }
}

// The copy of an unreadable file is made once, before the first save replaces it; when it cannot
// be made, the file stays as it was.
TEST(PrefsTest, TheBadCopyIsMadeOnceAndGuardsTheFile) {
  settingsDir d;
  const std::string broken = R"({"theme": "dark", )";
  ASSERT_TRUE(vexo::base::WriteFileAtomic(d.path, broken));
  ASSERT_TRUE(vexo::base::MkdirAll(d.path + ".bad"));  // taken by a folder: no copy possible
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadPreferences(d.dir));
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(Current().Theme, "dark");
  EXPECT_FALSE(SavePreferences());
  EXPECT_EQ(d.read(), broken);
  ASSERT_TRUE(vexo::base::RemoveAll(d.path + ".bad"));
  ASSERT_TRUE(SavePreferences());
  EXPECT_EQ(d.read("settings.json.bad"), broken);
  ASSERT_TRUE(vexo::base::WriteFileAtomic(d.path + ".bad", "older"));
  Current().Grid = false;
  ASSERT_TRUE(SavePreferences());
  EXPECT_EQ(d.read("settings.json.bad"), "older") << "copied once";
  EXPECT_NE(d.read().find("\"grid\": false"), std::string::npos);
}

// No folder, no file: nothing is written, the record stays.
TEST(PrefsTest, WithoutAFolderOrFileNothingIsWritten) {
  settingsDir d;
  Current().Theme = "dark";
  ASSERT_TRUE(LoadPreferences(d.dir));
  EXPECT_EQ(Current().Theme, "dark") << "a missing file keeps the record";
  EXPECT_EQ(d.read(), "");
  ASSERT_TRUE(LoadPreferences(""));
  ASSERT_TRUE(SavePreferences());
  EXPECT_FALSE(vexo::base::Exists(d.path).value());
  // A folder that cannot be created: the save fails and the record keeps the change. Reading
  // from under a file fails on POSIX (not a folder) and finds nothing on Windows (no path).
  ASSERT_TRUE(vexo::base::WriteFileAtomic(vexo::base::JoinPath(d.dir, "file"), ""));
  testing::internal::CaptureStderr();
  (void)LoadPreferences(vexo::base::JoinPath(d.dir, "file/sub"));
  (void)testing::internal::GetCapturedStderr();
  EXPECT_FALSE(SavePreferences());
  EXPECT_EQ(Current().Theme, "dark");
}

TEST(PrefsTest, NormalizeAndBlockSwitches) {
  Preferences p;
  p.Theme = "Dark";
  p.ToolbarPosition = "middle";
  p.PenToolbarPosition = "left";
  p.EraserMode = "";
  p.PDFOpen = "full";
  p.PDFZoom = "page";
  p.NotebookPaper = "letter";
  p.NoteColor = "red";
  p.InkPen = "brush";
  p.NotebookSpacing = std::nan("");
  Preferences n = normalize(p);
  EXPECT_EQ(n.Theme, "system");
  EXPECT_EQ(n.ToolbarPosition, "bottom");
  EXPECT_EQ(n.PenToolbarPosition, "left");
  EXPECT_EQ(n.EraserMode, "object");
  EXPECT_EQ(n.PDFOpen, "full");
  EXPECT_EQ(n.PDFZoom, "fit-width");
  EXPECT_EQ(n.NotebookPaper, "letter");
  EXPECT_EQ(n.NoteColor, "yellow");
  EXPECT_EQ(n.InkPen, "");
  EXPECT_EQ(n.NotebookSpacing, 0);
  p.InkPen = "fountain";
  EXPECT_EQ(normalize(p).InkPen, "fountain");

  Current() = {};
  Current().Blocks.Code = true;
  EXPECT_TRUE(BlockCreationEnabled("code"));
  EXPECT_FALSE(BlockCreationEnabled("formula"));
  EXPECT_FALSE(BlockCreationEnabled("diagram"));
  EXPECT_TRUE(BlockCreationEnabled("text"));
  auto snap = Snapshot();
  Current().Blocks.Code = false;
  EXPECT_TRUE(snap->Blocks.Code) << "a snapshot does not follow later changes";
  Current() = {};
}

}  // namespace
}  // namespace plenith::prefs
