// The offscreen host's records and the tester's settling, and offscreen renders on workers
// sharing the text system with a UI frame.
#include "vexo/ui/headless.h"

#include <gtest/gtest.h>

#include "vexo/base/latch_test.h"
#include "vexo/base/task.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using transfer::Format;

TEST(Headless, Clipboard) {
  Headless h;
  h.writeClipboardData(transfer::New({transfer::NewItem({transfer::Bytes(Format("a/b"), "x")})}));
  EXPECT_EQ(h.readClipboard(), "");  // no text/plain representation
  h.writeClipboard("hello");
  EXPECT_TRUE(h.clipboardData.Empty());
  std::vector<Format> text = {Format::Text}, other = {Format("image/png")};
  transfer::Data got = h.readClipboardData(&text);
  ASSERT_EQ(got.Items().size(), 1u);
  EXPECT_EQ(*got.Read(Format::Text), "hello");
  EXPECT_TRUE(h.readClipboardData(&other).Empty());
  std::vector<Format> twice = {Format::Text, Format::Text};
  EXPECT_EQ(h.readClipboardData(&twice).Items().size(), 1u);
  EXPECT_EQ(h.clipboardFormats(), std::vector<Format>{Format::Text});

  int reads = 0;
  h.reading = [&] { ++reads; };
  h.readClipboard();
  h.readClipboard();
  EXPECT_EQ(reads, 1);
}

TEST(Headless, RecordsWhatAWindowWouldDo) {
  Headless h;
  int done = 0;
  transfer::Result result;
  h.startDataDrag(transfer::TextData("d"), 7, {.Done = [&](const transfer::Result& r) {
                    ++done;
                    result = r;
                  }}, 0, 0);
  ASSERT_TRUE(h.dragData);
  h.cancelDataDrag();
  h.cancelDataDrag();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(result.Canceled);
  EXPECT_FALSE(h.dragData);
  EXPECT_EQ(h.framePath(), "drawn in memory");
}

