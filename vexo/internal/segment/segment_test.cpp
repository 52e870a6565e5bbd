/*
 * Runs the three segmenters over the Unicode break-test files and a few handwritten texts. Each
 * conformance test parses its file into cases, reuses one output vector for them and compares
 * positions. A file that cannot be opened skips the test, while one that yields no cases fails it.
 */
#include "vexo/internal/segment/segment.h"
#include "vexo/base/ucd_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vexo::segment {
namespace {

std::string ucdPath(const std::string& name) { return base::UCDPath("auxiliary/" + name); }

struct Case {
  int line = 0;
  std::u32string runes;
  std::vector<int> breaks;  // positions marked with a division sign, 0 and the end included
  std::string text;
};

// Reads "÷ 0061 × 0308 ÷ # comment" lines.
std::vector<Case> readCases(const std::string& name, bool* found) {
  std::ifstream in(ucdPath(name));
  *found = static_cast<bool>(in);
  std::vector<Case> out;
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    no++;
    // Without a "#", find gives npos and the whole line is kept. Blank and comment-only lines
    // produce no runes and are dropped below.
    std::string data = line.substr(0, line.find('#'));
    std::istringstream ss(data);
    std::string tok;
    Case c;
    c.line = no;
    c.text = data;
    while (ss >> tok) {
      // The UTF-8 bytes of the division sign. The break lies before the next rune to be read, so
      // "÷ 0061 × 0308 ÷" gives breaks 0 and 2.
      if (tok == "\xC3\xB7") {
        c.breaks.push_back(static_cast<int>(c.runes.size()));
      } else if (tok == "\xC3\x97") {
      } else {
        c.runes.push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
      }
    }
    if (!c.runes.empty()) out.push_back(std::move(c));
  }
  return out;
}

// The skip and the assertion return from the enclosing function, so this belongs directly in a
// test body, where the variable it declares also stays in scope.
#define READ_CASES_OR_SKIP(var, name)                                         \
  bool var##Found = false;                                                    \
  auto var = readCases(name, &var##Found);                                    \
  if (!var##Found) GTEST_SKIP() << "no " << ucdPath(name) << " to compare"; \
  ASSERT_FALSE(var.empty())

// Every line of the three files must match; there are no intended differences.
TEST(Conformance, Graphemes) {
  READ_CASES_OR_SKIP(cases, "GraphemeBreakTest.txt");
  std::vector<int> got;
  int failed = 0;
  for (const Case& c : cases) {
    Graphemes(c.runes, got);
    // The count goes up only on a mismatch, because && stops early otherwise; ten are printed, but
    // all are counted for the final check.
    if (got != c.breaks && failed++ < 10) ADD_FAILURE() << "line " << c.line << ": " << c.text;
  }
  EXPECT_EQ(failed, 0);
}

TEST(Conformance, Words) {
  READ_CASES_OR_SKIP(cases, "WordBreakTest.txt");
  std::vector<int> got;
  int failed = 0;
  for (const Case& c : cases) {
    Words(c.runes, got);
    if (got != c.breaks && failed++ < 10) ADD_FAILURE() << "line " << c.line << ": " << c.text;
  }
  EXPECT_EQ(failed, 0);
}

TEST(Conformance, LineBreaks) {
  READ_CASES_OR_SKIP(cases, "LineBreakTest.txt");
  std::vector<Break> got;
  int failed = 0;
  for (const Case& c : cases) {
    LineBreaks(c.runes, got);
    std::vector<int> pos;
    // The file gives positions only, so Mandatory is not compared here.
    for (const Break& b : got) pos.push_back(b.Pos);
    if (pos != c.breaks && failed++ < 10) ADD_FAILURE() << "line " << c.line << ": " << c.text;
  }
  EXPECT_EQ(failed, 0);
}

// The line breaker works through long texts in pieces; every conformance case, one after
// another with a line feed between them, must break as it does alone.
TEST(Conformance, LineBreaksOfOneLongText) {
  READ_CASES_OR_SKIP(cases, "LineBreakTest.txt");
  std::u32string text;
  std::vector<int> want;
  for (const Case& c : cases) {
    // A final CR would join the added line feed into one break, and another final hard break would
    // add a break before it, so such cases are left out.
    bool hard = false;
    for (char32_t r : c.runes) hard |= r == '\r' || r == '\n' || r == 0x0B || r == 0x0C || r == 0x85 || r == 0x2028 || r == 0x2029;
    if (hard) continue;
    const int at = static_cast<int>(text.size());
    // Its own breaks but the one at its end, where the line feed follows.
    for (size_t k = 0; k + 1 < c.breaks.size(); k++)
      if (c.breaks[k] > 0) want.push_back(at + c.breaks[k]);
    text += c.runes;
    text += U'\n';
    want.push_back(static_cast<int>(text.size()));
  }
  // LineBreaks works in chunks of 256 runes, so this length puts dozens of chunk edges at varied
  // points within the cases.
  ASSERT_GT(text.size(), 10000u);
  std::vector<Break> got;
  LineBreaks(text, got);
  std::vector<int> pos;
  for (const Break& b : got) pos.push_back(b.Pos);
  EXPECT_EQ(pos, want);
}

TEST(Segment, EmptyInput) {
  // Old contents show that the output is cleared, not appended to.
  std::vector<int> g{7, 8};
  Graphemes({}, g);
  EXPECT_EQ(g, std::vector<int>{0});
  Words({}, g);
  EXPECT_EQ(g, std::vector<int>{0});
  std::vector<Break> l{{3, true}};
  LineBreaks({}, l);
  EXPECT_TRUE(l.empty());
}

TEST(Segment, MandatoryLineBreaks) {
  std::u32string s = U"ab\r\ncd e\nf";
  std::vector<Break> got;
  LineBreaks(s, got);
  // CR and LF at 2 and 3 stay together, giving 4; the space at 6 allows 7; the line feed at 8
  // forces 9; 10 is the end.
  std::vector<Break> want{{4, true}, {7, false}, {9, true}, {10, true}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vexo::segment
