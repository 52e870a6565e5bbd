// Find, replace and go to line on a headless controller: the match list in every mode, its
// upkeep through edits (equal to a rebuild), stepping, replacing, templates and the status.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <ranges>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/rope/text.h"
#include "vexo/ui/editor/bars.h"
#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"

namespace vexo::editor {
namespace {

struct findFixture : testing::stateFixture {
  using stateFixture::stateFixture;
  finder& f() { return ed().find; }
  std::vector<findRange> matches() {
    f().search(ed());
    return f().matches;
  }
};

TEST(Find, MatchesInEveryMode) {
  struct {
    std::string text, query;
    bool caseSens, whole, regex;
    std::vector<findRange> want;
  } rows[] = {
      {"aaaa", "aa", true, false, false, {{0, 2}, {2, 4}}},
      {"Foo foo FOO", "foo", false, false, false, {{0, 3}, {4, 7}, {8, 11}}},
      {"Foo foo FOO", "foo", true, false, false, {{4, 7}}},
      {"ÉCOLE école", "école", false, false, false, {{0, 6}, {7, 13}}},  // Unicode folding
      {"É é", "e", false, false, false, {}},                              // ASCII folds ASCII only
      {"x.(x) x_ xy x", "x", true, true, false, {{0, 1}, {3, 4}, {12, 13}}},
      {"ab\nb", "^", true, false, true, {}},  // empty matches are skipped
      {"ab\ncb\nd", "b$", true, false, true, {{1, 2}, {4, 5}}},
      {"a1 b22", "[0-9]+", true, false, true, {{1, 2}, {4, 6}}},
      {"(a", "(", true, false, true, {}},  // invalid
  };
  for (const auto& r : rows) {
    findFixture x(r.text);
    x.f().query = r.query;
    x.f().caseSens = r.caseSens, x.f().wholeWord = r.whole, x.f().regex = r.regex;
    EXPECT_EQ(x.matches(), r.want) << r.text << " / " << r.query;
  }
}

// The finder's answer worked out on the flat text: the regex engine's string path, a byte
// loop for literals. Scope is left out.
std::vector<findRange> flatMatches(finder& f, std::string_view text, std::string_view chars) {
  std::vector<findRange> out;
  bool viaRegex = f.regex || (!f.caseSens && !std::all_of(f.query.begin(), f.query.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  }));
  auto keep = [&](int64_t s, int64_t e) {
    if (!f.wholeWord || isWholeWord(text, s, e, chars)) out.push_back({s, e});
  };
  if (viaRegex) {
    const regex::Regexp* re = f.pattern();
    for (int64_t from = 0; re && from <= static_cast<int64_t>(text.size());) {
      std::optional<regex::Match> m = re->Find(text, from);
      if (!m) break;
      auto [s, e] = m->Groups[0];
      if (s == e) {
        if (e == static_cast<int64_t>(text.size())) break;
        from = e + base::DecodeRune(text.substr(static_cast<size_t>(e))).size;
        continue;
      }
      keep(s, e);
      from = e;
    }
    return out;
  }
  auto low = [&](char c) { return !f.caseSens && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  size_t m = f.query.size();
  for (size_t i = 0; i + m <= text.size();) {
    size_t k = 0;
    while (k < m && low(text[i + k]) == low(f.query[k])) k++;
    if (k < m) {
      i++;
      continue;
    }
    keep(static_cast<int64_t>(i), static_cast<int64_t>(i + m));
    i += m;
  }
  return out;
}

std::vector<findRange> ropeMatches(finder& f, editor& ed, const rope::Text& t) {
  std::vector<findRange> out;
  f.scan(ed, t, 0, t.Len(), [&](findRange r, const std::vector<int64_t>&) {
    out.push_back(r);
    return true;
  });
  return out;
}

TEST(Find, MatchesAcrossPieces) {
  // ASCII filler, so that the rope's pieces end at the same places whatever is written over it.
  std::mt19937 rng(11);
  std::string filler(4 * rope::kLeafBytes + 300, ' ');
  for (char& c : filler) c = "ab AB_\n.c"[rng() % 9];
  std::vector<int64_t> seams;
  int64_t at = 0;
  rope::BuildText(filler).Chunks(0, static_cast<int64_t>(filler.size()), [&](std::string_view c) {
    at += static_cast<int64_t>(c.size());
    seams.push_back(at);
    return true;
  });
  seams.pop_back();
  ASSERT_GE(seams.size(), 4u);
  std::string longNeedle(rope::kLeafBytes + 700, 'q');  // longer than a piece: spans three
  struct {
    std::string query, written;
    bool caseSens, whole, regex;
  } rows[] = {
      {"abcab", "abcabcabcab", true, false, false},  // overlapping candidates at the seam
      {"AbCaB", "aBcAbcABCab", false, false, false},  // ASCII case folding across the seam
      {"cab", " cab cab. ", true, true, false},       // whole words, edges in the other piece
      {"éa", "ÉAÉaéA", false, false, false},           // Unicode folding on the engine's path
      {"b+c$", "abbbc\nbc\n", true, false, true},     // $ before the seam's line break
      {"^c\\w+?b", "\ncabcb\n", true, false, true},  // ^ after it; lazy
      {"x*", "axxb", true, false, true},               // empty matches skipped
      {"\\bq+\\b", " qqqq ", true, false, true},
      {longNeedle, " " + longNeedle + "q ", true, false, false},
  };
  for (const auto& r : rows) {
    for (int64_t back = 0; back <= static_cast<int64_t>(r.written.size()); back += 1 + back / 3) {
      std::string text = filler;
      text.replace(0, r.written.size(), r.written);  // at the start and at the end too
      text.replace(text.size() - r.written.size(), r.written.size(), r.written);
      for (int64_t seam : seams) {
        auto p = static_cast<size_t>(seam - back);
        if (seam >= back && p + r.written.size() <= text.size()) text.replace(p, r.written.size(), r.written);
      }
      findFixture x(text);
      x.f().query = r.query;
      x.f().caseSens = r.caseSens, x.f().wholeWord = r.whole, x.f().regex = r.regex;
      std::vector<findRange> want = flatMatches(x.f(), text, x.ed().wordChars());
      ASSERT_FALSE(want.empty()) << r.query;
      ASSERT_EQ(ropeMatches(x.f(), x.ed(), rope::BuildText(text)), want) << r.query << " back " << back;
    }
  }
}

// Rows written by tools/find-oracle/find-rows.py: counts by rg --count-matches and grep -o -w,
// replacements by rg --replace, over a slice of typescript.js and libc headers.
TEST(Find, AgreesWithRipgrepAndGrep) {
  auto unescape = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] != '\\' || i + 1 == s.size()) {
        out += s[i];
        continue;
      }
      char c = s[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return out;
  };
  std::string dir = base::SourcePath("vexo/ui/editor/testdata/find/");
  std::string rows = base::ReadFile(dir + "rows.txt").value();
  int checked = 0;
  for (std::string_view line : std::views::split(rows, '\n') | std::views::transform([](auto r) { return std::string_view(r); })) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    for (auto part : std::views::split(line, '\t')) f.push_back(unescape(std::string_view(part)));
    ASSERT_GE(f.size(), 5u) << line;
    findFixture x(base::ReadFile(dir + f[1]).value());
    editor& ed = x.ed();
    if (f[0] == "count") {
      x.f().query = f[3];
      x.f().caseSens = f[2] != "fold";
      x.f().regex = f[2] == "regex";
      x.f().wholeWord = f[2] == "word";
      std::vector<findRange> ours = ropeMatches(x.f(), ed, ed.view.text);
      EXPECT_EQ(std::to_string(ours.size()), f[4]) << line;
      if (f[2] == "word" && !ours.empty()) {
        ed.setSels({{ours[0].start, ours[0].start, -1, ed.nextID++}}, revealNone);
        ASSERT_TRUE(ed.selectAllMatches());
        EXPECT_EQ(std::to_string(ed.sels.size()), f[4]) << line;
      }
    } else {
      ASSERT_EQ(f.size(), 6u) << line;
      x.f().query = f[2];
      x.f().regex = x.f().caseSens = true;
      x.f().replace = f[3];
      x.f().search(ed);
      size_t i = std::stoul(f[4]);
      ASSERT_LT(i, x.f().matches.size()) << line;
      EXPECT_EQ(x.f().replacementAt(ed.view.text, i), f[5]) << line;
    }
    checked++;
  }
  EXPECT_GT(checked, 40);
}

