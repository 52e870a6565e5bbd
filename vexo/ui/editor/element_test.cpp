#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/internal/platform/menu.h"
#include "vexo/ui/access.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::fakeSystem;
using testing::glyphsOf;

// The role a text field has in the platform's tree.
constexpr platform::AccessRole kPlatformTextField = 9;

std::unique_ptr<ui::Tester> tester(ui::ViewFunc fn, int64_t w = 400, int64_t h = 300) {
  auto t = std::make_unique<ui::Tester>(std::move(fn), w, h, ui::TesterOptions{.Text = &fakeSystem()});
  t->Frame();
  return t;
}

void typeText(ui::Tester& t, std::string text) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::Text;
  ev.Text = std::move(text);
  t.Send(ev);
}

// What a host writes: a card with a title over an editable, highlighted editor that fills the
// rest. The State lives as long as the card.
struct codeCard {
  State st;
  explicit codeCard(std::string_view source) {
    st.Buffer = NewBuffer(source);
    st.Buffer->SetLanguage(LanguageNamed("js"));
    st.Font = ui::Font{.Family = "mono", .Size = 20};
    st.controller().view.sys = &fakeSystem();
  }
  void build(ui::Context& c) {
    ui::Column(c).Size(400, 300).Children([&] {
      ui::Box(c).Height(20);
      View(c, st).FillWidth().Grow(1);
    });
  }
};

size_t keywordGlyphs(ui::Tester& t, codeCard& card) {
  editor& e = card.st.controller();
  size_t n = 0;
  for (const auto& g : glyphsOf(t.Scene(), e.theme.TokenColor(TokenKeyword))) n += g.X >= e.textX;
  return n;
}

TEST(Element, AHostPutsAnEditableHighlightedEditorOnScreen) {
  codeCard card("const x = 1;\nreturn x;");
  auto t = tester([&](ui::Context& c) { card.build(c); });
  // Highlighted: the keywords' glyphs take the keyword colour.
  size_t keywords = keywordGlyphs(*t, card);
  EXPECT_GE(keywords, 5u + 6u);
  // A click focuses it and places the caret; typed text goes into the Buffer.
  t->Click(card.st.controller().textX + 81, 20 + 35);
  EXPECT_TRUE(card.st.Focused());
  EXPECT_EQ(card.st.Cursor(), 13 + 8);
  typeText(*t, "Value");
  EXPECT_EQ(card.st.Buffer->String(), "const x = 1;\nreturn xValue;");
  EXPECT_EQ(card.st.Selection(), (Selection{26, 26}));
  // The platform's text input talks to this editor.
  ASSERT_TRUE(t->Host().ime.Client);
  EXPECT_EQ(t->Host().ime.Client->Selection().Range, (platform::TextRange{26, 26}));
  // Another writer's edit shows at the next frame.
  card.st.Buffer->Edit({{0, 5, "let"}});
  t->Frame();
  EXPECT_EQ(keywordGlyphs(*t, card), keywords - 2);  // "const" became "let"
}

TEST(Element, AStateWithoutABufferGetsOneThatStays) {
  State st;
  st.controller().view.sys = &fakeSystem();
  auto t = tester([&](ui::Context& c) { View(c, st).Size(200, 100); });
  ASSERT_TRUE(st.Buffer);
  auto first = st.Buffer;
  t->Frame();
  EXPECT_EQ(st.Buffer, first);
}

TEST(Element, AccessibilityExposesTheTextAndTheSelectionInCharacters) {
  State st;
  st.Buffer = NewBuffer("h\xC3\xA9llo w\xC3\xB6rld");
  st.controller().view.sys = &fakeSystem();
  st.Placeholder = "empty";
  auto t = tester([&](ui::Context& c) { View(c, st).Size(300, 100); });
  st.Select(3, 9);  // after "hé", to after "llo w"
  t->Frame();
  EXPECT_FALSE(st.controller().accessValue);  // nothing is copied while no one reads the tree
  platform::SurfaceEvent on;
  on.Kind = platform::SurfaceEventKind::AccessConnected;
  t->Send(on);
  t->Frame();
  const platform::AccessNode* node = nullptr;
  for (const auto& n : t->Host().access.Nodes) {
    if (n.Role == kPlatformTextField) node = &n;
  }
  ASSERT_TRUE(node);
  EXPECT_EQ(node->Label, "Code editor");
  EXPECT_EQ(node->Value, "h\xC3\xA9llo w\xC3\xB6rld");
  EXPECT_EQ(node->SelStart, 2);
  EXPECT_EQ(node->SelEnd, 8);
  EXPECT_TRUE(node->States & platform::AccessMultiLine);
  EXPECT_FALSE(node->States & platform::AccessReadOnly);
  EXPECT_EQ(node->Placeholder, "empty");
}

