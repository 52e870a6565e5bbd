#include "vexo/ui/field_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "vexo/base/ucd_path.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/text/testutil_test.h"
#include "vexo/ui/text_area.h"
#include "vexo/ui/fields/text_field_paint.h"

namespace vexo::ui::detail {
namespace {

using namespace std::chrono_literals;
using platform::Key;
using platform::ModCtrl;
using platform::ModShift;

// A field over the fake text engine (runes 10 wide, lines 20 high) with a hand-moved clock
// and a clipboard of its own.
struct field {
  text::fakeSystem ts = text::newFakeSystem();
  base::FakeClock clock;
  editor ed;
  std::string clipboard;
  int submits = 0;
  editorEnv env;

  explicit field(std::string_view text = "", bool multiline = false) {
    ed.sys = ts.sys.get();
    ed.now = [this] { return clock.Now(); };
    ed.multiline = multiline;
    if (multiline) ed.area = std::make_unique<textArea>();
    ed.setText(text);
    ed.sel.caret = ed.sel.anchor = ed.len();
    env.readClipboard = [this] { return clipboard; };
    env.writeClipboard = [this](const std::string& s) { clipboard = s; };
    env.submit = [this](platform::Modifiers) { submits++; };
    env.height = 100;
  }
  void push(editEvent ev) {
    ed.queue.push_back(std::move(ev));
    ed.process(env);
  }
  void type(std::string_view s) { push({.kind = editText, .text = std::string(s)}); }
  void key(Key k, platform::Modifiers m = 0) { push({.kind = editKey, .mods = m, .key = k}); }
  void compose(std::string_view s, int64_t caret = 0) {
    push({.kind = editCompose, .text = std::string(s), .caret = caret});
  }
  void select(int64_t anchor, int64_t caret) {
    ed.sel.anchor = anchor;
    ed.sel.caret = caret;
  }
  text::Params params() const { return text::params(""); }
  // Lays a single-line field out in a box of width w.
  void layOut(float w, bool focused = true, bool rtl = false) {
    text::Params p = params();
    p.RTL = rtl;
    layoutInput(ed, p, {.w = w, .h = 20, .focused = focused, .rtl = rtl});
  }
  void layOutArea(float w, float h, double scroll = 0) {
    ed.area->layout(ed, params(), w, h, 0, 0, scroll);
  }
};

// ============================================================================================
// Editing core
// ============================================================================================

TEST(Editor, LineEndsAndComposition) {
  field area("", true), line("");
  area.type("a\r\nb");
  line.type("a\r\nb");
  EXPECT_EQ(area.ed.String(), "a\nb");
  EXPECT_EQ(line.ed.String(), "a b");

  field f("x");
  f.compose("ka", 2);
  EXPECT_EQ(f.ed.String(), "x");
  f.key(Key::Left);  // commits first, then moves from after it
  EXPECT_EQ(f.ed.String(), "xka");
  EXPECT_EQ(f.ed.sel.caret, 2);

  field g("x");
  g.compose("ka");
  g.type("KA");  // the composition is dropped, only the final text goes in
  EXPECT_EQ(g.ed.String(), "xKA");

  field h("0123456");
  h.select(2, 5);
  h.compose("a");
  EXPECT_EQ(h.ed.String(), "0156");
  EXPECT_EQ(h.ed.sel.caret, 2);
  EXPECT_EQ(displayText(h.ed), "01a56");
}

TEST(Editor, SelectionsAndRanges) {
  field f("abcdefgh");
  f.ed.sel.visualSelection = true;
  f.ed.sel.selected = {{1, 3}, {5, 7}};
  f.type("x");
  EXPECT_EQ(f.ed.String(), "axdeh");
  EXPECT_EQ(f.ed.sel.caret, 2);

  field g("abcdef");
  g.push({.kind = editKey, .replace = true, .from = 3, .to = 1});
  EXPECT_EQ(g.ed.sel.anchor, 3);
  EXPECT_EQ(g.ed.sel.caret, 1);
  g.push({.kind = editText, .text = "Z", .replace = true, .from = 9, .to = 4});
  EXPECT_EQ(g.ed.String(), "abcdZ") << "the far end is capped at the length";

  // A platform range that arrives while a visual selection is active is the one replaced.
  field v("abcdefgh");
  v.ed.sel.visualSelection = true;
  v.ed.sel.selected = {{0, 2}, {5, 7}};
  v.push({.kind = editText, .text = "X", .replace = true, .from = 3, .to = 4});
  EXPECT_EQ(v.ed.String(), "abcXefgh");

  field e("");
  e.ed.selectAll();
  EXPECT_EQ(e.ed.sel.caret, 0);
  EXPECT_EQ(e.ed.sel.anchor, 0);
}

// ============================================================================================
// Undo history on the injected clock
// ============================================================================================

TEST(EditorHistory, TypingGroupsWithinASecond) {
  field f("");
  for (const char* c : {"a", "b", "c"}) {
    f.type(c);
    f.clock.Advance(500ms);
  }
  f.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "");
  EXPECT_EQ(f.ed.sel.caret, 0);
  f.key(platform::KeyLetter('Y'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "abc");
  EXPECT_EQ(f.ed.sel.caret, 3);
  ASSERT_EQ(f.ed.undo.size(), 1u);
  EXPECT_EQ(f.ed.undo[0].changes.size(), 1u) << "typing 'abc' is one change";

  field g("");
  g.type("a");
  g.clock.Advance(1s);  // exactly one second opens a new step
  g.type("b");
  EXPECT_EQ(g.ed.undo.size(), 2u);

  field h("q");
  h.type("a");
  h.type("b");
  h.key(Key::Backspace);
  h.key(Key::Backspace);
  ASSERT_EQ(h.ed.undo.size(), 1u);
  EXPECT_EQ(h.ed.undo[0].changes.size(), 3u);
  h.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(h.ed.String(), "q");
}

TEST(EditorHistory, StepsLimitsAndProgramChanges) {
  field f("abc");
  f.select(0, 3);
  f.type("x");
  f.type("y");
  ASSERT_EQ(f.ed.undo.size(), 2u) << "typing over a selection does not coalesce";
  EXPECT_EQ(f.ed.undo[0].changes[0].removed, "abc");
  EXPECT_EQ(f.ed.undo[0].changes[0].inserted, "x");

  field g("");
  for (int i = 0; i < 201; i++) {
    g.type("a");
    g.clock.Advance(2s);
  }
  int undone = 0;
  while (!g.ed.undo.empty()) {
    g.key(platform::KeyLetter('Z'), ModCtrl);
    undone++;
  }
  EXPECT_EQ(undone, 200);
  EXPECT_EQ(g.ed.String(), "a");

  field h("q");
  h.type("a");
  h.ed.setText("X");
  h.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(h.ed.String(), "q");
  h.key(platform::KeyLetter('Z'), ModCtrl | ModShift);
  EXPECT_EQ(h.ed.String(), "X");

  field k("");
  k.type("a");
  k.key(platform::KeyLetter('Z'), ModCtrl);
  k.type("b");
  k.key(platform::KeyLetter('Y'), ModCtrl);
  EXPECT_EQ(k.ed.String(), "b") << "a new edit empties redo";

  field e("");
  e.ed.coalesce = true;
  e.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_TRUE(e.ed.coalesce);
}

TEST(EditorHistory, PasswordFieldsKeepNoSecret) {
  field f("");
  f.ed.setPassword(true);
  f.type("hunter2");
  f.key(Key::Backspace);
  EXPECT_TRUE(f.ed.undo.empty());
  f.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "hunter");
  f.select(0, 6);
  f.key(platform::KeyLetter('C'), ModCtrl);
  EXPECT_EQ(f.clipboard, "") << "no copy out of a password field";
  EXPECT_EQ(displayText(f.ed), "\u2022\u2022\u2022\u2022\u2022\u2022");

