// The id → state table: inserts, deletions that move entries back, growth and iteration agree
// with a standard map under random use; a recycled state reads as a fresh one.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/scroll_core.h"
#include "vexo/ui/engine/xorshift_test.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/span.h"
#include "vexo/ui/timeline.h"
#include "vexo/ui/transition.h"

namespace vexo::ui {
namespace {

using detail::state;
using detail::stateMap;

TEST(StateMap, AgreesWithAMapUnderRandomUse) {
  // Few distinct ids, so that most operations hit present entries and the table's clusters
  // wrap around its end; a second round with ids far apart.
  for (uint64_t spread : {1ull, 0x9E3779B97F4A7C15ull}) {
    stateMap m;
    std::map<uint64_t, state*> want;
    xorshift next;
    for (int op = 0; op < 20000; ++op) {
      uint64_t id = (next() % 90) * spread;
      auto* st = reinterpret_cast<state*>(uintptr_t(op + 1) * 8);
      switch (next() % 4) {
        case 0: {
          auto [it, fresh] = m.try_emplace(id, st);
          EXPECT_EQ(fresh, !want.contains(id));
          if (fresh) want[id] = st;
          EXPECT_EQ(it->second, want[id]);
          break;
        }
        case 1: m[id] = want[id] = st; break;
        case 2: {
          // A look-up that inserts where its miss ended, growing the table on the way.
          size_t at;
          state* got = m.get(id, at);
          EXPECT_EQ(got, want.contains(id) ? want[id] : nullptr);
          if (got == nullptr) m.insertAt(at, id, want[id] = st);
          break;
        }
        default: EXPECT_EQ(m.erase(id), want.erase(id)); break;
      }
      ASSERT_EQ(m.size(), want.size()) << "op " << op;
      for (uint64_t k = 0; k < 90; ++k) {
        auto it = m.find(k * spread);
        bool has = want.contains(k * spread);
        ASSERT_EQ(it != m.end(), has) << "op " << op << " id " << k;
        if (has) {
          ASSERT_EQ(it->second, want[k * spread]);
        }
      }
    }
    std::map<uint64_t, state*> seen;
    for (auto& [id, st] : m) seen[id] = st;
    EXPECT_EQ(seen, want);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
  }
}

// Recycling tests what a state owns as a whole before it clears each part: a state that owns
// any one of them alone gives it up, as a fresh state owns none.
TEST(State, ARecycledStateOwningOnePartGivesItUp) {
  using namespace detail;
  // A stand-in object for the parts held by shared pointers, never used through them.
  int stand = 0;
  auto fake = [&]<typename T>(std::shared_ptr<T>& p) {
    p = std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(&stand));
  };
  const std::pair<const char*, std::function<void(state&)>> parts[] = {
      {"locals",
       [](state& st) {
         st.locals = std::make_unique<std::unordered_map<std::string, localValue>>();
         (*st.locals)["k"].value = std::make_shared<int>(1);
       }},
      {"webView", [&](state& st) { fake(st.webView); }},
      {"wheel", [](state& st) { st.wheel = std::make_shared<wheelGlide>(); }},
      {"list", [&](state& st) { fake(st.list); }},
      {"typed", [](state& st) { st.typed = "ab"; }},
      {"tip", [](state& st) { st.tip = "tip"; }},
      {"dragDrop", [](state& st) { st.dragDrop.edit().droppedFiles = {"a.txt"}; }},
      {"editor", [](state& st) { st.editor = std::make_unique<editor>(); }},
      {"textClient", [&](state& st) { fake(st.textClient); }},
      {"textAdapter", [&](state& st) { fake(st.textAdapter); }},
      {"source", [](state& st) { st.source = std::make_shared<dataSource>(); }},
      {"spans", [](state& st) { st.spans = std::make_unique<spanCache>(); }},
      {"motion", [](state& st) { st.motion = std::make_unique<motionState>(); }},
      {"timelines",
       [](state& st) {
         st.timelines = std::make_unique<std::unordered_map<uint64_t, timelineState>>();
       }},
      {"effectLayer", [&](state& st) { fake(st.effectLayer); }},
      {"drg", [](state& st) { st.drg = std::make_unique<dragRec>(); }},
      {"pose", [](state& st) { st.pose = std::make_unique<poseRec>(); }},
      {"crec", [](state& st) { st.crec = std::make_unique<contentRec>(); }},
  };
  auto kept = [](const state& st) {
    std::string out;
    auto note = [&](bool held, const char* name) {
      if (held) out += std::string(out.empty() ? "" : " ") + name;
    };
    note(st.locals && !st.locals->empty(), "locals");
    note(bool(st.webView), "webView");
    note(bool(st.wheel), "wheel");
    note(bool(st.list), "list");
    note(!st.typed.empty(), "typed");
    note(!st.tip.empty(), "tip");
    note(bool(st.dragDrop) || !st.dragDrop->droppedFiles.empty(), "dragDrop");
    note(bool(st.editor), "editor");
    note(bool(st.textClient), "textClient");
    note(bool(st.textAdapter), "textAdapter");
    note(bool(st.source), "source");
    note(bool(st.spans), "spans");
    note(bool(st.motion), "motion");
    note(bool(st.timelines), "timelines");
    note(bool(st.effectLayer), "effectLayer");
    note(bool(st.drg), "drg");
    note(bool(st.pose), "pose");
    note(bool(st.crec), "crec");
    return out;
  };
  for (const auto& [name, set] : parts) {
    auto st = std::make_unique<state>();
    set(*st);
    ASSERT_EQ(kept(*st), name);
    st->zero();
    EXPECT_EQ(kept(*st), "") << name;
  }
}

}  // namespace
}  // namespace vexo::ui
