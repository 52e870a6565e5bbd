// The covers of canvas documents in the library: the whole canvas view drawn offscreen by a
// preview App of its own, fitted to its cards. The library's cover cache calls it on its
// background tasks, one at a time in the process.
#pragma once

#include <memory>
#include <optional>

#include "internal/doc/canvas.h"
#include "internal/prefs/prefs.h"
#include "vexo/internal/image/image.h"

namespace plenith {

// The 600 x 660 cover of a canvas drawn with the preferences p (a snapshot taken on the UI
// thread, never the live record); none when drawing fails. Any task.
std::optional<vexo::image::RGBA> drawCover(const doc::Canvas& c, bool dark,
                                           const std::shared_ptr<const prefs::Preferences>& p);

}  // namespace plenith
