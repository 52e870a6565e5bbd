// The editing rules, line operations and commands on a headless controller, one table per
// family. Texts mark carets with "|" and selections with "[" (anchor) and "]" (head), or
// "]" … "[" for a backward one; every row that edits is undone again and must give back
// the text and the marks it started from.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <ranges>
#include <string>
#include <tuple>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/edit_internal.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"

namespace vexo::editor {
namespace {

// Holds a text with its marks taken out and the selections they stood for, as byte offsets into
// the stripped text.
struct marked {
  std::string text;
  std::vector<sel> sels;
};

// Reads marks without counting them: each offset is the length of the text gathered so far.
// "a[bc]d" gives "abcd" with anchor 1 and head 3, "a]bc[d" the same range with anchor 3 and head
// 1. The three mark characters can't stand in a test text as themselves, and a bracket left
// without its partner yields no selection.
marked parse(std::string_view in) {
  marked m;
  int64_t open = -1, close = -1;
  for (char c : in) {
    int64_t at = static_cast<int64_t>(m.text.size());
    if (c == '|') {
      m.sels.push_back({at, at, -1, 0});
    } else if (c == '[') {
      open = at;
    } else if (c == ']') {
      close = at;
    } else {
      m.text += c;
      continue;
    }
    // The pair is stored when its second bracket arrives, whichever that is, and both offsets go
    // back to -1, since 0 is a valid offset. Selections therefore come out in text order as long
    // as none is nested in another.
    if (open >= 0 && close >= 0) {
      m.sels.push_back({open, close, -1, 0});
      open = close = -1;
    }
  }
  // Ids are the positions in the list, from 0 upwards; the fixture starts nextID at the count so
  // that a selection made later doesn't share one.
  for (size_t i = 0; i < m.sels.size(); i++) m.sels[i].id = static_cast<int64_t>(i);
  return m;
}

// Puts the marks back, walking one position past the last byte so that a caret at the end shows
// too. Where one selection ends and the next begins, the order of sels decides which mark comes
// first, so sels must be in text order. Two unmerged carets at one offset print as "||" and fail
// the comparison.
std::string render(const std::string& text, const std::vector<sel>& sels) {
  std::string out;
  for (int64_t i = 0; i <= static_cast<int64_t>(text.size()); i++) {
    for (const sel& s : sels) {
      if (s.empty() && s.head == i) out += '|';
      if (!s.empty() && s.anchor == i) out += '[';
      if (!s.empty() && s.head == i) out += ']';
    }
    if (i < static_cast<int64_t>(text.size())) out += text[i];
  }
  return out;
}

// Font, system, buffer and language are in place before ensure() runs. The marks are written
// straight into the controller after that, replacing the selections it had, so no motion or
// merging touches them first.
struct fixture {
  State s;
  explicit fixture(const marked& m, std::string_view lang = "") {
    s.Font = ui::Font{.Family = "mono", .Size = 20};
    s.controller().view.sys = &testing::fakeSystem();
    s.Buffer = NewBuffer(m.text);
    if (!lang.empty()) s.Buffer->SetLanguage(LanguageNamed(lang));
    s.ensure();
    ed().sels = m.sels;
    ed().nextID = static_cast<int64_t>(m.sels.size());
  }
  editor& ed() { return s.controller(); }
  std::string now() { return render(s.Buffer->String(), ed().sels); }
};

// Both texts carry marks. An empty lang skips SetLanguage, which matters for rows whose result
// depends on brackets, comments or indentation.
struct row {
  std::string lang;
  std::string in;
  Command cmd;
  std::string want;
};

// Runs each row, then undoes it.
void runTable(const std::vector<row>& rows) {
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(String(r.cmd)) + " " + r.lang + ": " + r.in);
    marked m = parse(r.in);
    // A fresh fixture per row keeps the undo history and selections of one row out of the next.
    fixture f(m, r.lang);
    bool did = f.ed().run(r.cmd);
    EXPECT_EQ(f.now(), r.want);
    // A single undo must bring back text and marks, so a command that edits at many carets has to
    // record one undo step. Motions change no text and leave nothing to undo, hence the comparison
    // with the stripped input.
    if (did && f.s.Buffer->String() != m.text) {
      EXPECT_TRUE(f.ed().run(CmdUndo));
      EXPECT_EQ(f.now(), r.in);
    }
  }
}

struct typed {
  std::string lang;
  std::string in;
  std::string keys;  // typed one code point at a time; "\n" is Enter, "\b" Backspace
  std::string want;
};

