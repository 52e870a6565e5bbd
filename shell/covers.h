// The covers of canvas documents in the library, drawn offscreen by a preview App of their own:
// a Markdown document's typeset text as its reading view shows it, and the whole canvas view
// fitted to its cards for every other canvas. The library's cover cache calls it on its
// background tasks, one at a time in the process.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/doc/canvas.h"
#include "internal/prefs/prefs.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/theme.h"

namespace plenith {

// The 600 x 660 cover of a canvas drawn with the preferences p (a snapshot taken on the UI
// thread, never the live record); none when drawing fails. Any task.
std::optional<vexo::image::RGBA> drawCover(const doc::Canvas& c, bool dark,
                                           const std::shared_ptr<const prefs::Preferences>& p);

// A Markdown cover typesets at most this many bytes of the text.
inline constexpr size_t kMarkdownCoverBytes = 6144;
// Where its text column stands in the cover.
inline constexpr float kMarkdownCoverTop = 36, kMarkdownCoverSide = 38;
// The text a Markdown cover typesets: at most kMarkdownCoverBytes, without a character the cut
// falls inside.
std::string markdownCoverText(std::string_view text);
// The paper of a Markdown cover in a theme.
vexo::ui::Color markdownCoverPaper(const vexo::ui::Theme& t);

}  // namespace plenith
