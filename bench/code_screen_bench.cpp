// The code editor on screen (View on the headless engine, DejaVu Sans Mono 13 px, painted by
// the software renderer) against QScintilla (bench/qsci_peer.h, Qt's offscreen platform), both
// 1200 × 800 and highlighted as JavaScript, over 100 MB: typescript.js (5.5.4, see
// bench/typescript_text.h) repeated, about 2 million lines, and a single line of words, each
// with wrap off and on. Rows, for the editor and for the peer:
// - open: the file read, the widget made and its first frame painted, in a process of its own,
//   and the peak memory above what that process held before (goals: no slower than the peer,
//   ≤ 1.5× its memory);
// - jump: the caret to 100 random lines (places in the single line), each to its painted
//   frame (goal p99 ≤ 8 ms); the editor's following frames, where it highlights or measures
//   within its budget, are counted apart;
// - type: 1,000 characters in a middle line, each keystroke to its painted frame (goals p99
//   ≤ 4 ms wrap off, ≤ 8 ms wrap on, no slower than the peer), once highlighting and wrapping
//   have reached the caret (the peer does that in its first paint there).
// Each side's jumps are checked to show the caret, and its typed text to equal the same
// expected text. A row stops after 60 s and says how many steps it took. Beside each step's
// time, cpu_* is the CPU time of all the process's threads in it, which a busy machine
// changes less.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/node_peer.h"
#include "bench/qsci_peer.h"
#include "bench/typescript_text.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/headless.h"

