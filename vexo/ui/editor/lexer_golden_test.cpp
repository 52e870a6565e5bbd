// Real files from Debian packages (testdata/lexers, copied by tools/lexer-fixtures/make.py with
// their copyright files): each file's tokens against its reviewed snapshot, and its comment and
// string bytes against Pygments' as a coarse second opinion. VELLUMOR_UPDATE_GOLDEN=1 rewrites
// the snapshots.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "vexo/base/source_path.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/lexer_test_util.h"

namespace vexo::editor {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

struct fixture {
  std::string name, language;
};

std::vector<fixture> fixtures() {
  std::vector<fixture> res;
  std::istringstream in(readAll(base::SourcePath("vexo/ui/editor/testdata/lexers/index.txt")));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    fixture f;
    fields >> f.name >> f.language;
    res.push_back(f);
  }
  return res;
}

// Each line's tokens with every piece shown, whitespace included.
std::string snapshot(const Tokenizer& t, const std::vector<std::string_view>& lines,
                     std::vector<std::vector<Token>>* all) {
  std::string out;
  uint64_t state = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    std::vector<Token> toks;
    state = t.Tokenize(lines[i], state, toks);
    out += std::to_string(i + 1) + ":";
    int64_t start = 0;
    for (const Token& tok : toks) {
      out += " " + kindName(tok.Kind) + "'" + std::string(lines[i].substr(start, tok.End - start)) + "'";
      start = tok.End;
    }
    out += "\n";
    all->push_back(std::move(toks));
  }
  return out;
}

// 'C' for comment bytes, 'S' for string bytes (escapes and regular expressions count as string),
// '.' for the rest.
std::string ourClasses(std::string_view line, const std::vector<Token>& toks) {
  std::string c(line.size(), '.');
  int64_t start = 0;
  for (const Token& t : toks) {
    char mark = t.Kind == TokenComment ? 'C'
                : (t.Kind == TokenString || t.Kind == TokenEscape || t.Kind == TokenRegexp) ? 'S'
                                                                                             : '.';
    for (int64_t b = start; b < t.End && b < std::ssize(line); b++) c[b] = mark;
    start = t.End;
  }
  return c;
}

TEST(LexerGolden, RealFilesMatchTheirSnapshotsAndMostlyPygments) {
  std::vector<fixture> all = fixtures();
  ASSERT_GE(all.size(), 15u);
  for (const fixture& f : all) {
    std::shared_ptr<const Language> lang = LanguageNamed(f.language);
    ASSERT_TRUE(lang) << f.language;
    std::string dir = base::SourcePath("vexo/ui/editor/testdata/lexers/");
    std::string text = readAll(dir + f.name);
    ASSERT_FALSE(text.empty()) << f.name;
    std::vector<std::string_view> lines = splitLines(text);
    std::vector<std::vector<Token>> toks;
    std::string got = snapshot(*lang->Tokenizer, lines, &toks);
    std::string wantPath = dir + f.name + ".tokens";
    if (std::getenv("VELLUMOR_UPDATE_GOLDEN") != nullptr) std::ofstream(wantPath, std::ios::binary) << got;
    EXPECT_EQ(got, readAll(wantPath)) << f.name;

    // Pygments has no lexer for some languages: those files have no second opinion.
    if (!std::ifstream(dir + f.name + ".pygments")) continue;
    std::vector<std::string> theirs(lines.size());
    for (size_t i = 0; i < lines.size(); i++) theirs[i].assign(lines[i].size(), '.');
    std::istringstream spans(readAll(dir + f.name + ".pygments"));
    size_t line = 0, from = 0, to = 0;
    char mark = 0;
    while (spans >> line >> from >> to >> mark)
      for (size_t b = from; b < to && line < lines.size() && b < theirs[line].size(); b++) theirs[line][b] = mark;
    int64_t marked = 0, agreed = 0;
    std::string differ;
    for (size_t i = 0; i < lines.size(); i++) {
      std::string ours = ourClasses(lines[i], toks[i]);
      bool lineDiffers = false;
      for (size_t b = 0; b < ours.size(); b++) {
        if (ours[b] == '.' && theirs[i][b] == '.') continue;
        marked++;
        if (ours[b] == theirs[i][b]) agreed++;
        else lineDiffers = true;
      }
      if (lineDiffers && differ.size() < 400) differ += fmt::format("  {}: {}\n", i + 1, lines[i]);
    }
    double share = marked == 0 ? 1 : static_cast<double>(agreed) / static_cast<double>(marked);
    std::printf("%-14s comment and string bytes agreeing with Pygments: %5.1f%% of %lld\n", f.name.c_str(),
                100 * share, static_cast<long long>(marked));
    // Pygments calls Markdown's code spans strings, and takes C#'s attributes whole as names, so
    // the strings inside them are none; SQL's double quotes name columns here.
    if (f.language != "markdown" && f.name != "Find-VisualStudio.cs") {
      EXPECT_GE(share, 0.8) << f.name << " disagrees on lines:\n" << differ;
    }
  }
}

}  // namespace
}  // namespace vexo::editor
