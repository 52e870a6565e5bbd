// The locale file: the language the user chose, remembered between runs as one line in the
// user-data folder. Reads and renames retry while another program holds the file.
#pragma once

#include <cstdint>
#include <string>

#include "vexo/base/error.h"
#include "vexo/base/file.h"

namespace vexo::locale {

// The file's name inside the user-data folder.
inline constexpr std::string_view kLocaleFileName = "locale";
// More than any language tag needs; a larger file is not a saved choice.
inline constexpr int64_t kMaxLocaleFileSize = 4096;

using Sleeper = base::Sleeper;

// The saved tag with surrounding white space removed.
base::Result<std::string> readLocaleFile(const std::string& path, const Sleeper& sleep);

// Saves the tag and a line feed safely (the folder is made when missing); an empty tag removes
// the file. A failed write leaves the previous file as it was.
base::Result<> writeLocaleFile(const std::string& path, const std::string& tag,
                               const Sleeper& sleep, const base::WriteOptions& options = {});

}  // namespace vexo::locale
