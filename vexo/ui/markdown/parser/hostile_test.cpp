// Hostile input at n = 10^4: every generator parses and renders (no deep recursion), and the
// output holds what it must. Time ratios are measured by the benchmark, not here.
#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/hostile.h"

namespace vexo::ui::markdown::parser {
namespace {

constexpr int64_t kN = 10000;

int64_t count(std::string_view s, std::string_view what) {
  int64_t n = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + what.size())) n++;
  return n;
}

std::string render(const HostileCase& c) {
  auto d = Document::New(c.ext);
  d->Set(c.make(kN));
  return d->HTML();
}

const HostileCase& named(std::string_view name) {
  for (const HostileCase& c : hostileCases())
    if (c.name == name) return c;
  std::abort();
}

TEST(HostileTest, EveryGeneratorRenders) {
  for (const HostileCase& c : hostileCases()) EXPECT_FALSE(render(c).empty()) << c.name;
}

TEST(HostileTest, Outputs) {
  EXPECT_EQ(count(render(named("nested emphasis")), "<em>"), 2 * kN);
  EXPECT_EQ(count(render(named("brackets")), "<a href"), 1);  // outer brackets are inactive after a link
  EXPECT_EQ(count(render(named("unclosed links")), "<a"), 0);
  EXPECT_EQ(count(render(named("processing instructions")), "&lt;?"), kN);
  EXPECT_EQ(count(render(named("comments")), "&lt;!--"), kN);
  EXPECT_EQ(count(render(named("cdata")), "&lt;![CDATA["), kN);
  EXPECT_EQ(count(render(named("quotes")), "<blockquote>"), kN);
  EXPECT_EQ(count(render(named("lists")), "<ul>"), kN);
  EXPECT_EQ(count(render(named("www")), "<a href=\"http://www.a\">"), kN);
  EXPECT_EQ(count(render(named("e-mail")), "<a href=\"mailto:"), kN);
  EXPECT_EQ(count(render(named("definitions")), "<a href=\"/u"), kN);
  EXPECT_EQ(count(render(named("entity names")), "&amp;"), kN);
  EXPECT_EQ(count(render(named("footnotes")), "<li id=\"fn-"), kN);
  EXPECT_EQ(count(render(named("table rows")), "<tr>"), kN + 1);
  const std::string dollars = render(named("dollars"));
  EXPECT_EQ(count(dollars, "math"), 0);
  EXPECT_EQ(count(render(named("backtick runs")), "<code>"), 0);
}

}  // namespace
}  // namespace vexo::ui::markdown::parser
