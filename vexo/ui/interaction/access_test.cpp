// The accessibility tree of a few views against golden JSON (ids as node indices), and the
// actions that come back. Rewrite the goldens with VEXO_UPDATE_GOLDENS=1 and read the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "vexo/base/json_writer.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/headless/window.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/text_field.h"

namespace vexo::ui {

using namespace detail;
namespace {

using K = platform::SurfaceEventKind;
using platform::AccessActionKind;

// The tree is built once a client connects, so the first frame runs without one, and the second
// gives the host the tree of a committed frame.
std::unique_ptr<Tester> accessTester(ViewFunc view) {
  auto t = coreNewTester(std::move(view), 300, 200, {.Text = &testing::fakeText()});
  t->Frame();
  platform::SurfaceEvent on;
  on.Kind = K::AccessConnected;
  t->Send(on);
  t->Frame();
  return t;
}

// One node per line; ids are written as indices so the goldens do not depend on hashing.
std::string treeJSON(const platform::AccessTree& tree) {
  // Turns an id into the node's position, or -1 when the tree has no such node, which is also how
  // no focus is written.
  auto index = [&](uint64_t id) {
    for (size_t i = 0; i < tree.Nodes.size(); ++i) {
      if (tree.Nodes[i].ID == id) return int64_t(i);
    }
    return int64_t(-1);
  };
  auto str = [](std::string_view s) {
    std::string out;
    base::json::AppendString(out, s);
    return out;
  };
  std::string out = "{\"nodes\": [\n";
  for (size_t i = 0; i < tree.Nodes.size(); ++i) {
    const platform::AccessNode& a = tree.Nodes[i];
    out += fmt::format("  {{\"parent\": {}, \"role\": {}, \"label\": {}", a.Parent, a.Role,
                       str(a.Label));
    // Optional fields are written when they differ from their default, so a key missing in a
    // golden stands for an empty or zero value.
    if (!a.Value.empty()) out += fmt::format(", \"value\": {}", str(a.Value));
    out += fmt::format(", \"bounds\": [{}, {}, {}, {}], \"states\": {}, \"actions\": {}",
                       a.Bounds.X, a.Bounds.Y, a.Bounds.W, a.Bounds.H, a.States, a.Actions);
    if (a.Min != 0 || a.Max != 0 || a.Now != 0) {
      out += fmt::format(", \"range\": [{}, {}, {}, {}]", a.Min, a.Max, a.Now, a.Step);
    }
    if (a.SelStart != 0 || a.SelEnd != 0) {
      out += fmt::format(", \"selection\": [{}, {}]", a.SelStart, a.SelEnd);
    }
    if (!a.Placeholder.empty()) out += fmt::format(", \"placeholder\": {}", str(a.Placeholder));
    if (a.Level != 0) out += fmt::format(", \"level\": {}", a.Level);
    if (a.SetSize != 0) out += fmt::format(", \"set\": [{}, {}]", a.PosInSet, a.SetSize);
    if (a.WebView) out += ", \"webView\": true";
    if (!a.Description.empty()) out += fmt::format(", \"description\": {}", str(a.Description));
    out += i + 1 < tree.Nodes.size() ? "},\n" : "}\n";
  }
  out += fmt::format("], \"focus\": {}}}\n", index(tree.Focus));
  return out;
}

void expectGolden(const std::string& name, const std::string& got) {
  std::string path = base::SourcePath("vexo/ui/testdata/access/" + name + ".json");
  // Updating writes and returns without comparing, so such a run proves nothing about the tree.
  if (std::getenv("VEXO_UPDATE_GOLDENS") != nullptr) {
    std::ofstream(path) << got;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing golden " << path << "; run with VEXO_UPDATE_GOLDENS=1";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << name;
}

// Turns a plain box into a text field by setting its flags and editor directly. It runs in each
// build: the editor is kept in the element's state, while text and selection are set afresh. The
// text goes in before the selection, whose positions refer to it.
void textField(Element e, std::string text, int64_t anchor, int64_t caret, bool password) {
  node* n = e.resolve();
  n->flags |= flagTextField | flagFocusable;
  if (!n->st->editor) n->st->editor = std::make_unique<editor>();
  editor& ed = *n->st->editor;
  ed.setText(text);
  ed.sel.anchor = anchor;
  ed.sel.caret = caret;
  if (password) ed.setPassword(true);
  ed.placeholder = "Name";
}

// Naming and exposure: transparent containers, a button named by its texts, a list item, an
// absent picture and empty text, an explicit None hiding only itself, a scroller.
TEST(AccessTree, NamesAndExposure) {
  auto t = accessTester([&](Context& c) {
    Column(c).Children([&] {
      // The box has neither label nor focus, so it gets no node and the text moves up to the
      // nearest exposed ancestor.
      Box(c).Children([&] { Text(c, "loose"); });
      // A button is a leaf: its two texts get no nodes and are joined into the name "Save all".
      ButtonBase(c).Size(80, 20).Children([&] {
        Text(c, "Save");
        Text(c, "all");
      });
      // A list item is named by its text and, being a container, still shows that text as a child
      // node.
      Box(c).Role(RoleListItem).Children([&] { Text(c, "Item one"); });
      Box(c).Role(RoleNone).Children([&] { Text(c, "under none"); });
      Text(c, "");
      Scroll(c).Size(100, 40).Children([&] { Box(c).Label("deep").Size(100, 100); });
    });
  });
  expectGolden("names", treeJSON(t->Host().access));
}


// States and actions: a disabled button, a password field, a field with a reversed selection,
// a right-to-left slider, a checked box, a disclosure that reads expand requests, and focus.
TEST(AccessTree, StatesAndActions) {
  Element field;
  auto t = accessTester([&](Context& c) {
    Column(c).Children([&] {
      // The callback must not run: details leaves a disabled element before accFill, so the label
      // x stays out.
      Button(c, "Off").Disabled(true).Access([](platform::AccessNode& a) { a.Label = "x"; });
      // Neither the text nor its selection of 0 to 6 may reach the golden.
      textField(Box(c).Size(100, 20), "secret", 0, 6, true);
      field = Box(c).Size(100, 20);
      // Anchor 7 and caret 3 come out ordered, as a selection of 3 to 7.
      textField(field, "hello world", 7, 3, false);
      Box(c).Size(100, 10).Role(RoleSlider).Range(0, 10, 4).Step(1).Direction(RightToLeft)
          .Focusable();
      Box(c).Role(RoleCheckbox).Checked(true).Label("Wrap").Size(20, 20);
      // Expanded(false) alone makes it expandable; reading the request in the next line adds the
      // action.
      Element d = ButtonBase(c).Label("More").Expanded(false).Size(40, 20);
      d.ExpandRequest();
    });
    field.Focus();
  });
  // The focus is asked for while the view is being built, so another frame runs before the tree is
  // compared.
  t->Frame();
  expectGolden("states", treeJSON(t->Host().access));
}

// Stands for the page the platform runs; the calls do nothing, as the test looks just at which
// object reaches the node.
struct nativePage final : headless::PageModel, platform::WebView {
  void Close() override {}
  void Focus() override {}
  void SetBackgroundColor(platform::Color) override {}
  void TabInto(bool) override {}
};
struct elementPage final : surface::WebView {
  std::shared_ptr<platform::WebView> SurfaceWebView(surface::Conn&) override { return nullptr; }
};

// Names from another element (alone, joined in front, from a labelled one), positions in a
// set, and a hosted web view: only one the platform knows gets a node, over the content box.
TEST(AccessTree, NamedByOthersSetsAndWebViews) {
  auto known = std::make_shared<elementPage>(), unknown = std::make_shared<elementPage>();
  auto native = std::make_shared<nativePage>();
  // Not accessTester, because the host's lookup has to be in place before the client connects and
  // the first tree is built.
  auto t = coreNewTester(
      [&](Context& c) {
        Column(c).Children([&] {
          Element caption = Text(c, "Width");
          Element units = Box(c).Label("Units").Size(10, 10);
          // With no label of its own it is named Width; the next one joins to "Width px".
          Box(c).Size(60, 20).Focusable().LabelledBy(caption);
          ButtonBase(c).Label("px").Size(20, 20).LabelledBy(caption, true);
          ButtonBase(c).Label("own").Size(20, 20).LabelledBy(caption);  // own label wins
          Box(c).Focusable().Size(20, 20).LabelledBy(units, true);      // nothing to join to
          Box(c).Role(RoleMenu).Children([&] {
            for (int i = 1; i <= 2; ++i) {
              ButtonBase(c).Role(RoleMenuItem).Label(fmt::format("item {}", i)).Size(60, 20)
                  .PositionInSet(i, 2);
            }
          });
          // Padding and border make the content box smaller than the element, so bounds taken from
          // the wrong box would show.
          Box(c).Label("page").Size(100, 50).Padding(5).BorderWidth(1).WebView(known);
          Box(c).Label("elsewhere").Size(10, 10).WebView(unknown);
        });
      },
      300, 200, {.Text = &testing::fakeText()});
  t->Host().webViewOf = [&](const std::any& v) -> std::shared_ptr<platform::WebView> {
    auto p = std::any_cast<std::shared_ptr<surface::WebView>>(&v);
    return p && *p == known ? native : nullptr;
  };
  t->Frame();
  platform::SurfaceEvent on;
  on.Kind = K::AccessConnected;
  t->Send(on);
  t->Frame();
  const auto& tree = t->Host().access;
  expectGolden("named", treeJSON(tree));
  auto web = std::find_if(tree.Nodes.begin(), tree.Nodes.end(),
                          [](const platform::AccessNode& a) { return a.WebView != nullptr; });
  ASSERT_NE(web, tree.Nodes.end());
  EXPECT_EQ(web->WebView, native);
  // Parent is an index into the nodes; the page's id must derive from the id of the element found
  // there.
  EXPECT_EQ(web->ID, tree.Nodes[size_t(web->Parent)].ID ^ 0x9e3779b97f4a7c15ull);
}

TEST(AccessTree, ZoomScalesBoundsAndModalLimitsTheTree) {
  bool modal = false;
  auto t = accessTester([&](Context& c) {
    c.SetZoom(1.5f);
    Box(c).Absolute().Left(10).Top(20).Size(100, 30).Label("box");
    if (modal) {
      Overlay(c, [&] { Box(c).Modal().Label("dialog").Size(50, 50); });
    }
  });
  // A reference to the host's tree, so the checks after the second frame see the new one.
  const auto& tree = t->Host().access;
  ASSERT_FALSE(tree.Nodes.empty());
  const auto& b = tree.Nodes.back().Bounds;
  EXPECT_EQ((std::array<double, 4>{b.X, b.Y, b.W, b.H}), (std::array<double, 4>{15, 30, 150, 45}));
  modal = true;
  t->Frame();
  ASSERT_EQ(tree.Nodes.size(), 1u);
  EXPECT_EQ(tree.Nodes[0].Label, "dialog");
}

TEST(AccessAction, ActionsActAndDisabledOnesAreIgnored) {
  int clicks = 0, expand = 0;
  bool disabledClicked = false;
  uint64_t button = 0, off = 0, disclosure = 0, slider = 0;
  Element sliderEl;
  auto t = accessTester([&](Context& c) {
    Element b = Button(c, "Go");
    button = b.ID();
    if (b.Clicked()) ++clicks;
    Element o = Button(c, "Off").Disabled(true);
    off = o.ID();
    // Accumulated over all passes, so a click seen in any one of them is not lost.
    disabledClicked = disabledClicked || o.Clicked();
    Element d = ButtonBase(c).Label("More");
    disclosure = d.ID();
    // Kept only when nonzero: a later pass reads 0, as the request is taken once, and would wipe
    // the result.
    if (int r = d.ExpandRequest()) expand = r;
    sliderEl = Box(c).Size(50, 10).Role(RoleSlider).Focusable().Direction(RightToLeft);
    slider = sliderEl.ID();
  });
  engine& e = t->runtime();
  // Send runs the frame the action asks for, so the results can be checked right after it.
  auto act = [&](uint64_t id, AccessActionKind k) {
    platform::SurfaceEvent ev;
    ev.Kind = K::AccessAction;
    ev.ID = id;
    ev.Action = k;
    t->Send(ev);
  };
  act(button, AccessActionKind::Invoke);
  EXPECT_EQ(clicks, 1);
  act(off, AccessActionKind::Invoke);
  EXPECT_FALSE(disabledClicked);
  act(disclosure, AccessActionKind::Collapse);
  EXPECT_EQ(expand, -1);
  EXPECT_EQ(e.existing(disclosure)->expand, 0);  // read once
  act(slider, AccessActionKind::Increment);  // right to left: the up arrow
  EXPECT_EQ(e.focused, slider);
  uint64_t frames = t->Frames();
  act(button, AccessActionKind(12));  // unknown: only a frame
  EXPECT_EQ(clicks, 1);
  EXPECT_GT(t->Frames(), frames);
}

TEST(AccessAction, TextSelectionAndInsertion) {
  std::string value = "hello wide world";
  uint64_t field = 0;
  std::vector<std::pair<int64_t, int64_t>> asked;
  uint64_t custom = 0;
  auto t = accessTester([&](Context& c) {
    field = TextInput(c, value).ID();
    // Has no editor, so a selection request reaches it as an input event.
    custom = Box(c).Size(40, 20).Focusable().HandleInput([&](const InputEvent& ev) {
      if (ev.Kind != InputSetSelection) return false;
      asked.emplace_back(ev.Start, ev.End);
      return true;
    }).ID();
  });
  engine& e = t->runtime();
  auto act = [&](uint64_t id, AccessActionKind k, int64_t from, int64_t to, std::string text = {}) {
    platform::SurfaceEvent ev;
    ev.Kind = K::AccessAction;
    ev.ID = id;
    ev.Action = k;
    ev.From = from;
    ev.To = to;
    ev.Text = std::move(text);
    t->Send(ev);
  };
  act(field, AccessActionKind::SetSelection, 11, 6);
  // From 11 to 6 marks "wide " with the caret in front: the selection comes back ordered, while
  // the anchor keeps the end it started from.
  EXPECT_EQ(e.existing(field)->editor->selection(), (std::pair<int64_t, int64_t>{6, 11}));
  EXPECT_EQ(e.existing(field)->editor->sel.anchor, 11);
  act(field, AccessActionKind::SetSelection, -4, 999);  // clamped into the text
  // The text has 16 characters, so -4 and 999 become 0 and 16.
  EXPECT_EQ(e.existing(field)->editor->selection(), (std::pair<int64_t, int64_t>{0, 16}));
  // Selects "wide", which the insertion then replaces; the edit is queued and has taken effect
  // after the frame below.
  act(field, AccessActionKind::SetSelection, 6, 10);
  act(field, AccessActionKind::InsertText, 0, 0, "big");
  t->Frame();
  EXPECT_EQ(value, "hello big world");
  // Came from the insertion, since setting a selection does not move the focus.
  EXPECT_EQ(e.focused, field);
  act(custom, AccessActionKind::SetSelection, 2, 5);
  EXPECT_EQ(asked, (std::vector<std::pair<int64_t, int64_t>>{{2, 5}}));
}

}  // namespace
}  // namespace vexo::ui
