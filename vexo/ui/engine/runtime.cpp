// The engine: frame ticks, build passes, the end-of-pass resets, the scheduling and pacing of
// the next frame, and closing. Layout, commit, painting and input are the later layers'; the
// seams that stand for them are in seams.cpp.
#include <cmath>

#include "vexo/base/log.h"
#include "vexo/base/scope.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/layout_scratch.h"
#include "vexo/ui/engine/repaint_parts.h"
#include "vexo/ui/engine/selection_seams.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/web_places.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/icon.h"

namespace vexo::ui {

using namespace detail;

using namespace std::chrono_literals;

engine::engine(ViewFunc v, Host* h, text::System* txt)
    : view(std::move(v)), host(h), text(txt ? txt : &text::Shared()) {
  c.rt = this;
  arena = newOwner(this);
  pub = std::make_unique<Context>(this);
  life = std::make_shared<engineLife>();
  life->rt = this;
  life->host = host;
  in.menus = &menuLayer();
  if (statsSetting st = frameStatsDefault(); st.on) {
    stats = std::make_unique<frameStats>();
    stats->threshold = st.threshold;
  }
}

// A frame still marked as running would make close() only defer itself, so both flags are cleared
// first. The shared life record may outlive the engine, so its pointers are nulled under its lock.
engine::~engine() {
  if (!closed) {
    inFrame = false;
    closing = false;
    close();
  }
  std::lock_guard lock(life->mu);
  life->rt = nullptr;
  life->host = nullptr;
}

Time engine::now() const {
  const base::Clock& clk = clock ? *clock : base::SystemClock();
  return clk.Now();
}

Time engine::frameTime() {
  // A preset time serves one frame only: it is cleared as it is read, so the next frame falls back
  // to the clock.
  if (frameAt != Time{}) {
    Time t = frameAt;
    frameAt = {};
    return t;
  }
  return now();
}

Preferences engine::preferences() {
  if (!prefsKnown) {
    prefs = preferencesFrom(host->preferences());
    prefsKnown = true;
  }
  return prefs;
}

void engine::themeChanged() {
  darkKnown = false;
  prefsKnown = false;
  redraw = false;
  repaintDue = {};
  requestFrame();
}

Theme& engine::defaultTheme() {
  if (!darkKnown) {
    dark = host->isDark();
    darkKnown = true;
    themeOK = false;
  }
  // This must be tested before preferences() runs, since that call sets prefsKnown and would hide
  // that the cached theme was built from old preferences.
  if (!prefsKnown) themeOK = false;
  if (!themeOK) {
    theme = dark ? DarkTheme() : LightTheme();
    theme.follow(preferences());
    themeOK = true;
  }
  // Callers get a reference to a copy, so what a view changes on it is overwritten at the next
  // call and never reaches the cached theme.
  passTheme = theme;
  return passTheme;
}

bool engine::holdFrame() {
  // A frame with input pending is let through even when the window is occluded.
  if (input || inFrame || !host->occluded()) return false;
  redraw = false;
  held = true;
  repaintDue = {};
  frameAt = {};
  host->repaintTimer({});
  return true;
}

bool engine::paceSkips() {
  float R = host->refreshRate();
  if (!redraw || paceEvery <= 1 || !(R > 0) || pacedAt == Time{}) return false;
  // The limit lies half a refresh short of the full interval, so jitter does not cost an extra
  // refresh. At 60 Hz with paceEvery 2 it is 25 ms: a tick after 16.7 ms is skipped, one after
  // 33.3 ms is drawn.
  auto limit = std::chrono::nanoseconds(int64_t((float(paceEvery) - 0.5f) * 1e9f / R));
  return now() - pacedAt < limit;
}

void engine::pace(float r) {
  float R = host->refreshRate();
  int n = 1;
  float f = 0;
  if (r > 0 && R > 0) {
    // The 0.05 absorbs display rates just under a multiple: 59.94 / 30 is 1.998, which would
    // truncate to 1 but gives 2 here. Asking for 50 on a 60 Hz display gives 1, which means no
    // pacing and a rate of 0.
    n = std::max(1, int(R / r + 0.05f));
    if (n < 2) n = 1;
    else f = R / float(n);
  }
  paceEvery = n;
  if (f != paceRate) {
    paceRate = f;
    host->setFrameRate(f);
  }
}

void engine::surfaceFrame() {
  if (holdFrame()) return;
  if (paceSkips()) {
    frameAt = {};
    if (!host->framesAtOnce()) {
      host->requestFrame();
      return;
    }
    double R = host->refreshRate();
    Time t = pacedAt + std::chrono::nanoseconds(int64_t(double(paceEvery) * 1e9 / R));
    // pacedNext keeps the planned time so that the frame which follows can measure how late it
    // came.
    repaintDue = pacedNext = t;
    host->repaintTimer(t);
    return;
  }
  Time t = now();
  pacedAt = t;
  if (pacedNext != Time{}) {
    Time planned = pacedNext;
    pacedNext = {};
    auto late = t - planned;
    // A frame at most 1 ms early or less than one refresh late counts as on time, and the next
    // interval is measured from the plan. Measuring from the actual time would add each timer's
    // delay to the next and let the rate drift down.
    if (late > -1ms && std::chrono::duration<double>(late).count() * host->refreshRate() < 1) {
      pacedAt = planned;
    }
  }
  Host::Size sz = size();
  // Repainting reuses the built tree and its layout, so it is allowed only while the size, the
  // scale and the text generation are those of the last full frame.
  if (redraw && !inFrame && c.root && sz.W == painted.W && sz.H == painted.H &&
      sz.Scale == painted.Scale && text->Generation() == gen) {
    repaintFrame(sz.W, sz.H, sz.Scale);
    return;
  }
  runFrame();
}

void engine::runFrame() {
  if (inFrame || closed) return;
  inFrame = true;
  // Runs on every way out, early returns included, and carries out a close() asked for during the
  // frame. The text guard below is declared later and so runs first: the text frame ends before
  // the engine closes.
  base::ScopeExit done([this] { endFrame(); });
  ++frame;
  input = false;
  beginInputFrame();

  if (stats) stats->begin(*this);
  Time wall = frameTime();
  zoomChanged = false;
  Host::Size sz = size();
  c.titleBar = titleBar();
  c.vibrancy = host->vibrancy();

  gen = text->BeginFrame();
  base::ScopeExit textDone([this] { text->EndFrame(); });
  painted = sz;
  animating = repainting = false;
  repaintAt = {};
  repaintRate = 0;
  repaintFull = false;
  scrollFrame(*this, wall);
  scrollTextSelection(*this);
  if (listDrag) listDrag(*this);

  untracked = false;
  // The view is built again while a pass consumed something or changed the zoom, three times at
  // most. The break leaves pass at the last index run, so passes is pass + 1 either way.
  for (int i = 0; i < 3; ++i) {
    pass = i;
    consumed = false;
    if (zoomChanged) {
      zoomChanged = false;
      sz = size();
      painted = sz;
    }
    kept.clear();
    c.reset(wall, sz.W, sz.H);
    beginInputPass();
    view(*pub);
    // The view or an action may have called close(), which only sets this flag during a frame;
    // nothing is laid out or presented after that.
    if (closing) return;
    buildToasts(*this);
    if (c.overlay) c.root->add(c.overlay);
    finalizeInputs(true);
    runNoticeActions();
    if (closing) return;
    runActions();
    if (closing) return;
    for (stateRef r : typedInputs) {
      if (state* st = pool.get(r)) st->typing = false;
    }
    typedInputs.clear();
    prepareSelectable(*this, c.root);
    resolveMenu(*this);
    endPass();
    if (closing) return;
    if (!(consumed || zoomChanged)) break;
  }
  passes = pass + 1;
  if (zoomChanged) {
    zoomChanged = false;
    painted = size();
    // Goes to the host directly because requestFrame() ignores calls made inside a frame.
    host->requestFrame();
  }
  if (stats) {
    stats->lap(*this, 0);
    stats->passes = passes;
  }

  layout(c.root, sz.W, sz.H);
  commit(c.root, sz.W, sz.H);
  commitInput();
  retargetDataDrag(*this);
  collectSelectable(*this, c.root);
  syncTextSelection(*this);
  if (stats) stats->lap(*this, 1);
  paintRetrying();
  if (stats) stats->lap(*this, 2);
  presented = scene;
  host->present(*scene);
  if (stats) stats->lap(*this, 3);
  placeWebViews();
  showMenu(*this);

  prune();
  if (svgs) svgs->prune(frame);
  // The guard is released before the explicit call, so that EndFrame() runs once.
  textDone.Release();
  text->EndFrame();
  syncDropFormats(*this);
  if (scr.access) host->updateAccessibility(accessTree(*this));
  announcements.clear();
  endInputFrame();
  updateTextInput();
  next();
  armTimer();
  c.finish();
  if (stats) stats->end(*this);
}

void engine::endPass() {
  // The walk stops at the first state not seen in this pass, so it relies on the list holding the
  // most recently seen states first.
  for (state* st = newest; st && st->seen == frame && st->pass == pass; st = st->older) {
    st->clicks = st->rightClicks = st->doubleClicks = 0;
    // Most states have no drop record to clear; the dropped data is set only with its flag.
    if (dragDropRec* d = st->dragDrop.mut()) {
      // Reads dataDropped before the line below clears it.
      if (st->dataDropped) d->droppedData = {};
      d->droppedFiles.clear();
    }
    st->pressPending = st->released = st->dropped = st->hasDropped = st->dataDropped = false;
    st->dragX = st->dragY = 0;
  }
  // Added after the counters were zeroed, so these clicks survive to be read by the next pass or
  // frame.
  for (uint64_t id : clickLater) {
    if (state* st = existing(id)) {
      st->clicks += 1;
      st->clickMods = 0;
    }
  }
  clickLater.clear();
  downs.clear();
}

void engine::repaintFrame(float, float, float) {
  host->awaitDrawn();
  inFrame = true;
  base::ScopeExit done([this] { endFrame(); });
  // Only the time moves on; the view is not run, so draw functions animate through this value
  // alone.
  c.now = frameTime();
  text->BeginFrame();
  base::ScopeExit textDone([this] { text->EndFrame(); });
  repainting = false;
  repaintAt = {};
  repaintRate = 0;
  repaintFull = false;
  if (stats) stats->begin(*this);
  repose(*this);
  bool parts = repaintParts();
  // Cleared only after repaintParts() has read what the previous paint left, so that a full paint
  // below starts tracking afresh.
  untracked = false;
  // Glyphs of a part that found no room: the whole frame is painted again with room made.
  if (!parts || text->Full()) paintRetrying();
  if (stats) stats->lap(*this, 2);
  presented = scene;
  host->present(*scene);
  if (stats) stats->lap(*this, 3);
  textDone.Release();
  text->EndFrame();
  next();
  if (stats) stats->end(*this);
}

void engine::paintRetrying() {
  paint();
  // Each retry frees atlas space and paints the whole scene again, so a frame is painted at most
  // three times here.
  for (int retry = 0; retry < 2 && afterPaint.Full; ++retry) {
    text->MakeRoom();
    paint();
  }
  // Glyphs that found no room are missing from this frame, masks are drawn from pages of
  // the frame's own: say so once, not every frame.
  auto tell = [this](bool& told, std::string line) {
    if (told) return;
    told = true;
    warnings.push_back(line);
    base::LogLine(line);
  };
  if (afterPaint.Full) {
    tell(atlasFullTold, "vexo: the glyph atlas stayed full after 2 retries: some glyphs are not drawn");
  }
  if (!maskPagesTold && afterPaint.Paged) {
    tell(maskPagesTold,
         "vexo: the mask atlas stayed full after 2 retries: the other masks are drawn from pages "
         "of their frame");
  }
}

// Chooses one follow-up for the finished frame, the most demanding first: animating needs a build,
// while repainting and a timed repaint set redraw so that surfaceFrame() may skip it. An occluded
// window asks for no frame and is marked held instead.
void engine::next() {
  redraw = false;
  repaintDue = {};
  held = false;
  bool busy = animating || repainting || repaintAt != Time{};
  if (busy && host->occluded()) {
    held = true;
  } else if (animating) {
    pace(0);
    host->requestFrame();
  } else if (repainting) {
    redraw = true;
    pace(repaintFull ? 0 : repaintRate);
    host->requestFrame();
  } else if (repaintAt != Time{}) {
    pace(0);
    redraw = true;
    repaintDue = repaintAt;
  } else {
    pace(0);
  }
  host->repaintTimer(repaintDue);
}

void engine::requestFrame() {
  // Dropped during a frame because next() settles what follows. Outside one, clearing redraw makes
  // the coming frame a full build.
  if (inFrame) return;
  redraw = false;
  repaintDue = {};
  host->requestFrame();
}

void engine::repaintNow() {
  // Timers may fire up to 1 ms early and still count. redraw is left set, unlike in
  // requestFrame(), so the frame can still be a repaint.
  if (repaintDue != Time{} && now() >= repaintDue - 1ms) {
    repaintDue = {};
    host->requestFrame();
  }
}

void engine::scheduleAt(Time t) {
  std::lock_guard lock(wakeMu);
  // The earliest request wins: after 50 ms and then 20 ms are asked for, 20 ms stays, and a later
  // 80 ms changes nothing.
  if (wakeAt == Time{} || t < wakeAt) wakeAt = t;
}

void engine::armTimer() {
  Time t;
  {
    // Taken and cleared under one lock, so a time scheduled from another thread is either armed
    // now or kept for the next call.
    std::lock_guard lock(wakeMu);
    t = wakeAt;
    wakeAt = {};
  }
  host->afterTimer(t);
}

void engine::close() {
  if (inFrame) {
    // Tearing down mid-frame would pull state from under the running passes; endFrame() calls back
    // here once the frame is over.
    closing = true;
    return;
  }
  if (closed) return;
  closed = true;
  closing = false;
  {
    std::lock_guard lock(life->mu);
    life->closed = true;
  }
  closeFocus();
  for (auto& [id, st] : states) releaseTextAdapter(st);
  ime.closed = true;
  notices.clear();
  typedInputs.clear();
  arena->rt = nullptr;
  pub->detach();
  host->afterTimer({});
  host->repaintTimer({});
}

void engine::endFrame() {
  // Must come before close(), which would otherwise see a running frame and defer itself again.
  inFrame = false;
  if (closing) close();
}

}  // namespace vexo::ui
