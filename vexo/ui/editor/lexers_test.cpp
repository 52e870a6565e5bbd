/*
 * Pins the exact token streams the editor's lexers give for short snippets, written as strings of
 * kind'text' pairs in which blank stretches between tokens do not show. A tokenizer takes one line
 * plus the 64-bit state left by the line before and returns the state for the next. lexLines
 * threads that state through a list of lines and can report the final one, lexOne lexes a single
 * line, and expectLexes starts each row afresh from the given state. Some tests call Tokenize
 * directly to check the returned bits, so changing a state layout breaks them even where the
 * tokens stay the same.
 */
#include <gtest/gtest.h>

#include "vexo/ui/editor/internal_lexer.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/lexer_test_util.h"

namespace vexo::editor {
namespace {

using namespace detail;
using lexed = std::vector<std::string>;

// The language must be registered and have a tokenizer, because both pointers are dereferenced
// here.
const Tokenizer& of(std::string_view language) { return *LanguageNamed(language)->Tokenizer; }

// A token stores just its end offset and its type; it begins where the previous one ends. The list
// here therefore covers 0-3, 3-6 and 6-9.
TEST(Relabel, SplitsAndMerges) {
  std::vector<Token> toks{{3, TokenKeyword}, {6, TokenText}, {9, TokenString}};
  // Relabelling 2-7 cuts the keyword back to 0-2 and swallows the text token. The new string part
  // then touches the remaining string 7-9 and both become one token ending at 9.
  EXPECT_EQ(relabel(toks, 2, 7, TokenString),
            (std::vector<Token>{{2, TokenKeyword}, {9, TokenString}}));
  // A range strictly inside one token splits it in three: text 3-4, number 4-5, text 5-6.
  EXPECT_EQ(relabel(toks, 4, 5, TokenNumber),
            (std::vector<Token>{{3, TokenKeyword}, {4, TokenText}, {5, TokenNumber}, {6, TokenText}, {9, TokenString}}));
  EXPECT_EQ(toks.size(), 3u);
}

TEST(JSON, KeysBeforeColons) {
  const Tokenizer& j = of("json");
  // A string counts as a key when a colon follows it, with or without blanks between. The escaped
  // quote in the first key must not end it early.
  EXPECT_EQ(lexOne(j, R"({"a\"b": "v", "n" : 1, "t": true})"),
            R"(punct'{' prop'"a\"b"' op':' str'"v"' punct',' prop'"n"' op':' num'1' punct',' prop'"t"' op':' const'true' punct'}')");
  // The search for the colon stops at the end of the line, so a key whose colon is on the next
  // line stays a plain string.
  EXPECT_EQ(lexLines(j, {R"("k")", R"(: 1)"}), (lexed{R"(str'"k"')", "op':' num'1'"}));
}

TEST(TOML, HeadersAndKeys) {
  const Tokenizer& t = of("toml");
  // A header row is one type token up to its last bracket, even past a '#'. A bare key needs its
  // '=' before any comment starts, which is why a in "a#b = 1" is a mere variable, and a quoted
  // key keeps its string type.
  expectLexes(t, 0, {
      {"[server.main]", "type'[server.main]'"},
      {"  [[bin]] # x]", "type'[[bin]] # x]'"},
      {"  a.b = 1", "prop'a.b' op'=' num'1'"},
      {"\"q\" = 1", "str'\"q\"' op'=' num'1'"},
      {"a#b = 1", "var'a' com'#b = 1'"},
      {"key=\"v\" ; c", "prop'key' op'=' str'\"v\"' com'; c'"},
  });
  // The open ''' travels in the state, so the middle line is string text although it looks like a
  // key and a value.
  EXPECT_EQ(lexLines(t, {"s = '''", "a = 1", "'''"}), (lexed{"prop's' op'=' str'''''", "str'a = 1'", "str'''''"}));
}

TEST(CSS, PositionsAndDepth) {
  const Tokenizer& c = of("css");
  EXPECT_EQ(lexOne(c, "a:hover { color: red; }"),
            "tag'a' kw':hover' punct'{' prop'color' punct':' const'red' punct';' punct'}'");
  // The state counts open braces from bit 8 upwards, so this value means one level deep. The low
  // bits tell which construct is open.
  const uint64_t inRule = 1 << 8;
  // Inside a rule, a name and a colon may start a declaration or a nested selector; "a:hover {" is
  // the selector because of its brace. Likewise "//" is an operator within the parentheses of url(
  // and a comment after them.
  expectLexes(c, inRule, {
      {"margin: -4px 0.5em #fff;", "prop'margin' punct':' num'-4px' num'0.5em' num'#fff' punct';'"},
      {"background: url(x)", "prop'background' punct':' fn'url' punct'(' const'x' punct')'"},
      {"--gap: 4px", "prop'--gap' punct':' num'4px'"},
      {"gap: var(--gap)", "prop'gap' punct':' fn'var' punct'(' var'--gap' punct')'"},
      {"a:hover {", "tag'a' kw':hover' punct'{'"},
      {"#id .cls > p {", "type'#id' type'.cls' op'>' tag'p' punct'{'"},
      {"color: red !important; $x: 1", "prop'color' punct':' const'red' kw'!important' punct';' var'$x' punct':' num'1'"},
      {"b: url(http://x) // c", "prop'b' punct':' fn'url' punct'(' const'http' kw':' op'//' const'x' punct')' com'// c'"},
      {"@media 'a", "kw'@media' str''a'"},
  });
  EXPECT_EQ(lexOne(c, "color: red"), "tag'color' kw':' tag'red'");  // at depth 0 never a property

  std::vector<Token> toks;
  // Surplus closing braces leave the depth at 0 instead of wrapping below it.
  EXPECT_EQ(c.Tokenize("}}", 0, toks), 0u);
  // The depth stops at 255, so 300 opening braces cannot spill into higher bits.
  EXPECT_EQ(c.Tokenize(std::string(300, '{'), 0, toks), 255u << 8);
  // State 1 is an open comment at depth 0; the next check resumes from it and finds a selector
  // after the closing mark.
  EXPECT_EQ(c.Tokenize("/* a", 0, toks), 1u);
  EXPECT_EQ(lexOne(c, "b */ p {", 1), "com'b */' tag'p' punct'{'");
}

// Outside a hunk the line's prefix alone decides its class. In the two-hunk sequence below, the
// counts 2 and 2 become 1 and 2 after "--- x", then 1 and 1 after "+++i;". The empty line is
// context and spends both, so "--- a/y" is a file header again.
TEST(Diff, LineClasses) {
  const Tokenizer& d = of("diff");
  expectLexes(d, 0, {
      {"@@ -1,3 +1,4 @@ func main()", "kw'@@ -1,3 +1,4 @@' fn' func main()'"},
      {"@@ broken", "kw'@@ broken'"},
      {"@@ -1 +1 @@", "kw'@@ -1 +1 @@'"},
      {"\\ No newline at end of file", "com'\\ No newline at end of file'"},
      {" context", "text' context'"},
      {"--- a/x", "meta'--- a/x'"},
      {"----removed", "meta'----removed'"},
      {"-x", "del'-x'"},
      {"< x", "del'< x'"},
      {"+x", "add'+x'"},
      {"> x", "add'> x'"},
      {"index 1..2", "meta'index 1..2'"},
      {"", ""},
  });
  // Inside a hunk its counts decide: a removed "-- x" and an added "++i;" are no file headers,
  // and the hunk ends when both are spent.
  EXPECT_EQ(lexLines(d, {"@@ -1,2 +1,2 @@", "--- x", "+++i;", "", "--- a/y", "@@ -1 +1 @@", "-a", "+b", "c"}),
            (lexed{"kw'@@ -1,2 +1,2 @@'", "del'--- x'", "add'+++i;'", "", "meta'--- a/y'", "kw'@@ -1 +1 @@'", "del'-a'",
                   "add'+b'", "text'c'"}));
  std::vector<Token> toks;
  // The remaining old lines sit in the low 20 bits and the remaining new lines start at bit 20.
  EXPECT_EQ(d.Tokenize("@@ -1,2 +3,4 @@", 0, toks), 2u | 4u << 20);
  // A count too big for 20 bits is held at 0xFFFFF so that it cannot run into the other field, and
  // a missing count means 1.
  EXPECT_EQ(d.Tokenize("@@ -1,99999999 +1 @@", 0, toks), 0xFFFFFu | 1u << 20);
  EXPECT_EQ(d.Tokenize("@@@ -1 -1 +1 @@@", 0, toks), 0u);  // combined diffs are not counted
  EXPECT_EQ(d.Tokenize("+x", 5, toks), 0u);                // no new lines left: out of the hunk
}

// The body of a here-document is text up to its delimiter alone on a line, so an apostrophe in
// it opens no string that would run on through the file.
TEST(HereDocuments, BodyUpToTheDelimiter) {
  // The rows differ in what may close a body. Plain << in shell wants the delimiter at column 0,
  // <<- allows leading tabs but not spaces, and the Ruby and PHP forms shown accept an indented
  // closer, PHP even with code after it. Quoting or escaping the delimiter makes $x plain string
  // text.
  struct {
    std::string_view language;
    std::vector<std::string_view> source;
    lexed want;
  } cases[] = {
      {"shell", {"cat <<EOF", "Usage: don't $x", "  EOF", "EOF", "echo ok"},
       {"fn'cat' str'<<EOF'", "str'Usage: don't ' var'$x'", "str'  EOF'", "str'EOF'", "fn'echo' var'ok'"}},
      {"shell", {"cat <<-'END' | wc", "\tit's $x", "  END", "\tEND", "done"},
       {"fn'cat' str'<<-'END'' op'|' var'wc'", "str'\tit's $x'", "str'  END'", "str'END'", "kw'done'"}},
      {"shell", {"f <<\\EOF", "$x", "EOF"}, {"var'f' str'<<\\EOF'", "str'$x'", "str'EOF'"}},
      // Shifts and here-strings open none.
      {"shell", {"x=$((1 << y))", "cat <<< 'a'"}, {"var'x' op'=' text'$' punct'((' num'1' op'<<' var'y' punct'))'",
                                                    "fn'cat' op'<<<' str''a''"}},
      {"dockerfile", {"RUN <<EOF", "echo it's $HOME", "EOF", "FROM x"},
       {"kw'RUN' str'<<EOF'", "str'echo it's ' var'$HOME'", "str'EOF'", "kw'FROM' var'x'"}},
      {"ruby", {"x = <<~EOS.strip", "  it's #{y}", "  EOS", "a <<b", "class << self"},
       {"var'x' op'=' str'<<~EOS' punct'.' prop'strip'", "str'  it's #{y}'", "str'EOS'", "var'a' op'<<' var'b'",
        "kw'class' op'<<' kw'self'"}},
      {"php", {"$s = <<<EOT", "it's $x", "  EOT, 1);", "$t = <<<'N'", "$x", "N;"},
       {"var'$s' op'=' str'<<<EOT'", "str'it's ' var'$x'", "str'EOT' punct',' num'1' punct');'",
        "var'$t' op'=' str'<<<'N''", "str'$x'", "str'N' punct';'"}},
      // A fence keeps the body's state, which stays below bit 40.
      {"markdown", {"```sh", "cat <<EOF", "don't", "EOF", "```", "x"},
       {"punct'```' type'sh'", "fn'cat' str'<<EOF'", "str'don't'", "str'EOF'", "punct'```'", "text'x'"}},
  };
  // The first source line is printed on failure, which identifies the row.
  for (const auto& c : cases) EXPECT_EQ(lexLines(of(c.language), c.source), c.want) << c.source[0];
}

// Forms the configurable lexer's settings lack that real files use.
TEST(MendedForms, BlockQuotesDigitSeparatorsPercentLiteralsAndAttributes) {
  // The backslash takes one quote with it, and the two quotes left are too few to close the block.
  // The x on the next line shows that the final three did close it.
  EXPECT_EQ(lexLines(of("graphql"), {R"("""a \""" b""")", "x"}),
            (lexed{R"(str'"""a ' esc'\"' str'"" b"""')", "var'x'"}));
  // A quote between digits belongs to the number, while the one after the comma opens a character
  // literal.
  EXPECT_EQ(lexOne(of("c++"), "n = 1'000'000 + 0x1'F + f(1,'a');"),
            "var'n' op'=' num'1'000'000' op'+' num'0x1'F' op'+' fn'f' punct'(' num'1' punct',' str''a'' punct');'");
  // %Q interpolates and %q does not, %w[ stays open across lines, and the last line keeps % as an
  // operator.
  EXPECT_EQ(lexLines(of("ruby"), {"x = %q(it's) + %Q{#{y}'} + %r[a/b]i", "a = %w[", "don't", "]", "b % [1]"}),
            (lexed{"var'x' op'=' str'%q(it's)' op'+' str'%Q{' esc'#{' var'y' esc'}' str''}' op'+' re'%r[a/b]' var'i'",
                   "var'a' op'=' str'%w['", "str'don't'", "str']'", "var'b' op'%' punct'[' num'1' punct']'"}));
  // Inside a verbatim string a doubled quote is an escape, so the string ends at the single quote
  // after y.
  EXPECT_EQ(lexLines(of("c#"), {"var s = @\"SELECT", "WHERE n = \"\"x\"\"", "AND y\";", "z"}),
            (lexed{"kw'var' var's' op'=' str'@\"SELECT'", "str'WHERE n = ' esc'\"\"' str'x' esc'\"\"'",
                   "str'AND y\"' punct';'", "var'z'"}));
  // Four quotes in a row are an opener, one escaped quote and a closer; two alone are an empty
  // string.
  EXPECT_EQ(lexOne(of("sql"), "select 'it''s', '', ''''"),
            "kw'select' str''it' esc'''' str's'' punct',' str'''' punct',' str''' esc'''' str'''");
  // '#' starts a comment in PHP except directly before '[', where it opens an attribute.
  EXPECT_EQ(lexOne(of("php"), "#[Route('/a', methods: ['GET'])] # c"),
            "meta'#[' fn'Route' punct'(' str''/a'' punct',' var'methods' op':' punct'[' str''GET'' punct'])]' com'# c'");
}

TEST(Markup, HTMLWithScriptAndStyle) {
  const Tokenizer& h = of("html");
  // The closing tag ends the script even inside a JavaScript string and in any letter case, so the
  // rest of that string is page text.
  EXPECT_EQ(lexOne(h, "<script>var a = '</SCRIPT>';</script>"),
            "punct'<' tag'script' punct'>' kw'var' var'a' op'=' str''' punct'</' tag'SCRIPT' punct'>' text'';' "
            "punct'</' tag'script' punct'>'");
  uint64_t end = 0;
  // The script's own state, here an open block comment, is carried between lines until the closing
  // tag, after which the state is back to 0.
  EXPECT_EQ(lexLines(h, {"<script type=\"m\">a /* b", "c */ d", "</script> x"}, &end),
            (lexed{"punct'<' tag'script' attr'type' op'=' str'\"m\"' punct'>' var'a' com'/* b'", "com'c */' var'd'",
                   "punct'</' tag'script' punct'>' text' x'"}));
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(lexLines(h, {"<style>", "p { color: red }", "</style>"})[1],
            "tag'p' punct'{' prop'color' punct':' const'red' punct'}'");
  EXPECT_EQ(lexOne(h, "<p a='x' b>&amp; &#x41; & b</p>"),
            "punct'<' tag'p' attr'a' op'=' str''x'' attr'b' punct'>' esc'&amp;' esc'&#x41;' "
            "text' & b' punct'</' tag'p' punct'>'");
  // A name of 32 letters is too long to be taken for an entity and stays text.
  EXPECT_EQ(lexOne(h, "&" + std::string(32, 'a') + ";"), "text'&" + std::string(32, 'a') + ";'");
  EXPECT_EQ(lexOne(h, "<!DOCTYPE html><br/>"), "meta'<!DOCTYPE' attr'html' punct'><' tag'br' punct'/>'");
}

TEST(Markup, XMLAndOpenConstructs) {
  const Tokenizer& x = of("xml");
  // XML gives a script element no special treatment, and a '<' followed by a blank is text.
  EXPECT_EQ(lexLines(x, {"<script>a < b</script>"})[0],
            "punct'<' tag'script' punct'>' text'a < b' punct'</' tag'script' punct'>'");
  EXPECT_EQ(lexLines(x, {"<a href=\"x", "y\">t"}), (lexed{"punct'<' tag'a' attr'href' op'=' str'\"x'", "str'y\"' punct'>' text't'"}));
  EXPECT_EQ(lexLines(x, {"<!-- a", "b --> c"}), (lexed{"com'<!-- a'", "com'b -->' text' c'"}));
  EXPECT_EQ(lexLines(x, {"<![CDATA[ a", "]]>"}), (lexed{"str'<![CDATA[ a'", "str']]>'"}));
  // The result is the byte offset of the match, found regardless of case; a haystack one letter
  // short gives -1.
  EXPECT_EQ(indexFold("ab</ScRiPt", "</script"), 2);
  EXPECT_EQ(indexFold("ab</scrip", "</script"), -1);
}

TEST(Markdown, BlockForms) {
  const Tokenizer& m = of("markdown");
  // Each row is lexed without a line before it, so "===" and "- -" count as heading underlines by
  // their shape alone, while "* * *" is a rule. Seven '#', a ten-digit list number and a backtick
  // in a fence's info string each fall just outside their form.
  expectLexes(m, 0, {
      {"####### x", "text'####### x'"},
      {"#x", "text'#x'"},
      {"#", "head'#'"},
      {"## Title", "head'## Title'"},
      {"===", "head'==='"},
      {"- -", "head'- -'"},
      {"* * *", "punct'* * *'"},
      {"    # deep", "text'    # deep'"},
      {"> > - [x] done", "punct'>' punct'>' punct'-' kw'[x]' text' done'"},
      {"12. item", "punct'12.' text' item'"},
      {"1234567890. x", "text'1234567890. x'"},
      {"snake_case_name", "text'snake_case_name'"},
      {"*a* **b** ~~c~~ ~d~", "em'*a*' strong'**b**' del'~~c~~' text' ~d~'"},
      {"x * y *a *", "text'x * y *a *'"},
      {"[text](url) ![i][r]", "link'[text]' str'(url)' link'![i]' str'[r]'"},
      {"<https://x> <div> <a", "link'<https://x>' tag'<div>' text' <a'"},
      {"see https://x.org/a) \\* `c`", "text'see ' link'https://x.org/a' text') ' esc'\\*' code'`c`'"},
      {"a | b", "text'a ' punct'|' text' b'"},
      {"```a`b", "text'```a`b'"},
  });
}

TEST(Markdown, FencesLexTheirLanguage) {
  const Tokenizer& m = of("markdown");
  uint64_t end = 0;
  // The first word after the fence picks the lexer, and the ''' string runs on into the next body
  // line through the fence state.
  EXPECT_EQ(lexLines(m, {"```python {x}", "s = '''a", "b''' # c", "", "```"}, &end),
            (lexed{"punct'```' type'python {x}'", "var's' op'=' str''''a'", "str'b'''' com'# c'", "text''", "punct'```'"}));
  EXPECT_EQ(end, 0u);
  std::vector<Token> toks;
  uint64_t st = m.Tokenize("```go", 0, toks);
  // Emptied so that the comparison sees just the tokens of the second call.
  toks.clear();
  m.Tokenize("", st, toks);
  EXPECT_EQ(toks, (std::vector<Token>{{0, TokenText}}));  // an empty body line has one empty token

  // Twenty backticks are closed by fifteen or more; an indented closer does not close.
  lexed twenty = lexLines(m, {std::string(20, '`'), "    " + std::string(20, '`'), std::string(15, '`'), "x"});
  EXPECT_EQ(twenty[1], "code'    " + std::string(20, '`') + "'");
  EXPECT_EQ(twenty[3], "text'x'");
  // With an unknown language the body becomes plain code tokens, and the closer may be longer than
  // the opener.
  EXPECT_EQ(lexLines(m, {"~~~ nosuch", "a *b*", "~~~~"}), (lexed{"punct'~~~' type' nosuch'", "code'a *b*'", "punct'~~~~'"}));
}

TEST(Markdown, AFenceStateTooWideIsDropped) {
  // A Markdown fence inside Markdown: the inner lexer's fence state needs bit 40 and more, which
  // the outer 40 bits cannot carry, so the inner fence is forgotten after its opener.
  const Tokenizer& m = of("markdown");
  uint64_t end = 0;
  lexed got = lexLines(m, {"```md", "```go", "x := 1", "```"}, &end);
  EXPECT_EQ(got[1], "punct'```' type'go'");
  EXPECT_EQ(got[2], "text'x := 1'");  // no longer Go: the inner fence was dropped
  EXPECT_EQ(got[3], "punct'```'");    // closes the outer fence
  EXPECT_EQ(end, 0u);
}

TEST(Markdown, HTMLComments) {
  const Tokenizer& m = of("markdown");
  // A comment can begin in mid-line and span lines. Inline markup resumes right after its end, and
  // another comment may open on that same line.
  EXPECT_EQ(lexLines(m, {"a <!-- b", "c", "d --> *e* <!-- f", "g --> h"}),
            (lexed{"text'a ' com'<!-- b'", "com'c'", "com'd -->' em'*e*' com'<!-- f'", "com'g -->' text' h'"}));
}

}  // namespace
}  // namespace vexo::editor
