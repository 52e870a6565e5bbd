// UI Automation providers on real windows under the system's own uiautomationcore, called
// through their method tables by slot as a client's proxy would.
#include "vexo/internal/windows/access.h"
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/otherprogram_test.h"
#include "vexo/internal/windows/tool_test.h"
#include "vexo/internal/windows/uia_calls_test.h"

#include <atomic>
#include <thread>

#include <fmt/format.h>

namespace vexo::windows::detail {
namespace {

using platform::AccessNode;
using platform::SurfaceEventKind;
using uia::Slot;

constexpr LPARAM kUiaRootObjectId = -25;
constexpr int kButtonControlType = 50000;
constexpr int kTextPattern = 10014;

std::string text(BSTR b) {
  std::string s = fromUnits(b, SysStringLen(b));
  SysFreeString(b);
  return s;
}

AccessNode node(uint64_t id, int64_t parent, platform::AccessRole role, std::string label = {}) {
  AccessNode n;
  n.ID = id;
  n.Parent = parent;
  n.Role = role;
  n.Label = std::move(label);
  n.Bounds = {static_cast<double>(id) * 10, 5, 10, 10};
  return n;
}

// A known view: a button, a check box, a slider, a field with a value, a list with a chosen
// item, a disabled button and a password field.
platform::AccessTree knownView() {
  platform::AccessTree t;
  t.Nodes.push_back(node(1, -1, 12, "Form"));
  t.Nodes.push_back(node(2, 0, 2, "Save"));
  t.Nodes.back().Actions = platform::AccessInvoke | platform::AccessFocus;
  t.Nodes.push_back(node(3, 0, 4, "Wrap"));
  t.Nodes.back().States = platform::AccessChecked;
  t.Nodes.back().Actions = platform::AccessInvoke;
  t.Nodes.push_back(node(4, 0, 7, "Size"));
  t.Nodes.back().Min = 0, t.Nodes.back().Max = 10, t.Nodes.back().Now = 4;
  t.Nodes.back().Actions = platform::AccessIncrement | platform::AccessDecrement;
  t.Nodes.push_back(node(5, 0, 9, "Name"));
  t.Nodes.back().Value = "Ada 😀 Lovelace";
  t.Nodes.back().SelStart = t.Nodes.back().SelEnd = 3;
  t.Nodes.back().Actions = platform::AccessSetValue;
  t.Nodes.push_back(node(6, 0, 11, "Files"));
  t.Nodes.back().States = platform::AccessSelectable;
  t.Nodes.push_back(node(7, 5, 27, "a.txt"));
  t.Nodes.back().States = platform::AccessSelectable | platform::AccessChecked;
  t.Nodes.push_back(node(8, 0, 2, "Delete"));
  t.Nodes.back().States = platform::AccessDisabled;
  t.Nodes.back().Actions = platform::AccessInvoke;
  t.Nodes.push_back(node(9, 0, 9, "Password"));
  t.Nodes.back().States = platform::AccessPassword;
  t.Nodes.back().Value = "secret";
  t.Focus = 5;
  return t;
}

class AccessTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    opened = open();
    ASSERT_TRUE(opened.window);
    surface = &surfaceOf(*opened.window);
    view = std::make_shared<platform::AccessTree>(knownView());
    opened.handler->OnSurfaceEvent = [this](const platform::SurfaceEvent& ev) {
      if (ev.Kind == SurfaceEventKind::AccessConnected) surface->UpdateAccessibility(view);
      if (ev.Kind == SurfaceEventKind::AccessAction) actions.push_back(ev);
      return true;
    };
  }
  void TearDown() override {
    AccessTree::clientsListening() = [] { return false; };
    WinTest::TearDown();
  }
  void* element(uint64_t id, Slot slot = Slot::Simple) {
    uia::Element* e = surface->accessRoot().Find(id);
    return e == nullptr ? nullptr : e->Iface(slot);
  }

  Opened opened;
  Surface* surface = nullptr;
  std::shared_ptr<platform::AccessTree> view;
  std::vector<platform::SurfaceEvent> actions;
};

