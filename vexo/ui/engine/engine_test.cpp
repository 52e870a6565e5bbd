// Identity, keys, states and the frame loop, driven through the tester.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/xorshift_test.h"
#include "vexo/ui/list.h"
#include "vexo/ui/local.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/timeline.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;

using text::fakeText;

std::unique_ptr<Tester> sizedTester(ViewFunc view, int64_t w = 200, int64_t h = 100) {
  return NewTester(std::move(view), w, h, {.Text = &fakeText()});
}

TEST(Identity, IDsFollowParentKindAndPosition) {
  uint64_t first = 0, second = 0, text = 0;
  auto t = sizedTester([&](Context& c) {
    first = Box(c).ID();
    second = Box(c).ID();
    text = Text(c, "x").ID();
  });
  EXPECT_EQ(first, mix(0x9E3779B97F4A7C15ull ^ 0x632BE59BD9B4E019ull));
  EXPECT_EQ(second, mix(0x9E3779B97F4A7C15ull ^ (0x632BE59BD9B4E019ull + 1)));
  EXPECT_EQ(text, childID(rootID, kindText, 2));
  EXPECT_NE(childID(rootID, kindText, 0), first);  // another kind in the same place
}

struct Name {
  std::string s;
  std::string_view str() const { return s; }
};

TEST(Identity, KeysByTypeAndValue) {
  EXPECT_NE(keyedID(1, ElementKey(5)), keyedID(1, ElementKey(int64_t(5))));
  EXPECT_NE(keyedID(1, ElementKey(5)), keyedID(1, ElementKey(uint64_t(5))));
  EXPECT_NE(keyedID(1, ElementKey("a")), keyedID(1, ElementKey(Name{"a"})));
  EXPECT_EQ(keyedID(1, ElementKey("a")), keyedID(1, ElementKey(std::string("a"))));
  EXPECT_EQ(keyedID(1, ElementKey(int16_t(3))), keyedID(1, ElementKey(int16_t(3))));
  EXPECT_NE(keyedID(1, ElementKey(int16_t(3))), keyedID(1, ElementKey(3)));
  EXPECT_NE(keyedID(1, ElementKey(7)), keyedID(2, ElementKey(7)));
}

// A key over one of another kind, or over a text held inline (up to 23 bytes) or on the heap,
// reads, prints and hashes as the key assigned, whether copied or moved.
TEST(Identity, KeyAssignedOverAnotherReadsAsTheNewOne) {
  const std::string longText(40, 'k'), inlineMost(23, 'i'), heapLeast(24, 'h');
  const std::vector<ElementKey> keys = {
      ElementKey(5),          ElementKey(int64_t(5)),          ElementKey("a"),
      ElementKey(longText),   ElementKey(inlineMost),          ElementKey(heapLeast),
      ElementKey(Name{"a"}),  ElementKey(Name{longText}),      ElementKey()};
  for (const ElementKey& from : keys) {
    for (const ElementKey& to : keys) {
      ElementKey copied = from;
      copied = to;
      ElementKey moved = from;
      ElementKey source = to;
      moved = std::move(source);
      for (const ElementKey* k : {&copied, &moved}) {
        EXPECT_EQ(*k, to) << from.literal() << " -> " << to.literal();
        EXPECT_EQ(k->literal(), to.literal());
        EXPECT_EQ(keyedID(1, *k), keyedID(1, to));
      }
    }
  }
}

TEST(Identity, KeyedSiblingsKeepStateWhenReordered) {
  std::vector<std::string> order = {"a", "b", "c"};
  std::map<std::string, int*> seen;
  auto t = sizedTester([&](Context& c) {
    for (const auto& k : order) {
      c.Key(k);
      Element el = Box(c);
      seen[k] = Local<int>(el, "n", [&] { return int(k[0]); });
    }
  });
  auto before = seen;
  order = {"c", "a", "b"};
  t->Frame();
  for (const auto& k : order) {
    EXPECT_EQ(seen[k], before[k]) << k;
    EXPECT_EQ(*seen[k], int(k[0]));
  }
}

