/*
 * Reads, replaces or removes the one saved tag; reading and writing retry through the given
 * sleeper, removal is tried once.
 */
#include "vexo/locale/locale_file.h"

#include <filesystem>

#include "vexo/base/fspath.h"
#include "vexo/base/strings.h"

namespace vexo::locale {

base::Result<std::string> readLocaleFile(const std::string& path, const Sleeper& sleep) {
  std::string text = TRY(base::RetryInUse<std::string>(
      [&] { return base::ReadFile(path, kMaxLocaleFileSize); }, sleep));
  return std::string(base::TrimSpace(text));
}

base::Result<> writeLocaleFile(const std::string& path, const std::string& tag,
                               const Sleeper& sleep, const base::WriteOptions& options) {
  if (tag.empty()) {
    auto removed = base::Remove(path);
    if (!removed && !base::Is(removed.error(), base::ErrNotExist)) return removed;
    return {};
  }
  std::string folder = base::PathUTF8(base::FSPath(path).parent_path());
  // A bare file name has no parent folder, so there is nothing to make.
  if (!folder.empty()) TRY(base::MkdirAll(folder, base::kFolderMode));
  base::WriteOptions o = options;
  // Overrides the caller's mode; the other options, such as StepHook, are kept.
  o.Mode = base::kFileMode;
  return base::RetryInUse<void>([&] { return base::WriteFileAtomic(path, tag + "\n", o); }, sleep);
}

}  // namespace vexo::locale
