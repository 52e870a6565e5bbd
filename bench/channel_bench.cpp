// Channel throughput in a real browser (tools/page-harness: Debian's chromium, a fake WebView2
// host, JSON lines to this program). BM_Channel streams 16 MiB in values of 1 KiB and of
// 64 KiB from a bound method through a channel to the page's bridge, which reads and
// acknowledges them (blocked_ms: the sender's waits for acknowledgements; scripts: the batches
// it took). Its peers move the same bytes through the same fake host with no channel protocol:
// BM_PagePost as the page's plain postMessage to this program, BM_HostScript as scripts of
// about 1 MiB the application evaluates in the page (the leg the channel's batches take),
// BM_HostMessage as the host's plain message events to the page. Each is timed until the
// receiver has every byte (counts and bytes checked). Goal: the channel at least half the
// throughput of the raw postMessage in the channel's own direction, the host's plain messages
// to the page (BM_HostMessage, posted without waiting for each delivery); BM_PagePost goes the
// other way, over a cheaper leg of the fake host. Without node, chromium or the harness's npm packages
// every row is skipped and says why.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench/page_app.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/internal/headless/backend.h"
#include "vexo/internal/headless/window.h"
#include "vexo/internal/pageharness/harness.h"
#include "vexo/loop/loop.h"
#include "vexo/window/service.h"
#include "vexo/window/window.h"

namespace {

namespace w = vexo::window;
namespace ph = vexo::pageharness;
using vexo::base::json::Value;
using Clock = std::chrono::steady_clock;

constexpr int64_t kTotal = 16 << 20;

std::shared_ptr<vexo::headless::Backend> g_backend;
ph::Browser* g_browser = nullptr;
std::string g_why;

// Value i of the given size: its number, then filler, so that order is visible if wanted.
std::string value(int64_t i, int64_t size) {
  std::string v = fmt::format("{:08}", i);
  v.resize(static_cast<size_t>(size), 'x');
  return v;
}

// Streams kTotal bytes in values of size.
struct Feed {
  std::atomic<int64_t> size = 1024;
  std::string failure;
  // Time spent in sends that waited for the page's acknowledgement (over 1 ms each).
  std::atomic<int64_t> blockedNs = 0;
  void Stream(w::Channel<std::string> out) {
    failure.clear();
    blockedNs = 0;
    const int64_t n = kTotal / size;
    for (int64_t i = 0; i < n; ++i) {
      std::string v = value(i, size);
      auto t0 = Clock::now();
      auto r = out.Send(v);
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
      if (ns > 1000000) blockedNs += ns;
      if (!r) {
        failure = r.error().Message();
        return;
      }
    }
  }
};
auto g_feed = std::make_shared<Feed>();

// Relays in short steps: the sender's flushes reach the UI loop, not the harness's pipe, so a
// long wait on the pipe would idle the channel.
bool pumpUntil(ph::PageHost& page, const std::function<bool()>& done, int timeoutMs = 120000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    page.Pump(1);
  }
  return true;
}