TEST(Find, WordCharsOfTheLanguageCountForWholeWords) {
  findFixture x("a-b a", "css");
  x.f().query = "a";
  x.f().wholeWord = true;
  ASSERT_FALSE(x.ed().wordChars().empty());
  EXPECT_EQ(x.matches(), (std::vector<findRange>{{4, 5}}));
}

TEST(Find, InSelectionSearchesTheScopeOnly) {
  findFixture x("ab ab ab ab");
  editor& ed = x.ed();
  ed.setSels({{0, 2, -1, ed.nextID++}, {6, 11, -1, ed.nextID++}}, revealNone);
  x.f().query = "ab";
  x.f().inSelection = true;
  EXPECT_EQ(x.matches(), (std::vector<findRange>{{0, 2}, {6, 8}, {9, 11}}));
  // With nothing selected the whole text is searched.
  findFixture y("ab ab");
  y.f().query = "ab";
  y.f().inSelection = true;
  EXPECT_EQ(y.matches().size(), 2u);
}

TEST(Find, EditsKeepTheListEqualToARebuild) {
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 1500; i++) text += (i % 3 ? "foo bar " : i % 5 ? "foofoo\n" : "éFoo\n");
  struct {
    std::string query;
    bool caseSens, whole, regex;
    bool follows;  // the list follows an edit; otherwise it is rebuilt
  } rows[] = {
      {"foo", true, false, false, true},       {"FoO", false, false, false, true},
      {"foo", true, true, false, true},        {"éfo", false, false, false, true},
      {"fo+", true, false, true, true},        {"^f(o)(o)?", false, false, true, true},
      {"o\\b|r$", true, true, true, true},     {"o\\nf", true, false, true, true},
      {"o\\s+", true, false, true, true},       {"o\\s+", true, true, true, false},
  };
  const char* pieces[] = {"f", "oo", "\n", "", "foo", "x", "É", "O\nF"};
  for (const auto& r : rows) {
    findFixture x(text);
    x.f().query = r.query;
    x.f().caseSens = r.caseSens, x.f().wholeWord = r.whole, x.f().regex = r.regex;
    x.matches();
    for (int round = 0; round < 150; round++) {
      int64_t len = x.s.Buffer->Len();
      int64_t a = std::uniform_int_distribution<int64_t>(0, len)(rng);
      int64_t b = std::min(len, a + std::uniform_int_distribution<int64_t>(0, 6)(rng));
      std::vector<Edit> edits{Edit{a, b, pieces[rng() % 8]}};
      if (round % 4 == 0 && a > 10) edits.insert(edits.begin(), Edit{a / 2, a / 2 + 1, pieces[rng() % 8]});
      std::string before = x.s.Buffer->String();
      x.s.Buffer->Edit(edits);
      x.s.ensure();
      if (x.s.Buffer->String() != before) {
        EXPECT_EQ(x.f().stale, !r.follows) << r.query;
      }
      std::vector<findRange> kept = x.matches();
      std::vector<std::vector<int64_t>> keptSubs = x.f().subs;
      x.f().stale = true;
      ASSERT_EQ(kept, x.matches()) << r.query << " round " << round;
      ASSERT_EQ(keptSubs, x.f().subs) << r.query << " round " << round;
    }
  }
}

