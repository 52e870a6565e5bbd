// The UI Automation text pattern of editable text fields, and the text ranges it hands out.
#include <algorithm>

#include "vexo/base/utf8.h"

#include "vexo/internal/windows/access.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

using uia::Element;
using uia::Slot;

namespace textMethods {

// A text range: its own interface pointer and COM identity. It holds one reference on its
// element, so it outlives the node's changes and the element's disconnection.
struct textRange {
  // This must stay the first member: a COM interface pointer points at a method table pointer, and
  // self() casts that pointer straight back to the struct.
  const void* vtbl;
  int32_t refs = 1;
  // Counted reference, taken in makeRange and given back in rangeRelease. The element may be dead
  // while a range holds it, so methods that read its text check Dead() first.
  Element* e;
  // Offsets count runes, not UTF-16 units: in "Ada 😀 Lovelace" the emoji fills position 4 alone
  // and "Love" is 6 to 10. They can be stale after a text change until clamped() runs.
  uia::Span span;
};

// Declared ahead of its definition because makeRange needs the table's address, while the table
// lists functions defined further down.
extern const void* const kRange[];

// Built from the element's present node on every call, so a range follows text changes and keeps
// no text itself.
uia::Text textOf(Element& e) {
  const auto& n = e.Node();
  return uia::Text{e.Runes(), n.TextRuns, (n.States & platform::AccessReadOnly) != 0};
}

textRange& self(void* p) { return *static_cast<textRange*>(p); }

// The range's span within the current text; every method reads it through here.
uia::Span clamped(textRange& r) {
  // The narrowed span is stored back, so a range cut down by a shorter text does not grow again
  // when the text does.
  r.span = uia::Clamp(textOf(*r.e), r.span);
  return r.span;
}

// Looks the address up before reading through it. A client may hand in a range of some other
// provider, which gives null here.
textRange* known(void* p) {
  return uia::registry::Holds(p) ? static_cast<textRange*>(p) : nullptr;
}

// The caller owns the one reference the new range starts with. Registration is what lets known()
// accept the range later.
void* makeRange(Element& e, uia::Span s) {
  auto* r = new textRange{kRange, 1, &e, uia::Clamp(textOf(e), s)};
  e.AddRef();
  uia::registry::Add(r);
  return r;
}

// An array holding the only reference to each range.
SAFEARRAY* rangeArray(std::initializer_list<void*> ranges) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(ranges.size()));
  LONG i = 0;
  for (void* r : ranges) {
    // SafeArrayPutElement adds a reference of its own to an IUnknown, so the Release below drops
    // only the one from makeRange. If the array could not be created, that same Release frees the
    // range.
    if (a != nullptr) SafeArrayPutElement(a, &i, r);
    ++i;
    static_cast<IUnknown*>(r)->Release();
  }
  return a;
}

// A type not listed here becomes an empty value.
uia::Value fromVariant(const VARIANT& v) {
  switch (v.vt) {
    case VT_BOOL: return v.boolVal != VARIANT_FALSE;
    case VT_I4: return static_cast<int32_t>(v.lVal);
    case VT_R8: return v.dblVal;
    case VT_BSTR: return fromUnits(v.bstrVal, SysStringLen(v.bstrVal));
    default: return {};
  }
}

// ---- ITextRangeProvider ----

