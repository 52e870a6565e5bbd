// Frames drawn on other threads read what scenes refer to (atlases, canvases, images) until
// they are drawn. Code that moves, drops or rewrites what such a frame may read waits with
// AwaitReaders first; whoever draws frames aside says how to wait for them.
#pragma once

namespace vexo::scene {

// Sets how AwaitReaders waits; without it, nothing is drawn aside and it returns at once.
void SetReaderWait(void (*wait)());
// Waits until no frame drawn on another thread reads a scene.
void AwaitReaders();

}  // namespace vexo::scene
