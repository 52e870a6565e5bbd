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
    std::string data = line.substr(0, line.find('#'));
    std::istringstream ss(data);
    std::string tok;
    Case c;
    c.line = no;
    c.text = data;
    while (ss >> tok) {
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
    for (const Break& b : got) pos.push_back(b.Pos);
    if (pos != c.breaks && failed++ < 10) ADD_FAILURE() << "line " << c.line << ": " << c.text;
  }
  EXPECT_EQ(failed, 0);
}

TEST(Segment, EmptyInput) {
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
  std::vector<Break> want{{4, true}, {7, false}, {9, true}, {10, true}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vexo::segment
