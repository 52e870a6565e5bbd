// A unified patch shown by the code editor's diff view, from any bytes: read it, and when it is
// read, its chunks must describe the two texts it gives (starts in order and inside the texts,
// hunks in order and inside the texts), and the view's state must take it, count it, number
// every line and lay both layouts out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/ui/editor/diffside.h"

namespace {

using namespace vexo::editor;

int64_t linesOf(const Buffer& b) {
  std::string s = b.String();
  return s.empty() ? 0 : b.Snapshot().LineCount();
}

void checkStarts(const std::vector<int64_t>& starts, int64_t lines) {
  for (size_t k = 0; k < starts.size(); k++) {
    if (starts[k] < 0 || starts[k] > lines || (k > 0 && starts[k] < starts[k - 1])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view patch(reinterpret_cast<const char*>(data), size);
  vexo::base::Result<diffPartial> r = readPatch(patch);
  if (!r) {
    if (r.error().Message().rfind("editor: patch: ", 0) != 0) std::abort();
    return 0;
  }
  const diffPartial& p = *r;
  size_t n = p.headers.size();
  if (n == 0 || p.oldStarts.size() != n || p.newStarts.size() != n || p.oldFile.size() != n ||
      p.newFile.size() != n || p.skipped.size() != n) {
    std::abort();
  }
  int64_t nOld = linesOf(*p.old), nNew = linesOf(*p.now);
  checkStarts(p.oldStarts, nOld);
  checkStarts(p.newStarts, nNew);
  for (size_t k = 0; k < p.hunks.size(); k++) {
    const vexo::diff::Hunk& h = p.hunks[k];
    if (h.A0 > h.A1 || h.B0 > h.B1 || h.A1 > nOld || h.B1 > nNew || (h.A0 == h.A1 && h.B0 == h.B1)) std::abort();
    if (k > 0 && (h.A0 < p.hunks[k - 1].A1 || h.B0 < p.hunks[k - 1].B1)) std::abort();
  }
  DiffState d;
  if (!d.SetPatch(patch)) std::abort();
  DiffStats st = d.Stats();
  if (st.Hunks != static_cast<int64_t>(p.hunks.size())) std::abort();
  for (DiffLayout layout : {DiffSideBySide, DiffUnified}) {
    d.Layout = layout;
    d.sideOptions(0);
    d.sideOptions(1);
    d.prepare();
  }
  for (int64_t line = 0; line < nOld; line++) {
    if (d.sides[0].number(line) < 1) std::abort();
  }
  for (int64_t line = 0; line < nNew; line++) {
    if (d.sides[1].number(line) < 1) std::abort();
  }
  return 0;
}
