// The Windows Internet settings of the current user through WinHTTP, loaded by full path from
// the system folder on first use; every failure means no proxy.

#include <windows.h>
#include <winhttp.h>

#include <mutex>

#include "vexo/base/utf16.h"
#include "vexo/netproxy/netproxy.h"

namespace vexo::netproxy::detail {

namespace {

using GetIEConfig = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
using Open = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
using SetTimeouts = BOOL(WINAPI*)(HINTERNET, int, int, int, int);
using GetProxyForUrl = BOOL(WINAPI*)(HINTERNET, LPCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, WINHTTP_PROXY_INFO*);
using Free = HGLOBAL(WINAPI*)(HGLOBAL);

// Entry points found at run time, plus one session shared by each later lookup. In an object
// returned by loadWinHTTP the three function pointers are set, while session may be null.
struct winHTTP {
  GetIEConfig getIEConfig = nullptr;
  GetProxyForUrl getProxyForUrl = nullptr;
  Free globalFree = nullptr;
  HINTERNET session = nullptr;

  // Copies a string WinHTTP returned and frees it.
  std::string take(LPWSTR s) const {
    // A setting the system left unset arrives as null and becomes an empty string.
    if (!s) return {};
    std::string out = base::FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(s), wcslen(s)));
    globalFree(s);
    return out;
  }

  // The two optionals differ in meaning. An empty outer one says automatic configuration gave no
  // answer, so the caller falls back to the static settings. A filled outer one with an empty
  // inner one is an answer: connect directly.
  std::optional<std::optional<std::string>> autoProxy(const http::URL& u, bool detect, const std::string& config) const {
    if (!session) return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS o{};
    // Must outlive the getProxyForUrl call, because the options hold only a pointer into it.
    std::u16string configW = base::ToUTF16(config);
    if (detect) {
      o.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      o.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!config.empty()) {
      o.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      o.lpszAutoConfigUrl = reinterpret_cast<LPCWSTR>(configW.c_str());
    }
    o.fAutoLogonIfChallenged = TRUE;
    std::u16string address = base::ToUTF16(u.String());
    WINHTTP_PROXY_INFO info{};
    if (!getProxyForUrl(session, reinterpret_cast<LPCWSTR>(address.c_str()), &o, &info)) return std::nullopt;
    // Both strings are taken before the access type is looked at, so that they are freed for a
    // direct answer too.
    std::string list = take(info.lpszProxy), bypass = take(info.lpszProxyBypass);
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) return WinStatic(list, bypass, u);
    return std::optional<std::string>();
  }
};

const winHTTP* loadWinHTTP() {
  // The static initialiser runs once even when threads race here. A failure is kept as well: after
  // a null result later calls don't try again.
  static const winHTTP* loaded = []() -> const winHTTP* {
    wchar_t dir[261];
    UINT n = GetSystemDirectoryW(dir, 260);
    // On success the result is the length without the terminator; a buffer that is too small
    // yields the larger size needed, which the second test catches.
    if (n == 0 || n > 260) return nullptr;
    std::wstring path = std::wstring(dir, n) + L"\\winhttp.dll";
    HMODULE lib = LoadLibraryW(path.c_str());
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!lib || !kernel) return nullptr;
    auto* w = new winHTTP;
    w->getIEConfig = reinterpret_cast<GetIEConfig>(reinterpret_cast<void*>(GetProcAddress(lib, "WinHttpGetIEProxyConfigForCurrentUser")));
    auto open = reinterpret_cast<Open>(reinterpret_cast<void*>(GetProcAddress(lib, "WinHttpOpen")));
    auto timeouts = reinterpret_cast<SetTimeouts>(reinterpret_cast<void*>(GetProcAddress(lib, "WinHttpSetTimeouts")));
    w->getProxyForUrl = reinterpret_cast<GetProxyForUrl>(reinterpret_cast<void*>(GetProcAddress(lib, "WinHttpGetProxyForUrl")));
    w->globalFree = reinterpret_cast<Free>(reinterpret_cast<void*>(GetProcAddress(kernel, "GlobalFree")));
    if (!w->getIEConfig || !open || !timeouts || !w->getProxyForUrl || !w->globalFree) {
      delete w;
      return nullptr;
    }
    w->session = open(L"vexo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    // Without a session the table is still returned, because the static settings don't need one.
    if (w->session) timeouts(w->session, 5000, 5000, 5000, 5000);
    return w;
  }();
  return loaded;
}

}  // namespace

std::optional<std::string> platformSystem(const http::URL& address) {
  const winHTTP* w = loadWinHTTP();
  if (!w) return std::nullopt;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c{};
  if (!w->getIEConfig(&c)) return std::nullopt;
  // All three strings are taken before any decision, since each must be freed on every path below.
  std::string config = w->take(c.lpszAutoConfigUrl);
  std::string list = w->take(c.lpszProxy);
  std::string bypass = w->take(c.lpszProxyBypass);
  if (c.fAutoDetect || !config.empty()) {
    // The dereference removes the outer optional only, so a direct answer is returned as no proxy
    // and the static list is not consulted.
    if (auto answer = w->autoProxy(address, c.fAutoDetect, config)) return *answer;
  }
  return WinStatic(list, bypass, address);
}

}  // namespace vexo::netproxy::detail
