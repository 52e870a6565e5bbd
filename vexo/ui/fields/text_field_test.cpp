#include "vexo/ui/engine/quiet_client_test.h"
#include "vexo/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>

#include "vexo/base/error.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using namespace std::chrono_literals;
using detail::editor;
using platform::Key;
using platform::KeyLetter;
using platform::ModCtrl;
using platform::ModShift;
using K = platform::SurfaceEventKind;
using testing::keyDown;
using testing::typed;

platform::SurfaceEvent event(K kind, std::string text = {}) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.Text = std::move(text);
  return ev;
}
platform::SurfaceEvent composed(std::string text, int64_t caret) {
  platform::SurfaceEvent ev = event(K::Composition, std::move(text));
  ev.Caret = caret;
  return ev;
}
platform::SurfaceEvent command(std::string name) { return event(K::EditCommand, std::move(name)); }
platform::SurfaceEvent replacing(std::string text, int64_t from, int64_t to) {
  platform::SurfaceEvent ev = typed(std::move(text));
  ev.Replace = true;
  ev.From = from;
  ev.To = to;
  return ev;
}

// One focused single-line field bound to value, and what the view read in its last pass.
struct form {
  std::string value;
  std::function<void(Element)> options;
  bool changed = false, submitted = false;
  std::string seen;  // the bound string as the code after the constructor read it
  std::pair<int64_t, int64_t> anchorCaret;
  bool composing = false;
  editor* ed = nullptr;
  std::unique_ptr<Tester> t;

  explicit form(std::string v = "", std::function<void(Element)> opts = nullptr)
      : value(std::move(v)), options(std::move(opts)) {
    t = testing::tester([this](Context& c) {
      Element f = TextInput(c, value).AutoFocus();
      seen = value;
      changed = changed || f.Changed();
      submitted = submitted || f.Submitted();
      if (options) options(f);
      anchorCaret = f.TextAnchorCaret();
      composing = f.Composing();
      ed = f.resolve()->st->editor.get();
    });
    t->Frame();
  }
  void send(const platform::SurfaceEvent& ev) { t->Send(ev); }
  void key(Key k, platform::Modifiers m = 0) { send(keyDown(k, m)); }
  bool enabled(std::string name) {
    return t->runtime().surfaceEvent(event(K::EditQuery, std::move(name)));
  }
};

