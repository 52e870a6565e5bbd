/*
 * Keeps one process-wide map of window states behind a mutex and moves it between a store, the
 * options of windows being made and live platform windows. The first function that needs the map
 * loads it; Init and Capture change it and mark it dirty, and Save writes a copy when it is dirty.
 * FileStore uses Encode and Decode to turn the map into JSON text and back. SetStore drops the map
 * together with its flags, so changes not yet saved are gone after it.
 */
#include "vexo/window_state/window_state.h"

#include <algorithm>
#include <mutex>

#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/log.h"

namespace vexo::window_state {

namespace {

// Far beyond any screen: larger numbers come from a damaged file, and keeping them out also
// keeps the overlap arithmetic below from overflowing.
constexpr int64_t kLimit = int64_t{1} << 24;
// The file holds a few small records; anything larger is not one.
constexpr size_t kMaxFileBytes = 4 << 20;

struct memory {
  std::mutex mu;
  std::shared_ptr<WindowStateStore> store;
  std::optional<States> states;  // none until loaded
  bool dirty = false;
  // The store could not be read (not merely damaged): what it holds is unknown, so it is
  // read again before the next save and the states of this run are laid over it.
  bool unread = false;
};
memory& mem() {
  static memory m;
  return m;
}

// Loads on first use; the caller holds the lock.
States& loaded(memory& m) {
  if (m.states) return *m.states;
  // The empty map is put in place before the store is asked, so a missing store or a failed load
  // still counts as loaded and later lookups do not read again.
  m.states.emplace();
  if (!m.store) return *m.states;
  auto got = m.store->LoadWindowStates();
  if (!got) {
    base::Log("vexo: reading the window state: {}; windows open at their default places",
              got.error());
    m.unread = !base::Is(got.error(), ErrDamaged);
  } else if (*got) {
    *m.states = std::move(**got);
  }
  return *m.states;
}

// Before a save after a failed read: reads the store again and lays the states of this run
// over what it holds. False while it still cannot be read; the caller holds the lock.
bool reread(memory& m) {
  // Dereferences m.store and m.states without a check of its own; Save tests both before it calls
  // this.
  if (!m.unread) return true;
  auto got = m.store->LoadWindowStates();
  if (!got && !base::Is(got.error(), ErrDamaged)) {
    base::Log("vexo: saving the window state: the file could not be read, so it is left as "
              "it is: {}",
              got.error());
    return false;
  }
  // Also reached when the store turned out empty or damaged; the states of this run then stand as
  // they are.
  m.unread = false;
  if (got && *got) {
    States merged = std::move(**got);
    // On an equal key this run wins: a stored library and settings with a settings of this run
    // gives the stored library and the new settings.
    for (auto& [key, s] : *m.states) merged[key] = s;
    *m.states = std::move(merged);
  }
  return true;
}

// Without a display marked primary the first one counts; without displays the result is an empty
// rectangle, whose zero size Restore takes as no limit.
platform::Rect primaryWorkArea(const std::vector<platform::Display>& displays) {
  for (const auto& d : displays) {
    if (d.Primary) return d.WorkArea;
  }
  return displays.empty() ? platform::Rect{} : displays.front().WorkArea;
}

bool inRange(const WindowState& s) {
  auto ok = [](int64_t v) { return v > -kLimit && v < kLimit; };
  return ok(s.X) && ok(s.Y) && ok(s.Width) && ok(s.Height);
}

}  // namespace

base::Result<std::string> Encode(const States& states) {
  base::json::Writer w({.indent = "  "});
  w.BeginObject();
  for (const auto& [key, s] : states) {
    w.Key(key);
    w.BeginObject();
    w.Key("x");
    w.Int(s.X);
    w.Key("y");
    w.Int(s.Y);
    w.Key("width");
    w.Int(s.Width);
    w.Key("height");
    w.Int(s.Height);
    // A false flag is left out, and Decode then keeps the member's default of false.
    if (s.Maximized) {
      w.Key("maximized");
      w.Bool(true);
    }
    if (s.FullScreen) {
      w.Key("fullScreen");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.EndObject();
  return w.Finish();
}

base::Result<States> Decode(std::string_view text) {
  auto v = TRY(base::json::Parse(text, {.maxBytes = kMaxFileBytes, .maxDepth = 8}));
  if (!v.IsObject()) {
    return base::Fail(base::Errorf("vexo: window state: expected an object, found {}",
                                   base::json::Describe(v)));
  }
  States out;
  for (auto& m : v.Members()) {
    WindowState s;
    if (auto r = base::json::ReadObject(m.value, {{"x", base::json::Into(s.X)},
                                                   {"y", base::json::Into(s.Y)},
                                                   {"width", base::json::Into(s.Width)},
                                                   {"height", base::json::Into(s.Height)},
                                                   {"maximized", base::json::Into(s.Maximized)},
                                                   {"fullScreen", base::json::Into(s.FullScreen)}});
        !r) {
      // One bad record fails the whole text, so a caller does not get a map with some windows
      // silently missing.
      return base::Fail(base::Wrap(r.error(), "vexo: window state {}", base::Quote(m.key)));
    }
    if (!inRange(s)) {
      return base::Fail(base::Errorf("vexo: window state of {}: position or size out of range",
                                     m.key));
    }
    out[m.key] = s;
  }
  return out;
}

base::Result<std::string> FileStore::path() const {
  if (!folder_) return base::Fail(base::NewError("vexo: window state: no folder"));
  auto folder = TRY(folder_());
  return base::JoinPath(folder, kFileName);
}

base::Result<std::optional<States>> FileStore::LoadWindowStates() {
  auto p = TRY(path());
  auto text = base::RetryInUse<std::string>(
      [&] {
        return options_.Read ? options_.Read(p, kMaxFileBytes) : base::ReadFile(p, kMaxFileBytes);
      },
      options_.Sleep);
  if (!text) {
    // A missing file is a normal first run, not an error, so the next save may create it.
    if (base::Is(text.error(), base::ErrNotExist)) return std::optional<States>{};
    return base::Fail(text.error());
  }
  auto decoded = Decode(*text);
  if (!decoded) {
    // Failed reads pass through as they are, while undecodable text is wrapped in ErrDamaged;
    // loaded and reread branch on exactly this difference.
    return base::Fail(
        base::WrapWhole(ErrDamaged, fmt::format("{}: {}", p, decoded.error().Message())));
  }
  return std::optional<States>(std::move(*decoded));
}

base::Result<> FileStore::SaveWindowStates(const States& states) {
  auto p = TRY(path());
  auto text = TRY(Encode(states));
  return base::RetryInUse<void>([&] { return base::WriteFileAtomic(p, text); }, options_.Sleep);
}

void SetStore(std::shared_ptr<WindowStateStore> store) {
  auto& m = mem();
  std::lock_guard lock(m.mu);
  m.store = std::move(store);
  m.states.reset();
  m.dirty = false;
  m.unread = false;
}

void Load() {
  auto& m = mem();
  std::lock_guard lock(m.mu);
  (void)loaded(m);
}

std::optional<WindowState> Lookup(const std::string& key) {
  auto& m = mem();
  std::lock_guard lock(m.mu);
  auto& states = loaded(m);
  auto it = states.find(key);
  if (it == states.end()) return std::nullopt;
  return it->second;
}

void Save() {
  auto& m = mem();
  std::shared_ptr<WindowStateStore> store;
  States copy;
  {
    std::lock_guard lock(m.mu);
    // reread comes last because it may read the store, which is worth doing only when there is
    // something to save.
    if (!m.dirty || !m.states || !m.store || !reread(m)) return;
    // Cleared before the write, so a change recorded while the write runs marks the map dirty
    // again and is not lost.
    m.dirty = false;
    store = m.store;
    copy = *m.states;
  }
  // Runs on the copy without the lock, so a slow write or its retry waits do not block Lookup or
  // Capture.
  if (auto r = store->SaveWindowStates(copy); !r) {
    base::Log("vexo: saving the window state: {}", r.error());
    std::lock_guard lock(m.mu);
    m.dirty = true;  // the next save tries again
  }
}

void Restore(const std::string& key, platform::WindowOptions& o,
             const std::vector<platform::Display>& displays) {
  auto found = Lookup(key);
  // A state without a usable size changes nothing in the options, flags included.
  if (!found || found->Width <= 0 || found->Height <= 0) return;
  const WindowState& s = *found;
  o.UseContentSize = false;
  o.Maximized = s.Maximized;
  o.FullScreen = s.FullScreen;
  // Kept where its title bar (the top 50 DIPs) lies on a work area, 100 DIPs of it across, so
  // the window can still be dragged; a window only partly off its screen keeps its place.
  int64_t title = std::min<int64_t>(s.Height, 50);
  for (const auto& d : displays) {
    const auto& a = d.WorkArea;
    // The width of the overlap, negative when they lie apart. With X -700, Width 800 and a work
    // area from 0 to 1920 it is 100 - 0 = 100.
    int64_t ow = std::min(s.X + s.Width, a.X + a.Width) - std::max(s.X, a.X);
    bool titleInside = s.Y >= a.Y && s.Y + title <= a.Y + a.Height;
    if (ow >= std::min<int64_t>(s.Width, 100) && titleInside) {
      o.X = s.X;
      o.Y = s.Y;
      o.Width = s.Width;
      o.Height = s.Height;
      o.Center = false;
      return;
    }
  }
  platform::Rect primary = primaryWorkArea(displays);
  // X and Y stay as the caller set them; Center decides the place. A remembered 2400x1200 on a
  // 1920x1040 work area becomes 1920x1040.
  o.Width = primary.Width > 0 ? std::min(s.Width, primary.Width) : s.Width;
  o.Height = primary.Height > 0 ? std::min(s.Height, primary.Height) : s.Height;
  o.Center = true;
}

void Init(const std::string& key, const platform::WindowOptions& o, platform::Window& native,
          const std::vector<platform::Display>& displays) {
  {
    auto& m = mem();
    std::lock_guard lock(m.mu);
    auto& states = loaded(m);
    // A window that opens maximised or full screen has no normal bounds to read yet, and Capture
    // would record nothing for it, so the requested bounds stand in for them.
    if (!states.contains(key) && (o.Maximized || o.FullScreen)) {
      WindowState s{o.X, o.Y, o.Width, o.Height, o.Maximized, o.FullScreen};
      if (o.Center) {
        platform::Rect a = primaryWorkArea(displays);
        // An 800x600 window on a work area of 1920x1040 at 0,0 gets 560,220.
        s.X = a.X + (a.Width - s.Width) / 2;
        s.Y = a.Y + (a.Height - s.Height) / 2;
      }
      states[key] = s;
      m.dirty = true;
      return;
    }
  }
  // Called after the block has released the lock, because Capture takes the same non-recursive
  // mutex.
  Capture(key, native);
}

void Capture(const std::string& key, platform::Window& native) {
  // Starting from the remembered state keeps the last normal bounds when only the flags change.
  WindowState s = Lookup(key).value_or(WindowState{});
  s.Maximized = native.IsMaximized();
  s.FullScreen = native.IsFullScreen();
  if (!s.Maximized && !s.FullScreen && !native.IsMinimized()) {
    platform::Rect b = native.Bounds();
    if (b.Width > 0 && b.Height > 0) {
      s.X = b.X;
      s.Y = b.Y;
      s.Width = b.Width;
      s.Height = b.Height;
    }
  }
  // Without a known normal size nothing is recorded; Restore would ignore such a state anyway.
  if (s.Width <= 0 || s.Height <= 0) return;
  auto& m = mem();
  std::lock_guard lock(m.mu);
  auto& states = loaded(m);
  // An unchanged state leaves the map clean, so the next Save need not write.
  if (auto it = states.find(key); it != states.end() && it->second == s) return;
  states[key] = s;
  m.dirty = true;
}

}  // namespace vexo::window_state
