#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vexo/base/scope.h"
#include "vexo/base/url.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/direction.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/plain_fill.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/span.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;

// Records of one type are made in their block's order and one let go is the next made, so that
// an arena's records lie together in element order; a constructor that throws gives its place
// back. The address sanitizer build makes each record on its own.
TEST(RecordPool, MakesRecordsInOrderAndReusesTheLastLetGo) {
  struct rec {
    explicit rec(int64_t x) : v{x} {
      if (x < 0) throw std::runtime_error("refused");
    }
    int64_t v[5];
  };
  using pool = recordPool<rec>;
  std::vector<rec*> made;
  for (int64_t i = 0; i < 130; ++i) made.push_back(pool::make(i));
  for (int64_t i = 0; i < 130; ++i) EXPECT_EQ(made[size_t(i)]->v[0], i);
  if (pool::pooled) {
    size_t apart = 0;
    for (size_t i = 0; i + 1 < made.size(); ++i) {
      // Records let go by an earlier run come back in the opposite order.
      apart += std::abs(reinterpret_cast<char*>(made[i + 1]) - reinterpret_cast<char*>(made[i])) ==
               ptrdiff_t(sizeof(rec));
    }
    EXPECT_GE(apart, made.size() - 5) << "all but the steps between blocks are adjacent";
  }
  rec* gone = made[5];
  pool::drop(gone);
  EXPECT_THROW(pool::make(-1), std::runtime_error);
  made[5] = pool::make(7);
  if (pool::pooled) {
    EXPECT_EQ(made[5], gone);
  }
  EXPECT_EQ(made[5]->v[0], 7);
  for (rec* r : made) pool::drop(r);
}

