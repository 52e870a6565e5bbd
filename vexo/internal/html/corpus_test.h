// The oracle corpus (testdata/corpus.txt, made by tools/html-oracle/make_fixtures.py): real
// HTML with the tree html5lib builds for it.
#pragma once

#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

namespace vexo::html::testing {

struct CorpusEntry {
  std::string name;
  std::string html;
  std::string tree;  // html5lib's, in the form of Dump
};

inline std::vector<CorpusEntry> ReadCorpus() {
  std::vector<CorpusEntry> out;
  auto text = base::ReadFile(base::SourcePath("vexo/internal/html/testdata/corpus.txt"));
  if (!text) return out;
  std::string_view s = *text;
  size_t at = 0;
  while ((at = s.find("#entry ", at)) != std::string_view::npos) {
    size_t nl = s.find('\n', at);
    size_t tree = s.find("\n#tree\n", nl);
    size_t end = s.find("#end\n", tree);
    CorpusEntry e;
    e.name = std::string(s.substr(at + 7, nl - at - 7));
    e.html = std::string(s.substr(nl + 1, tree - nl - 1));
    e.tree = std::string(s.substr(tree + 7, end - tree - 7));
    out.push_back(std::move(e));
    at = end;
  }
  return out;
}

}  // namespace vexo::html::testing