// The matches are in text order, apart and not empty, inside the text.
void expectAList(const std::vector<findRange>& ms, int64_t len, const std::string& what) {
  for (size_t i = 0; i < ms.size(); i++) {
    ASSERT_TRUE(ms[i].start < ms[i].end && ms[i].end <= len) << what << " match " << i;
    if (i > 0) {
      ASSERT_LE(ms[i - 1].end, ms[i].start) << what << " match " << i;
    }
  }
}

// Patterns that can hold a line break: after random edits, in batches and arriving while the
// list is still being searched in steps (of a few bytes, so that searches resume mid-way),
// the list is always a list and, once searched to the end, the engine's own answer over the
// flat text, groups included.
TEST(Find, FlowingListsFollowEditsInSteps) {
  std::mt19937 rng(5);
  std::string text;
  for (int i = 0; i < 400; i++) text += i % 7 == 0 ? "\"foo\" bar\n" : i % 3 ? "foo bar " : "foo\n\n";
  struct {
    std::string query;
    bool caseSens, regex;
    int64_t step;
  } rows[] = {
      {"o\\s+b", true, true, 1 << 20},
      {"o\\s+b", true, true, 3},
      {"\"[^\"]*\"", true, true, 5},     // an inserted quote pairs every later one anew
      {"b[^z]*z", true, true, 7},           // a match from far before an edit
      {"(?s)f.*?\\n\\n", true, true, 2},  // lazy, across lines
      {"(o+)(\\s*)$\\n?", false, true, 4},
      {"\\n+", true, true, 1 << 20},
      {"\\bo\\s+b", true, true, 3},  // what comes before a place matters too
      {"^\\s*f", true, true, 2},
      {"r\né", false, false, 6},          // a non-ASCII plain query with a line break
  };
  const char* pieces[] = {"f", "oo", "\n", "", "\"", "z", "É", "o\nb", "  "};
  for (const auto& r : rows) {
    findFixture x(text);
    x.f().query = r.query;
    x.f().caseSens = r.caseSens, x.f().regex = r.regex;
    x.f().stepBytes = r.step;
    x.matches();
    ASSERT_TRUE(x.f().flowing) << r.query;
    for (int round = 0; round < 200; round++) {
      int64_t len = x.s.Buffer->Len();
      int64_t a = std::uniform_int_distribution<int64_t>(0, len)(rng);
      int64_t b = std::min(len, a + std::uniform_int_distribution<int64_t>(0, 6)(rng));
      std::vector<Edit> edits{Edit{a, b, pieces[rng() % std::size(pieces)]}};
      if (round % 3 == 0 && a > 10) edits.insert(edits.begin(), Edit{a / 3, a / 3 + 1, pieces[rng() % std::size(pieces)]});
      x.s.Buffer->Edit(edits);
      x.s.ensure();
      EXPECT_FALSE(x.f().stale) << r.query;
      std::string what = r.query + " round " + std::to_string(round);
      for (int k = rng() % 4; k > 0; k--) {
        x.f().search(x.ed(), 0);
        ASSERT_NO_FATAL_FAILURE(expectAList(x.f().matches, x.s.Buffer->Len(), what));
      }
      if (round % 5 != 4) continue;  // the next edit comes while the search is under way
      std::vector<findRange> kept = x.matches();
      ASSERT_TRUE(x.f().gaps.empty());
      std::vector<std::vector<int64_t>> keptSubs = x.f().subs;
      std::string now = x.s.Buffer->String();
      ASSERT_EQ(kept, flatMatches(x.f(), now, x.ed().wordChars())) << what;
      x.f().stale = true;
      ASSERT_EQ(kept, x.matches()) << what;
      ASSERT_EQ(keptSubs, x.f().subs) << what;
    }
  }
}

