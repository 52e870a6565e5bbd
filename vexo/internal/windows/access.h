// UI Automation for content surfaces: the provider objects of a surface's accessibility tree
// (the portable tree of vexo/internal/uia, with COM method tables bound to its elements), the
// text pattern's ranges, and the events raised through the system's functions.
//
// The interfaces are laid out by hand from their published method order: the system headers of
// the cross toolchain declare only a few of them.
#pragma once

#include <windows.h>
#include <oleauto.h>
// The contract has an operation of this name; the macro would rename it here only.
#undef ReplaceFile

#include <array>
#include <string>

#include "vexo/internal/platform/surface.h"
#include "vexo/internal/uia/text.h"
#include "vexo/internal/uia/tree.h"

namespace vexo::windows::detail {

// The system's UI Automation functions, bound at run time from uiautomationcore.dll (null
// where the system lacks one). Tests replace entries.
struct UiaFunctions {
  LRESULT(WINAPI* ReturnRawElementProvider)(HWND, WPARAM, LPARAM, void*) = nullptr;
  HRESULT(WINAPI* HostProviderFromHwnd)(HWND, void**) = nullptr;
  HRESULT(WINAPI* RaiseAutomationEvent)(void*, int) = nullptr;
  HRESULT(WINAPI* RaiseAutomationPropertyChangedEvent)(void*, int, VARIANT, VARIANT) = nullptr;
  HRESULT(WINAPI* RaiseStructureChangedEvent)(void*, int, int*, int) = nullptr;
  BOOL(WINAPI* ClientsAreListening)() = nullptr;
  HRESULT(WINAPI* DisconnectProvider)(void*) = nullptr;
  HRESULT(WINAPI* GetReservedNotSupportedValue)(IUnknown**) = nullptr;
  HRESULT(WINAPI* GetReservedMixedAttributeValue)(IUnknown**) = nullptr;
};
UiaFunctions& uiaFunctions();

inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kElementNotEnabled = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);

// The interface identifiers of the provider slots, and of text ranges.
const GUID& slotIID(uia::Slot slot);
const GUID& textRangeIID();

// What the elements of a tree need of their surface.
class AccessHost {
 public:
  virtual ~AccessHost() = default;
  virtual HWND accessWindow() = 0;
  // Hands an action (surface event 21) to the UI engine.
  virtual void accessAction(platform::SurfaceEvent ev) = 0;
  // The surface's client origin on the screen, in pixels, and pixels per DIP.
  virtual std::pair<POINT, double> accessOrigin() = 0;
};

// The tree of one surface. Events go to the system only while a client listens.
class AccessTree final : public uia::Events, public uia::Tree {
 public:
  explicit AccessTree(AccessHost& host);
  ~AccessTree() override;

  AccessHost& host;

  // Whether any client listens; replaceable, for tests.
  static std::function<bool()>& clientsListening();

  bool ClientsListening() override;
  void StructureChanged(uia::Element& e, uia::StructureChange change,
                        std::span<const int32_t> runtimeID) override;
  void PropertyChanged(uia::Element& e, int32_t property, const uia::Value& before,
                       const uia::Value& after) override;
  void Raise(uia::Element& e, int32_t event) override;
  void FocusMoved(uia::Element& e) override;
  void Disconnected(uia::Element& e) override;
};

// The tree an element belongs to; null for a dead element.
AccessTree* treeOf(uia::Element& e);

// A node's rectangle on the screen: left, top, width, height in pixels.
std::array<double, 4> screenRect(uia::Element& e);

// Sends an action for the element's node: dead → not available, disabled → not enabled.
HRESULT act(uia::Element& e, platform::AccessActionKind kind, std::string text = {},
            int64_t from = 0, int64_t to = 0);

// Fills a VARIANT from a property or attribute value; the reserved values come from the system.
void toVariant(const uia::Value& v, VARIANT* out);
BSTR bstr(std::string_view utf8);

// IUnknown of every element interface: the slots an element supports, and its count.
HRESULT STDMETHODCALLTYPE elementQuery(void* iface, REFIID riid, void** out);
ULONG STDMETHODCALLTYPE elementAddRef(void* iface);
ULONG STDMETHODCALLTYPE elementRelease(void* iface);

// The method tables of the element interfaces, by slot; made once per process.
const std::array<const void*, uia::kSlots>& elementTables();

// A new text range over the element's text, with one reference for the caller (the range's
// ITextRangeProvider pointer).
void* newTextRange(uia::Element& e, int64_t start, int64_t end);
// The method table of the text pattern's slot.
const void* textProviderTable();

}  // namespace vexo::windows::detail
