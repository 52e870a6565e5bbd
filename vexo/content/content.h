// Native content: what a window shows instead of a web page, drawing into the window's surface
// through a connection (surface::Conn). The window-independent steps of the connection live
// here too: dispatching a surface event with the window's fallback for dropped files, and the
// capture of the content as a PNG picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vexo/base/error.h"
#include "vexo/events/events.h"
#include "vexo/internal/surface/surface.h"

namespace vexo::content {

class Content {
 public:
  virtual ~Content() = default;
  // Fills the content's half of the connection before returning; the content keeps conn.
  virtual void AttachContent(std::shared_ptr<surface::Conn> conn) = 0;
};

// The window's answers for files dropped on it when the content does not take them.
struct FileDrops {
  std::function<bool()> HasListeners;
  std::function<void(const events::FileDropEvent&)> Fire;
};

// Handles one surface event: the content first, then the window's file-drop fallback. A data
// drag carried by ev gets its operation and formats set here. conn may be null.
bool Dispatch(surface::Conn* conn, const platform::SurfaceEvent& ev, const FileDrops& drops);

// The content's offscreen drawing as PNG bytes. conn may be null (a closed window).
base::Result<std::string> Capture(surface::Conn* conn);

// Nearest integer, halves away from zero; values beyond the integer range are clamped.
int64_t Round(double v);

}  // namespace vexo::content