// A quote typed before a long stretch without one: the match attempt it starts stays alive
// far past one step of the search, which a frame at a time still reads to its end.
TEST(Find, AnAttemptAliveFarPastAStepEndsOverFrames) {
  findFixture x("a 'b' c " + std::string(100000, 'x') + "\n'd'");
  x.f().query = "'[^']*'";
  x.f().caseSens = true, x.f().regex = true;
  x.f().stepBytes = 64;
  x.matches();
  ASSERT_TRUE(x.f().flowing);
  x.s.Buffer->Edit({Edit{0, 0, "'"}});
  x.s.ensure();
  int frames = 0;
  do {
    x.f().search(x.ed(), 0);  // one step a frame
  } while (!x.f().gaps.empty() && ++frames < 1000);
  EXPECT_LT(frames, 40);
  std::vector<findRange> kept = x.f().matches;
  x.f().stale = true;
  EXPECT_EQ(kept, x.matches());
}

// Edits that change a match from outside it, table-driven: a match spanning the edit, one
// that grows across lines, one that starts long before the edit, one that a later edit ends.
TEST(Find, FlowingMatchesAcrossAnEdit) {
  std::string filler;
  for (int i = 0; i < 300; i++) filler += "line of text\n";
  struct {
    std::string name, text, query;
    Edit edit;
    std::vector<findRange> want;
  } rows[] = {
      {"spanning", "xx this  \n  that", "this\\s+that", {8, 10, ""}, {{3, 14}}},
      {"grows", "{a\nb}", "\\{[^}]*\\}", {2, 2, "\n\nc"}, {{0, 8}}},
      // The search that gave "ab" read to the end, looking for a z.
      {"far before", "ab" + filler, "a[^z]*z|ab", {3902, 3902, "z"}, {{0, 3903}}},
      {"ended", "a" + filler + "z", "a[^z]*z", {1, 1, "z"}, {{0, 2}}},
      {"joined", "/*a\n*/ /*b\n*/", "/\\*[\\s\\S]*?\\*/", {4, 6, ""}, {{0, 11}}},
  };
  for (const auto& r : rows) {
    findFixture x(r.text);
    x.f().query = r.query;
    x.f().caseSens = x.f().regex = true;
    x.matches();
    x.s.Buffer->Edit({r.edit});
    x.s.ensure();
    EXPECT_EQ(x.matches(), r.want) << r.name;
  }
}

