// A stand-in for the canvas view-controller until it lands: it keeps a copy of the canvas and
// shows the document's name and its cards' texts, and it takes no input.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "internal/doc/canvas.h"

namespace vexo::content {
class Content;
}

namespace plenith {

class canvasView {
 public:
  canvasView(doc::Canvas c, std::function<std::string()> title)
      : canvas(std::move(c)), title_(std::move(title)) {}

  // The window's content; it keeps the view alive.
  static std::shared_ptr<vexo::content::Content> Content(std::shared_ptr<canvasView> v);
  void Close() { closed = true; }

  doc::Canvas canvas;
  std::atomic<bool> closed{false};
  // Frames built so far.
  int64_t frames = 0;

 private:
  std::function<std::string()> title_;
};

}  // namespace plenith
