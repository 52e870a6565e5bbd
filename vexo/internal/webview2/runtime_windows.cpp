// The system's half of discovery: the registry's 32-bit view, the environment variable and the
// loader library beside the program.
#include <windows.h>

#include <string>
#include <vector>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/internal/webview2/interfaces.h"
#include "vexo/internal/webview2/internal_windows.h"
#include "vexo/internal/webview2/runtime.h"

namespace vexo::webview2 {

using detail::narrow;
using detail::wide;

std::string regString(bool machine, const std::string& key, const std::string& value) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, wide(key).c_str(), 0,
                    KEY_QUERY_VALUE | KEY_WOW64_32KEY, &k) != ERROR_SUCCESS) {
    return {};
  }
  // Placed right after the successful open, so each return below closes the key.
  base::ScopeExit close([k] { RegCloseKey(k); });
  std::wstring name = wide(value);
  DWORD size = 0;
  // This first query asks only for the size in bytes. A value without data is treated like a
  // missing one.
  if (RegQueryValueExW(k, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  // One unit more than the value holds, so that a value stored without its NUL still ends.
  std::vector<wchar_t> units(size / 2 + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(units.size() * sizeof(wchar_t));
  // If the value has outgrown the buffer since the size was read, this query fails and the result
  // is empty.
  if (RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(units.data()),
                       &bytes) != ERROR_SUCCESS) {
    return {};
  }
  // The text ends at the first NUL. "abc" stored without one has 6 bytes, so the buffer has 4
  // units and n stops at 3, on the added zero.
  size_t n = 0;
  while (n < units.size() && units[n] != L'\0') ++n;
  return narrow(units.data(), n);
}

base::Result<Runtime> Find() { return find(base::Getenv(std::string(kFolderVariable)), regString); }

std::string executableDir() {
  std::vector<wchar_t> path(MAX_PATH);
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller n means the whole path was
    // read. The buffer doubles from 260 up to 33280 units before giving up.
    if (n < path.size()) {
      std::string p = narrow(path.data(), n);
      auto cut = p.find_last_of("\\/");
      return cut == std::string::npos ? std::string() : p.substr(0, cut);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

void* loaderProc() {
  // The static's initialiser runs once, even with several threads calling. A null outcome is kept
  // as well, so a loader added later is not noticed.
  static void* const proc = []() -> void* {
    std::string dir = executableDir();
    if (dir.empty()) return nullptr;
    std::string path = base::JoinPath(dir, "WebView2Loader.dll");
    auto info = base::Stat(path);
    if (!info || info->IsDir) return nullptr;
    // By full path, so that no other folder's library of that name is taken.
    HMODULE m = LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m) return nullptr;
    auto p = GetProcAddress(m, std::string(kLoaderExport).c_str());
    if (!p) {
      FreeLibrary(m);
      return nullptr;
    }
    // The library stays loaded on success, which keeps the returned pointer valid.
    return reinterpret_cast<void*>(p);
  }();
  return proc;
}

bool WebViewAvailable(int32_t envResult) {
  if (envResult == 1) return true;
  if (envResult == 2) return false;
  // Any other value counts as undecided. The loader's result is cached, but without a loader each
  // call searches for a runtime again.
  return loaderProc() != nullptr || Find().has_value();
}

}  // namespace vexo::webview2
