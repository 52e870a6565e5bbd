/*
 * Drives the editor view by small steps such as typing, Enter, Backspace and undo, and compares
 * the outcome as marked-up text. In that notation "|" is the caret, "^" the other end of a
 * selection, "[h1]" a paragraph's style, and tags such as "<b>" enclose formatted characters.
 * Tables of rows pass through runRows, where each row starts from a fresh fixture and runs its
 * steps in order. Tests that need the document, the composition fields or a host callback work on
 * a fixture directly.
 */
#include <gtest/gtest.h>

#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

using namespace std::chrono_literals;
using namespace testing;

using step = std::function<void(editorFixture&)>;

// Typed characters, each followed by the shortcut check as a text event makes it.
step T(std::string s) {
  // The shortcut check has to follow each character, since it looks at the text before the caret
  // with that character as its last. Insert alone, as Paste uses it, makes no shortcut.
  return [s](editorFixture& f) {
    for (auto [r, size] : base::Runes(s)) {
      std::string one;
      base::AppendRune(one, r);
      f.v->insert(one);
      f.v->typed(one);
    }
  };
}

step Enter() {
  return [](editorFixture& f) { f.v->enter(); };
}

// Backspace as the key handling does it: one level of paragraph style at a paragraph's start,
// else the character before the caret, mergeable with typing.
step Back() {
  return [](editorFixture& f) {
    detail::view& v = *f.v;
    // The paragraph lookup below reads the shown text, which has to be up to date with the
    // document first.
    v.sync();
    if (v.selAnchor != v.caret) {
      v.deleteRange(v.selAnchor, v.caret, false);
      return;
    }
    const int64_t i = v.shown.paraAt(v.caret);
    const ParagraphStyle& st = v.para(i).style;
    // The style test lets a plain paragraph through to the deletion below, which removes the line
    // feed before the caret and so joins the two paragraphs.
    if (v.caret == v.shown.paraStart(i) &&
        (st.List != ListNone || st.Heading != 0 || st.Quote || st.CodeBlock || st.Indent > 0)) {
      v.command([](Document& d) { d.FormatParagraphs(detail::unstyle); });
      return;
    }
    if (v.caret > 0) v.deleteRange(v.caret - 1, v.caret, true);
  };
}

step Del() {
  // Passing false gives each forward deletion an undo step of its own, unlike Backspace.
  return [](editorFixture& f) { f.v->deleteRange(f.v->caret, f.v->caret + 1, false); };
}

step Undo() {
  return [](editorFixture& f) { f.v->takeBack(false); };
}

step Redo() {
  return [](editorFixture& f) { f.v->takeBack(true); };
}

step Cmd(std::string name) {
  return [name](editorFixture& f) { f.v->run(name); };
}

step Wait(std::chrono::milliseconds d) {
  // Moves only the fixture's clock, so the pause is exact and takes no real time.
  return [d](editorFixture& f) { f.clock.Advance(d); };
}

step Paste(std::string s) {
  return [s](editorFixture& f) { f.v->insert(s); };
}

struct editRow {
  const char* name;
  const char* before;
  std::vector<step> steps;
  const char* after;
  bool noMarkdown = false;
};

void runRows(const std::vector<editRow>& rows) {
  for (const editRow& r : rows) {
    EditorOptions o;
    o.NoMarkdown = r.noMarkdown;
    // A new view and document per row: neither history nor pinned formatting leaks from one row to
    // the next.
    editorFixture f(r.before, o);
    for (const step& s : r.steps) s(f);
    EXPECT_EQ(f.state(), r.after) << r.name;
  }
}