  // Turning a field into a password field forgets what its history held.
  field g("");
  g.type("secret");
  g.ed.setPassword(true);
  EXPECT_TRUE(g.ed.undo.empty());
}

// The application replaces the bound string while the user's edit is still unwritten: the
// application's text shows, and undo brings the user's text back.
TEST(EditorHistory, ReplacedValueKeepsThePendingEdit) {
  field f("q");
  f.type("a");
  f.clock.Advance(5s);
  f.ed.adoptValue("from the app", /*pending=*/true);
  EXPECT_EQ(f.ed.String(), "from the app");
  f.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "qa");
  f.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "q");
  f.key(platform::KeyLetter('Y'), ModCtrl);
  f.key(platform::KeyLetter('Y'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "from the app");

  // A reaction to the user's edit (right after it) folds into that edit's step.
  field g("q");
  g.type("a");
  g.ed.adoptValue("QA", false);
  g.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(g.ed.String(), "q");
}

TEST(EditorHistory, ReusedFieldDoesNotUndoIntoThePreviousRecord) {
  field f("record one");
  f.type("!");
  f.clock.Advance(10s);
  f.ed.adoptValue("record two", false);
  f.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "record two");
  f.type("?");
  f.key(platform::KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "record two");
}

// ============================================================================================
// Keys
// ============================================================================================

TEST(EditorKeys, ClaimedKeys) {
  struct row {
    bool readOnly, multiline;
    platform::Modifiers mods;
    Key key;
    bool wanted;
  } rows[] = {
      {true, false, 0, Key::Left, false},
      {true, false, ModShift, Key::Left, true},
      {true, false, ModCtrl, platform::KeyLetter('A'), true},
      {true, false, ModCtrl, platform::KeyLetter('C'), true},
      {true, false, ModCtrl | ModShift, platform::KeyLetter('C'), false},
      {true, false, 0, Key::Backspace, false},
      {false, false, 0, Key::Up, false},
      {false, false, ModShift, Key::PageDown, false},
      {false, false, ModCtrl, Key::Up, true},
      {false, true, 0, Key::Up, true},
      {false, false, platform::ModAlt, Key::Left, false},
      {false, false, ModCtrl, Key::Left, true},
      {false, false, 0, Key::Tab, false},
      {false, false, 0, Key::Escape, false},
      {false, false, 0, platform::KeyF(5), false},
      {false, false, 0, Key::Backspace, true},
      {false, false, ModCtrl | ModShift, platform::KeyLetter('Z'), true},
      {false, false, platform::ModAlt, platform::KeyLetter('Z'), false},
      {false, false, 0, Key::Space, true},
      {false, false, ModCtrl, Key::Space, false},
  };
  for (const row& r : rows) {
    field f("");
    f.ed.readOnly = r.readOnly;
    f.ed.multiline = r.multiline;
    EXPECT_EQ(f.ed.wants(r.mods, r.key), r.wanted)
        << "readOnly " << r.readOnly << " multiline " << r.multiline << " mods "
        << int(r.mods) << " key " << int(r.key);
  }
}

