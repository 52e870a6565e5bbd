// Flyouts (small windows placed beside an anchor that follow their parent) and fit-to-content
// (a page window that takes the size its page reports, within its limits and the work area).
#include <algorithm>
#include <cmath>

#include "vexo/base/json_writer.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"

namespace vexo::window {

using namespace detail;

namespace detail {

namespace {

// Sizes are capped before the ceiling so that a hostile report cannot overflow.
constexpr double kMaxFitSide = 65536;
// A report a hair above a whole pixel (layout rounding) does not grow the window.
constexpr double kTolerance = 1.0 / 128;

// A NaN fails the comparison and gives 0 just as a negative value does, so a bad scrollbar size
// adds nothing.
double positive(double v) { return v > 0 ? v : 0; }

// Rounds up to whole pixels, at least 1. 300.004 less the tolerance is below 300 and gives 300;
// 300.01 stays above it and gives 301. Infinity becomes 65536 before the cast, which would be
// undefined for a value out of range. The caller keeps NaN out.
int64_t ceilWhole(double v) {
  v = std::ceil(std::min(v, kMaxFitSide) - kTolerance);
  return std::max<int64_t>(static_cast<int64_t>(v), 1);
}

}  // namespace

std::shared_ptr<fitContent> newFit(const WindowOptions& o, double zoom) {
  auto f = std::make_shared<fitContent>();
  f->min = {o.MinWidth, o.MinHeight};
  f->max = {o.MaxWidth, o.MaxHeight};
  f->zoom = zoom;
  return f;
}

// Returns false for a window that is no flyout and leaves it untouched. The size is stored even
// while there is no native window to place.
bool setFlyoutSize(Window& w, int64_t width, int64_t height) {
  State& s = Of(w);
  if (!s.flyout) return false;
  s.flyoutSize = {width > 0 ? width : 1, height > 0 ? height : 1};
  if (s.native) placeFlyout(w);
  return true;
}

void placeFlyouts(Window& parent) {
  for (auto& w : Windows()) {
    State& s = Of(*w);
    if (s.parent.get() == &parent && s.flyout && s.native) placeFlyout(*w);
  }
}

// Settles the height first, because only a height that was cut makes room for the vertical
// scrollbar. With limit 500, content 300 by 900, sb 15 and zoom 2, 1800 is needed, 500 is given,
// and the width is (300 + 15) * 2 = 630. Maximums are applied after minimums and so win.
fitContent::result fitContent::fit(int64_t limitH, double w, double h, double sb, double hsb,
                                   double z) const {
  // Written as a negation so that NaN is refused too.
  if (!(w >= 0) || !(h >= 0)) return {};
  if (!(z > 0)) z = 1;
  // 0 means no limit on either side: 500 with a maximum of 400 gives 400, and 500 with none gives
  // 500.
  int64_t limit = limitH > 0 && (max.Height == 0 || limitH < max.Height) ? limitH : max.Height;
  int64_t needed = ceilWhole((h + positive(hsb)) * z);
  int64_t height = std::max(needed, min.Height);
  if (limit > 0) height = std::min(height, limit);
  if (height < needed) w += positive(sb);
  int64_t width = std::max(ceilWhole(w * z), min.Width);
  if (max.Width > 0) width = std::min(width, max.Width);
  return {width, height, true};
}

void placeFlyout(Window& w) {
  State& s = Of(w);
  if (s.flyout && s.native) s.native->PlaceFlyout(*s.flyout, s.flyoutSize);
}

// The close is posted instead of run inside the caller, and the weak pointer skips a window that
// is gone by then.
void escape(Window& w) {
  State& s = Of(w);
  if (!s.flyout && !s.panel) return;
  (void)PostToLoop([weak = s.self] {
    if (auto w = weak.lock()) (void)close(*w);
  });
}

void fitContentSize(Window& w, double width, double height, double sb, double hsb) {
  State& s = Of(w);
  auto fit = s.fit;
  auto n = s.native;
  if (!fit || !n) return;
  double zoom = n->Zoom();
  // Called only for a usable report, so a bad one leaves the last good report in place.
  auto remember = [&] {
    fit->content = {width, height, sb, hsb};
    fit->told = true;
  };
  if (s.flyout) {
    auto r = fit->fit(0, width, height, sb, hsb, zoom);
    if (!r.ok) return;
    remember();
    platform::Size size{r.width, r.height};
    if (size == fit->size) return;
    fit->size = size;
    // SetSize may have changed flyoutSize since the last fit, so it is compared separately from
    // fit->size.
    if (size != s.flyoutSize) setFlyoutSize(w, size.Width, size.Height);
    return;
  }
  platform::Rect outer = n->Bounds(), inner = n->ContentBounds();
  platform::Rect work = platform::WorkAreaFor(outer, Backend().Screen().Displays());
  int64_t limitW = 0, limitH = 0;
  if (work.Width >= 1 && work.Height >= 1) {
    // Outer less inner is the frame: a work height of 1040 with 510 outside and 480 inside leaves
    // 1010. At least 1, since 0 would mean unlimited.
    limitW = std::max<int64_t>(work.Width + inner.Width - outer.Width, 1);
    limitH = std::max<int64_t>(work.Height + inner.Height - outer.Height, 1);
  }
  auto r = fit->fit(limitH, width, height, sb, hsb, zoom);
  if (!r.ok) return;
  remember();
  int64_t newW = limitW > 0 ? std::min(r.width, limitW) : r.width;
  platform::Size size{newW, r.height};
  if (size == fit->size) return;
  // A maximised or full-screen window keeps its size; the next report after it is applied.
  if (n->IsMaximized() || n->IsFullScreen()) return;
  platform::Size previous = fit->size;
  // Recorded only past the maximised check; recorded earlier, the same report after restoring
  // would look like a repeat and be dropped.
  fit->size = size;
  // What the user made of a dimension the page did not change stays.
  int64_t applyW = size.Width == previous.Width ? inner.Width : size.Width;
  int64_t applyH = size.Height == previous.Height ? inner.Height : size.Height;
  if (applyW != inner.Width || applyH != inner.Height) {
    n->SetContentBounds({inner.X, inner.Y, applyW, applyH});
  }
}

// The limits as JSON in page units, or an empty string for a window that does not fit its content.
// A minimum of 400 at zoom 2 becomes 200, and 0 stays 0.
std::string fitLimits(const Window& w) {
  const State& s = Of(w);
  if (!s.fit) return "";
  double z = s.fit->zoom > 0 ? s.fit->zoom : 1;
  base::json::Writer jw;
  jw.BeginObject();
  jw.Key("minWidth");
  jw.Float64(static_cast<double>(s.fit->min.Width) / z);
  jw.Key("minHeight");
  jw.Float64(static_cast<double>(s.fit->min.Height) / z);
  jw.Key("maxWidth");
  jw.Float64(static_cast<double>(s.fit->max.Width) / z);
  jw.Key("maxHeight");
  jw.Float64(static_cast<double>(s.fit->max.Height) / z);
  jw.EndObject();
  return jw.Finish().value_or("");
}

}  // namespace detail

std::shared_ptr<Window> NewFlyout(const platform::Flyout& placement, const WindowOptions& options) {
  auto bg = backgroundOption(options.BackgroundColor);
  if (!bg) base::fatal(bg.error().Message());
  std::shared_ptr<fitContent> fit;
  // Fitting follows a page's reports, so a flyout with native Content gets no fit state.
  if (options.FitContent && !options.Content) {
    fit = newFit(options, options.Page.ZoomFactor > 0 ? options.Page.ZoomFactor : 1);
  }
  return createWindow("NewFlyout", *bg, placement, std::move(fit), options);
}

bool Window::IsFlyout() const { return s_->flyout.has_value(); }

void Window::SetAnchor(const Rectangle& anchor) {
  Loop().OnMain([&] {
    if (!s_->flyout || !s_->native) return;
    s_->flyout->Anchor = {anchor.X, anchor.Y, anchor.Width, anchor.Height};
    placeFlyout(*this);
  });
}

}  // namespace vexo::window
