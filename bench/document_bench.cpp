// Saving a document through the safe path (temporary file beside the target, flushed, put in
// place, folder flushed, stamp read back) against the peer: a plain write of a temporary file
// and a rename, without any flush. The ratio is what the guarantees cost.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "vexo/base/file.h"
#include "vexo/document/stamp.h"

namespace {

using namespace vexo;

struct folder {
  folder() { path = base::MkdirTemp("", "vexo-document-bench-").value(); }
  ~folder() { (void)base::RemoveAll(path); }
  std::string path;
};

std::string content(int64_t megabytes) {
  return std::string(static_cast<size_t>(megabytes) << 20, 'x');
}

void BM_SafeSave(benchmark::State& state) {
  folder f;
  std::string data = content(state.range(0));
  std::string target = base::JoinPath(f.path, "canvas.vellumor");
  document::WriteFunc writer = [&](const std::function<base::Result<>(std::string_view)>& sink) {
    // Written in pieces, as a serialiser does.
    for (size_t at = 0; at < data.size(); at += 1 << 20) {
      if (auto r = sink(std::string_view(data).substr(at, 1 << 20)); !r) return r;
    }
    return base::Result<>{};
  };
  for (auto _ : state) {
    auto r = document::writeFileSafely(target, writer);
    if (!r) state.SkipWithError(r.error().Message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_PlainWriteRename(benchmark::State& state) {
  folder f;
  std::string data = content(state.range(0));
  std::string target = base::JoinPath(f.path, "canvas.vellumor");
  std::string temp = target + ".tmp";
  for (auto _ : state) {
    FILE* out = std::fopen(temp.c_str(), "wb");
    for (size_t at = 0; at < data.size(); at += 1 << 20) {
      std::fwrite(data.data() + at, 1, std::min<size_t>(1 << 20, data.size() - at), out);
    }
    std::fclose(out);
    std::rename(temp.c_str(), target.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

BENCHMARK(BM_SafeSave)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteRename)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
