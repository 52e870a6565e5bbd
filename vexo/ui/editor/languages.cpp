// The table of built-in languages and the lookup by name, alias or extension.
#include "vexo/ui/editor/languages.h"

#include <algorithm>
#include <array>

#include "vexo/base/error.h"
#include "vexo/base/utf8.h"
#include "vexo/base/unicode.h"
#include "vexo/ui/editor/internal_lexer.h"

namespace vexo::editor {

namespace detail {

// Maps an alias to the lower-case name it stands for and hands anything else back unchanged: "zsh"
// gives "shell", while "shell" is not in the list and stays as it is. The comparison is exact, so
// the caller must lower the case first, as LanguageNamed does. The result views either a static
// literal or the caller's own characters, which must therefore outlive it.
std::string_view languageAlias(std::string_view s) {
  static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
      {"sh", "shell"}, {"bash", "shell"}, {"zsh", "shell"}, {"fish", "shell"}, {"console", "shell"},
      {"shellscript", "shell"}, {"js", "javascript"}, {"mjs", "javascript"}, {"cjs", "javascript"},
      {"node", "javascript"}, {"ts", "typescript"}, {"py", "python"}, {"python3", "python"}, {"rb", "ruby"},
      {"rs", "rust"}, {"kt", "kotlin"}, {"md", "markdown"}, {"mk", "makefile"}, {"make", "makefile"},
      {"cc", "c++"}, {"cpp", "c++"}, {"cxx", "c++"}, {"objc", "c++"}, {"objectivec", "c++"},
      {"objective-c", "c++"}, {"cs", "c#"}, {"csharp", "c#"}, {"svg", "xml"}, {"plist", "xml"},
      {"yml", "yaml"}, {"ini", "toml"}, {"cfg", "toml"}, {"conf", "toml"}, {"scss", "css"}, {"less", "css"},
      {"mysql", "sql"}, {"plsql", "sql"}, {"sqlite", "sql"}, {"postgres", "sql"}, {"postgresql", "sql"},
      {"proto", "protobuf"}, {"json5", "json"}, {"jsonc", "json"}, {"patch", "diff"}, {"udiff", "diff"},
      {"golang", "go"}, {"docker", "dockerfile"},
  };
  // Pins the size of the list, so adding or dropping an alias fails the build until this number
  // follows.
  static_assert(std::size(aliases) == 47);
  for (const auto& [alias, name] : aliases)
    if (s == alias) return name;
  return s;
}

namespace {

std::vector<BracketPair> standardBrackets() { return {{"(", ")", {}}, {"[", "]", {}}, {"{", "}", {}}}; }

}  // namespace

// The three bracket pairs keep an empty NotIn, so they close everywhere. Each quote becomes its
// own opener and closer and is held back inside strings and comments, where typing it more likely
// ends a string or is an apostrophe.
std::vector<BracketPair> cAutoClose(const std::vector<std::string_view>& quotes) {
  std::vector<BracketPair> pairs = standardBrackets();
  for (std::string_view q : quotes) pairs.push_back({std::string(q), std::string(q), {TokenString, TokenComment}});
  return pairs;
}

// A pattern for the names made of \w and "-" (starting with \w) other than the given lower-case
// words in any letter case: the look-ahead RE2 lacks, spelt out as a trie of the words.
std::string nameExcept(const std::vector<std::string_view>& words, std::string_view prefix = {}) {
  auto inSet = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  std::string next;  // the letters that continue some word after prefix
  for (std::string_view w : words)
    if (w.size() > prefix.size() && w.starts_with(prefix) && next.find(w[prefix.size()]) == std::string::npos)
      next += w[prefix.size()];
  // The letters were gathered in the order of the words; sorting them makes the pattern text
  // depend on the set of words alone.
  std::sort(next.begin(), next.end());
  // A name cannot start with "-", so the class admits it only after a prefix. It stands first in
  // the class, where it is literal and not a range.
  std::string other = prefix.empty() ? "[" : "[-";
  for (char c = '0'; c <= '9'; c++) other += c;
  // An upper-case letter is left out when its lower-case partner continues a word, since the
  // branch for that letter takes both cases. The words must therefore consist of the letters a to
  // z.
  for (char c = 'A'; c <= 'Z'; c++)
    if (next.find(static_cast<char>(c - 'A' + 'a')) == std::string::npos) other += c;
  other += '_';
  for (char c = 'a'; c <= 'z'; c++)
    if (next.find(c) == std::string::npos) other += c;
  std::string alts = other + "][\\w-]*";
  // The empty alternative lets the name end at this prefix, which is allowed only when the prefix
  // is not itself an excluded word. With "br" excluded, "b" may end here but "br" may not; it
  // needs one more character, as in "brx".
  if (!prefix.empty() && !inSet(prefix)) alts = "|" + alts;
  // Each call lengthens the prefix by one letter of some word, so the recursion ends at the
  // longest word. There next is empty and the class takes any name character.
  for (char c : next) {
    std::string longer = std::string(prefix) + c;
    alts += std::string("|[") + c + static_cast<char>(c - 'a' + 'A') + "]" + nameExcept(words, longer);
  }
  return "(?:" + alts + ")";
}

}  // namespace detail

