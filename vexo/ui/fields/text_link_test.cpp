// The link between the platform's text input and the focused element: focus moved by the
// view while a composition is open, and replacement ranges the platform sends without a
// client on record.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/text_field.h"

namespace vexo::ui {
namespace {

using K = platform::SurfaceEventKind;

platform::SurfaceEvent textEvent(K kind, std::string text) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.Text = std::move(text);
  ev.Caret = 1;
  return ev;
}

// The view moves the focus to another field while the first one composes; that field is
// built after the request, so its value step already sees it unfocused. The composition is
// committed into the first string once, and typing goes on in the other field.
TEST(TextLink, FocusMovedByTheViewCommitsTheCompositionOnce) {
  std::string a = "x", b;
  bool move = false;
  auto t = testing::tester([&](Context& c) {
    Column(c).Children([&] {
      Element eb = TextInput(c, b);
      if (move) eb.Focus();
      move = false;
      TextInput(c, a).AutoFocus();
    });
  });
  t->Frame();
  t->Send(textEvent(K::Composition, "\u304b"));
  std::shared_ptr<platform::TextInputClient> first = t->Host().ime.Client;
  ASSERT_TRUE(first && first->MarkedRange());
  EXPECT_EQ(a, "x");
  move = true;
  t->Frame();
  EXPECT_EQ(a, "x\u304b");
  EXPECT_NE(t->Host().ime.Client, first);
  EXPECT_FALSE(first->MarkedRange());
  t->Frame();
  t->Send(textEvent(K::Text, "y"));
  EXPECT_EQ(a, "x\u304b");
  EXPECT_EQ(b, "y");
}

// Without a client on record the platform can only mean the text it was last sent (none
// here): a range beyond it is clamped into it before it reaches the target.
TEST(TextLink, ARangeWithoutAClientOnRecordIsClamped) {
  struct recorder final : platform::TextInputClient {
    std::vector<std::optional<platform::TextRange>> ranges;
    Bounds BoundsForRange(platform::TextRange) override { return {}; }
    std::optional<int64_t> IndexForPoint(double, double) override { return std::nullopt; }
    std::optional<platform::TextRange> MarkedRange() override { return std::nullopt; }
    void ReplaceText(const platform::TextRange* r, std::string_view) override {
      ranges.push_back(r ? std::optional(*r) : std::nullopt);
    }
    platform::TextSelection Selection() override { return {}; }
    void SetMarkedText(const platform::TextRange* r, std::string_view,
                       platform::TextRange) override {
      ranges.push_back(r ? std::optional(*r) : std::nullopt);
    }
    TextResult TextForRange(platform::TextRange) override { return {}; }
    void UnmarkText() override {}
  };
  auto client = std::make_shared<recorder>();
  auto t =
      testing::tester([&](Context& c) { Box(c).Size(40, 20).HandleTextInput(client).AutoFocus(); });
  t->Frame();
  detail::engine& e = t->runtime();
  platform::SurfaceEvent ev = textEvent(K::Text, "q");
  ev.Replace = true;
  ev.From = 7;
  ev.To = -3;
  e.surfaceEvent(ev);  // the client is on record: passed on as sent
  ev.Kind = K::Composition;
  e.ime.state = {};  // the platform was last told of no client
  e.surfaceEvent(ev);
  ASSERT_EQ(client->ranges.size(), 2u);
  EXPECT_EQ(client->ranges[0], (platform::TextRange{7, -3}));
  EXPECT_EQ(client->ranges[1], (platform::TextRange{0, 0}));
}

}  // namespace
}  // namespace vexo::ui
