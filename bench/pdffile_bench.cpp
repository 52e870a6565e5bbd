// The PDF file reader and writer's unchanged rewrite (read the whole file, write it whole to
// memory) against qpdf doing the same: QPDF::processMemoryFile and QPDFWriter to memory, its
// streams kept as they are (the writer's preserve mode, as ours copies them raw) and its object
// streams written out as plain objects (as ours does). Real PDFs of Debian packages: a
// colour-management manual of large images, and LaTeX's documented sources in object streams.
// Both write to a sink that drops what it is given, as a file takes it. Goals: ms at most
// 1.5 × qpdf's; peak_x_file (the most bytes held at once during the rewrite beyond the input,
// over the input's size; both sides counted by this program's operator new) at most 3. A third,
// generated input is a hostile shape: two object streams whose objects take turns by number,
// which a reader that parses objects when asked for must not decode once per object; its goal
// is the time alone, as its objects are hardly larger than what indexes them.
#include <benchmark/benchmark.h>
#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "internal/pdffile/document.h"
#include "vexo/base/counted_alloc_test.h"

namespace pf = plenith::pdffile;
using vexo::base::alloctest::live;
using vexo::base::alloctest::peak;

namespace {

struct input {
  const char* name;
  const char* path;  // null: generated
};
const input kInputs[] = {
    {"GS9_Color_Management", "/usr/share/doc/ghostscript/GS9_Color_Management.pdf"},
    {"source2e", "/usr/share/doc/texlive-doc/latex/base/source2e.pdf"},
    {"interleaved_objstms", nullptr},
};

// One page, and 2 × 20,000 small objects in two uncompressed object streams, the even numbers
// in one and the odd in the other, found through a cross-reference stream.
std::string interleaved() {
  constexpr int kEach = 20000;
  std::string out = "%PDF-1.5\n";
  std::map<int, size_t> at;
  auto add = [&](int num, const std::string& body) {
    at[num] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  };
  // Each stream's objects are a chain from the catalog, so that both sides write them all.
  add(1, "<</Type/Catalog/Pages 2 0 R/Chains[10 0 R 11 0 R]>>");
  add(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
  add(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>");
  for (int s = 0; s < 2; ++s) {
    std::string head, body;
    for (int i = 0; i < kEach; ++i) {
      int num = 10 + 2 * i + s;
      head += fmt::format("{} {} ", num, body.size());
      body += fmt::format("<</N {}/Next {} 0 R/T (item {})>> ", num, num + 2, i);
    }
    add(4 + s, fmt::format("<</Type/ObjStm/N {}/First {}/Length {}>>\nstream\n{}{}\nendstream", kEach,
                           head.size(), head.size() + body.size(), head, body));
  }
  const int size = 10 + 2 * kEach;  // the cross-reference stream's number
  const size_t xref = out.size();
  std::string rows;
  auto row = [&](int type, uint64_t a, int b) {
    rows += char(type);
    for (int k = 3; k >= 0; --k) rows += char(a >> (8 * k));
    for (int k = 2; k >= 0; --k) rows += char(b >> (8 * k));
  };
  for (int n = 0; n <= size; ++n) {
    if (at.count(n)) {
      row(1, at[n], 0);
    } else if (n == size) {
      row(1, xref, 0);
    } else if (n >= 10) {
      row(2, uint64_t(4 + (n - 10) % 2), (n - 10) / 2);
    } else {
      row(0, 0, 0);
    }
  }
  out += fmt::format("{} 0 obj\n<</Type/XRef/Size {}/W[1 4 3]/Root 1 0 R/Length {}>>\nstream\n", size,
                     size + 1, rows.size());
  out += rows;
  out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
  return out;
}

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both write to a sink that counts and drops the bytes, as a file would take them.
size_t ours(const std::string& bytes) {
  auto d = pf::Read(bytes);
  if (!d) return 0;
  size_t n = 0;
  auto r = (*d)->Write([&](std::string_view b) -> vexo::base::Result<> {
    n += b.size();
    return {};
  });
  return r ? n : 0;
}

size_t qpdfs(const std::string& bytes) {
  QPDF q;
  q.processMemoryFile("input.pdf", bytes.data(), bytes.size());
  Pl_Discard discard;
  Pl_Count count("count", &discard);
  QPDFWriter w(q);
  w.setOutputPipeline(&count);
  w.setStreamDataMode(qpdf_s_preserve);
  w.setObjectStreamMode(qpdf_o_disable);
  w.write();
  return size_t(count.getCount());
}

// Both rewrites read back to the input's page count, once, before timing.
bool sameWork(const std::string& bytes) {
  auto d = pf::Read(bytes);
  auto out = d ? (*d)->Write() : vexo::base::Result<std::string>(std::string());
  if (!d || !out) return false;
  auto again = pf::Read(*out);
  QPDF q;
  q.processMemoryFile("input.pdf", bytes.data(), bytes.size());
  QPDFWriter w(q);
  w.setOutputMemory();
  w.setStreamDataMode(qpdf_s_preserve);
  w.setObjectStreamMode(qpdf_o_disable);
  w.write();
  std::unique_ptr<Buffer> b(w.getBuffer());
  QPDF back;
  back.processMemoryFile("rewrite.pdf", reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  const int64_t ourPages = again ? (*again)->PageCount().value_or(-1) : -1;
  return ourPages > 0 && ourPages == int64_t(back.getAllPages().size()) &&
         ourPages == (*d)->PageCount().value_or(-2);
}

template <size_t (*Rewrite)(const std::string&)>
void BM_Rewrite(benchmark::State& state) {
  const input& in = kInputs[state.range(0)];
  const std::string bytes = in.path ? readAll(in.path) : interleaved();
  if (bytes.empty()) {
    state.SkipWithError("input missing");
    return;
  }
  static std::map<int64_t, bool> checked;
  if (!checked.contains(state.range(0))) checked[state.range(0)] = sameWork(bytes);
  if (!checked[state.range(0)]) {
    state.SkipWithError("the rewrites differ in their pages");
    return;
  }
  size_t most = 0, written = 0;
  for (auto _ : state) {
    const size_t before = live.load();
    peak = before;
    written = Rewrite(bytes);
    benchmark::DoNotOptimize(written);
    most = std::max(most, peak.load() - before);
  }
  state.SetLabel(in.name);
  state.counters["peak_x_file"] = double(most) / double(bytes.size());
  state.counters["out_x_file"] = double(written) / double(bytes.size());
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

BENCHMARK(BM_Rewrite<ours>)->Name("BM_Rewrite/ours")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rewrite<qpdfs>)->Name("BM_Rewrite/qpdf")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