TEST(Editing, EnterAndBackspaceInBlocks) {
  // Rows with two Enter steps pin down the order: the first takes off a level or adds a line, the
  // second leaves the block. "code opening the text breaks" and the row after it cover an empty
  // code line without code above, which has to split rather than unquote.
  runRows({
      {"list continues", "[bullet]item|", {Enter()}, "[bullet]item\n[bullet]|"},
      {"numbered continues", "[number i1]a|", {Enter()}, "[number i1]a\n[number i1]|"},
      {"task continues unchecked", "[task x]done|", {Enter()}, "[task x]done\n[task]|"},
      {"empty item moves out a level", "[bullet i2]|", {Enter()}, "[bullet i1]|"},
      {"empty item leaves the list", "[task x]|", {Enter()}, "|"},
      {"twice out of a nested list", "[bullet i1]|", {Enter(), Enter()}, "|"},
      {"empty quote unquotes", "[quote]|", {Enter()}, "|"},
      {"quote continues", "[quote]a|", {Enter()}, "[quote]a\n[quote]|"},
      {"heading ends", "[h1]Title|", {Enter()}, "[h1]Title\n|"},
      {"heading splits", "[h1]Ti|tle", {Enter()}, "[h1]Ti\n[h1]|tle"},
      {"task start inserts above", "[task x]|done", {Enter()}, "[task]\n[task x]|done"},
      {"code continues", "[code]x|", {Enter()}, "[code]x\n[code]|"},
      {"code left on its empty line", "[code]x|", {Enter(), Enter()}, "[code]x\n|"},
      {"code opening the text breaks", "[code]|", {Enter()}, "[code]\n[code]|"},
      {"after a plain paragraph too", "a\n[code]|", {Enter()}, "a\n[code]\n[code]|"},
      {"selection replaced", "[bullet]a^bc|d", {Enter()}, "[bullet]a\n[bullet]|d"},
      {"fence", "```go|", {Enter()}, "[code]|"},
      {"fence keeps indent", "[bullet i2 quote]```|", {Enter()}, "[code i2]|"},
      {"fence with a further backtick", "```a`b|", {Enter()}, "```a`b\n|"},
      {"fence only at the end", "```g|o", {Enter()}, "```g\n|o"},
      {"fence in a code block", "[code]```|", {Enter()}, "[code]```\n[code]|"},
      {"no fence without shortcuts", "```go|", {Enter()}, "```go\n|", true},
      {"a typed fence stays literal", "|", {T("```go")}, "```go|"},
      {"one undo gives the fence back", "|", {T("```go"), Enter(), Undo()}, "```go|"},
      {"lists go on without shortcuts", "[bullet]a|", {Enter()}, "[bullet]a\n[bullet]|", true},
      {"lists end without shortcuts", "[bullet]|", {Enter()}, "|", true},
      {"pinned bold carries over", "ab|", {Cmd("bold"), Enter(), T("c")}, "ab\n<b>c</b>|"},
      {"formatting before Enter carries over", "<b>ab|</b>", {Enter(), T("c")},
       "<b>ab</b>\n<b>c</b>|"},
      {"backspace outdents, unlists, joins", "x\n[task i1]|a", {Back()}, "x\n[task]|a"},
      {"then leaves the list", "x\n[task i1]|a", {Back(), Back()}, "x\n|a"},
      {"then joins", "x\n[task i1]|a", {Back(), Back(), Back()}, "x|a"},
      {"backspace a heading", "[h2]|a", {Back()}, "|a"},
      {"backspace a quote", "[quote h1]|a", {Back()}, "[quote]|a"},
      {"backspace a code line", "[code]|a", {Back()}, "|a"},
      {"backspace an indent", "[i2]|a", {Back()}, "[i1]|a"},
      {"backspace in the text", "[h2]a|b", {Back()}, "[h2]|b"},
  });
}

