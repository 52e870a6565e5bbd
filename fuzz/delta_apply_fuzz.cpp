// Delta files from the network: validation must refuse what it should before writing, and an
// applied delta writes only inside the new folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/base/file.h"
#include "vexo/internal/update/delta.h"

namespace {

const std::string& folders() {
  static const std::string root = [] {
    std::string r = vexo::base::MkdirTemp(vexo::base::TempDir(), "delta-fuzz-").value();
    (void)vexo::base::MkdirAll(r + "/old/lib");
    (void)vexo::base::WriteFileAtomic(r + "/old/app", "old program");
    (void)vexo::base::WriteFileAtomic(r + "/old/lib/x", "old lib");
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = folders();
  std::string file(reinterpret_cast<const char*>(data), size);
  vexo::base::StringReader r(file);
  (void)vexo::update::ApplyDelta(r, static_cast<int64_t>(size), "1.0", "1.1", root + "/old", root + "/new");
  (void)vexo::base::RemoveAll(root + "/new");
  // Nothing beside the two folders.
  if (vexo::base::ReadDir(root).value().size() != 1) std::abort();
  return 0;
}
