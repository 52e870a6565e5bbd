// The finder's regular-expression matches and their groups against RE2 over the committed
// slice of typescript.js, read from the rope's pieces. RE2 is a test-only oracle of the
// native build.
#include <re2/re2.h>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"

namespace vexo::editor {
namespace {

// Every group's start and end per match, as the finder keeps them in subs: non-overlapping,
// empty matches skipped by one character.
std::vector<std::vector<int64_t>> re2Groups(const std::string& pattern, const std::string& s) {
  RE2 re(pattern);
  EXPECT_TRUE(re.ok()) << pattern;
  int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
  std::vector<std::vector<int64_t>> out;
  for (size_t at = 0; at <= s.size() && re.Match(s, at, s.size(), RE2::UNANCHORED, sub.data(), n);) {
    auto end = static_cast<size_t>(sub[0].data() - s.data()) + sub[0].size();
    if (sub[0].empty()) {
      if (end == s.size()) break;
      at = end + static_cast<size_t>(base::DecodeRune(std::string_view(s).substr(end)).size);
      continue;
    }
    std::vector<int64_t> g;
    for (const re2::StringPiece& p : sub) {
      int64_t a = p.data() ? p.data() - s.data() : -1;
      g.push_back(a);
      g.push_back(p.data() ? a + static_cast<int64_t>(p.size()) : -1);
    }
    out.push_back(std::move(g));
    at = end;
  }
  return out;
}

TEST(FindRE2, SpansAndGroupsAgree) {
  std::string text = base::ReadFile(base::SourcePath("vexo/ui/editor/testdata/find/typescript-1mb.js")).value();
  testing::stateFixture x(text);
  finder& f = x.ed().find;
  f.regex = true;
  for (const char* q : {"(\\w+)\\.push\\((\\w+)?", "^[ \\t]+(case|default)\\b", "(?P<n>[0-9]+)(?:\\.([0-9]+))?",
                        "\"([^\"\\\\]|\\\\.)*\"", "(?i)(\\w*)node\\b", "x*", "(a)|(b)|(c)", "$"}) {
    for (bool caseSens : {true, false}) {
      f.query = q;
      f.caseSens = caseSens;
      f.search(x.ed());
      std::vector<std::vector<int64_t>> want =
          re2Groups("(?m)" + std::string(caseSens ? "" : "(?i)") + q, text);
      if (want.size() > finder::kMaxMatches) want.resize(finder::kMaxMatches);
      ASSERT_EQ(f.subs.size(), want.size()) << q;
      EXPECT_TRUE(f.subs == want) << q;
    }
  }
}

}  // namespace
}  // namespace vexo::editor
