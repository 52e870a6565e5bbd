// The program's own environment-options object, which the runtime reads while the browser
// starts: a COM object with a method table of the options interface, its language and browser
// arguments fixed at creation. Live objects are entered in one process-wide registry by address;
// every entry point finds its object there, so a call on a released object touches nothing.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string_view>

namespace vexo::webview2 {

struct envOptions;

// A new object with one reference, entered in the registry; the language goes through
// chromiumLanguage. The result is the interface pointer to hand to the runtime.
void* newEnvOptions(std::string_view language, std::string_view arguments);
// The registered object at address; null when there is none.
envOptions* envOptionsOf(const void* address);
// Changes the count of the object at address and returns the new one (0 for an object no
// longer registered); at zero the object leaves the registry and is freed.
int32_t envOptionsRef(const void* address, int32_t delta);
// A NUL-terminated copy from CoTaskMemAlloc (the caller frees it); null for no units or a
// failed allocation.
char16_t* coTaskString(std::u16string_view units);

inline constexpr std::u16string_view kTargetBrowserVersion = u"86.0.616.0";

}  // namespace vexo::webview2

#endif
