// Helpers of the canvas view's tests: a host that counts reports, canvases of cards, a tester
// over an App's view with one or three build passes per frame, and pointer, wheel, pinch and
// key events sent through it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/app/app.h"
#include "internal/app/fixture_test.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/base64.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::app::testing {

struct fakeHost : Host {
  void Changed(const doc::Canvas& c) override {
    ++changes;
    last = std::make_shared<doc::Canvas>(c.Snapshot());
  }
  std::string Title() override { return "Plan"; }
  // Runs fn at once when the test's thread asks; from another thread (a worker's result), or
  // while hold is set, keeps it for runHeld on the test's thread, as the UI thread would run
  // it: the view's frames run what was kept before they build.
  void Update(std::function<void()> fn) override {
    {
      std::lock_guard l(heldMu);
      if (hold || std::this_thread::get_id() != owner) {
        held.push_back(std::move(fn));
        return;
      }
    }
    fn();
  }
  // Runs the kept functions; false when there were none.
  bool runHeld() {
    std::vector<std::function<void()>> fns;
    {
      std::lock_guard l(heldMu);
      fns.swap(held);
    }
    for (const auto& fn : fns) fn();
    return !fns.empty();
  }
  std::shared_ptr<vexo::window::Window> Window() override { return nullptr; }
  int changes = 0;
  std::shared_ptr<doc::Canvas> last;  // the content last reported
  std::mutex heldMu;  // guards hold and held
  bool hold = false;
  std::thread::id owner = std::this_thread::get_id();
  std::vector<std::function<void()>> held;
};

inline std::shared_ptr<doc::Canvas> canvasOf(std::vector<std::shared_ptr<doc::Node>> nodes,
                                             doc::Camera cam = {0, 0, 1}) {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = cam;
  c->Nodes = std::move(nodes);
  return c;
}

// Puts the preferences back to their defaults when it goes.
struct prefsReset {
  ~prefsReset() { prefs::Current() = {}; }
};

// Undo steps, counted by undoing them all.
inline int undoSteps(editor::Editor& ed) {
  int n = 0;
  for (; ed.CanUndo(); ++n) ed.Undo();
  return n;
}

// Closes the App and waits for its PDF worker and documents: a page still rendering as the
// test process exits would read the PDF library's globals while they are destroyed.
inline void closeApp(App& a) {
  a.Close();
  if (a.pdf.queue) a.pdf.queue->done.wait();
  a.pdf.released.wait();
}

// An App in a tester. With passes 3 every frame builds three passes (a consumed input asks the
// engine for another), so that a test sees whether a key or a command acts once per frame.
struct view {
  std::shared_ptr<fakeHost> host = std::make_shared<fakeHost>();
  std::shared_ptr<App> app;
  std::unique_ptr<vexo::ui::Tester> t;
  vexo::ui::Context ctx;  // the build context, for calling the App's handlers directly
  std::function<void(vexo::ui::Context&)> extra;  // built after the App's view, when set
  std::vector<std::function<void()>> due;  // the host's kept updates, run before a build

  // withHost, when given, is the App's host in place of a plain fakeHost.
  explicit view(std::shared_ptr<doc::Canvas> c, int passes = 1, int64_t w = 1000,
                int64_t h = 700, vexo::ui::TesterOptions options = {},
                std::shared_ptr<fakeHost> withHost = nullptr) {
    if (withHost) host = std::move(withHost);
    app = New(host, std::move(c));
    t = vexo::ui::NewTester(
        [a = app, passes, this](vexo::ui::Context& c) {
          ctx = c;
          {
            std::lock_guard l(host->heldMu);
            if (!host->hold) host->held.swap(due);
          }
          for (const auto& fn : due) fn();
          due.clear();
          a->View(c);
          if (extra) extra(c);
          if (passes > 1) c.CloseToast("");
        },
        w, h, options);
    t->Frame();
  }
  ~view() { closeApp(*app); }
  view(const view&) = delete;
  view& operator=(const view&) = delete;
  editor::Editor& ed() { return app->Editor(); }

