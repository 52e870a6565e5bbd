// Styled controls through the tester.
#include "vexo/ui/controls.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/input_fixture.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {
namespace {

using testing::tester;

// Builds one link at a fixed spot, activates it by click or by keyboard, and reads what the
// tester's host was asked to open. The table sets accepted schemes, in either letter case, against
// refused ones, a bare path and a word without a scheme.
TEST(Link, OpensOnlyWebAndMailAddresses) {
  struct row {
    std::string url;
    bool opens;
  } rows[] = {
      {"https://example.com/a", true}, {"HTTP://example.com", true},
      {"mailto:a@example.com", true},  {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},  {"app-settings:fonts", false},
      {"/settings", false},            {"https", false},
  };
  for (const row& r : rows) {
    bool hovered = false;
    auto t = tester([&](Context& c) {
      Element l = Link(c, "Open", r.url).Absolute().Left(0).Top(0).Size(60, 20);
      hovered = l.Hovered();
    });
    t->Click(5, 5);
    // Shows that the click landed on the link, so an empty list below means a refused address and
    // not a missed pointer.
    EXPECT_TRUE(hovered);
    EXPECT_EQ(t->Host().opened.size(), r.opens ? 1u : 0u) << r.url;
  }
}

TEST(Link, EnterOnTheFocusedLinkOpensIt) {
  auto t = tester([&](Context& c) { Link(c, "Open", "https://example.com"); });
  t->Send(testing::keyDown(platform::Key::Tab));
  t->Send(testing::keyDown(platform::Key::Enter));
  EXPECT_EQ(t->Host().opened, std::vector<std::string>{"https://example.com"});
}

}  // namespace
}  // namespace vexo::ui