TEST(Identity, ContextKeyAppliesToTheNextElementOnly) {
  uint64_t keyed = 0, plain = 0, inner = 0;
  auto t = sizedTester([&](Context& c) {
    c.Key(9);
    Box(c).Children([&] {
      inner = Box(c).ID();
    });
    plain = Box(c).ID();
    keyed = 0;
  });
  (void)keyed;
  EXPECT_EQ(plain, childID(rootID, kindBox, 1));
  EXPECT_EQ(inner, childID(keyedID(rootID, 9), kindBox, 0));
}

// The message names the line that gave the second key: a Context or an Element key, or the
// List whose rows share one.
TEST(Identity, DuplicateKeysStopTheTesterButOnlyLogInRender) {
  int line = 0;
  auto message = [&](const char* key) {
    return fmt::format(
        "ui: two elements under one parent have the key {}, and share one state: give each a key "
        "of its own ({}:{})",
        key, __FILE__, line);
  };
  auto dup = [&](Context& c) {
    c.Key("same");
    Box(c);
    line = __LINE__ + 1;
    c.Key("same");
    Box(c);
  };
  auto sameRowKey = [](int) { return ElementKey("row"); };
  struct Case {
    const char* name;
    ViewFunc view;
    const char* key;
  } cases[] = {
      {"Context.Key", dup, "\"same\""},
      {"Element.Key",
       [&](Context& c) {
         Box(c).Key(7);
         line = __LINE__ + 1;
         Box(c).Key(7);
       },
       "7"},
      {"List with rows",
       [&](Context& c) {
         ListState s;
         s.Key = sameRowKey;
         line = __LINE__ + 1;
         List(c, &s, 2, [&](int) { Box(c); });
       },
       "\"row\""},
      {"List, then Rows",
       [&](Context& c) {
         line = __LINE__ + 1;
         List(c, nullptr, 2).ItemKey(sameRowKey).Rows([&](const ListRow&) { Box(c); });
       },
       "\"row\""},
  };
  for (const auto& k : cases) {
    auto got = base::CatchFatal([&] { sizedTester(k.view); });
    EXPECT_EQ(got, message(k.key)) << k.name;
  }

  // Cover previews and exports render document data: a duplicate must not end the program.
  RGBAImage img;
  EXPECT_EQ(base::CatchFatal([&] { img = Render(dup, 20, 10, 1, {.Text = &fakeText()}); }),
            std::nullopt);
  EXPECT_EQ(img.W, 20);

  Tester loose(dup, 20, 10, {.Text = &fakeText()});
  loose.settle();
  loose.Frame();
  ASSERT_EQ(loose.Warnings().size(), 1u);  // once per id, however many frames
  EXPECT_EQ(loose.Warnings()[0], message("\"same\""));
}

TEST(Identity, RekeyRecyclesTheFreshState) {
  engine* rt = nullptr;
  size_t statesAfter = 0;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    Box(c).Key("k");
    statesAfter = rt->states.size();
  });
  EXPECT_EQ(statesAfter, 2u);  // the root and the keyed box; the unkeyed one is gone
  EXPECT_NE(rt->existing(keyedID(rootID, "k")), nullptr);
  EXPECT_EQ(rt->existing(childID(rootID, kindBox, 0)), nullptr);
}

