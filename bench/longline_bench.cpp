// A 10 MB paste of one long paragraph into a single-line field and into a text area, through
// the whole element engine with the platform's text engine: the paste with its frame, then a
// typed character, a caret step and a plain frame, each with the frame it asks for. Goals: the
// paste under 1 s, the others under 16 ms, and the paste holding under 4 bytes per pasted byte
// beyond the text. The peer is the same work on 80-byte lines of the same text, which the text
// area lays out a paragraph at a time. The memory counter is what the process holds after the
// paste minus before, per pasted byte (the bound string and the field's own text included).
// A text area also takes a 100 MB paragraph, which must only ever cost time in proportion.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/text_field.h"

namespace {

using namespace vexo;
using namespace vexo::ui;
using Clock = std::chrono::steady_clock;

constexpr size_t pasteBytes = 10 << 20, hugeBytes = 100 << 20;

// Words of 1 to 12 letters with spaces, commas and full stops, as prose has them; every 80
// bytes or so a line feed when lines is set.
std::string prose(size_t bytes, bool lines) {
  std::string s;
  s.reserve(bytes + 16);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  size_t lineStart = 0;
  while (s.size() < bytes) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    int len = 1 + static_cast<int>(x % 12);
    for (int i = 0; i < len; i++) s += static_cast<char>('a' + (x >> (8 + i * 4)) % 26);
    if (x % 17 == 0) s += x % 2 ? ',' : '.';
    if (lines && s.size() - lineStart >= 80) {
      s += '\n';
      lineStart = s.size();
    } else {
      s += ' ';
    }
  }
  s.resize(bytes);
  return s;
}

size_t held() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

platform::SurfaceEvent keyDown(platform::Key k, platform::Modifiers m = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::KeyDown;
  ev.Key = ev.PhysicalKey = k;
  ev.Mods = m;
  return ev;
}

platform::SurfaceEvent typed(std::string s) {
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::Text;
  ev.Text = std::move(s);
  return ev;
}

// One window of 800 x 600 with one focused field that 10 MB were pasted into.
struct pasted {
  std::string value;
  std::unique_ptr<Tester> t;
  double pasteSeconds = 0, bytesPerByte = 0;

  pasted(bool area, bool lines, size_t bytes) {
    t = std::make_unique<Tester>(
        [this, area](Context& c) {
          Element f = area ? TextArea(c, value) : TextInput(c, value);
          f.AutoFocus().Width(760);
          if (area) f.Height(560);
        },
        800, 600);
    t->Frame();
    t->Host().clipboard = prose(bytes, lines);
    size_t before = held();
    auto start = Clock::now();
    t->Send(keyDown(platform::KeyLetter('V'), platform::ModCtrl));
    pasteSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    bytesPerByte = static_cast<double>(held() - before) / static_cast<double>(bytes);
  }
};

pasted& field(int kind) {
  // Made once per kind and kept: a paste may take a long time.
  static std::unique_ptr<pasted> made[4];
  size_t bytes = kind == 3 ? hugeBytes : pasteBytes;
  if (!made[kind]) made[kind] = std::make_unique<pasted>(kind != 0, kind == 2, bytes);
  return *made[kind];
}

const char* kindName(int kind) {
  const char* names[] = {"line", "area", "area of 80-byte lines", "area, 100 MB"};
  return names[kind];
}

template <typename Step>
void timed(benchmark::State& state, Step&& step) {
  pasted& p = field(static_cast<int>(state.range(0)));
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  int64_t i = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    step(p, i++);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["len"] = static_cast<double>(p.value.size());
}

void BM_Paste(benchmark::State& state) {
  pasted& p = field(static_cast<int>(state.range(0)));
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  for (auto _ : state) state.SetIterationTime(p.pasteSeconds);
  state.counters["bytes_per_byte"] = p.bytesPerByte;
  state.counters["len"] = static_cast<double>(p.value.size());
}

// A character typed and taken back by turns, each with its frame.
void BM_Keystroke(benchmark::State& state) {
  timed(state, [](pasted& p, int64_t i) {
    p.t->Send(i % 2 ? keyDown(platform::Key::Backspace) : typed("x"));
  });
}

// The caret a character to the left and back, each with its frame.
void BM_CaretMove(benchmark::State& state) {
  timed(state, [](pasted& p, int64_t i) {
    p.t->Send(keyDown(i % 2 ? platform::Key::Right : platform::Key::Left));
  });
}

// A frame with nothing changed but the caret's blink.
void BM_Frame(benchmark::State& state) {
  timed(state, [](pasted& p, int64_t) { p.t->Frame(); });
}

#define LONGLINE(fn) \
  BENCHMARK(fn)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)
LONGLINE(BM_Paste)->Arg(3)->Iterations(1);
LONGLINE(BM_Keystroke)->Arg(3)->MinTime(0.5);
LONGLINE(BM_CaretMove)->MinTime(0.5);
LONGLINE(BM_Frame)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