namespace {

using namespace vexo;
using namespace vexo::editor;
using clk = std::chrono::steady_clock;

constexpr int kW = 1200, kH = 800;
constexpr double kRowSeconds = 60;

// Words and blanks as in prose.
std::string words(size_t bytes) {
  std::mt19937 rng(3);
  const char* w[] = {"alpha", "be", "gamma", "x", "delta(", "epsilon);", "zeta.eta"};
  std::string out;
  out.reserve(bytes + 16);
  while (out.size() < bytes) out += std::string(w[rng() % 7]) + ' ';
  return out;
}

// The 100 MB file of each shape, written once beside the binary; empty without typescript.js.
std::string fileOf(bool single) {
  std::string path = std::string(VEXO_BINARY_DIR) + (single ? "/code_screen_line.js" : "/code_screen_lines.js");
  if (access(path.c_str(), R_OK) == 0) return path;
  std::string text;
  if (single) {
    text = words(100u << 20);
  } else {
    std::string one = benchtext::readTypescript("5.5.4");
    if (one.empty()) return "";
    while (text.size() < (100u << 20)) text += one;
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

double msSince(clk::time_point t0) { return std::chrono::duration<double, std::milli>(clk::now() - t0).count(); }

// The process's CPU time over all threads: a step's cost without the waits of a busy machine.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The editor in a headless window, driven one frame at a time as the window's vsync does.
struct ours {
  State st;
  std::unique_ptr<ui::Tester> t;

  ours(std::string_view text, bool wrap) {
    st.Buffer = NewBuffer(text);
    st.Buffer->SetLanguage(LanguageNamed("javascript"));
    st.Font = ui::Font{.Family = "DejaVu Sans Mono", .Size = 13};
    st.SoftWrap = wrap;
    t = std::make_unique<ui::Tester>([this](ui::Context& c) { View(c, st).Size(kW, kH); }, kW, kH);
    frame();
  }
  void frame() {
    ui::Headless& h = t->Host();
    h.requested = false;
    h.invalidated = false;
    while (!h.later.empty()) {
      auto fn = std::move(h.later.front());
      h.later.pop_front();
      fn();
    }
    t->Step();
  }
  // The frames the editor asks for after a step, at most ten, each timed into out.
  void following(std::vector<double>& out) {
    for (int i = 0; i < 10 && t->FramePending(); i++) {
      auto t0 = clk::now();
      frame();
      out.push_back(msSince(t0));
    }
  }
  // Every frame it asks for until it is done: what the peer does before its own paint.
  void finish() {
    for (int i = 0; i < 1'000'000 && t->FramePending(); i++) frame();
  }
  void goTo(int64_t line, int64_t col) { st.GoTo({line, col}); }
  void type(char c) {
    platform::SurfaceEvent ev;
    ev.Kind = platform::SurfaceEventKind::Text;
    ev.Text = std::string(1, c);
    t->Deliver(ev);
  }
  // Whether the caret's row is within the view's height.
  bool caretShown() {
    vexo::editor::editor& ed = st.controller();
    auto [r, ok] = ed.caretRect(st.Cursor());
    return ok && r.Y + r.H > ed.scrollY && r.Y < ed.scrollY + ed.viewH;
  }
};

// --- Open, in a process of its own --------------------------------------------------------

long statusKB(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string k;
  long v = 0;
  while (f >> k) {
    if (k == key) return (f >> v) ? v : 0;
    f.ignore(1 << 12, '\n');
  }
  return 0;
}

// Runs in the child: prints the open's milliseconds and its peak memory above the start.
int openChild(bool peer, const std::string& path, bool wrap) {
  if (peer && !benchpeers::qsciPeer::Start()) return 1;
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts over from here
  long base = statusKB("VmRSS:");
  auto t0 = clk::now();
  std::unique_ptr<benchpeers::qsciPeer> p;
  std::unique_ptr<ours> o;
  if (peer) {
    p = benchpeers::qsciPeer::Open(path, wrap, kW, kH);
    if (!p) return 1;
  } else {
    o = std::make_unique<ours>(readFile(path), wrap);
  }
  double ms = msSince(t0);
  std::printf("ms=%.1f peak_mb=%.1f\n", ms, static_cast<double>(statusKB("VmHWM:") - base) / 1024);
  std::fflush(stdout);
  _exit(0);  // the widgets' teardown is not the open's
}

void BM_Open(benchmark::State& state, bool peer, bool single, bool wrap) {
  std::string path = fileOf(single);
  if (path.empty()) return state.SkipWithError("no typescript.js: run tools/diff-oracle/make-expectations.py --fetch build/typescript");
  std::string cmd = "timeout 600 /proc/" + std::to_string(getpid()) + "/exe --open " + (peer ? "peer " : "ours ") +
                    path + (wrap ? " wrap" : " nowrap");
  for (auto _ : state) {
    auto m = vexo::bench::nodePeerNumbers(cmd);
    if (!m.count("ms")) return state.SkipWithError(peer ? "no QScintilla, or it failed" : "the open failed");
    state.SetIterationTime(m["ms"] / 1000);
    state.counters["peak_mb"] = m["peak_mb"];
  }
}

// --- Jumps and typing ---------------------------------------------------------------------

struct target {
  int64_t off, line, col;
};

// 100 random line starts, or places after a blank in the single line.
std::vector<target> jumps(const std::string& text, bool single) {
  std::vector<int64_t> starts{0};
  if (!single) {
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '\n') starts.push_back(static_cast<int64_t>(i) + 1);
    }
  }
  std::mt19937_64 rng(11);
  std::vector<target> out;
  for (int i = 0; i < 100; i++) {
    if (single) {
      int64_t at = static_cast<int64_t>(text.find(' ', rng() % text.size()) + 1);
      out.push_back({at, 0, at});
    } else {
      int64_t line = static_cast<int64_t>(rng() % (starts.size() - 1));
      out.push_back({starts[static_cast<size_t>(line)], line, 0});
    }
  }
  return out;
}

// The middle line, 8 bytes in (the single line: its middle, after a blank).
target middle(const std::string& text, bool single) {
  if (single) {
    int64_t at = static_cast<int64_t>(text.find(' ', text.size() / 2) + 1);
    return {at, 0, at};
  }
  int64_t lines = std::count(text.begin(), text.end(), '\n') + 1, line = 0;
  size_t at = 0;
  while (line < lines / 2) at = text.find('\n', at) + 1, line++;
  return {static_cast<int64_t>(at) + 8, line, 8};
}

const std::string kTyped = "let value = other + count; ";

void report(benchmark::State& state, std::vector<double>& ms, const char* name) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters[std::string(name) + "_p50_ms"] = ms[ms.size() / 2];
  state.counters[std::string(name) + "_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters[std::string(name) + "_max_ms"] = ms.back();
  state.counters[std::string(name) + "_n"] = static_cast<double>(ms.size());
}

// Both sides through one face: jump, type a character, paint one frame.
struct side {
  std::unique_ptr<ours> o;
  std::unique_ptr<benchpeers::qsciPeer> p;
  std::vector<double> after;  // the editor's following frames

