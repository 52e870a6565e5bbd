/*
 * Builds a COM object by hand: a plain struct whose first field points to a static array of
 * function pointers, so a caller needs nothing but the interface's slot order. newEnvOptions
 * creates and registers it, and the string getters copy its values out. The three IUnknown entries
 * change the count through envOptionsRef, which also frees the object at zero. One mutex guards
 * the map and every count, so lookup, count change and removal happen as one step.
 */
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include "vexo/base/utf16.h"
#include "vexo/internal/webview2/environment.h"
#include "vexo/internal/webview2/envoptions.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"

namespace vexo::webview2 {

struct envOptions {
  // Must stay the first field: a COM caller reads the method table pointer from the object's first
  // bytes.
  void* const* vtbl;
  // Not atomic, because it is changed only under the registry's lock.
  int32_t refs = 1;
  std::u16string language;
  std::u16string args;
};

namespace {

struct registry {
  std::mutex mu;
  // An address is looked up as a bare value, so a pointer to a freed object is compared and not
  // read through.
  std::unordered_map<const void*, envOptions*> live;
};

registry& reg() {
  static registry* r = new registry;  // entry points may be called while the process ends
  return *r;
}

using detail::iidOf;

// A copy of one of the object's strings, read under the registry's lock.
HRESULT getString(void* self, LPWSTR* out, std::u16string envOptions::*field) {
  if (!out) return E_POINTER;
  // Copied out so that the allocation below runs after the lock is dropped. An unregistered self
  // leaves this empty, and the caller gets S_OK with a null string.
  std::u16string value;
  {
    std::lock_guard lock(reg().mu);
    auto it = reg().live.find(self);
    if (it != reg().live.end()) value = it->second->*field;
  }
  *out = reinterpret_cast<LPWSTR>(coTaskString(value));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE queryInterface(void* self, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  static const GUID unknown = iidOf(IUnknownSlots::kIID);
  static const GUID options = iidOf(ICoreWebView2EnvironmentOptions::kIID);
  // The reference is taken inside the test: a successful query must hand one out, and a released
  // self yields 0 here and ends in E_NOINTERFACE.
  if ((IsEqualGUID(iid, unknown) || IsEqualGUID(iid, options)) && envOptionsRef(self, 1) > 0) {
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE addRef(void* self) { return static_cast<ULONG>(envOptionsRef(self, 1)); }
ULONG STDMETHODCALLTYPE release(void* self) { return static_cast<ULONG>(envOptionsRef(self, -1)); }

HRESULT STDMETHODCALLTYPE getArguments(void* self, LPWSTR* out) {
  return getString(self, out, &envOptions::args);
}
HRESULT STDMETHODCALLTYPE getLanguage(void* self, LPWSTR* out) {
  return getString(self, out, &envOptions::language);
}
HRESULT STDMETHODCALLTYPE getTargetVersion(void*, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = reinterpret_cast<LPWSTR>(coTaskString(kTargetBrowserVersion));
  return S_OK;
}
// Serves all three string setters: it accepts the value and drops it, so the getters keep
// answering what newEnvOptions was given.
HRESULT STDMETHODCALLTYPE putString(void*, LPCWSTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE getSingleSignOn(void*, BOOL* out) {
  if (!out) return E_POINTER;
  *out = FALSE;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putSingleSignOn(void*, BOOL) { return S_OK; }

void* const* methodTable() {
  using O = ICoreWebView2EnvironmentOptions;
  // The lambda runs once, and its array is static, so the pointer outlives it. Filling by slot
  // name ties each function to the interface's enum; a slot without a line here would stay null.
  static void* const* table = [] {
    static void* t[O::kCount] = {};
    t[IUnknownSlots::QueryInterface] = reinterpret_cast<void*>(&queryInterface);
    t[IUnknownSlots::AddRef] = reinterpret_cast<void*>(&addRef);
    t[IUnknownSlots::Release] = reinterpret_cast<void*>(&release);
    t[O::get_AdditionalBrowserArguments] = reinterpret_cast<void*>(&getArguments);
    t[O::put_AdditionalBrowserArguments] = reinterpret_cast<void*>(&putString);
    t[O::get_Language] = reinterpret_cast<void*>(&getLanguage);
    t[O::put_Language] = reinterpret_cast<void*>(&putString);
    t[O::get_TargetCompatibleBrowserVersion] = reinterpret_cast<void*>(&getTargetVersion);
    t[O::put_TargetCompatibleBrowserVersion] = reinterpret_cast<void*>(&putString);
    t[O::get_AllowSingleSignOnUsingOSPrimaryAccount] = reinterpret_cast<void*>(&getSingleSignOn);
    t[O::put_AllowSingleSignOnUsingOSPrimaryAccount] = reinterpret_cast<void*>(&putSingleSignOn);
    return static_cast<void* const*>(t);
  }();
  return table;
}

}  // namespace

char16_t* coTaskString(std::u16string_view units) {
  if (units.empty()) return nullptr;
  // One unit more for the terminator: "de" takes (2 + 1) * 2 = 6 bytes.
  auto* p = static_cast<char16_t*>(CoTaskMemAlloc((units.size() + 1) * sizeof(char16_t)));
  if (!p) return nullptr;
  std::copy(units.begin(), units.end(), p);
  p[units.size()] = u'\0';
  return p;
}

void* newEnvOptions(std::string_view language, std::string_view arguments) {
  // The initial 1 is the caller's own reference, to be dropped with a release.
  auto* o = new envOptions{methodTable(), 1, base::ToUTF16(chromiumLanguage(language)),
                           base::ToUTF16(arguments)};
  std::lock_guard lock(reg().mu);
  reg().live[o] = o;
  return o;
}

// Takes no reference, so the result stays usable only while the caller holds one.
envOptions* envOptionsOf(const void* address) {
  std::lock_guard lock(reg().mu);
  auto it = reg().live.find(address);
  return it == reg().live.end() ? nullptr : it->second;
}

int32_t envOptionsRef(const void* address, int32_t delta) {
  envOptions* gone = nullptr;
  int32_t n = 0;
  {
    std::lock_guard lock(reg().mu);
    auto it = reg().live.find(address);
    if (it == reg().live.end()) return 0;
    // A delta of 0 just reads the count.
    n = it->second->refs += delta;
    if (n <= 0) {
      // Unregistered under the lock and deleted after it: once the entry is gone no other thread
      // can find the object.
      gone = it->second;
      reg().live.erase(it);
      n = 0;
    }
  }
  delete gone;
  return n;
}

}  // namespace vexo::webview2