TEST(EditorKeys, MovesAndCommands) {
  field f("foo bar baz");
  f.key(Key::Left, ModCtrl);
  EXPECT_EQ(f.ed.sel.caret, 8);
  f.key(Key::Left, ModCtrl | ModShift);
  EXPECT_EQ(f.ed.sel.caret, 4);
  EXPECT_EQ(f.ed.sel.anchor, 8);
  f.key(platform::KeyLetter('C'), ModCtrl);
  EXPECT_EQ(f.clipboard, "bar ");
  f.key(platform::KeyLetter('X'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "foo baz");
  f.key(Key::Home);
  EXPECT_EQ(f.ed.sel.caret, 0);
  f.key(platform::KeyLetter('V'), ModCtrl);
  EXPECT_EQ(f.ed.String(), "bar foo baz");
  f.key(Key::Down, ModCtrl);
  EXPECT_EQ(f.ed.sel.caret, f.ed.len());
  f.key(Key::Backspace, ModCtrl);
  EXPECT_EQ(f.ed.String(), "bar foo ");
  f.key(Key::Enter);
  EXPECT_EQ(f.submits, 1);

  field g("abc");
  bool hooked = false;
  g.ed.onPaste = [&](const std::string& s) {
    hooked = s == "zz";
    return true;
  };
  g.clipboard = "zz";
  g.key(platform::KeyLetter('V'), ModCtrl);
  EXPECT_TRUE(hooked);
  EXPECT_EQ(g.ed.String(), "abc") << "the hook took the paste";

  field r("read only");
  r.ed.readOnly = true;
  r.push({.kind = editCommand, .text = "cut"});
  r.push({.kind = editCommand, .text = "selectAll"});
  r.push({.kind = editCommand, .text = "delete"});
  EXPECT_EQ(r.ed.String(), "read only");
  EXPECT_EQ(r.ed.selectedText(), "read only");
}

struct graphemeCase {
  int line = 0;
  std::u32string runes;
  std::vector<int> breaks;
};

std::vector<graphemeCase> readGraphemeCases(bool* found) {
  std::ifstream in(base::UCDPath("auxiliary/GraphemeBreakTest.txt"));
  *found = static_cast<bool>(in);
  std::vector<graphemeCase> out;
  std::string line;
  for (int no = 1; std::getline(in, line); no++) {
    std::istringstream ss(line.substr(0, line.find('#')));
    graphemeCase c{no, {}, {}};
    for (std::string tok; ss >> tok;) {
      if (tok == "\xC3\xB7") {
        c.breaks.push_back(static_cast<int>(c.runes.size()));
      } else if (tok != "\xC3\x97") {
        c.runes.push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
      }
    }
    if (!c.runes.empty()) out.push_back(std::move(c));
  }
  return out;
}

// The caret positions that Right visits from the left end and Left visits from the right end,
// each in left-to-right order.
std::pair<std::vector<int>, std::vector<int>> arrowWalks(field& f) {
  const size_t guard = static_cast<size_t>(f.ed.len()) + 2;
  auto step = [&](Key k) {
    text::CaretPosition was{f.ed.sel.caret, f.ed.sel.caretAffinity};
    f.key(k);
    return !(text::CaretPosition{f.ed.sel.caret, f.ed.sel.caretAffinity} == was);
  };
  for (size_t i = 0; i < guard && step(Key::Left); i++) {
  }
  std::vector<int> rights{static_cast<int>(f.ed.sel.caret)}, lefts;
  while (rights.size() <= guard && step(Key::Right))
    rights.push_back(static_cast<int>(f.ed.sel.caret));
  lefts.push_back(static_cast<int>(f.ed.sel.caret));
  while (lefts.size() <= guard && step(Key::Left))
    lefts.insert(lefts.begin(), static_cast<int>(f.ed.sel.caret));
  return {rights, lefts};
}

// Right, Left, Delete and Backspace step over whole extended grapheme clusters, checked on
// every line of the Unicode conformance file. Arrows are checked without a layout, on the
// fake engine's widths, and with every rune drawn without width, where x orders nothing.
// A paste into a single-line field keeps at most maxLineRunes runes in the field, cut on a
// grapheme boundary and said in the field's notice; a text area keeps the whole paste.
TEST(EditorKeys, PasteIntoALineKeepsWhatALineHolds) {
  const int64_t L = maxLineRunes;
  std::string accented = std::string(static_cast<size_t>(L - 1), 'a') + "e\u0301zz";
  struct row {
    const char* name;
    std::string start;
    int64_t anchor, caret;  // the selection the paste replaces
    std::string clip;
    bool multiline;
    int64_t wantLen;
    int64_t kept;  // -1: no notice
  };
  std::vector<row> rows = {
      {"fits", "ab", 2, 2, std::string(static_cast<size_t>(L - 2), 'x'), false, L, -1},
      {"cut", "ab", 2, 2, std::string(static_cast<size_t>(L), 'x'), false, L, L - 2},
      {"selection makes room", "abcd", 0, 4, std::string(static_cast<size_t>(L), 'x'), false, L, -1},
      {"full field", std::string(static_cast<size_t>(L), 'a'), L, L, "x", false, L, 0},
      {"never inside a grapheme", "", 0, 0, accented, false, L - 1, L - 1},
      {"line ends count as spaces", "", 0, 0, std::string(static_cast<size_t>(L), '\n') + "\r\n",
       false, L, L},
      {"a text area keeps all", "ab", 2, 2, std::string(static_cast<size_t>(L) + 10, 'x'), true,
       L + 12, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    field f(r.start, r.multiline);
    f.select(r.anchor, r.caret);
    f.clipboard = r.clip;
    f.push({.kind = editCommand, .text = "paste"});
    EXPECT_EQ(f.ed.len(), r.wantLen);
    if (r.kept < 0) {
      EXPECT_EQ(f.ed.noticeShown(), fieldNotice::none);
      continue;
    }
    EXPECT_EQ(f.ed.noticeShown(), fieldNotice::pasteCut);
    EXPECT_EQ(f.ed.notice.kept, r.kept);
    if (r.kept == 0) continue;
    // Undo takes the whole paste back; the notice goes with the text it spoke of.
    f.key(platform::KeyLetter('Z'), ModCtrl);
    EXPECT_TRUE(f.ed.String() == r.start);
    EXPECT_EQ(f.ed.noticeShown(), fieldNotice::none);
  }
}

// Another program's line ends, CR LF or a lone CR, come into a text area as LF.
TEST(EditorKeys, PastedLineEndsBecomeLF) {
  field f("", true);
  f.clipboard = "a\rb\r\nc\r";
  f.push({.kind = editCommand, .text = "paste"});
  EXPECT_EQ(f.ed.String(), "a\nb\nc\n");
}

TEST(EditorKeys, GraphemeClustersFromTheConformanceFile) {
  bool found = false;
  std::vector<graphemeCase> cases = readGraphemeCases(&found);
  if (!found) GTEST_SKIP() << "no GraphemeBreakTest.txt";
  ASSERT_GT(cases.size(), 100u);
  int failed = 0;
  for (const graphemeCase& c : cases) {
    std::string s;
    for (char32_t r : c.runes) base::AppendRune(s, r);
    field f(s);
    size_t guard = c.runes.size() + 1;
    f.ed.move(0, false);
    auto [rights, lefts] = arrowWalks(f);
    // Backspace from the end removes one cluster each time.
    std::vector<int> backs{static_cast<int>(f.ed.len())};
    f.ed.move(f.ed.len(), false);
    while (f.ed.len() > 0 && backs.size() <= guard) {
      f.key(Key::Backspace);
      backs.insert(backs.begin(), static_cast<int>(f.ed.len()));
    }
    // Delete from the start removes one cluster each time.
    field d(s);
    d.ed.move(0, false);
    std::vector<int> dels{0};
    int64_t total = d.ed.len();
    while (d.ed.len() > 0 && dels.size() <= guard) {
      d.key(Key::Delete);
      dels.push_back(static_cast<int>(total - d.ed.len()));
    }
    if ((rights != c.breaks || lefts != c.breaks || backs != c.breaks || dels != c.breaks) &&
        failed++ < 10)
      ADD_FAILURE() << "line " << c.line << " right " << ::testing::PrintToString(rights)
                    << " left " << ::testing::PrintToString(lefts) << " back "
                    << ::testing::PrintToString(backs) << " delete " << ::testing::PrintToString(dels)
                    << " want " << ::testing::PrintToString(c.breaks);

    // Laid out, the arrows go in visual order: in left-to-right text that is the logical
    // order; where Arabic makes runs or the paragraph right to left, the two walks together
    // still reach every boundary and nothing else.
    bool mixed = std::any_of(c.runes.begin(), c.runes.end(), [](char32_t r) {
      return base::ScriptOf(r) == base::Script::Arabic;
    });
    for (bool widthless : {false, true}) {
      field l(s);
      if (widthless)
        for (char32_t r : c.runes) l.ts.fake->script.advances[r] = 0;
      l.ed.move(0, false);
      l.layOut(1000);
      auto [lr, ll] = arrowWalks(l);
      std::vector<int> seen = lr;
      seen.insert(seen.end(), ll.begin(), ll.end());
      std::sort(seen.begin(), seen.end());
      seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
      bool ok = mixed ? seen == c.breaks : lr == c.breaks && ll == c.breaks;
      if (!ok && failed++ < 10)
        ADD_FAILURE() << "line " << c.line << (widthless ? " without widths" : " laid out")
                      << " right " << ::testing::PrintToString(lr) << " left "
                      << ::testing::PrintToString(ll) << " want " << ::testing::PrintToString(c.breaks);
    }
  }
  EXPECT_EQ(failed, 0);
}

// Right-to-left text on the fake engine: arrows move visually, word moves follow the
// paragraph's direction, and stepping off a paragraph's visual edge enters the neighbour.
TEST(EditorKeys, RightToLeftNavigation) {
  field f("\u05d0\u05d1\u05d2 \u05d3\u05d4");
  f.ed.move(0, false);
  f.layOut(200, true, true);
  ASSERT_TRUE(f.ed.caretParagraphRTL());
  f.key(Key::Left);
  EXPECT_EQ(f.ed.sel.caret, 1) << "Left is forward in right-to-left text";
  f.key(Key::Left);
  f.key(Key::Right);
  EXPECT_EQ(f.ed.sel.caret, 1);
  f.key(Key::Left, ModCtrl);
  EXPECT_EQ(f.ed.sel.caret, 3) << "the word modifier goes forward with Left too";
  f.key(Key::Right, ModCtrl);
  EXPECT_EQ(f.ed.sel.caret, 0);

  // A selection collapses to its visual edge.
  f.select(1, 3);
  f.key(Key::Left);
  EXPECT_EQ(f.ed.sel.caret, 3) << "the visual left edge of a right-to-left run is its end";

  field a("\u05d0\u05d1\n\u05d2\u05d3", true);
  a.ed.move(2, false);
  a.layOutArea(200, 100);
  a.key(Key::Left);
  EXPECT_EQ(a.ed.sel.caret, 3) << "off the left edge of a right-to-left paragraph: the next one";
  a.key(Key::Right);
  EXPECT_EQ(a.ed.sel.caret, 2);
}

TEST(EditorKeys, VerticalMovementKeepsItsColumn) {
  field f("abcdefgh\nab\nabcdefgh", true);
  f.ed.move(6, false);
  f.layOutArea(300, 100);
  f.key(Key::Down);
  EXPECT_EQ(f.ed.sel.caret, 11) << "clamped to the short line's end";
  f.key(Key::Down);
  EXPECT_EQ(f.ed.sel.caret, 18) << "the remembered column comes back";
  f.key(Key::Down, ModShift);
  EXPECT_EQ(f.ed.sel.caret, f.ed.len());
  EXPECT_EQ(f.ed.sel.anchor, 18);
  f.key(Key::Home);
  EXPECT_EQ(f.ed.sel.caret, 12);
  f.key(Key::PageUp);
  EXPECT_EQ(f.ed.sel.caret, 0);
}

TEST(EditorKeys, PointerSelection) {
  field f("foo bar baz");
  f.layOut(300);
  f.ed.press(2, 0, 55, 10);  // the middle of "bar"
  EXPECT_EQ(f.ed.selectedText(), "bar");
  f.ed.drag(105, 10);
  EXPECT_EQ(f.ed.selectedText(), "bar baz");
  f.ed.press(3, 0, 5, 10);
  EXPECT_EQ(f.ed.selectedText(), "foo bar baz");
  f.ed.press(1, 0, 12, 10);
  EXPECT_EQ(f.ed.sel.caret, 1);
  f.ed.pressMods = ModShift;
  f.ed.press(1, 0, 42, 10);
  EXPECT_EQ(f.ed.selectedText(), "oo ");
  f.ed.press(1, 2, 100, 10);  // not the primary button
  EXPECT_EQ(f.ed.selectedText(), "oo ");
}

// ============================================================================================
// Single-line layout and the caret
// ============================================================================================

TEST(TextFieldLayout, SidewaysScrollFollowsTheCaret) {
  field f("0123456789abcdefghij");  // 200 wide
  f.layOut(100);
  EXPECT_EQ(f.ed.scrollX, 200 - 100 + 1);
  f.ed.move(0, false);
  f.layOut(100);
  EXPECT_EQ(f.ed.scrollX, 0);
  f.ed.move(f.ed.len(), false);
  f.layOut(100, false);
  EXPECT_EQ(f.ed.scrollX, 0) << "without focus the start shows";
  f.layOut(100, false, true);
  EXPECT_EQ(f.ed.scrollX, 101) << "right to left: the end shows";

  field n("ab");
  text::Params p = n.params();
  layoutInput(n.ed, p, {.w = 100, .h = 40, .rtl = true, .align = AlignStart});
  EXPECT_EQ(n.ed.originX, 80);
  EXPECT_EQ(n.ed.originY, 10);
  layoutInput(n.ed, p, {.w = 100, .h = 40, .rtl = true, .align = AlignCenter});
  EXPECT_EQ(n.ed.originX, 40);
}

TEST(TextFieldLayout, ColourOnlyRangesDoNotReshape) {
  field f("abcdef");
  f.ed.ranges = {{1, 3, Color{255, 0, 0, 255}, 0}};
  EXPECT_EQ(rangeKey(f.ed, 0, 6), "");
  ASSERT_TRUE(rangeSpans(f.ed, 0, 6).has_value());
  f.ed.ranges = {{0, 6, Color{}, 700}};
  f.ed.sel.caret = 3;
  f.ed.compose = "xy";
  std::vector<text::Span> spans = text::DecodeSpans(rangeKey(f.ed, 0, 6));
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].End, 3);
  EXPECT_EQ(spans[0].Weight, 700);
  EXPECT_EQ(spans[1].End, 5) << "the composition stays unweighted";
  EXPECT_EQ(spans[1].Weight, 0);
  EXPECT_EQ(spans[2].End, 8);

  // Flattening: where ranges overlap the later one wins, colour and weight apart; touching
  // equal pieces join; gaps stay gaps.
  Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  struct {
    std::vector<TextRange> given, want;
  } flat[] = {
      {{{0, 10, red, 700}, {5, 15, blue, 0}},
       {{0, 5, red, 700}, {5, 10, blue, 700}, {10, 15, blue, 0}}},
      {{{0, 5, red, 0}, {5, 9, red, 0}}, {{0, 9, red, 0}}},
      {{{0, 2, red, 0}, {4, 6, red, 0}}, {{0, 2, red, 0}, {4, 6, red, 0}}},
  };
  for (auto& c : flat) {
    sortRanges(c.given);
    ASSERT_EQ(c.given.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) {
      EXPECT_EQ(c.given[i].Start, c.want[i].Start) << i;
      EXPECT_EQ(c.given[i].End, c.want[i].End) << i;
      EXPECT_EQ(c.given[i].Weight, c.want[i].Weight) << i;
      EXPECT_EQ(c.given[i].Color.B, c.want[i].Color.B) << i;
    }
  }

  std::vector<TextRange> overlap = {{0, 4, Color{1, 0, 0, 255}, 0}, {2, 6, Color{}, 700},
                                    {3, 5, Color{2, 0, 0, 255}, 0}};
  sortRanges(overlap);
  ASSERT_EQ(overlap.size(), 4u);
  EXPECT_EQ(overlap[1].Start, 2);
  EXPECT_EQ(overlap[1].Weight, 700);
  EXPECT_EQ(overlap[1].Color.R, 1) << "a range without colour hides no earlier colour";
  EXPECT_EQ(overlap[2].Color.R, 2);
}

