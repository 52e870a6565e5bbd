#include <memory>

#include "vexo/watch/internal_fs.h"

namespace vexo::watch::detail {

base::Error pathErr(std::string_view op, std::string_view path, const base::Error& cause) {
  return base::WithDetail(fmt::format("{} {}: {}", op, path, cause.Message()),
                          std::make_shared<PathError>(std::string(op), std::string(path)),
                          &cause);
}

bool sameFile(const FileStat& a, const FileStat& b) {
  return a.HasID && b.HasID && a.Volume == b.Volume && a.Index == b.Index;
}

}  // namespace vexo::watch::detail
