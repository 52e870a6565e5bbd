// The locale file: the language the user chose, remembered between runs as one line in the
// user-data folder. Reads and renames retry while another program holds the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "vexo/base/error.h"
#include "vexo/base/file.h"

namespace vexo::locale {

// The file's name inside the user-data folder.
inline constexpr std::string_view kLocaleFileName = "locale";
// More than any language tag needs; a larger file is not a saved choice.
inline constexpr int64_t kMaxLocaleFileSize = 4096;

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The real wait.
void sleepFor(std::chrono::milliseconds d);

inline constexpr int kInUseAttempts = 10;

// A sharing violation, or on Windows also a denied access (a file about to be deleted); on
// other systems a denied access does not pass with time.
inline bool inUse(const base::Error& err) {
#ifdef _WIN32
  if (base::Is(err, base::ErrPermission)) return true;
#endif
  return base::Is(err, base::ErrInUse);
}

// Runs op up to ten times while it fails because another program holds the file, waiting
// 100 ms times the attempt just made in between; the last result is returned.
template <typename T>
base::Result<T> retryInUse(const std::function<base::Result<T>()>& op, const Sleeper& sleep) {
  for (int attempt = 1;; ++attempt) {
    auto r = op();
    if (r || attempt == kInUseAttempts || !inUse(r.error())) return r;
    sleep(std::chrono::milliseconds(100 * attempt));
  }
}

// The saved tag with surrounding white space removed.
base::Result<std::string> readLocaleFile(const std::string& path, const Sleeper& sleep);

// Saves the tag and a line feed safely (the folder is made when missing); an empty tag removes
// the file. A failed write leaves the previous file as it was.
base::Result<> writeLocaleFile(const std::string& path, const std::string& tag,
                               const Sleeper& sleep, const base::WriteOptions& options = {});

}  // namespace vexo::locale
