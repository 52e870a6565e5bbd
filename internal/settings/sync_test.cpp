#include "internal/settings/sync.h"

#include <gtest/gtest.h>

namespace plenith::settings {
namespace {

TEST(SyncSettingsView, RunDropsWhileBusyAndReportsTheOutcome) {
  std::function<vexo::base::Result<>()> pendingWork;
  std::function<void(const vexo::base::Result<>&)> pendingDone;
  SyncSettings host{.Disabled = true,
                    .Async = [&](auto work, auto done) {
                      pendingWork = std::move(work);
                      pendingDone = std::move(done);
                    }};
  syncSettingsView v{.host = &host, .message = "Saved.", .problem = "old"};
  int successes = 0, works = 0;
  v.run(nullptr, [&]() -> vexo::base::Result<> { ++works; return {}; }, [&] { ++successes; });
  EXPECT_TRUE(v.busy);
  EXPECT_EQ(v.message, "");
  EXPECT_EQ(v.problem, "");
  v.run(nullptr, [&]() -> vexo::base::Result<> { ++works; return {}; });
  pendingDone(pendingWork());
  EXPECT_FALSE(v.busy);
  EXPECT_EQ(works, 1) << "the second operation was dropped";
  EXPECT_EQ(successes, 1);

  SyncSettings inline_{.Disabled = true};
  v.host = &inline_;
  v.run(nullptr, []() -> vexo::base::Result<> { return vexo::base::Fail(vexo::base::NewError("no route")); },
        [&] { ++successes; });
  EXPECT_FALSE(v.busy);
  EXPECT_EQ(v.problem, "no route");
  EXPECT_EQ(successes, 1);
}

}  // namespace
}  // namespace plenith::settings