// Windows on threads of their own share the pools.
TEST(RecordPool, ThreadsMakeAndDropTogether) {
  struct rec {
    int64_t owner, n;
  };
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int64_t t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      std::vector<rec*> mine;
      for (int64_t i = 0; i < 2000; ++i) {
        mine.push_back(recordPool<rec>::make(rec{t, i}));
        if (i % 3 == 0) {
          recordPool<rec>::drop(mine.back());
          mine.pop_back();
        }
      }
      for (rec* r : mine) {
        wrong += r->owner != t;
        recordPool<rec>::drop(r);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A reset assigns a node's plain fields from a blank one and clears what it owns by name: a
// node used for anything reads as a fresh one afterwards.
TEST(Context, ResetNodeEqualsAFreshOne) {
  node n;
  n.key = ElementKey(std::string("a key longer than a short string"));
  n.keyed = true;
  n.id = 7, n.flags = 3, n.kind = kindText, n.x = 4, n.contentH = 9, n.rowIndex = 5;
  n.editLs(&layoutStyle::grow) = 1;
  n.ms.leafOK = true;
  n.text = "text";
  n.spans.push_back(Span{});
  n.fill = fillLinear, n.opacitySet = true, n.world = scene::Affine{.A = 2, .D = 2, .Set = true};
  n.textDeco.underline = true;
  n.paint.edit().blur = 2;
  n.ts.edit().size = 3;
  n.acc.edit().tip = "tip";
  n.inl.edit().maxLines = 2;
  n.mo.edit().poseSet = true;
  n.more.edit().rotate = 45;
  n.more.edit().family = "family";
  n.behave.edit().am.nameJoin = true;
  n.rowCount = 3;

  n.reset();
  const node fresh;
  EXPECT_EQ(n.key, fresh.key);
  EXPECT_FALSE(n.keyed);
  EXPECT_EQ(n.id, fresh.id);
  EXPECT_EQ(n.flags, fresh.flags);
  EXPECT_EQ(n.kind, fresh.kind);
  EXPECT_EQ(n.x, fresh.x);
  EXPECT_EQ(n.contentH, fresh.contentH);
  EXPECT_EQ(n.rowIndex, fresh.rowIndex);
  EXPECT_EQ(n.ls(), fresh.ls());
  EXPECT_EQ(n.lsSet(), 0u);
  EXPECT_FALSE(n.ms.leafOK);
  EXPECT_TRUE(n.text.empty() && n.spans.empty());
  EXPECT_EQ(n.fill, fresh.fill);
  EXPECT_FALSE(n.opacitySet);
  EXPECT_EQ(n.world, fresh.world);
  EXPECT_FALSE(n.textDeco.underline);
  EXPECT_FALSE(n.paint || n.ts || n.acc || n.inl || n.mo || n.more || n.behave);
  EXPECT_EQ(n.rowCount, 0);
  EXPECT_EQ(n.paint->blur, 0);
  EXPECT_EQ(n.more->rotate, 0);
  EXPECT_TRUE(n.more->family.empty());
  EXPECT_FALSE(n.behave->am.nameJoin);
}

// The text style record clears itself field by field, in place: every field set reads as a
// fresh record's after a reset, so the next element to write one starts blank.
TEST(Context, ResetBlanksEveryFieldOfTheTextStyle) {
  node n;
  textProps& t = n.ts.edit();
  t.set = ~0u, t.family = "a family name longer than short", t.size = 3, t.weight = 700;
  t.italic = t.fixedLine = t.underline = t.wavy = t.dotted = t.strike = true;
  t.color = t.decoColor = t.background = t.selection = RGBA(1, 2, 3, 4);
  t.lineHeight = 2, t.align = AlignEnd, t.spacing = 1, t.features = "smcp", t.decoThick = 2;
  t.lang = "de", t.opticalScale = 0.5f;
  n.reset();
  const textProps& bt = n.ts.edit();
  const textProps fresh;
  EXPECT_EQ(bt.set, 0u);
  EXPECT_TRUE(bt.family.empty() && bt.features.empty() && bt.lang.empty());
  EXPECT_EQ(bt.size, 0);
  EXPECT_EQ(bt.weight, 0);
  EXPECT_FALSE(bt.italic || bt.fixedLine || bt.underline || bt.wavy || bt.dotted || bt.strike);
  for (const Color* c : {&bt.color, &bt.decoColor, &bt.background, &bt.selection}) {
    EXPECT_EQ(*c, fresh.color);
  }
  EXPECT_EQ(bt.lineHeight, 0);
  EXPECT_EQ(bt.align, fresh.align);
  EXPECT_EQ(bt.spacing, 0);
  EXPECT_EQ(bt.decoThick, 0);
  EXPECT_EQ(bt.opticalScale, 0);
}

// A paint record written in every field reads as a fresh one after a reset, and keeps what
// its functions held no longer.
TEST(Context, ResetBlanksEveryFieldOfThePaintRecord) {
  node n;
  paintRec& r = n.paint.edit();
  auto held = std::make_shared<int>(1);
  r.grad.From = r.grad.To = RGBA(1, 2, 3, 4);
  r.grad.Angle = r.grad.Start = r.grad.End = 1;
  r.grad.Oklab = true;
  r.grad.Stops.resize(2);
  r.grads = std::make_shared<gradients>();
  r.stripes = {RGBA(5, 6, 7, 8), 1, 2, 3};
  r.shadows.resize(3);
  r.paintFn = r.paintAfterFn = [held](Painter&, Rect) {};
  r.styleFn = [held](node&) {};
  r.divide = {2, RGBA(9, 9, 9, 9)};
  r.picture = std::make_shared<scene::Image>();
  r.fit = FitCover;
  r.gray = r.pixelated = r.effecting = true;
  r.blur = 4;
  n.reset();
  EXPECT_FALSE(n.paint);
  EXPECT_EQ(held.use_count(), 1);
  const paintRec& b = n.paint.edit();
  const paintRec fresh;
  EXPECT_TRUE(b.grad.From == fresh.grad.From && b.grad.To == fresh.grad.To);
  EXPECT_TRUE(b.grad.Angle == 0 && b.grad.Start == 0 && b.grad.End == 0 && !b.grad.Oklab);
  EXPECT_TRUE(b.grad.Stops.empty() && b.shadows.empty());
  EXPECT_TRUE(b.stripes.c == fresh.stripes.c && b.stripes.width == 0 && b.stripes.gap == 0 &&
              b.stripes.angle == 0);
  EXPECT_FALSE(b.grads || b.paintFn || b.paintAfterFn || b.styleFn || b.picture || b.svg ||
               b.effect || b.cache || b.material);
  EXPECT_TRUE(b.divide.width == 0 && b.divide.color == fresh.divide.color);
  EXPECT_EQ(b.fit, fresh.fit);
  EXPECT_FALSE(b.gray || b.pixelated || b.effecting);
  EXPECT_EQ(b.blur, 0);
}

// Whatever a node's plain bytes held, a reset leaves them as a fresh node's, padding too, so no
// field escapes it, whatever its default.
TEST(Context, ResetLeavesThePlainBytesOfAFreshNode) {
  auto n = std::make_unique<node>();
  // Made over zeroed storage: the heap may leave anything in a new object's padding.
  alignas(node) static unsigned char storage[sizeof(node)];
  std::memset(storage, 0, sizeof storage);
  const node* fresh = new (storage) node();
  nodeFields& f = *n;
  paintPlain& p = *n;
  std::memset(reinterpret_cast<unsigned char*>(&f), 1, sizeof(nodeFields));
  std::memset(reinterpret_cast<unsigned char*>(&p), 1, sizeof(paintPlain));
  n->reset();
  const nodeFields& ff = *fresh;
  const paintPlain& fp = *fresh;
  EXPECT_EQ(std::memcmp(&f, &ff, sizeof(nodeFields)), 0);
  EXPECT_EQ(std::memcmp(&p, &fp, sizeof(paintPlain)), 0);
  fresh->~node();
}

// The words of a blank that are not zero are patched back; a blank with more than the patches
// hold is copied whole.
TEST(Context, BlankFillKeepsDefaultsThatAreNotZero) {
  struct few {
    uint64_t a = 0;
    float b = 2, c = 0;
    uint64_t d = 0;
    float e = 0, f = -0.0f;
  };
  struct many {
    uint64_t a = 1, b = 0, c = 3, d = 4, e = 5, f = 6;
  };
  const blankFill<few> fillFew;
  const blankFill<many> fillMany;
  few x{9, 9, 9, 9, 9, 9};
  many y{9, 9, 9, 9, 9, 9};
  fillFew(x);
  fillMany(y);
  EXPECT_TRUE(x.a == 0 && x.b == 2 && x.c == 0 && x.d == 0 && x.e == 0);
  EXPECT_TRUE(x.f == 0 && std::signbit(x.f));
  EXPECT_TRUE(y.a == 1 && y.b == 0 && y.c == 3 && y.d == 4 && y.e == 5 && y.f == 6);
}

TEST(Context, SafeToOpen) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b=c", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"no colon here", false},
      {"example.com", false},
      {"https://exa\tmple.com", false},
      {"https://example.com/\n", false},
      {"https://example.com\\@evil.test", false},
      {"https://example.com/a b", false},
      {"https:///path-without-host", false},
      {"https://example.com/\u202Egnp.exe", false},
      {"https://example.com/\u2067x", false},
      {"https://example.com/caf\u00e9", true},
      {"", false},
      // Every bidirectional control, raw or escaped, C1 controls, line and paragraph
      // separators, and bytes that are not UTF-8.
      {"https://example.com/\u061Cx", false},
      {"https://example.com/\u200Ex", false},
      {"https://example.com/%D8%9Cx", false},
      {"https://example.com/%E2%80%AEgnp.exe", false},
      {"https://example.com/%e2%81%a7x", false},
      {"mailto:a@b.test?subject=%E2%80%8F", false},
      {"https://example.com/\u0085", false},
      {"https://example.com/\u009B", false},
      {"https://example.com/%C2%9B", false},
      {"https://example.com/\u2028", false},
      {"https://example.com/%E2%80%A9", false},
      // Escaped C0 controls and DEL, as raw ones, anywhere in the address.
      {"https://host/a%0Ab", false},
      {"https://host/a%00b", false},
      {"https://host/a%7F", false},
      {"https://host/?q=%1B[2J", false},
      {"https://host/#%0D", false},
      {"mailto:a@b.test?body=%0A", false},
      {"https://example.com/\xff", false},
      {"https://example.com/\xc3", false},
      {"https://example.com/\xed\xa0\x80", false},
      {"https://example.com/\xc0\xaf", false},
      // Escaped bytes that are not UTF-8 name no hidden character; a lone "%" is no escape.
      {"https://example.com/%FF%E2", true},
      {"https://example.com/%E2%80%99s", true},
      {"https://example.com/100%", true},
  };
  for (auto [url, want] : cases) EXPECT_EQ(SafeToOpen(url), want) << url;
}

