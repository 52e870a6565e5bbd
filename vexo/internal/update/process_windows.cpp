/*
 * Starts a program with CreateProcessW, which takes one command line instead of a list, so each
 * argument is quoted first and the C runtime of the new program can split the line again.
 */
#include <windows.h>

#include <cstdlib>

#include "vexo/base/utf16.h"
#include "vexo/internal/update/install.h"

namespace vexo::update {

namespace {

// One argument quoted so that the C runtime's parser gives it back unchanged.
std::wstring quoteArg(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  // Backslashes count as escapes only before a double quote, so they are held back until the next
  // character is known. One backslash and a quote become three backslashes and a quote.
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring processWide(std::string_view s) {
  std::u16string u = base::ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

}  // namespace

int64_t ProcessID() { return static_cast<int64_t>(GetCurrentProcessId()); }

base::Result<> StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  std::wstring exe = processWide(program);
  std::wstring line = quoteArg(exe);
  for (const std::string& a : args) line += L" " + quoteArg(processWide(a));
  std::wstring wdir = processWide(dir);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the mutable buffer. FALSE keeps this
  // process's handles from being inherited.
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                      wdir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
    return base::Fail(base::Errorf("vexo: starting {}: Windows error {}", program, GetLastError()));
  }
  // Closing these handles does not end the new process.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

void ExitNow(int status) { std::_Exit(status); }

}  // namespace vexo::update
