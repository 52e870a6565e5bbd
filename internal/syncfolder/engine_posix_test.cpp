#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <set>

#include "internal/syncfolder/devices_test.h"

namespace plenith::syncfolder {
namespace {

struct world : devtest::TwoDevices {
  void TestBody() override {}
};

// One step of a script: a device writes new content to a path, deletes it, or syncs while
// another device republishes the index `races` times (four make the run give up).
struct step {
  int kind = 0;  // 0 write, 1 delete, 2 sync
  int device = 0;
  int path = 0;
  int races = 0;
};

const std::vector<std::string> kDevices = {"a", "b", "c"};
const std::vector<std::string> kPaths = {"one.txt", "two.canvas", "d/three.txt", "d/e/four.txt"};

// Equal trees on every device after a quiet round, and every version that some device held
// and no user replaced is at a path, in a conflict copy or in a trash.
RC_GTEST_PROP(SyncConvergence, RandomEditsOnThreeDevicesConverge, ()) {
  auto script = *rc::gen::container<std::vector<step>>(rc::gen::build<step>(
      rc::gen::set(&step::kind, rc::gen::weightedElement<int>({{3, 0}, {1, 1}, {3, 2}})),
      rc::gen::set(&step::device, rc::gen::inRange(0, 3)), rc::gen::set(&step::path, rc::gen::inRange(0, 4)),
      rc::gen::set(&step::races, rc::gen::weightedElement<int>({{6, 0}, {1, 1}, {1, 3}, {1, 4}}))));
  if (script.size() > 24) script.resize(24);
  world w;
  w.SetUp();
  std::set<std::string> seen, replaced;
  int version = 0;
  auto look = [&](const std::string& d) {
    for (const auto& [p, v] : w.tree(d)) {
      if (v != "/") seen.insert(v);
    }
  };
  auto syncOnce = [&](const std::string& d, int races) {
    int left = races;
    w.store->beforeIndex = [&] {
      auto objects = w.memory->Objects();
      auto it = objects.find(std::string(kIndexKey));
      if (left-- <= 0 || it == objects.end()) return;
      vexo::base::StringReader body(it->second);
      (void)w.memory->Write({}, std::string(kIndexKey), body, int64_t(it->second.size()), "*");
    };
    look(d);
    w.clock.Advance(std::chrono::seconds(1));
    Report r;
    auto ok = Run(w.eng(d), {}, false, r);
    w.store->beforeIndex = nullptr;
    look(d);
    bool exhausted = left >= 0 && races >= kPublishAttempts;
    if (!ok && !exhausted) RC_FAIL(d + ": " + ok.error().Message());
  };
  for (const step& s : script) {
    const std::string& d = kDevices[static_cast<size_t>(s.device)];
    const std::string& p = kPaths[static_cast<size_t>(s.path)];
    if (s.kind == 2) {
      syncOnce(d, s.races);
      continue;
    }
    std::string old = w.read(d, p);
    if (old != "<missing>") replaced.insert(old);
    if (s.kind == 0) {
      w.put(d, p, "version " + std::to_string(++version));
    } else {
      w.del(d, p);
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (const std::string& d : kDevices) syncOnce(d, 0);
  }
  auto a = w.tree("a");
  RC_ASSERT(w.tree("b") == a);
  RC_ASSERT(w.tree("c") == a);
  std::set<std::string> kept;
  for (const auto& [p, v] : a) kept.insert(v);
  for (const std::string& d : kDevices) {
    for (const std::string& v : w.trash(d)) kept.insert(v);
  }
  for (const std::string& v : seen) {
    if (!replaced.contains(v)) RC_ASSERT(kept.contains(v));
  }
  w.TearDown();
}

}  // namespace
}  // namespace plenith::syncfolder