TEST(Context, FactsOfTheFrameAndZeroValuesOutside) {
  Context kept;
  float zoom = 0;
  Direction inner = LeftToRight, outer = LeftToRight;
  std::string locale;
  auto t = NewTester(
      [&](Context& c) {
        zoom = c.Zoom();
        locale = c.Locale();
        outer = c.Direction();
        Box(c).Children([&] { inner = c.Direction(); });
        kept = c;
      },
      120, 80);
  t->Host().lang = "de-CH";
  t->Host().rtl = true;
  t->Frame();
  EXPECT_EQ(zoom, 1);
  EXPECT_EQ(locale, "de-CH");
  EXPECT_EQ(inner, RightToLeft);
  EXPECT_EQ(outer, RightToLeft);
  // Outside a frame every operation answers its zero value and does nothing.
  EXPECT_FALSE(kept.Valid());
  EXPECT_EQ(kept.Size(), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(kept.Zoom(), 0);
  EXPECT_EQ(kept.Locale(), "");
  EXPECT_EQ(kept.AddToast({.Title = "x"}), "");
  EXPECT_FALSE(kept.Root().Valid());
  kept.OpenURL("https://example.com");
  EXPECT_TRUE(t->Host().opened.empty());
}

// VEXO_DIRECTION, read once, goes ahead of the host's own direction: the tester and offscreen
// hosts follow it as windows do.
TEST(Context, TheForcedDirectionGoesAheadOfTheHost) {
  struct {
    std::optional<std::string> value;
    uint8_t want;
  } values[] = {{"ltr", detail::forcedLeftToRight}, {"rtl", detail::forcedRightToLeft},
                {"RTL", 0}, {" rtl", 0}, {"", 0}, {std::nullopt, 0}};
  for (const auto& v : values) {
    EXPECT_EQ(detail::directionFrom(v.value), v.want) << v.value.value_or("(unset)");
  }
  uint8_t saved = detail::forcedDirection();
  base::ScopeExit restore([&] { detail::forcedDirection() = saved; });
  struct {
    uint8_t forced;
    bool host;
    Direction want;
  } cases[] = {{0, true, RightToLeft},
               {0, false, LeftToRight},
               {detail::forcedRightToLeft, false, RightToLeft},
               {detail::forcedLeftToRight, true, LeftToRight}};
  for (const auto& c : cases) {
    detail::forcedDirection() = c.forced;
    Direction seen = LeftToRight;
    auto t = NewTester([&](Context& ctx) { seen = ctx.Direction(); }, 120, 80);
    t->Host().rtl = c.host;
    t->Frame();
    EXPECT_EQ(seen, c.want) << int(c.forced) << " " << c.host;
  }
}

// Spans are laid out in the theme of the pass; a width that is not positive, or not a number,
// leaves the lines unwrapped.
TEST(Context, MeasureTextLaysSpansOutInTheTheme) {
  using size = std::pair<float, float>;
  size plain, unwrapped, wrapped, larger, themed;
  Context kept;
  Theme big = LightTheme();
  big.FontSize = 28;
  auto t = NewTester(
      [&](Context& c) {
        std::vector<Span> s{{.Text = "two "}, {.Text = "words"}};
        plain = c.MeasureText(0, s);
        unwrapped = c.MeasureText(std::nanf(""), s);
        wrapped = c.MeasureText(plain.first / 2, s);
        larger = c.MeasureText(0, {{.Text = "two "}, {.Text = "words", .Size = 40}});
        c.SetTheme(&big);
        themed = c.MeasureText(0, s);
        kept = c;
      },
      120, 80);
  t->Frame();
  EXPECT_GT(plain.first, 0);
  EXPECT_EQ(unwrapped, plain);
  EXPECT_LT(wrapped.first, plain.first);
  EXPECT_GT(wrapped.second, plain.second);
  EXPECT_GT(larger.second, plain.second);
  EXPECT_GT(themed.first, plain.first);
  EXPECT_EQ(kept.MeasureText(0, {{.Text = "x"}}), (size{0, 0}));
}

TEST(Context, WakeUpsAndInstantFrames) {
  int frame = 0;
  bool instant[3] = {};
  auto t = NewTester(
      [&](Context& c) {
        if (frame == 0) {
          c.After(50ms);
          c.After(20ms);
          c.DisableAnimations();
        }
        if (frame < 3) instant[frame] = c.Instant();
      },
      50, 50);
  Time start = t->Now();
  t->Frame();
  EXPECT_EQ(t->Host().afterAt, start + 20ms);
  frame = 1;
  t->Host().invalidate();
  t->Frame();
  EXPECT_TRUE(instant[0]);
  EXPECT_FALSE(instant[1]);
}

TEST(Context, ToastsAndAnnouncements) {
  std::vector<std::string> ids, told;
  int closed = 0;
  bool once = false;
  auto t = NewTester(
      [&](Context& c) {
        // Closing a toast runs another pass; the script runs in the first.
        if (once) return;
        once = true;
        ids.clear();
        engine& e = *c.runtime();
        e.toasts.clear();
        e.toastStamps.clear();
        e.toastCounter = 0;
        ids.push_back(c.AddToast({.Title = "first", .Description = "more"}));
        c.Toast("same");
        c.Toast("same");
        ids.push_back(c.AddToast({.ID = "keep", .Title = "k", .OnClose = [&] { ++closed; }}));
        c.Announce("");
        told = e.announcements;
        std::vector<std::string> listed;
        for (const ui::Toast& x : e.toasts) listed.push_back(x.ID);
        EXPECT_EQ(listed, (std::vector<std::string>{"toast-1", "same", "keep"}));
        c.CloseToast("keep");
        EXPECT_EQ(e.toasts.size(), 2u);
      },
      50, 50);
  t->Frame();
  EXPECT_EQ(ids, (std::vector<std::string>{"toast-1", "keep"}));
  EXPECT_EQ(told, (std::vector<std::string>{"first", "more", "same", "same", "k"}));
  EXPECT_GE(closed, 1);
}

TEST(Context, OpeningAddresses) {
  std::vector<std::string> outcomes;
  bool opened = false;
  auto t = NewTester(
      [&](Context& c) {
        if (opened) return;
        opened = true;
        c.OpenURL("https://example.com/a");
        c.OpenURL("file:///etc/passwd");
        c.OpenURLUnchecked("app-settings:fonts");
        c.OpenURLThen("javascript:void(0)", [&](base::Result<> r) {
          outcomes.push_back(r ? "ok" : base::Is(r.error(), base::ErrRefusedURL) ? "refused" : "?");
        });
        c.OpenURLThen("mailto:a@example.com",
                      [&](base::Result<> r) { outcomes.push_back(r ? "ok" : "failed"); });
      },
      50, 50);
  t->Frame();
  EXPECT_EQ(t->Host().opened,
            (std::vector<std::string>{"https://example.com/a", "app-settings:fonts",
                                      "mailto:a@example.com"}));
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0], "refused");
  EXPECT_EQ(outcomes[1], "ok");
}