// Feeds the keys through the controller as commands or inserted text. indent is set as the
// IndentStyle for the whole table; the tables that leave it at 0 get the indentation of the
// language.
void typeTable(const std::vector<typed>& rows, int64_t indent = 0) {
  for (const typed& r : rows) {
    SCOPED_TRACE(r.lang + ": " + r.in + " + " + r.keys);
    fixture f(parse(r.in), r.lang);
    f.ed().o.indent = static_cast<IndentStyle>(indent);
    // Stepping by byte equals stepping by code point here, because the keys in the tables are
    // ASCII.
    for (char k : r.keys) {
      if (k == '\n') {
        f.ed().run(CmdNewline);
      } else if (k == '\b') {
        f.ed().run(CmdBackspace);
      } else if (k == '\t') {
        f.ed().run(CmdTab);
      } else {
        f.ed().insert(std::string(1, k));
      }
    }
    EXPECT_EQ(f.now(), r.want);
    // How many undo steps a key sequence makes is left open: undo runs until it reports nothing
    // left, and then the input must be back, marks included.
    while (f.ed().undo(false)) {
    }
    EXPECT_EQ(f.now(), r.in);
  }
}

// A closer is typed over only if the editor put it there: "()" after f ends as "f()|", but "))"
// before a ")" already in the text inserts both and gives "f))|)". No pair is made in front of a
// letter, nor for a quote right after one. A caret among the selections turns wrapping off, so the
// bracket replaces the selected text, as in "(| (|".
TEST(Typing, AutoPairsTypeOverAndWrap) {
  typeTable({
      {"go", "|x", "(", "(|x"},
      {"go", "|)", "(", "(|))"},
      {"go", "a|", "(", "a(|)"},
      {"go", "a|", "'", "a'|"},
      {"go", "a |", "'", "a '|'"},
      {"go", "f|", "()", "f()|"},
      {"go", "f|)", "))", "f))|)"},
      {"go", "f|\ng|", "()", "f()|\ng()|"},
      {"go", "[ab]", "(", "([ab])"},
      {"go", "[ab] |", "(", "(| (|"},
      {"go", "f|", "(\b", "f|"},
      {"", "f|", "(", "f(|"},
  });
}

// Enter on a line of blanks carries the indentation down and leaves that line empty. A closing
// bracket or word re-indents only a line with nothing but blanks before it: "}" after four blanks
// drops to the column of its opener, while after "    a" it stays where it was typed.
TEST(Typing, EnterBackspaceAndIndentation) {
  // In the row with three carets, each "}" is matched with the ones typed above it counted: the
  // first closes y and lands at column 2, the second closes a on its own line, and the third is
  // left with x and lands at column 0. Tab in C at column 5 adds three spaces to reach 8, and
  // Backspace in six blanks goes back to 4.
  typeTable({
      {"go", "\tif x {|}", "\n", "\tif x {\n\t\t|\n\t}"},
      {"go", "\t// note|", "\n", "\t// note\n\t// |"},
      {"c", "  |  x", "\n", "  \n  |  x"},
      {"c", "    |", "\n", "\n    |"},
      {"c", "      |", "\b", "    |"},
      {"c", "x {\n    |", "}", "x {\n}|"},
      {"c", "x {\n    a|", "}", "x {\n    a}|"},
      {"c", "x {\n  y {\n      |\n    a {|\n\t|", "}", "x {\n  y {\n  }|\n    a {}|\n}|"},
      {"python", "def f():|", "\n", "def f():\n    |"},
      {"python", "if x:\n    a\n    |", "else:", "if x:\n    a\n    else:|"},  // no outdent pattern
      {"yaml", "key:|", "\n", "key:\n  |"},
      {"shell", "if x; then\n  a\n  |", "fi", "if x; then\n  a\nfi|"},
      {"ruby", "def f\n  a\n  |", "end", "def f\n  a\nend|"},
      {"lua", "function f()|", "\n", "function f()\n  |"},
      {"html", "<div>\n  <p>\n  |", "</", "<div>\n  <p>\n  </|"},  // closes the <p>
      {"html", "<div>\n  <br/>\n  |", "</", "<div>\n  <br/>\n</|"},
      {"go", "|", "\t", "\t|"},
      {"c", "abcde|", "\t", "abcde   |"},
      // Carets a byte or two apart, and graphemes of several bytes, beside one another.
      {"", "ab|cd|", "\b", "a|c|"},
      {"", "a|b|c|", "\b", "|"},
      {"", "a|\n|cd", "\b", "|cd"},
      {"", "x\u0301|y|z", "\b", "|z"},
      {"", "\U0001F600|a|b", "\b", "|b"},
      {"", "a\u00e9|\u00e9b|", "\b", "a|\u00e9|"},
      {"", "b|\u200dx|", "\b", "|"},
  });
  // Options override the language: spaces for Go, tabs for C.
  typeTable({{"go", "{|}", "\n", "{\n    |\n}"}}, 1);
  typeTable({{"c", "{|}", "\n", "{\n\t|\n}"}}, 2);
}

