/*
 * Reads and changes the process environment through the C library and turns errno into an Error
 * with detail::sysError. The user's folders are looked up through Getenv, so there a variable that
 * is set but empty counts as undefined. Both XDG folders share xdgDir and differ only in variable
 * and fallback name.
 */
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "vexo/base/env.h"
#include "vexo/base/file_sys.h"

namespace vexo::base {

std::optional<std::string> LookupEnv(const std::string& name) {
  const char* v = ::getenv(name.c_str());
  // Null means the name is not set; a variable set to empty text goes on to return an empty
  // string.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Result<> Setenv(const std::string& name, const std::string& value) {
  // The 1 makes setenv overwrite an existing value.
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return Fail(detail::sysError(errno));
  return {};
}

Result<> Unsetenv(const std::string& name) {
  if (::unsetenv(name.c_str()) != 0) return Fail(detail::sysError(errno));
  return {};
}

Result<std::string> ExecutablePath() {
  std::vector<char> buf(PATH_MAX);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return Fail(Wrap(detail::sysError(errno), "vexo: finding the running program"));
  // readlink writes no terminating zero, so the length has to come from n.
  return std::string(buf.data(), static_cast<size_t>(n));
}

Result<std::string> WorkingDir() {
  std::vector<char> buf(PATH_MAX);
  if (::getcwd(buf.data(), buf.size()) == nullptr) {
    return Fail(Wrap(detail::sysError(errno), "vexo: reading the working folder"));
  }
  return std::string(buf.data());
}

Result<std::string> HomeDir() {
  auto home = Getenv("HOME");
  if (home.empty()) return Fail(NewError("vexo: $HOME is not defined"));
  return home;
}

namespace {
// With the variable unset or empty, HOME=/home/u and under=".config" give /home/u/.config. A
// relative value is an error and does not fall back to HOME.
Result<std::string> xdgDir(const char* var, const char* under) {
  auto dir = Getenv(var);
  if (!dir.empty()) {
    if (dir[0] != '/') return Fail(Errorf("vexo: path in ${} is relative", var));
    return dir;
  }
  auto home = Getenv("HOME");
  if (home.empty()) return Fail(Errorf("vexo: neither ${} nor $HOME are defined", var));
  return home + "/" + under;
}
}  // namespace

Result<std::string> UserConfigDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }
Result<std::string> UserCacheDir() { return xdgDir("XDG_CACHE_HOME", ".cache"); }

}  // namespace vexo::base