TEST(TextFieldLayout, CaretIsNeverLeftHidden) {
  EXPECT_TRUE(caretBlink(0ms).shown);
  EXPECT_FALSE(caretBlink(530ms).shown);
  EXPECT_EQ(caretBlink(600ms).next, std::chrono::nanoseconds(460ms));
  // The last phase before the blink stops is a hidden one; afterwards the caret shows and
  // no more frames are asked for.
  EXPECT_FALSE(caretBlink(29500ms).shown);
  blink after = caretBlink(30s + 1ms);
  EXPECT_TRUE(after.shown);
  EXPECT_FALSE(after.next.has_value());
}

// The ops of one paint of a focused field, at device scale 2, with the caret in blue.
struct painted {
  scene::Scene sc;
  Painter p;
  std::vector<scene::Op> caret, selection, underline;
  painted(editor& ed, std::chrono::nanoseconds sinceBlink) {
    p.reset(nullptr, &sc, 2, 400, 100);
    fieldPaint in;
    in.box = in.padBox = {0, 0, 200, 40};
    in.focused = true;
    in.sinceBlink = sinceBlink;
    in.text = Color{0, 0, 0, 255};
    in.selection = Color{0, 255, 0, 255};
    in.caret = Color{0, 0, 255, 255};
    paintInput(p, ed, in);
    for (const scene::Op& op : sc.Ops) {
      if (op.Kind != scene::Kind::Fill) continue;
      if (op.Color.B == 255) caret.push_back(op);
      if (op.Color.G == 255) selection.push_back(op);
      if (op.Color.A == 255 && op.Color.R == 0 && op.Color.G == 0 && op.Color.B == 0)
        underline.push_back(op);
    }
  }
};

