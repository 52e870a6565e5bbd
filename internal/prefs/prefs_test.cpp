#include "internal/prefs/prefs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/source_path.h"

namespace plenith::prefs {
namespace {

namespace json = vexo::base::json;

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

// The committed expectations: testdata/saved holds each row's written file byte for byte
// (VEXO_UPDATE_GOLDENS=1 rewrites them; read the diff before committing), testdata/jq the same
// file as jq prints it compactly (tools/prefs-jq/run.sh), an independent reading of what we
// wrote.
std::string expectation(std::string_view folder, std::string_view name) {
  return vexo::base::SourcePath(fmt::format("internal/prefs/testdata/{}/{}.json", folder, name));
}

// Equal values in equal order; numbers by the double they read as, whatever their text.
bool sameValues(const json::Value& a, const json::Value& b) {
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case json::Kind::Number:
      return a.Float64().value_or(NAN) == b.Float64().value_or(NAN);
    case json::Kind::Array:
      return std::ranges::equal(a.Elements(), b.Elements(), sameValues);
    case json::Kind::Object:
      return std::ranges::equal(a.Members(), b.Members(),
                                [](const json::Member& x, const json::Member& y) {
                                  return x.key == y.key && sameValues(x.value, y.value);
                                });
    default:
      return a == b;
  }
}

// File bytes → record → saved bytes. `faulty` files are not whole JSON: they come back as an
// error, and the first save keeps their bytes as "settings.json.bad".
TEST(PrefsTest, FileToRecordToFile) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  struct row {
    const char* name;  // also the expectations' file name
    std::string file;
    std::function<void(const Preferences&)> check;
    bool faulty = false;
  };
  auto none = [](const Preferences&) {};
  std::vector<row> rows = {
      {"empty-object", "{}", none},
      {"member-names-ignore-case", R"({"THEME": "dark", "Grid": false})", none},
      {"values-do-not", R"({"theme": "Dark"})", none},
      {"byte-order-mark", "\xEF\xBB\xBF{\"theme\": \"light\"}", none},
      {"null-is-the-default", R"({"theme": "dark", "grid": null, "inkWidth": null})", none},
      {"wrong-type-falls-back-alone",
       R"({"grid": "no", "theme": "dark", "inkWidth": "wide", "blocks": 1})", none},
      {"last-duplicate-wins", R"({"theme": "dark", "Theme": "light", "grid": false, "grid": true})",
       none},
      {"blocks-code-alone", R"({"blocks": {"code": true, "formula": false, "diagram": "y"}})",
       [](const Preferences& p) {
         EXPECT_TRUE(p.Blocks.Code);
         EXPECT_FALSE(p.Blocks.Formula || p.Blocks.Diagram);
       }},
      {"language", R"({"language": "de"})", none},
      {"unknown-language", R"({"language": "xx"})", none},
      {"spacing-outside-the-list", R"({"notebookSpacing": 28, "notebookRuling": "Dots"})",
       [](const Preferences& p) { EXPECT_EQ(p.notebookStyle().Spacing, 0); }},
      {"spacing-and-blank-paper", R"({"notebookSpacing": 24, "notebookRuling": "blank"})",
       [](const Preferences& p) {
         EXPECT_EQ(p.notebookStyle().Ruling, "");
         EXPECT_EQ(p.notebookStyle().Spacing, 24);
       }},
      {"shortest-numbers", R"({"inkWidth": 2.50, "eraserSize": 1.2e1, "notebookSpacing": 4e1})",
       none},
      {"every-member-set",
       R"({"theme": "light", "language": "zh-Hant", "grid": false, "toolbarPosition": "left",
           "penToolbarPosition": "right", "blocks": {"formula": true, "code": true, "diagram": true},
           "noteColor": "grey", "customColors": ["#aabbcc", "#11223344"],
           "presetColors": {"marker": ["#123456"]}, "penColors": {"": "#ffffff", "marker": "pink"},
           "inkWidth": 0.5, "inkPen": "pencil", "highlightColor": "#a78bfa", "eraserSize": 64,
           "eraserMode": "pixel", "pdfOpen": "full", "pdfZoom": "actual", "pdfTools": true,
           "pdfPositions": {"b": {"x": -1.5, "y": 1e-7, "zoom": 8}, "a": {"x": 0, "y": 0, "zoom": 1}},
           "notebookToolsHidden": true, "notebookPaper": "letter", "notebookRuling": "dots",
           "notebookSpacing": 40, "markdownLineNumbers": true, "markdownToolbarHidden": true,
           "markdownImmersive": true})",
       none},
      // Valid JSON that the reader refuses: the member falls back alone, the others are read.
      {"beyond-a-double",
       R"({"grid":false,"inkWidth":1e400,"theme":"dark","language":"de","noteColor":"blue"})",
       [](const Preferences& p) {
         EXPECT_EQ(p.InkWidth, 2);
         EXPECT_FALSE(p.Grid);
         EXPECT_EQ(p.Theme, "dark");
         EXPECT_EQ(p.Language, "de");
         EXPECT_EQ(p.NoteColor, "blue");
       }},
      {"beyond-a-double-in-lists",
       R"({"eraserSize": -2E+999, "customColors": ["#abc", 1e400, "#def"], "pdfZoom": "actual", "x": "1e400"})",
       [](const Preferences& p) {
         EXPECT_EQ(p.EraserSize, 12);
         EXPECT_EQ(p.CustomColors, (std::vector<std::string>{"#abc", "", "#def"}));
         EXPECT_EQ(p.PDFZoom, "actual");
       }},
      {"beyond-a-double-and-a-fault", R"({"theme": "dark", "inkWidth": 1e400, "grid": false, "x": })", none,
       true},
      {"unknown-members-follow",
       R"({"zeta": [1, {"a": null}], "theme": "dark", "alpha": "x\u00e9\u2028", "zeta": 2})", none},
      {"wrong-types-in-pen-maps",
       R"({"penColors": {"marker": 7, "": "#FFF"}, "presetColors": {"ink": [1, "#123456"], "bad": "x"}, "customColors": ["#abc", 3]})",
       [](const Preferences& p) {
         EXPECT_EQ(p.PenColors.size(), 1u);
         EXPECT_EQ(p.PresetColors.at("ink"), (std::vector<std::string>{"", "#123456"}))
             << "a stray element keeps its slot for the default";
         EXPECT_EQ(p.PresetColors.size(), 1u);
         EXPECT_EQ(p.CustomColors, (std::vector<std::string>{"#abc", ""}));
       }},
      {"syntax-error-keeps-earlier", R"({"theme": "dark", "grid": false, "x": })", none, true},
      {"comments", "{\"theme\": \"dark\" /* mine */, \"grid\": false}", none, true},
      {"trailing-comma", R"({"theme": "dark",})", none, true},
      {"nan", R"({"theme": "dark", "inkWidth": NaN, "grid": false})", none, true},
      {"deep-nesting", R"({"theme": "dark", "deep": )" + deep + "}", none, true},
      {"invalid-utf-8", "{\"theme\": \"dark\", \"x\": \"\xff\"}", none, true},
      {"not-an-object", "[false]", none, true},
      // 10 MB of white space between two members: read whole, and nothing of it written back.
      {"ten-megabytes", R"({"theme": "dark",)" + std::string(10 << 20, ' ') + R"("grid": false})",
       none},
  };
  const bool update = std::getenv("VEXO_UPDATE_GOLDENS") != nullptr;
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
    const std::string bytes = d.read();
    const std::string saved = expectation("saved", r.name);
    if (update) {
      ASSERT_TRUE(vexo::base::WriteFileAtomic(saved, bytes));
    }
    EXPECT_EQ(bytes, vexo::base::ReadFile(saved).value_or("(missing)"));
    EXPECT_EQ(d.read("settings.json.bad"), r.faulty ? r.file : "");

    // jq reads the same values, in the same order, from the written file.
    auto ours = json::Parse(bytes);
    auto jq = json::Parse(vexo::base::ReadFile(expectation("jq", r.name)).value_or("(missing)"));
    ASSERT_TRUE(ours && jq);
    EXPECT_TRUE(sameValues(*ours, *jq)) << json::Marshal(*jq).value_or("");

    // What was written reads back to the same record and the same bytes.
    const Preferences before = Current();
    Current() = {};
    ASSERT_TRUE(LoadPreferences(d.dir));
    EXPECT_EQ(EncodePreferences(), bytes);
    EXPECT_EQ(Current().Theme, before.Theme);
  }
}

