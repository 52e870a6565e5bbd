// Hiding the window's caption buttons while Markdown is written in the full view: the calls
// into the window system, which the Windows build makes through Win32 and the native build
// answers with "nothing there".
#pragma once

#include <cstdint>

namespace plenith::app {

// A native window handle (an HWND on Windows); 0 for none.
using nativeWindow = uintptr_t;

// The cursor over a window's client area, in device-independent pixels.
struct markdownPointer {
  bool ok = false;  // false when the cursor could not be read
  double x = 0, y = 0;
};
markdownPointer cursorInWindow(nativeWindow w);

// The caption-button child of w: the "VexoCaption" window whose top right corner is the client
// area's; 0 when none.
nativeWindow markdownCaptionWindow(nativeWindow w);

// Subclasses and hides a caption window; false, with no subclass left behind, when either step
// fails. While subclassed it stays hidden whatever tries to show it.
bool hideCaptionWindow(nativeWindow caption);
// Removes the subclass and, unless the window is full screen, shows the caption window again.
void showCaptionWindow(nativeWindow caption, bool fullScreen);
// How many windows carry the subclass now.
int64_t captionSubclasses();

// Hides (hide) or shows the caption buttons of window w; hidden holds the caption window that
// is hidden now (0: none) and is set only after a successful hide.
void switchMarkdownCaption(nativeWindow w, bool fullScreen, bool hide, nativeWindow& hidden);

}  // namespace plenith::app
