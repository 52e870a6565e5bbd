// The id → state table: inserts, deletions that move entries back, growth and iteration agree
// with a standard map under random use.
#include <gtest/gtest.h>

#include <map>

#include "vexo/ui/internal.h"
#include "vexo/ui/xorshift_test.h"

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
      switch (next() % 3) {
        case 0: {
          auto [it, fresh] = m.try_emplace(id, st);
          EXPECT_EQ(fresh, !want.contains(id));
          if (fresh) want[id] = st;
          EXPECT_EQ(it->second, want[id]);
          break;
        }
        case 1: m[id] = want[id] = st; break;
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

}  // namespace
}  // namespace vexo::ui