// The JSON parsing test suite as settings files: every file a parser must accept reads (an
// object without a fault, anything else as "not an object"), and none that a parser must
// refuse ever reads as a valid file, nor makes the next save lose its bytes.
TEST(PrefsTest, TheJSONTestSuiteAsSettingsFiles) {
  const std::string folder = vexo::base::SourcePath("internal/prefs/testdata/json-test-suite");
  auto names = vexo::base::ReadDir(folder);
  ASSERT_TRUE(names);
  int accepted = 0, refused = 0;
  for (const std::string& name : *names) {
    SCOPED_TRACE(name);
    const bool valid = name.starts_with("y_");
    ASSERT_TRUE(valid || name.starts_with("n_"));
    const std::string text = vexo::base::ReadFile(vexo::base::JoinPath(folder, name)).value();
    auto parsed = json::Parse(text);
    EXPECT_EQ(bool(parsed), valid);
    settingsDir d;
    ASSERT_TRUE(vexo::base::WriteFileAtomic(d.path, text));
    testing::internal::CaptureStderr();
    auto loaded = LoadPreferences(d.dir);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(bool(loaded), valid && parsed && parsed->IsObject());
    if (!loaded) {
      ASSERT_TRUE(SavePreferences());
      EXPECT_EQ(d.read("settings.json.bad"), text);
    }
    (valid ? accepted : refused)++;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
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

// Saves asked for while a deferral lives are written once, by SavePending.
TEST(PrefsTest, DeferredSavesAreWrittenOnce) {
  settingsDir d;
  ASSERT_TRUE(LoadPreferences(d.dir));
  EXPECT_TRUE(SavePending()) << "nothing pending: nothing written";
  EXPECT_FALSE(vexo::base::Exists(d.path).value());
  for (double w : {3.0, 4.5}) {
    DeferSaves defer;
    Current().InkWidth = w;
    ASSERT_TRUE(SavePreferences());
  }
  {
    DeferSaves off(false);
    EXPECT_FALSE(vexo::base::Exists(d.path).value());
  }
  ASSERT_TRUE(SavePending());
  EXPECT_NE(d.read().find("\"inkWidth\": 4.5"), std::string::npos) << d.read();
  ASSERT_TRUE(vexo::base::Remove(d.path));
  ASSERT_TRUE(SavePending());
  EXPECT_FALSE(vexo::base::Exists(d.path).value()) << "written once";
}

// Background renders read the snapshot taken when they started while the UI thread goes on
// changing and saving the record (run under ThreadSanitizer as well).
TEST(PrefsTest, SnapshotsAreReadAwayFromTheUIThread) {
  settingsDir d;
  ASSERT_TRUE(LoadPreferences(d.dir));
  std::vector<std::thread> renders;
  std::vector<std::string> seen(16);
  for (size_t i = 0; i < seen.size(); ++i) {
    Current().Theme = i % 2 ? "dark" : "light";
    Current().PenColors[doc::PenKind::Marker] = fmt::format("#0000{:02x}", i);
    renders.emplace_back([snap = Snapshot(), &seen, i] {
      seen[i] = snap->Theme + " " + snap->PenColors.at(doc::PenKind::Marker);
    });
    Current().PenColors.clear();
    EXPECT_TRUE(SavePreferences());
  }
  for (std::thread& t : renders) t.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], fmt::format("{} #0000{:02x}", i % 2 ? "dark" : "light", i));
  }
}

}  // namespace
}  // namespace plenith::prefs

