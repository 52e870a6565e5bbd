// Immersive writing in the Markdown full view: once the text changes, the view's controls and
// the window's caption buttons hide until the pointer comes back to the top area after having
// left it, or editing ends.
#include <chrono>

#include "internal/app/app.h"
#include "internal/app/immersive.h"
#include "internal/prefs/prefs.h"
#include "vexo/window/window.h"

namespace plenith::app {

void switchMarkdownCaption(nativeWindow w, bool fullScreen, bool hide, nativeWindow& hidden) {
  if (hide == (hidden != 0)) return;
  if (!hide) {
    nativeWindow was = hidden;
    hidden = 0;
    showCaptionWindow(was, fullScreen);
    return;
  }
  // A full-screen window draws no caption of its own to hide.
  if (fullScreen) return;
  nativeWindow caption = markdownCaptionWindow(w);
  if (caption != 0 && hideCaptionWindow(caption)) hidden = caption;
}

markdownPointer App::nativeMarkdownPointer() {
  auto h = host.lock();
  std::shared_ptr<vexo::window::Window> w = h ? h->Window() : nullptr;
  if (!w) return {};
  // An unfocused window's pointer is never near: the controls stay as they are.
  if (!w->IsFocused()) return {true, -1, -1};
  return cursorInWindow(w->NativeHandle());
}

bool App::markdownControlsHidden(vexo::ui::Context& c, vexo::ui::Element root, bool diagram,
                                 float top) {
  if (!preferences().MarkdownImmersive || !md.editing || diagram) md.chrome = 0;
  if (md.chrome == 0) return false;
  // Read while the controls are hidden, so that pointer moves over the view build it again.
  bool inside = false;
  vexo::ui::Point at = root.PointerPosition(inside);
  bool near = false;
  if (markdownPointer p = nativeMarkdownPointer(); p.ok) {
    float width = c.Size().first;
    near = p.x >= 0 && p.x < width && p.y >= 0 && p.y < top;
    // Over the caption buttons the pointer is the child window's, whose moves the view never
    // sees: look again shortly.
    vexo::ui::TitleBar tb = c.TitleBar();
    if (near && (p.x < tb.Left || p.x >= width - tb.Right)) c.After(std::chrono::milliseconds(80));
  } else {
    near = inside && at.Y < top;
  }
  if (!near) {
    md.chrome = 3;
  } else if (md.chrome == 1) {
    md.chrome = 2;
  } else if (md.chrome == 3) {
    md.chrome = 0;
  }
  return md.chrome != 0;
}

void App::hideMarkdownWindowButtons(bool hide) {
  if (hide == (md.hiddenCaption != 0)) return;
  auto h = host.lock();
  std::shared_ptr<vexo::window::Window> w = h ? h->Window() : nullptr;
  if (!w) return;
  switchMarkdownCaption(w->NativeHandle(), w->IsFullScreen(), hide, md.hiddenCaption);
}

}  // namespace plenith::app
