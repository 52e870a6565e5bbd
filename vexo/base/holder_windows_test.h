// Another program that holds something (a file, a hotkey) for a Windows test until it is let
// go: a helper program beside the test program, started with arguments, that writes one line
// ("held" or "failed") and holds on until its standard input closes.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "vexo/base/env.h"

namespace vexo::base::testing {

class Holder {
 public:
  // program: the helper's file name, found beside the test program; args: its command line
  // after the program, quoted as needed by the caller.
  Holder(const std::string& program, const std::string& args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&out_, &childOut, &sa, 0) || !CreatePipe(&childIn, &in_, &sa, 0)) return;
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    std::string exe = ExecutablePath().value_or("");
    exe = exe.substr(0, exe.find_last_of('\\') + 1) + program;
    std::string line = "\"" + exe + "\" " + args;
    std::wstring cmd(line.begin(), line.end());  // the test paths are ASCII
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = si.hStdError = childOut;
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi_))
      CloseHandle(pi_.hThread);
    CloseHandle(childIn);
    CloseHandle(childOut);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    Release();
    if (out_) CloseHandle(out_);
  }

  // The helper's first line: "held" or "failed"; empty when it said nothing in time.
  std::string answer() {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pi_.hProcess && got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      DWORD avail = 0;
      if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &avail, nullptr)) break;
      if (avail == 0) {
        // Paced by the helper itself: returns at once when it has ended.
        if (WaitForSingleObject(pi_.hProcess, 20) == WAIT_OBJECT_0 &&
            !PeekNamedPipe(out_, nullptr, 0, nullptr, &avail, nullptr))
          break;
        continue;
      }
      char buf[64];
      DWORD n = 0;
      if (!::ReadFile(out_, buf, sizeof buf, &n, nullptr)) break;
      got.append(buf, n);
    }
    return got.substr(0, got.find_first_of("\r\n"));
  }

  // Lets go: closes the helper's input and waits for it to end.
  void Release() {
    if (in_) CloseHandle(in_);
    in_ = nullptr;
    if (pi_.hProcess) {
      WaitForSingleObject(pi_.hProcess, 20000);
      CloseHandle(pi_.hProcess);
      pi_.hProcess = nullptr;
    }
  }

 private:
  HANDLE in_ = nullptr, out_ = nullptr;
  PROCESS_INFORMATION pi_{};
};

}  // namespace vexo::base::testing