// Runs body(page, state) once per iteration with a fresh window showing the page; body times
// its own transfer.
template <typename Body>
void withPages(benchmark::State& state, Body body) {
  if (!g_browser) {
    state.SkipWithError(("no browser: " + g_why).c_str());
    return;
  }
  for (auto _ : state) {
    auto win = w::NewWindow({.Hidden = true, .Page = {.TrustedOrigins = {"http://localhost"}}});
    {
      ph::PageHost page(*g_browser, *g_backend, win);
      if (auto opened = page.Open("http://localhost/bench.html"); !opened) {
        state.SkipWithError(opened.error().Message().c_str());
        win->Destroy();
        return;
      }
      std::string err = body(page, state);
      if (!err.empty()) {
        state.SkipWithError((err + "\n" + g_browser->Log()).c_str());
        win->Destroy();
        return;
      }
    }
    win->Destroy();
    g_backend->Drain();
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

// The page tells the program it has everything with one plain post.
bool donePosted(const ph::PageHost& page, size_t from, const std::string& want) {
  for (size_t i = from; i < page.Posts.size(); ++i) {
    if (page.Posts[i].Text == want) return true;
  }
  return false;
}

void BM_Channel(benchmark::State& state) {
  const int64_t size = state.range(0), n = kTotal / size;
  g_feed->size = size;
  const std::string want = fmt::format("done:{}:{}", n, kTotal);
  withPages(state, [&](ph::PageHost& page, benchmark::State& st) -> std::string {
    size_t from = page.Posts.size();
    auto start = Clock::now();
    auto ok = page.Eval(fmt::format(
        "(() => {{ let count = 0, bytes = 0; const ch = vexo.channel((v) => {{ "
        "count++; bytes += v.length; "
        "if (count === {}) chrome.webview.postMessage('done:' + count + ':' + bytes); }}); "
        "window.call = vexo.call('feed.Stream', ch); return null; }})()",
        n));
    if (!ok) return ok.error().Message();
    if (!pumpUntil(page, [&] { return donePosted(page, from, want); })) {
      return "the page did not get every value" + (g_feed->failure.empty() ? "" : ": " + g_feed->failure);
    }
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    st.counters["blocked_ms"] = static_cast<double>(g_feed->blockedNs.load()) / 1e6;
    st.counters["scripts"] = static_cast<double>(page.Native()->Evaluated.size());
    // The call's reply, so that no task outlives its window.
    if (!pumpUntil(page, [&] { return page.CallsAnswered(); }, 10000)) return "the call was not answered";
    return "";
  });
}
BENCHMARK(BM_Channel)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The host's plain messages to the page: the same values, each a message event on
// chrome.webview, read by a listener that counts them.
void BM_HostMessage(benchmark::State& state) {
  const int64_t size = state.range(0), n = kTotal / size;
  const std::string want = fmt::format("done:{}:{}", n, kTotal);
  withPages(state, [&](ph::PageHost& page, benchmark::State& st) -> std::string {
    auto ok = page.Eval(fmt::format(
        "(() => {{ let count = 0, bytes = 0; chrome.webview.addEventListener('message', (e) => {{ "
        "count++; bytes += e.data.length; "
        "if (count === {}) chrome.webview.postMessage('done:' + count + ':' + bytes); }}); "
        "return null; }})()",
        n));
    if (!ok) return ok.error().Message();
    std::vector<Value> values;
    for (int64_t i = 0; i < n; ++i) values.emplace_back(value(i, size));
    auto start = Clock::now();
    // Posted without waiting for each delivery, as the host's own posts go: the peer at its best.
    for (auto& v : values) g_browser->Send("message", {{"data", std::move(v)}, {"wait", Value(false)}});
    bool done = false;
    auto deadline = start + std::chrono::minutes(2);
    while (!done && Clock::now() < deadline) {
      for (auto& e : g_browser->TakeEvents(1)) {
        auto* t = e.Find("text");
        done = done || (t && t->IsString() && t->Text() == want);
      }
    }
    if (!done) return "the page did not get every message";
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    return "";
  });
}
BENCHMARK(BM_HostMessage)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same values in scripts of about 1 MiB the application evaluates in the page, the path
// the bridge's batches take (the window's Eval, relayed as the harness's run), with no channel
// protocol: no envelopes, acknowledgements or flow control.
void BM_HostScript(benchmark::State& state) {
  const int64_t size = state.range(0), n = kTotal / size;
  const std::string want = fmt::format("done:{}:{}", n, kTotal);
  withPages(state, [&](ph::PageHost& page, benchmark::State& st) -> std::string {
    auto ok = page.Eval(fmt::format(
        "(() => {{ let count = 0, bytes = 0; window.__bench = (list) => {{ for (const v of list) {{ "
        "count++; bytes += v.length; }} "
        "if (count === {}) chrome.webview.postMessage('done:' + count + ':' + bytes); }}; "
        "return null; }})()",
        n));
    if (!ok) return ok.error().Message();
    size_t from = page.Posts.size();
    auto start = Clock::now();
    std::string script;
    for (int64_t i = 0; i < n; ++i) {
      script += script.empty() ? "__bench([" : ",";
      vexo::base::json::AppendString(script, value(i, size));
      if (script.size() >= (1 << 20) || i == n - 1) {
        script += "])";
        page.Native()->Eval(script);
        script.clear();
      }
    }
    if (!pumpUntil(page, [&] { return donePosted(page, from, want); })) return "the page did not get every value";
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    return "";
  });
}
BENCHMARK(BM_HostScript)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The page's plain postMessage of the same values to this program, which counts them as they
// arrive (not handed to the window, which would drop and log each one).
void BM_PagePost(benchmark::State& state) {
  const int64_t size = state.range(0), n = kTotal / size;
  withPages(state, [&](ph::PageHost&, benchmark::State& st) -> std::string {
    auto start = Clock::now();
    g_browser->Send("run", {{"script", Value(fmt::format(
                                           "(() => {{ const post = chrome.webview.postMessage; "
                                           "for (let i = 0; i < {}; i++) post(String(i).padStart(8, '0').padEnd({}, 'x')); }})()",
                                           n, size))}});
    int64_t count = 0, bytes = 0;
    auto deadline = start + std::chrono::minutes(2);
    while (count < n && Clock::now() < deadline) {
      for (auto& e : g_browser->TakeEvents(1)) {
        auto* t = e.Find("text");
        if (!t || !t->IsString()) continue;
        if (t->Text() != value(count, size)) return fmt::format("post {} is not the value sent", count);
        ++count;
        bytes += static_cast<int64_t>(t->Text().size());
      }
    }
    if (count != n || bytes != kTotal) return fmt::format("got {} posts, {} bytes", count, bytes);
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    return "";
  });
}
BENCHMARK(BM_PagePost)->Arg(1024)->Arg(65536)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return vexo::bench::runPageApp(g_backend, [] {
    if (auto bound = w::Bind("feed", g_feed, w::Method("Stream", &Feed::Stream)); !bound) {
      fmt::print(stderr, "{}\n", bound.error().Message());
      return 1;
    }
    g_browser = ph::Browser::Shared(&g_why);
    if (!g_browser) fmt::print(stderr, "channel_bench: skipped: {}\n", g_why);
    if (g_browser && !g_browser->Route("http://localhost/bench.html", "<!doctype html><p>bench</p>")) {
      g_why = "the harness would not serve the page";
      g_browser = nullptr;
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  });
}