namespace plenith::prefs {
namespace {

// The positions kept are the 500 stored last: positions from an earlier run (already in the
// record) go first, then this run's oldest; storing one again makes it the newest.
TEST(PrefsTest, PositionsKeepTheMostRecent) {
  Preferences p;
  for (int i = 0; i < 10; ++i) p.PDFPositions["old" + std::to_string(i)] = {1, 2, 1};
  for (int i = 0; i < 495; ++i) StorePDFPosition(p, "n" + std::to_string(i), {double(i), 0, 1});
  ASSERT_EQ(p.PDFPositions.size(), kMaxPDFPositions);
  EXPECT_EQ(p.PDFPositions.count("old4"), 0u);
  EXPECT_EQ(p.PDFPositions.count("old5"), 1u);
  StorePDFPosition(p, "n0", {7, 7, 2});  // stored again: the newest, nothing drops
  EXPECT_EQ(p.PDFPositions.size(), kMaxPDFPositions);
  for (int i = 495; i < 505; ++i) StorePDFPosition(p, "n" + std::to_string(i), {0, 0, 1});
  EXPECT_EQ(p.PDFPositions.size(), kMaxPDFPositions);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.PDFPositions.count("old" + std::to_string(i)), 0u) << i;
  EXPECT_EQ(p.PDFPositions.count("n1"), 0u);
  EXPECT_EQ(p.PDFPositions.count("n5"), 0u);
  EXPECT_EQ(p.PDFPositions.count("n6"), 1u);
  EXPECT_EQ(p.PDFPositions.at("n0"), (PDFPosition{7, 7, 2}));
  EXPECT_EQ(p.PDFPositions.count("n504"), 1u);
}

}  // namespace
}  // namespace plenith::prefs