  void goTo(const target& t) { o ? o->goTo(t.line, t.col) : p->GoTo(t.off); }
  void type(char c) { o ? o->type(c) : p->Type(c); }
  bool paint() {
    if (o) return o->frame(), true;
    return p->Paint();
  }
  void settle() {
    if (o) o->following(after);
  }
  bool caretShown() { return o ? o->caretShown() : p->CaretShown(); }
  std::string range(int64_t s, int64_t e) { return o ? o->st.Buffer->Slice(s, e) : p->Range(s, e); }
};

bool open(benchmark::State& state, side& s, bool peer, bool single, bool wrap, std::string& text) {
  std::string path = fileOf(single);
  if (path.empty()) {
    state.SkipWithError("no typescript.js: run tools/diff-oracle/make-expectations.py --fetch build/typescript");
    return false;
  }
  text = readFile(path);
  if (peer) {
    s.p = benchpeers::qsciPeer::Open(path, wrap, kW, kH);
    if (!s.p) state.SkipWithError("no QScintilla, or it failed");
    return s.p != nullptr;
  }
  s.o = std::make_unique<ours>(text, wrap);
  s.o->t->Click(kW / 2, kH / 2);  // focus
  return true;
}

void BM_Jump(benchmark::State& state, bool peer, bool single, bool wrap) {
  side s;
  std::string text;
  if (!open(state, s, peer, single, wrap, text)) return;
  std::vector<double> ms, cpu;
  bool shown = true, painted = true;
  auto rowStart = clk::now();
  for (auto _ : state) {
    for (const target& t : jumps(text, single)) {
      if (msSince(rowStart) > kRowSeconds * 1000) break;
      auto t0 = clk::now();
      double c0 = cpuMs();
      s.goTo(t);
      painted &= s.paint();
      ms.push_back(msSince(t0));
      cpu.push_back(cpuMs() - c0);
      shown &= s.caretShown();
      s.settle();
    }
    double total = 0;
    for (double v : ms) total += v;
    state.SetIterationTime(total / 1000);
  }
  if (!shown || !painted) return state.SkipWithError(!shown ? "a jump left the caret off screen" : "a jump painted nothing");
  report(state, ms, "frame");
  report(state, cpu, "cpu");
  report(state, s.after, "after");
}

void BM_Type(benchmark::State& state, bool peer, bool single, bool wrap) {
  side s;
  std::string text;
  if (!open(state, s, peer, single, wrap, text)) return;
  target at = middle(text, single);
  s.goTo(at);
  s.paint();
  // The peer has styled and wrapped up to the caret in its untimed paint above; the editor
  // gets there with its background frames, also untimed.
  if (s.o) s.o->finish();
  std::vector<double> ms, cpu;
  bool painted = true;
  std::string typed;
  auto rowStart = clk::now();
  for (auto _ : state) {
    for (int i = 0; i < 1000 && msSince(rowStart) < kRowSeconds * 1000; i++) {
      char c = kTyped[static_cast<size_t>(i) % kTyped.size()];
      auto t0 = clk::now();
      double c0 = cpuMs();
      s.type(c);
      painted &= s.paint();
      ms.push_back(msSince(t0));
      cpu.push_back(cpuMs() - c0);
      typed += c;
      s.settle();
    }
    double total = 0;
    for (double v : ms) total += v;
    state.SetIterationTime(total / 1000);
  }
  size_t k = static_cast<size_t>(at.off);
  std::string want = text.substr(k - 8, 8) + typed + text.substr(k, 8);
  if (s.range(at.off - 8, at.off + static_cast<int64_t>(typed.size()) + 8) != want) {
    return state.SkipWithError("the typed text differs");
  }
  if (!painted) return state.SkipWithError("a keystroke painted nothing");
  report(state, ms, "frame");
  report(state, cpu, "cpu");
  report(state, s.after, "after");
}

void registerAll() {
  for (bool single : {false, true}) {
    for (bool wrap : {false, true}) {
      for (bool peer : {false, true}) {
        std::string name = std::string(single ? "line" : "lines") + (wrap ? "/wrap" : "/nowrap") + (peer ? "/qscintilla" : "/editor");
        benchmark::RegisterBenchmark(("BM_Open/" + name).c_str(), BM_Open, peer, single, wrap)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Jump/" + name).c_str(), BM_Jump, peer, single, wrap)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Type/" + name).c_str(), BM_Type, peer, single, wrap)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--open") {
    return openChild(std::string(argv[2]) == "peer", argv[3], std::string(argv[4]) == "wrap");
  }
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