TEST(Identity, StaleAndMisusedHandles) {
  Element kept;
  bool validLater = true;
  int pass = 0;
  auto view = [&](Context& c) {
    if (pass++ == 0) kept = Box(c);
    else validLater = kept.Valid();
  };
  Tester loose(view, 10, 10, {.Text = &fakeText()});
  loose.settle();
  loose.Frame();
  EXPECT_FALSE(validLater);
  EXPECT_EQ(kept.ID(), 0u);
  EXPECT_EQ(kept.Background(RGB(1, 2, 3)), kept);  // a no-op

  pass = 0;
  auto msg = base::CatchFatal([&] {
    auto t = sizedTester([&](Context& c) {
      if (pass++ == 0) kept = Box(c);
      else kept.ID();
    });
    t->Frame();
  });
  ASSERT_TRUE(msg);
  EXPECT_TRUE(msg->starts_with("ui: element from pass ")) << *msg;
  EXPECT_TRUE(msg->ends_with("; keep a ui.Handle instead")) << *msg;

  EXPECT_EQ(base::CatchFatal([&] {
              sizedTester([](Context& c) { Text(c, "a").Children([&] { Box(c); }); });
            }),
            "ui: only text elements (Text, Link, RichText) go inside a text");

  Context none;
  EXPECT_EQ(Text(none, "x"), Element{});
  EXPECT_EQ(none.Preferences(), Preferences{});
}

TEST(Identity, OwnerWrapDetachesOldHandles) {
  Element old;
  engine* rt = nullptr;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    old = Box(c);
  });
  rt->epoch = 0xFFFFFFFFull;  // the next pass wraps the low half
  elementOwner* before = rt->arena;
  t->Frame();
  EXPECT_NE(rt->arena, before);
  EXPECT_EQ(before->rt, nullptr);
  Element stale{before, 0, 0};
  EXPECT_FALSE(stale.Valid());
}

TEST(State, PrunedWhenTheLastPassDidNotBuildIt) {
  engine* rt = nullptr;
  uint64_t early = 0;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    if (rt->pass == 0) {
      early = Box(c).ID();
      rt->consumed = true;  // as a one-shot input would
    }
  });
  EXPECT_EQ(t->Passes(), 2);
  EXPECT_EQ(rt->existing(early), nullptr);
  auto [st, dup] = rt->lookState(rootID);
  EXPECT_TRUE(dup);  // already looked up in this pass
  (void)st;
}

// Random boxes per pass, some keyed after they were made (their first state is let go or
// handed back), some frames with a second pass: one-shot input on every state a pass built
// is cleared as the pass ends, and a frame leaves exactly the states its last pass built,
// each found by its id.
TEST(State, PassEndsAndPruningReachEveryStateOfTheirPart) {
  engine* rt = nullptr;
  xorshift next;
  std::set<uint64_t> built;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    built = {rootID};
    uint64_t pick = next();
    for (int k = 0; k < 24; ++k) {
      if (!(pick >> k & 1)) continue;
      Element b;
      if (k % 3 == 0) {
        // Unkeyed now and then, so that a later key finds the place's state of an earlier frame.
        b = next() % 2 ? Box(c).Key(k) : Box(c);
      } else {
        c.Key(k);
        b = Box(c);
      }
      node* n = b.resolve();
      n->st->clicks = 1;
      n->st->pressPending = true;
      built.insert(n->id);
    }
    if (rt->pass == 0 && next() % 3 == 0) rt->consumed = true;
  });
  for (int frame = 0; frame < 200; ++frame) {
    SCOPED_TRACE(frame);
    t->Frame();
    std::set<uint64_t> left;
    for (auto& [id, st] : rt->states) {
      left.insert(id);
      EXPECT_EQ(st->clicks, 0);
      EXPECT_FALSE(st->pressPending);
      // Most boxes of a frame may have left: the map, filled again then, still finds each.
      ASSERT_EQ(rt->existing(id), st);
      ASSERT_EQ(st->id, id);
    }
    ASSERT_EQ(left, built);
  }
}

