// The taskbar: progress and the button of each window through the shell's taskbar list, and
// the package information of the executable's version resource.
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

int progressFlag(std::string_view state) {
  if (state == "normal") return TBPF_NORMAL;
  if (state == "indeterminate") return TBPF_INDETERMINATE;
  if (state == "paused") return TBPF_PAUSED;
  if (state == "error") return TBPF_ERROR;
  // An unknown or empty state clears the progress.
  return TBPF_NOPROGRESS;
}

ITaskbarList3* Backend::taskbar() {
  // Created on first use and kept by the backend, so callers must not release it. A failure is
  // remembered too: later calls get null without trying again.
  if (taskbar_ || taskbarFailed_) return taskbar_;
  ITaskbarList3* t = nullptr;
  if (hooks().NewTaskbar) {
    t = hooks().NewTaskbar();
  } else {
    void* p = nullptr;
    if (!failed(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ITaskbarList3, &p)))
      t = static_cast<ITaskbarList3*>(p);
  }
  // The list may not be used before HrInit succeeds, so a failed one is released and counts as no
  // taskbar.
  if (t && failed(t->HrInit())) {
    t->Release();
    t = nullptr;
  }
  taskbarFailed_ = t == nullptr;
  return taskbar_ = t;
}

void Window::applyTaskbar() {
  ITaskbarList3* t = b_.taskbar();
  if (!t || !hwnd) return;
  // A window without a button has nowhere to show progress, so only the removal is done.
  if (skipTaskbar_) {
    t->DeleteTab(hwnd);
    return;
  }
  int flag = progressFlag(progress_.first);
  t->SetProgressState(hwnd, static_cast<TBPFLAG>(flag));
  // Normal, error and paused have the flags 2, 4 and 8 and show an amount, 0.25 as 2500 of 10000.
  // Indeterminate is 1 and must be skipped, since setting a value would turn it into a normal bar.
  if (flag >= TBPF_NORMAL)
    t->SetProgressValue(hwnd, static_cast<ULONGLONG>(progress_.second * 10000), 10000);
}

void Window::SetProgressBar(const std::string& state, double value) {
  progress_ = {state, value};
  applyTaskbar();
}

void Window::SetSkipTaskbar(bool on) {
  skipTaskbar_ = on;
  // The button must be back before applyTaskbar() puts the stored progress on it.
  if (!on)
    if (ITaskbarList3* t = b_.taskbar()) t->AddTab(hwnd);
  applyTaskbar();
}

std::optional<platform::PackageInfo> packageInfo(const std::wstring& path) {
  using sizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using infoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using queryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  static auto size = bind<sizeFn>(L"version.dll", "GetFileVersionInfoSizeW");
  static auto info = bind<infoFn>(L"version.dll", "GetFileVersionInfoW");
  static auto query = bind<queryFn>(L"version.dll", "VerQueryValueW");
  if (!size || !info || !query) return std::nullopt;
  DWORD n = size(path.c_str(), nullptr);
  if (n == 0) return std::nullopt;
  std::vector<BYTE> buf(n);
  if (!info(path.c_str(), 0, n, buf.data())) return std::nullopt;
  std::wstring lang = L"040904b0";
  void* tr = nullptr;
  UINT len = 0;
  // The strings sit under a language and code page key. The first pair in the table is used, so
  // the words 0x0409 and 0x04b0 give 040904b0, which is also the fallback when there is no table.
  if (query(buf.data(), L"\\VarFileInfo\\Translation", &tr, &len) && tr && len >= 4) {
    auto* w = static_cast<const WORD*>(tr);
    wchar_t t[9];
    swprintf(t, 9, L"%04x%04x", w[0], w[1]);
    lang = t;
  }
  auto text = [&](const wchar_t* name) {
    std::wstring key = L"\\StringFileInfo\\" + lang + L"\\" + name;
    void* p = nullptr;
    UINT l = 0;
    if (!query(buf.data(), key.c_str(), &p, &l) || !p || l == 0) return std::string();
    // The pointer leads into buf, so the text is converted to a string of its own before buf goes
    // away.
    return wstr(static_cast<const wchar_t*>(p));
  };
  platform::PackageInfo pi{text(L"ProductName"), text(L"ProductVersion"), text(L"VexoIdentifier")};
  // The identifier decides: a name and version alone don't count as package information.
  if (pi.Identifier.empty()) return std::nullopt;
  return pi;
}

}  // namespace vexo::windows::detail
