// What the updater's session tests start from: an installed program and the module's settings.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "vexo/base/cancel.h"
#include "vexo/base/file.h"
#include "vexo/base/stream.h"
#include "vexo/internal/update/builders_test.h"
#include "vexo/modules/updater.h"

namespace vexo::updater::testing {

// A release's archive read a kilobyte at a time, failing once the download is stopped, as a
// network stream does; with hold, reading stalls after the first kilobyte until then.
class archiveReader final : public base::Reader {
 public:
  archiveReader(std::string data, std::stop_token stop, bool hold = false)
      : data_(std::move(data)), stop_(std::move(stop)), hold_(hold) {}
  base::Result<size_t> Read(std::span<char> buf) override {
    while (hold_ && pos_ > 0 && !stop_.stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stop_.stop_requested()) return base::Fail(base::ErrCanceled);
    size_t n = std::min({buf.size(), data_.size() - pos_, size_t{1024}});
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
  std::stop_token stop_;
  bool hold_;
};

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