TEST(Element, TextsOverFourMebibytesExposeTwoHundredLinesWithoutASelection) {
  std::string line(1023, 'a');
  std::string whole;
  for (int i = 0; i < 4096; i++) whole += line + "\n";
  ASSERT_EQ(whole.size(), size_t{4} << 20);
  editor e;
  e.view.sys = &fakeSystem();
  for (bool over : {false, true}) {
    auto b = NewBuffer(over ? whole + "x" : whole);
    e.init(b, ui::LightTheme(), {});
    e.sync();
    e.sels = {{5, 10, -1, 1}};
    e.anchorLine = 100;
    platform::AccessNode a;
    e.accessibility(a);

    if (!over) {
      EXPECT_EQ(a.Value.size(), whole.size());
      EXPECT_EQ(a.SelEnd, 10);
    } else {
      EXPECT_EQ(a.Value.size(), 201u * 1024 - 1);  // lines 100 to 300
      EXPECT_EQ(a.SelEnd, 0);
    }
  }
}

TEST(Element, ReadOnlyTakesNoTextAndItsMenuLeavesEditingOut) {
  State st;
  st.Buffer = NewBuffer("abc");
  st.ReadOnly = true;
  st.controller().view.sys = &fakeSystem();
  bool hostItem = false;
  st.ContextMenu = [&](ui::Menu& m) { hostItem = true;
    m.Item("Mine"); };
  auto t = tester([&](ui::Context& c) { View(c, st).Size(300, 100); });
  t->Click(100, 10);
  typeText(*t, "x");
  EXPECT_EQ(st.Buffer->String(), "abc");
  EXPECT_FALSE(t->Host().ime.Client);
  platform::SurfaceEvent right;
  right.Kind = platform::SurfaceEventKind::PointerDown;
  right.X = 100;
  right.Y = 10;
  right.Button = 1;
  right.Clicks = 1;
  t->Send(right);
  right.Kind = platform::SurfaceEventKind::PointerUp;
  t->Send(right);
  t->Frame();
  ASSERT_TRUE(t->Host().menu);
  std::vector<std::string> labels;
  std::vector<bool> enabled;
  for (const auto& it : t->Host().menu->Items) {
    labels.push_back(it->Label);
    enabled.push_back(it->Enabled);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Cut", "Copy", "Paste", "", "Select All", "Selection",
                                              "Folding", "", "Mine"}));
  EXPECT_EQ(enabled[0], false);
  EXPECT_EQ(enabled[1], true);
  EXPECT_EQ(enabled[2], false);
  EXPECT_TRUE(hostItem);
}

TEST(Element, AFitContentEditorTakesTheHeightOfItsText) {
  State st;
  st.Buffer = NewBuffer("a\nb\nc\nd");
  st.FitContent = true;
  st.Font = ui::Font{.Family = "mono", .Size = 20};
  st.controller().view.sys = &fakeSystem();
  auto t = tester([&](ui::Context& c) {
    ui::Column(c).Size(300, 400).AlignItems(ui::AlignStart).Children([&] { View(c, st).Width(300); });
  });
  EXPECT_EQ(st.controller().view.heights.total(), 120);
  EXPECT_EQ(st.controller().r.H, 120);  // the element was laid out that high
  EXPECT_EQ(st.ScrollY(), 0);
}

TEST(Element, FitContentEditorsOfOneWindowShareTheirMeasuringPerFrame) {
  // The share knows a window by its address and a pass by its frame time: an earlier test's
  // window, freed at the same address with the same fake time, would have spent this one's.
  detail::fitShares() = {};
  testing::steppingClock clock(std::chrono::milliseconds(1));
  std::string text;
  for (int i = 0; i < 2000; i++) text += "word word word word word word word word\n";
  std::vector<State> cards(20);
  for (State& st : cards) {
    st.Buffer = NewBuffer(text);
    st.FitContent = true;
    st.SoftWrap = true;
    st.ReadOnly = true;
    st.Font = ui::Font{.Family = "mono", .Size = 20};
    st.controller().view.sys = &fakeSystem();
    st.controller().view.clock = &clock;
  }
  std::vector<std::chrono::nanoseconds> builds;  // measuring time of each pass's builds
  ui::Tester t(
      [&](ui::Context& c) {
        base::Clock::Time before = clock.peek();
        ui::Column(c).Size(400, 600).AlignItems(ui::AlignStart).Children([&] {
          for (State& st : cards) View(c, st).Width(300);
        });
        builds.push_back(clock.peek() - before);
      },
      400, 600, ui::TesterOptions{.Text = &fakeSystem()});
  t.Frame();
  // 40,000 lines take more than one frame's share: no pass measured much beyond it, and later
  // frames measured the rest.
  ASSERT_GT(builds.size(), 1u);
  for (auto d : builds) EXPECT_LE(d, std::chrono::milliseconds(100));
  for (State& st : cards) {
    EXPECT_TRUE(st.controller().view.heights.wraps.complete());
    EXPECT_EQ(st.controller().view.heights.total(), 2001.0 * 2 * 30 - 30);  // rows of two
  }
}

}  // namespace
}  // namespace vexo::editor
