// The back-end contract: each engine's document implements `engine`, and Open (pdf.h) calls the
// package's opener, a replaceable function value whose default chooses a back end for the build.
// Document calls every slot with its own lock held and only for a page inside the document, a
// scale above 0 and a rectangle already clipped to the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf {

class engine {
 public:
  virtual ~engine() = default;
  virtual void close() = 0;
  virtual base::Result<std::vector<Link>> links(int64_t page) = 0;
  virtual int64_t pages() = 0;
  // r lies inside the whole page's pixel rectangle at this scale and is not empty.
  virtual base::Result<Image> render(int64_t page, double scale, base::IRect r) = 0;
  virtual Size size(int64_t page) = 0;
  virtual base::Result<pdf::Text> text(int64_t page) = 0;
};

// Takes the bytes (already known to begin with "%PDF-"); copies what it keeps.
using opener = std::function<base::Result<std::unique_ptr<engine>>(std::string_view data)>;

// The opener Open calls now.
opener currentOpener();
// Replaces the opener (an empty one restores the default) and returns the one it replaced.
opener setOpener(opener fn);

// Replaces the opener for one scope, as tests do.
class scopedOpener {
 public:
  explicit scopedOpener(opener fn) : old_(setOpener(std::move(fn))) {}
  ~scopedOpener() { setOpener(std::move(old_)); }
  scopedOpener(const scopedOpener&) = delete;
  scopedOpener& operator=(const scopedOpener&) = delete;

 private:
  opener old_;
};

// The default chooser of this build.
base::Result<std::unique_ptr<engine>> openDefault(std::string_view data);

// The whole page's pixel size at a scale, max(1, trunc(side*scale + 0.5)) for each side;
// ErrTooLarge past kMaxRenderSide (or for a scale that makes a side infinite).
base::Result<base::ISize> pagePixels(Size s, double scale);

}  // namespace vexo::pdf
