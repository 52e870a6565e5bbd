// Another program on the same desktop for the clipboard and drag tests: the cliphelper
// process beside the tests, and commands of the host's shell (xclip, xdotool). Every wait polls
// this thread's messages against a time limit, since the other program may call back into this
// one (rendering clipboard data, drop target calls).
#pragma once

#include <ole2.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/hostshell_test.h"
#include "vexo/internal/windows/ole.h"

namespace vexo::windows::detail {

inline std::string hexOf(std::string_view b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

inline std::string unhexOf(std::string_view s) {
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
  return out;
}

inline std::string tempFile(std::string_view stem) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  static int n = 0;
  // Process ids repeat in a new Wine server: a file left by an earlier run must not count.
  std::string path = wstr(dir) + fmt::format("vexo-{}-{}-{}", stem, GetCurrentProcessId(), ++n);
  DeleteFileW(u16(path).c_str());
  return path;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(u16(path).c_str(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts a program that lies beside the tests with the arguments; null on failure.
inline HANDLE startBeside(const wchar_t* program, const std::vector<std::string>& args) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring exe = self;
  exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + program;
  std::wstring cmd = L"\"" + exe + L"\"";
  for (const std::string& a : args) cmd += L" \"" + u16(a) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

class OtherProgramTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    initOle();
  }

  // Starts the helper with the arguments; null on failure.
  HANDLE startHelper(const std::vector<std::string>& args) {
    return startBeside(L"cliphelper.exe", args);
  }

  // Waits for a process, handling this thread's messages meanwhile (the other program may ask
  // this one to render data); its exit code, or -1 when it did not end in time.
  int64_t finish(HANDLE p) {
    if (!p) return -2;
    bool ended = pump([&] { return WaitForSingleObject(p, 0) == WAIT_OBJECT_0; });
    DWORD code = 0;
    if (!ended) TerminateProcess(p, 99);
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return ended ? int64_t{code} : -1;
  }

  int64_t helper(const std::vector<std::string>& args) { return finish(startHelper(args)); }

  // Runs a command of the host's shell to its end and gives its status.
  int64_t hostShell(const std::string& command) {
    return runHostShell(command, [this](const std::function<bool()>& done) { return pump(done); });
  }
  // Starts a command of the host's shell without waiting for it (xdotool acting while this
  // thread is inside a drag loop).
  bool hostShellAsync(const std::string& command) { return startHostShell(command); }

  // What the helper reads from the clipboard, by format; none for an unavailable one.
  std::map<std::string, std::optional<std::string>> helperGet(const std::vector<std::string>& formats) {
    std::string out = tempFile("get");
    std::vector<std::string> args = {"get", out};
    args.insert(args.end(), formats.begin(), formats.end());
    EXPECT_EQ(helper(args), 0);
    std::map<std::string, std::optional<std::string>> got;
    std::istringstream lines(slurp(out));
    std::string line;
    while (std::getline(lines, line)) {
      size_t space = line.rfind(' ');
      if (space == line.npos) continue;
      std::string hex = line.substr(space + 1);
      got[line.substr(0, space)] = hex == "-" ? std::nullopt : std::optional(unhexOf(hex));
    }
    DeleteFileW(u16(out).c_str());
    return got;
  }

  // Starts a helper that holds the clipboard open for ms milliseconds; returns once it has it.
  HANDLE holdClipboard(int ms) {
    std::string ready = tempFile("ready");
    HANDLE p = startHelper({"hold", ready, std::to_string(ms)});
    EXPECT_TRUE(p);
    EXPECT_TRUE(pump([&] { return GetFileAttributesW(u16(ready).c_str()) != INVALID_FILE_ATTRIBUTES; }));
    DeleteFileW(u16(ready).c_str());
    return p;
  }

};

}  // namespace vexo::windows::detail
