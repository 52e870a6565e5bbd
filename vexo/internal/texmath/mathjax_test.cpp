// The layout against MathJax 4.1.3 (testdata/mathjax.tsv, written by tools/texmath-oracle/
// mathjax.sh) over the corpus. MathJax sets New Computer Modern; the font shipped here is Latin
// Modern Math, whose metrics differ (wider delimiters and operators, other constants), so only
// the boxes are compared and with a looser bound than for one typeface: width and height each
// within 12 % or 2 px at 20 px for nine formulas in ten, and within 35 % or 4 px for all but the
// listed exceptions (testdata/mathjax-exceptions.tsv, each with its reason).
#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/texmath/layout.h"

namespace vexo::texmath {
namespace {

std::vector<std::string> splitTabs(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t t = s.find('\t', at);
    out.push_back(s.substr(at, t == std::string::npos ? std::string::npos : t - at));
    if (t == std::string::npos) return out;
    at = t + 1;
  }
}

TEST(MathJax, BoxesAgreeOnTheCorpus) {
  auto bytes = base::ReadFile(base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
  ASSERT_TRUE(bytes);
  auto font = LoadMathFont(*bytes);
  ASSERT_TRUE(font);
  Typesetter ts(*font);
  std::set<std::string> exceptions;
  {
    std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/mathjax-exceptions.tsv"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] != '#') exceptions.insert(splitTabs(line)[0]);
    }
  }
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/mathjax.tsv"));
  std::string line;
  int compared = 0, close = 0;
  const float size = 20;
  auto within = [](double ours, double theirs, double rel, double px) {
    return std::abs(ours - theirs) <= std::max(rel * theirs, px);
  };
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) continue;
    auto f = splitTabs(line);
    if (f.size() < 4 || f[1] == "error") continue;
    auto parsed = Parse(f[0]);
    if (!parsed) continue;
    MathBox b = ts.Typeset(*parsed, {.Size = size});
    double w = std::stod(f[1]) * size, h = (std::stod(f[2]) + std::stod(f[3])) * size;
    ++compared;
    bool wOK = within(b.Width, w, 0.12, 2), hOK = within(b.Ascent + b.Descent, h, 0.12, 2);
    close += wOK && hOK;
    if (exceptions.contains(f[0])) continue;
    EXPECT_TRUE(within(b.Width, w, 0.35, 4) && within(b.Ascent + b.Descent, h, 0.35, 4))
        << f[0] << "\t" << b.Width << " x " << b.Ascent + b.Descent << " where MathJax has " << w << " x " << h;
  }
  EXPECT_GT(compared, 3000);
  EXPECT_GE(close, compared * 9 / 10) << close << " of " << compared << " within 12 % or 2 px";
}

}  // namespace
}  // namespace vexo::texmath
