// How outside files enter the library and how canvases and annotated PDFs leave it. Every file
// an export writes is first written whole into a hidden temporary file beside its target, then
// moved over it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/library/library.h"
#include "vexo/base/error.h"

namespace plenith {

// The temporary files of exports: hidden from the library's listings.
inline constexpr std::string_view kExportPrefix = ".vellumor-export-";

// Writes write's bytes into a new temporary file in folder, created exclusively, flushed and
// closed; its path. A failure leaves no file.
vexo::base::Result<std::string> stageExport(const std::string& folder,
                                            const library::WriteFn& write);
// Stages the bytes beside destination and moves them over it (an existing destination is
// replaced); a failure leaves the destination as it was and no temporary file.
vexo::base::Result<> saveExport(const std::string& destination, const library::WriteFn& write);

}  // namespace plenith