namespace {

using detail::cAutoClose;

// HTML's void elements never wrap content, so a line that ends after one indents nothing.
const std::vector<std::string_view> voidElements = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                    "link", "meta", "param", "source", "track", "wbr"};

// Compiles a pattern of the table. The patterns are constants of the program, so one that fails to
// compile is reported through base::fatal with the compiler's message and not passed on to the
// caller.
regex::Regexp pattern(std::string_view text) {
  base::Result<regex::Regexp> re = regex::Compile(text);
  if (!re) base::fatal("editor: a built-in language pattern does not compile: " + re.error().Message());
  return *std::move(re);
}

// One row of the table, filled by position in makeLanguages, so reordering or inserting a field
// shifts the values of the rows. Trailing fields a row omits keep their defaults. The patterns are
// views that need to last only until build has compiled them.
struct record {
  std::string name;
  std::vector<std::string> extensions;
  std::vector<std::string> filenames;
  std::string lineComment;
  std::pair<std::string, std::string> blockComment;
  std::vector<std::string_view> quotes;
  std::string wordChars;
  int64_t tabSize = 0;
  bool hardTabs = false;
  std::string_view increase;
  std::string_view decrease;
  std::string_view imports;
};

// Turns a row into a Language. An empty pattern leaves its optional unset, which is different from
// a pattern that matches every line.
std::shared_ptr<const Language> build(const record& r, std::shared_ptr<const Tokenizer> tokenizer) {
  auto l = std::make_shared<Language>();
  l->Name = r.name;
  l->Extensions = r.extensions;
  l->Filenames = r.filenames;
  l->LineComment = r.lineComment;
  l->BlockComment = r.blockComment;
  // The brackets are chosen by the exact name, so renaming one of these languages changes its
  // pairs. HTML gets "<" and ">" plus the three standard pairs, XML gets only the angle pair, and
  // Diff gets none.
  if (r.name == "HTML" || r.name == "XML") l->Brackets.push_back({"<", ">", {}});
  if (r.name != "XML" && r.name != "Diff") {
    for (BracketPair& b : cAutoClose({})) l->Brackets.push_back(std::move(b));
  }
  if (r.name != "Diff") l->AutoClose = cAutoClose(r.quotes);
  if (!r.increase.empty()) l->IncreaseIndent = pattern(r.increase);
  if (!r.decrease.empty()) l->DecreaseIndent = pattern(r.decrease);
  if (!r.imports.empty()) l->Imports = pattern(r.imports);
  l->WordChars = r.wordChars;
  l->TabSize = r.tabSize;
  l->HardTabs = r.hardTabs;
  l->Tokenizer = std::move(tokenizer);
  return l;
}

std::shared_ptr<const Tokenizer> configurable(std::string_view name) {
  return std::make_shared<const detail::lexer>(detail::languageLexer(name));
}