TEST(TextFieldPaint, SelectionCompositionAndCaret) {
  field f("abcdef");
  f.ed.caretWidth = 0.2f;
  f.select(1, 3);
  f.layOut(200);
  painted a(f.ed, 0ms);
  ASSERT_EQ(a.selection.size(), 1u);
  EXPECT_EQ(a.selection[0].Rect.W, 2 * 20) << "two runes at device scale 2";
  ASSERT_EQ(a.caret.size(), 1u);
  EXPECT_EQ(a.caret[0].Rect.W, 1) << "a thin caret still draws one device pixel";
  EXPECT_EQ(painted(f.ed, 600ms).caret.size(), 0u) << "the hidden phase";
  EXPECT_EQ(painted(f.ed, 31s).caret.size(), 1u) << "shown once the blink has stopped";
  f.ed.caretWidth = 0;
  EXPECT_EQ(painted(f.ed, 0ms).caret.size(), 0u);

  // A password field masks the composition too and still underlines it.
  field pw("ab");
  pw.ed.setPassword(true);
  pw.compose("xy", 2);
  pw.layOut(200);
  EXPECT_EQ(displayText(pw.ed), "••••");
  painted b(pw.ed, 0ms);
  ASSERT_EQ(b.underline.size(), 1u);
  EXPECT_EQ(b.underline[0].Rect.X, 2 * 20);
  EXPECT_EQ(b.underline[0].Rect.W, 2 * 20);
  ASSERT_EQ(b.caret.size(), 1u);
  EXPECT_EQ(b.caret[0].Rect.X, 2 * 40) << "the caret sits inside the composition";
}