TEST_F(AccessTest, TheSystemGetsTheRootAndTheFirstListQuietly) {
  const LRESULT r = SendMessageW(surface->hwnd, WM_GETOBJECT, 0, kUiaRootObjectId);
  EXPECT_NE(r, 0);
  ASSERT_NE(surface->access(), nullptr);
  EXPECT_EQ(surface->access()->Order().size(), knownView().Nodes.size());
  // Another negative object is not ours.
  surface->destroyAccess();
  EXPECT_EQ(SendMessageW(surface->hwnd, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CARET)), 0);
  EXPECT_EQ(surface->access(), nullptr);
}

TEST_F(AccessTest, InterfacesPropertiesAndNavigation) {
  void* root = surface->accessRoot().Root().Iface(Slot::Simple);
  VARIANT v;
  ASSERT_EQ(vtableCall(root, 5, uia::id::NameProperty, &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  void* rootOfRoot = queryFor(root, Slot::FragmentRoot);
  EXPECT_NE(rootOfRoot, nullptr);
  releaseRef(rootOfRoot);

  void* save = element(2);
  ASSERT_EQ(vtableCall(save, 5, uia::id::NameProperty, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(text(v.bstrVal), "Save");
  ASSERT_EQ(vtableCall(save, 5, uia::id::ControlTypeProperty, &v), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, kButtonControlType);
  int options = 0;
  EXPECT_EQ(vtableCall(save, 3, &options), S_OK);
  EXPECT_EQ(options, 0x21);
  EXPECT_EQ(queryFor(save, Slot::FragmentRoot), nullptr);
  EXPECT_EQ(queryFor(save, Slot::HwndOverride), nullptr);
  void* invoke = queryFor(save, Slot::Invoke);
  ASSERT_NE(invoke, nullptr);
  releaseRef(invoke);
  void* box = element(3);
  EXPECT_EQ(queryFor(box, Slot::Invoke), nullptr);
  void* toggle = queryFor(box, Slot::Toggle);
  ASSERT_NE(toggle, nullptr);
  int state = -1;
  EXPECT_EQ(vtableCall(toggle, 4, &state), S_OK);
  EXPECT_EQ(state, 1);
  releaseRef(toggle);
  void* pattern = reinterpret_cast<void*>(1);
  ASSERT_EQ(vtableCall(save, 4, kTextPattern, &pattern), S_OK);
  EXPECT_EQ(pattern, nullptr);

  void* frag = element(3, Slot::Fragment);
  void* to = nullptr;
  ASSERT_EQ(vtableCall(frag, 3, 2 /* previous sibling */, &to), S_OK);
  EXPECT_EQ(to, element(2, Slot::Fragment));
  releaseRef(to);
  ASSERT_EQ(vtableCall(frag, 3, 0 /* parent */, &to), S_OK);
  EXPECT_EQ(to, element(1, Slot::Fragment));
  void* up = nullptr;
  ASSERT_EQ(vtableCall(to, 3, 0, &up), S_OK);
  EXPECT_EQ(up, surface->accessRoot().Root().Iface(Slot::Fragment));
  releaseRef(up);
  releaseRef(to);
  SAFEARRAY* rid = nullptr;
  ASSERT_EQ(vtableCall(frag, 4, &rid), S_OK);
  ASSERT_NE(rid, nullptr);
  LONG i = 1, value = 0;
  SafeArrayGetElement(rid, &i, &value);
  EXPECT_EQ(value, 3);
  SafeArrayDestroy(rid);

  // The focus, and the element under a point: later nodes win.
  void* fromPoint = nullptr;
  auto [origin, scale] = surface->accessOrigin();
  auto* rootFrag = surface->accessRoot().Root().Iface(Slot::FragmentRoot);
  ASSERT_EQ(vtableCall(rootFrag, 3, origin.x + 31 * scale, origin.y + 6 * scale, &fromPoint), S_OK);
  EXPECT_EQ(fromPoint, element(3, Slot::Fragment));
  releaseRef(fromPoint);
  void* focus = nullptr;
  ASSERT_EQ(vtableCall(rootFrag, 4, &focus), S_OK);
  EXPECT_EQ(focus, element(5, Slot::Fragment));
  releaseRef(focus);

  // A password field offers a value but no text.
  EXPECT_EQ(queryFor(element(9), Slot::Text), nullptr);
  VARIANT password;
  ASSERT_EQ(vtableCall(element(9), 5, uia::id::IsPasswordProperty, &password), S_OK);
  EXPECT_EQ(password.boolVal, VARIANT_TRUE);
}

TEST_F(AccessTest, ActionsReachTheEngine) {
  void* invoke = queryFor(element(2), Slot::Invoke);
  ASSERT_EQ(vtableCall(invoke, 3), S_OK);
  releaseRef(invoke);
  void* disabled = queryFor(element(8), Slot::Invoke);
  EXPECT_EQ(vtableCall(disabled, 3), kElementNotEnabled);
  releaseRef(disabled);
  void* range = queryFor(element(4), Slot::RangeValue);
  EXPECT_EQ(vtableCall(range, 3, 9.5), S_OK);
  EXPECT_EQ(vtableCall(range, 3, 4.0), S_OK);  // already there: nothing
  double now = 0;
  EXPECT_EQ(vtableCall(range, 4, &now), S_OK);
  EXPECT_EQ(now, 4);
  releaseRef(range);
  void* value = queryFor(element(5), Slot::Value);
  EXPECT_EQ(vtableCall(value, 3, L"Grace"), S_OK);
  releaseRef(value);
  void* item = queryFor(element(7), Slot::SelectionItem);
  EXPECT_EQ(vtableCall(item, 3), S_OK);  // already chosen: nothing
  EXPECT_EQ(vtableCall(item, 5), kInvalidOperation);
  releaseRef(item);
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].ID, 2u);
  EXPECT_EQ(actions[0].Action, platform::AccessActionKind::Invoke);
  EXPECT_EQ(actions[1].Action, platform::AccessActionKind::Increment);
  EXPECT_EQ(actions[2].Action, platform::AccessActionKind::SetValue);
  EXPECT_EQ(actions[2].Text, "Grace");
}

TEST_F(AccessTest, TextPatternAndRanges) {
  void* textProvider = queryFor(element(5), Slot::Text);
  ASSERT_NE(textProvider, nullptr);
  void* doc = nullptr;
  ASSERT_EQ(vtableCall(textProvider, 7, &doc), S_OK);
  BSTR got = nullptr;
  ASSERT_EQ(vtableCall(doc, 12, -1, &got), S_OK);
  EXPECT_EQ(text(got), "Ada 😀 Lovelace");
  ASSERT_EQ(vtableCall(doc, 12, 5, &got), S_OK);  // cuts the pair in half
  EXPECT_EQ(text(got), "Ada \uFFFD");
  void* found = nullptr;
  BSTR needle = SysAllocString(L"LOVE");
  ASSERT_EQ(vtableCall(doc, 8, needle, FALSE, TRUE, &found), S_OK);
  SysFreeString(needle);
  ASSERT_NE(found, nullptr);
  int cmp = 0;
  EXPECT_EQ(vtableCall(found, 5, 0, doc, 0, &cmp), S_OK);
  EXPECT_GT(cmp, 0);
  int foreign[4] = {};
  EXPECT_EQ(vtableCall(found, 5, 0, static_cast<void*>(foreign), 0, &cmp), E_INVALIDARG);
  int moved = 0;
  ASSERT_EQ(vtableCall(found, 13, 2 /* word */, -1, &moved), S_OK);
  EXPECT_EQ(moved, -1);
  ASSERT_EQ(vtableCall(found, 12, -1, &got), S_OK);
  EXPECT_EQ(text(got), "😀 ");
  SAFEARRAY* selection = nullptr;
  ASSERT_EQ(vtableCall(textProvider, 3, &selection), S_OK);
  IUnknown* caret = nullptr;
  LONG at = 0;
  SafeArrayGetElement(selection, &at, &caret);
  ASSERT_EQ(vtableCall(caret, 12, -1, &got), S_OK);
  EXPECT_EQ(text(got), "");
  caret->Release();
  SafeArrayDestroy(selection);
  ASSERT_EQ(vtableCall(found, 16), S_OK);  // Select sends the range
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Action, platform::AccessActionKind::SetSelection);
  EXPECT_EQ(actions[0].From, 4);
  EXPECT_EQ(actions[0].To, 6);
  releaseRef(found);
  releaseRef(doc);
  releaseRef(textProvider);
}

// A client holding elements and ranges across updates and the window's end gets "not
// available" from them, never freed memory, and every count reaches zero when it lets go.
TEST_F(AccessTest, ClientReferencesOutliveNodesAndTheWindow) {
  const int64_t before = uia::registry::Count();
  surface->accessRoot();
  void* textProvider = queryFor(element(5), Slot::Text);
  void* doc = nullptr;
  ASSERT_EQ(vtableCall(textProvider, 7, &doc), S_OK);
  void* name = element(2);
  vtableCall<ULONG>(name, 1);
  view = std::make_shared<platform::AccessTree>();
  surface->UpdateAccessibility(view);
  VARIANT v;
  EXPECT_EQ(vtableCall(name, 5, uia::id::NameProperty, &v), kElementNotAvailable);
  BSTR got = nullptr;
  EXPECT_EQ(vtableCall(doc, 12, -1, &got), kElementNotAvailable);
  EXPECT_EQ(got, nullptr);
  opened.window->Close();
  ASSERT_TRUE(pump([&] { return surface == nullptr || !IsWindow(opened.window->hwnd); }));
  releaseRef(doc);
  releaseRef(textProvider);
  releaseRef(name);
  EXPECT_EQ(uia::registry::Count(), before);
}

// With a client listening, changes reach the system's event functions.
TEST_F(AccessTest, EventsGoToTheSystem) {
  static std::vector<int> raised;
  raised.clear();
  UiaFunctions saved = uiaFunctions();
  uiaFunctions().RaiseAutomationEvent = [](void*, int id) -> HRESULT {
    raised.push_back(id);
    return S_OK;
  };
  uiaFunctions().RaiseAutomationPropertyChangedEvent = [](void*, int id, VARIANT, VARIANT) -> HRESULT {
    raised.push_back(id);
    return S_OK;
  };
  uiaFunctions().RaiseStructureChangedEvent = [](void*, int kind, int*, int) -> HRESULT {
    raised.push_back(kind);
    return E_NOTIMPL;  // as Wine's stub answers
  };
  AccessTree::clientsListening() = [] { return true; };
  surface->accessRoot();
  EXPECT_TRUE(raised.empty());  // the first list is quiet
  platform::AccessTree next = knownView();
  next.Nodes[1].Label = "Save all";
  next.Nodes.push_back(node(10, 0, 2, "New"));
  next.Focus = 2;
  surface->UpdateAccessibility(std::make_shared<platform::AccessTree>(next));
  uiaFunctions() = saved;
  EXPECT_EQ(raised, (std::vector<int>{0 /* child added */, uia::id::NameProperty,
                                      uia::id::FocusChangedEvent}));
}

// A page the UI engine shows that is no web view of this back end (none exists yet): its node
// answers for itself, as a page element does whose web view has no automation provider.
struct pageWithoutProvider final : headless::PageModel, platform::WebView {
  void Close() override {}
  void Focus() override { ++focused; }
  void SetBackgroundColor(platform::Color) override {}
  void TabInto(bool) override {}
  int focused = 0;
};

TEST_F(AccessTest, PageElementsAnswerForThemselves) {
  auto page = std::make_shared<pageWithoutProvider>();
  platform::AccessTree withPage = knownView();
  withPage.Nodes.push_back(node(10, 0, 0, "Help page"));
  withPage.Nodes.back().WebView = page;
  view = std::make_shared<platform::AccessTree>(withPage);
  void* root = surface->accessRoot().Root().Iface(Slot::Simple);
  void* pageElement = element(10);
  ASSERT_NE(pageElement, nullptr);

  int options = 0;
  EXPECT_EQ(vtableCall(pageElement, 3, &options), S_OK);
  EXPECT_EQ(options, 0x21);
  VARIANT v;
  ASSERT_EQ(vtableCall(pageElement, 5, uia::id::NameProperty, &v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(text(v.bstrVal), "Help page");
  void* pattern = reinterpret_cast<void*>(1);
  EXPECT_EQ(vtableCall(pageElement, 4, kTextPattern, &pattern), S_OK);
  EXPECT_EQ(pattern, nullptr);
  void* host = reinterpret_cast<void*>(1);
  EXPECT_EQ(vtableCall(pageElement, 6, &host), S_OK);
  EXPECT_EQ(host, nullptr);
  // Its own runtime identifier, as any node has.
  SAFEARRAY* rid = nullptr;
  ASSERT_EQ(vtableCall(element(10, Slot::Fragment), 4, &rid), S_OK);
  ASSERT_NE(rid, nullptr);
  LONG at = 1, id = 0;
  SafeArrayGetElement(rid, &at, &id);
  EXPECT_EQ(id, 10);
  SafeArrayDestroy(rid);
  // Focus stays with the surface: the page is not asked.
  EXPECT_EQ(vtableCall(element(10, Slot::Fragment), 7), S_OK);
  EXPECT_EQ(page->focused, 0);
  EXPECT_TRUE(actions.empty());
  // No window is a page's: the root overrides none, the surface's own included.
  void* overrides = queryFor(root, Slot::HwndOverride);
  ASSERT_NE(overrides, nullptr);
  for (HWND h : {surface->hwnd, opened.window->hwnd}) {
    void* provider = reinterpret_cast<void*>(1);
    EXPECT_EQ(vtableCall(overrides, 3, h, &provider), S_OK);
    EXPECT_EQ(provider, nullptr);
  }
  releaseRef(overrides);
}

}  // namespace
}  // namespace vexo::windows::detail

namespace vexo::windows::detail {
namespace {

struct uiaCondition {
  int ConditionType;  // 0: true
};
struct uiaCacheRequest {
  uiaCondition* ViewCondition;
  int Scope;  // 1 the element, 7 its subtree
  int* Properties;
  int PropertyCount;
  int* Patterns;
  int PatternCount;
  int Mode;  // 1: full
};

// What a client of the system's UI Automation reads, on a thread of its own: the UI thread
// keeps answering messages meanwhile, as it would for a screen reader in another process.
// Wine 8 answers a node for the window and a cache of that element holding the node alone (no
// property columns); a cache of its children or subtree is not implemented there (E_NOTIMPL),
// and UiaNavigate never returns (Wine's provider thread calls back into the window's thread
// while that thread waits for it), so the subtree is compared only where the system gives it.
TEST_F(AccessTest, AClientOfTheSystemReadsTheTree) {
  surface->accessRoot();
  HWND hwnd = surface->hwnd;
  std::atomic<bool> done = false;
  HRESULT fromHandle = E_FAIL, element = E_FAIL, subtree = E_FAIL;
  std::vector<std::string> names;
  std::thread client([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const wchar_t* dll = L"uiautomationcore.dll";
    auto nodeFromHandle = bind<HRESULT(WINAPI*)(HWND, void**)>(dll, "UiaNodeFromHandle");
    auto updatedCache = bind<HRESULT(WINAPI*)(void*, uiaCacheRequest*, int, void*, SAFEARRAY**, BSTR*)>(
        dll, "UiaGetUpdatedCache");
    auto nodeRelease = bind<BOOL(WINAPI*)(void*)>(dll, "UiaNodeRelease");
    void* node = nullptr;
    if (nodeFromHandle != nullptr && updatedCache != nullptr) fromHandle = nodeFromHandle(hwnd, &node);
    if (!failed(fromHandle)) {
      uiaCondition all{0};
      int properties[] = {uia::id::NameProperty};
      for (int scope : {1, 7}) {
        uiaCacheRequest request{&all, scope, properties, 1, nullptr, 0, 1};
        SAFEARRAY* data = nullptr;
        BSTR shape = nullptr;
        HRESULT hr = updatedCache(node, &request, 0, nullptr, &data, &shape);
        (scope == 1 ? element : subtree) = hr;
        if (!failed(hr) && data != nullptr && scope == 7) {
          LONG first = 0, last = -1;
          SafeArrayGetLBound(data, 1, &first);
          SafeArrayGetUBound(data, 1, &last);
          for (LONG i = first; i <= last; ++i) {
            LONG at[2] = {i, 1};
            VARIANT v;
            VariantInit(&v);
            SafeArrayGetElement(data, at, &v);
            if (v.vt == VT_BSTR) names.push_back(fromUnits(v.bstrVal, SysStringLen(v.bstrVal)));
            VariantClear(&v);
          }
        }
        if (data != nullptr) SafeArrayDestroy(data);
        SysFreeString(shape);
      }
      if (nodeRelease != nullptr) nodeRelease(node);
    }
    CoUninitialize();
    done = true;
  });
  const bool finished = pump([&] { return done.load(); });
  client.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(fromHandle, S_OK);
  EXPECT_EQ(element, S_OK);
  if (subtree == static_cast<HRESULT>(0x80004001)) return;  // not implemented by the system
  ASSERT_EQ(subtree, S_OK);
  for (const AccessNode& n : knownView().Nodes) {
    EXPECT_NE(std::find(names.begin(), names.end(), n.Label), names.end()) << n.Label;
  }
}

// What the client in another process (uiaclient) answered: each call's result, the rows of
// the elements it gave (uiaclient's properties, in its order), and the call that did not return.
struct clientAnswers {
  std::map<std::string, HRESULT> results;  // "node", "cache 1", "cache 7", "find", "navigate"
  std::map<std::string, int> columns;  // of each cache: the node and each property it gave
  // Of each call; "property" holds the node's properties read one by one.
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  std::string timeout;
};

clientAnswers readClientAnswers(const std::string& text) {
  clientAnswers a;
  std::string call;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == line.npos ? line.npos : tab - at));
      if (tab == line.npos) break;
      at = tab + 1;
    }
    if (f[0] == "row") {
      a.rows[call].emplace_back(f.begin() + 1, f.end());
    } else if (f[0] == "property") {
      a.rows["property"].emplace_back(f.begin() + 1, f.end());
    } else if (f[0] == "timeout" && f.size() == 2) {
      a.timeout = f[1];
    } else if (f.size() >= 2) {
      const bool cache = f[0] == "cache" && f.size() == 4;
      call = cache ? "cache " + f[1] : f[0];
      const auto hr = static_cast<HRESULT>(std::stoul(f[cache ? 2 : 1], nullptr, 16));
      if (cache) a.columns[call] = std::stoi(f[3]);
      // Navigation answers once a step: its first failure stands.
      if (!a.results.contains(call) || SUCCEEDED(a.results[call])) a.results[call] = hr;
    }
  }
  return a;
}

