/*
 * Drives a text field's widgetTextInput directly and compares the virtual text, selection and
 * marked range it reports with what the editor's buffer holds. A client sets up an editor over the
 * fake text system, puts the text input on top of it and lays the field out once. runSession
 * applies scripted steps to one client in order, so every step starts from the state the step
 * before it left. Marked text belongs to the virtual text alone and reaches the buffer when it is
 * committed. The later tests call the input by hand for ranges that cross the composition, undo,
 * passwords, queued keys and caret bounds.
 */
#include "vexo/ui/ime.h"

#include <gtest/gtest.h>

#include "vexo/internal/text/testutil_test.h"
#include "vexo/ui/text_area.h"
#include "vexo/ui/fields/text_field_paint.h"

namespace vexo::ui::detail {
namespace {

using platform::TextRange;

// The clock and blink lambdas capture this and ime points at ed, so a client has to stay where it
// was built. Members are destroyed in reverse order, which ends ime before the editor and the
// editor before the fake system it uses.
struct client {
  text::fakeSystem ts = text::newFakeSystem();
  base::FakeClock clock;
  editor ed;
  std::unique_ptr<widgetTextInput> ime;
  int blinks = 0;

  explicit client(std::string_view text, int64_t caret) {
    ed.sys = ts.sys.get();
    ed.now = [this] { return clock.Now(); };
    ed.setText(text);
    ed.move(caret, false);
    ime = std::make_unique<widgetTextInput>(
        &ed, widgetTextInput::link{.size = [] { return std::pair<float, float>{200, 20}; },
                                   .restartBlink = [this] { blinks++; }});
    layoutInput(ed, text::params(""), {.w = 200, .h = 20, .focused = true});
  }
  // The range reaches far past the texts used here and relies on TextForRange cutting it to the
  // end of the virtual text.
  std::string shown() { return ime->TextForRange({0, 1 << 20}).Text; }
};

// One step of a scripted session and what the field shows after it: the virtual text, the
// selection in UTF-16 units and the marked range (-1: none).
struct step {
  const char* what;
  std::function<void(widgetTextInput&)> act;
  const char* shown;
  int64_t selStart, selEnd, markStart, markEnd;
  const char* buffer;
};

void runSession(const char* name, client& c, const std::vector<step>& steps) {
  for (const step& s : steps) {
    SCOPED_TRACE(std::string(name) + ": " + s.what);
    s.act(*c.ime);
    EXPECT_EQ(c.shown(), s.shown);
    platform::TextSelection sel = c.ime->Selection();
    EXPECT_EQ(sel.Range, (TextRange{s.selStart, s.selEnd}));
    auto mark = c.ime->MarkedRange();
    if (s.markStart < 0) {
      EXPECT_FALSE(mark.has_value());
    } else {
      // ASSERT leaves runSession at once, so a missing mark ends this session instead of
      // dereferencing an empty optional below.
      ASSERT_TRUE(mark.has_value());
      EXPECT_EQ(*mark, (TextRange{s.markStart, s.markEnd}));
    }
    EXPECT_EQ(c.ed.String(), s.buffer);
  }
}

// The selection {a, b} counts from the start of the marked text, not of the field: after "ab", a
// selection of {0, 2} is reported as 2 to 4.
auto mark(const char* text, int64_t a, int64_t b) {
  return [=](widgetTextInput& w) { w.SetMarkedText(nullptr, text, {a, b}); };
}
// With a null range the text takes the place of the open composition, or goes in at the caret when
// there is none, as in the emoji session.
auto commit(const char* text) {
  return [=](widgetTextInput& w) { w.ReplaceText(nullptr, text); };
}

TEST(TextFieldIME, JapaneseSession) {
  client c("ab", 2);
  runSession("japanese", c,
             {
                 {"k", mark("k", 1, 1), "abk", 3, 3, 2, 3, "ab"},
                 {"ka", mark("\u304b", 1, 1), "ab\u304b", 3, 3, 2, 3, "ab"},
                 {"kan", mark("\u304bn", 2, 2), "ab\u304bn", 4, 4, 2, 4, "ab"},
                 {"kanji", mark("\u304b\u3093\u3058", 3, 3), "ab\u304b\u3093\u3058", 5, 5, 2, 5, "ab"},
                 {"convert", mark("\u6f22\u5b57", 0, 2), "ab\u6f22\u5b57", 2, 4, 2, 4, "ab"},
                 {"next candidate", mark("\u611f\u5b57", 0, 2), "ab\u611f\u5b57", 2, 4, 2, 4, "ab"},
                 {"accept", commit("\u611f\u5b57"), "ab\u611f\u5b57", 4, 4, -1, -1, "ab\u611f\u5b57"},
                 {"start again", mark("t", 1, 1), "ab\u611f\u5b57t", 5, 5, 4, 5, "ab\u611f\u5b57"},
                 {"cancel", mark("", 0, 0), "ab\u611f\u5b57", 4, 4, -1, -1, "ab\u611f\u5b57"},
             });
  // Undo takes the accepted conversion back in one step.
  editorEnv env;
  c.ed.command(env, "undo");
  EXPECT_EQ(c.ed.String(), "ab");
}

TEST(TextFieldIME, KoreanEmojiAndDeadKeys) {
  client k("", 0);
  runSession("korean", k,
             {
                 {"g", mark("\u3131", 1, 1), "\u3131", 1, 1, 0, 1, ""},
                 {"ga", mark("\uac00", 1, 1), "\uac00", 1, 1, 0, 1, ""},
                 {"gan", mark("\uac04", 1, 1), "\uac04", 1, 1, 0, 1, ""},
                 {"next syllable", [](widgetTextInput& w) {
                    // Both calls make up one step: the finished syllable is committed in place of
                    // the composition and the next one opens behind it, so the mark is 1 to 2
                    // while the buffer holds one syllable.
                    w.ReplaceText(nullptr, "\uac00");
                    w.SetMarkedText(nullptr, "\ub098", {1, 1});
                  },
                  "\uac00\ub098", 2, 2, 1, 2, "\uac00"},
                 {"space ends it", commit("\ub098 "), "\uac00\ub098 ", 3, 3, -1, -1, "\uac00\ub098 "},
             });

  // The emoji is one rune but two UTF-16 units, so the reported caret goes from 3 to 5.
  client e("hi ", 3);
  runSession("emoji picker", e,
             {
                 {"pick", commit("\U0001F600"), "hi \U0001F600", 5, 5, -1, -1, "hi \U0001F600"},
             });

  client d("", 0);
  runSession("dead key", d,
             {
                 {"acute", mark("\u00b4", 1, 1), "\u00b4", 1, 1, 0, 1, ""},
                 {"e", commit("\u00e9"), "\u00e9", 1, 1, -1, -1, "\u00e9"},
             });
}

TEST(TextFieldIME, VirtualTextAndRanges) {
  client c("abcd", 2);
  c.ime->SetMarkedText(nullptr, "XY", {2, 2});
  auto r = c.ime->TextForRange({0, 6});
  EXPECT_EQ(r.Text, "abXYcd");
  EXPECT_EQ(r.Actual, (TextRange{0, 6}));
  EXPECT_EQ(*c.ime->MarkedRange(), (TextRange{2, 4}));
  EXPECT_EQ(c.ed.String(), "abcd");
  // In "abXYcd" the ordered range 3 to 5 takes one unit of the composition and one of the buffer
  // text behind it.
  EXPECT_EQ(c.ime->TextForRange({5, 3}).Text, "Yc") << "reversed ranges are put in order";

  // A selected range that splits an emoji's pair snaps to its start.
  client e("", 0);
  // In UTF-16 units the emoji covers 1 to 3, so index 2 falls between its halves and becomes rune
  // index 1.
  e.ime->SetMarkedText(nullptr, "a\U0001F600", {2, 2});
  EXPECT_EQ(e.ed.composeSelected, (TextRange{1, 1}));
  EXPECT_EQ(e.ed.composeCaret, 1);

  // A replacement over part of the composition and the text after it commits the composition
  // first, in the composition's undo step.
  client p("abcd", 2);
  p.ime->SetMarkedText(nullptr, "XY", {2, 2});
  // Range 3 to 5 of the virtual "abXYcd" covers "Y" and "c". Once the composition is in the buffer
  // the same positions hold the same text, which gives "abXZd".
  TextRange over{3, 5};
  p.ime->ReplaceText(&over, "Z");
  EXPECT_EQ(p.ed.String(), "abXZd");
  EXPECT_EQ(p.ed.undo.size(), 1u);
  editorEnv env;
  p.ed.command(env, "undo");
  EXPECT_EQ(p.ed.String(), "abcd");

  // Unmarking with nothing marked changes nothing but the blink.
  client u("abc", 1);
  int before = u.blinks;
  u.ime->UnmarkText();
  EXPECT_EQ(u.ed.String(), "abc");
  EXPECT_EQ(u.blinks, before + 1);
}

TEST(TextFieldIME, PasswordShowsOnlyTheComposition) {
  client c("secret", 6);
  c.ed.setPassword(true);
  EXPECT_EQ(c.ime->TextForRange({0, 100}).Text, "");
  EXPECT_EQ(c.ime->Selection().Range, (TextRange{0, 0}));
  EXPECT_FALSE(c.ime->IndexForPoint(5, 5).has_value());
  // The stored password stays out of the virtual text, so the composition starts at 0 and its mark
  // is 0 to 2 rather than 6 to 8.
  c.ime->SetMarkedText(nullptr, "xy", {2, 2});
  EXPECT_EQ(c.ime->TextForRange({0, 100}).Text, "xy");
  EXPECT_EQ(*c.ime->MarkedRange(), (TextRange{0, 2}));
}

TEST(TextFieldIME, QueuedKeysComeFirstAndBoundsFollowTheCaret) {
  client c("abc", 3);
  // The key goes straight into the queue with no frame run, so it is the Selection query below
  // that has to apply it.
  c.ed.queue.push_back({.kind = editText, .text = "d"});
  EXPECT_EQ(c.ime->Selection().Range, (TextRange{4, 4})) << "the typed key is applied first";
  c.ime->SetMarkedText(nullptr, "xy", {1, 1});
  // The bounds below come from the layout, which has to be made again now that it includes "d" and
  // the composition.
  layoutInput(c.ed, text::params(""), {.w = 200, .h = 20, .focused = true});
  // The virtual text is "abcdxy" with the caret one rune into "xy", at index 5; five glyphs 10
  // wide put it at x 50.
  platform::TextInputClient::Bounds b = c.ime->BoundsForRange({5, 5});
  EXPECT_EQ(b.Rect.X, 50) << "the caret inside the composition";
  EXPECT_TRUE(b.Found);
  b = c.ime->BoundsForRange({4, 6});
  EXPECT_EQ(b.Rect.W, 10) << "at most the first character";
  EXPECT_EQ(b.Actual, (TextRange{4, 5}));
  // With glyphs 10 wide, x 21 is just inside the third one, which starts at index 2.
  EXPECT_EQ(*c.ime->IndexForPoint(21, 5), 2);
}

}  // namespace
}  // namespace vexo::ui::detail
