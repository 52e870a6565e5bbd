// The recently opened and saved documents, newest first, kept in "recent-documents.json" in
// the user-data folder and mirrored into the system's own list.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/document/host.h"

namespace vexo::document {

inline constexpr size_t kMaxRecentDocuments = 10;
// A larger file is not ours to trust; it is read as empty and replaced at the next change.
inline constexpr int64_t kMaxRecentFileBytes = 1 << 20;

class RecentDocuments {
 public:
  explicit RecentDocuments(Host& host) : host_(host) {}

  // The system's list; none: nothing is mirrored.
  std::function<base::Result<>(const std::string& path)> PlatformAdd;
  std::function<base::Result<>()> PlatformClear;
  // Posted to the UI thread after every change, to rebuild the Open Recent menus.
  std::function<void()> OnChange;

  base::Result<std::string> recentFile();
  base::Result<> Add(const std::string& path);
  base::Result<> Clear();
  // The remembered paths whose files still exist; missing ones stay remembered.
  std::vector<std::string> List();
  // Add with its failure logged.
  void addRecent(const std::string& path);

 private:
  void loadLocked();
  base::Result<> saveLocked();
  base::Result<> platform(const std::function<base::Result<>()>& fn);

  Host& host_;
  std::mutex mu_;
  bool loaded_ = false;
  std::vector<std::string> paths_;
};

// The file's text: a compact JSON array of strings.
std::string encodeRecent(const std::vector<std::string>& paths);

namespace detail {
// The paths of the file's text, at most kMaxRecentDocuments; none when it is not an array of
// strings.
std::optional<std::vector<std::string>> decodeRecent(std::string_view text);
}  // namespace detail

}  // namespace vexo::document