TEST(Editing, BlockShortcuts) {
  struct row {
    const char* typed;
    const char* after;
  };
  // In "#  " the first space already makes the heading, so the second stays as text. "-[x] " is
  // not among the accepted forms, and a tab sets off nothing.
  const row rows[] = {
      {"# ", "[h1]|"},          {"###### ", "[h6]|"},        {"####### ", "####### |"},
      {"- ", "[bullet]|"},      {"* ", "[bullet]|"},         {"+ ", "[bullet]|"},
      {"[] ", "[task]|"},       {"[ ] ", "[task]|"},         {"-[ ] ", "[task]|"},
      {"- [ ] ", "[task]|"},    {"[x] ", "[task x]|"},       {"[X] ", "[task x]|"},
      {"- [x] ", "[task x]|"},  {"-[x] ", "-[x] |"},
      {"> ", "[quote]|"},       {"1. ", "[number]|"},        {"12) ", "[number]|"},
      {". ", ". |"},            {"1 ", "1 |"},               {"#  ", "[h1] |"},
      {"a# ", "a# |"},          {"#\t", "#\t|"},
  };
  for (const row& r : rows) {
    editorFixture f("|");
    // The clock stands still while the characters are typed, so without a shortcut they form a
    // single undo step.
    T(r.typed)(f);
    EXPECT_EQ(f.state(), r.after) << r.typed;
    // Every shortcut is a step of its own after the typing: one undo gives the prefix back.
    // (Prefixes with an earlier space made a shortcut there already.)
    const std::string typed = r.typed;
    // Keeps only inputs whose first space is also their last character. "- [ ] " is left out, as
    // is "#\t", which has no space at all.
    if (typed.find(' ') != typed.size() - 1) continue;
    Undo()(f);
    // Where no shortcut applied, the one undo removes all the typing. Where one did, it takes back
    // only the shortcut: "# " made a heading, and undo shows "# |" again.
    EXPECT_EQ(f.state(), r.after == typed + "|" ? "|" : typed + "|") << r.typed;
  }
  runRows({
      {"one undo gives the typed prefix back", "|", {T("# "), Undo()}, "# |"},
      {"a second undo the empty text", "|", {T("# "), Undo(), Undo()}, "|"},
      {"redo makes the heading again", "|", {T("# "), Undo(), Redo()}, "[h1]|"},
      {"text after the caret stays", "|rest", {T("- ")}, "[bullet]|rest"},
      {"inside a paragraph's text", "abc|", {T("# ")}, "abc# |"},
      {"a quote becomes a quoted item", "[quote]|", {T("- ")}, "[bullet quote]|"},
      {"a heading becomes a list item", "[h2]|", {T("1. ")}, "[number]|"},
      {"a list item becomes a heading", "[bullet]|", {T("## ")}, "[h2]|"},
      {"none in a code block", "[code]|", {T("# ")}, "[code]# |"},
      {"none without shortcuts", "|", {T("# ")}, "# |", true},
  });
}

TEST(Editing, InlineShortcuts) {
  // The rows with more text after the closer check that the format ends there. "one of two
  // closers" is the state just before the second "*" of "**word**": italic must not set in at that
  // point, or bold could not be typed.
  runRows({
      {"bold", "|", {T("**word**")}, "<b>word</b>|"},
      {"bold ends there", "|", {T("**word**x")}, "<b>word</b>x|"},
      {"bold with underscores", "|", {T("__word__")}, "<b>word</b>|"},
      {"italic", "say |", {T("*hi*")}, "say <i>hi</i>|"},
      {"italic ends there", "say |", {T("*hi* ok")}, "say <i>hi</i> ok|"},
      {"italic underscores", "|", {T("_word_")}, "<i>word</i>|"},
      {"code", "|", {T("`x = 1`")}, "<c>x = 1</c>|"},
      {"code ends there", "|", {T("`x`y")}, "<c>x</c>y|"},
      {"strike", "|", {T("~~gone~~")}, "<s>gone</s>|"},
      {"single tilde stays", "|", {T("~one~")}, "~one~|"},
      {"snake case stays", "|", {T("snake_case_")}, "snake_case_|"},
      {"opening before a space", "|", {T("x * a*")}, "x * a*|"},
      {"closing after a space", "|", {T("*a *")}, "*a *|"},
      {"one of two closers", "|", {T("**word*")}, "**word*|"},
      {"empty between", "|", {T("**")}, "**|"},
      {"inside earlier text", "a *b* c *d|", {T("*")}, "a *b* c <i>d</i>|"},
      {"one undo gives the typed text back", "|", {T("**word**"), Undo()}, "**word**|"},
      {"and for italic", "|", {T("_a_"), Undo()}, "_a_|"},
      {"and for code", "|", {T("`a`"), Undo()}, "`a`|"},
      {"and for strike", "|", {T("~~a~~"), Undo()}, "~~a~~|"},
      {"a second undo the typing", "|", {T("*a*"), Undo(), Undo()}, "|"},
      {"none in a code block", "[code]|", {T("*a*")}, "[code]*a*|"},
      {"none without shortcuts", "|", {T("*a*")}, "*a*|", true},
  });
}

