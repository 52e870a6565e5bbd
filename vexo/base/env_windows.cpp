/*
 * Serves the environment through the wide Windows calls, converting UTF-8 to UTF-16 on the way in
 * and back on the way out. Failures are read from the thread's last error. The user's folders come
 * from variables read through Getenv, so an empty one is reported as not defined.
 */
#include <windows.h>

#include <vector>

#include "vexo/base/env.h"
#include "vexo/base/file_sys.h"
#include "vexo/base/utf16.h"

namespace vexo::base {

namespace {

std::wstring wide(const std::string& s) {
  auto u = ToUTF16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const wchar_t* w, size_t n) {
  // wchar_t is 16 bits on Windows, so the buffer already holds UTF-16 units.
  return FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
}

Error lastError() { return detail::sysError(static_cast<int64_t>(GetLastError())); }

}  // namespace

std::optional<std::string> LookupEnv(const std::string& name) {
  auto wname = wide(name);
  // Cleared first, so that a 0 below is judged by this call's error and not by one left over from
  // earlier.
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The sizing call counts the terminating zero and the filling call does not: "abc" gives 4, then
  // 3, so narrow gets the text alone.
  std::vector<wchar_t> buf(n);
  n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  return narrow(buf.data(), n);
}

Result<> Setenv(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str())) return Fail(lastError());
  return {};
}

Result<> Unsetenv(const std::string& name) {
  // A null value deletes the variable. One that was not set counts as removed, as with unsetenv.
  if (!SetEnvironmentVariableW(wide(name).c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return Fail(lastError());
  }
  return {};
}

Result<std::string> ExecutablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  while (true) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Fail(Wrap(lastError(), "vexo: finding the running program"));
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves it
    // whole. Otherwise the buffer doubles, from 260 to 520 and on, and the call is repeated.
    if (n < buf.size()) return narrow(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

Result<std::string> WorkingDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return Fail(Wrap(lastError(), "vexo: reading the working folder"));
  std::vector<wchar_t> buf(n);
  n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  if (n == 0) return Fail(Wrap(lastError(), "vexo: reading the working folder"));
  return narrow(buf.data(), n);
}

Result<std::string> HomeDir() {
  auto home = Getenv("USERPROFILE");
  if (home.empty()) return Fail(NewError("vexo: %userprofile% is not defined"));
  return home;
}

Result<std::string> UserConfigDir() {
  auto dir = Getenv("APPDATA");
  if (dir.empty()) return Fail(NewError("vexo: %AppData% is not defined"));
  return dir;
}

Result<std::string> UserCacheDir() {
  auto dir = Getenv("LOCALAPPDATA");
  if (dir.empty()) return Fail(NewError("vexo: %LocalAppData% is not defined"));
  return dir;
}

}  // namespace vexo::base
