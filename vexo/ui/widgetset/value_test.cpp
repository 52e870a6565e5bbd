// Value controls: when input is applied, the slider's pointer and key arithmetic, and values
// from the application that are not finite.
#include "vexo/ui/value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/slider.h"

namespace vexo::ui {

using namespace detail;
namespace {

using platform::Key;
using K = platform::SurfaceEventKind;

using testing::tester;

void send(Tester& t, K kind, float x = 0, float y = 0, Key key = Key::None) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Clicks = 1;
  ev.Key = ev.PhysicalKey = key;
  t.Send(ev);
}

TEST(Slider, KeysAndSnapping) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // backwards stands for a horizontal slider read right to left: it makes Left raise the value,
  // while Down still lowers it. With step 0 an arrow key moves a hundredth of the range and a page
  // key a tenth. From 0.505 that gives 0.515, which snaps to 0.52; Up from 0.9 by 0.25 passes 1
  // and is held at hi.
  struct row {
    Key key;
    double v, lo, hi, step;
    bool backwards;
    double want;
  } rows[] = {
      {Key::Right, 0.5, 0, 1, 0, false, 0.51},
      {Key::Right, 0.505, 0, 1, 0, false, 0.52},  // lands on whole hundredths
      {Key::Left, 0.5, 0, 1, 0, true, 0.51},      // right to left
      {Key::Down, 0.5, 0, 1, 0, true, 0.49},      // vertical keys never mirror
      {Key::PageUp, 0.5, 0, 1, 0, false, 0.6},
      {Key::PageUp, 0.5, 0, 1, 0.25, false, 0.75},  // the larger of step and a tenth
      {Key::PageDown, 0.05, 0, 1, 0, false, 0},
      {Key::End, 0.3, 0, 1, 0, false, 1},
      {Key::Home, 0.3, -2, 1, 0, false, -2},
      {Key::Up, 0.9, 0, 1, 0.25, false, 1},
      {Key::Right, 0.5, 0, 1, 1e-320, false, 0.5 + 1e-320},  // too fine to count: unsnapped
      {Key::Right, 0.5, 0, 1, inf, false, 0.51},             // no step
  };
  for (const row& r : rows) {
    auto v = sliderKey(r.key, r.v, r.lo, r.hi, r.step, r.backwards);
    ASSERT_TRUE(v.has_value());
    EXPECT_DOUBLE_EQ(*v, r.want) << int(r.key) << " from " << r.v;
  }
  // Tab must come back empty, not as an unchanged 0.5, so a caller can tell a key the slider does
  // not handle from one that moved nothing.
  EXPECT_FALSE(sliderKey(Key::Tab, 0.5, 0, 1, 0, false).has_value());
  // 0.6 is 2.4 steps of 0.25 from lo, which rounds to 2 steps, 0.5. A step of 0 leaves the value
  // as it is.
  EXPECT_EQ(snapValue(0.6, 0, 1, 0.25), 0.5);
  EXPECT_EQ(snapValue(0.6, 0, 1, 0), 0.6);
  EXPECT_EQ(snapValue(1e300, 0, 1e300, 1e-300), 1e300);  // step count beyond any integer
}

TEST(Toggle, ClickAppliesInTheFirstPassOfTheNextFrame) {
  bool on = false;
  std::vector<std::pair<int, bool>> after;  // (pass, value seen after the toggle)
  std::vector<bool> changed;
  auto t = tester([&](Context& c) {
    Element el = Toggle(c, on).Absolute().Size(20, 20);
    after.push_back({c.runtime()->pass, on});
    if (node* n = el.resolve(); n->st) changed.push_back(n->st->changed);
  });
  after.clear();
  changed.clear();
  t->Click(5, 5);
  EXPECT_TRUE(on);
  // One frame of two passes, with the new value already there in pass 0. A toggle that ran again
  // in pass 1 would flip the value back to false; the changed flag is likewise set in the first
  // pass and gone in the second.
  EXPECT_EQ(after, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}}));
  EXPECT_EQ(changed, (std::vector<bool>{true, false}));
}

TEST(Radio, ClickStoresItsValue) {
  int64_t choice = 1;
  auto t = tester([&](Context& c) {
    Radio(c, choice, 1).Absolute().Left(0).Size(20, 20);
    Radio(c, choice, 2).Absolute().Left(50).Size(20, 20);
  });
  t->Click(55, 5);
  EXPECT_EQ(choice, 2);
  t->Click(5, 5);
  EXPECT_EQ(choice, 1);
}

