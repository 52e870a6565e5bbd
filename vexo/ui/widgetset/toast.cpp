// Toasts: the window's passing messages, built into the overlay after every view pass, with
// their clocks paused while the user looks at them.
#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/widget_seams.h"

namespace vexo::ui::detail {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Each toast's time counted before the last pause and when counting last started, by the
// toast's key; whether the clocks stand; and the pass the toasts were last built in.
struct toastBoard {
  struct clock {
    nanoseconds spent{};
    // Counts only while the board is running; during a pause it is stale, and resuming sets it
    // anew.
    Time at{};
  };
  std::unordered_map<uint64_t, clock> clocks;
  bool paused = false;
  uint64_t frame = 0;
  // Starts at -1 so that a first build at frame 0, pass 0 is not taken for one already done.
  int pass = -1;
};

namespace {

constexpr nanoseconds defaultTimeout = std::chrono::seconds(4), fade = milliseconds(200);
constexpr size_t shownAtOnce = 3;

toastBoard& board(engine& e) {
  if (!e.toastTimes) e.toastTimes = std::make_shared<toastBoard>();
  return *e.toastTimes;
}

// The timeout in force: 0 reads as the default, a negative one as none.
std::optional<nanoseconds> timeoutOf(const Toast& t) {
  if (t.Timeout < nanoseconds(0)) return std::nullopt;
  return t.Timeout == nanoseconds(0) ? defaultTimeout : t.Timeout;
}

// With 1 s spent, counting resumed at 10 s and now at 12 s, the result is 3 s. During a pause it
// stays at spent.
nanoseconds elapsed(const toastBoard& b, const toastBoard::clock& c, Time now) {
  return b.paused ? c.spent : c.spent + (now - c.at);
}

void pauseToasts(toastBoard& b, bool paused, Time now) {
  // A repeated call must change nothing: pausing twice would add the same stretch to spent again,
  // and resuming twice would lose the time since the first resume.
  if (paused == b.paused) return;
  for (auto& [key, c] : b.clocks) {
    if (paused) {
      c.spent += now - c.at;
    } else {
      c.at = now;
    }
  }
  b.paused = paused;
}

}  // namespace

// With its entry gone, the toast gets a new clock from the next buildToasts, starting at that
// pass's time.
void restartToast(engine& e, uint64_t key) { board(e).clocks.erase(key); }

// Runs in a fixed order: bring the clocks in line with the list, remove expired toasts, call their
// OnClose, build the newest ones, then schedule the next wake-up. One value of now serves the
// whole pass, so all ages agree.
void buildToasts(engine& e) {
  toastBoard& b = board(e);
  // A second call in the same pass would build the toasts twice.
  if (b.frame == e.frame && b.pass == e.pass) return;
  b.frame = e.frame;
  b.pass = e.pass;
  Time now = e.c.now;

  // Clocks start at the first build after a toast was added; closed toasts lose theirs.
  std::unordered_map<uint64_t, toastBoard::clock> clocks;
  // toastStamps runs parallel to toasts: the same index means the same toast, so both must be
  // erased together.
  for (uint64_t key : e.toastStamps) {
    auto it = b.clocks.find(key);
    clocks[key] = it != b.clocks.end() ? it->second : toastBoard::clock{{}, now};
  }
  b.clocks = std::move(clocks);

  // Callbacks are collected and run after the loop, since one that changes the list would upset
  // the indexes in use.
  std::vector<std::function<void()>> closes;
  // i advances only when nothing was erased, because erasing moves the next toast into the current
  // slot.
  for (size_t i = 0; i < e.toasts.size();) {
    auto limit = timeoutOf(e.toasts[i]);
    if (limit && elapsed(b, b.clocks[e.toastStamps[i]], now) >= *limit) {
      if (e.toasts[i].OnClose) closes.push_back(std::move(e.toasts[i].OnClose));
      b.clocks.erase(e.toastStamps[i]);
      e.toasts.erase(e.toasts.begin() + std::ptrdiff_t(i));
      e.toastStamps.erase(e.toastStamps.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  for (auto& fn : closes) fn();
  if (e.toasts.empty()) {
    b.paused = false;
    return;
  }

  Context& c = *e.pub;
  const Theme& th = *e.c.theme;
  float s = th.Space(1);
  auto [bg, fg] = th.inverse();
  // Taking the smaller count keeps the unsigned subtraction from wrapping. Five toasts give first
  // = 2 and show the last three; two give 0.
  size_t first = e.toasts.size() - std::min(e.toasts.size(), shownAtOnce);
  Overlay(c, [&] {
    c.Key("vexo.toasts");
    Element holder = Box(c)
                         .Absolute()
                         .Top(0)
                         .Right(0)
                         .Bottom(6 * s)
                         .Left(0)
                         .AlignItems(AlignCenter)
                         .Justify(AlignEnd)
                         .Gap(2 * s)
                         .PassThrough();
    // Settled before the rows are built, so their ages below already reflect this pass's pause
    // state.
    pauseToasts(b, holder.Hovered() || holder.FocusWithin() || !e.in.windowFocused, now);
    holder.Children([&] {
      for (size_t i = first; i < e.toasts.size(); ++i) {
        const Toast& t = e.toasts[i];
        // A copy, because t refers into the vector and may dangle once an action or a close
        // changes the list.
        std::string id = t.ID;
        uint64_t key = e.toastStamps[i];
        nanoseconds age = elapsed(b, b.clocks[key], now);
        auto limit = timeoutOf(t);
        nanoseconds left = limit ? *limit - age : nanoseconds(0);

        c.Key(key);
        Element el = Row(c)
                         .Role(RoleStatus)
                         .Gap(4 * s)
                         .Padding(2.5f * s, 4 * s)
                         .Radius(2 * s)
                         .MaxWidth(e.c.w - 12 * s)
                         .Background(bg)
                         .TextColor(fg)
                         .Shadow(0, 6, 20, 0, Color{0, 0, 0, 0x40});
        if (node* n = el.resolve()) n->flags |= flagHover;
        float opacity = 1;
        // While paused, toasts stay fully opaque. Otherwise the first and last 200 ms fade: at an
        // age of 50 ms, or with 50 ms left, opacity is 0.25.
        if (!b.paused) {
          if (age < fade) {
            opacity = float(age.count()) / float(fade.count());
            c.AnimationFrame();
          } else if (limit && left > nanoseconds(0) && left < fade) {
            opacity = float(left.count()) / float(fade.count());
            c.AnimationFrame();
          } else if (limit) {
            // Between the fades no frames are needed, just one wake-up when the fade-out begins:
            // at 3.8 s for the default 4 s.
            e.scheduleAt(now + (left - fade));
          }
        }
        el.Opacity(std::clamp(opacity, 0.0f, 1.0f));
        el.Children([&] {
          if (!t.Description.empty()) {
            Column(c).Shrink(1).Gap(0.5f * s).Children([&] {
              Text(c, t.Title).FontWeight(600);
              Text(c, t.Description).TextColor(fg.Alpha(0.75f));
            });
          } else {
            Text(c, t.Title);
          }
          if (!t.Action.empty()) {
            Element act = ButtonBase(c)
                              .Padding(s, 2.5f * s)
                              .Radius(th.Radius)
                              .TextColor(th.Accent.Mix(fg, 0.35f))
                              .FontWeight(600);
            if (act.Hovered()) act.Background(fg.Alpha(0.12f));
            act.Children([&] { Text(c, t.Action); });
            if (act.Clicked()) {
              // Looked up again: the action may have changed the list.
              auto it = std::find_if(e.toasts.begin(), e.toasts.end(),
                                     [&](const Toast& o) { return o.ID == id; });
              if (it != e.toasts.end() && it->OnAction) {
                // Copied before the call, since the action may close its own toast and destroy the
                // stored function while it runs.
                std::function<void()> fn = it->OnAction;
                fn();
              }
              c.CloseToast(id);
            }
          }
        });
        if (el.Shortcut(0, platform::Key::Escape)) c.CloseToast(id);
        // A close above may have shortened the list under this loop.
        if (i >= e.toasts.size()) break;
      }
    });
  });
  // Covers every toast, including older ones beyond the three shown, as those expire too. During a
  // pause no time is counted, so there is no expiry to wake for.
  if (!b.paused) {
    std::optional<nanoseconds> soonest;
    for (size_t i = 0; i < e.toasts.size(); ++i) {
      auto limit = timeoutOf(e.toasts[i]);
      if (!limit) continue;
      nanoseconds left = *limit - elapsed(b, b.clocks[e.toastStamps[i]], now);
      if (!soonest || left < *soonest) soonest = left;
    }
    if (soonest) e.scheduleAt(now + std::max(*soonest, nanoseconds(0)));
  }
}

}  // namespace vexo::ui::detail