// Left on a selection goes to its start without a further step, whereas the selecting form moves
// the head alone: "a[bc]d" becomes "a|bcd" or "a[b]cd". Line start toggles between the first
// non-blank and column 0. Cancel reduces several carets to one, the later one in "a|b|c", and
// collapses a selection to its head.
TEST(Commands, Motions) {
  // These rows change no text, so runTable checks the marks and skips its undo part.
  runTable({
      {"", "a[bc]d", CmdMoveLeft, "a|bcd"},
      {"", "a[bc]d", CmdSelectLeft, "a[b]cd"},
      {"", "ab|c\nd|e", CmdMoveRight, "abc|\nde|"},
      {"", "    ab|c", CmdMoveLineStart, "    |abc"},
      {"", "    |abc", CmdMoveLineStart, "|    abc"},
      {"", "|    abc", CmdMoveLineStart, "    |abc"},
      {"", "a|b\ncd", CmdMoveLineEnd, "ab|\ncd"},
      {"", "a\nb|\nc", CmdMoveDocEnd, "a\nb\nc|"},
      {"", "a|\nb\nc\n\nd", CmdMoveParagraphDown, "a\nb\nc\n|\nd"},
      {"", "a\n\n|", CmdMoveParagraphDown, "a\n\n|"},
      {"go", "f(|a, b)", CmdMoveToBracket, "f(a, b|)"},
      {"go", "f(a, b|)", CmdMoveToBracket, "f(|a, b)"},
      {"", "a|bc\nd", CmdSelectLine, "[abc\n]d"},
      {"", "a\nb|c", CmdSelectLine, "a\n[bc]"},
      {"", "[ab\ncd]", CmdSplitSelectionIntoLines, "[ab]\n[cd]"},
      {"", "a|b|c", CmdCancel, "ab|c"},
      {"", "[ab]", CmdCancel, "ab|"},
      {"", "a|b", CmdCancel, "a|b"},
      {"", "ab\nc|d", CmdMoveUp, "a|b\ncd"},
      {"", "ab|\ncd", CmdMoveDown, "ab\ncd|"},
      {"", "ab\ncd|", CmdMoveDown, "ab\ncd|"},
  });
}

// Ranges of several carets may overlap: word-left in "ab|c|d" covers 0 to 2 and 0 to 3, and the
// result is "|d" with the carets merged. Deleting to the line start stops at the indentation, and
// at column 0 it takes the line feed before the caret.
TEST(Commands, Deletions) {
  runTable({
      {"", "ab|c", CmdDelete, "ab|"},
      {"", "foo bar|", CmdDeleteWordLeft, "foo |"},
      {"", "fooBar|", CmdDeleteSubwordLeft, "foo|"},
      {"", "ab\n|cd", CmdDeleteToLineStart, "ab|cd"},
      {"", "  ab|c", CmdDeleteToLineStart, "  |c"},
      {"", "a|b\ncd", CmdDeleteToLineEnd, "a|\ncd"},
      {"", "ab|\ncd", CmdDeleteToLineEnd, "ab|cd"},
      {"", "ab c|d e|f", CmdDeleteWordLeft, "ab |d |f"},
      {"", "ab|c|d", CmdDeleteWordLeft, "|d"},
      {"", "a b  c  \nd\t\n|", CmdTrimTrailingWhitespace, "a b  c\nd\n|"},
      {"", "a|", CmdTrimTrailingWhitespace, "a|"},
  });
}