TEST(TextFieldPaint, AreaSelectionAcrossParagraphs) {
  field f("ab\ncd\nef", true);
  f.layOutArea(200, 100);
  f.select(1, 6);  // to the very start of the third paragraph
  painted a(f.ed, 0ms);
  ASSERT_EQ(a.selection.size(), 2u) << "nothing in the paragraph where the selection ends";
  EXPECT_GT(a.selection[0].Rect.W, 20) << "the first paragraph's line is lit to its end";
  EXPECT_EQ(a.selection[1].Rect.Y, 2 * 20);
}

// ============================================================================================
// Bound TextBuffer
// ============================================================================================

TEST(EditorBuffer, PublishesAndYieldsToOtherWriters) {
  auto doc = std::make_shared<rope::TextBuffer>();
  doc->Set("shared");
  field f("");
  f.ed.document = doc;
  f.ed.loadBuffer(doc->Snapshot());
  ASSERT_TRUE(f.ed.buf.indexed());
  f.ed.move(6, false);
  f.type("!");
  EXPECT_EQ(doc->String(), "shared!");
  EXPECT_TRUE(f.ed.bufferDirty);

  doc->Replace(0, 0, ">");  // somebody else writes
  f.type("?");
  EXPECT_EQ(doc->String(), ">shared!") << "the field's later edit loses the race";
  EXPECT_EQ(f.ed.String(), ">shared!");
  EXPECT_TRUE(f.ed.undo.empty()) << "a reload empties the history";
  f.ed.syncBuffer();
  EXPECT_EQ(f.ed.published, doc->Snapshot());
}

// A field on a plain string and a field bound to a TextBuffer (rope storage) go through the
// same random input and must agree on text and selection after every event.
TEST(EditorBuffer, PlainAndSnapshotFieldsAgree) {
  const std::string start = "h\u00e9llo w\U0001F600rld\nsecond line\n\nfoo_bar baz";
  field plain(start, true), bound("", true);
  auto doc = std::make_shared<rope::TextBuffer>();
  doc->Set(start);
  bound.ed.document = doc;
  bound.ed.loadBuffer(doc->Snapshot());
  for (field* f : {&plain, &bound}) {
    f->ed.dropHistory();
    f->ed.move(3, false);
    f->layOutArea(120, 60);
  }
  const Key keys[] = {Key::Left, Key::Right, Key::Backspace, Key::Delete, Key::Home,
                      Key::End,  Key::Up,    Key::Down,      Key::Enter};
  const char* texts[] = {"a", "\u00e9", "\U0001F600", "x y", "\n", "e\u0301"};
  std::mt19937 rng(11);
  for (int step = 0; step < 400; step++) {
    editEvent ev;
    switch (rng() % 4) {
      case 0:
        ev = {.kind = editText, .text = texts[rng() % std::size(texts)]};
        break;
      case 1:
      case 2:
        ev = {.kind = editKey,
              .mods = static_cast<platform::Modifiers>(rng() % 4),
              .key = keys[rng() % std::size(keys)]};
        break;
      default:
        ev = {.kind = editKey, .mods = ModCtrl,
              .key = platform::KeyLetter(rng() % 2 ? 'Z' : 'Y')};
        break;
    }
    auto pause = std::chrono::milliseconds(rng() % 2 ? 200 : 1500);
    for (field* f : {&plain, &bound}) {
      f->clock.Advance(pause);
      f->push(ev);
      f->layOutArea(120, 60, f->ed.area->lastScroll);
    }
    ASSERT_EQ(plain.ed.String(), bound.ed.String()) << "step " << step;
    ASSERT_EQ(plain.ed.sel.caret, bound.ed.sel.caret) << "step " << step;
    ASSERT_EQ(plain.ed.sel.anchor, bound.ed.sel.anchor) << "step " << step;
    ASSERT_EQ(plain.ed.area->scroll, bound.ed.area->scroll) << "step " << step;
  }
  EXPECT_EQ(doc->String(), plain.ed.String()) << "every edit was published";
}

// ============================================================================================
// Text areas
// ============================================================================================

std::string paragraphs(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
  return s;
}

