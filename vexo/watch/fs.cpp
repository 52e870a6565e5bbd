/*
 * Builds errors that carry their operation and path, and tells by file identity whether a watched
 * root still stands.
 */
#include <memory>

#include "vexo/base/file.h"
#include "vexo/internal/watchdriver/watchdriver.h"
#include "vexo/watch/internal.h"

namespace vexo::watch::detail {

base::Error pathErr(std::string_view op, std::string_view path, const base::Error& cause) {
  return base::WithDetail(fmt::format("{} {}: {}", op, path, cause.Message()),
                          std::make_shared<PathError>(std::string(op), std::string(path)),
                          &cause);
}

// Without an identity on both sides the answer is false, even for equal stats.
bool sameFile(const FileStat& a, const FileStat& b) {
  return a.HasID && b.HasID && a.Volume == b.Volume && a.Index == b.Index;
}

// Only a missing path counts as gone among errors; other failures leave the root standing. A link
// now at that name counts as gone.
bool rootGone(const std::string& dir, const FileStat& identity) {
  auto s = lstatPath(dir);
  if (!s) return base::Is(s.error(), base::ErrNotExist);
  return !s->IsDir() || !sameFile(*s, identity);
}

bool isOverflow(const base::Error& err) { return base::Is(err, watchdriver::ErrOverflow()); }

}  // namespace vexo::watch::detail