// Deleting the last line takes the line feed in front of it, as there is none behind: "a\nb|c"
// becomes "a|". Neighbouring caret lines move as one block, and a block at the edge of the text
// stays put. Transpose at the end of a line swaps the two characters before the caret, elsewhere
// the ones around it.
TEST(Commands, LineOperations) {
  runTable({
      {"", "a\nb|\nc", CmdDeleteLine, "a\nc|"},
      {"", "a\nb|c", CmdDeleteLine, "a|"},
      {"", "x|y", CmdDeleteLine, "|"},
      {"", "a\nb|\nc|\nd", CmdMoveLinesUp, "b|\nc|\na\nd"},
      {"", "a|\nb", CmdMoveLinesUp, "a|\nb"},
      {"", "a\nb|", CmdMoveLinesDown, "a\nb|"},
      {"", "a|\nb", CmdMoveLinesDown, "b\na|"},
      {"", "a|\nb|", CmdDuplicateLinesDown, "a\nb\na|\nb|"},
      {"", "a|", CmdDuplicateLinesUp, "a|\na"},
      {"", "[ab]", CmdDuplicateSelection, "[abab]"},
      {"", "f(|\n  x)", CmdJoinLines, "f(|x)"},
      {"go", "// a|\n// b", CmdJoinLines, "// a |b"},
      {"", "a|\n  b", CmdJoinLines, "a |b"},
      {"", "ab|", CmdTranspose, "ba|"},
      {"", "a|bc", CmdTranspose, "ba|c"},
      {"", "|ab", CmdTranspose, "|ab"},
      {"c", "[a\n\nb]", CmdIndent, "[    a\n\n    b]"},
      {"c", "      |a", CmdOutdent, "    |a"},
      {"c", "\t|a", CmdBacktab, "|a"},
      {"c", "  a|\n    b|\n\n", CmdToggleComment, "  // a|\n  //   b|\n\n"},
      {"c", "  // a|\n  //b|", CmdToggleComment, "  a|\n  b|"},
      {"c", "|", CmdToggleComment, "// |"},
      {"c", "[/* x */]", CmdToggleBlockComment, "[x]"},
      {"c", "[/* x*/]", CmdToggleBlockComment, "[ x]"},
      {"c", "  a|b", CmdToggleBlockComment, "  /* a|b */"},
  });
}

// A lone caret sorts the whole text, while a selection that ends at column 0 leaves that line out,
// so "c" stays last. Plain sorting puts capitals first; in the case-insensitive row b and B count
// as equal and keep their order. Unique also drops repeats that aren't neighbours.
TEST(Commands, SortAndCase) {
  // The B after the digit in "v2Beta" starts no new word, hence "V2beta". The e and E after ß are
  // written \x65 and \x45 because a hex escape swallows the hex digits that follow it.
  runTable({
      {"", "b\nB\na|", CmdSortLines, "B\na\nb|"},
      {"", "b\nB\na\nA|", CmdSortLinesCaseInsensitive, "a\nA\nb\nB|"},
      {"", "z\n[b\na\n]c", CmdSortLines, "z\n[a\nb\n]c"},
      {"", "a\nb\na\nb|", CmdUniqueLines, "a\nb|"},
      {"", "a\nb|", CmdReverseLines, "b\na|"},
      {"", "[fooBar] x", CmdSnakeCase, "[foo_bar] x"},
      {"", "[ABCServer]", CmdSnakeCase, "[abc_server]"},
      {"", "[JSONDataSet]", CmdKebabCase, "[json-data-set]"},
      {"", "[foo-bar baz]", CmdCamelCase, "[fooBarBaz]"},
      {"", "[v2Beta]", CmdPascalCase, "[V2beta]"},
      {"", "[hello wORLD_foo]", CmdTitleCase, "[Hello World_foo]"},
      {"", "[stra\xc3\x9f\x65]", CmdUppercase, "[STRA\xc3\x9f\x45]"},
      // Georgian: Mkhedruli upper-cases to Mtavruli and back, but its title case is itself,
      // so title case leaves a Mkhedruli word as it is and lowers all but the first Mtavruli.
      {"", "[ქართული ენა]", CmdUppercase, "[ᲥᲐᲠᲗᲣᲚᲘ ᲔᲜᲐ]"},
      {"", "[ᲥᲐᲠᲗᲣᲚᲘ]", CmdLowercase, "[ქართული]"},
      {"", "[ქართული ენა]", CmdTitleCase, "[ქართული ენა]"},
      {"", "[ᲥᲐᲠᲗᲣᲚᲘ ᲔᲜᲐ]", CmdTitleCase, "[Ქართული Ენა]"},
      {"", "[ᲥᲐᲠᲗᲣᲚᲘ ᲔᲜᲐ]", CmdSnakeCase, "[ქართული_ენა]"},
  });
}

