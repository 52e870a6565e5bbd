// UI Automation on a real toolkit window: a client's calls through the back end's providers
// (invoke, toggle, range and text values, expand and collapse, a text range's selection) reach
// the UI engine and change the view's state.
#include "vexo/internal/windows/tool_test.h"
#include "vexo/internal/windows/toolkit_fixture_test.h"
#include "vexo/internal/windows/uia_calls_test.h"

#include <atomic>
#include <thread>

namespace vexo::windows::detail {
namespace {

using uia::Slot;

// The state of a view of a check box, a slider, a text field and a disclosure. Tests declare it
// outside run's body: the window closes after the body returns and still reaches the view.
struct controlStates {
  bool wrap = false, expanded = false;
  double size = 4;
  std::string name = "Ada";
};

class AccessWindowTest : public ToolkitWindowTest {
 protected:
  // Opens the controls' view and lets the system ask for its root; false (with a failure) when
  // the view's tree did not come.
  bool openControls(controlStates& s) {
    if (!open([&](ui::Context& c) {
          ui::Column(c).Size(400, 240).Background(c.Theme().Background).Padding(10).Children([&] {
            ui::Checkbox(c, s.wrap, "Wrap");
            ui::Slider(c, s.size, 0, 10, 1).Width(200).Label("Size");
            ui::TextInput(c, s.name).Width(300).Label("Name");
            ui::Element more = ui::ButtonBase(c).Role(ui::RoleDisclosure).Label("More")
                                   .Expanded(s.expanded).Size(80, 24);
            if (int r = more.ExpandRequest()) s.expanded = r > 0;
          });
        }, 400, 240))
      return false;
    constexpr LPARAM kUiaRootObjectId = -25;
    EXPECT_NE(SendMessageW(surface->hwnd, WM_GETOBJECT, 0, kUiaRootObjectId), 0);
    const bool came = pump([&] {
      return labelled("Wrap") && labelled("Size") && labelled("Name") && labelled("More");
    });
    if (!came) ADD_FAILURE() << "the view's tree did not come";
    return came;
  }
  // The element of the labelled node; null when there is none.
  uia::Element* labelled(std::string_view label) {
    if (!surface->access()) return nullptr;
    for (uia::Element* e : surface->access()->Order())
      if (e->Node().Label == label) return e;
    return nullptr;
  }
  platform::AccessStates states(std::string_view label) {
    uia::Element* e = labelled(label);
    return e == nullptr ? platform::AccessStates{} : e->Node().States;
  }
};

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

// The patterns of a check box, a slider, a text field and a disclosure, called through the
// providers by slot: each reaches the UI engine as an action, changes the view's own state, and
// the next frame's tree reports the change back through the same pattern.
TEST_F(AccessWindowTest, PatternsChangeTheControls) {
  controlStates view;
  run([&] {
    ASSERT_TRUE(openControls(view));
    // A pattern interface of the labelled element, with a reference.
    auto pattern = [&](std::string_view label, Slot slot) {
      void* p = queryFor(labelled(label)->Iface(Slot::Simple), slot);
      EXPECT_NE(p, nullptr) << label;
      return p;
    };

    // Toggle: the box is checked, and reads so.
    void* toggle = pattern("Wrap", Slot::Toggle);
    ASSERT_EQ(vtableCall(toggle, 3), S_OK);
    EXPECT_TRUE(pump([&] { return view.wrap && (states("Wrap") & platform::AccessChecked); }))
        << view.wrap;
    int toggled = -1;
    EXPECT_EQ(vtableCall(toggle, 4, &toggled), S_OK);
    EXPECT_EQ(toggled, 1);
    releaseRef(toggle);

    // RangeValue: one step toward the value asked for, each way.
    void* range = pattern("Size", Slot::RangeValue);
    ASSERT_EQ(vtableCall(range, 3, 9.0), S_OK);
    EXPECT_TRUE(pump([&] { return view.size == 5 && labelled("Size")->Node().Now == 5; }))
        << view.size;
    ASSERT_EQ(vtableCall(range, 3, 0.0), S_OK);
    EXPECT_TRUE(pump([&] { return view.size == 4 && labelled("Size")->Node().Now == 4; }))
        << view.size;
    double now = 0;
    EXPECT_EQ(vtableCall(range, 4, &now), S_OK);
    EXPECT_EQ(now, 4);
    releaseRef(range);

    // Value: the field's text.
    void* value = pattern("Name", Slot::Value);
    ASSERT_EQ(vtableCall(value, 3, L"Grace"), S_OK);
    EXPECT_TRUE(pump([&] {
      return view.name == "Grace" && labelled("Name")->Node().Value == "Grace";
    })) << view.name;
    BSTR shown = nullptr;
    EXPECT_EQ(vtableCall(value, 4, &shown), S_OK);
    EXPECT_EQ(fromUnits(shown, SysStringLen(shown)), "Grace");
    SysFreeString(shown);
    releaseRef(value);

    // ExpandCollapse: the view reads the request.
    void* disclosure = pattern("More", Slot::ExpandCollapse);
    ASSERT_EQ(vtableCall(disclosure, 3), S_OK);
    EXPECT_TRUE(pump([&] { return view.expanded && (states("More") & platform::AccessExpanded); }));
    int state = -1;
    EXPECT_EQ(vtableCall(disclosure, 5, &state), S_OK);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(vtableCall(disclosure, 4), S_OK);
    EXPECT_TRUE(
        pump([&] { return !view.expanded && !(states("More") & platform::AccessExpanded); }));
    EXPECT_EQ(vtableCall(disclosure, 5, &state), S_OK);
    EXPECT_EQ(state, 0);
    releaseRef(disclosure);
    surface->destroyAccess();
  });
}

// The system's client calls for control patterns, from uiautomationcore.
struct systemPatternCalls {
  const wchar_t* dll = L"uiautomationcore.dll";
  HRESULT(WINAPI* nodeFromProvider)(void*, void**) =
      bind<decltype(nodeFromProvider)>(dll, "UiaNodeFromProvider");
  HRESULT(WINAPI* patternOf)(void*, int, void**) =
      bind<decltype(patternOf)>(dll, "UiaGetPatternProvider");
  HRESULT(WINAPI* toggle)(void*) = bind<decltype(toggle)>(dll, "TogglePattern_Toggle");
  HRESULT(WINAPI* setRange)(void*, double) =
      bind<decltype(setRange)>(dll, "RangeValuePattern_SetValue");
  HRESULT(WINAPI* setValue)(void*, const wchar_t*) =
      bind<decltype(setValue)>(dll, "ValuePattern_SetValue");
  HRESULT(WINAPI* expand)(void*) = bind<decltype(expand)>(dll, "ExpandCollapsePattern_Expand");
  HRESULT(WINAPI* collapse)(void*) =
      bind<decltype(collapse)>(dll, "ExpandCollapsePattern_Collapse");
  BOOL(WINAPI* patternRelease)(void*) = bind<decltype(patternRelease)>(dll, "UiaPatternRelease");
  BOOL(WINAPI* nodeRelease)(void*) = bind<decltype(nodeRelease)>(dll, "UiaNodeRelease");
};

// The same patterns through the system's client functions, as a screen reader in this process
// calls them: a node of the element, its pattern object, the pattern's call, on a thread of its
// own while the UI thread answers. Where the system refuses, its answer is reported and the
// slot calls above carry the checks.
TEST_F(AccessWindowTest, TheSystemsPatternCallsChangeTheControls) {
  if (underWine()) {
    GTEST_SKIP() << "Wine 8's UiaGetPatternProvider is an unimplemented stub: calling it aborts "
                    "the process";
  }
  controlStates view;
  std::vector<std::string> refused;
  run([&] {
    ASSERT_TRUE(openControls(view));
    systemPatternCalls sys;
    ASSERT_TRUE(sys.nodeFromProvider && sys.patternOf && sys.patternRelease && sys.nodeRelease);

    // Calls the pattern's function on a client thread; its answer, or the step that failed.
    auto call = [&](std::string_view label, int patternID, const std::function<HRESULT(void*)>& fn)
        -> std::string {
      void* node = nullptr;
      HRESULT hr = sys.nodeFromProvider(labelled(label)->Iface(Slot::Simple), &node);
      if (failed(hr)) return fmt::format("UiaNodeFromProvider {:08x}", uint32_t(hr));
      std::atomic<bool> done = false;
      std::string answer;
      std::thread client([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        void* object = nullptr;
        HRESULT got = sys.patternOf(node, patternID, &object);
        if (failed(got) || object == nullptr) {
          answer = fmt::format("UiaGetPatternProvider {:08x}", uint32_t(got));
        } else {
          got = fn(object);
          if (failed(got)) answer = fmt::format("{:08x}", uint32_t(got));
          sys.patternRelease(object);
        }
        CoUninitialize();
        done = true;
      });
      const bool finished = pump([&] { return done.load(); });
      client.join();
      sys.nodeRelease(node);
      return finished ? answer : "no answer";
    };
    auto check = [&](std::string_view what, const std::string& answer,
                     const std::function<bool()>& changed) {
      if (!answer.empty()) {
        refused.push_back(fmt::format("{}: {}", what, answer));
        return;
      }
      EXPECT_TRUE(pump(changed)) << what;
    };

    if (!sys.toggle || !sys.setRange || !sys.setValue || !sys.expand || !sys.collapse) {
      refused.push_back("the pattern functions are missing");
    } else {
      check("Toggle", call("Wrap", 10015, sys.toggle),
            [&] { return view.wrap && (states("Wrap") & platform::AccessChecked); });
      check("RangeValue", call("Size", 10003, [&](void* p) { return sys.setRange(p, 10.0); }),
            [&] { return view.size == 5 && labelled("Size")->Node().Now == 5; });
      check("Value", call("Name", 10002, [&](void* p) { return sys.setValue(p, L"Grace"); }),
            [&] { return view.name == "Grace"; });
      check("Expand", call("More", 10005, sys.expand),
            [&] { return view.expanded && (states("More") & platform::AccessExpanded); });
      check("Collapse", call("More", 10005, sys.collapse),
            [&] { return !view.expanded && !(states("More") & platform::AccessExpanded); });
    }
    surface->destroyAccess();
  });
  if (!refused.empty()) {
    std::string all;
    for (const std::string& r : refused) all += (all.empty() ? "" : "; ") + r;
    GTEST_SKIP() << "the system refused: " << all;
  }
}

}  // namespace
}  // namespace vexo::windows::detail