// The states a pass looks up lead the list of live states, whatever the order against the
// last pass's: the same, with some left out (rows that left), new ones put in, neighbours
// swapped or all reversed. Walked from either end the list meets every live state once, and
// the pass's own states come first.
TEST(State, APassLeadsTheLiveStatesInAnyOrder) {
  engine* rt = nullptr;
  xorshift next;
  std::vector<int> keys;
  std::string broken;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    for (int k : keys) {
      c.Key(k);
      Box(c);
    }
    std::vector<state*> down, up;
    for (state* s = rt->newest; s && down.size() <= rt->states.size(); s = s->older) {
      down.push_back(s);
    }
    for (state* s = rt->oldest; s && up.size() <= rt->states.size(); s = s->newer) {
      up.insert(up.begin(), s);
    }
    size_t lead = 0;
    while (lead < down.size() && down[lead]->seen == rt->frame && down[lead]->pass == rt->pass) {
      ++lead;
    }
    size_t mine = 0;
    for (auto& [id, st] : rt->states) mine += st->seen == rt->frame && st->pass == rt->pass;
    if (broken.empty() && (down != up || down.size() != rt->states.size() || lead != mine)) {
      broken = fmt::format("frame {} pass {}: {} down, {} up, {} states, {} lead of {}",
                           rt->frame, rt->pass, down.size(), up.size(), rt->states.size(), lead,
                           mine);
    }
    if (rt->pass == 0 && next() % 4 == 0) rt->consumed = true;
  });
  for (int frame = 0; frame < 300 && broken.empty(); ++frame) {
    switch (next() % 6) {
      case 0: break;  // the same order
      case 1:        // some left out
        std::erase_if(keys, [&](int) { return next() % 4 == 0; });
        break;
      case 2:  // some put in
        for (int i = 0; i < 4; ++i) {
          keys.insert(keys.begin() + ptrdiff_t(next() % (keys.size() + 1)), int(next() % 64));
        }
        break;
      case 3:  // neighbours swapped
        for (size_t i = 1; i < keys.size(); i += 3) std::swap(keys[i - 1], keys[i]);
        break;
      case 4: std::reverse(keys.begin(), keys.end()); break;
      case 5:  // a jump: the first rows leave, new ones follow
        keys.erase(keys.begin(), keys.begin() + ptrdiff_t(keys.size() / 2));
        for (int i = 0; i < 6; ++i) keys.push_back(int(next() % 64));
        break;
    }
    // One key per box: a repeated key would share a state.
    std::set<int> once;
    std::erase_if(keys, [&](int k) { return !once.insert(k).second; });
    t->Frame();
  }
  EXPECT_EQ(broken, "");
}

TEST(State, LocalOfAnotherTypeStartsFresh) {
  int* i = nullptr;
  double* d = nullptr;
  bool second = false;
  auto t = sizedTester([&](Context& c) {
    Element e = Box(c);
    if (!second) i = Local<int>(e, "v", [] { return 4; });
    else d = Local<double>(e, "v", [] { return 2.5; });
  });
  ASSERT_NE(i, nullptr);
  second = true;
  t->Frame();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(*d, 2.5);
}

TEST(State, RecycledSlotsDoNotAnswerOldReferences) {
  bool show = true;
  engine* rt = nullptr;
  stateRef ref;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    if (show) {
      c.Key("noticed");
      Element b = Box(c);
      node* n = b.resolve();
      ref = n->st->self;
      rt->notices.push_back(ref);
    }
  });
  ASSERT_NE(rt->pool.get(ref), nullptr);
  show = false;
  t->Frame();  // prunes the keyed box's state
  EXPECT_EQ(rt->pool.get(ref), nullptr);
  state* fresh = rt->stateFor(4242);  // takes the recycled slot
  EXPECT_EQ(fresh->self.slot, ref.slot);
  EXPECT_NE(fresh->self.gen, ref.gen);
  EXPECT_EQ(rt->pool.get(ref), nullptr);
  EXPECT_EQ(rt->pool.get(fresh->self), fresh);
}