TEST(Find, AFullListAfterAnEditEqualsARebuild) {
  // 100,000 kept of 100,005: a deleted match brings the next one in.
  std::string text;
  for (size_t i = 0; i < finder::kMaxMatches + 5; i++) text += "z\n";
  findFixture x(text);
  x.f().query = "z";
  ASSERT_EQ(x.matches().size(), finder::kMaxMatches);
  x.s.Buffer->Edit({Edit{20, 21, ""}});
  x.s.ensure();
  EXPECT_EQ(x.matches().size(), finder::kMaxMatches);
  EXPECT_EQ(x.f().status(l10n::Messages{}), "1 of 100,000+");
  // A regular expression stops after 100,000 raw matches, before the word test: two of the
  // whole words are in; a line of two raw matches fewer before them lets two more in.
  std::string words;
  for (int i = 0; i < 49'999; i++) words += "aa\n";
  for (int i = 0; i < 5; i++) words += "a\n";
  findFixture w(words);
  w.f().query = "a";
  w.f().regex = w.f().wholeWord = true;
  ASSERT_EQ(w.matches().size(), 2u);
  w.s.Buffer->Edit({Edit{0, 3, ""}});
  w.s.ensure();
  EXPECT_EQ(w.matches().size(), 4u);
  // A list across lines at the cap: an edit before the cap takes matches out or puts more
  // in, and the list is the first 100,000 again; one past what the search read changes none.
  findFixture y(text);
  y.f().query = "z\\n";
  y.f().regex = true;
  ASSERT_EQ(y.matches().size(), finder::kMaxMatches);
  ASSERT_TRUE(y.f().flowing);
  auto len = [&] { return y.s.Buffer->Len(); };
  std::function<Edit()> edits[] = {
      [] { return Edit{20, 26, ""}; },  // three out, three more at the end
      [] { return Edit{0, 0, "z\nz\n"}; },
      [&] { return Edit{len() - 2, len(), "zz\n"}; },  // past the cap
  };
  for (auto& edit : edits) {
    y.s.Buffer->Edit({edit()});
    y.s.ensure();
    std::vector<findRange> kept = y.matches();
    EXPECT_EQ(kept.size(), finder::kMaxMatches);
    EXPECT_EQ(kept.back().end, 200'000);
    EXPECT_EQ(y.f().status(l10n::Messages{}), "1 of 100,000+");
    y.f().stale = true;
    EXPECT_EQ(y.matches(), kept);
  }
}

TEST(Find, StepWrapsAndReplaceSelectsTheNext) {
  findFixture x("a x a x a");
  editor& ed = x.ed();
  x.f().open = true;
  x.f().query = "a";
  ed.setSels({{9, 9, -1, ed.nextID++}}, revealNone);
  ASSERT_TRUE(ed.run(CmdFindNext));
  EXPECT_EQ(ed.primary().start(), 0);  // after the last: the first
  ASSERT_TRUE(ed.run(CmdFindPrevious));
  EXPECT_EQ(ed.primary().start(), 8);  // before the first: the last
  x.f().replace = "bb";
  x.f().replaceOne(ed);  // the selection is a match: replaced, the next (wrapping) selected
  EXPECT_EQ(x.s.Buffer->String(), "a x a x bb");
  EXPECT_EQ(ed.primary().start(), 0);
  EXPECT_EQ(x.f().status(l10n::Messages{}), "1 of 2");
  x.f().replaceAll(ed);
  EXPECT_EQ(x.s.Buffer->String(), "bb x bb x bb");
  ASSERT_TRUE(x.s.Buffer->Undo());  // one step
  EXPECT_EQ(x.s.Buffer->String(), "a x a x bb");
}

// A query that found nothing selects no match that comes later: typing the query's text
// into the document with the bar open must not select (and so overwrite) what was typed.
TEST(Find, AQueryWithoutMatchesSelectsNothingTypedLater) {
  for (bool regex : {false, true}) {
    findFixture x("abc\n");
    editor& ed = x.ed();
    ASSERT_TRUE(ed.run(CmdFind));
    x.f().query = "TODO";
    x.f().regex = regex;
    x.f().update(ed);
    EXPECT_TRUE(x.f().matches.empty());
    ed.setSels({{3, 3, -1, ed.nextID++}}, revealNone);
    for (std::string_view typed : {"T", "O", "D", "O", " ", "f", "i", "x"}) {
      ed.insert(typed);
      x.f().update(ed);
    }
    EXPECT_EQ(x.s.Buffer->String(), "abcTODO fix\n") << regex;
    EXPECT_TRUE(ed.primary().empty()) << regex;
    EXPECT_EQ(x.f().matches, (std::vector<findRange>{{3, 7}})) << regex;
    ASSERT_TRUE(ed.run(CmdFindNext));  // the user's own step selects it
    EXPECT_EQ(ed.primary().start(), 3);
    EXPECT_EQ(ed.primary().end(), 7);
  }
}

// A new query over a text longer than one step: its first match after the caret is selected
// before the list is whole, stepping on needs no whole list either, and the list the frames
// build equals the flat text's, with the selected match current in it; an edit while it is
// being built starts it again.
TEST(Find, TheFirstMatchShowsBeforeTheListIsWhole) {
  std::string text;
  for (int i = 0; i < 300; i++) {
    text += i % 5 == 0 ? "Foo_bar école\n" : i % 3 ? "foo bar " : "x\n";
    if (i % 40 == 0) text += std::string(90, 'y') + "\n";  // a line longer than a step
  }
  struct {
    std::string query;
    bool caseSens, whole, regex;
  } rows[] = {
      {"foo", true, false, false}, {"FOO", false, false, false}, {"foo", true, true, false},
      {"o+ b", true, false, true}, {"\\bfoo\\b", false, false, true}, {"ÉCOLE", false, false, false},
  };
  l10n::Messages en;
  for (const auto& r : rows) {
    for (int64_t caret : {int64_t(0), static_cast<int64_t>(text.size()) / 2, static_cast<int64_t>(text.size())}) {
      std::string what = r.query + " from " + std::to_string(caret);
      findFixture x(text);
      editor& ed = x.ed();
      finder& f = x.f();
      f.open = true;
      f.stepBytes = 64;
      f.query = r.query;
      f.caseSens = r.caseSens, f.wholeWord = r.whole, f.regex = r.regex;
      const std::vector<findRange> want = flatMatches(f, text, ed.wordChars());
      ASSERT_GE(want.size(), 2u) << what;
      auto after = [&](int64_t p) {
        auto it = std::find_if(want.begin(), want.end(), [&](const findRange& m) { return m.start >= p; });
        return it == want.end() ? want.front() : *it;
      };
      ed.setSels({{caret, caret, -1, ed.nextID++}}, revealNone);
      f.update(ed);
      ASSERT_GE(f.listing, 0) << what;
      findRange first = after(caret);
      EXPECT_EQ(ed.primary().start(), first.start) << what;
      EXPECT_EQ(ed.primary().end(), first.end) << what;
      EXPECT_NE(f.status(en), "No results") << what;
      ASSERT_TRUE(f.step(ed, 1)) << what;
      findRange second = after(first.end);
      EXPECT_EQ(ed.primary().start(), second.start) << what;
      int frames = 0;
      while (!f.advance(ed, 0)) ASSERT_LT(++frames, 100000) << what;
      EXPECT_EQ(f.matches, want) << what;
      ASSERT_LT(static_cast<size_t>(f.current), f.matches.size()) << what;
      EXPECT_EQ(f.matches[static_cast<size_t>(f.current)], second) << what;
      EXPECT_FALSE(f.chosen) << what;
      EXPECT_EQ(f.status(en), en.Matches(f.current + 1, static_cast<int64_t>(want.size()))) << what;
    }
    // An edit while the list is being built.
    findFixture x(text);
    editor& ed = x.ed();
    finder& f = x.f();
    f.open = true;
    f.stepBytes = 64;
    f.query = r.query;
    f.caseSens = r.caseSens, f.wholeWord = r.whole, f.regex = r.regex;
    f.update(ed);
    ASSERT_GE(f.listing, 0) << r.query;
    x.s.Buffer->Edit({Edit{3, 3, "foo bar école "}});
    x.s.ensure();
    for (int frames = 0; !f.advance(ed, 0) || f.stale || !f.gaps.empty(); frames++) {
      ASSERT_LT(frames, 100000) << r.query;
      f.update(ed);
    }
    EXPECT_EQ(f.matches, flatMatches(f, x.s.Buffer->String(), ed.wordChars())) << r.query;
  }
}

// The list holds the 100,000 matches of the head (up to h); the tail's were never listed.
struct cappedText {
  std::string text;
  int64_t h = 0, lastListed = 0, f = 0;  // f: the text's last match
  cappedText() {
    for (size_t i = 0; i < finder::kMaxMatches; i++) text += "z\n";
    h = static_cast<int64_t>(text.size()), lastListed = h - 2;
    text += "a z b z c z\n";
    for (int i = 0; i < 50'000; i++) text += "y\n";  // more than a window searched back at once
    f = static_cast<int64_t>(text.size()) + 2;
    text += "d z\n";
  }
};

TEST(Find, StepPastACappedListSearchesTheText) {
  const cappedText c;
  const std::string& text = c.text;
  const int64_t h = c.h, lastListed = c.lastListed, f = c.f;
  struct {
    std::string query;
    bool regex;
  } rows[] = {{"z", false}, {"z", true}, {"z\\s", true}};  // the last across lines
  for (const auto& r : rows) {
    findFixture x(text);
    editor& ed = x.ed();
    x.f().open = true;
    x.f().query = r.query;
    x.f().regex = r.regex;
    ASSERT_EQ(x.matches().size(), finder::kMaxMatches);
    auto from = [&](int64_t at, Command cmd) {
      ed.setSels({{at, at, -1, ed.nextID++}}, revealNone);
      EXPECT_TRUE(ed.run(cmd));
      return ed.primary().start();
    };
    EXPECT_EQ(from(h, CmdFindNext), h + 2) << r.query;
    EXPECT_EQ(x.f().status(l10n::Messages{}), "100,000 of 100,000+");
    EXPECT_EQ(from(h + 8, CmdFindPrevious), h + 6) << r.query;
    EXPECT_EQ(from(h, CmdFindPrevious), lastListed) << r.query;
    // From match to match, wrapping at both ends of the text.
    std::vector<int64_t> starts;
    ed.setSels({{h, h, -1, ed.nextID++}}, revealNone);
    for (int k = 0; k < 5; k++) {
      ASSERT_TRUE(ed.run(CmdFindNext));
      starts.push_back(ed.primary().start());
    }
    EXPECT_EQ(starts, (std::vector<int64_t>{h + 2, h + 6, h + 10, f, 0})) << r.query;
    starts.clear();
    for (int k = 0; k < 5; k++) {
      ASSERT_TRUE(ed.run(CmdFindPrevious));
      starts.push_back(ed.primary().start());
    }
    EXPECT_EQ(starts, (std::vector<int64_t>{f, h + 10, h + 6, h + 2, lastListed})) << r.query;
    EXPECT_EQ(x.f().status(l10n::Messages{}), "100,000 of 100,000+");
  }
}

TEST(Find, ReplacePastACappedListReplacesTheSelectedMatch) {
  const cappedText c;
  struct {
    std::string query;
    bool regex;
    std::string tmpl;
  } rows[] = {{"z", false, "$0"}, {"z", true, "<$0>"}, {"z\\s", true, "<$0>"}};
  for (const auto& r : rows) {
    findFixture x(c.text);
    editor& ed = x.ed();
    x.f().open = true;
    x.f().query = r.query;
    x.f().regex = r.regex;
    x.f().replace = r.tmpl;
    ASSERT_EQ(x.matches().size(), finder::kMaxMatches);
    const int64_t len = r.regex && r.query != "z" ? 2 : 1, grow = r.regex ? 2 : 1;
    std::string want = c.text;
    auto replaced = [&](int64_t at) {
      const size_t a = static_cast<size_t>(at), n = static_cast<size_t>(len);
      want.replace(a, n, r.regex ? "<" + want.substr(a, n) + ">" : r.tmpl);
    };
    // gtest's diff of texts this long runs out of memory: on a difference, the places replaced.
    auto places = [&] {
      const rope::Text& t = ed.view.text;
      return t.Slice(c.h, c.h + 16) + " … " + t.Slice(t.Len() - 8, t.Len());
    };
    // Text the query matches but not the match at its place (one longer or shorter): nothing
    // replaced, the next one selected.
    ed.setSels({{c.h + 2, c.h + 5 - len, -1, ed.nextID++}}, revealNone);
    x.f().replaceOne(ed);
    EXPECT_TRUE(x.s.Buffer->String() == want) << r.query << ": " << places();
    EXPECT_EQ(ed.primary().start(), c.h + 6) << r.query;
    ed.setSels({{c.h, c.h, -1, ed.nextID++}}, revealNone);
    ASSERT_TRUE(ed.run(CmdFindNext));
    ASSERT_EQ(ed.primary().start(), c.h + 2) << r.query;
    x.f().replaceOne(ed);
    replaced(c.h + 2);
    EXPECT_TRUE(x.s.Buffer->String() == want) << r.query << ": " << places();
    EXPECT_EQ(ed.primary().start(), c.h + 6 + grow) << r.query;
    EXPECT_EQ(x.f().status(l10n::Messages{}), "100,000 of 100,000+");
    // The text's last match: replaced, and the search wraps to the first.
    ed.setSels({{c.f + grow, c.f + grow + len, -1, ed.nextID++}}, revealNone);
    x.f().replaceOne(ed);
    replaced(c.f + grow);
    EXPECT_TRUE(x.s.Buffer->String() == want) << r.query << ": " << places();
    EXPECT_EQ(ed.primary().start(), 0) << r.query;
  }
}

TEST(Find, TheMatchSelectedPastACappedListIsPaintedAsTheCurrentOne) {
  const cappedText c;
  findFixture x(c.text);
  editor& ed = x.ed();
  x.f().open = true;
  x.f().query = "z";
  ASSERT_EQ(x.matches().size(), finder::kMaxMatches);
  auto painted = [&](int64_t at) {
    paintFrame pf;
    pf.first = pf.last = ed.view.text.LineOf(at);
    ed.prepare(pf);
    return pf;
  };
  ed.setSels({{c.h, c.h, -1, ed.nextID++}}, revealNone);
  ASSERT_TRUE(ed.run(CmdFindNext));
  paintFrame pf = painted(c.h);
  EXPECT_TRUE(pf.current == (Range{c.h + 2, c.h + 3}));
  EXPECT_TRUE(std::ranges::find(pf.matches, pf.current) != pf.matches.end());
  // Back into the list: its match is the current one again.
  ASSERT_TRUE(ed.run(CmdFindPrevious));
  pf = painted(c.lastListed);
  EXPECT_TRUE(pf.current == (Range{c.lastListed, c.lastListed + 1}));
  // Stepped to past the list again, then an edit: the list's current match as before.
  ASSERT_TRUE(ed.run(CmdFindNext));
  ed.apply({Edit{0, 0, "x"}}, 0);
  x.f().search(ed);
  pf = painted(c.h);
  EXPECT_TRUE(pf.current == (Range{c.lastListed + 1, c.lastListed + 2}));
}

TEST(Find, Templates) {
  struct {
    std::string tmpl, want;
  } rows[] = {
      {"${1}_x", "key_x"}, {"$1x", ""},       {"$$1", "$1"},  {"$10", ""},
      {"${1", "${1"},      {"$k-$0", "key-key:"}, {"$", "$"}, {"a$-b", "a$-b"},
  };
  findFixture x(". key: v");
  editor& ed = x.ed();
  x.f().query = "(?P<k>\\w+):";
  x.f().regex = true;
  x.f().caseSens = true;
  for (const auto& r : rows) {
    x.f().replace = r.tmpl;
    x.f().stale = true;
    x.f().search(ed);
    ASSERT_EQ(x.f().subs.size(), 1u);
    EXPECT_EQ(x.f().replacement(x.f().textForReplacing(ed), 0), r.want) << r.tmpl;
    EXPECT_EQ(x.f().replacementAt(ed.view.text, 0), r.want) << r.tmpl;  // from the match's bytes
  }
  // One compiled pattern serves every replacement of a query.
  const regex::Regexp* re = x.f().pattern();
  x.f().replacement(x.f().textForReplacing(ed), 0);
  EXPECT_EQ(x.f().pattern(), re);
}

TEST(Find, StatusTexts) {
  findFixture x("a");
  l10n::Messages en;
  x.f().query = "(";
  x.f().regex = true;
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "Invalid");
  x.f().stale = true;  // searched again with the pattern already compiled
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "Invalid");
  x.f().query = "b";
  x.f().regex = false;
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "No results");
  x.f().query = "";
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "");
  findFixture many(std::string(finder::kMaxMatches + 10, 'z'));
  many.f().query = "z";
  many.f().regex = true;
  EXPECT_EQ(many.matches().size(), finder::kMaxMatches);
  EXPECT_EQ(many.f().status(en), "1 of 100,000+");
}

