// Commands of the host's shell from tests under Wine (xdotool, xwd): Wine starts Unix programs
// by their path but hands back no process to wait for, so a command leaves its status in a file
// that the caller polls while it handles its own messages (the other program may call back into
// this one).
#pragma once

#include <string>

#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

// Starts the command without waiting for it; false when it could not start.
inline bool startHostShell(const std::string& command) {
  std::wstring cmd = L"sh -c \"" + u16(command) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(L"Z:\\bin\\sh", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return false;
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

// Runs the command to its end, calling wait (handle messages until the condition holds, false
// after its time limit) meanwhile; its status, -1 when it did not end in time, -3 when it could
// not start.
template <typename Wait>
int64_t runHostShell(const std::string& command, Wait&& wait) {
  static int runs = 0;
  std::string status = "/tmp/vexo-status-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(++runs);
  if (!startHostShell(command + "; echo $? > " + status + ".tmp; mv " + status + ".tmp " +
                      status))
    return -3;
  std::wstring file = u16("Z:" + status);
  if (!wait([&] { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; })) return -1;
  std::string code;
  if (HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             0, nullptr);
      f != INVALID_HANDLE_VALUE) {
    char buf[32];
    DWORD n = 0;
    if (ReadFile(f, buf, sizeof buf, &n, nullptr)) code.assign(buf, n);
    CloseHandle(f);
  }
  DeleteFileW(file.c_str());
  return std::stoll("0" + code);
}

}  // namespace vexo::windows::detail