TEST(Tester, LaterCallbacksRunOnTheNextSettleStep) {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  std::vector<std::string> log;
  bool open = false;
  auto t = NewTester([&](Context& c) {
    if (!open) return;
    open = false;
    c.runtime()->host->openURL("https://a.example/", [&](base::Result<> r) {
      log.push_back(r ? "ok" : r.error().Message());
      c.runtime()->host->post([&] { log.push_back("posted inside"); });
    });
    log.push_back("asked");
  }, 10, 10, {.Text = &sys});
  open = true;
  t->Host().openErr = base::NewError("no browser");
  t->Frame();
  EXPECT_EQ(t->Host().opened, std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(log, (std::vector<std::string>{"asked", "no browser", "posted inside"}));
}

TEST(Tester, AdvanceFiresDueWakeUps) {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  int frames = 0;
  Time wakeAt{};
  auto t = NewTester([&](Context& c) {
    ++frames;
    if (wakeAt != Time{}) c.runtime()->scheduleAt(wakeAt);
  }, 10, 10, {.Text = &sys});
  wakeAt = t->Now() + std::chrono::seconds(2);
  t->Frame();
  int before = frames;
  wakeAt = {};
  t->Advance(std::chrono::seconds(1));
  EXPECT_EQ(frames, before);
  t->Advance(std::chrono::seconds(1));
  EXPECT_EQ(frames, before + 1);
}

// One UI frame and one offscreen frame on a worker, each opened while the other is open: each
// must come out as it does alone.
TEST(Tester, OffscreenFramesOnWorkersInterleaveWithUIFrames) {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  auto label = [](std::string s) {
    return [s](Context& c) { Text(c, s).TextColor(RGB(0, 0, 0)); };
  };
  RGBAImage workerAlone = Render(label("offscreen"), 80, 20, 1, {.Text = &sys});
  auto ui = NewTester(label("window"), 80, 20, {.Text = &sys});
  RGBAImage uiAlone = ui->Image();

  // The worker's frame is open when the UI frame begins.
  base::testing::Latch opened(1), go(1), finished(1);
  RGBAImage fromWorker;
  bool first = true;
  base::Go([&] {
    fromWorker = Render([&](Context& c) {
      if (first) {
        first = false;
        opened.count_down();
        go.wait();
      }
      Text(c, "offscreen").TextColor(RGB(0, 0, 0));
    }, 80, 20, 1, {.Text = &sys});
    finished.count_down();
  });
  opened.wait();
  go.count_down();
  ui->Frame();
  finished.wait();
  EXPECT_EQ(fromWorker.Pix, workerAlone.Pix);
  EXPECT_EQ(ui->Image().Pix, uiAlone.Pix);

  // The UI frame is open when the worker's frame begins.
  base::testing::Latch done(1);
  bool started = false;
  auto ui2 = NewTester([&](Context& c) {
    if (!started) {
      started = true;
      base::Go([&] {
        fromWorker = Render(label("offscreen"), 80, 20, 1, {.Text = &sys});
        done.count_down();
      });
    }
    Text(c, "window").TextColor(RGB(0, 0, 0));
  }, 80, 20, {.Text = &sys});
  done.wait();
  ui2->Frame();
  EXPECT_EQ(fromWorker.Pix, workerAlone.Pix);
  EXPECT_EQ(ui2->Image().Pix, uiAlone.Pix);
}

// Frames drawn aside while the next is built come out as frames drawn in place, through text
// that changes every frame (its glyphs go into the atlas the frame before is drawn from) and
// a resize.
TEST(Tester, FramesDrawnAsideComeOutAsFramesDrawnInPlace) {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  auto images = [](bool aside) {
    int n = 0;
    auto t = NewTester([&](Context& c) {
      Column(c).Children([&] {
        Text(c, fmt::format("frame {} of {}", n, n * 7919)).TextColor(RGB(0, 0, 0));
        Box(c).Size(float(10 + n), 8).Background(RGB(0, 0, uint8_t(40 * n)));
      });
    }, 120, 40, {.Text = &sys});
    t->Host().aside = aside;
    std::vector<std::vector<uint8_t>> out;
    for (n = 1; n <= 5; ++n) {
      if (n == 4) t->Host().w = 90;
      t->Frame();
      out.push_back(t->Image().Pix);
    }
    return out;
  };
  std::vector<std::vector<uint8_t>> aside = images(true);
  EXPECT_NE(aside[0], aside[1]);
  EXPECT_EQ(aside, images(false));
}

// Frames painted while the frame before is drawn come out as frames drawn in place, through
// many new glyphs every frame (the atlas grows, is re-packed and starts over while frames are
// drawn from it) and shadow masks that change every frame (cells used for one frame only).
TEST(Tester, FramesPaintedWhileTheLastIsDrawnComeOutAsFramesDrawnInPlace) {
  static text::System sys([] {
    text::fakeScript s;
    // Every glyph has a shape of its own, so that a cell moved or written over shows.
    s.image = [](const text::Font& f, uint32_t id, float scale) {
      text::bitmap b;
      b.w = int(std::ceil(f.Size * scale / 2));
      b.h = int(std::ceil(f.Size * scale));
      b.top = -int(std::ceil(f.Ascent * scale));
      b.pix.resize(size_t(b.w * b.h));
      for (size_t i = 0; i < b.pix.size(); ++i) b.pix[i] = uint8_t((id * 131 + i * 17) % 251);
      return b;
    };
    return std::make_unique<text::fakeEngine>(s);
  });
  auto images = [](bool aside) {
    int n = 0;
    auto t = NewTester([&](Context& c) {
      Column(c).Children([&] {
        for (int line = 0; line < 8; ++line) {
          std::string runes;
          for (int i = 0; i < 48; ++i) runes += base::EncodeRune(char32_t(0x4E00 + (n * 8 + line) * 48 + i));
          Text(c, runes).TextColor(RGB(0, 0, 0));
        }
        Box(c).Size(40, 12).Background(RGB(250, 250, 250))
            .Shadow(0, 2, float(2 + n % 9), float(n % 3), RGB(0, 0, 0));
      });
    }, 640, 240, {.Text = &sys});
    t->Host().aside = aside;
    std::vector<std::vector<uint8_t>> out;
    // Two frames in a row: the second is painted while the first is drawn.
    for (n = 1; n <= 40; ++n) {
      t->Frame();
      if (n % 2 == 0) out.push_back(t->Image().Pix);
    }
    return out;
  };
  std::vector<std::vector<uint8_t>> aside = images(true);
  EXPECT_NE(aside[0], aside[1]);
  EXPECT_EQ(aside, images(false));
}

}  // namespace
}  // namespace vexo::ui
