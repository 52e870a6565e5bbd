// Application-scheme answers and page events, over the headless back end with a running
// application. BM_SchemeStream sends 100 MB through the response writer to a responder that
// keeps only a count, against BM_FileWrite writing the same bytes to a file in the same
// 64 KiB writes (goal: at most 2 times). BM_EventBatch sends 1,000 events and flushes them as
// one script, against BM_OneEval evaluating the same script once (goal: at most 1.5 times).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/page_app.h"
#include "vexo/base/json_writer.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/window.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"
#include "vexo/window/internal_scheme.h"
#include "vexo/window/scheme.h"
#include "vexo/window/window.h"

namespace {

namespace w = vexo::window;
namespace d = vexo::window::detail;

constexpr size_t kTotal = 1600 * 65536;  // 100 MiB
constexpr size_t kWrite = 65536;

std::shared_ptr<w::Window> g_window;
std::shared_ptr<vexo::headless::Backend> g_backend;

// Bytes shaped like a page's assets: mostly compressible text with some noise.
const std::string& payload() {
  static const std::string p = [] {
    std::mt19937 rng(3);
    std::string s(kWrite, ' ');
    for (auto& c : s) c = rng() % 5 == 0 ? static_cast<char>(rng()) : "function(){return}"[rng() % 18];
    return s;
  }();
  return p;
}

struct countingResponder : vexo::platform::SchemeResponder {
  size_t bytes = 0;
  vexo::loop::ResultChannel<int> done;
  void Fail(const vexo::base::Error&) override {}
  void Finish() override { d::Loop().Deliver(done, 1); }
  void Respond(int64_t, const vexo::platform::Header&) override {}
  void Write(const std::string& b) override { bytes += b.size(); }
};

void BM_SchemeStream(benchmark::State& state) {
  static auto remove = w::HandleScheme("bench", [](w::ResponseWriter& rw, const w::Request&) {
    w::HeaderSet(rw.Header(), "Content-Type", "application/octet-stream");
    for (size_t sent = 0; sent < kTotal; sent += kWrite) {
      if (!rw.Write(payload())) return;
    }
  });
  auto native = std::dynamic_pointer_cast<vexo::headless::Window>(w::NativeOrNil(g_window));
  for (auto _ : state) {
    auto r = std::make_shared<countingResponder>();
    vexo::platform::SchemeRequest req{.Method = "GET", .URL = "bench://localhost/big", .Responder = r};
    native->Handler()->SchemeRequest(&req);
    d::Loop().Await(r->done);
    if (r->bytes != kTotal) state.SkipWithError("short answer");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_SchemeStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileWrite(benchmark::State& state) {
  auto path = std::filesystem::temp_directory_path() / "vexo_scheme_bench.bin";
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t sent = 0; sent < kTotal; sent += kWrite) out.write(payload().data(), kWrite);
    out.close();
    if (!out) state.SkipWithError("write failed");
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_FileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Events as a canvas page gets them: card moves with ids and positions.
const std::vector<std::string>& events() {
  static const std::vector<std::string> list = [] {
    std::mt19937 rng(5);
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
      out.push_back(R"({"id":"c)" + std::to_string(rng() % 5000) + R"(","x":)" +
                    std::to_string(rng() % 4000) + R"(,"y":)" + std::to_string(rng() % 3000) +
                    R"(,"title":"Überblick )" + std::to_string(i) + R"("})");
    }
    return out;
  }();
  return list;
}

void BM_EventBatch(benchmark::State& state) {
  auto native = std::dynamic_pointer_cast<vexo::headless::Window>(w::NativeOrNil(g_window));
  {
    std::lock_guard lock(d::Of(*g_window).outMu);
    d::Of(*g_window).domReady = true;
  }
  for (auto _ : state) {
    for (const auto& e : events()) d::sendEvent(*g_window, "card:moved", e, false);
    d::flush(*g_window);
    native->Evaluated.clear();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EventBatch)->Unit(benchmark::kMicrosecond);

// The peer: the application writes the same script from the same event values itself (the
// name quoted once per event, one string sized first) and evaluates it once.
std::string oneScript() {
  size_t n = 64;
  for (const auto& e : events()) n += e.size() + 48;
  std::string script;
  script.reserve(n);
  script += "__vexo.receive([";
  bool first = true;
  for (const auto& e : events()) {
    if (!first) script += ',';
    first = false;
    vexo::base::json::Writer jw;
    jw.String("card:moved");
    script += R"({"t":"event","n":)";
    script += jw.Finish().value_or("");
    script += R"(,"p":)";
    script += e;
    script += '}';
  }
  script += "])";
  return script;
}

void BM_OneEval(benchmark::State& state) {
  auto native = std::dynamic_pointer_cast<vexo::headless::Window>(w::NativeOrNil(g_window));
  for (const auto& e : events()) d::sendEvent(*g_window, "card:moved", e, false);
  d::flush(*g_window);
  std::string batch = native->Evaluated.empty() ? "" : native->Evaluated.back();
  native->Evaluated.clear();
  if (batch != oneScript()) state.SkipWithError("the two scripts differ");
  for (auto _ : state) {
    native->Eval(oneScript());
    native->Evaluated.clear();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OneEval)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return vexo::bench::runPageApp(g_backend, [] {
    g_window = w::NewWindow({.Hidden = true});
    benchmark::RunSpecifiedBenchmarks();
    g_window->Destroy();
    g_window.reset();
    return 0;
  });
}
