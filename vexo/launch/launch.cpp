/*
 * Records once how the process was started and sorts arguments into URLs of handled schemes and
 * existing documents. ProcessInfo takes the list from ProcessArgs and strips the login marker;
 * URLArgs and FileArgs filter a list given to them and leave it unchanged. The registered schemes
 * are the shared state that changes while the program runs, and a mutex guards them.
 */
#include "vexo/launch/launch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "vexo/base/env.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/url.h"

namespace vexo::launch {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string toLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  if (list.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    // For the last piece comma is npos, and substr cuts the huge count at the end of the list.
    // Pieces are not trimmed, and "a,,b" keeps an empty one.
    out.emplace_back(list.substr(start, comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

std::filesystem::path fsPath(const std::string& utf8) { return base::FSPath(utf8); }

// The extension after the last "." that no separator follows, lower-cased.
std::string extensionOf(std::string_view path) {
  // In "a.d/notes" a separator follows the dot, so the dot belongs to a folder and the extension
  // is empty.
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  if (path.find_first_of("/\\", dot) != std::string_view::npos) return "";
  return toLower(path.substr(dot + 1));
}

}  // namespace

const BuildSettings& Build() {
  static const BuildSettings settings;
  return settings;
}

std::pair<std::vector<std::string>, bool> TakeLoginArg(std::vector<std::string> args) {
  auto it = std::find(args.begin(), args.end(), LoginArg);
  if (it == args.end() || it == args.begin()) return {std::move(args), false};
  args.erase(it);
  return {std::move(args), true};
}

bool IsURLScheme(std::string_view scheme) { return base::IsScheme(scheme); }

void Schemes::Register(std::string_view scheme) {
  std::lock_guard lock(mu_);
  set_.insert(toLower(scheme));
}

bool Schemes::Has(std::string_view scheme) const {
  std::lock_guard lock(mu_);
  // Compares exactly, so the caller passes lower case, as HandlesScheme does. The set's
  // transparent comparison takes the view without building a string.
  return set_.contains(scheme);
}

Schemes& RegisteredSchemes() {
  static Schemes s;
  return s;
}

bool HandlesScheme(std::string_view scheme, const BuildSettings& build, const Schemes& registered) {
  std::string s = toLower(scheme);
  for (const auto& entry : splitList(build.URLSchemes)) {
    if (!entry.empty() && toLower(entry) == s) return true;
  }
  return registered.Has(s);
}

std::vector<std::string> URLArgs(const std::vector<std::string>& args, const BuildSettings& build,
                                 const Schemes& registered) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    size_t colon = a.find(':');
    // In "C:\notes" the colon is at 1, so a drive path stops here; a scheme needs two characters
    // or more.
    if (colon == std::string::npos || colon < 2) continue;
    std::string_view scheme(a.data(), colon);
    if (IsURLScheme(scheme) && HandlesScheme(scheme, build, registered)) out.push_back(a);
  }
  return out;
}

std::vector<std::string> FileArgs(const std::vector<std::string>& args, const std::string& folder,
                                  const BuildSettings& build,
                                  const std::function<bool(const std::string&)>& isRegularFile) {
  std::vector<std::string> out;
  auto exts = splitList(build.DocumentExtensions);
  if (exts.empty()) return out;
  for (const auto& a : args) {
    std::string path = a;
    if (auto u = base::ParseURL(a); u && u->scheme == "file") {
      // A file URL names an absolute path or nothing, never a name in the start folder.
      auto named = base::FileURLPath(a);
      if (!named) continue;
      path = std::move(*named);
    }
    // Only the argument's extension is lower-cased, so the build's list must be in lower case to
    // match.
    if (std::find(exts.begin(), exts.end(), extensionOf(path)) == exts.end()) continue;
    // Either form of absolute path is kept as it is, because joining it to folder would name
    // another file.
    if (!fsPath(path).is_absolute() && !base::IsAbsWindows(path)) path = base::JoinPath(folder, path);
    if (isRegularFile(path)) out.push_back(std::move(path));
  }
  return out;
}

bool IsRegularFile(const std::string& path) {
  // With ec a missing or unreadable path gives false instead of an exception.
  std::error_code ec;
  return std::filesystem::is_regular_file(fsPath(path), ec);
}

bool DevMarker(const BuildSettings& build) {
  // Must be read before the removal below; a second call in the same process therefore finds
  // nothing and returns false.
  bool candidate = base::Getenv("VEXO_DEV") == "1";
  (void)base::Unsetenv("VEXO_DEV");
  return candidate && build.Production != "1";
}

const Process& ProcessInfo() {
  // The static's initialiser runs once, even when threads race to the first call. A later change
  // of working directory does not alter StartDir, so relative file names can still be resolved
  // against the folder the process had at that first call.
  static const Process p = [] {
    Process p;
    auto [args, login] = TakeLoginArg(ProcessArgs());
    p.Args = std::move(args);
    p.OpenedAtLogin = login;
    p.StartDir = base::WorkingDir().value_or("");
    p.Executable = base::ExecutablePath().value_or("");
    p.Dev = DevMarker(Build());
    return p;
  }();
  return p;
}

}  // namespace vexo::launch
