// A scripted engine for exact tests of the engine's callers: pages of given sizes, texts and
// links, renders filled with one colour per page, scripted failures, and counts of every call.
// A fakeOpener puts it behind Open for one scope.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/pdf/engine.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf {

struct fakePage {
  Size size{612, 792};
  pdf::Text text;
  std::vector<Link> links;
  // Every pixel of a render, as R, G, B from the high byte down (opaque whatever the low byte).
  uint32_t color = 0xFFFFFFFF;
  std::optional<base::Error> renderErr, textErr, linksErr;
};

struct fakeScript {
  std::vector<fakePage> pages{fakePage{}};
  // Open fails with this, before an engine exists.
  std::optional<base::Error> openErr;
  // Runs inside every render with the engine's arguments (a test may block here).
  std::function<void(int64_t page, double scale, base::IRect r)> onRender;
};

struct fakeRender {
  int64_t page = 0;
  double scale = 0;
  base::IRect r;
};

// What the fake engines of one fakeOpener were asked, shared by them all.
struct fakeCalls {
  std::atomic<int64_t> opens{0}, renders{0}, texts{0}, links{0}, closes{0};
  // Bytes of the last successful open.
  std::string lastData;
  std::vector<fakeRender> renderLog;
  std::mutex mu;  // guards lastData and renderLog
};

class fakeEngine final : public engine {
 public:
  fakeEngine(std::shared_ptr<const fakeScript> s, std::shared_ptr<fakeCalls> c)
      : script_(std::move(s)), calls_(std::move(c)) {}

  void close() override;
  base::Result<std::vector<Link>> links(int64_t page) override;
  int64_t pages() override { return static_cast<int64_t>(script_->pages.size()); }
  base::Result<Image> render(int64_t page, double scale, base::IRect r) override;
  Size size(int64_t page) override { return script_->pages[page].size; }
  base::Result<pdf::Text> text(int64_t page) override;

 private:
  std::shared_ptr<const fakeScript> script_;
  std::shared_ptr<fakeCalls> calls_;
};

// Open answers with fake engines of this script (read at each open) while the object lives.
class fakeOpener {
 public:
  explicit fakeOpener(fakeScript s = {});
  ~fakeOpener();
  fakeOpener(const fakeOpener&) = delete;
  fakeOpener& operator=(const fakeOpener&) = delete;

  // The script for documents opened from now on.
  void set(fakeScript s);
  fakeCalls& calls() { return *calls_; }

 private:
  std::mutex mu_;
  std::shared_ptr<const fakeScript> script_;
  std::shared_ptr<fakeCalls> calls_ = std::make_shared<fakeCalls>();
  opener old_;
};

// A page whose text is `s` with one box per rune, laid left to right on one line from (x, y) in
// boxes of w by h points; '\n' gets a zero box and starts a new line below.
pdf::Text fakeText(std::u32string_view s, double x = 72, double y = 72, double w = 6,
                   double h = 10);

}  // namespace vexo::pdf
