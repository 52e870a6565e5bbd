// Import and export: see import_export.h.
#include "import_export.h"

#include <fmt/format.h>

#include "vexo/base/file.h"
#include "vexo/base/random.h"

namespace plenith {

using vexo::base::Fail;
using vexo::base::Result;

Result<std::string> stageExport(const std::string& folder, const library::WriteFn& write) {
  return library::createFile(
      [&]() -> Result<std::string> {
        return vexo::base::JoinPath(
            folder, fmt::format("{}{}", kExportPrefix, vexo::base::RandomUint64()));
      },
      write);
}

Result<> saveExport(const std::string& destination, const library::WriteFn& write) {
  // Staging in the destination's own folder keeps the rename within one directory; if staging
  // fails, TRY returns here, before the destination is touched.
  std::string staged = TRY(stageExport(library::dirOf(destination), write));
  auto r = vexo::base::Files().Rename(staged, destination);
  // The outcome of this cleanup is dropped so that the caller gets the rename's error.
  if (!r) (void)vexo::base::Files().Remove(staged);
  return r;
}

}  // namespace plenith