// A recycled slot's state reads as a fresh one, its drag and drop record included.
TEST(State, RecycledStateReadsAsFresh) {
  bool show = true;
  engine* rt = nullptr;
  stateRef ref;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    if (!show) return;
    c.Key("used");
    Element b = Box(c).Size(20, 20).Drag(std::any(5)).Tooltip("tip");
    state* st = b.resolve()->st;
    ref = st->self;
    dragDropRec& d = st->dragDrop.edit();
    d.accepts = [](const std::any&) { return true; };
    d.droppedFiles = {"a.txt"};
    d.dropAt = {3, 4};
    d.copyData = [](const std::vector<SelectedText>&) { return transfer::Data{}; };
    st->typed = "ab";
    st->clicks = 2;
  });
  state* used = rt->pool.get(ref);
  ASSERT_NE(used, nullptr);
  EXPECT_TRUE(used->dragDrop->dragValue.has_value());
  EXPECT_EQ(used->tip, "tip");
  show = false;
  t->Frame();
  ASSERT_EQ(rt->pool.get(ref), nullptr);
  state* fresh = rt->stateFor(4242);
  ASSERT_EQ(fresh->self.slot, ref.slot);
  state blank;
  EXPECT_FALSE(fresh->dragDrop);
  EXPECT_FALSE(fresh->dragDrop->dragValue.has_value());
  EXPECT_FALSE(fresh->dragDrop->accepts);
  EXPECT_FALSE(fresh->dragDrop->copyData);
  EXPECT_TRUE(fresh->dragDrop->droppedFiles.empty());
  EXPECT_EQ(fresh->dragDrop->dropAt, blank.dragDrop->dropAt);
  EXPECT_EQ(fresh->tip, blank.tip);
  EXPECT_EQ(fresh->typed, blank.typed);
  EXPECT_EQ(fresh->clicks, blank.clicks);
  EXPECT_EQ(fresh->world, blank.world);
  EXPECT_EQ((Rect{fresh->x, fresh->y, fresh->w, fresh->h}), (Rect{}));
  EXPECT_EQ(fresh->flags, blank.flags);
}