// Patterns typed into the bar that a backtracking engine chokes on: refused with the engine's
// message, or searched over a megabyte (the regex package bounds the steps of the search).
TEST(Find, HostilePatterns) {
  std::string text;
  for (int i = 0; i < 1 << 14; i++) text += std::string(60, i % 2 ? 'a' : 'x') + "!\n";
  findFixture x(text);
  l10n::Messages en;
  struct {
    std::string pattern;
    bool refused;
  } rows[] = {
      {"(a*)*b", false},       {"(x+x+)+y", false}, {"(?:a?){30}a{30}c", false},
      {"a{1000}{1000}", true}, {"\\C", true},       {"a(?=b)", true},
      {"(?<!a)b", true},       {std::string(1 << 20, 'a') + "(", true},
      {std::string(1 << 20, 'a'), true},  // more instructions than a program may hold
  };
  for (const auto& r : rows) {
    x.f().query = r.pattern;
    x.f().regex = true;
    EXPECT_TRUE(x.matches().empty()) << r.pattern.substr(0, 20);
    EXPECT_EQ(x.f().err.has_value(), r.refused) << r.pattern.substr(0, 20);
    EXPECT_EQ(x.f().status(en), r.refused ? "Invalid" : "No results") << r.pattern.substr(0, 20);
    if (r.refused) {
      EXPECT_TRUE(x.f().err->Message().starts_with("regex: ")) << x.f().err->Message();
    }
  }
}