// Keys, typed text, edit commands and the platform's replace range, each row from a fresh field;
// the bound string follows in the same pass.
TEST(TextField, ScriptedInputReachesTheBoundString) {
  struct row {
    const char* name;
    std::string start;
    std::vector<platform::SurfaceEvent> events;
    std::string want;
    std::pair<int64_t, int64_t> anchorCaret;
  };
  std::vector<row> rows = {
      {"typing inserts at the caret", "", {typed("h\u00e9"), typed("llo")}, "h\u00e9llo", {5, 5}},
      {"backspace", "abc", {keyDown(Key::Backspace)}, "ab", {2, 2}},
      {"a selection by keys is replaced by text",
       "abc",
       {keyDown(Key::Left, ModShift), keyDown(Key::Left, ModShift), typed("X")},
       "aX",
       {2, 2}},
      {"select all and delete",
       "abc",
       {keyDown(KeyLetter('A'), ModCtrl), keyDown(Key::Delete)},
       "",
       {0, 0}},
      {"undo by key", "ab", {typed("c"), keyDown(KeyLetter('Z'), ModCtrl)}, "ab", {2, 2}},
      {"redo by key",
       "ab",
       {typed("c"), keyDown(KeyLetter('Z'), ModCtrl), keyDown(KeyLetter('Z'), ModCtrl | ModShift)},
       "abc",
       {3, 3}},
      {"commands", "abc", {command("selectAll"), command("cut")}, "", {0, 0}},
      {"a composition is committed by a key",
       "",
       {composed("ka", 2), keyDown(Key::Left)},
       "ka",
       {1, 1}},
      {"the platform's range is what its text replaces",
       "hello",
       {replacing("J", 0, 1)},
       "Jello",
       {1, 1}},
      {"an astral character counts two units in the platform's range",
       "\U0001F600b",
       {replacing("a", 2, 3)},
       "\U0001F600a",
       {2, 2}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    form f(r.start);
    EXPECT_EQ(f.anchorCaret, (std::pair<int64_t, int64_t>{int64_t(f.ed->len()), f.ed->len()}));
    for (const auto& ev : r.events) f.send(ev);
    EXPECT_EQ(f.value, r.want);
    EXPECT_EQ(f.seen, r.want);
    EXPECT_EQ(f.anchorCaret, r.anchorCaret);
    EXPECT_TRUE(f.changed);
  }
}

TEST(TextField, EnterSubmitsAndTheClipboardIsTheWindows) {
  form f("abc");
  f.key(Key::Enter);
  EXPECT_TRUE(f.submitted);
  EXPECT_EQ(f.value, "abc");
  f.send(command("selectAll"));
  f.send(command("copy"));
  EXPECT_EQ(f.t->Host().clipboard, "abc");
  f.t->Host().clipboard = "xy";
  f.key(Key::End);
  f.key(KeyLetter('V'), ModCtrl);
  EXPECT_EQ(f.value, "abcxy");
}

// A paste cut to what a line holds says so as the field's error, for assistive clients too,
// until the text changes again; the clipboard keeps the whole text.
TEST(TextField, APasteCutToALineSaysSo) {
  bool invalid = false;
  std::string description;
  form f("", [&](Element el) {
    const detail::node* n = el.resolve();
    invalid = n->acc->invalid;
    description = n->acc->description;
  });
  std::string clip(static_cast<size_t>(detail::maxLineRunes) + 5, 'x');
  f.t->Host().clipboard = clip;
  f.key(KeyLetter('V'), ModCtrl);
  f.t->Frame();
  EXPECT_EQ(f.value.size(), static_cast<size_t>(detail::maxLineRunes));
  EXPECT_TRUE(invalid);
  EXPECT_EQ(description, "Only the first 16,384 characters were pasted: a single-line field "
                         "holds no more.");
  EXPECT_EQ(f.t->Host().clipboard, clip);
  f.key(Key::Backspace);
  f.t->Frame();
  EXPECT_FALSE(invalid);
  EXPECT_EQ(description, "");
}

// The application replaces the bound string, after the user's edit was written back or while
// it is still pending in the field: the field shows the application's string and undo brings
// the user's text back while it is recent; a field reused for another record forgets it.
TEST(TextField, TheApplicationsStringWinsWithoutLosingTheUsersEdit) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending ? "pending" : "written back");
    form f("ab");
    if (pending) {
      f.t->runtime().surfaceEvent(typed("c"));  // no frame yet
      EXPECT_EQ(f.ed->String(), "abc");
    } else {
      f.send(typed("c"));
    }
    f.value = "xyz";
    f.t->Frame();
    EXPECT_EQ(f.seen, "xyz");
    EXPECT_EQ(f.ed->String(), "xyz");
    f.key(KeyLetter('Z'), ModCtrl);
    EXPECT_EQ(f.value, pending ? "abc" : "ab");
    f.key(KeyLetter('Z'), ModCtrl | ModShift);
    EXPECT_EQ(f.value, "xyz");
  }

  form f("ab");
  f.send(typed("c"));
  f.t->Advance(5s);
  f.value = "another record";
  f.t->Frame();
  f.key(KeyLetter('Z'), ModCtrl);
  EXPECT_EQ(f.value, "another record");
}

// The bound string takes the field's text however the edits came: one written into it in place,
// several between two frames, or one after the application changed the string behind its
// field's build (the field's text wins then, as it always did).
TEST(TextField, TheBoundStringIsTheFieldsTextAfterEveryWriteBack) {
  form f("ab");
  for (const auto& ev : {typed("c"), keyDown(Key::Backspace), typed("de")}) f.t->runtime().surfaceEvent(ev);
  f.t->Frame();
  EXPECT_EQ(f.value, "abde");
  f.send(keyDown(Key::Left, ModShift));
  f.send(typed("\u00e9"));
  EXPECT_EQ(f.value, "abd\u00e9");

  bool once = true;
  f.options = [&](Element) {
    if (once) f.value = "q";
    once = false;
  };
  f.t->Frame();
  EXPECT_EQ(f.value, "q");
  f.send(typed("z"));
  EXPECT_EQ(f.value, f.ed->String());
  EXPECT_EQ(f.value, "abd\u00e9z");
}


TEST(TextField, OptionsHoldForOneBuild) {
  bool readOnly = true;
  form f("abcd", [&](Element e) {
    e.CaretWidth(-2);
    if (readOnly) e.ReadOnly(true);
  });
  EXPECT_EQ(f.ed->caretWidth, 0);
  f.send(typed("x"));
  EXPECT_EQ(f.value, "abcd");
  EXPECT_FALSE(f.enabled("undo"));
  readOnly = false;
  f.t->Frame();  // the field the user sees is editable from now on
  f.send(typed("x"));
  EXPECT_EQ(f.value, "abcdx");

  f.options = [](Element e) { e.SetTextSelection(9, -3); };
  f.t->Frame();
  EXPECT_EQ(f.anchorCaret, (std::pair<int64_t, int64_t>{5, 0}));
}

