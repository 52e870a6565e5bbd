/*
 * Builds forms, framed fields, search fields, calendar settings and baseline rows through a tester
 * and checks the nodes and state they leave. The build functions share variables with the test
 * body by reference and run again in later passes, so they set node pointers and results anew each
 * time. The body drives passes with Frame(), Send() and Click() and then reads what the latest
 * build stored. A node pointer kept across a pass would be stale, which is why positions are
 * copied out before further input.
 */
#include "vexo/ui/form.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgetset/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::Key;
using K = platform::SurfaceEventKind;
using testing::keyDown;
using testing::pointer;
using testing::tester;

// The fake text engine gives every rune half the font size: 7 px at 14.
TEST(Form, LabelsTakeTheWidthOfTheWidestShownOne) {
  std::vector<node*> labels;
  bool hideLong = true;
  std::string a, b, c2, d;
  auto t = tester([&](Context& c) {
    // A frame may build more than once; without clearing, the list would grow past the four labels
    // checked below.
    labels.clear();
    Form(c, [&] {
      for (auto [text, value, hidden] :
           {std::tuple{"abcd", &a, false}, {"abcdefghij", &b, false}, {"abcdef", &c2, false},
            {"abcdefghijkl", &d, hideLong}}) {
        // The init capture makes a plain variable of the structured binding, which not every
        // compiler lets a lambda capture.
        Element f = FormField(c, text, [&, value = value] { return TextInput(c, *value); });
        // Chained after the field has joined the form, so only a check made at layout can see it.
        f.Hidden(hidden);
        labels.push_back(f.resolve() ? f.resolve()->more->field->label : nullptr);
      }
    });
  });
  t->Frame();
  ASSERT_EQ(labels.size(), 4u);
  // Ten letters of 7 px make 70. The hidden label of twelve letters does not widen the others but
  // is given the same width.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[size_t(i)]->ls().width.v, 70) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(labels[size_t(i)]->w, 70) << i;
  hideLong = false;  // once shown, the long label widens them all
  t->Frame();
  // Twelve letters of 7 px make 84.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[size_t(i)]->w, 84) << i;
}

TEST(Form, ErrorsAndDescriptionsGoUnderTheControlAndDescribeIt) {
  // Covers both orders of the calls, each inside a form field and on a bare control.
  struct row {
    bool errorFirst, inField;
  } rows[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const row& r : rows) {
    std::string v;
    std::string description;
    bool invalid = false;
    std::vector<std::pair<std::string, Color>> lines;
    Theme th;
    auto t = tester([&](Context& c) {
      th = c.Theme();
      Element target;
      Element el = r.inField ? FormField(c, "Name", [&] { return target = TextInput(c, v); })
                             : (target = TextInput(c, v));
      // The empty call at the end of each chain must add neither a line nor a line break.
      if (r.errorFirst) el.Error("E").Description("D").Description("");
      else el.Description("D").Error("E").Error("");
      node* n = target.resolve();
      description = n->acc->description;
      invalid = n->acc->invalid;
      lines.clear();
      if (node* f = el.resolve(); f && f->more->field) {
        // Starts at the second child, as the first one is the control.
        for (node* ch = f->more->field->content->first->next; ch; ch = ch->next) {
          lines.emplace_back(ch->text, ch->textColor);
        }
      }
    });
    t->Frame();
    // The error leads the description in either order, while the drawn lines checked below keep
    // the order of the calls.
    EXPECT_EQ(description, "E\nD") << r.errorFirst << r.inField;
    EXPECT_TRUE(invalid);
    // A bare control has no column to hold the lines, so just its description changes.
    if (!r.inField) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    auto e = std::pair{std::string("E"), th.Danger}, d = std::pair{std::string("D"), th.TextMuted};
    auto want = r.errorFirst ? std::vector{e, d} : std::vector{d, e};
    EXPECT_EQ(lines, want) << r.errorFirst;
  }
}

// The border follows the state at paint time: an error chained after the constructor still
// shows, and wins over the focus.
TEST(Field, BorderShowsErrorOverFocusOverHover) {
  struct row {
    bool framed, invalid, focus, hover;
    // Names a theme colour by member pointer; it is looked up in the theme the build saw.
    Color Theme::*want;
  } rows[] = {
      {true, true, true, false, &Theme::Danger},   {true, false, true, true, &Theme::Accent},
      {true, false, false, false, &Theme::Border}, {false, true, true, false, &Theme::Danger},
      {false, false, true, false, &Theme::Accent}, {false, false, false, false, &Theme::Border},
  };
  for (const row& r : rows) {
    std::string v;
    node* frame = nullptr;
    Theme th;
    auto t = tester([&](Context& c) {
      th = c.Theme();
      Element el;
      Element control;
      if (r.framed) el = Field(c, [&] { return control = TextInputBase(c, v); }).Frame;
      else el = control = TextInput(c, v);
      el.Width(150);
      // Comes after the border function was made, which works only because that function reads the
      // state when painting.
      if (r.invalid) control.Error("needed");
      frame = el.resolve();
    });
    t->Frame();
    if (r.focus) t->Click(140, 10);  // the frame's edge: the click focuses the control
    if (r.hover) t->Send(pointer(K::PointerMove, 140, 10));
    // Lets the border settle after the input; the build also stores the current frame node again.
    t->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->borderC, th.*r.want) << r.framed << r.invalid << r.focus;
  }
}