constexpr std::string_view dq = "\"", sq = "'", bt = "`";

std::vector<std::shared_ptr<const Language>> makeLanguages() {
  // Static because the row for HTML holds only a view of it. What follows the name must be white
  // space or ">", so the name cannot stop short: "<br>" fails, since after "b" comes "r", while
  // "<brx>" and "<b>" match. The last part takes a line that ends in an opening bracket.
  static const std::string htmlIncrease =
      "<(" + detail::nameExcept(voidElements) + R"re()(\s[^>]*)?>[^<]*$|[\[({]\s*$)re";
  std::vector<std::shared_ptr<const Language>> all;
  auto add = [&](const record& r, std::shared_ptr<const Tokenizer> t) { all.push_back(build(r, std::move(t))); };
  // The name of the row also selects the lexer, so the two must stay in step.
  auto plain = [&](const record& r) { add(r, configurable(r.name)); };

  plain({"Go", {".go"}, {}, "//", {"/*", "*/"}, {dq, sq, bt}, "", 4, true, "", "", R"re(^import\b)re"});
  // Kept in a variable because the row for HTML further down hands the same lexer to its markup
  // lexer.
  std::shared_ptr<const Tokenizer> js = configurable("JavaScript");
  // The character after "import" must be a blank, a brace, a star or a quote, so the call
  // "import('x')" is not taken for an import line.
  add({"JavaScript", {".js", ".mjs", ".cjs", ".jsx"}, {}, "//", {"/*", "*/"}, {dq, sq, bt}, "$", 2, false, "", "",
       R"re(^import[\s{*'"])re"},
      js);
  plain({"TypeScript", {".ts", ".mts", ".cts", ".tsx"}, {}, "//", {"/*", "*/"}, {dq, sq, bt}, "$", 2, false, "", "",
         R"re(^import[\s{*'"])re"});
  add({"JSON", {".json", ".jsonc", ".json5", ".webmanifest"}, {".babelrc", ".eslintrc", "tsconfig.json"}, "//",
       {"/*", "*/"}, {dq}, "", 2},
      std::make_shared<const detail::jsonLexer>(detail::languageLexer("JSON")));
  // The colon must end the line, apart from blanks and a comment: "if x:  # note" indents, "if x:
  // y" does not. The \b keeps "define = 1" from passing as "def".
  plain({"Python", {".py", ".pyi", ".pyw"}, {"SConstruct", "SConscript"}, "#", {}, {dq, sq}, "", 4, false,
         R"re(^\s*(class|def|elif|else|except|finally|for|if|try|while|with|async|match|case)\b.*:\s*(#.*)?$|[\[({]\s*$)re", "",
         R"re(^(import|from)\s)re"});
  // Only the double quote is closed, since a single quote in Rust also begins a lifetime such as
  // 'a.
  plain({"Rust", {".rs"}, {}, "//", {"/*", "*/"}, {dq}, "", 4, false, "", "",
         R"re(^(pub(\([^)]*\))?\s+)?(use|extern\s+crate)\s)re"});
  plain({"C", {".c", ".h"}, {}, "//", {"/*", "*/"}, {dq, sq}, "", 4, false, "", "", R"re(^#\s*(include|import)\b)re"});
  plain({"C++", {".cpp", ".cc", ".cxx", ".hpp", ".hh", ".hxx", ".ino", ".mm", ".m"}, {}, "//", {"/*", "*/"}, {dq, sq}, "",
         4, false, "", "", R"re(^#\s*(include|import)\b)re"});
  plain({"Java", {".java"}, {}, "//", {"/*", "*/"}, {dq, sq}, "", 4, false, "", "", R"re(^import\s)re"});
  plain({"Kotlin", {".kt", ".kts"}, {}, "//", {"/*", "*/"}, {dq, sq}, "", 4, false, "", "", R"re(^import\s)re"});
  plain({"Scala", {".scala", ".sc", ".sbt"}, {}, "//", {"/*", "*/"}, {dq, sq}, "", 2, false, "", "", R"re(^import\s)re"});
  plain({"Swift", {".swift"}, {}, "//", {"/*", "*/"}, {dq}, "", 4, false, "", "",
         R"re(^(@\w+(\([^)]*\))?\s+)?import\s)re"});
  plain({"Dart", {".dart"}, {}, "//", {"/*", "*/"}, {dq, sq}, "$", 2, false, "", "", R"re(^(import|export|part)\s)re"});
  // The ";" right after the name or the alias separates directives from statements: "using A =
  // B.C;" matches, while "using var x = y;" fails at "x" and "using (var x = y) {" at the
  // parenthesis.
  plain({"C#", {".cs", ".csx"}, {}, "//", {"/*", "*/"}, {dq, sq}, "", 4, false, "", "",
         R"re(^(global\s+)?using\s+(static\s+)?[\w.]+(\s*=\s*[^;]+)?;)re"});
  // "}" and ")" are no word characters, so a \b after them would never let the line outdent.
  plain({"Shell", {".sh", ".bash", ".zsh", ".fish", ".ksh", ".command"},
         {".bashrc", ".zshrc", ".profile", ".bash_profile", "PKGBUILD", ".envrc"}, "#", {}, {dq, sq, bt}, "", 2, false,
         R"re((\bthen|\bdo|\{|\(|\belse)\s*$)re", R"re(^\s*((fi|done|esac|else|elif)\b|\}|\)))re"});
  plain({"YAML", {".yaml", ".yml"}, {".clang-format"}, "#", {}, {dq, sq}, "", 2, false, R"re(:\s*(#.*)?$|^\s*-\s*$)re"});
  add({"TOML", {".toml", ".ini", ".cfg", ".conf", ".properties", ".editorconfig"}, {"Cargo.lock", ".gitconfig", ".npmrc"},
       "#", {}, {dq, sq}, "", 2},
      std::make_shared<const detail::tomlLexer>(detail::languageLexer("TOML")));
  plain({"SQL", {".sql"}, {}, "--", {"/*", "*/"}, {dq, sq}, "", 2});
  plain({"R", {".r"}, {".Rprofile"}, "#", {}, {dq, sq, bt}, ".", 2, false, "", "", R"re(^(library|require)\()re"});
  // "else", "rescue" and "when" are in both indentation patterns, so such a line moves out itself
  // and indents the one after it. "end" is only in the second.
  plain({"Ruby", {".rb", ".rake", ".gemspec"}, {"Gemfile", "Rakefile", "Podfile", "Fastfile"}, "#", {}, {dq, sq}, "", 2,
         false,
         R"re(^\s*(class|module|def|if|unless|else|elsif|while|until|for|begin|rescue|ensure|case|when)\b|\bdo(\s*\|.*\|)?\s*$|[\[({]\s*$)re",
         R"re(^\s*(end|else|elsif|rescue|ensure|when)\b)re", R"re(^require(_relative)?\b)re"});
  plain({"Lua", {".lua"}, {}, "--", {"--[[", "]]"}, {dq, sq}, "", 2, false,
         R"re(\b(then|do|else|function\b.*\))\s*$|^\s*(local\s+)?function\b|[\[({]\s*$)re",
         R"re(^\s*(end|else|elseif|until|\}|\)))re", R"re(^local\s+\w+\s*=\s*require\b)re"});
  plain({"PHP", {".php"}, {}, "//", {"/*", "*/"}, {dq, sq}, "", 4, false, "", "",
         R"re(^(use|require|require_once|include|include_once)\s)re"});
  std::shared_ptr<const Tokenizer> css = std::make_shared<const detail::cssLexer>();
  add({"CSS", {".css", ".scss", ".less", ".sass", ".pcss"}, {}, "", {"/*", "*/"}, {dq, sq}, "-", 2, false, "", "",
       R"re(^@(import|use|forward)\s)re"},
      css);
  add({"HTML", {".html", ".htm", ".xhtml", ".vue", ".svelte"}, {}, "", {"<!--", "-->"}, {dq, sq}, "-", 2, false,
       htmlIncrease, R"re(^\s*</)re"},
      std::make_shared<const detail::markupLexer>(true, js, std::make_shared<const detail::cssLexer>()));
  // XML has no void elements, so "<br>" indents here though not in HTML. In "<a>x</a>" the text
  // after ">" runs into another "<", so nothing is indented.
  add({"XML", {".xml", ".svg", ".plist", ".xsd", ".xsl", ".rss", ".atom", ".csproj", ".storyboard", ".xib"}, {}, "",
       {"<!--", "-->"}, {dq, sq}, "-:", 2, false, R"re(<(\w[\w:-]*)(\s[^>]*)?>[^<]*$)re", R"re(^\s*</)re"},
      std::make_shared<const detail::markupLexer>(false, nullptr, nullptr));
  add({"Markdown", {".md", ".markdown", ".mdx", ".mkd"}, {"README", "CHANGELOG"}, "", {"<!--", "-->"}, {bt}, "", 2},
      std::make_shared<const detail::markdownLexer>());
  add({"Diff", {".diff", ".patch", ".rej"}, {}, "", {}, {}, "", 4},
      std::make_shared<const TokenizerFunc>(detail::tokenizeDiff));
  plain({"Dockerfile", {".dockerfile"}, {"Dockerfile", "Containerfile"}, "#", {}, {dq, sq}, "", 4});
  // Hard tabs matter here, because make expects a recipe line to begin with a tab.
  plain({"Makefile", {".mk", ".mak"}, {"Makefile", "makefile", "GNUmakefile"}, "#", {}, {dq, sq}, "", 4, true});
  plain({"Protobuf", {".proto"}, {}, "//", {"/*", "*/"}, {dq}, "", 2, false, "", "", R"re(^import\s)re"});
  plain({"GraphQL", {".graphql", ".gql", ".graphqls"}, {}, "#", {}, {dq}, "", 2});
  plain({"Zig", {".zig", ".zon"}, {}, "//", {}, {dq, sq}, "", 4, false, "", "",
         R"re(^(pub\s+)?const\s+\w+\s*=\s*@import\()re"});
  return all;
}

}  // namespace

