// Line lexing speed per language, in MB/s, against GNU source-highlight on the same real files
// (the editor's lexer fixtures, copied from Debian packages). Both sides colour a file line by
// line, carrying the state from each line into the next, and keep every token (its end and its
// kind) in a list reused from line to line; source-highlight runs with its own line-by-line
// highlighter, its regular-expression rule factory and merging of neighbouring pieces on.
// Before timing, the run checks once that both sides' tokens cover every byte of every line.
#include <benchmark/benchmark.h>
#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vexo/ui/editor/languages.h"

namespace {

using namespace vexo::editor;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

size_t bytesOf(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const auto& l : lines) n += l.size() + 1;
  return n;
}

// A token of source-highlight: where the piece ends and which element it is.
struct peerToken {
  int end;
  int element;
};

class recorder : public srchilite::Formatter {
 public:
  recorder(std::vector<peerToken>& out, int element) : out_(out), element_(element) {}
  // Pieces come in line order; with merging on, their start parameter is not kept up to date.
  void format(const std::string& s, const srchilite::FormatterParams*) override {
    if (!s.empty()) out_.push_back({(out_.empty() ? 0 : out_.back().end) + static_cast<int>(s.size()), element_});
  }

 private:
  std::vector<peerToken>& out_;
  int element_;
};

struct peer {
  std::vector<peerToken> toks;
  srchilite::RegexRuleFactory factory;
  srchilite::LangDefManager defs{&factory};
  srchilite::HighlightStatePtr main;
  srchilite::FormatterManager formatters{srchilite::FormatterPtr(new recorder(toks, 0))};
  srchilite::FormatterParams params;

  explicit peer(const std::string& lang) {
    main = defs.getHighlightState("/usr/share/source-highlight", lang);
    int element = 1;
    for (const char* name : {"keyword", "type", "string", "comment", "number", "function", "symbol", "cbracket",
                             "preproc", "variable", "specialchar", "regexp", "classname", "label", "usertype",
                             "todo", "url", "property", "value", "selector", "attribute", "tag"})
      formatters.addFormatter(name, srchilite::FormatterPtr(new recorder(toks, element++)));
  }
  std::unique_ptr<srchilite::SourceHighlighter> start() {
    auto h = std::make_unique<srchilite::SourceHighlighter>(main);
    h->setFormatterManager(&formatters);
    h->setFormatterParams(&params);
    h->setOptimize(true);
    return h;
  }
};

struct fixture {
  std::string file, language, peerLang;
};

const std::vector<fixture> fixtures = {
    {"reader.go", "go", "go.lang"},          {"gitweb.js", "javascript", "javascript.lang"},
    {"flags.json", "json", "json.lang"},     {"decoder.py", "python", "python.lang"},
    {"stdio.h", "c", "c.lang"},              {"move.hpp", "c++", "cpp.lang"},
    {"dpkg-error.sh", "shell", "sh.lang"},   {"citext.sql", "sql", "sql.lang"},
    {"set.rb", "ruby", "ruby.lang"},         {"sample.lua", "lua", "lua.lang"},
    {"gitweb.css", "css", "css.lang"},       {"libOpenCL.html", "html", "html.lang"},
    {"log.xml", "xml", "xml.lang"},          {"buildtools.mk", "makefile", "makefile.lang"},
    {"any.proto", "protobuf", "proto.lang"},   {"either.rs", "rust", "rust.lang"},
    {"TestLogger.php", "php", "php.lang"},   {"ChatAnnotation.java", "java", "java.lang"},
    {"Find-VisualStudio.cs", "c#", "csharp.lang"}, {"ConcurrentEffectLaws.scala", "scala", "scala.lang"},
    {"is.things.R", "r", "r.lang"},          {"commit.diff", "diff", "diff.lang"},
};

// The whole file the fixture was cut from, when its package is installed (the fixture keeps
// only the head, mostly licence comments); else the fixture.
std::vector<std::string> load(const fixture& f) {
  std::string dir = std::string(VEXO_SOURCE_DIR) + "/vexo/ui/editor/testdata/lexers/";
  std::istringstream index(readAll(dir + "index.txt"));
  std::string line, name, language, package, source;
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    if (!(fields >> name >> language >> package >> source) || name != f.file) continue;
    std::string whole = readAll(source);
    if (!whole.empty()) {
      std::string lf;
      for (char c : whole)
        if (c != '\r') lf += c;
      return linesOf(lf);
    }
  }
  return linesOf(readAll(dir + f.file));
}

void ours(benchmark::State& st, const fixture& f) {
  std::vector<std::string> lines = load(f);
  const Tokenizer& t = *LanguageNamed(f.language)->Tokenizer;
  std::vector<Token> toks;
  uint64_t state = 0;
  for (const auto& l : lines) {  // checked once: every byte is in a token
    toks.clear();
    state = t.Tokenize(l, state, toks);
    if (!l.empty() && (toks.empty() || toks.back().End != static_cast<int64_t>(l.size()))) st.SkipWithError("gap");
  }
  for (auto _ : st) {
    state = 0;
    for (const auto& l : lines) {
      toks.clear();
      state = t.Tokenize(l, state, toks);
    }
    benchmark::DoNotOptimize(toks.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytesOf(lines)));
}

void theirs(benchmark::State& st, const fixture& f) {
  std::vector<std::string> lines = load(f);
  peer p(f.peerLang);
  {
    std::unique_ptr<srchilite::SourceHighlighter> h = p.start();
    for (const auto& l : lines) {
      p.toks.clear();
      h->highlightParagraph(l);
      int covered = 0;
      for (const peerToken& t : p.toks) covered = std::max(covered, t.end);
      if (covered != static_cast<int>(l.size())) st.SkipWithError("gap");
    }
  }
  for (auto _ : st) {
    std::unique_ptr<srchilite::SourceHighlighter> h = p.start();
    for (const auto& l : lines) {
      p.toks.clear();
      h->highlightParagraph(l);
    }
    benchmark::DoNotOptimize(p.toks.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytesOf(lines)));
}

int registered = [] {
  for (const fixture& f : fixtures) {
    benchmark::RegisterBenchmark(("lex/" + f.language + "/vexo").c_str(), ours, f);
    benchmark::RegisterBenchmark(("lex/" + f.language + "/source-highlight").c_str(), theirs, f);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
