/*
 * Drives the settings window headlessly, the way a user would, and checks three results: the
 * preference record, the saved file and the labels on screen. settingsWindow builds the real view
 * over the temporary folder of its base, which also resets the global record, so each window
 * starts from the defaults and only one should live at a time. Controls are found by their
 * accessibility label and clicked at their centre. A table covers the controls of the General and
 * Defaults pages, and the last test scans every page in Japanese for labels left in English.
 */
#include "internal/settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>

#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "internal/settings/page_test.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;

std::vector<std::string> tabNames(const SyncSettings& sync) {
  std::vector<std::string> out;
  for (const settingsTab& t : settingsTabList(sync)) out.push_back(t.name);
  return out;
}

// Covers both values of Disabled: the default SyncSettings leaves it false, which adds Sync
// between Shortcuts and About.
TEST(SettingsTest, TheShippedWindowHasFourTabs) {
  EXPECT_EQ(tabNames({.Disabled = true}),
            (std::vector<std::string>{"General", "Defaults", "Shortcuts", "About"}));
  EXPECT_EQ(tabNames({}),
            (std::vector<std::string>{"General", "Defaults", "Shortcuts", "Sync", "About"}));
  // An ASSERT, because front() on an empty list would be undefined.
  ASSERT_FALSE(languageOptions().empty());
  EXPECT_EQ(languageOptions().front().name, "");
}

// The settings window over the page's folder, recording what it applies.
struct settingsWindow : testing::settingsPage {
  // Filled by the appliers in call order, so a test can check both the value and how often it was
  // applied.
  std::vector<std::string> themes, languages;

  // The base has already reset the record and created dir when the view is built. The height of
  // 4000 leaves room for long pages without scrolling, since clicks go to a control's position.
  // The appliers capture this, which holds because the base forbids copying.
  explicit settingsWindow(std::string tab) {
    start(SettingsView(dir, {.Disabled = true, .InitialTab = std::move(tab)}, {},
                       {.theme = [this](std::string_view s) { themes.emplace_back(s); },
                        .language = [this](std::string_view s) { languages.emplace_back(s); }}),
          560, 4000);
  }
};

// Each temporary window lives until the end of its statement, so the node pointer is valid for the
// comparison and the global record is reset before the next window opens.
TEST(SettingsTest, InitialTabPicksThePage) {
  EXPECT_NE(settingsWindow("About").node("Contact"), nullptr);
  EXPECT_NE(settingsWindow("Sync").node("Appearance"), nullptr) << "no Sync tab: General";
  EXPECT_NE(settingsWindow("").node("Appearance"), nullptr);
}

TEST(SettingsTest, TheAboutPageShowsTheIcon) {
  settingsWindow w("About");
  bool icon = false;
  for (const auto& n : w.t->Host().access.Nodes) {
    // The heading carries the same label as the picture, so node(), which returns the last match,
    // would not do; the size of 76 by 76 singles out the image.
    icon = icon || (n.Label == "Vellumor" && n.Bounds.W == 76 && n.Bounds.H == 76);
  }
  EXPECT_TRUE(icon);
}

TEST(SettingsTest, GeneralAppliesThemeAndLanguageAndSaves) {
  settingsWindow w("General");
  // The choices are system, light and dark, so index 2 is dark.
  ASSERT_TRUE(w.choose("Appearance", 2));
  EXPECT_EQ(prefs::Current().Theme, "dark");
  EXPECT_EQ(w.themes, std::vector<std::string>{"dark"});
  EXPECT_NE(w.file().find("\"theme\": \"dark\""), std::string::npos) << w.file();
  ASSERT_TRUE(w.choose("Appearance", 2));
  EXPECT_EQ(w.themes.size(), 1u) << "the current theme applies nothing";
  // Index 0 is "System" with an empty name; index 1 is the first real language, and both the
  // record and the applier get its tag.
  ASSERT_TRUE(w.choose("Language", 1));
  EXPECT_EQ(prefs::Current().Language, languageOptions()[1].name);
  EXPECT_EQ(w.languages, std::vector<std::string>{languageOptions()[1].name});
  ASSERT_TRUE(w.click("Show grid"));
  EXPECT_FALSE(prefs::Current().Grid);
  EXPECT_NE(w.file().find("\"grid\": false"), std::string::npos);
  ASSERT_TRUE(w.click("Enable Code Block"));
  EXPECT_TRUE(prefs::Current().Blocks.Code);
  // Here "Shortcuts" is the tab. The page it opens has to list the block type enabled one step
  // earlier.
  ASSERT_TRUE(w.click("Shortcuts"));
  EXPECT_NE(w.node("New Code Block"), nullptr);
}