// Thousands of carets over a text of many rope leaves (one change, one rope rebuild) against
// the same edits made on a plain string: typing, Backspace and undo; then comment toggling of
// every line against the rule applied line by line.
TEST(Commands, ManyCaretsAndWholeTextCommentsMatchAPlainString) {
  // The output of mt19937 is fixed by the standard, so this seed builds the same text on each run
  // and platform.
  std::mt19937 rng(4);
  std::string text;
  while (text.size() < 300'000) {
    int kind = static_cast<int>(rng() % 6);
    text += kind == 0 ? "" : kind == 1 ? "    node.left = x;" : kind == 2 ? "\t// node" : "  f(node, y)";
    text += '\n';
  }
  marked m{text, {}};
  for (size_t at = text.find("node"); at != std::string::npos; at = text.find("node", at + 4)) {
    m.sels.push_back({static_cast<int64_t>(at), static_cast<int64_t>(at + 4), -1, 0});
  }
  for (size_t i = 0; i < m.sels.size(); i++) m.sels[i].id = static_cast<int64_t>(i);
  // Guards the size the test is about, should the line kinds above change.
  ASSERT_GT(m.sels.size(), 10'000u);
  fixture f(m, "javascript");
  f.ed().o.autoClose = false;
  std::string want;
  size_t prev = 0;
  // One forward pass is enough because the selections are in text order and don't overlap: the gap
  // before each is copied and the selection becomes "ab", so "  f(node, y)" turns into "  f(ab,
  // y)".
  for (const sel& c : m.sels) {
    want.append(text, prev, static_cast<size_t>(c.start()) - prev).append("ab");
    prev = static_cast<size_t>(c.end());
  }
  want.append(text, prev);
  f.ed().insert("a");
  f.ed().insert("b");
  EXPECT_EQ(f.s.Buffer->String(), want);
  f.ed().run(CmdBackspace);
  std::string once = want;
  // Backspace takes the b at each caret. Finding it by searching for "ab" is valid only because
  // none of the generated lines contains "ab" itself.
  for (size_t at = once.find("ab"); at != std::string::npos; at = once.find("ab", at + 1)) once.erase(at + 1, 1);
  EXPECT_EQ(f.s.Buffer->String(), once);
  while (f.ed().undo(false)) {
  }
  EXPECT_EQ(f.s.Buffer->String(), text);

  // One selection from end to end makes the command decide for the text as a whole: as some lines
  // have no mark, it adds one to each line that isn't empty, even to "\t// node".
  f.ed().sels = {{0, static_cast<int64_t>(text.size()), -1, 0}};
  ASSERT_TRUE(f.ed().run(CmdToggleComment));
  std::string toggled;
  for (std::string_view line : std::views::split(std::string_view(text), '\n') |
                                   std::views::transform([](auto r) { return std::string_view(r); })) {
    // Indents are a tab, 2 or 4 spaces: the least is one blank, so the marks go after it.
    if (!line.empty()) {
      toggled.append(line.substr(0, 1)).append("// ").append(line.substr(1));
    }
    toggled += '\n';
  }
  // The text ends with a line feed, so the split yields an empty piece at the end and the loop
  // adds one line feed too many.
  toggled.pop_back();
  EXPECT_EQ(f.s.Buffer->String(), toggled);
  // Now each non-empty line starts with a mark, so the command removes one; "\t// // node" must go
  // back to "\t// node" and not lose both.
  ASSERT_TRUE(f.ed().run(CmdToggleComment));
  EXPECT_EQ(f.s.Buffer->String(), text);
}

// ICU's answers (tools/case-oracle/case-rows.py): the editor maps code point by code point
// with the simple mappings, so it must give ICU's simple answer on every row; where ICU's full
// mapping differs (ß, a final sigma, dotted capital I, ligatures) the row shows that the
// editor keeps the one-to-one answer.
TEST(Commands, CaseAgainstICU) {
  const std::pair<std::string_view, uint16_t> names[] = {
      {"upper", CmdUppercase}, {"lower", CmdLowercase}, {"title", CmdTitleCase},
      {"snake", CmdSnakeCase}, {"kebab", CmdKebabCase}, {"camel", CmdCamelCase},
      {"pascal", CmdPascalCase}};
  std::string file = base::ReadFile(base::SourcePath("vexo/ui/editor/testdata/case_rows.txt")).value();
  int rows = 0, differing = 0;
  for (std::string_view rest = file; !rest.empty();) {
    size_t nl = rest.find('\n');
    std::string_view row = rest.substr(0, nl);
    // The last row may lack its line feed: find then gives npos, substr takes the rest, and all of
    // it is removed.
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (row.empty() || row.front() == '#') continue;
    std::vector<std::string_view> f;
    // The position is set in the condition, so the loop ends when no tab is left; what remains of
    // the row is the last field, pushed after the loop.
    for (size_t at; (at = row.find('\t')) != std::string_view::npos; row.remove_prefix(at + 1)) {
      f.push_back(row.substr(0, at));
    }
    f.push_back(row);
    // The fields are the case name, the input, the simple answer and the full answer; a "-" in the
    // last doesn't count as a difference.
    ASSERT_EQ(f.size(), 4u) << row;
    auto name = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return n.first == f[0]; });
    // Has to end the test on failure, since name is dereferenced next.
    ASSERT_NE(name, std::end(names)) << f[0];
    EXPECT_EQ(convertCase(f[1], name->second), f[2]) << f[0] << " " << f[1];
    rows++;
    if (f[3] != "-" && f[3] != f[2]) differing++;
  }
  // A file cut down to a few rows would otherwise pass with hardly anything checked.
  EXPECT_GE(rows, 100);
  EXPECT_GE(differing, 5);  // the rows that show the one-to-one rule are still there
}

