// Helpers of the picture tests: picture files in a scratch folder, and a host that keeps what
// background tasks hand back until the test runs it on its own thread.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "internal/app/view_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/internal/image/image.h"

namespace plenith::app::testing {

inline std::string pngBytes(int64_t w, int64_t h) {
  vexo::image::RGBA img;
  img.Width = w, img.Height = h;
  img.Pix.assign(size_t(w * h * 4), 180);
  return vexo::image::EncodePNG(img).value();
}

struct pictureFiles {
  pictureFiles() : dir(vexo::base::MkdirTemp("", "vellumor-pictures-").value()) {}
  ~pictureFiles() { (void)vexo::base::RemoveAll(dir); }
  std::string put(std::string_view name, std::string_view bytes) {
    std::string p = vexo::base::JoinPath(dir, name);
    EXPECT_TRUE(vexo::base::WriteFileAtomic(p, bytes));
    return p;
  }
  std::string png(std::string_view name, int64_t w, int64_t h) { return put(name, pngBytes(w, h)); }
  std::string dir;
};

// Keeps every update; drain runs what came, in order, on the calling thread.
struct queueHost : fakeHost {
  queueHost() { hold = true; }
  // Waits (at most 10 s) until n updates came in all, running them as they come.
  bool drain(size_t n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran < n) {
      std::function<void()> fn;
      {
        std::lock_guard lock(heldMu);
        if (!held.empty()) {
          fn = std::move(held.front());
          held.erase(held.begin());
        }
      }
      if (fn) {
        fn();
        ++ran;
      } else if (std::chrono::steady_clock::now() > until) {
        return false;
      } else {
        std::this_thread::yield();
      }
    }
    return true;
  }
  size_t ran = 0;
};

}  // namespace plenith::app::testing