// Every control of the General and Defaults pages: what it changes in the record, and that the
// file on disk has it at once.
TEST(SettingsTest, EveryControlChangesItsFieldAndTheFile) {
  using P = prefs::Preferences;
  // One control and its expected effect. changed must be false on the default record and true
  // after the action.
  struct row {
    const char* tab;
    const char* label;
    int menuItem;  // -1: a click on the control, -2: a drag of the slider to its right end
    std::function<bool(const P&)> changed;
    // A function of the record, because where a slider lands is not known beforehand: the expected
    // text is formatted from the value it reached.
    std::function<std::string(const P&)> text;  // what the file holds afterwards
  };
  // Wraps a constant text as such a function. The text is captured by value, as the result
  // outlives the argument.
  auto fixed = [](std::string t) { return [t](const P&) { return t; }; };
  // Looked up, so the row survives a change in the catalog's languages. If "de" were absent, the
  // index would equal the list's size, and choose() would return false.
  const int de = int(std::find_if(languageOptions().begin(), languageOptions().end(),
                                  [](const settingsOption& o) { return o.name == "de"; }) -
                     languageOptions().begin());
  // Menu numbers are positions in the menu, so reordering a page's options means changing them
  // here. If several controls share a label, node() takes the last one on the page, which matters
  // for colour names such as "Green".
  const std::vector<row> rows = {
      {"General", "Appearance", 2, [](const P& p) { return p.Theme == "dark"; },
       fixed(R"("theme": "dark")")},
      {"General", "Language", de, [](const P& p) { return p.Language == "de"; },
       fixed(R"("language": "de")")},
      {"General", "Show grid", -1, [](const P& p) { return !p.Grid; }, fixed(R"("grid": false)")},
      {"General", "Toolbar position", 2, [](const P& p) { return p.ToolbarPosition == "left"; },
       fixed(R"("toolbarPosition": "left")")},
      {"General", "Pen toolbar position", 3,
       [](const P& p) { return p.PenToolbarPosition == "right"; },
       fixed(R"("penToolbarPosition": "right")")},
      {"General", "Enable Formula", -1, [](const P& p) { return p.Blocks.Formula; },
       fixed(R"("formula": true)")},
      {"General", "Enable Code Block", -1, [](const P& p) { return p.Blocks.Code; },
       fixed(R"("code": true)")},
      {"General", "Enable Diagram", -1, [](const P& p) { return p.Blocks.Diagram; },
       fixed(R"("diagram": true)")},
      {"Defaults", "Grey", -1, [](const P& p) { return p.NoteColor == "grey"; },
       fixed(R"("noteColor": "grey")")},
      {"Defaults", "Default pen type", 2, [](const P& p) { return p.InkPen == "pencil"; },
       fixed(R"("inkPen": "pencil")")},
      {"Defaults", "Red", -1,
       [](const P& p) { return p.PenColors.contains(doc::PenKind::Plain) &&
                               p.PenColors.at(doc::PenKind::Plain) == "red"; },
       fixed(R"("": "red")")},
      {"Defaults", "Pen width slider", -2, [](const P& p) { return p.InkWidth != 2; },
       [](const P& p) { return fmt::format(R"("inkWidth": {})", p.InkWidth); }},
      {"Defaults", "Green", -1, [](const P& p) { return p.HighlightColor == "green"; },
       fixed(R"("highlightColor": "green")")},
      {"Defaults", "Erase by", 1, [](const P& p) { return p.EraserMode == "pixel"; },
       fixed(R"("eraserMode": "pixel")")},
      {"Defaults", "Eraser size slider", -2, [](const P& p) { return p.EraserSize != 12; },
       [](const P& p) { return fmt::format(R"("eraserSize": {})", p.EraserSize); }},
      {"Defaults", "Open PDF cards", 1, [](const P& p) { return p.PDFOpen == "full"; },
       fixed(R"("pdfOpen": "full")")},
      {"Defaults", "Initial zoom", 2, [](const P& p) { return p.PDFZoom == "actual"; },
       fixed(R"("pdfZoom": "actual")")},
      {"Defaults", "Show PDF Tools", -1, [](const P& p) { return p.PDFTools; },
       fixed(R"("pdfTools": true)")},
      {"Defaults", "Line numbers", -1, [](const P& p) { return p.MarkdownLineNumbers; },
       fixed(R"("markdownLineNumbers": true)")},
      {"Defaults", "Show formatting toolbar", -1,
       [](const P& p) { return p.MarkdownToolbarHidden; },
       fixed(R"("markdownToolbarHidden": true)")},
      {"Defaults", "Immersive Markdown editing", -1, [](const P& p) { return p.MarkdownImmersive; },
       fixed(R"("markdownImmersive": true)")},
      {"Defaults", "Paper", 1, [](const P& p) { return p.NotebookPaper == "letter"; },
       fixed(R"("notebookPaper": "letter")")},
      {"Defaults", "Ruling", 2, [](const P& p) { return p.NotebookRuling == "dots"; },
       fixed(R"("notebookRuling": "dots")")},
      {"Defaults", "Line spacing", 3, [](const P& p) { return p.NotebookSpacing == 40; },
       fixed(R"("notebookSpacing": 40)")},
      {"Defaults", "Show Notebook Tools", -1, [](const P& p) { return p.NotebookToolsHidden; },
       fixed(R"("notebookToolsHidden": true)")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    // A new window per row: the base resets the record and makes a new folder, so no row sees what
    // an earlier one changed. "Line spacing", for example, needs a ruling other than blank.
    settingsWindow w(r.tab);
    // Without this, a row whose expected value is already the default would pass even if the
    // control did nothing.
    ASSERT_FALSE(r.changed(prefs::Current()));
    if (r.menuItem == -2) {
      const auto* n = w.node(r.label);
      ASSERT_NE(n, nullptr);
      const float y = float(n->Bounds.Y + n->Bounds.H / 2);
      using SK = vexo::platform::SurfaceEventKind;
      // The list of positions is complete before the first iteration, so n is not read again once
      // a frame has run. For a slider at X = 100 and 200 wide, the pointer goes down at 112, moves
      // to 200 and 296, and is released at 296.
      for (auto [kind, x] : {std::pair{SK::PointerDown, n->Bounds.X + 12},
                             {SK::PointerMove, n->Bounds.X + n->Bounds.W / 2},
                             {SK::PointerMove, n->Bounds.X + n->Bounds.W - 4},
                             {SK::PointerUp, n->Bounds.X + n->Bounds.W - 4}}) {
        w.t->Send({.Kind = kind, .X = float(x), .Y = y, .Button = 0, .Clicks = 1});
        // One frame per event, so that the slider handles each step of the drag separately.
        w.t->Frame();
      }
    } else {
      // Only -1 and menu positions get here; the slider's -2 went the other way.
      ASSERT_TRUE(r.menuItem < 0 ? w.click(r.label) : w.choose(r.label, size_t(r.menuItem)));
    }
    EXPECT_TRUE(r.changed(prefs::Current()));
    EXPECT_NE(w.file().find(r.text(prefs::Current())), std::string::npos) << w.file();
  }
}

// The language menu names each language in itself.
TEST(SettingsTest, TheLanguageMenuShowsAutonyms) {
  settingsWindow w("General");
  // A plain click, not choose(), because the menu must stay open to be read.
  ASSERT_TRUE(w.click("Language"));
  ASSERT_NE(w.t->Host().menu, nullptr);
  std::vector<std::string> labels;
  for (const auto& item : w.t->Host().menu->Items) labels.push_back(item->Label);
  for (const char* name : {"English", "Deutsch", "español", "français", "日本語", "한국어",
                           "português"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
  }
}

TEST(SettingsTest, ThePaletteEditorTakesTheDefaultsPlaceAndComesBack) {
  settingsWindow w("Defaults");
  ASSERT_TRUE(w.click("Edit Preset Colors"));
  // The button is gone because the editor is drawn in place of the page, not on top of it.
  EXPECT_EQ(w.node("Edit Preset Colors"), nullptr);
  ASSERT_TRUE(w.click("Shortcuts"));
  // Leaving the tab and returning must not close the editor: its state belongs to the view
  // function, not to the page.
  ASSERT_TRUE(w.click("Defaults"));
  EXPECT_EQ(w.node("Edit Preset Colors"), nullptr) << "the editor stays open";
  ASSERT_TRUE(w.click("Back to Defaults"));
  EXPECT_NE(w.node("Edit Preset Colors"), nullptr);
}

// The labels of the open window and of its open menu that still read as English: a word of
// Latin letters other than the names kept in every language.
std::set<std::string> englishLabels(vexo::ui::Tester& t, std::string_view where, bool menu) {
  // These parts are cut out before the search for English, so "PDF" alone passes, while "Open PDF
  // cards" still leaves "Open" and "cards".
  static const std::regex kept(
      R"(#[0-9a-fA-F]+|\b(pt|PDF|Markdown|Vellumor|iCloud|S3|A4|Development)\b|\S+@\S+|\S+\.app\S*)");
  // At least two letters in a row, so single letters do not count.
  static const std::regex word("[A-Za-z]{2,}");
  std::set<std::string> out;
  // Keys of a shortcut ("Ctrl+Shift+Z", "Delete") read the same in every language.
  static const std::regex keys(R"(((Ctrl|Shift|Alt)\+)*(\S|Tab|Enter|Delete|Backspace|F\d+))");
  // The shortcut test must match the whole label: "Ctrl+Shift+Z" is skipped, but a sentence that
  // merely contains "Delete" is not.
  auto check = [&](const std::string& label) {
    if (!std::regex_match(label, keys) &&
        std::regex_search(std::regex_replace(label, kept, ""), word)) {
      // The page or menu name is appended, so a failure says where the label was seen, and the
      // same label from two places is kept twice.
      out.insert(label + " (" + std::string(where) + ")");
    }
  };
  if (!menu) {
    for (const auto& n : t.Host().access.Nodes) check(n.Label);
  } else if (t.Host().menu) {
    for (const auto& item : t.Host().menu->Items) check(item->Label);
  }
  return out;
}

// Built in Japanese, no row, section, button, tab or menu choice keeps its English label: the
// labels the pages hand to their helpers reach the catalogs as the literal ones do.
TEST(SettingsTest, EveryLabelIsInTheWindowsLanguage) {
  const std::string lang = "ja";
  // Pages with the menus to open on each, by their English keys. The Language menu cannot be
  // listed: its entries are autonyms, and "Deutsch" would count as English.
  const std::vector<std::pair<const char*, std::vector<const char*>>> pages = {
      {"General", {"Appearance", "Toolbar position", "Pen toolbar position"}},
      {"Defaults",
       {"Default pen type", "Erase by", "Open PDF cards", "Initial zoom", "Paper", "Ruling",
        "Line spacing"}},
      {"Shortcuts", {}},
      {"About", {}},
  };
  std::set<std::string> english;
  for (const auto& [tab, menus] : pages) {
    settingsWindow w(tab);
    // The window was already drawn once when it was built, so it needs new frames before its
    // labels are read in the new language.
    w.t->Host().lang = lang;
    w.t->Frame();
    w.t->Frame();
    english.merge(englishLabels(*w.t, tab, false));
    for (const char* menu : menus) {
      // Cleared first, so that a click that opens nothing cannot leave the previous menu to be
      // checked again.
      w.t->Host().menu = nullptr;
      // The controls are now labelled in Japanese, so the key has to be translated before the
      // lookup.
      EXPECT_TRUE(w.click(locale::In(lang, menu))) << menu;
      english.merge(englishLabels(*w.t, menu, true));
    }
  }
  std::string list;
  for (const std::string& l : english) list += "\n  " + l;
  // Checked once at the end, so a single run reports every leftover label from all the pages.
  EXPECT_TRUE(english.empty()) << list;
}

}  // namespace
}  // namespace plenith::settings
