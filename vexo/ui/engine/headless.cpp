/*
 * Stands in for a real window so that views can be run and drawn in memory. Headless records what
 * the engine asks of its host, such as opened links, menus, drags and clipboard writes, and draws
 * the presented scenes into an image. Tester owns a Headless and an engine joined to it, feeds in
 * events and clock steps, and runs frames until no more are requested. Callbacks the host owes
 * wait in the queue named later, which is emptied before each frame of a settle. The two sides
 * share the requested flag and the wake-up times, which decide whether another frame runs.
 */
#include "vexo/ui/headless.h"

#include <algorithm>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

void Headless::afterTimer(Time t) {
  afterAt = t;
  if (clock) afterFrom = clock->Now();
}

void Headless::cancelDataDrag() { finishDataDrag({.Operation = 0, .Canceled = true}); }

void Headless::finishDataDrag(const transfer::Result& r) {
  // Done is moved out and the drag's state cleared before the call, so the callback sees no drag
  // in progress and may start another. Finishing a second time finds no callback and does nothing.
  auto done = std::move(dragOptions.Done);
  dragData.reset();
  dragLocal.reset();
  dragOptions = {};
  if (done) done(r);
}

std::vector<transfer::Format> Headless::clipboardFormats() {
  return readClipboardData(nullptr).Formats();
}

void Headless::invalidate() {
  invalidated = true;
  requested = true;
}

void Headless::openURL(const std::string& url, std::function<void(base::Result<>)> done) {
  opened.push_back(url);
  if (!done) return;
  // The answer is queued instead of given inside the call. openErr is read when the callback runs,
  // so a test may set it after the link was asked for.
  later.push_back([this, done = std::move(done)] {
    if (openErr) done(base::Fail(*openErr));
    else done({});
  });
}

void Headless::popupMenu(std::shared_ptr<const platform::Menu> m, float x, float y,
                         std::function<void(int64_t)> done) {
  menu = std::move(m);
  menuAt = {x, y};
  chosen = std::move(done);
}

void Headless::present(const scene::Scene& s) {
  // Keeps a pointer, not a copy, so the scene must outlive its use through last(). It is recorded
  // even when drawing is off.
  shown = &s;
  if (!draw) return;
  if (!aside) {
    img.Render(s);
    return;
  }
  if (!drawing) drawing = std::make_unique<raster::AsideDrawer>(img);
  drawing->Start(s);
}

void Headless::awaitDrawn() {
  scene::AwaitReaders();
  if (drawing) drawing->Take();
}

void Headless::awaitScene(const scene::Scene& s) {
  if (drawing) drawing->Await(s);
}

const scene::Scene& Headless::last() const {
  // A static empty scene gives the returned reference something to refer to before the first
  // present.
  static const scene::Scene none;
  return shown ? *shown : none;
}

std::string Headless::readClipboard() {
  if (reading) {
    // The hook is cleared before it runs, so it fires for one read only and may itself read the
    // clipboard without recursing. Whatever it writes there is what this read returns.
    auto fn = std::move(reading);
    reading = nullptr;
    fn();
  }
  return clipboard;
}

// Null formats return everything held; otherwise one item is built from the requested formats that
// can be read, in the order asked. Plain text stands in when no data was written, and if nothing
// matches the result is empty.
transfer::Data Headless::readClipboardData(const std::vector<transfer::Format>* formats) {
  transfer::Data source = clipboardData;
  if (source.Empty() && !clipboard.empty()) source = transfer::TextData(clipboard);
  if (formats == nullptr) return source;
  std::vector<transfer::Representation> reps;
  std::vector<transfer::Format> taken;
  for (const transfer::Format& f : *formats) {
    // A format asked for twice is read once: an item holds each format once.
    if (std::find(taken.begin(), taken.end(), f) != taken.end()) continue;
    auto bytes = source.Read(f);
    if (!bytes) continue;
    taken.push_back(f);
    reps.push_back(transfer::Bytes(f, *bytes));
  }
  if (reps.empty()) return {};
  return transfer::New({transfer::NewItem(std::move(reps))});
}

base::Result<> Headless::startDataDrag(transfer::Data data, std::any local,
                                       transfer::DragOptions options, float, float) {
  dragData = data.Snapshot();
  dragLocal = std::move(local);
  dragOptions = std::move(options);
  return {};
}

void Headless::tabIntoWebView(const std::any& view, bool backwards) {
  tabbedInto = view;
  tabbedBack = backwards;
}

void Headless::updateAccessibility(const platform::AccessTree& tree) {
  // Announcements pile up over all updates, while the tree kept below is only the latest.
  told.insert(told.end(), tree.Announcements.begin(), tree.Announcements.end());
  access = tree;
}

void Headless::writeClipboard(const std::string& text) {
  clipboard = text;
  // Old data must go, or readClipboardData would prefer it to the new text.
  clipboardData = {};
}

