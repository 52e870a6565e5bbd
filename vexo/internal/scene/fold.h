// Translation folding rewrites a scene before drawing so that ops moved by a plain
// translation carry it in their coordinates, with the transform cleared, and take the
// renderers' untransformed fast paths. It is off until the UI first moves something by a
// translation, and then on for the rest of the process.
#pragma once

#include <vector>

#include "vexo/internal/scene/scene.h"

namespace vexo::scene {

// Switches folding on for the rest of the process; safe from any task, repeated calls do
// nothing.
void FoldTranslations();
bool FoldingOn();

// Whether folding moves this op of the scene into plain coordinates: analytically drawn
// geometry folds any pure translation, glyphs and pictures only whole-pixel ones.
bool Folds(const Scene& s, const Op& op);

// Reusable storage of one renderer.
class TranslationFolder {
 public:
  // The scene itself while folding is off or nothing folds; otherwise the folded copy, valid
  // until the next Fold or Release. The input is never changed; the copy shares the input's
  // side arrays except the glyphs when a glyph run folds.
  const Scene& Fold(const Scene& in);
  // Lets go of what the folded copy shares with its input, so that the input's owner can
  // write the next frame into the same storage without copying it.
  void Release();

 private:
  Scene s_;
};

namespace detail {
// Tests only: folding is otherwise never switched off.
void SetFolding(bool on);
}  // namespace detail

}  // namespace vexo::scene