TEST(Context, WindowShortcutsAreDeadOutsideAnOpenModal) {
  int outside = 0, inside = 0;
  auto t = NewTester(
      [&](Context& c) {
        outside += c.Shortcut(platform::ModCtrl, platform::Key::Enter);
        Overlay(c, [&] {
          Box(c).Absolute().Modal().Children(
              [&] { inside += c.Shortcut(platform::ModCtrl, platform::Key::Enter); });
        });
      },
      50, 50);
  t->Frame();  // the first commit finds the modal
  t->Frame();
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::KeyDown;
  ev.Key = ev.PhysicalKey = platform::Key::Enter;
  ev.Mods = platform::ModCtrl;
  t->Send(ev);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 1);
}

// A host whose engine is made and destroyed by the test itself.
struct ownEngine {
  Headless host;
  std::unique_ptr<engine> rt;
  ownEngine() {
    host.w = host.h = 20;
    rt = std::make_unique<engine>([](Context& c) { Box(c); }, &host, nullptr);
  }
};

TEST(Services, OutliveNothing) {
  ownEngine o;
  Services s = o.rt->pub->Services();
  o.host.clipboard = "kept";
  EXPECT_EQ(s.ReadClipboard(), "kept");

  // A completion that arrives after the engine is gone is dropped.
  int completions = 0;
  o.rt->inFrame = true;
  o.rt->pub->OpenURLThen("https://example.com", [&](base::Result<>) { ++completions; });
  o.rt->inFrame = false;

  // Closed: only Invalidate still reaches the host.
  o.rt->close();
  o.host.invalidated = false;
  s.Invalidate();
  EXPECT_TRUE(o.host.invalidated);
  EXPECT_EQ(s.ReadClipboard(), "");
  s.WriteClipboard("changed");
  s.OpenURL("https://example.com/later");
  EXPECT_EQ(o.host.clipboard, "kept");

  // Gone: nothing reaches the host.
  o.rt.reset();
  o.host.invalidated = false;
  s.Invalidate();
  EXPECT_FALSE(o.host.invalidated);
  for (auto& fn : o.host.later) fn();
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(o.host.opened, (std::vector<std::string>{"https://example.com"}));
}

TEST(Services, UsableFromOtherThreadsWhileTheWindowGoes) {
  ownEngine o;
  Services s = o.rt->pub->Services();
  std::atomic<bool> stop = false;
  std::atomic<int> calls = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      while (!stop) {
        s.Invalidate();
        (void)s.ReadClipboard();
        ++calls;
      }
    });
  }
  while (calls < 100) std::this_thread::yield();
  o.rt.reset();
  int after = calls;
  while (calls < after + 100) std::this_thread::yield();
  stop = true;
  for (auto& w : workers) w.join();
  o.host.invalidated = false;
  s.Invalidate();
  EXPECT_FALSE(o.host.invalidated);
}

}  // namespace
}  // namespace vexo::ui
