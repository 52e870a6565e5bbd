// The native build's window system has no caption window of ours to hide.
#include "internal/app/immersive.h"

namespace plenith::app {

markdownPointer cursorInWindow(nativeWindow) { return {}; }
nativeWindow markdownCaptionWindow(nativeWindow) { return 0; }
bool hideCaptionWindow(nativeWindow) { return false; }
void showCaptionWindow(nativeWindow, bool) {}
int64_t captionSubclasses() { return 0; }

}  // namespace plenith::app
