// Plain text pasted onto the canvas as a user does: the clipboard holds 1 MB or 10 MB of prose
// (lines of about 80 bytes, a blank line after every six), the App's paste command makes a
// Markdown card of it, and the window draws its next frame through the software renderer on
// one thread. The same text as a sticky note pasted from the card format, the shape another
// window's copy gives. Then the frames after: a pan of the camera, and a keystroke typed into
// the card being edited. Goal: the paste and its next frame within 1 s, each frame after
// within 16 ms, and the paste's time linear in the text's length.
//
// Release, one core, CPU time, 10 MB: the Markdown card's paste to its frame went from 5.1-5.3 s
// to 87-91 ms (1 MB: 490 ms to 23 ms), once blocks beyond the view were measured over the frames
// after (8 KB a frame) in place of all in the first; a pan while it measures 14.5 ms, after it
// 11.2 ms (18-20 ms before, when each frame also copied and compared the whole text three more
// times and looked for picture references at every letter a). The sticky note's went from
// 4.2 s to 23 ms (pans 10.4-10.8 ms while it measures, 7.1-7.8 ms after).
#include <benchmark/benchmark.h>

#include <map>

#include "internal/app/app.h"
#include "internal/doc/file.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/transfer/data.h"
#include "vexo/ui/api.h"

namespace {

using namespace plenith;
using namespace std::chrono_literals;

constexpr int kW = 1920, kH = 1080;

const std::string& prose(int64_t bytes) {
  static std::map<int64_t, std::string> made;
  std::string& t = made[bytes];
  if (!t.empty()) return t;
  static const char* words[] = {"the",   "paste", "of",  "plain", "text", "into", "a",
                                "card",  "lays",  "out", "every", "line", "once", "and",
                                "keeps", "going", "on",  "its",   "own",  "way"};
  uint32_t seed = 7;
  int64_t line = 0, lines = 0;
  while (int64_t(t.size()) < bytes) {
    seed = seed * 1103515245u + 12345u;
    t += words[(seed >> 16) % 20];
    if (++line, t.size() % 81 < 6 && line > 8) {
      t += ++lines % 6 == 0 ? "\n\n" : "\n";
      line = 0;
    } else {
      t += ' ';
    }
  }
  return t;
}

// The card format of one sticky note holding the text.
std::string stickyClip(const std::string& text) {
  doc::Clip c;
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Sticky;
  n->X = 0;
  n->Y = 0;
  n->W = 360;
  n->H = 480;
  n->Text = text;
  c.Nodes.push_back(n);
  return *doc::WriteClip(c);
}

// Each frame is one vsync's: the clock moves 16 ms and one frame runs, whatever the view asked
// for after it.
struct window {
  std::shared_ptr<app::App> a = app::New({}, std::make_shared<doc::Canvas>(doc::New()));
  vexo::base::FakeClock clock;
  std::unique_ptr<vexo::ui::Tester> t;
  int64_t k = 0;

  window() {
    t = vexo::ui::NewTester([a = a](vexo::ui::Context& c) { a->View(c); }, kW, kH,
                            {.Clock = &clock});
    vexo::raster::setMaxWorkers(t->Host().img, 1);
    t->Frame();
  }
  // sticky: the text in a sticky note of the card format, else as plain text.
  void hold(const std::string& text, bool sticky) {
    using vexo::transfer::Format;
    if (sticky) {
      const Format blocks{std::string(app::ClipFormat)};
      a->services.WriteClipboardData(
          vexo::transfer::New({vexo::transfer::NewItem({vexo::transfer::Bytes(blocks, stickyClip(text))})}));
    } else {
      a->services.WriteClipboard(text);
    }
  }
  void step() {
    clock.Advance(16ms);
    t->Step();
  }
  void paste() {
    a->Paste();
    step();
  }
  void pan() {
    ++k;
    doc::Camera cam = a->Editor().Cam();
    a->Editor().SetCam({cam.X + (k % 2 ? 37 : -37), cam.Y - (k % 2 ? 5 : -5), cam.Z});
    step();
  }
  void type(std::string_view s) {
    t->Deliver({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = std::string(s)});
    step();
  }
  // The benchmark's text (its arguments: bytes, and 1 for the sticky note) pasted.
  void pasted(const benchmark::State& st) {
    hold(prose(st.range(0)), st.range(1) != 0);
    paste();
  }
};

// Arguments: bytes, and 1 for the sticky note of the card format.
void BM_PasteToFrame(benchmark::State& st) {
  const std::string& text = prose(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    auto w = std::make_unique<window>();
    w->hold(text, st.range(1) != 0);
    st.ResumeTiming();
    w->paste();
    st.PauseTiming();
    w.reset();
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * int64_t(text.size()));
}

void BM_PastedCardPan(benchmark::State& st) {
  window w;
  w.pasted(st);
  for (int i = 0; i < 8; ++i) w.pan();
  for (auto _ : st) w.pan();
}

// The same once the card has measured all of its text over the frames after the paste.
void BM_PastedCardPanSettled(benchmark::State& st) {
  window w;
  w.pasted(st);
  // More frames than measuring takes (a few kilobytes a frame).
  for (int64_t i = 0; i < st.range(0) / 4096; ++i) w.step();
  for (int i = 0; i < 8; ++i) w.pan();
  for (auto _ : st) w.pan();
}

// A letter typed at the start of the pasted card, which is being edited.
void BM_PastedCardKey(benchmark::State& st) {
  window w;
  w.pasted(st);
  w.a->edit(w.a->Editor().Sel.front());
  w.step();
  for (int i = 0; i < 4; ++i) w.type("x");
  for (auto _ : st) w.type("x");
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1 << 20, 10 << 20}, {0, 1}})
      ->ArgNames({"bytes", "sticky"})
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PasteToFrame)->Apply(sizes)->Iterations(2);
BENCHMARK(BM_PastedCardPan)->Apply(sizes);
BENCHMARK(BM_PastedCardPanSettled)->Apply(sizes);
BENCHMARK(BM_PastedCardKey)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
