/*
 * Decides who handles a surface event and turns the content's drawing into a PNG. Dispatch offers
 * the event to the content first; a data drag that carries files is then translated into a file
 * event and offered again, before the window's FileDrops listeners are asked. Throughout,
 * drag->Operation is the answer to the drag's source, so refusals of a data drag reset it to 0.
 */
#include "vexo/content/content.h"

#include <cmath>
#include <limits>

#include "vexo/internal/image/image.h"

namespace vexo::content {

using platform::SurfaceEventKind;

int64_t Round(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  // The limits sit just inside the int64_t range (about 9.223e18), because casting a double
  // outside that range is undefined behaviour. Infinities are caught here too.
  if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

namespace {

// Coordinates cut toward zero, clamped like Round.
int64_t cut(double v) { return Round(std::trunc(v)); }

bool dispatchFiles(surface::Conn* conn, const platform::SurfaceEvent& ev, const FileDrops& drops) {
  if (conn && conn->Event && conn->Event(ev)) return true;
  bool listening = drops.HasListeners && drops.HasListeners();
  // Hovering only reports whether a drop would be taken; nothing is fired until the drop itself.
  if (ev.Kind == SurfaceEventKind::FileDragOver) return listening;
  if (ev.Kind == SurfaceEventKind::FileDrop && listening) {
    // Positions are truncated, not rounded: 10.7 becomes 10 and -0.5 becomes 0.
    if (drops.Fire) drops.Fire({.Paths = ev.Files, .X = cut(ev.X), .Y = cut(ev.Y)});
    return true;
  }
  return false;
}

}  // namespace

bool Dispatch(surface::Conn* conn, const platform::SurfaceEvent& ev, const FileDrops& drops) {
  if (!conn || !conn->Event) return false;
  if (conn->Event(ev)) return true;
  if (auto* drag = ev.Drag) {
    bool over = ev.Kind == SurfaceEventKind::DataDragOver;
    bool drop = ev.Kind == SurfaceEventKind::DataDrop;
    if ((over || drop) && surface::CarriesFiles(*drag)) {
      // Files are offered as a copy only; if negotiation leaves no operation, neither the content
      // nor the listeners see a file event.
      drag->Operation = transfer::Negotiate(drag->Offer, transfer::OperationCopy);
      if (drag->Operation == 0) return false;
      platform::SurfaceEvent files{.Kind = over ? SurfaceEventKind::FileDragOver
                                                : SurfaceEventKind::FileDrop,
                                   .X = ev.X,
                                   .Y = ev.Y};
      if (drop) {
        files.Files = ev.Files;
        // Paths delivered with the event take precedence; the drag's data is read only when there
        // are none. If both are empty the drop is refused.
        if (files.Files.empty()) {
          if (auto list = drag->Data.Files()) files.Files = *list;
        }
        if (files.Files.empty()) {
          drag->Operation = 0;
          return false;
        }
      }
      drag->Formats = {transfer::Format::FileList};
      if (dispatchFiles(conn, files, drops)) return true;
      drag->Operation = 0;
      return false;
    }
    // Earlier hover events may have reached the content as FileDragOver, so it gets the matching
    // leave event as well.
    if (ev.Kind == SurfaceEventKind::DataDragLeave) {
      conn->Event({.Kind = SurfaceEventKind::FileDragLeave});
    }
    drag->Operation = 0;
    return false;
  }
  // Reached by events without a data drag, including file events that the platform reports
  // directly.
  if (ev.Kind == SurfaceEventKind::FileDragOver) return drops.HasListeners && drops.HasListeners();
  if (ev.Kind == SurfaceEventKind::FileDrop && drops.HasListeners && drops.HasListeners()) {
    if (drops.Fire) drops.Fire({.Paths = ev.Files, .X = cut(ev.X), .Y = cut(ev.Y)});
    return true;
  }
  return false;
}

base::Result<std::string> Capture(surface::Conn* conn) {
  int64_t w = 0, h = 0;
  std::vector<uint8_t> pix;
  bool captured = false;
  if (conn && conn->Capture) {
    conn->Capture(w, h, pix);
    captured = true;
  }
  if (!captured) return base::Fail(base::NewError("vexo: window has been destroyed"));
  if (w == 0 || h == 0) return base::Fail(base::NewError("vexo: the window's content has no size"));
  TRY(image::CheckSize(w, h));
  // Four bytes per pixel: a 2x3 picture needs 24. Fewer is an error, while surplus bytes are cut
  // off below so that the buffer matches the dimensions exactly.
  if (pix.size() < static_cast<size_t>(w * h * 4)) {
    return base::Fail(base::Errorf("vexo: the content drew {} bytes for {}x{} pixels", pix.size(),
                                   w, h));
  }
  pix.resize(static_cast<size_t>(w * h * 4));
  return image::EncodePNG({.Width = w, .Height = h, .Pix = std::move(pix), .Premultiplied = true});
}

}  // namespace vexo::content