TEST(Slider, PointerMapsAlongTheBox) {
  struct row {
    float x, y;
    double step;
    bool vertical, rtl;
    double want;
  } rows[] = {
      {25, 5, 0, false, false, 0.25},
      {60, 5, 0.25, false, false, 0.5},  // 0.6 snapped
      {99, 5, 0, false, false, 0.99},
      {0, 5, 0, false, true, 1},        // right to left: the left end is hi
      {5, 0, 0, true, false, 1},        // vertical: the top is hi
      {5, 75, 0, true, false, 0.25},
  };
  for (const row& r : rows) {
    double v = -1;
    Rect box;
    auto t = tester([&](Context& c) {
      Element el = sliderBase(c, v, 0, 1, r.step, r.vertical);
      el.Absolute().Size(r.vertical ? 10 : 100, r.vertical ? 100 : 10);
      if (r.rtl) el.Direction(RightToLeft);
      box = el.Bounds();
    });
    t->Frame();  // the box of a settled layout
    // Every wanted value differs from 0, so a press that did nothing would fail its row.
    v = 0;
    send(*t, K::PointerMove, box.X + r.x, box.Y + r.y);
    send(*t, K::PointerDown, box.X + r.x, box.Y + r.y);
    EXPECT_DOUBLE_EQ(v, r.want) << r.x << "," << r.y;
  }
}

TEST(Slider, KeysMoveTheFocusedSliderOnce) {
  double v = 0.5;
  auto t = tester([&](Context& c) { sliderBase(c, v, 0, 1).Absolute().Size(100, 10); });
  // Tab gives the slider the focus that the next keys need. Right then adds one hundredth; applied
  // in both passes of a frame it would end at 0.52.
  send(*t, K::KeyDown, 0, 0, Key::Tab);
  send(*t, K::KeyDown, 0, 0, Key::Right);
  EXPECT_DOUBLE_EQ(v, 0.51);
  send(*t, K::KeyDown, 0, 0, Key::End);
  EXPECT_DOUBLE_EQ(v, 1);
}

TEST(Slider, StepAndVerticalOptionsCountFromTheNextBuild) {
  double v = 0.5, w = 0.5;
  auto t = tester([&](Context& c) {
    // Step and Vertical are set on the element after the base call has returned, so that call
    // cannot see them; they count when the view is built again.
    sliderBase(c, v, 0, 1).Absolute().Size(100, 10).Step(0.25);
    SliderBase(c, w, 0, 1).Absolute().Top(20).Size(10, 100).Vertical();
  });
  send(*t, K::KeyDown, 0, 0, Key::Tab);
  send(*t, K::KeyDown, 0, 0, Key::Right);
  EXPECT_DOUBLE_EQ(v, 0.75);
  send(*t, K::PointerMove, 40, 5);
  send(*t, K::PointerDown, 40, 5);
  send(*t, K::PointerUp, 40, 5);
  EXPECT_DOUBLE_EQ(v, 0.5);  // 0.4 snapped
  // This slider starts at y 20, so y 30 is 10 into its length of 100: 1 - 0.1 = 0.9. Were it still
  // taken as horizontal, x 5 in a width of 10 would give 0.5, the value it began with.
  send(*t, K::PointerMove, 5, 30);
  send(*t, K::PointerDown, 5, 30);  // near the top: near the high end
  send(*t, K::PointerUp, 5, 30);
  EXPECT_DOUBLE_EQ(w, 0.9);
}

// Values the application gives that are not finite are left alone, and no input makes them.
TEST(Slider, NonFiniteValuesTakeNoInput) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Besides infinite and NaN values, the rows hold a range whose lo is above hi and one from
  // -1e308 to 1e308: both its ends are finite, but the width, 2e308, overflows a double to
  // infinity.
  struct row {
    double v, lo, hi;
  } rows[] = {{nan, 0, 1}, {inf, 0, 1}, {0.5, 0, inf}, {0.5, -inf, 1}, {0.5, nan, 1},
              {0.5, 1, 0}, {0.5, -1e308, 1e308}};
  for (const row& r : rows) {
    double v = r.v;
    auto t = tester([&](Context& c) { sliderBase(c, v, r.lo, r.hi).Absolute().Size(100, 10); });
    send(*t, K::KeyDown, 0, 0, Key::Tab);
    send(*t, K::KeyDown, 0, 0, Key::End);
    send(*t, K::PointerMove, 30, 5);
    send(*t, K::PointerDown, 30, 5);
    // NaN is not equal to itself, so an untouched NaN has to be checked with isnan.
    if (std::isnan(r.v)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, r.v) << r.lo << ".." << r.hi;
    }
  }
}

// A list that records what its rows ask of it; rows are 20 high from the top of the window.
struct fakeList final : listChooser {
  bool onPress = false, chosen = false;
  std::vector<std::string> log;
  int inputs = 0;
  bool choosesOnPress() override { return onPress; }
  bool chosenAt(Point) override { return chosen; }
  // The row is worked out from the position: y 30 gives 30 / 20 = 1.5, cut to row 1. The prefixes
  // "at" and "row" let a test tell a choice made at a point from one made by row number.
  void clickAt(Point p, platform::Modifiers mods) override {
    log.push_back(fmt::format("at {} {}", int(p.Y / 20), mods));
  }
  void click(int64_t row, platform::Modifiers mods) override {
    log.push_back(fmt::format("row {} {}", row, mods));
  }
  void input() override { ++inputs; }
};