const std::vector<std::shared_ptr<const Language>>& Languages() {
  // A local static is initialised once even when several threads arrive together, and the
  // reference stays valid for later callers.
  static const std::vector<std::shared_ptr<const Language>> all = makeLanguages();
  return all;
}

namespace {

// s without leading and trailing Unicode white space.
std::string_view trimUnicode(std::string_view s) {
  // Decodes whole code points from each end, so a white space of several bytes, such as the
  // no-break space U+00A0, is removed in one piece. Input of nothing but white space ends up
  // empty.
  while (!s.empty()) {
    base::DecodedRune r = base::DecodeRune(s);
    if (!base::IsSpace(r.rune)) break;
    s.remove_prefix(r.size);
  }
  while (!s.empty()) {
    base::DecodedRune r = base::DecodeLastRune(s);
    if (!base::IsSpace(r.rune)) break;
    s.remove_suffix(r.size);
  }
  return s;
}

}  // namespace

std::shared_ptr<const Language> LanguageNamed(std::string_view name) {
  std::string key = base::ToLower(trimUnicode(name));
  if (key.empty()) return nullptr;
  // This may be a view into key, so key has to live until the search is over.
  std::string_view want = detail::languageAlias(key);
  // A single pass tests the name and then the extensions of each language, so the earliest
  // language in the table wins on either. "pyw" has no alias and is found through ".pyw"; ".py"
  // finds nothing, because only the table's side drops its dot. That substr needs extensions that
  // are not empty, and they are compared without lowering their case.
  for (const std::shared_ptr<const Language>& l : Languages()) {
    if (base::ToLower(l->Name) == want) return l;
    for (const std::string& ext : l->Extensions)
      if (std::string_view(ext).substr(1) == want) return l;
  }
  return nullptr;
}

}  // namespace vexo::editor
