// The covers of canvas documents in the library: the whole canvas view drawn offscreen by a
// preview App of its own, fitted to its cards. The library's cover cache calls it on its
// background tasks, one at a time in the process.
#pragma once

#include <optional>

#include "internal/doc/canvas.h"
#include "vexo/internal/image/image.h"

namespace plenith {

// The 600 x 660 cover of a canvas; none when drawing fails. Any task.
std::optional<vexo::image::RGBA> drawCover(const doc::Canvas& c, bool dark);

}  // namespace plenith