// Copying with carets alone takes the whole line of each. When there are as many carets as copied
// lines, each caret gets its own line back; otherwise each gets the full text.
TEST(Clipboard, PiecesPerCaretAndWholeLines) {
  fixture f(parse("a|\nb|\nc|\nx\ny\nz"));
  f.ed().copy(false);
  EXPECT_EQ(lastCopy().text, "a\nb\nc\n");
  // Only the selections of the parsed text are used; its text must equal the buffer's for the
  // offsets to fit.
  f.ed().sels = parse("a\nb\nc\n|x\n|y\n|z").sels;
  f.ed().paste("a\nb\nc\n");
  EXPECT_EQ(f.now(), "a\nb\nc\na\n|x\nb\n|y\nc\n|z");

  fixture two(parse("a|\nb|\nc|\nx\ny"));
  two.ed().copy(false);
  two.ed().sels = parse("a\nb\nc\n|x\n|y").sels;
  two.ed().paste("a\nb\nc\n");  // all whole lines: every caret gets all three above
  EXPECT_EQ(two.now(), "a\nb\nc\na\nb\nc\n|x\na\nb\nc\n|y");

  fixture sel(parse("[a] [b]"));
  sel.ed().copy(false);
  EXPECT_EQ(lastCopy().text, "a\nb");
  sel.ed().sels = parse("a b|").sels;
  sel.ed().paste("a\r\nb");  // other text than the copy: plain, LF only
  EXPECT_EQ(sel.now(), "a ba\nb|");
  sel.ed().paste("\rc\r\rd");  // a lone CR of another program ends a line too
  EXPECT_EQ(sel.now(), "a ba\nb\nc\n\nd|");
}

// Without a selection the command takes the word around the caret and leaves the result selected.
TEST(Commands, CaseOfTheWordAtTheCaret) {
  fixture f(parse("fo|oBar x"));
  EXPECT_TRUE(f.ed().run(CmdSnakeCase));
  EXPECT_EQ(f.now(), "[foo_bar] x");
}

// The clipboard text gains a line feed that the last line doesn't have, so it reads as a whole
// line, and the buffer keeps the one after a. CmdDeleteLine in the same place removes that one too
// and leaves "a|".
TEST(Clipboard, CutOnTheLastLineKeepsTheLineFeedBefore) {
  fixture f(parse("a\nb|c"));
  f.ed().copy(true);
  EXPECT_EQ(lastCopy().text, "bc\n");
  EXPECT_EQ(f.s.Buffer->String(), "a\n");
}

// The system clipboard of the headless back end, reached through the editor's Services.
struct clipHost {
  // Filled by the build function below, which writes through this; the object must therefore stay
  // where it was made.
  ui::Services services;
  ui::Tester t{[this](ui::Context& c) {
                 services = c.Services();
                 ui::Box(c);
               },
               20, 20};
  // Refers into t and so has to be declared after it.
  ui::Headless& host = t.Host();
  // A frame has to run before services is usable, since the build function sets it.
  clipHost() { t.Frame(); }
};

TEST(Clipboard, CopyAndPasteThroughTheSystemClipboard) {
  clipHost h;
  fixture f(parse("[ab] [cd]"));
  f.ed().services = h.services;
  EXPECT_TRUE(f.ed().run(CmdCut));
  EXPECT_EQ(h.host.clipboard, "ab\ncd");
  EXPECT_EQ(f.now(), "| |");
  EXPECT_TRUE(f.ed().run(CmdPaste));  // the same text with as many carets: one piece each
  EXPECT_EQ(f.now(), "ab| cd|");
  // The clipboard no longer matches the text the editor copied, so it goes in as plain text, with
  // CRLF turned into LF.
  h.host.clipboard = "x\r\ny";
  f.ed().sels = parse("ab |cd").sels;
  EXPECT_TRUE(f.ed().run(CmdPaste));
  EXPECT_EQ(f.now(), "ab x\ny|cd");
}