HRESULT STDMETHODCALLTYPE rangeQuery(void* p, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, textRangeIID())) return E_NOINTERFACE;
  ++self(p).refs;
  *out = p;
  return S_OK;
}
ULONG STDMETHODCALLTYPE rangeAddRef(void* p) { return static_cast<ULONG>(++self(p).refs); }
ULONG STDMETHODCALLTYPE rangeRelease(void* p) {
  textRange& r = self(p);
  // Kept in a local because r is gone by the time the count is returned.
  int32_t left = --r.refs;
  if (left == 0) {
    // Unregistered before the memory is freed, so known() cannot accept an address that no longer
    // holds a range.
    uia::registry::Remove(&r);
    r.e->Release();
    delete &r;
  }
  return static_cast<ULONG>(left);
}
HRESULT STDMETHODCALLTYPE rangeClone(void* p, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = makeRange(*self(p).e, self(p).span);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeCompare(void* p, void* other, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  // An unknown range simply compares unequal with S_OK, whereas the endpoint methods answer
  // E_INVALIDARG for it.
  textRange* o = known(other);
  *out = o != nullptr && o->e == self(p).e && o->span == self(p).span;
  return S_OK;
}
int64_t endpointOf(const textRange& r, int endpoint) {
  return endpoint == 1 ? r.span.End : r.span.Start;
}
HRESULT STDMETHODCALLTYPE rangeCompareEndpoints(void* p, int endpoint, void* other, int otherEnd,
                                                int* out) {
  if (out == nullptr) return E_POINTER;
  *out = 0;
  textRange* o = known(other);
  if (o == nullptr) return E_INVALIDARG;
  // Subtracted in 64 bits and reduced to a sign. With "Love" at 6 to 10 against the whole text,
  // start against start is 6 - 0, which gives 1.
  const int64_t d = endpointOf(self(p), endpoint) - endpointOf(*o, otherEnd);
  *out = d < 0 ? -1 : d > 0 ? 1 : 0;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeExpand(void* p, int unit) {
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  // Called for its effect on r.span, which the next call then widens in place.
  clamped(r);
  uia::ExpandToEnclosingUnit(textOf(*r.e), r.span, static_cast<uia::TextUnit>(unit));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeFindAttribute(void* p, int attribute, VARIANT value, BOOL backward,
                                             void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  auto found = uia::FindAttribute(textOf(*r.e), clamped(r), attribute, fromVariant(value),
                                  backward != FALSE);
  // No match is still S_OK, with *out left null.
  if (found) *out = makeRange(*r.e, *found);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeFindText(void* p, BSTR text, BOOL backward, BOOL ignoreCase,
                                        void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  std::u32string needle;
  // The needle becomes runes, the unit the text and its spans use. A null BSTR gives an empty
  // needle.
  for (auto [rune, size] : base::Runes(fromUnits(text, text ? SysStringLen(text) : 0))) {
    needle.push_back(rune);
  }
  auto found = uia::FindText(textOf(*r.e), clamped(r), needle, backward != FALSE,
                             ignoreCase != FALSE);
  if (found) *out = makeRange(*r.e, *found);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeAttribute(void* p, int attribute, VARIANT* out) {
  if (out == nullptr) return E_POINTER;
  // Done before the Dead() check, so a caller that gets a failure still holds a valid empty
  // VARIANT.
  VariantInit(out);
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  toVariant(uia::Attribute(textOf(*r.e), clamped(r), attribute), out);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeRectangles(void* p, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  const uia::Span s = clamped(r);
  const bool empty = s.Start == s.End;
  // One rectangle takes four doubles. An empty range answers with an empty array, not a null one.
  SAFEARRAY* a = SafeArrayCreateVector(VT_R8, 0, empty ? 0 : 4);
  if (a == nullptr) return E_OUTOFMEMORY;
  if (!empty) {
    // The rectangle is that of the whole element, however little of its text the range covers.
    auto rect = screenRect(*r.e);
    for (LONG i = 0; i < 4; ++i) SafeArrayPutElement(a, &i, &rect[static_cast<size_t>(i)]);
  }
  *out = a;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeEnclosing(void* p, void** out) {
  if (out == nullptr) return E_POINTER;
  Element& e = *self(p).e;
  // The reference belongs to the caller, who releases it.
  e.AddRef();
  *out = e.Iface(Slot::Simple);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeText(void* p, int maxLength, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  // maxLength counts UTF-16 units and -1 means no limit. A limit of 5 on "Ada 😀 Lovelace" ends
  // inside the emoji's surrogate pair.
  std::u16string units = uia::GetText(textOf(*r.e), clamped(r), maxLength);
  *out = SysAllocStringLen(reinterpret_cast<const wchar_t*>(units.data()),
                           static_cast<UINT>(units.size()));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeMove(void* p, int unit, int count, int* moved) {
  if (moved == nullptr) return E_POINTER;
  *moved = 0;
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  // Move then changes r.span in place and returns the signed count of units moved: "Love" moved by
  // -1 word becomes 4 to 6, the emoji and its space, and *moved is -1.
  clamped(r);
  *moved = static_cast<int>(uia::Move(textOf(*r.e), r.span, static_cast<uia::TextUnit>(unit), count));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeMoveEndpoint(void* p, int endpoint, int unit, int count, int* moved) {
  if (moved == nullptr) return E_POINTER;
  *moved = 0;
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  clamped(r);
  *moved = static_cast<int>(uia::MoveEndpoint(textOf(*r.e), r.span,
                                              static_cast<uia::Endpoint>(endpoint != 0),
                                              static_cast<uia::TextUnit>(unit), count));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeMoveEndpointByRange(void* p, int endpoint, void* other,
                                                   int otherEnd) {
  textRange* o = known(other);
  if (o == nullptr) return E_INVALIDARG;
  textRange& r = self(p);
  // Read before either end is written, since other may be this same range.
  const int64_t target = endpointOf(*o, otherEnd);
  // The opposite end is dragged along to keep Start <= End. For a span of 6 to 10, setting End to
  // 4 gives 4 to 4, and setting Start to 12 gives 12 to 12.
  if (endpoint == 1) {
    r.span.End = target;
    r.span.Start = std::min(r.span.Start, target);
  } else {
    r.span.Start = target;
    r.span.End = std::max(r.span.End, target);
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE rangeSelect(void* p) {
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  const uia::Span s = clamped(r);
  // The offsets go out as an action. The node's own SelStart and SelEnd are not touched here.
  return act(*r.e, platform::AccessActionKind::SetSelection, {}, s.Start, s.End);
}
// Fills both the add and the remove slot of the table, in line with textSupported, which reports a
// single selection.
HRESULT STDMETHODCALLTYPE rangeNoSelection(void*) { return kInvalidOperation; }
HRESULT STDMETHODCALLTYPE rangeScroll(void* p, BOOL) {
  textRange& r = self(p);
  if (r.e->Dead()) return kElementNotAvailable;
  clamped(r);
  return act(*r.e, platform::AccessActionKind::ScrollIntoView);
}
// No embedded objects are reported: the array is empty.
HRESULT STDMETHODCALLTYPE rangeChildren(void*, SAFEARRAY** out) {
  if (out == nullptr) return E_POINTER;
  *out = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
  return S_OK;
}

#define VEXO_M(f) reinterpret_cast<const void*>(&f)
// Clients call by position, so the order is the interface: slot 12 is rangeText, slot 16
// rangeSelect. A swapped entry would still compile, because VEXO_M erases the types, and would run
// the wrong function.
const void* const kRange[] = {
    VEXO_M(rangeQuery),         VEXO_M(rangeAddRef),        VEXO_M(rangeRelease),
    VEXO_M(rangeClone),         VEXO_M(rangeCompare),       VEXO_M(rangeCompareEndpoints),
    VEXO_M(rangeExpand),        VEXO_M(rangeFindAttribute), VEXO_M(rangeFindText),
    VEXO_M(rangeAttribute),     VEXO_M(rangeRectangles),    VEXO_M(rangeEnclosing),
    VEXO_M(rangeText),          VEXO_M(rangeMove),          VEXO_M(rangeMoveEndpoint),
    VEXO_M(rangeMoveEndpointByRange), VEXO_M(rangeSelect),  VEXO_M(rangeNoSelection),
    VEXO_M(rangeNoSelection),   VEXO_M(rangeScroll),        VEXO_M(rangeChildren)};

// ---- ITextProvider (slot 12 of an element) ----

Element& element(void* iface) { return *Element::FromIface(iface); }

// Without selection the span is the whole text, so textVisible reports all of it, scrolled out or
// not. With SelStart and SelEnd both 3 the selection is an empty range at the caret.
HRESULT oneRange(void* iface, SAFEARRAY** out, bool selection) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = element(iface);
  if (e.Dead()) return kElementNotAvailable;
  uia::Span s{0, static_cast<int64_t>(e.Runes().size())};
  if (selection) s = {e.Node().SelStart, e.Node().SelEnd};
  *out = rangeArray({makeRange(e, s)});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE textSelection(void* iface, SAFEARRAY** out) {
  return oneRange(iface, out, true);
}
HRESULT STDMETHODCALLTYPE textVisible(void* iface, SAFEARRAY** out) {
  return oneRange(iface, out, false);
}
HRESULT STDMETHODCALLTYPE textFromChild(void* iface, void*, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = element(iface);
  if (e.Dead()) return kElementNotAvailable;
  *out = makeRange(e, {0, 0});
  return S_OK;
}
// Passed by value, so its size and members must match the system's point of two doubles for the
// arguments after it to arrive properly.
struct uiaPoint {
  double x, y;
};
HRESULT STDMETHODCALLTYPE textFromPoint(void* iface, uiaPoint, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = element(iface);
  if (e.Dead()) return kElementNotAvailable;
  *out = makeRange(e, {e.Node().SelEnd, e.Node().SelEnd});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE textDocument(void* iface, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  Element& e = element(iface);
  if (e.Dead()) return kElementNotAvailable;
  *out = makeRange(e, {0, static_cast<int64_t>(e.Runes().size())});
  return S_OK;
}
HRESULT STDMETHODCALLTYPE textSupported(void*, int* out) {
  if (out == nullptr) return E_POINTER;
  *out = 1;  // a single selection
  return S_OK;
}

// The first three entries are the element's own, so this pattern shares the element's identity and
// count. The order is fixed here too: textDocument is slot 7.
const void* const kText[] = {VEXO_M(elementQuery),  VEXO_M(elementAddRef), VEXO_M(elementRelease),
                             VEXO_M(textSelection), VEXO_M(textVisible),   VEXO_M(textFromChild),
                             VEXO_M(textFromPoint), VEXO_M(textDocument),  VEXO_M(textSupported)};
#undef VEXO_M

}  // namespace textMethods

const void* textProviderTable() { return textMethods::kText; }

// The caller receives one reference, and offsets beyond the text are clamped.
void* newTextRange(Element& e, int64_t start, int64_t end) {
  return textMethods::makeRange(e, {start, end});
}

}  // namespace vexo::windows::detail