TEST(Editing, UndoGrouping) {
  // Two pauses of 900 ms still give one step, although 1800 ms pass in all: the window runs from
  // the latest edit, not from the first. Typing over a selection does not merge, so "x" and "y"
  // are two steps there.
  runRows({
      {"typing quickly is one step", "|", {T("abc"), Undo()}, "|"},
      {"a pause opens a step", "|", {T("a"), Wait(1500ms), T("b"), Undo()}, "a|"},
      {"pauses shorter than 1 s merge", "|", {T("a"), Wait(900ms), T("b"), Wait(900ms), T("c"), Undo()}, "|"},
      {"typing over a selection", "^ab|", {T("x"), T("y"), Undo()}, "x|"},
      {"and its step", "^ab|", {T("x"), T("y"), Undo(), Undo()}, "^ab|"},
      {"a paste is its own step", "a|", {T("b"), Paste("cd"), Undo()}, "ab|"},
      {"so is a line feed", "a|", {T("b"), Paste("\n"), Undo()}, "ab|"},
      {"backspace merges with typing", "|", {T("abc"), Back(), Back(), Undo()}, "|"},
      {"backspace twice", "abc|", {Back(), Back()}, "a|"},
      {"backspace twice is one step", "abc|", {Back(), Back(), Undo()}, "abc|"},
      {"forward delete does not merge", "ab|cd", {T("x"), Del(), Undo()}, "abx|cd"},
      {"nor with itself", "ab|cd", {Del(), Del(), Undo()}, "ab|d"},
      {"Enter is a step of its own", "ab|", {T("c"), Enter(), Undo()}, "abc|"},
      {"typing after Enter", "ab|", {Enter(), T("c"), Undo()}, "ab\n|"},
      {"a moved caret starts a step", "ab|", {T("c"), [](editorFixture& f) {
         // Moves the caret in the view alone. The next insert publishes it, which ends the
         // document's typing step, so undo removes just the "d".
         f.v->selAnchor = f.v->caret = 0;
       }, T("d"), Undo()}, "|abc"},
      {"deleting pins the deleted formatting", "a<b>b|</b>", {Back(), T("c")}, "a<b>c</b>|"},
      {"line feeds normalised", "|", {Paste("a\r\nb\rc")}, "a\nb\nc|"},
  });
}

TEST(Editing, Composition) {
  editorFixture f("x|");
  // Sets the fields directly to stand for an input method that has text pending.
  f.v->compose = "# ";
  f.v->composing = true;
  f.v->commitCompose();
  EXPECT_EQ(f.state(), "x# |");
  EXPECT_FALSE(f.v->composing);
  // Composed text makes no shortcut, even where typing the same characters would.
  for (const char* composed : {"# ", "- ", "**a**"}) {
    editorFixture e("|");
    e.v->compose = composed;
    e.v->composing = true;
    e.v->commitCompose();
    EXPECT_EQ(e.state(), std::string(composed) + "|") << composed;
  }
  // A committed composition joins the typing step before it.
  editorFixture g("|");
  // Leaves the view ready to extend its last step, which is what the commit below relies on. One
  // undo then removes all four letters.
  T("ab")(g);
  g.v->compose = "cd";
  g.v->commitCompose();
  Undo()(g);
  EXPECT_EQ(g.state(), "|");
}

TEST(Editing, ReplaceFollowsChangesTheViewHasNotSeen) {
  editorFixture f("ab|cd");
  // The view has not synced yet and still holds its caret at 2; insert has to carry it to 4 before
  // it writes.
  f.doc->Edit([](Edit& e) { e.ReplaceString(0, 0, "XY", {}); });
  f.v->insert("z");
  EXPECT_EQ(f.state(), "XYabz|cd");
  // Text inserted at a selection's edges stays out of the replaced range.
  editorFixture g("a^bc|d");
  // The selection [1, 3) becomes [2, 4), so the "?" survives in front of the replacement.
  g.doc->Edit([](Edit& e) { e.ReplaceString(1, 1, "?", {}); });
  g.v->insert("-");
  EXPECT_EQ(g.state(), "a?-|d");
  editorFixture h("a^bc|d");
  // Here the insertion is at the selection's end, which stays at 3, so the "!" is kept behind the
  // replacement.
  h.doc->Edit([](Edit& e) { e.ReplaceString(3, 3, "!", {}); });
  h.v->insert("-");
  EXPECT_EQ(h.state(), "a-|!d");
  // Typed by the user, "- " makes a bullet first; written out, a capital X after a dash does
  // nothing.
  editorFixture k("- [X] |");
  // Calls only the check, as the space is in the text already. The prefix is then "- [X]", which
  // no accepted form equals.
  k.v->typed(" ");
  EXPECT_EQ(k.state(), "- [X] |");
}