// The view and the list registration hold pointers into this struct, so it is kept at one heap
// address. t is declared last and is therefore destroyed first, before the list it points to.
struct listView {
  fakeList list;
  uint64_t listID = 0, rowFocus = 0;
  bool submitted = false, rowSubmitted = false, disabled = false;
  std::unique_ptr<Tester> t;
};

std::unique_ptr<listView> makeList() {
  auto v = std::make_unique<listView>();
  listView* p = v.get();
  v->t = tester([p](Context& c) {
    engine& e = *c.runtime();
    Element list = Column(c).Absolute().Size(100, 80).Focusable().Disabled(p->disabled);
    p->listID = list.ID();
    registerList(e, list.resolve(), &p->list);
    list.Children([&] {
      for (int i = 0; i < 4; ++i) {
        Element row = Box(c).Size(100, 20);
        if (i == 3) row.Focusable();
        registerListRow(e, row.resolve(), list.resolve(), &p->list, i);
        // Or-ed in, so that a later pass that sees no submit does not clear a flag an earlier pass
        // raised.
        p->rowSubmitted = p->rowSubmitted || row.Submitted();
      }
    });
    p->submitted = p->submitted || list.Submitted();
  });
  v->t->Frame();
  return v;
}

void press(Tester& t, K kind, float y, int clicks = 1, platform::Modifiers mods = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = 10;
  ev.Y = y;
  ev.Clicks = clicks;
  ev.Mods = mods;
  t.Send(ev);
}

TEST(ListRows, ChooseOnClickOrOnPressOnce) {
  struct row {
    const char* name;
    bool onPress, chosen;
    std::vector<std::string> afterPress, afterRelease;
  } rows[] = {
      {"a plain list chooses on the click", false, false, {}, {"at 1 2"}},
      {"a drag-selecting list chooses on the press, not again", true, false, {"at 1 2"},
       {"at 1 2"}},
      {"a row chosen already waits for the click", true, true, {}, {"at 1 2"}},
  };
  for (const row& r : rows) {
    auto v = makeList();
    v->list.onPress = r.onPress;
    v->list.chosen = r.chosen;
    press(*v->t, K::PointerMove, 30);
    press(*v->t, K::PointerDown, 30, 1, platform::ModCtrl);
    EXPECT_EQ(v->list.log, r.afterPress) << r.name;
    // The release carries no modifiers, yet the log is expected to show 2: a choice made on the
    // click uses the modifiers of the press. The log keeps growing, so choosing twice would leave
    // two entries.
    press(*v->t, K::PointerUp, 30);
    EXPECT_EQ(v->list.log, r.afterRelease) << r.name;
    EXPECT_EQ(v->t->runtime().focused, v->listID) << r.name;
    EXPECT_GT(v->list.inputs, 0);
  }
}

TEST(ListRows, KeyboardActivationAndDoubleClickSubmitTheList) {
  auto v = makeList();
  press(*v->t, K::PointerMove, 70);
  press(*v->t, K::PointerDown, 70);
  press(*v->t, K::PointerUp, 70);
  v->list.log.clear();
  send(*v->t, K::KeyDown, 0, 0, Key::Space);  // the focused row, clicked without a press
  EXPECT_EQ(v->list.log, std::vector<std::string>{"row 3 0"});
  EXPECT_FALSE(v->submitted);
  press(*v->t, K::PointerDown, 10);
  press(*v->t, K::PointerUp, 10);
  // The click count of 2 makes this the second half of a double click; it must submit the list and
  // not the row under the pointer.
  press(*v->t, K::PointerDown, 10, 2);
  press(*v->t, K::PointerUp, 10, 2);
  EXPECT_TRUE(v->submitted);
  EXPECT_FALSE(v->rowSubmitted);
}

TEST(ListRows, ADisabledListTakesNoInput) {
  auto v = makeList();
  v->disabled = true;
  // disabled is read while the view is built, so a frame has to pass before it holds. The count is
  // taken after that frame, so that earlier calls of input are not charged to the pointer events.
  v->t->Frame();
  int before = v->list.inputs;
  press(*v->t, K::PointerMove, 30);
  press(*v->t, K::PointerDown, 30);
  press(*v->t, K::PointerUp, 30);
  EXPECT_TRUE(v->list.log.empty());
  EXPECT_EQ(v->list.inputs, before);
}

}  // namespace
}  // namespace vexo::ui
