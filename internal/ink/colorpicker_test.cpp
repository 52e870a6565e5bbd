// The colour picker: HSV to colour and back, and the field, the arrow keys and the hex field
// driven through the tester.
#include "internal/ink/colorpicker.h"

#include <gtest/gtest.h>

#include "internal/ink/access_test.h"
#include "internal/ink/color.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"

namespace plenith::ink {
namespace {

namespace ui = vexo::ui;
using SK = vexo::platform::SurfaceEventKind;
using vexo::platform::Key;

// Hue 360 has to wrap to red, and saturation 0 has to ignore the hue. Half value is 127.5, which
// rounds up to 128, hence #808080; alphas of -1 and 2 clamp to 0 and 1.
TEST(ColorPicker, FromHSV) {
  struct row {
    double h, s, v, a;
    std::string want;
  };
  for (const row& r : std::vector<row>{{0, 1, 1, 1, "#ff0000"},
                                       {120, 1, 1, 1, "#00ff00"},
                                       {240, 1, 1, 1, "#0000ff"},
                                       {360, 1, 1, 1, "#ff0000"},
                                       {77, 0, 0.5, 1, "#808080"},
                                       {200, 0.7, 0, 1, "#000000"},
                                       {0, 1, 1, 0.5, "#ff000080"},
                                       {0, 1, 1, -1, "#ff000000"},
                                       {0, 1, 1, 2, "#ff0000"}}) {
    EXPECT_EQ(penColorHex(colorFromHSV(r.h, r.s, r.v, r.a)), r.want) << r.h << " " << r.s;
  }
}

TEST(ColorPicker, Load) {
  penColorPickerState s;
  s.load(ui::RGB(255, 0, 0));
  EXPECT_EQ(s.hue, 0);
  EXPECT_EQ(s.saturation, 1);
  EXPECT_EQ(s.value, 1);
  EXPECT_EQ(s.hex, "#ff0000");
  // Set by hand to a hue that the red loaded before could not have left, so the grey is seen to
  // keep it.
  s.hue = 200;
  s.load(ui::RGB(128, 128, 128));
  EXPECT_EQ(s.hue, 200) << "a grey keeps the hue";
  EXPECT_EQ(s.saturation, 0);
  // Black has a largest channel of 0, the case where computing the saturation would divide by
  // zero.
  s.load(ui::RGBA(0, 0, 0, 64));
  EXPECT_EQ(s.value, 0);
  EXPECT_EQ(s.saturation, 0);
  EXPECT_DOUBLE_EQ(s.opacity, 64 / 255.0);
  // Hue 216 is a fraction of the circle that no pure colour covers, so the way back exercises the
  // blue branch and the rounding.
  s.load(ui::RGB(0, 0x66, 0xff));
  EXPECT_EQ(penColorHex(colorFromHSV(s.hue, s.saturation, s.value, s.opacity)), "#0066ff");
}

// A picker 200 wide over colour at the top left of a tester 300 by 400.
struct pickerView {
  // Declared before the tester because the build function captures this and reads the colour; it
  // is initialised first and destroyed last. The view must stay at one address for the same
  // reason.
  ui::Color color = ui::RGB(255, 0, 0);
  std::unique_ptr<ui::Tester> t =
      ui::coreNewTester([this](ui::Context& c) {
        ui::Box(c).Absolute().Left(0).Top(0).Children(
            [&] { penColorPicker(c, c.Theme(), &color, 200).Label("Custom pen color"); });
      }, 300, 400, {.Text = &ui::testing::fakeText()});
  pickerView() {
    // Sent before the frame because the tests find controls by label among the access nodes.
    t->Send({.Kind = SK::AccessConnected});
    t->Frame();
  }
  const vexo::platform::AccessNode* node(std::string_view label) {
    return testing::accessNode(*t, label);
  }
  // The pointer is moved to the spot before the button goes down, and one frame follows both
  // events.
  void press(double x, double y, int64_t button = 0) {
    t->Send(ui::testing::pointer(SK::PointerMove, float(x), float(y)));
    t->Send(ui::testing::pointer(SK::PointerDown, float(x), float(y), button));
    t->Frame();
  }
  void release(double x, double y, int64_t button = 0) {
    t->Send(ui::testing::pointer(SK::PointerUp, float(x), float(y), button));
    t->Frame();
  }
  void key(Key k) {
    t->Send(ui::testing::keyDown(k));
    t->Frame();
  }
};

// 0.56 of the width is 56, 112 and 168, so the first is raised to 92 and the last lowered to 144;
// only the middle width shows the ratio itself.
TEST(ColorPicker, FieldHeightFollowsTheWidth) {
  for (const auto& [width, height] : std::vector<std::pair<float, double>>{{100, 92}, {200, 112}, {300, 144}}) {
    ui::Color colour = ui::RGB(255, 0, 0);
    auto t = ui::coreNewTester([&](ui::Context& c) { penColorPicker(c, c.Theme(), &colour, width); },
                               400, 500, {.Text = &ui::testing::fakeText()});
    t->Send({.Kind = SK::AccessConnected});
    t->Frame();
    const auto* field = testing::accessNode(*t, "Saturation and brightness");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Bounds.H, height) << width;
  }
}

TEST(ColorPicker, FieldPressesAndArrows) {
  pickerView v;
  const auto* field = v.node("Saturation and brightness");
  ASSERT_NE(field, nullptr);
  // Copied, so the later frames of this test do not matter to the coordinates.
  const auto f = field->Bounds;
  // A primary press at the centre would halve both saturation and value, so an unchanged red shows
  // the button was ignored.
  v.press(float(f.X + f.W / 2), float(f.Y + f.H / 2), 1);
  v.release(f.X + f.W / 2, f.Y + f.H / 2, 1);
  EXPECT_EQ(penColorHex(v.color), "#ff0000") << "the secondary button does nothing";
  // Halfway along the top edge is saturation 0.5 at value 1: green and blue become 127.5, rounded
  // to 128, or 0x80.
  v.press(f.X + f.W / 2, f.Y);
  EXPECT_EQ(penColorHex(v.color), "#ff8080");
  // Past the right and bottom edges saturation clamps to 1 and value to 0, which is black whatever
  // the hue.
  v.t->Send(ui::testing::pointer(SK::PointerMove, float(f.X + f.W + 50), float(f.Y + f.H + 50)));
  v.t->Frame();
  v.release(f.X + f.W + 50, f.Y + f.H + 50);
  EXPECT_EQ(penColorHex(v.color), "#000000") << "a drag beyond the field clamps";
  // Focused by the press: Up raises the value by 0.01, Down at 0 stays at 0.
  v.key(Key::Down);
  EXPECT_EQ(penColorHex(v.color), "#000000");
  // Value 0.01 of 255 is 2.55, rounded to 3. That it is red again shows hue and saturation
  // outlived the black colour, which a reload from bytes would not allow.
  v.key(Key::Up);
  EXPECT_EQ(penColorHex(v.color), "#030000") << "value 0.01 of red";
  // Saturation drops to 0.99, but green and blue come to only about 0.03 and round to 0, so the
  // text stays the same.
  v.key(Key::Left);
  EXPECT_EQ(penColorHex(v.color), "#030000");
}

TEST(ColorPicker, HexFieldTakesTypedColoursAndShowsCanonicalTextAfterwards) {
  pickerView v;
  const auto* hex = v.node("Hex");
  ASSERT_NE(hex, nullptr);
  v.press(hex->Bounds.X + 4, hex->Bounds.Y + 4);
  v.release(hex->Bounds.X + 4, hex->Bounds.Y + 4);
  // Selects the old text, so the typing replaces it and does not add to it.
  v.t->Send(ui::testing::keyDown(Key::A, vexo::platform::ModCtrl));
  v.t->Frame();
  v.t->Send(ui::testing::typed("0F766E"));
  v.t->Frame();
  EXPECT_EQ(penColorHex(v.color), "#0f766e");
  EXPECT_EQ(v.node("Hex")->Value, "0F766E") << "typing is never disturbed";
  // The field now holds "0F766Ez", which does not parse, so the last good colour stays.
  v.t->Send(ui::testing::typed("z"));
  v.t->Frame();
  EXPECT_EQ(penColorHex(v.color), "#0f766e") << "invalid text changes nothing";
  // From outside, differing only in alpha: reloaded.
  v.key(Key::Tab);
  EXPECT_EQ(v.node("Hex")->Value, "#0f766e") << "canonical once the field is left";
  // Written directly, as the picker's caller would, bypassing the picker's state.
  v.color = ui::RGBA(0x0f, 0x76, 0x6e, 0x80);
  v.t->Frame();
  v.t->Frame();
  EXPECT_EQ(v.node("Hex")->Value, "#0f766e80");
}

}  // namespace
}  // namespace plenith::ink