// The row a client reads for an element, in uiaclient's order: name, control type, automation
// id, rectangle, focusable, focused, enabled, password, then the value, toggle state,
// expand-collapse state and range value of the patterns the element has ("-" where it has none).
std::vector<std::string> expectedClientRow(uia::Element& e, bool focused) {
  const AccessNode& n = e.Node();
  auto cell = [](const uia::Value& v) -> std::string {
    if (auto* b = std::get_if<bool>(&v)) return *b ? "b:1" : "b:0";
    if (auto* i = std::get_if<int32_t>(&v)) return fmt::format("i:{}", *i);
    if (auto* d = std::get_if<double>(&v)) return fmt::format("d:{:g}", *d);
    if (auto* s = std::get_if<std::string>(&v)) return "s:" + *s;
    return "-";
  };
  auto property = [&](int32_t id) { return cell(uia::Property(n, id, focused)); };
  auto r = screenRect(e);
  auto ofPattern = [&](Slot slot, uia::Value v) { return uia::Supports(n, slot) ? cell(v) : "-"; };
  return {property(uia::id::NameProperty),
          property(uia::id::ControlTypeProperty),
          "-",
          fmt::format("r:{:g},{:g},{:g},{:g}", r[0], r[1], r[2], r[3]),
          property(uia::id::IsKeyboardFocusableProperty),
          property(uia::id::HasKeyboardFocusProperty),
          property(uia::id::IsEnabledProperty),
          property(uia::id::IsPasswordProperty),
          ofPattern(Slot::Value, n.Value),
          ofPattern(Slot::Toggle, uia::ToggleState(n)),
          ofPattern(Slot::ExpandCollapse, uia::ExpandCollapseState(n)),
          ofPattern(Slot::RangeValue, uia::RangeValue(n))};
}