TEST(TextField, PasswordFieldsKeepNoHistoryAndRefuseCopy) {
  form f("", [](Element e) { e.Password(); });
  f.send(typed("secret"));
  EXPECT_EQ(f.value, "secret");
  f.send(command("selectAll"));
  EXPECT_FALSE(f.enabled("copy"));
  EXPECT_FALSE(f.enabled("undo"));
  f.send(command("copy"));
  EXPECT_EQ(f.t->Host().clipboard, "");
}

TEST(TextField, TheTextKeyHookSeesKeysBeforeTheField) {
  std::vector<Key> seen;
  std::optional<TextKey> kept;
  form f("abc", [&](Element e) {
    e.OnTextKey([&](const TextKey& k) {
      seen.push_back(k.Key);
      kept = k;
      if (k.Key == Key::Escape) {
        k.SetText("");
        return true;
      }
      return k.Key == Key::Up && k.Text() == "abc";
    });
  });
  f.key(KeyLetter('Q'));  // typing never reaches the hook
  f.key(Key::Up);
  EXPECT_EQ(f.anchorCaret, (std::pair<int64_t, int64_t>{3, 3}));  // taken: the caret stays
  f.key(Key::Escape);
  EXPECT_EQ(f.value, "");
  EXPECT_EQ(f.seen, "");
  EXPECT_EQ(seen, (std::vector<Key>{Key::Up, Key::Escape}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(base::CatchFatal([&] { (void)kept->Text(); }),
            "ui: a TextKey is valid only while its OnTextKey fn runs");
}

// Input-method sessions through the headless back end's events: after each step the field's
// committed text, the composition and the bound string.
TEST(TextField, CompositionSessions) {
  struct step {
    platform::SurfaceEvent ev;
    std::string text, compose;
    int64_t caret;
  };
  struct session {
    const char* name;
    std::string start;
    std::vector<step> steps;
  };
  std::vector<session> sessions = {
      {"Japanese: romaji, kana, a candidate change, commit",
       "",
       {
           {composed("k", 1), "", "k", 0},
           {composed("\u304b", 1), "", "\u304b", 0},
           {composed("\u304b\u3093\u3058", 3), "", "\u304b\u3093\u3058", 0},
           {composed("\u6f22\u5b57", 2), "", "\u6f22\u5b57", 0},
           {composed("\u611f\u3058", 2), "", "\u611f\u3058", 0},
           {typed("\u611f\u3058"), "\u611f\u3058", "", 2},
       }},
      {"Japanese: a cancelled composition",
       "x",
       {
           {composed("\u304b", 1), "x", "\u304b", 1},
           {composed("", 0), "x", "", 1},
       }},
      {"Korean: jamo by jamo",
       "",
       {
           {composed("\u3131", 1), "", "\u3131", 0},
           {composed("\uac00", 1), "", "\uac00", 0},
           {composed("\uac01", 1), "", "\uac01", 0},
           {typed("\uac01"), "\uac01", "", 1},
           {composed("\u3131", 1), "\uac01", "\u3131", 1},
           {typed("\u3131"), "\uac01\u3131", "", 2},
       }},
      {"emoji from the picker", "a", {{typed("\U0001F600"), "a\U0001F600", "", 2}}},
      {"dead key",
       "",
       {
           {composed("\u00b4", 1), "", "\u00b4", 0},
           {typed("\u00e9"), "\u00e9", "", 1},
       }},
  };
  for (const session& s : sessions) {
    SCOPED_TRACE(s.name);
    form f(s.start);
    for (const step& st : s.steps) {
      f.send(st.ev);
      EXPECT_EQ(f.ed->String(), st.text);
      EXPECT_EQ(f.value, st.text);
      EXPECT_EQ(f.ed->compose, st.compose);
      EXPECT_EQ(f.composing, !st.compose.empty());
      EXPECT_EQ(f.ed->sel.caret, st.caret);
    }
    // A cancelled composition leaves nothing for undo.
    if (s.start == "x") {
      f.send(command("undo"));
      EXPECT_EQ(f.value, "x");
    }
  }
}

// The platform's question whether a command is enabled, and where commands and text go when
// the focused element is no field.
TEST(TextField, CommandsOnFieldsHandlersAndButtons) {
  form f("abc");
  EXPECT_FALSE(f.enabled("copy"));  // no selection
  EXPECT_TRUE(f.enabled("paste"));
  EXPECT_FALSE(f.enabled("undo"));
  EXPECT_TRUE(f.enabled("selectAll"));
  EXPECT_FALSE(f.enabled("frobnicate"));
  f.send(command("selectAll"));
  EXPECT_TRUE(f.enabled("copy"));

  std::vector<std::string> got;
  bool button = false;
  std::string value;
  auto t = testing::tester([&](Context& c) {
    if (button) {
      ButtonBase(c).Size(20, 20).AutoFocus();
      return;
    }
    Box(c).Size(50, 20).Focusable().AutoFocus().HandleInput([&](const InputEvent& ev) {
      if (ev.Kind != InputCommand && ev.Kind != InputText) return false;
      got.push_back(ev.Text);
      return ev.Text != "pasteAndMatchStyle";
    });
  });
  t->Frame();
  EXPECT_TRUE(t->runtime().surfaceEvent(event(K::EditQuery, "anything")));
  t->Send(command("pasteAndMatchStyle"));
  t->Send(typed("q"));
  EXPECT_EQ(got, (std::vector<std::string>{"pasteAndMatchStyle", "paste", "q"}));
  button = true;
  t->Frame();
  t->Send(typed("lost"));  // an ordinary button takes no text
  EXPECT_FALSE(t->runtime().surfaceEvent(event(K::EditQuery, "copy")));
  EXPECT_EQ(got.size(), 3u);
}

// The text-input state follows focus: a new client and caret for the other field, the first
// one's composition committed when its adapter is retired; a stale adapter answers nothing.
TEST(TextField, TheTextInputStateFollowsFocus) {
  std::string a, b;
  bool want = false;
  auto t = testing::tester([&](Context& c) {
    Element ea;
    Column(c).Children([&] {
      ea = TextInput(c, a);
      TextInput(c, b);
    });
    if (want) ea.Focus();
    want = false;
  });
  t->Frame();
  EXPECT_FALSE(t->Host().ime.Active);
  want = true;
  t->Frame();
  ASSERT_TRUE(t->Host().ime.Active);
  std::shared_ptr<platform::TextInputClient> first = t->Host().ime.Client;
  ASSERT_TRUE(first);
  platform::RectF caretA = t->Host().ime.Caret;
  t->Send(composed("\u304b", 1));
  EXPECT_EQ(first->MarkedRange(), (platform::TextRange{0, 1}));

  t->Click(50, 40);  // the second field
  EXPECT_NE(t->Host().ime.Client, first);
  EXPECT_GT(t->Host().ime.Caret.Y, caretA.Y);
  EXPECT_EQ(a, "\u304b");  // committed once, when the first adapter was retired
  EXPECT_EQ(first->TextForRange({0, 5}).Text, "");
  EXPECT_FALSE(first->MarkedRange());
  first->ReplaceText(nullptr, "stale");
  t->Frame();
  EXPECT_EQ(a, "\u304b");
  EXPECT_EQ(b, "");
}

// The window loses focus mid-composition: the composition is committed once and nothing
// comes back twice when focus returns.
TEST(TextField, LosingWindowFocusMidCompositionCommitsOnce) {
  form f("x");
  f.send(composed("\u304b", 1));
  EXPECT_TRUE(f.t->Host().ime.Active);
  f.send(event(K::FocusOut));
  EXPECT_FALSE(f.t->Host().ime.Active);
  f.t->Frame();
  EXPECT_EQ(f.value, "x\u304b");
  f.send(event(K::FocusIn));
  f.t->Frame();
  EXPECT_TRUE(f.t->Host().ime.Active);
  EXPECT_FALSE(f.t->Host().ime.Client->MarkedRange());
  f.send(typed("y"));
  EXPECT_EQ(f.value, "x\u304by");
}

// The adapter reports a client rectangle in window coordinates with the content zoom.
TEST(TextField, AdapterBoundsInWindowCoordinates) {
  struct fixed final : quietClient {
    Bounds BoundsForRange(platform::TextRange) override { return {{10, 0, 1, 20}, {0, 0}, true}; }
    std::optional<int64_t> IndexForPoint(double x, double) override { return int64_t(x); }
  };
  auto client = std::make_shared<fixed>();
  auto t = testing::tester([&](Context& c) {
    c.SetZoom(1.5f);
    Box(c).Absolute().Left(100).Top(50).Size(40, 20).HandleTextInput(client).AutoFocus();
  });
  t->Frame();
  const platform::TextInputState& s = t->Host().ime;
  ASSERT_TRUE(s.Active && s.Client);
  EXPECT_EQ(s.Caret, (platform::RectF{165, 75, 1.5, 30}));
  EXPECT_EQ(s.Client->BoundsForRange({0, 0}).Rect, (platform::RectF{165, 75, 1.5, 30}));
  EXPECT_EQ(s.Client->IndexForPoint(165, 75), 10);
}

}  // namespace
}  // namespace vexo::ui