TEST(SearchField, ClearButtonAndEscapeEmptyTheTextAndKeepTheFocus) {
  for (bool byEscape : {false, true}) {
    std::string text = "abc";
    int windowEscapes = 0, changes = 0;
    node *input = nullptr, *clear = nullptr;
    auto t = tester([&](Context& c) {
      // Counts the Escapes that reach the window; it must stay at 0 as long as the field has text
      // to clear.
      if (c.Shortcut(0, Key::Escape)) ++windowEscapes;
      Element f = SearchField(c, text).Width(180);
      if (f.Changed()) ++changes;
      node* fn = f.resolve();
      input = fn ? fn->more->focusTo : nullptr;
      // The clear button is the input's next sibling in the frame, so this is null when the text
      // is empty.
      clear = input ? input->next : nullptr;
    });
    t->Frame();
    ASSERT_NE(clear, nullptr);
    // Copied now, because the click below runs further builds that replace the node pointers.
    Rect x{clear->x, clear->y, clear->w, clear->h};
    t->Click(2, 10);  // the frame's edge focuses the input
    EXPECT_EQ(t->runtime().focused, input->id);
    if (byEscape) t->Send(keyDown(Key::Escape));
    else t->Click(x.X + x.W / 2, x.Y + x.H / 2);
    t->Frame();
    EXPECT_EQ(text, "") << byEscape;
    // Read on the frame: one clearing must be reported there exactly once.
    EXPECT_EQ(changes, 1) << byEscape;
    EXPECT_EQ(clear, nullptr);  // no button while the text is empty
    EXPECT_EQ(t->runtime().focused, input->id);
    EXPECT_EQ(windowEscapes, 0);
    t->Send(keyDown(Key::Escape));  // nothing to clear: the window has it
    t->Frame();
    EXPECT_EQ(windowEscapes, 1);
  }
}

TEST(SearchField, PlaceholderSearchStateAndTranslatedLabels) {
  // The text is not empty, since otherwise there would be no clear button to read a label from.
  std::string text = "x", placeholder, clearLabel;
  bool search = false;
  auto t = tester([&](Context& c) {
    node* f = SearchField(c, text).resolve();
    node* in = f ? f->more->focusTo : nullptr;
    if (in == nullptr) return;
    search = in->behave->am.search;
    // The placeholder is kept by the editor in the retained state, which may not exist yet when
    // the field is first built; the value from the last pass counts.
    placeholder = in->st && in->st->editor ? in->st->editor->placeholder : "";
    clearLabel = in->next ? in->next->acc->label : "";
  });
  t->Frame();
  EXPECT_TRUE(search);
  EXPECT_EQ(placeholder, "Search");
  EXPECT_EQ(clearLabel, "Clear");
}

// Browse acts from the next build of a calendar, as a calendar shifts its settings when built.
TEST(Calendar, BrowseCountsFromTheNextBuild) {
  bool browse = true;
  std::vector<bool> shown;
  auto t = tester([&](Context& c) {
    Element cal = Box(c);
    node* n = cal.resolve();
    n->behave.edit().widget = "Calendar";
    shiftCalendar(*n);
    // Taken right after the shift and before Browse(), so it shows what the previous build asked
    // for.
    shown.push_back(calendarOf(*n)->shown);
    if (browse) cal.Browse();
    browse = false;  // asked in the first build only
  });
  t->Frame();
  t->Frame();
  // Two frames are expected to give at least three builds; any beyond the third are cut off before
  // comparing.
  ASSERT_GE(shown.size(), 3u);
  shown.resize(3);
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
}

// Sizes as the text style would resolve them.
Element sized(Element e, float size) {
  if (node* n = e.resolve()) n->fontSize = size;
  return e;
}

TEST(BaselineRow, TextsMeetOnOneBaselineAndBoxesCentreOnTheFirstLine) {
  node *small = nullptr, *large = nullptr, *box = nullptr;
  auto t = tester([&](Context& c) {
    BaselineRow(c).Children([&] {
      small = sized(Text(c, "small"), 14).resolve();
      large = sized(Text(c, "large"), 20).resolve();
      box = Box(c).Size(24, 24).resolve();
    });
  });
  t->Frame();
  ASSERT_TRUE(small && large && box && small->tl && large->tl);
  const text::Line& s = small->tl->Lines[0];
  const text::Line& l = large->tl->Lines[0];
  // A line's baseline counts from the top of its text, so the node's y is added to compare the
  // two.
  EXPECT_FLOAT_EQ(small->y + s.Baseline, large->y + l.Baseline);
  EXPECT_GT(small->y, large->y);  // the smaller text moved down
  // The box's middle lies where the first text's line box has its middle.
  float middle = small->y + s.Baseline - (s.Ascent - s.Descent) / 2;
  // 12 is half the box's height. With a baseline at 20, an ascent of 11 and a descent of 3 the
  // middle is 20 - 4 = 16, and the box starts at 4.
  EXPECT_FLOAT_EQ(box->y + 12, middle);
}

}  // namespace
}  // namespace vexo::ui
