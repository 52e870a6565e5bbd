#include <windows.h>

#include "vexo/internal/http/loopback_server_windows_test.h"

namespace vexo::http::testing {
// Windows cancels a blocked WinHttpReadData when its handle closes; Wine 8 lets it run to the
// receive time-out (30 s).
bool blockedReadsCancel() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr; }
}  // namespace vexo::http::testing

#include "vexo/internal/http/client_cases_test.h"
