/*
 * Searches for a WebView2 Runtime folder, first in the environment's value, then in the registry,
 * and accepts one only when ClientDLL finds both of its files. The registry reader and the file
 * check are passed in, so the same search runs on the system or on fakes. Among a channel's valid
 * folders the version parsed from the folder's name decides. A failed search returns a message
 * that tells an absent runtime from a broken one.
 */
#include "vexo/internal/webview2/runtime.h"

#include <algorithm>
#include <string>

#include "vexo/base/file.h"
#include "vexo/internal/platform/errors.h"

namespace vexo::webview2 {

namespace {

bool onDisk(const std::string& path) {
  auto info = base::Stat(path);
  return info && !info->IsDir;
}

// The folder's last element, whichever separator ends it.
std::string_view lastElement(std::string_view folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
  auto cut = folder.find_last_of("\\/");
  return cut == std::string_view::npos ? folder : folder.substr(cut + 1);
}

}  // namespace

std::string ClientLibraryPath() {
  return base::JoinPath(base::JoinPath("EBWebView", "x64"), "EmbeddedBrowserWebView.dll");
}

std::string ClientDLL(const std::string& folder) { return ClientDLL(folder, onDisk); }

std::string ClientDLL(const std::string& folder, const FileCheck& isFile) {
  if (folder.empty()) return {};
  if (!isFile(base::JoinPath(folder, kBrowserExecutable))) return {};
  std::string dll = base::JoinPath(folder, ClientLibraryPath());
  return isFile(dll) ? dll : std::string();
}

std::vector<int64_t> parseVersion(std::string_view text) {
  std::vector<int64_t> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Eighteen digits keep v below 10^18, so the sum below cannot overflow int64_t. The empty
    // check refuses "", "1..2" and "1.2.".
    if (part.empty() || part.size() > 18) return {};
    int64_t v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return {};
      v = v * 10 + (c - '0');
    }
    parts.push_back(v);
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// An unparsable version is an empty list and counts as all zeros, so it loses to a version with a
// nonzero part.
bool newerVersion(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    int64_t x = i < a.size() ? a[i] : 0;
    int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

base::Result<Runtime> find(const std::string& folderVariable, const RegistryReader& registry) {
  return find(folderVariable, registry, onDisk);
}

base::Result<Runtime> find(const std::string& folderVariable, const RegistryReader& registry,
                           const FileCheck& isFile) {
  // A set variable is final: when its folder is unusable the search fails without reading the
  // registry.
  if (!folderVariable.empty()) {
    if (!ClientDLL(folderVariable, isFile).empty()) return Runtime{folderVariable, true};
    return base::Fail(base::Errorf("{}={} holds no WebView2 Runtime: no {}, or no {}",
                                   kFolderVariable, folderVariable, kBrowserExecutable,
                                   ClientLibraryPath()));
  }
  std::string broken;
  for (std::string_view channel : kChannels) {
    std::string key = std::string(kClientStateKey) + std::string(channel);
    std::string best;
    std::vector<int64_t> bestVersion;
    for (bool machine : {true, false}) {
      std::string folder = registry(machine, key, std::string(kRegistrationValue));
      if (folder.empty()) continue;
      if (ClientDLL(folder, isFile).empty()) {
        // Only the first broken folder is kept, and it is reported only if no channel has a usable
        // one.
        if (broken.empty()) broken = folder;
        continue;
      }
      auto version = parseVersion(lastElement(folder));
      // The first valid folder is taken whatever its name, since two empty versions never compare
      // as newer. The machine's comes first, so a tie stays with it.
      if (best.empty() || newerVersion(version, bestVersion)) {
        best = folder;
        bestVersion = std::move(version);
      }
    }
    // Returning inside the channel loop makes the channel outrank the version.
    if (!best.empty()) return Runtime{best, false};
  }
  if (broken.empty()) {
    return base::Fail(base::Errorf(
        "the Microsoft Edge WebView2 Runtime is not installed; get it from {}", kDownloadLink));
  }
  return base::Fail(
      base::Errorf("the WebView2 Runtime registered at {} is missing or incomplete; reinstall it "
                   "from {}",
                   broken, kDownloadLink));
}

base::Error NotInstalled(const base::Error& reason) {
  return base::WrapWhole(platform::NotSupported(), "vexo: " + reason.Message());
}

}  // namespace vexo::webview2
