// UI Automation providers of a surface's accessibility tree.
//
// Sections: the system's functions and identifiers; values and helpers; the tree and its
// events; the method tables of the twelve element interfaces other than the text pattern.
#include "vexo/internal/windows/access.h"

#include <cmath>

#include "vexo/internal/webview2/com_windows.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

using platform::AccessActionKind;
using uia::Element;
using uia::Slot;

// ===== The system's functions and identifiers =====

UiaFunctions& uiaFunctions() {
  // The table is filled on the first call and handed out as a mutable reference, so an entry
  // replaced later takes effect for callers that read it afterwards. An entry whose function the
  // system lacks is null, which is why callers in this file test an entry before they call it.
  static UiaFunctions f = [] {
    UiaFunctions u;
    const wchar_t* dll = L"uiautomationcore.dll";
    u.ReturnRawElementProvider =
        bind<decltype(u.ReturnRawElementProvider)>(dll, "UiaReturnRawElementProvider");
    u.HostProviderFromHwnd = bind<decltype(u.HostProviderFromHwnd)>(dll, "UiaHostProviderFromHwnd");
    u.RaiseAutomationEvent = bind<decltype(u.RaiseAutomationEvent)>(dll, "UiaRaiseAutomationEvent");
    u.RaiseAutomationPropertyChangedEvent =
        bind<decltype(u.RaiseAutomationPropertyChangedEvent)>(
            dll, "UiaRaiseAutomationPropertyChangedEvent");
    u.RaiseStructureChangedEvent =
        bind<decltype(u.RaiseStructureChangedEvent)>(dll, "UiaRaiseStructureChangedEvent");
    u.ClientsAreListening = bind<decltype(u.ClientsAreListening)>(dll, "UiaClientsAreListening");
    u.DisconnectProvider = bind<decltype(u.DisconnectProvider)>(dll, "UiaDisconnectProvider");
    u.GetReservedNotSupportedValue =
        bind<decltype(u.GetReservedNotSupportedValue)>(dll, "UiaGetReservedNotSupportedValue");
    u.GetReservedMixedAttributeValue =
        bind<decltype(u.GetReservedMixedAttributeValue)>(dll, "UiaGetReservedMixedAttributeValue");
    return u;
  }();
  return f;
}

// The slot's number is the index into the array, so the order here has to follow the Slot
// enumeration and match the order in elementTables(). If the two lists disagreed, elementQuery
// would answer an identifier with another interface's method table, and nothing in the types would
// catch it.
const GUID& slotIID(Slot slot) {
  // The published identifiers, by slot.
  static const std::array<GUID, uia::kSlots> ids = {
      guid("d6dd68d1-86fd-4332-8666-9abedea2d24c"),  // IRawElementProviderSimple
      guid("f7063da8-8359-439c-9297-bbc5299a7d87"),  // IRawElementProviderFragment
      guid("620ce2a5-ab8f-40a9-86cb-de3c75599b58"),  // IRawElementProviderFragmentRoot
      guid("54fcb24b-e18e-47a2-b4d3-eccbe77599a2"),  // IInvokeProvider
      guid("56d00bd0-c4f4-433c-a836-1a52a57e0892"),  // IToggleProvider
      guid("2acad808-b2d4-452d-a407-91ff1ad167b2"),  // ISelectionItemProvider
      guid("36dc7aef-33e6-4691-afe1-2be7274b3d33"),  // IRangeValueProvider
      guid("c7935180-6fb3-4201-b174-7df73adbf64a"),  // IValueProvider
      guid("d847d3a5-cab0-4a98-8c32-ecb45c59ad24"),  // IExpandCollapseProvider
      guid("fb8b03af-3bdf-48d4-bd36-1a65793be168"),  // ISelectionProvider
      guid("2360c714-4bf1-4b26-ba65-9b21316127eb"),  // IScrollItemProvider
      guid("1d5df27c-8947-4425-b8d9-79787bb460b8"),  // IRawElementProviderHwndOverride
      guid("3589c92c-63f3-4367-99bb-ada653b77cf2"),  // ITextProvider
  };
  return ids[static_cast<size_t>(slot)];
}

const GUID& textRangeIID() {
  static const GUID id = guid("5347ad7b-c355-46f8-aff5-909033582f63");
  return id;
}

