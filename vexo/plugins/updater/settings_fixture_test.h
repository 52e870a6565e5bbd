// What the updater's session tests start from: an installed program and the module's settings.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "vexo/base/file.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/modules/updater.h"

namespace vexo::updater::testing {

// tmp/install/App/app holding "old program", and an empty tmp/data.
inline void installOldProgram(const std::string& tmp) {
  ASSERT_TRUE(base::MkdirAll(tmp + "/install/App"));
  ASSERT_TRUE(base::MkdirAll(tmp + "/data"));
  ASSERT_TRUE(base::WriteFileAtomic(tmp + "/install/App/app", "old program"));
}

// A production build of version 1.0 reading feed with the test key, no environment, installs
// without their waits.
inline modules::UpdaterSettings settingsFor(std::string feed, std::string executable) {
  modules::UpdaterSettings s;
  s.FeedURL = std::move(feed);
  s.PublicKey = update::testing::testKeyText();
  s.Production = "1";
  s.Version = "1.0";
  s.Getenv = [](const std::string&) { return std::nullopt; };
  s.Executable = std::move(executable);
  s.Install.sleep = [](std::chrono::milliseconds) {};
  return s;
}

}  // namespace vexo::updater::testing
