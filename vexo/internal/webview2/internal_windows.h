// Conversions the package's Windows files share. Private to the package.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <string>
#include <string_view>

#include "vexo/base/utf16.h"

namespace vexo::webview2::detail {

inline std::wstring wide(std::string_view s) {
  auto u = base::ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

inline std::string narrow(const wchar_t* w, size_t n) {
  return base::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
}

// An identifier written without braces, as interfaces.h holds them.
inline GUID iidOf(std::string_view text) {
  std::wstring braced = L"{" + wide(text) + L"}";
  GUID g{};
  IIDFromString(braced.c_str(), &g);
  return g;
}

// IUnknown's AddRef and Release on any COM pointer.
ULONG comAddRef(void* p);
ULONG comRelease(void* p);
// The method at slot of a COM pointer's table.
inline void* comMethod(void* p, int slot) { return (*static_cast<void* const* const*>(p))[slot]; }

// A completion handler: IUnknown (answering IUnknown and iid) and Invoke(HRESULT, result),
// which calls fn the first time only. It has one reference, the caller's.
void* newHandler(std::string_view iid, std::function<void(HRESULT, void*)> fn);

}  // namespace vexo::webview2::detail
