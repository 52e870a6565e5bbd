// Package-private: the embedded icon files.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace plenith::chrome::detail {

// The files of the "icons" folder ("plus.svg" …), embedded at build time.
extern const std::pair<std::string_view, std::string_view> kIconFiles[];
extern const size_t kIconFilesCount;

}  // namespace plenith::chrome::detail