TEST(Find, GoToLineForms) {
  std::string text;
  for (int i = 1; i <= 20; i++) text += "line é" + std::to_string(i) + "\n";
  findFixture x(text);
  editor& ed = x.ed();
  int64_t line4 = ed.view.text.LineStart(4);
  ed.setSels({{line4, line4, -1, ed.nextID++}}, revealNone);  // line 5 counted from 1
  struct {
    std::string in;
    int64_t line, col;
    bool ok;
  } rows[] = {
      {"12", 11, 0, true},   {"12:5", 11, 4, true}, {"12:7", 11, 7, true},  // é is two bytes
      {"+3", 7, 0, true},    {"-3", 1, 0, true},    {"-10", 0, 0, true},
      {"0", 0, 0, true},     {"99999", 20, 0, true}, {"12:ab", 11, 0, true},
      {" 2 ", 1, 0, true},   {"abc", 0, 0, false},  {"", 0, 0, false},
      {"1:99", 0, 8, true},  // past the end: the line's length
  };
  for (const auto& r : rows) {
    ed.goTo.text = r.in;
    auto [line, col, ok] = ed.goTo.target(ed);
    EXPECT_EQ(ok, r.ok) << r.in;
    if (r.ok) {
      EXPECT_EQ(std::make_pair(line, col), std::make_pair(r.line, r.col)) << r.in;
    }
  }
}