TEST(Commands, CutToLineEndPutsWhatItDeletesOnTheClipboard) {
  // A selection is deleted whole and put whole on the clipboard: before, only the text from
  // its head to the line end went there and the rest of the selection was lost.
  clipHost h;
  for (auto [in, want, clip] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"a[bc\nde]f", "a|f", "bc\nde"},
           {"a|bc\nd", "a|\nd", "bc"},
           {"ab|\ncd", "ab|cd", "\n"},
           {"ab|", "ab|", ""}}) {
    SCOPED_TRACE(in);
    fixture f(parse(in));
    f.ed().services = h.services;
    // The old value shows whether the command writes: at the end of the text there is nothing to
    // cut, and the clipboard must still end up empty.
    h.host.clipboard = "old";
    f.ed().run(CmdCutToLineEnd);
    EXPECT_EQ(f.now(), want);
    EXPECT_EQ(h.host.clipboard, clip);
  }
}

TEST(Keys, TablesAreWholeAndBindNothingTwice) {
  for (platform::Modifiers primary : {platform::ModCtrl, platform::ModSuper}) {
    std::vector<Binding> t = DefaultBindings(primary);
    // The sizes are pinned, so adding or removing a default binding means changing the number
    // here.
    EXPECT_EQ(t.size(), primary == platform::ModSuper ? 133u : 104u);
    for (size_t i = 0; i < t.size(); i++) {
      for (size_t j = i + 1; j < t.size(); j++) {
        Binding a = t[i], b = t[j];
        // With the command cleared in both copies, equality compares the strokes alone, which
        // finds one stroke bound to two commands.
        a.Command = b.Command = 0;
        EXPECT_FALSE(a == b) << String(t[i].Command) << " and " << String(t[j].Command);
      }
    }
  }
  EXPECT_EQ(String(CmdToggleLineNumbers), "toggleLineNumbers");
  EXPECT_EQ(String(126), "unknown");
  EXPECT_FALSE(isMac());
}

// lookup returns a binding, or null, and whether the stroke opens a chord. Its first argument is
// the stroke already pressed, null when no chord has begun.
TEST(Keys, LookupAndChords) {
  using K = platform::Key;
  const auto C = platform::ModCtrl, S = platform::ModShift, M = platform::ModSuper;
  std::vector<Binding> pc = pcCodeBindings(), mac = macCodeBindings();
  keymap km{nullptr, &pc};
  auto [none, prefix] = km.lookup(nullptr, C, platform::KeyLetter('K'));
  EXPECT_TRUE(!none && prefix);
  Binding pending{C, platform::KeyLetter('K')};
  EXPECT_EQ(km.lookup(&pending, C, platform::KeyLetter('L')).first->Command, CmdToggleFold);
  // The second stroke must match in its modifiers too: Ctrl+K Ctrl+L folds, while Ctrl+K followed
  // by a bare L finds nothing.
  EXPECT_EQ(km.lookup(&pending, 0, platform::KeyLetter('L')).first, nullptr);
  EXPECT_EQ(km.lookup(&pending, C | S, platform::KeyLetter('K')).first, nullptr);
  EXPECT_EQ(km.lookup(nullptr, C | S, platform::KeyLetter('Z')).first->Command, CmdRedo);
  EXPECT_EQ(km.lookup(nullptr, C, platform::KeyLetter('Y')).first->Command, CmdRedo);
  EXPECT_EQ(km.lookup(nullptr, S, K::Enter).first->Command, CmdNewline);
  EXPECT_EQ(km.lookup(nullptr, C | S | platform::ModAlt, K::Enter).first, nullptr);

  keymap mk{nullptr, &mac};
  // In this table Ctrl+K is a command by itself, and Super+K opens the chords.
  EXPECT_EQ(mk.lookup(nullptr, C, platform::KeyLetter('K')).first->Command, CmdCutToLineEnd);
  EXPECT_TRUE(mk.lookup(nullptr, M, platform::KeyLetter('K')).second);
  Binding superK{M, platform::KeyLetter('K')};
  EXPECT_EQ(mk.lookup(&superK, 0, platform::KeyLetter('Z')).first->Command, CmdToggleSoftWrap);
  EXPECT_EQ(mk.lookup(&superK, M, platform::KeyLetter('Z')).first, nullptr);
  EXPECT_EQ(mk.lookup(&superK, M, K::Slash).first->Command, CmdToggleBlockComment);
  EXPECT_EQ(mk.lookup(nullptr, S | M, platform::KeyLetter('Z')).first->Command, CmdRedo);

  // Host bindings: none switches a stroke off, a host chord shadows the default stroke
  // unless the host binds the stroke alone too.
  Binding ctrlD{C, platform::KeyLetter('D')};
  // K::None as the second key makes the binding a single stroke. CmdNone comes back as a found
  // binding, not as null, so the default for the same stroke isn't used.
  std::vector<Binding> off = {{C, platform::KeyLetter('D'), 0, K::None, CmdNone}};
  keymap offMap{&off, &pc};
  EXPECT_EQ(offMap.lookup(nullptr, C, ctrlD.Key).first->Command, CmdNone);
  std::vector<Binding> chord = {{C, ctrlD.Key, C, ctrlD.Key, CmdSelectAll}};
  keymap chordMap{&chord, &pc};
  auto shadow = chordMap.lookup(nullptr, C, ctrlD.Key);
  EXPECT_TRUE(!shadow.first && shadow.second);
  EXPECT_EQ(chordMap.lookup(&ctrlD, C, ctrlD.Key).first->Command, CmdSelectAll);
  // chordMap points at the vector, so the added binding takes part in the next lookup.
  chord.push_back({C, ctrlD.Key, 0, K::None, CmdCopy});
  EXPECT_EQ(chordMap.lookup(nullptr, C, ctrlD.Key).first->Command, CmdCopy);
}