// Recycling assigns a state's plain fields and clears what it owns member by member: every
// member a used state may hold comes back as a fresh state has it.
TEST(State, ZeroedStateEqualsAFreshOne) {
  state st;
  st.self = {3, 7};
  st.rt = reinterpret_cast<engine*>(&st);
  st.id = 9, st.seen = 4, st.scrollY = 12, st.barsShown = true, st.clicks = 2, st.changed = true;
  st.typedAt = Time(std::chrono::seconds(3));
  st.world = scene::Affine{.A = 2, .D = 2, .X = 5, .Set = true};
  st.clips = true, st.clipRect = {1, 2, 3, 4};
  st.caret = {1, 1, 1, 1}, st.vw = 7, st.contentH = 30, st.barWidth = 6, st.checked = 2;
  st.shownList = reinterpret_cast<ListState*>(&st);
  st.locals = std::make_unique<std::unordered_map<std::string, localValue>>();
  (*st.locals)["k"].value = std::make_shared<int>(1);
  st.wheel = std::make_shared<wheelGlide>();
  st.typed = "ab";
  st.tip = "tip";
  st.dragDrop.edit().droppedFiles = {"a.txt"};
  st.editor = std::make_unique<editor>();
  st.source = std::make_shared<dataSource>();
  st.lay.make();
  st.lay->ok = st.lay->sized = st.lay->subOK = true;
  st.held = std::make_unique<heldText>();
  st.held->leafOK = true;
  st.painted = std::make_unique<keptGlyphs>();
  st.painted->epoch = 5;
  st.painted->reach = true;
  st.spans = std::make_unique<spanCache>();
  st.motion = std::make_unique<motionState>();
  st.timelines = std::make_unique<std::unordered_map<uint64_t, timelineState>>();
  st.drg = std::make_unique<dragRec>();
  st.pose = std::make_unique<poseRec>();
  st.crec = std::make_unique<contentRec>();

  st.zero();
  const state fresh;
  EXPECT_EQ(st.self, (stateRef{3, 7}));
  EXPECT_EQ(st.rt, fresh.rt);
  EXPECT_EQ(st.id, fresh.id);
  EXPECT_EQ(st.seen, fresh.seen);
  EXPECT_EQ(st.scrollY, fresh.scrollY);
  EXPECT_EQ(st.barsShown, fresh.barsShown);
  EXPECT_EQ(st.clicks, fresh.clicks);
  EXPECT_EQ(st.changed, fresh.changed);
  EXPECT_EQ(st.typedAt, fresh.typedAt);
  EXPECT_EQ(st.world, fresh.world);
  EXPECT_EQ(st.clips, fresh.clips);
  EXPECT_EQ(st.clipRect, fresh.clipRect);
  EXPECT_EQ(st.caret, fresh.caret);
  EXPECT_EQ(st.vw, fresh.vw);
  EXPECT_EQ(st.contentH, fresh.contentH);
  EXPECT_EQ(st.barWidth, fresh.barWidth);
  EXPECT_EQ(st.checked, fresh.checked);
  EXPECT_EQ(st.shownList, fresh.shownList);
  EXPECT_TRUE(!st.locals || st.locals->empty());
  EXPECT_FALSE(st.wheel);
  EXPECT_EQ(st.typed, fresh.typed);
  EXPECT_EQ(st.tip, fresh.tip);
  EXPECT_FALSE(st.dragDrop);
  EXPECT_TRUE(st.dragDrop->droppedFiles.empty());
  EXPECT_FALSE(st.editor);
  EXPECT_FALSE(st.source);
  // Kept for their storage, but nothing in them vouches for a layout or a paint.
  ASSERT_TRUE(st.lay);
  EXPECT_FALSE(st.lay->ok || st.lay->sized || st.lay->subOK);
  ASSERT_TRUE(st.held);
  EXPECT_FALSE(st.held->leafOK);
  ASSERT_TRUE(st.painted);
  EXPECT_EQ(st.painted->epoch, 0u);
  EXPECT_FALSE(st.painted->reach);
  EXPECT_FALSE(st.spans);
  EXPECT_FALSE(st.motion);
  EXPECT_FALSE(st.timelines);
  EXPECT_FALSE(st.drg);
  EXPECT_FALSE(st.pose);
  EXPECT_FALSE(st.crec);
}

// Whatever a state's plain bytes held, zeroing leaves them as a fresh state's, but its slot.
TEST(State, ZeroedStateHasThePlainBytesOfAFreshOne) {
  auto st = std::make_unique<state>();
  // The fresh state is made over zeroed storage: the heap's memory may hold anything in a new
  // object's padding (it did under Windows).
  alignas(state) static unsigned char storage[sizeof(state)];
  std::memset(storage, 0, sizeof storage);
  state* fresh = new (storage) state();
  stateFields& f = *st;
  std::memset(reinterpret_cast<unsigned char*>(&f), 1, sizeof(stateFields));
  st->self = {3, 7};
  st->zero();
  EXPECT_EQ(st->self, (stateRef{3, 7}));
  fresh->self = st->self;
  const stateFields& ff = *fresh;
  EXPECT_EQ(std::memcmp(&f, &ff, sizeof(stateFields)), 0);
  fresh->~state();
}

TEST(Frames, PassesFollowConsumedInput) {
  int clicks = 0;
  bool always = false;
  engine* rt = nullptr;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    if (Box(c).Size(50, 50).Clicked()) ++clicks;
    if (always) rt->consumed = true;
  });
  EXPECT_EQ(t->Passes(), 1);
  t->Click(10, 10);
  EXPECT_EQ(clicks, 1);  // seen once, by the first pass
  EXPECT_EQ(t->Passes(), 2);
  t->Click(60, 60);  // outside
  EXPECT_EQ(clicks, 1);
  always = true;
  t->Frame();
  EXPECT_EQ(t->Passes(), 3);
}