TEST(TextArea, WindowAndReveal) {
  field f(paragraphs(1000), true);
  f.layOutArea(300, 100);
  // A new area opens scrolled to its caret at the end.
  EXPECT_EQ(f.ed.area->last, 999);
  EXPECT_EQ(f.ed.area->scroll, 1000 * 20 - 100);
  EXPECT_LT(f.ed.area->laid, 20) << "only the window is shaped";

  f.ed.move(0, false);
  f.layOutArea(300, 100, f.ed.area->lastScroll);
  EXPECT_EQ(f.ed.area->scroll, 0);
  EXPECT_EQ(f.ed.area->first, 0);
  EXPECT_EQ(f.ed.area->last, 4);

  // Hits above and below the text land in the first and the last paragraph.
  EXPECT_EQ(f.ed.area->hitPosition(f.ed, false, 0, -50).Index, 0);
  EXPECT_EQ(f.ed.buf.para(f.ed.area->hitPosition(f.ed, false, 0, 1e7).Index), 999);
}

// Measuring paragraphs above the window does not move the text that shows.
TEST(TextArea, AnchorKeepsTheViewStill) {
  text::fakeScript wide;
  field f("", true);
  std::string s;
  for (int i = 0; i < 200; i++) s += (i ? "\n" : "") + std::string(i % 2 ? 30 : 3, 'w');
  f.ed.setText(s);
  f.ed.move(0, false);
  f.layOutArea(100, 100);
  f.layOutArea(100, 100, 2000);  // scrolled from outside into unmeasured text
  int64_t top = f.ed.area->first;
  double shown = f.ed.area->hs.top(top) - f.ed.area->scroll;
  for (int64_t i = 0; i < top; i++) f.ed.area->blockLayout(f.ed, i);  // heights above change
  f.layOutArea(100, 100, f.ed.area->lastScroll);
  EXPECT_EQ(f.ed.area->first, top);
  EXPECT_NEAR(f.ed.area->hs.top(top) - f.ed.area->scroll, shown, 1e-6);
}

TEST(TextArea, LineTracking) {
  field f("", true);
  TextLines unbound;
  EXPECT_EQ(unbound.Count(), 0);
  EXPECT_EQ(unbound.Top(3), 54);
  TextLines lines(&f.ed);
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines.Top(3), 54) << "not laid out yet";
  f.layOutArea(300, 100);
  EXPECT_EQ(lines.Height(), 20);
  f.type("a\nwrapping text that runs over\nc");
  f.layOutArea(100, 100);
  EXPECT_EQ(lines.Count(), 3);
  std::vector<int64_t> rows = lines.Rows(1);
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(lines.At(lines.Top(2) + 1), 2);
}

TEST(TextArea, ResizeForgetsLayoutsAndEditsMarkParagraphs) {
  field f(paragraphs(10), true);
  f.ed.move(0, false);
  f.layOutArea(300, 300);
  EXPECT_EQ(f.ed.area->hs.totals().second, 0);
  f.layOutArea(200, 40);
  auto [measured, unknown] = f.ed.area->hs.totals();
  EXPECT_GT(unknown, 0);
  EXPECT_DOUBLE_EQ(f.ed.area->hs.est, measured / double(10 - unknown));
  f.type("x\n");
  EXPECT_EQ(f.ed.area->version, f.ed.buf.version) << "an edit keeps the index in step";
  EXPECT_TRUE(f.ed.area->reveal);
}

// ============================================================================================
// Long paragraphs in pieces
// ============================================================================================

// Prose of one paragraph with accents, a combining mark and wide runes, about bytes long.
std::string longParagraph(size_t bytes) {
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "d\u00f6g",
                         "e\u0301t\u00e9", "\u65e5\u672c", "and", "then", "some", "more,"};
  std::string s;
  for (size_t i = 0; s.size() < bytes; i++) s += std::string(words[(i * 7) % 15]) + " ";
  return s + "end.";
}

// The distinct offsets the caret passes stepping from one end to the other with key k.
std::vector<int64_t> walk(field& f, Key k) {
  std::vector<int64_t> seen{f.ed.sel.caret};
  for (int64_t i = 0; i < 4 * f.ed.len() + 8; i++) {
    f.key(k);
    f.layOutArea(300, 100, f.ed.area->lastScroll);
    if (f.ed.sel.caret != seen.back()) seen.push_back(f.ed.sel.caret);
  }
  return seen;
}

