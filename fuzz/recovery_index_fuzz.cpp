// Reads arbitrary bytes as a recovery session's index: the entries it yields must write and read
// back unchanged (a name is kept only for a document without a path), and every entry a claim
// would take must name a copy directly inside the session folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/document/service.h"

namespace doc = vexo::document::detail;

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "recovery_index_fuzz: %s\n", why);
  std::abort();
}

bool same(const doc::recoveryEntry& a, const doc::recoveryEntry& b) {
  return a.ID == b.ID && a.Path == b.Path && a.Name == b.Name &&
         a.Stamp.ModTime == b.Stamp.ModTime && a.Stamp.Size == b.Stamp.Size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [entries, err] = doc::decodeIndex(text);
  for (auto& e : entries) {
    if (!e.Path.empty()) e.Name.clear();
  }
  auto [again, againErr] = doc::decodeIndex(doc::encodeIndex(entries));
  if (againErr || again.size() != entries.size()) fail("the index does not write and read back");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!same(again[i], entries[i])) fail("an entry does not write and read back");
    if (!doc::orphanID(entries[i].ID)) continue;
    // The system sees a name up to its first NUL.
    std::string_view seen(entries[i].ID.c_str());
    if (seen != entries[i].ID) fail("a claimed copy is not the file its entry names");
    auto file = vexo::base::FSPath(vexo::base::JoinPath("/session", entries[i].ID));
    if (file.parent_path() != vexo::base::FSPath("/session")) fail("a claimed copy lies elsewhere");
  }
  return 0;
}
