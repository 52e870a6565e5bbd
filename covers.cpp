// Canvas covers: see covers.h.
#include "covers.h"

#include "internal/app/app.h"
#include "internal/library/previews.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith {

// Draws a snapshot of the canvas in a temporary App driven by a headless tester, then copies the
// final frame into a tightly packed picture. The App must outlive the tester, whose callback
// refers to it, so it is closed after the inner block. A frame of any other size leaves the result
// empty.
std::optional<vexo::image::RGBA> drawCover(const doc::Canvas& c, bool dark,
                                           const std::shared_ptr<const prefs::Preferences>& p) {
  auto canvas = std::make_shared<doc::Canvas>(c.Snapshot());
  app::App a({}, canvas);
  a.Preview = true;
  a.fixedPrefs = p ? p : std::make_shared<const prefs::Preferences>();
  a.Still = true;
  a.Editor().VW = double(library::kCoverW);
  a.Editor().VH = double(library::kCoverH);
  std::optional<vexo::image::RGBA> out;
  {
    // Lenient about keys: a document's own IDs may repeat.
    vexo::ui::Tester t([&](vexo::ui::Context& ctx) { a.View(ctx); }, library::kCoverW,
                       library::kCoverH);
    t.SetDark(dark);
    for (int i = 0; i < 4; ++i) t.Frame();
    a.Editor().ZoomToFit();
    // Six frames at least, then up to twelve while one is pending, so a view that never settles
    // still ends.
    for (int i = 0; i < 12; ++i) {
      t.Frame();
      if (i >= 5 && !t.FramePending()) break;
    }
    vexo::ui::RGBAImage img = t.Image();
    if (img.W == library::kCoverW && img.H == library::kCoverH) {
      vexo::image::RGBA rgba{.Width = img.W, .Height = img.H};
      rgba.Pix.reserve(size_t(img.W * img.H * 4));
      for (int64_t y = 0; y < img.H; ++y) {
        auto row = img.Pix.begin() + y * img.Stride;
        rgba.Pix.insert(rgba.Pix.end(), row, row + img.W * 4);
      }
      out = std::move(rgba);
    }
  }
  a.Close();
  return out;
}

}  // namespace plenith