TEST(Editing, NamedCommands) {
  editorFixture f("[h1 bullet]a|");
  EXPECT_FALSE(f.v->run("heading7"));
  EXPECT_FALSE(f.v->run("heading"));
  EXPECT_FALSE(f.v->run("heading12"));
  EXPECT_FALSE(f.v->run("unknown"));
  // True means only that the name is known: run does not carry out an undo itself.
  EXPECT_TRUE(f.v->run("undo"));
  // Takes the heading off and leaves the list style in place.
  EXPECT_TRUE(f.v->run("heading0"));
  EXPECT_EQ(f.state(), "[bullet]a|");
  EXPECT_TRUE(f.v->run("numbers"));
  EXPECT_TRUE(f.v->run("indent"));
  EXPECT_TRUE(f.v->run("quote"));
  EXPECT_EQ(f.state(), "[number quote i1]a|");
  EXPECT_TRUE(f.v->run("alignCenter"));
  EXPECT_EQ(f.state(), "[number quote i1 center]a|");

  runRows({
      {"bold over a selection", "a^bc|d", {Cmd("bold")}, "a<b>^bc</b>|d"},
      {"and back", "a<b>^bc|</b>d", {Cmd("bold")}, "a^bc|d"},
      {"one undo step", "a^bc|d", {Cmd("italic"), Undo()}, "a^bc|d"},
      {"code block", "a|", {Cmd("codeBlock")}, "[code]a|"},
  });

  // The selection is [4, 25) and includes a space on each side of the address. The target is
  // trimmed, yet both spaces, at 4 and 24, carry the link.
  editorFixture link("see ^ https://example.com |now");
  EXPECT_TRUE(link.v->run("link"));
  Text t = link.doc->Text();
  EXPECT_EQ(t.AttributesAt(4).Link, "https://example.com");
  EXPECT_EQ(t.AttributesAt(24).Link, "https://example.com");
  EXPECT_EQ(t.AttributesAt(26).Link, "");
  editorFixture words("^plain words|");
  // The command is known, so it returns true, but plain words make no link and leave no undo step.
  EXPECT_TRUE(words.v->run("link"));
  EXPECT_EQ(words.doc->Text().AttributesAt(0).Link, "");
  EXPECT_FALSE(words.doc->CanUndo());

  EditorOptions ro;
  ro.ReadOnly = true;
  editorFixture readOnly("^https://example.com|", ro);
  // Read-only, "link" returns false while "bold" returns true; neither touches the document.
  EXPECT_FALSE(readOnly.v->run("link"));
  EXPECT_TRUE(readOnly.v->run("bold"));
  EXPECT_FALSE(readOnly.doc->CanUndo());
  readOnly.v->insert("x");
  T("y")(readOnly);
  readOnly.v->deleteRange(0, 3, false);
  EXPECT_EQ(readOnly.text(), "https://example.com");

  int called = 0;
  std::pair<int64_t, int64_t> seen;
  EditorOptions host;
  // The callback needs the fixture, which is built from the options that hold the callback. The
  // pointer breaks this circle and has to be set before the command runs.
  editorFixture* hf = nullptr;
  host.OnLinkCommand = [&] {
    called++;
    seen = hf->doc->Selection();
  };
  editorFixture hosted("ab", host);
  hf = &hosted;
  // Set on the view only, so that the range seen in the callback shows run publishing the
  // selection first.
  hosted.v->selAnchor = 0;
  hosted.v->caret = 2;
  EXPECT_TRUE(hosted.v->run("link"));
  EXPECT_EQ(called, 1);
  EXPECT_EQ(seen, (std::pair<int64_t, int64_t>{0, 2}));

  EXPECT_TRUE(detail::looksLikeURL("www.example.com"));
  EXPECT_TRUE(detail::looksLikeURL("mailto:a@b.c"));
  // Blanks rule an address out wherever they stand, and only the listed beginnings count.
  EXPECT_FALSE(detail::looksLikeURL("https://a b"));
  EXPECT_FALSE(detail::looksLikeURL("ftp://a"));
}

TEST(Editing, ChangesThroughTheElementAreReported) {
  elementFixture f("ab|");
  EXPECT_EQ(f.changes, 0);
  // The edit only marks the view as changed; the count goes up with the next frame.
  f.v->insert("c");
  f.frame();
  EXPECT_EQ(f.changes, 1);
  // A frame without a new edit must not report the same change again.
  f.frame();
  EXPECT_EQ(f.changes, 1);
}

}  // namespace
}  // namespace vexo::ui::richtext