// ===== Values and helpers =====

BSTR bstr(std::string_view utf8) {
  // The length is passed explicitly, so a text with embedded null characters keeps its full
  // length, and an empty text becomes an allocated BSTR of length zero instead of a null pointer.
  // The caller owns the result.
  std::wstring w = u16(utf8);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

namespace {

// A missing function and a failing one both come back as null, so toVariant has one case to
// handle. On success the caller holds the reference the system function gave out.
IUnknown* reservedUiaValue(HRESULT(WINAPI* get)(IUnknown**)) {
  IUnknown* p = nullptr;
  if (get == nullptr || failed(get(&p))) return nullptr;
  return p;
}

}  // namespace

// The old content of out is overwritten without being released, so a caller that reuses a VARIANT
// must clear it first. Afterwards out owns its string or interface pointer, and VariantClear frees
// it.
void toVariant(const uia::Value& v, VARIANT* out) {
  VariantInit(out);
  if (auto* b = std::get_if<bool>(&v)) {
    out->vt = VT_BOOL;
    // VARIANT_TRUE is -1 (all bits set), not 1, so the C++ bool can't be assigned directly.
    out->boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (auto* i = std::get_if<int32_t>(&v)) {
    out->vt = VT_I4;
    out->lVal = *i;
  } else if (auto* d = std::get_if<double>(&v)) {
    out->vt = VT_R8;
    out->dblVal = *d;
  } else if (auto* s = std::get_if<std::string>(&v)) {
    out->vt = VT_BSTR;
    out->bstrVal = bstr(*s);
  } else if (std::holds_alternative<uia::NotSupported>(v) || std::holds_alternative<uia::Mixed>(v)) {
    UiaFunctions& f = uiaFunctions();
    IUnknown* p = reservedUiaValue(std::holds_alternative<uia::Mixed>(v) ? f.GetReservedMixedAttributeValue
                                                                 : f.GetReservedNotSupportedValue);
    // If the system can't supply the reserved object, the variant stays VT_EMPTY as VariantInit
    // left it, and the caller gets no error.
    if (p != nullptr) {
      out->vt = VT_UNKNOWN;
      out->punkVal = p;
    }
  }
}

// The cast is unchecked: it relies on the owner of each element passed here being an AccessTree. A
// null owner stays null through the cast, and callers use that to recognise an element without a
// tree.
AccessTree* treeOf(Element& e) { return static_cast<AccessTree*>(e.Owner()); }

// Bounds are scaled first and then shifted by the origin, because the origin is already in pixels.
// With scale 1.5 and origin (100, 200), bounds of X 10, Y 20, W 40, H 8 give {115, 230, 60, 12}.
// Without a tree the result is four zeros.
std::array<double, 4> screenRect(Element& e) {
  AccessTree* t = treeOf(e);
  if (t == nullptr) return {};
  auto [origin, scale] = t->host.accessOrigin();
  const platform::RectF& b = e.Node().Bounds;
  return {b.X * scale + origin.x, b.Y * scale + origin.y, b.W * scale, b.H * scale};
}

// The pattern methods that change something end here. S_OK means that the event was handed to the
// host; it doesn't tell whether the control has changed yet. The dead check comes before the node
// is read, and a disabled node is refused before any event is built, whatever the action.
HRESULT act(Element& e, AccessActionKind kind, std::string text, int64_t from, int64_t to) {
  AccessTree* t = treeOf(e);
  if (e.Dead() || t == nullptr) return kElementNotAvailable;
  if ((e.Node().States & platform::AccessDisabled) != 0) return kElementNotEnabled;
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::AccessAction;
  ev.ID = e.Node().ID;
  ev.Action = kind;
  ev.Text = std::move(text);
  ev.From = from;
  ev.To = to;
  t->host.accessAction(std::move(ev));
  return S_OK;
}

// ===== The tree and its events =====

AccessTree::AccessTree(AccessHost& h) : uia::Tree(*this, elementTables()), host(h) {}

// The elements must hear of their disconnection while this object is whole.
AccessTree::~AccessTree() { Destroy(); }

// The default looks the system function up again on each call, so an entry replaced in
// uiaFunctions() is honoured here too. A missing function counts as nobody listening. The returned
// reference is to one function for the whole process, so assigning to it affects every tree.
std::function<bool()>& AccessTree::clientsListening() {
  static std::function<bool()> f = [] {
    auto listening = uiaFunctions().ClientsAreListening;
    return listening != nullptr && listening() != FALSE;
  };
  return f;
}

bool AccessTree::ClientsListening() { return clientsListening()(); }

void AccessTree::StructureChanged(Element& e, uia::StructureChange change,
                                  std::span<const int32_t> runtimeID) {
  auto raise = uiaFunctions().RaiseStructureChangedEvent;
  if (raise == nullptr) return;
  // The system function takes a non-const int pointer, so the identifier is copied to a local
  // buffer. The buffer has room for three numbers and the copy has no bounds check: runtimeID must
  // not be longer than that. An empty one is passed on as a null pointer with length 0.
  std::array<int, 3> rid{};
  std::copy(runtimeID.begin(), runtimeID.end(), rid.begin());
  // Wine answers with a stub's failure; nothing is to be done about it.
  (void)raise(e.Iface(Slot::Simple), static_cast<int>(change),
              runtimeID.empty() ? nullptr : rid.data(), static_cast<int>(runtimeID.size()));
}

void AccessTree::PropertyChanged(Element& e, int32_t property, const uia::Value& before,
                                 const uia::Value& after) {
  auto raise = uiaFunctions().RaiseAutomationPropertyChangedEvent;
  if (raise == nullptr) return;
  // Both variants are passed by value, which copies only the structure and not the string or
  // object it points to. Ownership therefore stays here, and both are cleared once the call has
  // returned, whether or not it succeeded.
  VARIANT a, b;
  toVariant(before, &a);
  toVariant(after, &b);
  (void)raise(e.Iface(Slot::Simple), property, a, b);
  VariantClear(&a);
  VariantClear(&b);
}

void AccessTree::Raise(Element& e, int32_t event) {
  if (auto raise = uiaFunctions().RaiseAutomationEvent) (void)raise(e.Iface(Slot::Simple), event);
}

// Focus is announced twice: as a UI Automation event and as a WinEvent for clients of the older
// accessibility interface. The WinEvent names the window's client area as a whole, not the
// element, and goes out even if the UI Automation function is missing.
void AccessTree::FocusMoved(Element& e) {
  Raise(e, uia::id::FocusChangedEvent);
  NotifyWinEvent(EVENT_OBJECT_FOCUS, host.accessWindow(), OBJID_CLIENT, CHILDID_SELF);
}

void AccessTree::Disconnected(Element& e) {
  if (auto disconnect = uiaFunctions().DisconnectProvider) (void)disconnect(e.Iface(Slot::Simple));
}

// ===== Method tables =====

// IUnknown, shared by every table.
HRESULT STDMETHODCALLTYPE elementQuery(void* iface, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  // FromIface recovers the element from whichever slot pointer the client holds, so this one
  // function can serve every table.
  Element& e = *Element::FromIface(iface);
  *out = nullptr;
  // IUnknown is answered with the Simple slot's pointer whichever interface was asked. COM clients
  // compare IUnknown pointers to tell whether two interfaces belong to one object, so returning
  // the pointer that came in would make one element look like several.
  if (IsEqualGUID(riid, IID_IUnknown)) {
    e.AddRef();
    *out = e.Iface(Slot::Simple);
    return S_OK;
  }
  // The identifier must match and the element must support that slot. A known interface that the
  // element doesn't support falls through to E_NOINTERFACE, with the out pointer already null.
  for (int s = 0; s < uia::kSlots; ++s) {
    const Slot slot = static_cast<Slot>(s);
    if (IsEqualGUID(riid, slotIID(slot)) && e.Supports(slot)) {
      e.AddRef();
      *out = e.Iface(slot);
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}
// The count belongs to the element, not to the slot: a reference taken through one interface may
// be released through another.
ULONG STDMETHODCALLTYPE elementAddRef(void* iface) {
  return static_cast<ULONG>(Element::FromIface(iface)->AddRef());
}
ULONG STDMETHODCALLTYPE elementRelease(void* iface) {
  return static_cast<ULONG>(Element::FromIface(iface)->Release());
}

// Named apart from the other files of the package, which share translation units with this one.
namespace elementMethods {

Element& self(void* iface) { return *Element::FromIface(iface); }

// The embedded page a live node element stands for: open, with a controller, on this tree's
// surface; null otherwise.
EmbeddedPage* pageOf(Element& e) {
  AccessTree* t = treeOf(e);
  // Dead() is tested before Node() is read. Null is the ordinary answer for elements without a
  // page, and the callers then answer from the element itself.
  if (e.Dead() || e.IsRoot() || t == nullptr || !e.Node().WebView) return nullptr;
  auto* page = dynamic_cast<EmbeddedPage*>(e.Node().WebView.get());
  if (!page || page->closed() || !page->place().controller) return nullptr;
  // A page belongs to a Surface's own list of views, so a tree whose host is some other AccessHost
  // has no pages at all.
  auto* surface = dynamic_cast<Surface*>(&t->host);
  if (!surface) return nullptr;
  // The match is by the address of the page's place, so a page that is open but listed by another
  // surface is not taken for this tree's.
  for (const auto& v : surface->webViews().views)
    if (v.get() == &page->place()) return page;
  return nullptr;
}

// A page element's method of IRawElementProviderSimple at a table index, answered by the
// page's own provider; nullopt when the element answers itself.
template <typename... A>
std::optional<HRESULT> pageCall(void* iface, int slot, A... args) {
  // The slot is a raw index into the method table: 0 to 2 are IUnknown, then 3 is the options, 4
  // the pattern, 5 the property and 6 the host provider, as in kSimple. An HRESULT that comes back
  // is the page's answer even if it is a failure; nullopt means that the page was never asked.
  EmbeddedPage* page = pageOf(self(iface));
  IUnknown* provider = page ? page->automationProvider() : nullptr;
  if (!provider) return std::nullopt;
  void* simple = nullptr;
  // The page hands over a plain IUnknown, whose table needn't hold the methods of
  // IRawElementProviderSimple. Indexing is valid only on the pointer that this query returns.
  if (FAILED(provider->QueryInterface(slotIID(Slot::Simple), &simple)) || !simple)
    return std::nullopt;
  using Fn = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
  // The function type is built from the types of the arguments as passed, so these must be exactly
  // the method's parameter types. An int passed where the method takes a pointer would compile and
  // break the call.
  HRESULT hr = reinterpret_cast<Fn>((*static_cast<void***>(simple))[slot])(simple, args...);
  // This balances the reference taken by QueryInterface; without it each forwarded call would leak
  // one.
  static_cast<IUnknown*>(simple)->Release();
  return hr;
}

// No element is a valid answer in UI Automation, so null gives S_OK with a null pointer. Otherwise
// the caller receives a counted reference. Supports() isn't consulted here: the slot passed must
// be one whose interface fits the method's out parameter.
template <typename T>
HRESULT give(T** out, Element* e, Slot slot) {
  if (e == nullptr) {
    *out = nullptr;
    return S_OK;
  }
  e->AddRef();
  *out = static_cast<T*>(e->Iface(slot));
  return S_OK;
}

// IRawElementProviderSimple
HRESULT STDMETHODCALLTYPE providerOptions(void* iface, int* out) {
  if (out == nullptr) return E_POINTER;
  if (auto hr = pageCall(iface, 3, out)) return *hr;
  *out = 0x1 | 0x20;  // server side, COM threading
  return S_OK;
}
HRESULT STDMETHODCALLTYPE patternProvider(void* iface, int pattern, IUnknown** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  // Only E_NOTIMPL from the page lets the element answer for itself; any other result, failures
  // included, is final. The out pointer is reset afterwards because the page's provider may have
  // written to it.
  if (auto hr = pageCall(iface, 4, pattern, out); hr && *hr != E_NOTIMPL) return *hr;
  *out = nullptr;
  std::optional<Slot> slot = uia::PatternSlot(pattern);
  // A pattern that is unknown or not supported is reported as S_OK with null, not as an error.
  if (!slot || !e.Supports(*slot)) return S_OK;
  return give(out, &e, *slot);
}
HRESULT STDMETHODCALLTYPE propertyValue(void* iface, int property, VARIANT* out) {
  if (out == nullptr) return E_POINTER;
  // Initialising comes first so that the caller gets a valid empty VARIANT on the early returns
  // too.
  VariantInit(out);
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  if (auto hr = pageCall(iface, 5, property, out); hr && *hr != E_NOTIMPL) return *hr;
  // This releases whatever the page's provider may have left before answering E_NOTIMPL. toVariant
  // starts with VariantInit, which would drop such content without freeing it.
  VariantClear(out);
  toVariant(e.Property(property), out);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE hostProvider(void* iface, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  AccessTree* t = treeOf(e);
  if (auto hr = pageCall(iface, 6, out)) return *hr;
  // Only the live root is tied to the window's own provider. Other elements answer S_OK with null,
  // which tells the system that they don't host a window.
  if (!e.IsRoot() || e.Dead() || t == nullptr) return S_OK;
  auto host = uiaFunctions().HostProviderFromHwnd;
  if (host == nullptr) return S_OK;
  return host(t->host.accessWindow(), out);
}

// IRawElementProviderFragment
HRESULT STDMETHODCALLTYPE navigate(void* iface, int direction, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  Element* to = nullptr;
  Element* parent = e.Parent();
  // Without a parent the span is empty, so the search ends at its end and both sibling directions
  // give null.
  auto siblings = parent != nullptr ? parent->Children() : std::span<Element* const>{};
  auto at = std::find(siblings.begin(), siblings.end(), &e);
  // The numbers are UI Automation's directions: parent, next sibling, previous sibling, first
  // child, last child. With siblings A, B, C and this element being B, 1 gives C and 2 gives A;
  // from C, 1 gives null because at + 1 is the end. An unknown direction also gives null with
  // S_OK.
  switch (direction) {
    case 0: to = parent; break;
    case 1: if (at != siblings.end() && at + 1 != siblings.end()) to = *(at + 1); break;
    case 2: if (at != siblings.end() && at != siblings.begin()) to = *(at - 1); break;
    case 3: if (!e.Children().empty()) to = e.Children().front(); break;
    case 4: if (!e.Children().empty()) to = e.Children().back(); break;
    default: break;
  }
  return give(reinterpret_cast<void**>(out), to, Slot::Fragment);
}
HRESULT STDMETHODCALLTYPE runtimeID(void* iface, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  if (e.IsRoot() || pageOf(e)) return S_OK;  // a page's own provider names itself
  auto rid = e.RuntimeID();
  SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 3);
  if (a == nullptr) return E_OUTOFMEMORY;
  // The array holds its own copies of the three numbers and passes to the caller, who destroys it.
  for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(a, &i, &rid[static_cast<size_t>(i)]);
  *out = a;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE boundingRectangle(void* iface, double* out) {
  if (out == nullptr) return E_POINTER;
  std::fill(out, out + 4, 0.0);
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  // The root leaves the rectangle at zero: the system takes the place of a window's root from the
  // window's host provider.
  if (e.IsRoot()) return S_OK;
  auto r = screenRect(e);
  std::copy(r.begin(), r.end(), out);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE embeddedRoots(void*, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE setFocus(void* iface) {
  Element& e = self(iface);
  AccessTree* t = treeOf(e);
  if (e.Dead() || t == nullptr) return kElementNotAvailable;
  // An embedded page takes the focus itself, so the method returns before the surface's window is
  // given the keyboard focus, which would take it away from the page.
  if (EmbeddedPage* page = pageOf(e)) {
    page->Focus();
    return S_OK;
  }
  ::SetFocus(t->host.accessWindow());
  // Window focus only brings the keyboard to the surface; the Select action then asks the engine
  // to move focus to the node. For a disabled node act() returns kElementNotEnabled, although the
  // window has already been focused.
  if (!e.IsRoot() && (e.Node().Actions & platform::AccessFocus) != 0) {
    return act(e, AccessActionKind::Select);
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE fragmentRoot(void* iface, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  AccessTree* t = treeOf(e);
  if (e.Dead() || t == nullptr) return kElementNotAvailable;
  return give(out, &t->Root(), Slot::FragmentRoot);
}

// IRawElementProviderFragmentRoot
HRESULT STDMETHODCALLTYPE elementFromPoint(void* iface, double x, double y, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  AccessTree* t = treeOf(e);
  if (e.Dead() || t == nullptr) return kElementNotAvailable;
  auto [origin, scale] = t->host.accessOrigin();
  // The point arrives in screen pixels while node bounds are unscaled, so the origin and scale go
  // along with it. A point that hits nothing gives S_OK with null.
  return give(out, t->At(x, y, origin.x, origin.y, scale), Slot::Fragment);
}
HRESULT STDMETHODCALLTYPE focusOf(void* iface, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  AccessTree* t = treeOf(e);
  if (e.Dead() || t == nullptr) return kElementNotAvailable;
  // Focus() yields an identifier, not an element. If Find knows no element for it, the client gets
  // null with S_OK.
  return give(out, t->Find(t->Focus()), Slot::Fragment);
}

// IInvokeProvider, IToggleProvider, IScrollItemProvider
HRESULT STDMETHODCALLTYPE invoke(void* iface) { return act(self(iface), AccessActionKind::Invoke); }
HRESULT STDMETHODCALLTYPE toggleState(void* iface, int* out) {
  if (out == nullptr) return E_POINTER;
  *out = uia::ToggleState(self(iface).Node());
  return S_OK;
}
HRESULT STDMETHODCALLTYPE scrollIntoView(void* iface) {
  return act(self(iface), AccessActionKind::ScrollIntoView);
}

// ISelectionItemProvider
HRESULT STDMETHODCALLTYPE selectItem(void* iface) {
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  // An item that is already selected sends nothing. Selecting is carried out by Invoke, so without
  // this check a repeated Select would activate the item again.
  if ((e.Node().States & platform::AccessChecked) != 0) return S_OK;
  return act(e, AccessActionKind::Invoke);
}
// Removing an item from the selection is refused for every element, and no event is sent.
HRESULT STDMETHODCALLTYPE unselectItem(void*) { return kInvalidOperation; }
HRESULT STDMETHODCALLTYPE isSelected(void* iface, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = (self(iface).Node().States & platform::AccessChecked) != 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE selectionContainer(void* iface, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  return give(out, e.Container(), Slot::Simple);
}

// IRangeValueProvider
HRESULT STDMETHODCALLTYPE setRangeValue(void* iface, double value) {
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  // One action bit stands for both directions, and rangeReadOnly tests the same bit, so a control
  // that reports itself read-only is also one that refuses here.
  if ((e.Node().Actions & platform::AccessIncrement) == 0) return kInvalidOperation;
  // One step toward the value: the engine moves a control by its own steps.
  if (value > e.Node().Now) return act(e, AccessActionKind::Increment);
  // The requested number itself is never sent. With Now at 5, asking for 6 or for 9 sends the same
  // single Increment, and a client that wants to get further must call again. An equal value, or a
  // NaN, for which both comparisons are false, sends nothing and returns S_OK.
  if (value < e.Node().Now) return act(e, AccessActionKind::Decrement);
  return S_OK;
}
// The getter is a template argument, so each instantiation is a separate function with its own
// address, as a method table needs. One body thus serves the five numeric properties of the range.
template <double (*F)(const platform::AccessNode&)>
HRESULT STDMETHODCALLTYPE rangeNumber(void* iface, double* out) {
  if (out == nullptr) return E_POINTER;
  *out = F(self(iface).Node());
  return S_OK;
}
// The template takes functions, not data members, so the two limits need these small wrappers.
double maxOf(const platform::AccessNode& n) { return n.Max; }
double minOf(const platform::AccessNode& n) { return n.Min; }
HRESULT STDMETHODCALLTYPE rangeReadOnly(void* iface, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = (self(iface).Node().Actions & platform::AccessIncrement) == 0;
  return S_OK;
}

// IValueProvider
HRESULT STDMETHODCALLTYPE setValue(void* iface, const wchar_t* text) {
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  // This is the same bit that valueReadOnly reports, so the two answers agree. It is checked
  // before the text is converted.
  if ((e.Node().Actions & platform::AccessSetValue) == 0) return kInvalidOperation;
  return act(e, AccessActionKind::SetValue, wstr(text));
}
HRESULT STDMETHODCALLTYPE valueOf(void* iface, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = bstr(self(iface).Node().Value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE valueReadOnly(void* iface, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = (self(iface).Node().Actions & platform::AccessSetValue) == 0;
  return S_OK;
}

// IExpandCollapseProvider
HRESULT expandOrCollapse(Element& e, bool expand) {
  if (e.Dead()) return kElementNotAvailable;
  const bool expanded = (e.Node().States & platform::AccessExpanded) != 0;
  // Asking for the state the node is already in succeeds without an event. This matters most for
  // the Invoke fallback below, which carries no direction: Expand on an open node could otherwise
  // close it.
  if (expanded == expand) return S_OK;
  // A node that shows an expanded state but offers no expand action is operated by activating it.
  if ((e.Node().Actions & platform::AccessExpandCollapse) == 0) {
    return act(e, AccessActionKind::Invoke);
  }
  return act(e, expand ? AccessActionKind::Expand : AccessActionKind::Collapse);
}
HRESULT STDMETHODCALLTYPE expand(void* iface) { return expandOrCollapse(self(iface), true); }
HRESULT STDMETHODCALLTYPE collapse(void* iface) { return expandOrCollapse(self(iface), false); }
HRESULT STDMETHODCALLTYPE expandState(void* iface, int* out) {
  if (out == nullptr) return E_POINTER;
  *out = uia::ExpandCollapseState(self(iface).Node());
  return S_OK;
}

// ISelectionProvider
HRESULT STDMETHODCALLTYPE selection(void* iface, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  // With nothing chosen the client gets an array of length zero, not a null pointer.
  std::vector<Element*> chosen = e.Chosen();
  SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(chosen.size()));
  if (a == nullptr) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(chosen.size()); ++i) {
    // The array adds its own reference.
    SafeArrayPutElement(a, &i, chosen[static_cast<size_t>(i)]->Iface(Slot::Simple));
  }
  *out = a;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE canSelectMultiple(void* iface, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = FALSE;
  Element& e = self(iface);
  if (e.Dead()) return kElementNotAvailable;
  *out = (e.Node().States & platform::AccessMultiSelectable) != 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE selectionRequired(void*, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = FALSE;
  return S_OK;
}

// IRawElementProviderHwndOverride: the page element whose page's provider is the engine's
// provider of the window, found by COM identity.
HRESULT STDMETHODCALLTYPE overrideProvider(void* iface, HWND hwnd, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = self(iface);
  AccessTree* t = treeOf(e);
  if (e.Dead() || t == nullptr) return kElementNotAvailable;
  // Each link from the surface to the window to the browser environment may be missing. Any gap
  // means that no element overrides the window's provider, and that is S_OK with null, not an
  // error.
  auto* surface = dynamic_cast<Surface*>(&t->host);
  Window* w = surface ? surface->window() : nullptr;
  const webview2::Environment* env = w ? w->backend().environmentIfMade() : nullptr;
  if (!env || !env->Env()) return S_OK;
  using E4 = webview2::ICoreWebView2Environment4;
  // The lookup of a provider by window exists only on the fourth revision of the environment
  // interface, so a runtime without it ends here with no override.
  webview2::detail::Ref env4 = webview2::detail::as(env->Env().get(), E4::kIID);
  if (!env4) return S_OK;
  void* provider = nullptr;
  if (FAILED(webview2::detail::invoke(env4.get(), E4::GetAutomationProviderForWindow, hwnd,
                                      &provider)) ||
      !provider)
    return S_OK;
  webview2::detail::Ref held = webview2::detail::adopt(provider);
  // The same object may hand out different pointers for different interfaces, so the provider
  // pointers can't be compared directly. COM guarantees one stable pointer for IUnknown, so both
  // sides are queried for it before the comparison.
  webview2::detail::Ref identity = webview2::detail::as(provider, webview2::IUnknownSlots::kIID);
  for (Element* el : t->Order()) {
    EmbeddedPage* page = pageOf(*el);
    IUnknown* theirs = page ? page->automationProvider() : nullptr;
    // Elements without a usable page are passed over, which in an ordinary tree is nearly all of
    // them.
    if (!theirs || !identity) continue;
    webview2::detail::Ref other = webview2::detail::as(theirs, webview2::IUnknownSlots::kIID);
    if (other && other.get() == identity.get()) return give(out, el, Slot::Simple);
  }
  return S_OK;
}

// These three entries must open every table, because COM expects QueryInterface, AddRef and
// Release at indices 0, 1 and 2 of any interface.
#define VEXO_UNKNOWN                                                                 \
  reinterpret_cast<const void*>(&elementQuery),                                      \
      reinterpret_cast<const void*>(&elementAddRef), reinterpret_cast<const void*>(&elementRelease)
// The cast to an untyped pointer removes all checking of signatures, so a method with wrong
// parameters still compiles. The argument can't contain a bare comma, as in a template with two
// arguments, since the preprocessor would split it.
#define VEXO_M(f) reinterpret_cast<const void*>(&f)

// The position of an entry is its binary contract with clients, so entries can't be reordered or
// left out. The four methods here stand at indices 3 to 6, the numbers that pageCall is given.
const void* const kSimple[] = {VEXO_UNKNOWN, VEXO_M(providerOptions), VEXO_M(patternProvider),
                               VEXO_M(propertyValue), VEXO_M(hostProvider)};
const void* const kFragment[] = {VEXO_UNKNOWN,           VEXO_M(navigate),      VEXO_M(runtimeID),
                                 VEXO_M(boundingRectangle), VEXO_M(embeddedRoots), VEXO_M(setFocus),
                                 VEXO_M(fragmentRoot)};
const void* const kFragmentRoot[] = {VEXO_UNKNOWN, VEXO_M(elementFromPoint), VEXO_M(focusOf)};
const void* const kInvoke[] = {VEXO_UNKNOWN, VEXO_M(invoke)};
// Toggle shares the function of Invoke: the engine gets the same action, and toggleState reads the
// outcome from the node.
const void* const kToggle[] = {VEXO_UNKNOWN, VEXO_M(invoke), VEXO_M(toggleState)};
// selectItem stands twice, for Select and for AddToSelection, so adding an item behaves just like
// selecting it.
const void* const kSelectionItem[] = {VEXO_UNKNOWN,         VEXO_M(selectItem),
                                      VEXO_M(selectItem),   VEXO_M(unselectItem),
                                      VEXO_M(isSelected),   VEXO_M(selectionContainer)};
// The interface puts the maximum before the minimum and the large change before the small one. All
// of them have the same signature, so a swapped pair would compile and report wrong numbers.
const void* const kRangeValue[] = {VEXO_UNKNOWN,
                                   VEXO_M(setRangeValue),
                                   VEXO_M(rangeNumber<uia::RangeValue>),
                                   VEXO_M(rangeReadOnly),
                                   VEXO_M(rangeNumber<maxOf>),
                                   VEXO_M(rangeNumber<minOf>),
                                   VEXO_M(rangeNumber<uia::LargeChange>),
                                   VEXO_M(rangeNumber<uia::SmallChange>)};
const void* const kValue[] = {VEXO_UNKNOWN, VEXO_M(setValue), VEXO_M(valueOf), VEXO_M(valueReadOnly)};
const void* const kExpandCollapse[] = {VEXO_UNKNOWN, VEXO_M(expand), VEXO_M(collapse),
                                       VEXO_M(expandState)};
const void* const kSelection[] = {VEXO_UNKNOWN, VEXO_M(selection), VEXO_M(canSelectMultiple),
                                  VEXO_M(selectionRequired)};
const void* const kScrollItem[] = {VEXO_UNKNOWN, VEXO_M(scrollIntoView)};
const void* const kHwndOverride[] = {VEXO_UNKNOWN, VEXO_M(overrideProvider)};

#undef VEXO_UNKNOWN
#undef VEXO_M

}  // namespace elementMethods

// The order is that of the identifiers in slotIID(), and a new slot has to be added to both at the
// same position. The array is built on first use because its last entry comes from a function
// call, and the reference stays valid for the life of the process.
const std::array<const void*, uia::kSlots>& elementTables() {
  using namespace elementMethods;
  static const std::array<const void*, uia::kSlots> tables = {
      kSimple,     kFragment,       kFragmentRoot, kInvoke,     kToggle,
      kSelectionItem, kRangeValue,  kValue,        kExpandCollapse, kSelection,
      kScrollItem, kHwndOverride,   textProviderTable()};
  return tables;
}

}  // namespace vexo::windows::detail