void barActions(ui::Context& c, editor& ed);

TEST(Find, BarHandles) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "row " + std::to_string(i) + "\n";
  findFixture x(text);
  editor& ed = x.ed();
  ed.layout(800, 400, 1);
  bool ran = false;
  ui::Tester t([&](ui::Context& c) {
    if (!ran) ran = true, barActions(c, ed);
  }, 400, 300, ui::TesterOptions{.Text = &testing::fakeSystem()});
  t.Frame();
  EXPECT_TRUE(ran);
}

void barActions(ui::Context& c, editor& ed) {
  FindBar fb{c, ed};
  ASSERT_TRUE(ed.run(CmdFind));
  fb.Query() = "row 1";
  EXPECT_EQ(fb.Matches(), (std::pair<int64_t, int64_t>{111, 0}));
  fb.WholeWord() = true;
  EXPECT_EQ(fb.Matches().first, 1);
  fb.Next();
  EXPECT_EQ(ed.primary().start(), ed.view.text.LineStart(1));
  fb.Regexp() = true;
  fb.WholeWord() = false;
  fb.Query() = "row (";
  EXPECT_EQ(fb.Matches(), (std::pair<int64_t, int64_t>{0, -1}));
  EXPECT_TRUE(fb.Err().has_value());
  ed.view.readOnly = true;
  fb.SetReplacing(true);
  EXPECT_FALSE(fb.Replacing());
  EXPECT_FALSE(fb.CanReplace());
  ed.view.readOnly = false;
  ASSERT_TRUE(ed.run(CmdCancel));  // closes the bar, the text takes the focus
  EXPECT_FALSE(ed.find.open);
  EXPECT_TRUE(ed.refocus);

  ed.refocus = false;
  ed.setScroll(40);
  ASSERT_TRUE(ed.run(CmdGoToLine));
  GoToLineBar gb{c, ed};
  gb.Text() = "120";
  ed.previewGoTo();
  EXPECT_EQ(ed.goTo.preview, 119);
  double previewed = ed.scrollY;
  EXPECT_GT(previewed, 40);
  gb.Close();
  EXPECT_EQ(ed.scrollY, 40);  // Escape goes back
  ASSERT_TRUE(ed.run(CmdGoToLine));
  gb.Text() = "120";
  ed.previewGoTo();
  gb.Text() = "junk";
  gb.Go();  // an invalid target keeps the bar open
  EXPECT_TRUE(ed.goTo.open);
  gb.Text() = "120:3";
  gb.Go();
  EXPECT_FALSE(ed.goTo.open);
  EXPECT_EQ(ed.primary().head, ed.view.text.LineStart(119) + 2);
  EXPECT_EQ(ed.scrollY, previewed);  // Enter keeps the preview's scroll
  EXPECT_TRUE(ed.refocus);
  EXPECT_EQ(gb.Cursor(), (Pos{119, 2}));
  EXPECT_EQ(gb.LineCount(), 301);
}

}  // namespace
}  // namespace vexo::editor
