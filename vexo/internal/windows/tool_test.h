// Runs the system's own tools (reg.exe) from tests, so that what the back end wrote is checked
// by another process.
#pragma once

#include <string>

#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

struct ToolRun {
  DWORD code = 0xFFFFFFFF;  // the exit code; this when the tool did not finish in time
  std::string out;          // standard output and error
};

// Runs a command line and collects its output, for at most 20 seconds.
inline ToolRun runTool(const std::wstring& commandLine) {
  ToolRun r;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE rd = nullptr, wr = nullptr;
  if (!CreatePipe(&rd, &wr, &sa, 0)) return r;
  SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = wr;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = commandLine;
  BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &si, &pi);
  CloseHandle(wr);
  if (ok) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(rd, buf, sizeof buf, &n, nullptr) && n > 0) r.out.append(buf, n);
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
      GetExitCodeProcess(pi.hProcess, &r.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(rd);
  return r;
}

// reg.exe of the system folder with the arguments.
inline ToolRun reg(const std::string& args) {
  return runTool(L"\"" + systemDirectory() + L"\\reg.exe\" " + u16(args).c_str());
}

// A program of the host under Wine, through cmd's start; its exit code.
inline ToolRun unixTool(const std::string& commandLine) {
  return runTool(L"\"" + systemDirectory() + L"\\cmd.exe\" /c start /wait /unix " +
                 u16(commandLine).c_str());
}

// Whether the tests run under Wine, whose missing facilities they then expect.
inline bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Sets a 32-bit value of the current user with reg.exe, or removes it for none; the value
// it had comes back at the end of the scope.
class RegValue {
 public:
  RegValue(std::string key, std::string name)
      : key_(std::move(key)), name_(std::move(name)),
        old_(regDWORD(HKEY_CURRENT_USER, key_, name_)) {}
  ~RegValue() { set(old_); }
  void set(std::optional<uint32_t> v) {
    if (v) {
      reg("add \"HKCU\\" + key_ + "\" /v \"" + name_ + "\" /t REG_DWORD /d " +
          std::to_string(*v) + " /f");
    } else {
      reg("delete \"HKCU\\" + key_ + "\" /v \"" + name_ + "\" /f");
    }
  }

 private:
  std::string key_, name_;
  std::optional<uint32_t> old_;
};

}  // namespace vexo::windows::detail
