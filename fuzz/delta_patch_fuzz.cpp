// Binary patches of delta updates: whatever the patch says, the output never exceeds the size
// it states and nothing reads outside the old file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/internal/update/delta.h"

namespace {

struct capped final : vexo::base::Writer {
  int64_t written = 0;
  vexo::base::Result<> Write(std::string_view d) override {
    written += static_cast<int64_t>(d.size());
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int64_t want = data[0] * 61;
  std::string old(static_cast<size_t>(data[1]) * 7, 'o');
  vexo::base::StringReader oldReader(old);
  vexo::base::StringReader patch(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
  capped out;
  auto r = vexo::update::Patch(out, want, oldReader, static_cast<int64_t>(old.size()), patch,
                               static_cast<int64_t>(size - 2));
  if (out.written > want) std::abort();
  if (r && out.written != want) std::abort();
  return 0;
}
