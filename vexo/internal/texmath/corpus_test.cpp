// The reader against KaTeX over the formula corpus (testdata/corpus.tsv, from
// tools/texmath-oracle/katex/corpus.mjs): inside our dialect we accept exactly what KaTeX
// accepts; a formula KaTeX accepts and we refuse for a command or environment outside the
// dialect names one that testdata/katex-exceptions.tsv lists with its reason, and so does any
// other disagreement, by its formula. Where both accept, the group structures agree.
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
  std::string Origin, Verdict, Structure, Source;
};

std::vector<CorpusRow> readCorpus() {
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/corpus.tsv"));
  std::vector<CorpusRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) continue;
    auto a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1), line.substr(c + 1)});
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

// The group structure of a tree, normalised as tools/texmath-oracle/katex/corpus.mjs normalises
// KaTeX's: braces, alphabets, colours and styles dissolve, spaces go, each run of atoms is one
// ".", and the constructs nest as S, F, R, L and M, A, B, O, U, Y and N.
std::string structure(const std::vector<Node>& list);

void structureOf(const std::vector<Node>& list, std::vector<std::string>& out) {
  auto leaf = [&] {
    if (out.empty() || out.back() != ".") out.push_back(".");
  };
  for (const Node& n : list) {
    switch (n.Kind) {
      case NodeKind::Space:
      case NodeKind::StyleChange: break;
      case NodeKind::Group:
      case NodeKind::Color: structureOf(n.Body, out); break;
      case NodeKind::Scripts:
        out.push_back("S(" + structure(n.Body) + ")(" + (n.HasSub ? structure(n.Sub) : "-") + ")(" +
                      (n.HasSup ? structure(n.Sup) : "-") + ")");
        break;
      case NodeKind::Frac: out.push_back("F(" + structure(n.Body) + ")(" + structure(n.Den) + ")"); break;
      case NodeKind::Sqrt: out.push_back("R(" + structure(n.Index) + ")(" + structure(n.Body) + ")"); break;
      case NodeKind::LeftRight: out.push_back("L(" + structure(n.Body) + ")"); break;
      case NodeKind::Middle: out.push_back("M"); break;
      case NodeKind::Accent: out.push_back("A(" + structure(n.Body) + ")"); break;
      case NodeKind::OverBrace:
      case NodeKind::UnderBrace: out.push_back("B(" + structure(n.Body) + ")"); break;
      case NodeKind::OverLine: out.push_back("O(" + structure(n.Body) + ")"); break;
      case NodeKind::UnderLine: out.push_back("U(" + structure(n.Body) + ")"); break;
      case NodeKind::Array: {
        std::string y = "Y(";
        for (size_t r = 0; r < n.Rows.size(); ++r) {
          if (r) y += ";";
          for (size_t c = 0; c < n.Rows[r].size(); ++c) y += (c ? "&" : "") + structure(n.Rows[r][c]);
        }
        y += ")";
        out.push_back(n.Left.empty() && n.Right.empty() ? y : "L(" + y + ")");
        break;
      }
      default: leaf();
    }
  }
}

std::string structure(const std::vector<Node>& list) {
  std::vector<std::string> out;
  structureOf(list, out);
  std::string s;
  for (const auto& t : out) s += (s.empty() ? "" : " ") + t;
  return s;
}

std::string structure(const Formula& f) {
  std::string s;
  for (size_t i = 0; i < f.Lines.size(); ++i) {
    std::string line = structure(f.Lines[i]);
    if (i) s += s.empty() ? "N" : " N";
    if (!line.empty()) s += (s.empty() ? "" : " ") + line;
  }
  return s;
}

TEST(Corpus, GroupStructureAgreesWithKaTeX) {
  auto exceptions = readExceptions();
  int compared = 0;
  for (const auto& r : readCorpus()) {
    auto f = Parse(r.Source);
    if (r.Verdict != "ok" || !f) continue;
    ++compared;
    if (exceptions.contains({"structure", r.Source})) continue;
    EXPECT_EQ(structure(*f), r.Structure) << r.Source << "  [" << r.Origin << "]";
  }
  EXPECT_GT(compared, 3000);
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
    if (key.first == "structure") continue;
    EXPECT_TRUE(used.contains(key)) << "unused exception: " << key.first << " " << key.second;
  }
}

}  // namespace
}  // namespace vexo::texmath
