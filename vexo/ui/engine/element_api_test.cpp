/*
 * Builds elements inside a tester's view function, calls setters and queries on their handles, and
 * compares the node and state records behind them with expected values. Table-driven cases go
 * through one helper that runs a view on a fresh box and inspects its node while the handle is
 * still live. The other tests keep their own tester, copy what they need into locals outside the
 * view, and check those after one or more frames. Where a feature depends on a widget name, an
 * editor or a delivered drop, the test plants that in the record by hand, so the setter or query
 * under test runs without the whole widget around it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vexo/base/clock.h"
#include "vexo/internal/platform/textinput.h"
#include "vexo/internal/text/testutil_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/quiet_client_test.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui {

using namespace detail;
namespace {

// Runs one view pass with fn on a fresh box and hands its node to check.
void onNode(const std::function<void(Context&, Element)>& fn,
            const std::function<void(node&)>& check) {
  // A frame can run the view in more than one pass. The flag makes the later ones build nothing,
  // so the setter and the check run once, on a node that no earlier pass has touched.
  bool done = false;
  auto t = NewTester(
      [&](Context& c) {
        if (done) return;
        Element e = Box(c);
        fn(c, e);
        // Checked inside the view because a handle stops resolving once its frame is over.
        check(*e.lookup());
        done = true;
      },
      100, 100);
  t->Frame();
  // The expectations sit inside the view, so without this line a view that was not run would count
  // as a pass.
  EXPECT_TRUE(done);
}

TEST(ElementAPI, TextStyleMarksWhatItSets) {
  struct Case {
    const char* name;
    std::function<void(Element)> set;
    // The exact mask expected after the setters, not a subset: a setter that marks an extra
    // property fails its case. Lang("fr").Lang("") expects 0, since going back to the empty
    // language also takes the mark away.
    uint32_t bits;
    // Values are tested apart from the mask because a property can be marked while it holds its
    // neutral value. OpticalScale(1) and OpticalScale(NAN) both store 0 with tsOpticalScale set,
    // and FontFeatures() marks an empty list.
    std::function<bool(const textProps&)> ok;
  };
  const Case cases[] = {
      {"bold", [](Element e) { e.Bold(); }, tsWeight, [](auto& t) { return t.weight == 700; }},
      {"wavy then plain underline", [](Element e) { e.WavyUnderline().Underline(); }, tsUnderline,
       [](auto& t) { return t.underline && !t.wavy && !t.dotted; }},
      {"strikethrough keeps the underline", [](Element e) { e.DottedUnderline().Strikethrough(); },
       tsUnderline | tsStrike, [](auto& t) { return t.underline && t.dotted && t.strike; }},
      {"fixed line height", [](Element e) { e.FixedLineHeight(18); }, tsLineHeight,
       [](auto& t) { return t.lineHeight == 18 && t.fixedLine; }},
      {"features joined", [](Element e) { e.FontFeatures("liga", "tnum"); }, tsFeatures,
       [](auto& t) { return t.features == "liga,tnum"; }},
      {"no features still marks", [](Element e) { e.FontFeatures(); }, tsFeatures,
       [](auto& t) { return t.features.empty(); }},
      {"an empty language inherits again", [](Element e) { e.Lang("fr").Lang(""); }, 0,
       [](auto& t) { return t.lang.empty(); }},
      {"optical scale of one is none", [](Element e) { e.OpticalScale(1); }, tsOpticalScale,
       [](auto& t) { return t.opticalScale == 0; }},
      {"optical scale NaN is none", [](Element e) { e.OpticalScale(NAN); }, tsOpticalScale,
       [](auto& t) { return t.opticalScale == 0; }},
      {"optical scale kept", [](Element e) { e.OpticalScale(1.5f); }, tsOpticalScale,
       [](auto& t) { return t.opticalScale == 1.5f; }},
      {"text colour", [](Element e) { e.TextColor(RGBA(1, 2, 3, 255)); }, tsColor,
       [](auto& t) { return t.color == RGBA(1, 2, 3, 255); }},
  };
  for (const Case& k : cases) {
    onNode([&](Context&, Element e) { k.set(e); },
           [&](node& n) {
             // Reading ts here relies on each case having called a text style setter first.
             EXPECT_EQ(n.ts->set, k.bits) << k.name;
             EXPECT_TRUE(k.ok(*n.ts)) << k.name;
           });
  }
}

TEST(ElementAPI, BehaviourFields) {
  struct Case {
    const char* name;
    std::function<void(Element)> set;
    std::function<bool(const node&)> ok;
  };
  // Several rows chain two calls to pin how the second treats the first. Step(2).Step(-1) keeps 2.
  // Scale(2, 2).Translate(10, 0) ends with an offset of 10 rather than 20, so the later
  // translation is not scaled: x = 3 maps to 2 * 3 + 10 = 16. Stored codes are shifted so that 0
  // can mean unset: Cursor(2) is kept as 3, and Checked(false) as 1.
  const Case cases[] = {
      {"negative level", [](Element e) { e.Level(-3); }, [](auto& n) { return n.acc->level == 0; }},
      {"checked, unchecked, mixed", [](Element e) { e.Checked(false); },
       [](auto& n) { return n.behave->checked == 1; }},
      {"mixed", [](Element e) { e.Checked(true).Mixed(); },
       [](auto& n) { return n.behave->checked == 3; }},
      {"a step that is not positive is ignored", [](Element e) { e.Step(2).Step(-1); },
       [](auto& n) { return n.acc->step == 2; }},
      {"a tooltip never replaces a description",
       [](Element e) {
         // Written straight into the record, so the case covers a description that was there
         // before Tooltip ran. The tip is then kept beside it in its own field.
         e.lookup()->acc.edit().description = "given";
         e.Tooltip("tip");
       },
       [](auto& n) { return n.acc->description == "given" && n.acc->tip == "tip"; }},
      {"an empty tooltip shows nothing", [](Element e) { e.Tooltip(""); },
       [](auto& n) { return n.acc->description.empty() && n.acc->tip.empty(); }},
      {"cursor stored plus one", [](Element e) { e.Cursor(2); },
       [](auto& n) { return n.behave->cursor == 3; }},
      {"focus ring hidden then shown", [](Element e) { e.FocusRing(false).FocusRing(true); },
       [](auto& n) { return !(n.flags & flagNoFocusRing); }},
      {"selectable clears unselectable", [](Element e) { e.Unselectable().Selectable(); },
       [](auto& n) { return (n.flags & flagSelectable) && !(n.flags & flagUnselectable); }},
      {"single line", [](Element e) { e.SingleLine(); },
       [](auto& n) { return n.inl->single && n.inl->maxLines == 1; }},
      {"radius of four corners, any other count leaves them",
       [](Element e) { e.Radius(1, 2, 3, 4).Radius(9, 9); },
       [](auto& n) {
         return n.radii == std::array<float, 4>{1, 2, 3, 4};
       }},
      {"transform setters apply in call order", [](Element e) { e.Scale(2, 2).Translate(10, 0); },
       [](auto& n) { return n.more->transform.flat() == scene::Matrix(2, 0, 0, 2, 10, 0); }},
      {"an icon's rotation turns its drawing and leaves its transform",
       [](Element e) {
         // Rotate chooses by kind, and Box does not make an icon, so the kind is set first. For an
         // icon the angle replaces the previous one: 30 then 90 leaves 90, not 120. On other kinds
         // the rotation goes into the transform and rotate stays 0.
         e.lookup()->kind = kindIcon;
         e.Rotate(30).Rotate(90);
       },
       [](auto& n) { return n.more->rotate == 90 && n.more->transform == Transform{}; }},
      {"other elements rotate their box",
       [](Element e) { e.Rotate(90); },
       [](auto& n) { return n.more->rotate == 0 && !(n.more->transform == Transform{}); }},
      {"vertical on a slider base",
       [](Element e) {
         // Vertical looks at the widget name, so naming the plain box is enough to enable it. The
         // next row leaves the name out and expects no effect.
         e.lookup()->behave.edit().widget = "SliderBase";
         e.Vertical();
       },
       [](auto& n) { return n.more->vertical; }},
      {"vertical does nothing elsewhere", [](Element e) { e.Vertical(); },
       [](auto& n) { return !n.more->vertical; }},
      {"browse switches a calendar",
       [](Element e) {
         // Browse depends on the widget name as well. On a calendar it creates the calendar's
         // entry in the state's locals; elsewhere no "ui.calendar" entry may appear.
         e.lookup()->behave.edit().widget = "Calendar";
         e.Browse();
       },
       [](auto& n) { return n.st->locals && calendarOf(const_cast<node&>(n))->now; }},
      {"browse does nothing elsewhere", [](Element e) { e.Browse(); },
       [](auto& n) { return !n.st->locals || n.st->locals->count("ui.calendar") == 0; }},
      {"a text-input client makes the element focusable with the I-beam",
       [](Element e) { e.HandleTextInput(std::make_shared<quietClient>()); },
       [](auto& n) {
         // Installing a client has side effects on focus and hover flags and on the cursor, where
         // 3 is the stored form of cursor 2.
         return n.more->textClient && (n.flags & flagFocusable) && (n.flags & flagHover) &&
                n.behave->cursor == 3;
       }},
      {"a null client installs none", [](Element e) { e.HandleTextInput(nullptr); },
       [](auto& n) {
         // A null client must leave those side effects out too; a stored cursor of 0 means none
         // was chosen.
         return !n.more->textClient && !(n.flags & flagFocusable) && n.behave->cursor == 0;
       }},
      {"inline objects' painter is kept",
       [](Element e) { e.DrawObjects([](Painter&, int, Rect) {}); },
       [](auto& n) { return bool(n.more->objectFn); }},
      {"text caret takes text",
       [](Element e) {
         e.TextCaret({1, 2, 3, 4});
       },
       [](auto& n) {
         return n.behave->takesText && n.more->caret == Rect{1, 2, 3, 4};
       }},
  };
  for (const Case& k : cases) {
    onNode([&](Context&, Element e) { k.set(e); },
           [&](node& n) { EXPECT_TRUE(k.ok(n)) << k.name; });
  }
}

// The rarely set fields live in records a node keeps when the arena hands it out again: the
// next pass's element in the same slot must read the defaults, and a copy (an exit ghost) must
// own what it copied.
TEST(ElementAPI, RareFieldsEndWithTheirPass) {
  // True for the first frame, which fills the optional records, and false for the second, which
  // builds the same two elements with nothing set.
  bool rich = true;
  // Node addresses from the latest pass, compared across frames to prove that both frames used the
  // same slots.
  const node* slot[2] = {};
  auto t = NewTester(
      [&](Context& c) {
        Element b = Box(c);
        Element txt = Text(c, "words");
        if (rich) {
          b.Label("named").Tooltip("tip").Shadow(1, 2, 3, 0, RGB(1, 2, 3)).Blur(2);
          b.Draw([](Painter&, Rect) {});
          txt.MaxLines(2).Ellipsis("~");
        }
        slot[0] = b.lookup(), slot[1] = txt.lookup();
        if (rich) return;
        const node& n = *b.lookup();
        // An unset record tests false yet can still be read through the arrow, giving default
        // values. Both halves matter: readers of a node do not have to test the record before
        // using it.
        EXPECT_FALSE(n.acc);
        EXPECT_TRUE(n.acc->label.empty() && n.acc->tip.empty() && n.acc->description.empty());
        EXPECT_FALSE(n.paint);
        EXPECT_TRUE(n.paint->shadows.empty() && !n.paint->paintFn && n.paint->blur == 0);
        const node& m = *txt.lookup();
        EXPECT_EQ(m.inl->maxLines, 0);
        EXPECT_TRUE(m.inl->ellipsis.empty());
      },
      100, 100);
  t->Frame();
  const node* first[2] = {slot[0], slot[1]};
  // Copied before the second frame, while the slot still holds the named element. The copy must
  // keep its label and shadow after the slot is reset for the next element.
  node copy = *slot[0];
  rich = false;
  t->Frame();
  // Without slot reuse the defaults read in the second frame would prove nothing about resetting.
  EXPECT_EQ(slot[0], first[0]) << "the slot was not reused";
  EXPECT_EQ(slot[1], first[1]);
  ASSERT_TRUE(copy.acc && copy.paint);
  EXPECT_EQ(copy.acc->label, "named");
  EXPECT_EQ(copy.paint->shadows.size(), 1u);
  // The opposite direction: assigning a node without records over one that has them must drop the
  // old ones, or "named" would survive the assignment.
  copy = *slot[0];
  EXPECT_FALSE(copy.acc);
  EXPECT_TRUE(copy.acc->label.empty());
}

// A layout setter that reaches an element through a handle kept past its parent's closing is
// seen by the layout, with nothing else touching the element again in the pass.
TEST(ElementAPI, LateLayoutSettersThroughKeptHandlesAreSeen) {
  // One setter under test. make builds the leaf with the other dimension fixed, set applies the
  // value late, read picks the laid out size from the state, and want turns the value into the
  // expected size. PaddingY counts twice on an empty box, so 30 must give a height of 60.
  struct late {
    const char* name;
    std::function<Element(Context&)> make;
    std::function<void(Element, float)> set;
    std::function<float(const state&)> read;
    std::function<float(float)> want;
  };
  const std::vector<late> cases = {
      {"Width", [](Context& c) { return Box(c).Height(10); },
       [](Element e, float v) { e.Width(v); }, [](const state& s) { return s.w; },
       [](float v) { return v; }},
      {"Height", [](Context& c) { return Box(c).Width(20); },
       [](Element e, float v) { e.Height(v); }, [](const state& s) { return s.h; },
       [](float v) { return v; }},
      {"MinHeight", [](Context& c) { return Box(c).Size(20, 10); },
       [](Element e, float v) { e.MinHeight(v); }, [](const state& s) { return s.h; },
       [](float v) { return v; }},
      {"PaddingY", [](Context& c) { return Box(c).Width(20); },
       [](Element e, float v) { e.PaddingY(v); }, [](const state& s) { return s.h; },
       [](float v) { return 2 * v; }},
  };
  for (const late& k : cases) {
    float v = 30;
    // The state is found again by this ID after the frame, when the leaf's handle can no longer be
    // used.
    uint64_t id = 0;
    auto t = NewTester(
        [&](Context& c) {
          // Declared outside both Children calls so that the handle outlives the closing of its
          // parent within the pass.
          Element leaf;
          Box(c).Children([&] {
            Box(c).Row().Width(200).Children([&] {
              leaf = k.make(c);
              id = leaf.ID();
            });
          });
          // Called after the row and the outer box have closed. Nothing touches the leaf
          // afterwards, so the setter itself has to make the layout notice the change.
          k.set(leaf, v);
        },
        300, 200);
    // Growing and then shrinking, with a new value in each frame, so neither a size left over from
    // the previous frame nor one that can only grow would match.
    for (float now : {30.0f, 50.0f, 40.0f}) {
      v = now;
      t->Frame();
      const state* st = t->runtime().existing(id);
      ASSERT_NE(st, nullptr) << k.name;
      EXPECT_EQ(k.read(*st), k.want(now)) << k.name << " " << now;
    }
  }
}

TEST(ElementAPI, DeadHandlesAreNoOps) {
  Element kept;
  auto t = NewTester([&](Context& c) { kept = Box(c); }, 50, 50);
  t->Frame();
  // Setters on a dead handle return the empty element, which makes the rest of the chain a no-op
  // as well. Queries answer false or zero instead of failing.
  EXPECT_EQ(kept.Bold().Level(3).Grid(), Element{});
  EXPECT_FALSE(kept.Focused());
  EXPECT_FALSE(kept.InView());
  EXPECT_EQ(kept.Clicks(), 0);
  auto [v, ok] = Drop<int>(kept);
  EXPECT_FALSE(ok);
}

TEST(ElementAPI, DropsMatchTheExactType) {
  std::pair<int, bool> asInt{}, first{}, again{};
  std::pair<long, bool> asLong{};
  // Starts true so that the later expectation of false depends on the view having written it.
  bool consumedByLong = true;
  auto t = NewTester(
      [&](Context& c) {
        Element e = Box(c);
        // Frames are counted from 1 and passes from 0. The drop is planted in the very first pass;
        // the second pass of the same frame then shows whether it is gone.
        bool firstPass = c.runtime()->frame == 1 && c.runtime()->pass == 0;
        if (state* st = e.lookup()->st; firstPass) {
          // A delivered drop is a value together with its flag, so both are set by hand here. The
          // int literal fixes the type held by the std::any.
          st->dragDrop.edit().droppedValue = 7;
          st->hasDropped = true;
        }
        // Cleared just before the call so that the flag read after it speaks for Drop<long> alone.
        c.runtime()->consumed = false;
        // The wrong type is asked for first on purpose. A mismatch must neither convert the 7 to
        // long nor use the drop up, otherwise the int query below would find nothing.
        asLong = Drop<long>(e);
        consumedByLong = c.runtime()->consumed;
        asInt = Drop<int>(e);
        // Each Drop call declares the state's accept test anew, so the one in force is from the
        // last call, for int. It takes 3 and refuses 3L, as std::any keeps the exact type.
        EXPECT_TRUE(e.lookup()->st->dragDrop->accepts(std::any(3)));
        EXPECT_FALSE(e.lookup()->st->dragDrop->accepts(std::any(3L)));
        if (firstPass) first = asInt;
        if (c.runtime()->frame == 1 && c.runtime()->pass == 1) again = asInt;
      },
      50, 50);
  t->Frame();
  EXPECT_EQ(first, (std::pair<int, bool>{7, true}));
  EXPECT_FALSE(asLong.second);
  EXPECT_FALSE(consumedByLong);
  EXPECT_EQ(again, (std::pair<int, bool>{0, false}));  // the next pass has no drop left
}

TEST(ElementAPI, FocusAndState) {
  uint64_t aID = 0;
  bool focusedA = false, within = false, disabled = false;
  auto t = NewTester(
      [&](Context& c) {
        Element outer = Box(c);
        outer.Children([&] {
          // Focus is requested and queried in the same view. The variables are overwritten in each
          // pass, so the expectations see the values of the last one.
          Element a = Box(c).Size(10, 10).AutoFocus();
          aID = a.ID();
          focusedA = a.Focused();
          // The inner box sets nothing itself; it reports disabled because its parent is.
          Box(c).Disabled(true).Children([&] { disabled = Box(c).IsDisabled(); });
        });
        // Asked of the parent, which does not hold the focus itself but contains the child that
        // does.
        within = outer.FocusWithin();
      },
      50, 50);
  t->Frame();
  EXPECT_EQ(t->runtime().focused, aID);
  EXPECT_TRUE(focusedA);
  EXPECT_TRUE(within);
  EXPECT_TRUE(disabled);
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

using namespace detail;

TEST(ElementAPI, TextFieldEditors) {
  std::pair<int64_t, int64_t> sel{}, ac{};
  // A snapshot of the editor taken inside the view. The initial values differ from the expected
  // ones, for example apart true against false and caretWidth 1 against 0, so a setter that did
  // nothing would be noticed.
  struct {
    std::string placeholder;
    bool placeholderColorSet = false, readOnly = false, apart = true;
    float caretWidth = 1;
    std::vector<TextRange> ranges;
  } seen;
  bool composing = true;
  auto t = NewTester(
      [&](Context& c) {
        Element f = Box(c);
        node* n = f.lookup();
        // The flag belongs to the node and is set again in each pass; it is what lets the field
        // setters reach the editor.
        n->flags |= flagTextField;
        // The editor lives in the state, which lasts across passes, so it is made once with its
        // text and a pending composition.
        if (!n->st->editor) {
          n->st->editor = std::make_unique<editor>();
          // The accented letter takes two bytes in UTF-8, so the text is six bytes but five runes.
          // That makes a clamp by bytes visible in the selection check.
          n->st->editor->setText("h\u00e9llo");
          n->st->editor->compose = "x";
        }
        // Out-of-range input is part of the test. A caret width of -2 becomes 0, the range 3 to 1
        // is dropped while 0 to 2 stays, and a selection of 9 to -4 is clamped to 5 and 0.
        f.Placeholder("name")
            .PlaceholderColor(RGBA(1, 1, 1, 255))
            .ReadOnly(true)
            .CaretWidth(-2)
            .TextRanges(TextRange{.Start = 3, .End = 1}, TextRange{.Start = 0, .End = 2})
            .SetTextSelection(9, -4);
        // The selection comes back in ascending order, 0 to 5, while the anchor and caret keep the
        // direction they were given, 5 and 0.
        sel = f.TextSelection();
        ac = f.TextAnchorCaret();
        composing = f.Composing();
        const editor& ed = *n->st->editor;
        seen = {ed.placeholder, ed.placeholderColorSet, ed.readOnly, ed.apart, ed.caretWidth,
                ed.ranges};
        // Cleared after the snapshot, so the single range expected below comes from the pass that
        // was recorded and not from an earlier one.
        n->st->editor->ranges.clear();
        // Without the text-field flag the field-only rows do nothing.
        Element plain = Box(c);
        // This box gets an editor too, which leaves the missing flag as the reason why ReadOnly
        // and Password change nothing.
        plain.lookup()->st->editor = std::make_unique<editor>();
        plain.ReadOnly(true).Password();
        EXPECT_FALSE(plain.lookup()->st->editor->readOnly);
        EXPECT_FALSE(plain.lookup()->st->editor->password);
      },
      50, 50);
  t->Frame();
  EXPECT_EQ(seen.placeholder, "name");
  EXPECT_TRUE(seen.placeholderColorSet);
  EXPECT_TRUE(seen.readOnly);
  EXPECT_FALSE(composing);  // read-only drops the composition
  EXPECT_EQ(seen.caretWidth, 0);
  ASSERT_EQ(seen.ranges.size(), 1u);  // the reversed range is skipped
  EXPECT_FALSE(seen.apart);
  EXPECT_EQ(ac, (std::pair<int64_t, int64_t>{5, 0}));  // clamped to the five runes
  EXPECT_EQ(sel, (std::pair<int64_t, int64_t>{0, 5}));
}

// A field's lines answer for its editing model; any other element leaves them answering
// nothing, also when they were bound before.
TEST(ElementAPI, TrackLinesFollowsTheTextField) {
  // The models point at this text system and at the clock without owning them. Both are declared
  // ahead of the models and the tester, so they are destroyed after them.
  text::fakeSystem ts = text::newFakeSystem();
  base::FakeClock clock;
  auto model = [&] {
    auto ed = std::make_unique<editor>();
    ed->sys = ts.sys.get();
    ed->now = [&] { return clock.Now(); };
    ed->multiline = true;
    ed->area = std::make_unique<textArea>();
    ed->setText("one\ntwo\nthree");
    return ed;
  };
  auto elsewhere = model();
  // The second handle starts out bound to a model with three lines. Its count of 0 at the end
  // therefore shows that TrackLines unbound it, not that it was empty all along.
  TextLines lines, other(elsewhere.get());
  auto t = NewTester(
      [&](Context& c) {
        Element f = Box(c);
        node* n = f.lookup();
        n->flags |= flagTextField;
        if (!n->st->editor) n->st->editor = model();
        // The null call must be harmless and leave the first binding in place, so lines still
        // counts three.
        f.TrackLines(&lines).TrackLines(nullptr);
        Box(c).TrackLines(&other);
      },
      50, 50);
  t->Frame();
  EXPECT_EQ(lines.Count(), 3);
  EXPECT_EQ(other.Count(), 0);
}

TEST(ElementAPI, DragSourcesAndDescriptions) {
  // The tester is built and run inside the callback, so the fatal error raised during the frame is
  // caught and its message can be compared.
  EXPECT_EQ(base::CatchFatal([] {
              auto t = NewTester([](Context& c) { Box(c).DragDataFrom(nullptr); }, 10, 10);
              t->Frame();
            }),
            "ui: nil drag data source");
  // The options are a variable argument list, so passing two values compiles and the limit is
  // enforced at run time.
  EXPECT_EQ(base::CatchFatal([] {
              auto t = NewTester(
                  [](Context& c) {
                    Box(c).DragData(transfer::TextData("x"), transfer::DragOptions{},
                                    transfer::DragOptions{});
                  },
                  10, 10);
              t->Frame();
            }),
            "ui: DragData expects at most one options value");
  std::string desc;
  bool invalid = false, hasSource = false;
  auto t = NewTester(
      [&](Context& c) {
        // Descriptions add up, one per line, and an empty one adds no line. Error comes last in
        // the chain but puts its text in front and marks the element invalid, giving "bad", "one",
        // "two".
        Element e = Box(c)
                        .DragData(transfer::TextData("x"))
                        .Description("")
                        .Description("one")
                        .Description("two")
                        .Error("bad");
        desc = e.lookup()->acc->description;
        invalid = e.lookup()->acc->invalid;
        hasSource = e.lookup()->st->source != nullptr;
      },
      10, 10);
  t->Frame();
  EXPECT_EQ(desc, "bad\none\ntwo");
  EXPECT_TRUE(invalid);
  EXPECT_TRUE(hasSource);
}

TEST(ElementAPI, ElementShortcutsAreUsedOnce) {
  // Totals over all passes, so a shortcut reported to two passes for one key press would count 2
  // and fail.
  int fired = 0, disabledFired = 0;
  bool disable = false;
  auto t = NewTester(
      [&](Context& c) {
        // Neither query names a focused element; a shortcut is reported to the element that has
        // the focus when the keys arrive.
        Element a = Box(c).Key("a").Focusable();
        Element d = Box(c).Key("d").Focusable().Disabled(disable);
        fired += a.Shortcut(platform::ModCtrl, platform::Key::Enter);
        disabledFired += d.Shortcut(platform::ModCtrl, platform::Key::Enter);
      },
      10, 10);
  platform::SurfaceEvent tab, enter;
  tab.Kind = enter.Kind = platform::SurfaceEventKind::KeyDown;
  tab.Key = tab.PhysicalKey = platform::Key::Tab;
  enter.Key = enter.PhysicalKey = platform::Key::Enter;
  enter.Mods = platform::ModCtrl;
  t->Frame();
  // The first Tab moves the focus to a, so Ctrl+Enter belongs to it.
  t->Send(tab);
  t->Send(enter);
  EXPECT_EQ(fired, 1);
  t->Send(tab);  // focus on d
  // The frame between the change and the key press lets the view declare d disabled before
  // Ctrl+Enter arrives. Neither counter may move then: a has lost the focus and d is disabled.
  disable = true;
  t->Frame();
  t->Send(enter);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(disabledFired, 0);
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

using namespace detail;

TEST(ElementAPI, PressesOutsideAndInside) {
  struct Case {
    const char* name;
    // The element covers 0 to 20 on both axes and its popover 100 to 120 across, so x = 105 hits
    // the popover and 60, 60 misses both.
    Point at;
    bool outside;
  };
  const Case cases[] = {
      {"on the element", {5, 5}, false},
      {"on its popover, attached to it", {105, 5}, false},
      {"elsewhere", {60, 60}, true},
  };
  for (const Case& k : cases) {
    bool outside = false, hovered = false;
    // Counts view runs; queries start with the second one, after the element has been built once.
    int frames = 0;
    auto t = NewTester(
        [&](Context& c) {
          Element e = Box(c).Absolute().Size(20, 20);
          Overlay(c, [&] {
            Element pop = Box(c).Absolute().Left(100).Size(20, 20);
            // Ties the popover to the element's node. It is set again in each pass because the
            // node is looked up afresh, and it is what makes a press on the popover count as
            // inside.
            pop.lookup()->behave.edit().popover = e.lookup();
          });
          if (frames > 0) {
            // Accumulated, because a press may be reported in one pass and be gone in the next.
            outside = outside || e.PressedOutside();
            hovered = hovered || e.Hovered();
          }
          ++frames;
        },
        200, 100);
    t->Frame();
    t->Click(k.at.X, k.at.Y);
    EXPECT_EQ(outside, k.outside) << k.name;
    // Hover does not follow the popover link: at 105, 5 the press is not outside, yet the element
    // is not hovered either.
    EXPECT_EQ(hovered, k.at.X < 20 && k.at.Y < 20) << k.name;
  }
}

}  // namespace
}  // namespace vexo::ui
