// Our parser against an independent one on a corpus of valid and invalid messages and every
// text of the toolkit's catalogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "vexo/i18n/message.h"

namespace vexo::i18n {
namespace {

struct OracleCase {
  std::string_view text;
  bool accepted;
  std::string_view args;
};

const OracleCase kOracle[] = {
#include "vexo/i18n/message_oracle.inc"
};

// Where the rules here differ on purpose.
std::set<std::string> intendedDifferences() {
  std::set<std::string> out = {
      // Argument names are a number without a leading zero or begin with a letter or "_".
      "{01}",
      "{1a}",
      // Plural and selectordinal keys must be one of the six categories.
      "{n, plural, single {x} other {y}}",
      "{n, selectordinal, first {x} other {y}}",
      // A "}" outside any argument is an error, not literal text.
      "}",
      "a } b",
      "{a}}",
      // Exact keys hold no sign but may hold a fraction, as plural operands do.
      "{n, plural, =-1 {a} other {b}}",
      "{n, plural, =1.5 {a} other {b}}",
  };
  // Nesting stops at 32 levels so that no input exhausts the stack.
  std::string deep;
  for (int i = 0; i < 33; ++i) deep += "{s, select, other {";
  out.insert(deep + std::string(66, '}'));
  return out;
}

std::string argNames(const Message& m) {
  std::vector<std::string> names;
  for (const Arg& a : m.Args()) names.push_back(a.Name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

TEST(MessageOracle, AcceptsWhatTheOracleAccepts) {
  const std::set<std::string> intended = intendedDifferences();
  int compared = 0;
  for (const OracleCase& c : kOracle) {
    auto m = parseMessage(c.text);
    if (intended.contains(std::string(c.text))) {
      EXPECT_NE(m.has_value(), c.accepted) << "no longer differs: " << c.text;
      continue;
    }
    ++compared;
    EXPECT_EQ(m.has_value(), c.accepted)
        << c.text << (m ? "" : "\n" + m.error().Message());
    if (m) {
      EXPECT_EQ(argNames(*m), c.args) << c.text;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace vexo::i18n