  void send(vexo::platform::SurfaceEvent ev) { t->Send(ev); }
  void move(double x, double y, vexo::platform::Modifiers mods = 0) {
    send({.Kind = vexo::platform::SurfaceEventKind::PointerMove, .X = x, .Y = y, .Mods = mods});
  }
  void down(double x, double y, int64_t button = 0, vexo::platform::Modifiers mods = 0,
            int64_t clicks = 1) {
    move(x, y, mods);
    send({.Kind = vexo::platform::SurfaceEventKind::PointerDown, .X = x, .Y = y,
          .Button = button, .Clicks = clicks, .Mods = mods});
  }
  void up(double x, double y, int64_t button = 0) {
    send({.Kind = vexo::platform::SurfaceEventKind::PointerUp, .X = x, .Y = y,
          .Button = button, .Clicks = 1});
  }
  void wheel(double x, double y, double dx, double dy, vexo::platform::Modifiers mods = 0) {
    move(x, y, mods);
    send({.Kind = vexo::platform::SurfaceEventKind::Scroll, .X = x, .Y = y, .DX = dx, .DY = dy,
          .Mods = mods});
  }
  void pinch(double x, double y, double scale) {
    move(x, y);
    send({.Kind = vexo::platform::SurfaceEventKind::Pinch, .X = x, .Y = y, .Scale = scale});
  }
  void key(vexo::platform::Key k, vexo::platform::Modifiers mods = 0) {
    send({.Kind = vexo::platform::SurfaceEventKind::KeyDown, .Key = k, .Mods = mods});
    send({.Kind = vexo::platform::SurfaceEventKind::KeyUp, .Key = k, .Mods = mods});
  }
  // An edit command by name, as the window hands it to the focused canvas.
  bool command(const std::string& name) {
    vexo::ui::InputEvent e;
    e.Kind = vexo::ui::InputCommand;
    e.Text = name;
    e.Time = t->Now();
    return app->input(ctx, e);
  }
  // An input event handed to the App as the canvas surface would, outside the tester.
  bool input(vexo::ui::InputKind kind, double x, double y, int64_t button = 0,
             vexo::platform::Modifiers mods = 0) {
    vexo::ui::InputEvent e;
    e.Kind = kind;
    e.X = float(x);
    e.Y = float(y);
    e.Button = button;
    e.Clicks = 1;
    e.Mods = mods;
    e.Time = t->Now();
    return app->input(ctx, e);
  }
};

// A PDF asset of those bytes, every page of one size.
inline std::shared_ptr<doc::Asset> pdfAssetOf(std::string_view bytes, int64_t pages,
                                              doc::PageSize size = {612, 792}, std::string name = {}) {
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::NewAssetID();
  a->Mime = doc::PDFMime;
  a->Name = std::move(name);
  a->Src = "data:application/pdf;base64," + vexo::base::Base64Encode(bytes);
  a->Pages = doc::List<doc::PageSize>(std::vector<doc::PageSize>(size_t(pages), size));
  return a;
}

// A PDF card of asset a, half the page's w × h, at (50, 40) on v's canvas; from then on v's
// host keeps the PDF worker's results for the test's thread.
inline std::shared_ptr<doc::Node> addPDFCard(view& v, std::shared_ptr<const doc::Asset> a,
                                             double w, double h) {
  v.host->hold = true;
  auto card = testing::card(doc::Kind::PDF, 50, 40, w / 2, h / 2);
  card->Set().AssetID = a->ID;
  v.ed().Doc->Assets[a->ID] = std::move(a);
  v.ed().Doc->Nodes.push_back(card);
  v.ed().ClearScope();
  v.t->Frame();
  return card;
}

// Runs the PDF worker's results as the UI thread would, frames included, until the worker has
// nothing left to do.
inline void settlePDF(view& v) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    bool busy = false;
    if (auto q = v.app->pdf.queue) {
      std::lock_guard l(q->mu);
      busy = q->started;
    }
    if (v.host->runHeld()) {
      v.t->Frame();
      continue;
    }
    if (!busy) return;
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "the PDF worker did not finish";
      return;
    }
    std::this_thread::yield();
  }
}

// Reads the card, its page's text loaded.
inline void readPDF(view& v, const doc::Node& card) {
  v.app->startReading(card.ID);
  v.t->Frame();
  settlePDF(v);
  ASSERT_NE(v.app->textOf(card).text, nullptr);
}

// The tester's accessibility node with that label; null when none.
inline const vexo::platform::AccessNode* accessNode(view& v, std::string_view label) {
  for (const auto& n : v.t->Host().access.Nodes) {
    if (n.Label == label) return &n;
  }
  return nullptr;
}

// The ink cards of a canvas, in order.
inline std::vector<std::shared_ptr<doc::Node>> inkCards(const doc::Canvas& c) {
  std::vector<std::shared_ptr<doc::Node>> out;
  for (const auto& n : c.Nodes) {
    if (n->Kind == doc::Kind::Ink) out.push_back(n);
  }
  return out;
}

// Whether a pixel within reach of (x, y) is much darker than the canvas: the light theme's ink.
inline bool inked(const vexo::ui::RGBAImage& img, int64_t x, int64_t y, int64_t reach = 2) {
  for (int64_t dy = -reach; dy <= reach; ++dy) {
    for (int64_t dx = -reach; dx <= reach; ++dx) {
      auto p = img.At(x + dx, y + dy);
      if (int(p[0]) + int(p[1]) + int(p[2]) < 450) return true;
    }
  }
  return false;
}

}  // namespace plenith::app::testing
