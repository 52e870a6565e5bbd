// UI Automation on a real toolkit window: a client's calls through the back end's providers
// (invoke, value, a text range's selection) reach the UI engine and change the view's state.
#include "vexo/internal/windows/toolkit_fixture_test.h"
#include "vexo/internal/windows/uia_calls_test.h"

namespace vexo::windows::detail {
namespace {

using AccessWindowTest = ToolkitWindowTest;
using uia::Slot;

TEST_F(AccessWindowTest, ActionsChangeTheView) {
  std::string value = "hello world";
  int added = 0;
  run([&] {
    ASSERT_TRUE(open([&](ui::Context& c) {
      ui::Column(c).Size(400, 200).Background(c.Theme().Background).Padding(10).Children([&] {
        if (ui::Button(c, "Add").Clicked()) ++added;
        ui::TextInput(c, value).Width(300);
      });
    }, 400, 200));
    // The system asks for the root: the engine connects and sends its tree.
    constexpr LPARAM kUiaRootObjectId = -25;
    EXPECT_NE(SendMessageW(surface->hwnd, WM_GETOBJECT, 0, kUiaRootObjectId), 0);
    auto find = [&](const std::function<bool(const platform::AccessNode&)>& match) -> void* {
      if (!surface->access()) return nullptr;
      for (uia::Element* e : surface->access()->Order())
        if (match(e->Node())) return e->Iface(Slot::Simple);
      return nullptr;
    };
    auto button = [&] { return find([](const platform::AccessNode& n) { return n.Label == "Add"; }); };
    auto field = [&] {
      return find([&](const platform::AccessNode& n) { return n.Value == value && !value.empty(); });
    };
    ASSERT_TRUE(pump([&] { return button() && field(); })) << "the view's tree did not come";

    // Invoke clicks the button.
    void* invoke = queryFor(button(), Slot::Invoke);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(vtableCall(invoke, 3), S_OK);
    releaseRef(invoke);
    EXPECT_TRUE(pump([&] { return added == 1; })) << added;

    // A text range found in the field and selected becomes the field's selection: a key typed
    // then replaces it. A click gives the field the keyboard first.
    const base::RectD box = uia::Element::FromIface(field())->Node().Bounds;
    click(int64_t(box.X + box.W / 2), int64_t(box.Y + box.H / 2));
    ASSERT_TRUE(pump([&] {
      void* f = field();
      return f && surface->access()->Focus() == uia::Element::FromIface(f)->Node().ID;
    })) << "the click did not focus the field";
    void* textProvider = queryFor(field(), Slot::Text);
    ASSERT_NE(textProvider, nullptr);
    void* doc = nullptr;
    ASSERT_EQ(vtableCall(textProvider, 7, &doc), S_OK);
    void* found = nullptr;
    BSTR needle = SysAllocString(L"world");
    ASSERT_EQ(vtableCall(doc, 8, needle, FALSE, FALSE, &found), S_OK);
    SysFreeString(needle);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(vtableCall(found, 16), S_OK);  // Select
    releaseRef(found);
    releaseRef(doc);
    releaseRef(textProvider);
    ASSERT_TRUE(pump([&] {
      void* f = field();
      if (!f) return false;
      const platform::AccessNode& n = uia::Element::FromIface(f)->Node();
      return n.SelStart == 6 && n.SelEnd == 11;
    })) << "the selection did not reach the field";
    type("X");
    EXPECT_TRUE(pump([&] { return value == "hello X"; })) << value;

    // The value pattern sets the field's text.
    void* set = queryFor(field(), Slot::Value);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(vtableCall(set, 3, L"fresh"), S_OK);
    releaseRef(set);
    EXPECT_TRUE(pump([&] { return value == "fresh"; })) << value;
    surface->destroyAccess();
  });
}

}  // namespace
}  // namespace vexo::windows::detail