void Headless::writeClipboardData(const transfer::Data& data) {
  clipboardData = data.Snapshot();
  auto text = clipboardData.Read(transfer::Format::Text);
  // Data without a text form empties the plain clipboard, so the text of an earlier write cannot
  // be read back.
  clipboard = text ? *text : std::string();
}

RGBAImage Headless::image() const {
  // Waits for the drawing done aside, since the pixels are copied from the image it draws into.
  if (drawing) drawing->Await();
  RGBAImage out;
  out.W = img.Image.W;
  out.H = img.Image.H;
  out.Stride = 4 * out.W;
  out.Pix = img.Image.RGBA();
  return out;
}

// Tester.

Tester::Tester(ViewFunc view, int64_t width, int64_t height, TesterOptions o) {
  clock_ = o.Clock;
  if (clock_ == nullptr) {
    ownClock_ = std::make_unique<base::FakeClock>();
    clock_ = ownClock_.get();
  }
  h_ = std::make_unique<ui::Headless>();
  h_->w = float(width);
  h_->h = float(height);
  h_->clock = clock_;
  // The engine gets a bare pointer to the host, so h_ must exist first and stay in place while the
  // engine uses it.
  rt_ = std::make_unique<engine>(std::move(view), h_.get(), o.Text);
  rt_->clock = clock_;
}

// The engine's scene goes first: the frame drawn from it is awaited.
Tester::~Tester() {
  if (h_->drawing) h_->drawing->Await();
}

void Tester::runLater() {
  while (!h_->later.empty()) {
    auto fn = std::move(h_->later.front());
    // Removed before it is called, because the callback may queue more; those run in this same
    // loop.
    h_->later.pop_front();
    fn();
  }
}

// Runs frames at one fixed frame time until a round leaves no request and no queued callback. The
// limit of 20 rounds ends the loop for a view that asks for a frame every time.
void Tester::settle() {
  frameAt_ = Now();
  for (int i = 0; i < 20; ++i) {
    // Cleared before the callbacks and the frame, so a request made by either one counts towards
    // another round.
    h_->requested = false;
    h_->invalidated = false;
    runLater();
    rt_->frameAt = frameAt_;
    rt_->runFrame();
    if (!h_->requested && h_->later.empty()) break;
  }
}

void Tester::Frame() {
  h_->requested = true;
  settle();
}

bool Tester::FramePending() const { return h_->requested || !h_->later.empty(); }

void Tester::SetDark(bool dark) {
  h_->dark = dark;
  rt_->themeChanged();
  settle();
}

void Tester::Advance(std::chrono::nanoseconds d) {
  clock_->Advance(d);
  Time t = Now();
  bool due = (h_->afterAt != Time{} && h_->afterAt <= t) ||
             (h_->repaintAt != Time{} && h_->repaintAt <= t);
  if (due) {
    // Both wake-ups are cleared before settling so that the frame can set new ones. A wake-up 2 s
    // away is untouched by a first step of 1 s and fires on the second.
    h_->afterAt = {};
    h_->repaintAt = {};
    settle();
  }
}

void Tester::Send(const platform::SurfaceEvent& ev) {
  rt_->surfaceEvent(ev);
  if (h_->requested) settle();
}

// Runs exactly one frame, leaving the queued callbacks and the request flags alone.
void Tester::Step() {
  rt_->frameAt = Now();
  rt_->runFrame();
}

bool Tester::Deliver(const platform::SurfaceEvent& ev) { return rt_->surfaceEvent(ev); }

void Tester::Click(float x, float y) {
  // The three events reach the engine with no frame between them; the frames run once, after the
  // release.
  platform::SurfaceEvent ev;
  ev.X = x;
  ev.Y = y;
  ev.Kind = platform::SurfaceEventKind::PointerMove;
  rt_->surfaceEvent(ev);
  ev.Kind = platform::SurfaceEventKind::PointerDown;
  ev.Clicks = 1;
  rt_->surfaceEvent(ev);
  ev.Kind = platform::SurfaceEventKind::PointerUp;
  rt_->surfaceEvent(ev);
  settle();
}

int Tester::Passes() const { return rt_->passes; }
uint64_t Tester::Frames() const { return rt_->frame; }
const std::deque<std::string>& Tester::Warnings() const { return rt_->warnings; }

std::unique_ptr<Tester> coreNewTester(ViewFunc view, int64_t w, int64_t h, TesterOptions o) {
  auto t = std::make_unique<Tester>(std::move(view), w, h, o);
  // Set before the first settle, so the first frame already runs with these on.
  t->runtime().collect = true;
  t->runtime().strict = true;
  t->runtime().handleChecks = true;
  t->settle();
  return t;
}

RGBAImage coreRender(ViewFunc view, int64_t w, int64_t h, float scale, TesterOptions o) {
  Tester t(std::move(view), w, h, o);
  // The scale must be set before the first frame, which is why this makes a Tester directly and
  // settles it afterwards.
  t.h_->scale = scale;
  t.settle();
  return t.Image();
}

}  // namespace vexo::ui