TEST(Commands, SortingIsNotQuadratic) {
  std::string text;
  // 100'003 is prime, so the 100'000 numbers are all different, and the largest product,
  // 791'900'000, still fits a 32-bit int.
  for (int i = 100'000; i > 0; i--) text += std::to_string(i * 7919 % 100'003) + "\n";
  std::string copy = text;
  std::vector<std::string_view> lines;
  for (std::string_view rest = copy; !rest.empty();) {
    size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  for (Command c : {CmdSortLines, CmdSortLinesCaseInsensitive, CmdUniqueLines}) {
    // A new copy gives each command the same unsorted lines. The views point into copy, which has
    // to outlive them.
    std::vector<std::string_view> work = lines;
    int64_t compared = 0;
    rewriteLines(work, c, &compared);
    // n log n is about 1.7 million here; n² would be 10 billion.
    EXPECT_LT(compared, 4'000'000) << String(c);
  }
  fixture f(parse(text + "|"));
  EXPECT_TRUE(f.ed().run(CmdSortLines));
  EXPECT_TRUE(f.s.Buffer->String().starts_with("\n"));  // the empty last line sorts first
}

TEST(Undo, PackedSelectionsComeBackExactly) {
  struct row {
    const char* name;
    std::vector<sel> list;
    bool narrow;  // kept as 16-byte records
  };
  // 2 to the power of 33 doesn't fit in 32 bits, so an offset or a distance between ids this large
  // rules out the narrow form.
  constexpr int64_t big = int64_t{1} << 33;
  const row rows[] = {
      {"none", {}, true},
      {"carets and selections both ways", {{3, 3, -1, 7}, {9, 5, 12.5f, 2}, {40, 44, 0, 9}}, true},
      {"ids far apart", {{1, 1, -1, big}, {2, 2, -1, 0}}, false},
      {"anchors out of order", {{9, 9, -1, 0}, {3, 3, -1, 1}}, false},
      {"a selection past 32 bits", {{0, big, -1, 0}}, false},
  };
  for (const row& r : rows) {
    auto p = packSels(r.list);
    // The narrow form counts as used when it holds a record for each selection; for the empty list
    // 0 equals 0.
    EXPECT_EQ(p->narrow.size() == p->count, r.narrow) << r.name;
    // Starts with a stray entry, so unpackSels must replace the contents and not append to them.
    std::vector<sel> back{{1, 2, 3, 4}};
    unpackSels(*p, back);
    EXPECT_EQ(back, r.list) << r.name;
    EXPECT_TRUE(sameSels(*p, r.list)) << r.name;
    if (r.list.empty()) continue;
    std::vector<sel> moved = r.list;
    // A changed goal alone, with anchor, head and id the same, has to count as different; so does
    // a list that is one shorter.
    moved.back().goal = 3;
    EXPECT_FALSE(sameSels(*p, moved)) << r.name;
    moved.pop_back();
    EXPECT_FALSE(sameSels(*p, moved)) << r.name;
  }
}

}  // namespace
}  // namespace vexo::editor