// The pieces of every paragraph cover it exactly, start on a grapheme boundary, are laid out
// from their own runes and are all the blocks there are.
void expectPiecesInStep(field& f) {
  textArea& a = *f.ed.area;
  ASSERT_EQ(a.hs.size(), a.blockCount(f.ed));
  int64_t blocks = 0;
  for (int64_t p = 0; p < f.ed.buf.paraCount(); p++) {
    const paragraph& q = f.ed.buf.paras[static_cast<size_t>(p)];
    int64_t start = f.ed.buf.start(p), end = f.ed.buf.end(p);
    ASSERT_EQ(a.blockOf(p), blocks) << "paragraph " << p;
    std::string text = f.ed.buf.text(p);
    if (!q.pieces) {
      EXPECT_LE(static_cast<int64_t>(text.size()), a.pieceLimit) << "paragraph " << p;
      blocks++;
      continue;
    }
    ASSERT_GT(static_cast<int64_t>(text.size()), a.pieceLimit) << "paragraph " << p;
    std::string joined;
    for (size_t k = 0; k < q.pieces->size(); k++, blocks++) {
      const piece& c = (*q.pieces)[k];
      int64_t from = a.blockStart(f.ed, blocks), to = a.blockEnd(f.ed, blocks);
      ASSERT_EQ(from, start + c.rune);
      ASSERT_LT(from, to) << "paragraph " << p << " piece " << k << " is empty";
      std::string part = f.ed.buf.slice(from, to);
      ASSERT_EQ(f.ed.buf.byteOf(from) - f.ed.buf.startByte(p), c.byte);
      EXPECT_LE(static_cast<int64_t>(part.size()), 2 * a.pieceLimit + 16);
      if (k > 0) {
        EXPECT_EQ(f.ed.graph.next(f.ed.buf, from - 1), from) << "piece " << k << " of " << p;
      }
      EXPECT_EQ(static_cast<int64_t>(a.blockLayout(f.ed, blocks)->Runes.size()), to - from);
      joined += part;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(a.blockEnd(f.ed, blocks - 1), end);
  }
  EXPECT_EQ(blocks, a.blockCount(f.ed));
}

// A paragraph laid out in pieces answers caret steps, hits and selections as the same text
// laid out whole: the caret passes every grapheme boundary once, in order, across every
// piece's edge; a hit on a caret's box finds that caret; and a selection grown across an edge
// selects the same text.
TEST(TextArea, PiecesMatchTheWholeParagraph) {
  std::string text = longParagraph(700);
  field whole(text, true), cut(text, true);
  cut.ed.area->pieceLimit = 64;
  for (field* f : {&whole, &cut}) {
    f->ed.move(0, false);
    f->layOutArea(300, 100);
  }
  ASSERT_EQ(whole.ed.area->blockCount(whole.ed), 1);
  ASSERT_GT(cut.ed.area->blockCount(cut.ed), 8);
  expectPiecesInStep(cut);

  std::vector<int64_t> right = walk(whole, Key::Right);
  EXPECT_EQ(walk(cut, Key::Right), right);
  EXPECT_EQ(right.back(), whole.ed.len());
  std::vector<int64_t> left = walk(whole, Key::Left);
  EXPECT_EQ(walk(cut, Key::Left), left);

  for (field* f : {&whole, &cut}) {
    for (int64_t i : right) {
      text::CaretBox c = f->ed.area->caretAt(f->ed, i, 0);
      text::CaretPosition hit = f->ed.area->hitPosition(f->ed, false, c.X, c.Top + c.Height / 2);
      ASSERT_EQ(hit.Index, i) << (f == &cut ? "in pieces" : "whole");
    }
  }

  // Selections grown with the keys from before each piece edge to past it. Every piece starts
  // after a space here, and a piece's edge takes a step more, as a wrap does.
  const std::vector<piece>& ps = *cut.ed.buf.paras[0].pieces;
  for (size_t k = 1; k < ps.size(); k++) {
    EXPECT_EQ(cut.ed.buf.runeAt(ps[k].rune - 1), U' ') << "edge " << k;
    for (field* f : {&whole, &cut}) {
      f->ed.move(ps[k].rune - 3, false);
      for (int i = 0; i < 10 && f->ed.sel.caret < ps[k].rune + 3; i++) f->key(Key::Right, ModShift);
      ASSERT_EQ(f->ed.sel.caret, ps[k].rune + 3) << "edge " << k;
    }
    EXPECT_EQ(cut.ed.sel.selected, whole.ed.sel.selected) << "edge " << k;
    EXPECT_EQ(cut.ed.selectedText(), whole.ed.selectedText()) << "edge " << k;
  }
  for (field* f : {&whole, &cut}) {
    f->key(platform::KeyLetter('A'), ModCtrl);
    f->key(Key::Left, ModShift);
  }
  EXPECT_EQ(cut.ed.sel.selected, whole.ed.sel.selected);
  EXPECT_EQ(cut.ed.selectedText(), whole.ed.selectedText());
}

// Edits of every kind, at and across the pieces' edges, keep the pieces covering their
// paragraphs: a piece grown long is cut again, an emptied one goes, a paragraph split by a
// newline or shortened below the limit is cut afresh or laid out whole.
TEST(TextArea, PiecesFollowEdits) {
  field f(longParagraph(400), true);
  f.ed.area->pieceLimit = 48;
  f.ed.move(0, false);
  f.layOutArea(300, 100);
  std::string model = f.ed.String();
  std::mt19937 rng(5);
  const char* texts[] = {"a", "\u00e9 ", "\U0001F600", "x y ", "\n", "e\u0301 ", ""};
  std::string chunk = longParagraph(150);
  for (int step = 0; step < 150; step++) {
    int64_t n = f.ed.len();
    int64_t a = static_cast<int64_t>(rng() % (n + 1)), b = a;
    if (rng() % 3 == 0) b = std::min<int64_t>(n, a + static_cast<int64_t>(rng() % 120));
    std::string in = rng() % 8 == 0 ? chunk : texts[rng() % std::size(texts)];
    // Never inside a grapheme: the model and the field cut the same text.
    while (a > 0 && a < n && f.ed.graph.prev(f.ed.buf, f.ed.graph.next(f.ed.buf, a)) != a) a--;
    while (b < n && f.ed.graph.prev(f.ed.buf, f.ed.graph.next(f.ed.buf, b)) != b) b++;
    f.select(a, b);
    f.type(in);
    f.layOutArea(300, 100, f.ed.area->lastScroll);
    ASSERT_NO_FATAL_FAILURE(expectPiecesInStep(f)) << "step " << step;
  }
  // Undoing everything leaves the text and its pieces as they began.
  while (!f.ed.undo.empty()) f.key(platform::KeyLetter('Z'), ModCtrl);
  f.layOutArea(300, 100, f.ed.area->lastScroll);
  EXPECT_EQ(f.ed.String(), model);
  expectPiecesInStep(f);
}

}  // namespace
}  // namespace vexo::ui::detail
namespace vexo::ui::detail {
namespace {

// Marks whose ink the shaper pulls back past their base (as onto a glyph the font lacks), in
// a single-line field that ends with a CR: Right and Left still step over each cluster and the
// CR in order.
TEST(EditorKeys, ArrowsKeepTheirOrderOverMarksPulledBack) {
  for (const char* s : {"\U0001F1E6\u0308\r", "\u0300\u0308\r", "x\u0308\r"}) {
    field f(s);
    f.ts.fake->script.markOffsets[U'\u0308'] = -20;
    f.ts.fake->script.markOffsets[U'\u0300'] = -7;
    f.ed.move(0, false);
    f.layOut(1000);
    auto [rights, lefts] = arrowWalks(f);
    EXPECT_EQ(rights, (std::vector<int>{0, 2, 3})) << s;
    EXPECT_EQ(lefts, (std::vector<int>{0, 2, 3})) << s;
  }
}

}  // namespace
}  // namespace vexo::ui::detail