TEST(Frames, ClickLaterIsSeenByTheNextPass) {
  std::vector<int> seenIn;
  engine* rt = nullptr;
  bool defer = false;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    Element b = Box(c);
    if (b.Clicked()) seenIn.push_back(rt->pass);
    if (defer && rt->pass == 0) {
      rt->clickLater.push_back(b.ID());
      rt->consumed = true;
    }
  });
  defer = true;
  t->Frame();
  EXPECT_EQ(seenIn, std::vector<int>{1});
}

TEST(Frames, SettleStopsAfterTwentyFrames) {
  auto t = sizedTester([](Context& c) { c.Invalidate(); });
  uint64_t before = t->Frames();
  t->Frame();
  EXPECT_EQ(t->Frames() - before, 20u);
  EXPECT_TRUE(t->FramePending());
}

TEST(Frames, CloseFromTheViewEndsTheFrame) {
  int calls = 0;
  engine* rt = nullptr;
  bool closeNow = false;
  auto t = sizedTester([&](Context& c) {
    rt = c.runtime();
    ++calls;
    if (closeNow) {
      rt->close();
      rt->consumed = true;
    }
  });
  closeNow = true;
  calls = 0;
  t->Frame();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(rt->closed);
  EXPECT_FALSE(rt->pub->Valid());
  t->Frame();
  EXPECT_EQ(calls, 1);
}

TEST(Frames, PacingTable) {
  Headless h;
  engine e([](Context&) {}, &h, &fakeText());
  struct Case {
    float hz, rate;
    int every;
    float frameRate;
  } cases[] = {{60, 30, 2, 30}, {60, 50, 1, 0}, {60, 0, 1, 0}, {0, 30, 1, 0}, {120, 40, 3, 40}};
  for (const auto& c : cases) {
    h.hz = c.hz;
    e.pace(c.rate);
    EXPECT_EQ(e.paceEvery, c.every) << c.hz << " " << c.rate;
    EXPECT_EQ(e.paceRate, c.frameRate) << c.hz << " " << c.rate;
    EXPECT_EQ(h.frameRate, c.frameRate);
  }
}

TEST(Frames, PacedRepaintTicksAreSkippedWithinTheLimit) {
  base::FakeClock clock;
  Headless h;
  h.hz = 60;
  h.w = h.h = 10;
  engine e([](Context&) {}, &h, &fakeText());
  e.clock = &clock;
  e.runFrame();
  e.redraw = true;
  e.paceEvery = 2;
  e.pacedAt = clock.Now();
  clock.Advance(15ms);
  h.requested = false;
  uint64_t paints = e.paints;
  e.surfaceFrame();
  EXPECT_EQ(e.paints, paints);  // skipped
  EXPECT_TRUE(h.requested);     // waits for the next display tick
  clock.Advance(11ms);          // 26 ms: past the 25 ms limit
  e.surfaceFrame();
  EXPECT_EQ(e.paints, paints + 1);  // repainted without rebuilding
  EXPECT_EQ(e.frame, 1u);
}

TEST(Frames, OccludedTicksAreHeld) {
  Headless h;
  h.w = h.h = 10;
  engine e([](Context&) {}, &h, &fakeText());
  e.runFrame();
  h.hidden = true;
  h.repaintAt = Time{} + 5s;
  e.surfaceFrame();
  EXPECT_TRUE(e.held);
  EXPECT_EQ(h.repaintAt, Time{});
  EXPECT_EQ(e.frame, 1u);
  platform::SurfaceEvent move;
  move.Kind = platform::SurfaceEventKind::PointerMove;
  e.surfaceEvent(move);  // input wakes it
  e.surfaceFrame();
  EXPECT_EQ(e.frame, 2u);
}