// A screen reader's view from another process: the system's node of the surface window, then
// the cached properties of the element and of its subtree, compared with the known view. Where
// the system gives no subtree (Wine 8), its answers are reported and the in-process tests above,
// which make the same calls through the method tables, carry the checks.
TEST_F(AccessTest, AClientInAnotherProcessReadsTheTree) {
  surface->accessRoot();
  const std::string out = tempFile("uiaclient");
  std::vector<std::string> args = {
      out, fmt::format("{:x}", reinterpret_cast<uintptr_t>(surface->hwnd))};
  // Wine 8 deadlocks this program when a client walks the tree: not asked there.
  if (!underWine()) args.push_back("walk");
  HANDLE p = startBeside(L"uiaclient.exe", args);
  ASSERT_NE(p, nullptr);
  const bool ended = pumpUntil(*backend, [&] { return WaitForSingleObject(p, 0) == WAIT_OBJECT_0; },
                               std::chrono::seconds(30));
  if (!ended) TerminateProcess(p, 99);
  DWORD code = 0;
  GetExitCodeProcess(p, &code);
  CloseHandle(p);
  ASSERT_TRUE(ended);
  ASSERT_EQ(code, 0u);
  clientAnswers got = readClientAnswers(slurp(out));
  DeleteFileW(u16(out).c_str());
  ASSERT_EQ(got.results["node"], S_OK);
  ASSERT_EQ(got.results["cache 1"], S_OK);
  ASSERT_EQ(got.rows["property"].size(), 1u);

  constexpr int kColumns = 13;  // the node and uiaclient's twelve properties
  std::vector<std::vector<std::string>> rows;
  if (got.columns["cache 7"] == kColumns) rows = got.rows["cache 7"];
  for (const char* call : {"find", "navigate"})
    if (rows.size() <= 1 && got.rows[call].size() > 1) rows = got.rows[call];
  if (rows.empty()) {
    std::string root;
    for (const std::string& v : got.rows["property"][0]) root += " " + v;
    GTEST_SKIP() << fmt::format(
        "the system gave no element under the window. The cache of the window's element held {} "
        "of {} columns, that of its subtree failed with {:08x}; the element's properties one by "
        "one:{}; {}",
        got.columns["cache 1"], kColumns, static_cast<uint32_t>(got.results["cache 7"]), root,
        underWine() ? "UiaFind and UiaNavigate are not called under Wine, which deadlocks this "
                      "program on them"
                    : fmt::format("find {:08x}, navigate {:08x}{}",
                                  static_cast<uint32_t>(got.results["find"]),
                                  static_cast<uint32_t>(got.results["navigate"]),
                                  got.timeout.empty() ? "" : ", " + got.timeout + " hung"));
  }
  AccessTree& tree = surface->accessRoot();
  for (uia::Element* e : tree.Order()) {
    const std::vector<std::string> want = expectedClientRow(*e, e->Node().ID == tree.Focus());
    auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[0] == want[0]; });
    ASSERT_NE(row, rows.end()) << e->Node().Label;
    ASSERT_EQ(row->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // The system may answer for an empty property with its "not supported" value or with
      // the property's default, an empty text.
      if (want[i] == "-" && ((*row)[i] == "u" || (*row)[i] == "s:")) continue;
      EXPECT_EQ((*row)[i], want[i]) << e->Node().Label << ", property " << i;
    }
  }
}

}  // namespace
}  // namespace vexo::windows::detail
