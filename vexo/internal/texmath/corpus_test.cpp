// The reader against KaTeX over the formula corpus (testdata/corpus.tsv, from
// tools/texmath-oracle/katex/corpus.mjs): inside our dialect we accept exactly what KaTeX
// accepts; a formula KaTeX accepts and we refuse for a command or environment outside the
// dialect names one that testdata/katex-exceptions.tsv lists with its reason, and so does any
// other disagreement, by its formula.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/base/source_path.h"
#include "vexo/internal/texmath/parse.h"

namespace vexo::texmath {
namespace {

struct CorpusRow {
  std::string Origin, Verdict, Source;
};

std::vector<CorpusRow> readCorpus() {
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/corpus.tsv"));
  std::vector<CorpusRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) continue;
    auto a = line.find('\t'), b = line.find('\t', a + 1);
    rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return rows;
}

// kind ("command", "environment" or "formula") and key → reason.
std::map<std::pair<std::string, std::string>, std::string> readExceptions() {
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/katex-exceptions.tsv"));
  std::map<std::pair<std::string, std::string>, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("# ")) continue;
    auto a = line.find('\t'), b = line.find('\t', a + 1);
    out[{line.substr(0, a), line.substr(a + 1, b - a - 1)}] = line.substr(b + 1);
  }
  return out;
}

TEST(Corpus, AcceptsWhatKaTeXAccepts) {
  auto rows = readCorpus();
  ASSERT_GT(rows.size(), 3000u);
  auto exceptions = readExceptions();
  std::map<std::pair<std::string, std::string>, int> used;
  for (const auto& r : rows) {
    auto f = Parse(r.Source);
    bool katexOK = r.Verdict == "ok";
    if (f.has_value() == katexOK) continue;
    if (auto it = exceptions.find({"formula", r.Source}); it != exceptions.end()) {
      ++used[it->first];
      continue;
    }
    if (katexOK) {
      // Outside the dialect: the command or environment must be a listed exception.
      const std::string& m = f.error().Message();
      std::string kind, key;
      if (auto at = m.find("unknown command \\"); at != std::string::npos) {
        kind = "command", key = m.substr(at + 17, m.find(' ', at + 17) - at - 17);
      } else if (auto at2 = m.find("unknown environment \""); at2 != std::string::npos) {
        kind = "environment", key = m.substr(at2 + 21, m.find('"', at2 + 21) - at2 - 21);
      }
      if (auto it = exceptions.find({kind, key}); !kind.empty() && it != exceptions.end()) {
        ++used[it->first];
        continue;
      }
      ADD_FAILURE() << "KaTeX accepts, we refuse (" << m << "): " << r.Source << "  [" << r.Origin << "]";
    } else {
      ADD_FAILURE() << "KaTeX refuses (" << r.Verdict << "), we accept: " << r.Source << "  [" << r.Origin << "]";
    }
  }
  // Every exception still serves.
  for (const auto& [key, reason] : exceptions) {
    EXPECT_TRUE(used.contains(key)) << "unused exception: " << key.first << " " << key.second;
  }
}

}  // namespace
}  // namespace vexo::texmath