TEST(Frames, WakeUpsKeepTheEarliestAndReachTheHost) {
  Headless h;
  h.w = h.h = 10;
  engine e([&](Context& c) {
    c.runtime()->scheduleAt(Time{} + 9s);
    c.runtime()->scheduleAt(Time{} + 3s);
  }, &h, &fakeText());
  e.runFrame();
  EXPECT_EQ(h.afterAt, Time{} + 3s);
}

TEST(Theme, WindowThemeFollowsTheHost) {
  Color bg, text;
  float size = 0;
  Preferences seen;
  auto t = sizedTester([&](Context& c) {
    bg = c.Theme().Background;
    text = c.Theme().Text;
    size = c.Theme().FontSize;
    seen = c.Preferences();
  });
  EXPECT_EQ(bg, Hex("#ffffff"));
  EXPECT_EQ(seen.TextScale, 1);  // the host's 0 reads as 1
  EXPECT_EQ(t->Scene().Background, Hex("#ffffff").scene());
  t->Host().prefs.TextScale = 2;
  t->Host().prefs.Accent = {0, 120, 215, 255};
  t->Frame();
  EXPECT_EQ(size, 14);  // not re-read without a notice
  t->SetDark(true);
  EXPECT_EQ(bg, Hex("#18181b"));
  EXPECT_EQ(text, Hex("#f4f4f5"));
  EXPECT_EQ(size, 28);
  EXPECT_EQ(seen.Accent, RGB(0, 120, 215));
  EXPECT_EQ(t->Scene().Background, Hex("#18181b").scene());
}

TEST(Constructors, BuildWhatTheyName) {
  std::vector<uint32_t> flags;
  std::vector<bool> rows;
  auto t = sizedTester([&](Context& c) {
    for (Element e : {Box(c), Column(c), Row(c), Scroll(c), ScrollHorizontal(c), ScrollBoth(c),
                      Button(c, "OK")}) {
      flags.push_back(e.resolve()->flags);
      rows.push_back(e.resolve()->ls().row);
    }
    Overlay(c, [&] { Text(c, "over"); });
    Textf(c, "{} of {}", 3, std::string("{}"));
  });
  EXPECT_EQ(flags[0], flags[1]);
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_TRUE(rows[2]);
  EXPECT_EQ(flags[3], flagScrollY | flagHover);
  EXPECT_EQ(flags[4], flagScrollX | flagHover);
  EXPECT_EQ(flags[5], flagScrollX | flagScrollY | flagHover);
  EXPECT_EQ(flags[6] & (flagClicks | flagFocusable), flagClicks | flagFocusable);
  engine& rt = t->runtime();
  node* last = rt.c.root->last;
  EXPECT_EQ(last->id, overlayID);  // the overlay goes last
  EXPECT_EQ(last->first->text, "over");
  node* textf = rt.c.root->first;
  while (textf->next != last) textf = textf->next;
  EXPECT_EQ(textf->text, "3 of {}");  // an argument is never a format
}

TEST(Scene, BoxesAndTextReachTheSceneAndThePixels) {
  Rect bounds;
  Element box;
  auto t = sizedTester([&](Context& c) {
    box = Box(c).Size(40, 20).Background(RGB(255, 0, 0));
    Text(c, "hi");
    bounds = box.Bounds();
  });
  t->Frame();
  EXPECT_EQ(bounds, (Rect{0, 0, 40, 20}));
  const scene::Scene& s = t->Scene();
  // The root's own background comes first.
  ASSERT_GE(s.Ops.size(), 3u);
  EXPECT_EQ(s.Ops[1].Kind, scene::Kind::Fill);
  EXPECT_EQ(s.Ops[1].Color, (scene::Color{255, 0, 0, 255}));
  EXPECT_EQ(s.Ops[2].Kind, scene::Kind::GlyphRun);
  EXPECT_EQ(s.Ops[2].End - s.Ops[2].Start, 2);
  RGBAImage img = t->Image();
  EXPECT_EQ(img.At(5, 5), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(img.At(100, 90), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace vexo::ui
