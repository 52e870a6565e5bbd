// Data drags out of windows with native content: the one active drag of the process, its
// session token, the preview picture, cancellation and the single report of the outcome.
#include <array>

#include "vexo/base/random.h"
#include "vexo/internal/image/image.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_page.h"

namespace vexo::window {

using namespace detail;

namespace detail {

namespace {

// One running data drag.
struct dataSource {
  // Weak, so a drag does not keep its window alive.
  std::weak_ptr<Window> w;
  // Compared by address in cancelDataDrag and never dereferenced, as the window may be gone.
  const Window* from = nullptr;
  std::string token;
  transfer::Data data;
  std::any local;
  std::function<void(const transfer::Result&)> done;
  // Set by the first finish; later reports of the same drag are ignored.
  bool finished = false;
  bool escaped = false;
  transfer::Operation operations = 0;
};

// The active drag; UI thread only.
std::shared_ptr<dataSource>& active() {
  // Returned by reference so that callers can set and clear the slot. A filled slot makes each new
  // drag fail, so every way a drag ends has to go through finish.
  static std::shared_ptr<dataSource> a;
  return a;
}

struct preview {
  std::string pixels;  // BGRA, premultiplied
  int64_t width = 0, height = 0;
};

// The preview of encoded image bytes; empty bytes give none.
base::Result<preview> dragImage(const std::string& bytes) {
  if (bytes.empty()) return preview{};
  auto img = image::DecodePNG(bytes);
  if (!img) return base::Fail(base::Wrap(img.error(), "vexo: drag preview"));
  // Bytes that cannot be decoded come back as an error, but a picture of the wrong size goes to
  // base::fatal.
  if (img->Width < 1 || img->Width > 4096 || img->Height < 1 || img->Height > 4096) {
    base::fatal("vexo: drag preview size must be 1..4096 pixels");
  }
  preview out{std::string(img->Pix.size(), '\0'), img->Width, img->Height};
  for (size_t i = 0; i + 3 < img->Pix.size(); i += 4) {
    uint32_t r = img->Pix[i], g = img->Pix[i + 1], b = img->Pix[i + 2], a = img->Pix[i + 3];
    // Adding 127 rounds to nearest: 101 at alpha 128 gives 13055 / 255 = 51, where plain division
    // would give 50. Already premultiplied pixels skip this, or they would be darkened twice.
    if (!img->Premultiplied) {
      r = (r * a + 127) / 255;
      g = (g * a + 127) / 255;
      b = (b * a + 127) / 255;
    }
    // The source is in RGBA order, so red and blue change places.
    out.pixels[i] = static_cast<char>(b);
    out.pixels[i + 1] = static_cast<char>(g);
    out.pixels[i + 2] = static_cast<char>(r);
    out.pixels[i + 3] = static_cast<char>(a);
  }
  return out;
}

transfer::Point cursorPoint() {
  auto p = Backend().Screen().CursorPoint();
  return {p.X, p.Y};
}

// 26 base32 characters of 128 bits from the secure source; a drag without one is refused.
base::Result<std::string> randomText() {
  std::array<std::byte, 16> bits{};
  TRY(base::SecureRandom(bits));
  return base32Text(bits);
}

// Brings a result into a consistent form and reports it once. A surface's report, a cancel and a
// window that vanished before the start all end here.
void finish(const std::shared_ptr<dataSource>& src, transfer::Result r) {
  if (src->finished) return;
  src->finished = true;
  bool known = r.Operation == transfer::OperationCopy || r.Operation == transfer::OperationMove;
  // The result must be exactly one operation and among those offered: a move reported for a
  // copy-only drag becomes an error.
  if (r.Operation != 0 && (!known || (r.Operation & src->operations) == 0)) {
    r = {.Operation = 0,
         .Canceled = false,
         .Escaped = false,
         .Point = r.Point,
         .Err = base::NewError("vexo: destination returned a disallowed drag operation")};
  }
  if (r.Err || r.Canceled) r.Operation = 0;
  // No operation and no error means that the drop did not happen, so it counts as cancelled.
  if (r.Operation == 0 && !r.Err) r.Canceled = true;
  r.Escaped = r.Canceled && (r.Escaped || src->escaped);
  // The slot is freed before done runs, so the callback can start another drag. The comparison
  // spares a slot that no longer holds this drag.
  if (active() == src) active().reset();
  src->data = transfer::Data();
  src->local.reset();
  // Moved out before the call, so the callback and what it captured are released once it returns.
  if (auto done = std::move(src->done)) {
    src->done = nullptr;
    done(r);
  }
}

transfer::Result cancelled() {
  return {.Operation = 0, .Canceled = true, .Escaped = true, .Point = cursorPoint()};
}

base::Result<> startDataDragPrepared(Window& w, const transfer::Data& data, std::any local,
                                     const transfer::DragOptions& o, double x, double y,
                                     preview pv) {
  State& s = Of(w);
  if (!s.native) return base::Fail(base::NewError("vexo: window has been destroyed"));
  if (!s.conn) return base::Fail(base::NewError("vexo: a data drag requires native UI"));
  if (active()) return base::Fail(base::NewError("vexo: a native data drag is already active"));
  auto formats = data.Formats();
  if (formats.empty() ||
      std::find(formats.begin(), formats.end(), transfer::Format::DragSession) != formats.end()) {
    return base::Fail(base::NewError("vexo: a data drag needs non-reserved representations"));
  }
  transfer::Operation ops = transfer::Allowed(o.Operations);
  if (ops == 0) return base::Fail(base::NewError("vexo: no supported drag operation"));
  auto src = std::make_shared<dataSource>();
  src->w = s.self;
  src->from = &w;
  src->token = TRY(randomText());
  src->data = data.Snapshot();
  src->local = std::move(local);
  src->done = o.Done;
  src->operations = ops;
  // Set only after the last step that can fail. An earlier return, such as one for a missing
  // token, leaves the slot free.
  active() = src;
  platform::DragRequest req{.Data = src->data,
                            .Operations = ops,
                            .Session = src->token,
                            .X = x,
                            .Y = y,
                            .Preview = std::move(pv.pixels),
                            .Width = pv.width,
                            .Height = pv.height,
                            .HotX = o.Hotspot.X,
                            .HotY = o.Hotspot.Y,
                            .Done = [src](const transfer::Result& r) { finish(src, r); }};
  (void)PostToLoop([src, req = std::move(req)]() mutable {
    // The drag may have been cancelled between posting and now; it has then been reported and must
    // not start.
    if (src->finished) return;
    auto w = src->w.lock();
    if (!w || !Of(*w).native || !Of(*w).conn) {
      // The window went away before the start. Without this report the slot would stay filled and
      // block later drags.
      finish(src, cancelled());
      return;
    }
    Of(*w).conn->Surface->StartDataDrag(std::move(req));
  });
  return {};
}

}  // namespace

base::Result<> startDataDrag(Window& w, transfer::Data data, std::any local,
                             transfer::DragOptions o, double x, double y) {
  // Decoded first, so a bad preview fails before any drag state changes.
  auto pv = TRY(dragImage(o.Preview));
  return startDataDragPrepared(w, data, std::move(local), o, x, y, std::move(pv));
}

void cancelDataDrag(Window& w) {
  auto src = active();
  // Another window's drag is left alone.
  if (!src || src->from != &w) return;
  active().reset();
  src->escaped = true;
  // Reported first: the surface's own report of the cancel then finds the drag finished.
  finish(src, cancelled());
  if (auto conn = Of(w).conn) conn->Surface->CancelDataDrag();
}

// Recognises a drag that began in this process by its token and gives the event the source's own
// data and local value. For other drags the event keeps its offer but gets no local value.
void resolveDataDrag(platform::DataDragEvent& ev) {
  ev.Local.reset();
  // Data filled in by an earlier call is dropped first, so an event used again after its drag has
  // ended does not keep it.
  if (ev.Resolved) {
    ev.Data = transfer::Data();
    ev.Resolved = false;
  }
  auto src = active();
  // An empty session never matches, so drags without a token count as foreign.
  if (!src || ev.Session.empty() || ev.Session != src->token) return;
  ev.Local = src->local;
  ev.Data = src->data;
  ev.Resolved = true;
  ev.Offer.Formats = src->data.Formats();
}

}  // namespace detail

base::Result<> Window::StartDataDrag(const transfer::Data& data,
                                     const transfer::DragOptions& options) {
  // The picture is decoded on the calling thread, which keeps that work off the main one unless
  // the caller is already there.
  auto pv = TRY(dragImage(options.Preview));
  // This error stands if the function below is never run.
  base::Result<> out = base::Fail(base::NewError("vexo: window has been destroyed"));
  Loop().OnMain(
      [&] { out = startDataDragPrepared(*this, data, std::any(), options, -1, -1, std::move(pv)); });
  return out;
}

void Window::CancelDataDrag() {
  Loop().OnMain([&] { cancelDataDrag(*this); });
}

}  // namespace vexo::window
