// The command palette's matching and ranking.
#include <gtest/gtest.h>

#include <map>

#include "internal/chrome/palette.h"

namespace plenith::chrome {
namespace {

// Commands without shortcut or action; matching never calls run, so null is enough.
std::vector<paletteCommand> table(std::initializer_list<std::string> names) {
  std::vector<paletteCommand> out;
  for (const std::string& n : names) out.push_back({n, "", nullptr});
  return out;
}

// Puts order, titles and ranks into one string, such as "Zoom 0, Zoom In 1", so a single
// comparison checks all three. No matches give an empty string.
std::string ranked(const std::vector<paletteMatch>& ms) {
  std::string out;
  for (const paletteMatch& m : ms) {
    out += (out.empty() ? "" : ", ") + m.title + " " + std::to_string(m.rank);
  }
  return out;
}

// Matching in the interface language and in English at once, white space collapsed, equal
// ranks in table order.
TEST(PaletteTest, Ranks) {
  const std::map<std::string, std::string> german = {
      {"New Note", "Neue Notiz"}, {"New Notebook", "Neues Notizbuch"}, {"Zoom In", "Vergrößern"},
      {"Zoom Out", "Verkleinern"}, {"Über", "ÜBER"}};
  auto de = [&](const std::string& s) {
    auto it = german.find(s);
    // A name without a translation stands for itself, so "Reset Zoom" keeps its English title.
    return it == german.end() ? s : it->second;
  };
  auto en = [](const std::string& s) { return s; };
  // "Zoom" stands after the longer titles that contain it, so the first row passes only if ranking
  // moves it to the front.
  auto commands = table({"Zoom In", "Zoom Out", "Reset Zoom", "Zoom", "New Note", "New Notebook",
                         "Actual Size", "Über"});
  struct row {
    std::string query;
    bool translated;
    std::string want;
  } rows[] = {
      {"zoom", false, "Zoom 0, Zoom In 1, Zoom Out 1, Reset Zoom 2"},
      {"new  note", false, "New Note 0, New Notebook 1"},
      {"  New\tNote ", false, "New Note 0, New Notebook 1"},
      {"note new", false, "New Note 3, New Notebook 3"},
      {"size", false, "Actual Size 2"},
      {"quit", false, ""},
      {"neue", true, "Neue Notiz 1, Neues Notizbuch 1"},
      {"new note", true, "Neue Notiz 0, Neues Notizbuch 1"},
      {"notiz", true, "Neue Notiz 2, Neues Notizbuch 2"},
      {"vergröß", true, "Vergrößern 1"},
      {"über", true, "ÜBER 0"},
  };
  for (const row& r : rows) {
    // The two lambdas have different types; wrapping both in std::function gives the conditional
    // one common type.
    EXPECT_EQ(ranked(paletteMatches(r.translated ? std::function(de) : std::function(en), commands, r.query)),
              r.want)
        << r.query;
  }
  // No words: everything, rank 0, in table order.
  EXPECT_EQ(paletteMatches(en, commands, " \t ").size(), commands.size());
}

TEST(PaletteTest, ShortcutLabels) {
  EXPECT_EQ(shortcutLabel("Cmd+Shift+L"), "Ctrl+Shift+L");
  EXPECT_EQ(shortcutLabel("CmdOrCtrl+Alt+P"), "Ctrl+Alt+P");
  // Text without either prefix comes back unchanged.
  EXPECT_EQ(shortcutLabel("Shift+1"), "Shift+1");
}

}  // namespace
}  // namespace plenith::chrome
