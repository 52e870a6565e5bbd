// The Markdown view: one element of the immediate-mode UI that shows a Markdown source text.
// The host calls View every frame with the same source, or a longer one while text streams in;
// the view keeps its parser Document and caches in the element's state and rebuilds only what
// changed. Options carries the host's look and hooks.
//
// A copy of a selection puts plain text, its Markdown source and HTML made from that source
// on the clipboard; "Copy as Markdown" (Ctrl+Shift+C) the source alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vexo/base/error.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/element.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/reveal.h"
#include "vexo/ui/markdown/theme.h"

namespace vexo::ui::markdown {

struct CodeBlockView;
namespace detail {
struct imageCache;
}  // namespace detail

// What the InlineMath hook returns: the typeset formula's extent around the baseline, in
// pixels, and its drawing into the box the text layout gives it.
struct InlineObject {
  float Width = 0;
  float Height = 0;  // above the baseline
  float Depth = 0;   // below the baseline
  std::function<void(Painter&, Rect)> Draw;
};

using CodeRenderer = std::function<void(Context&, CodeBlockView&)>;

// The host's settings and hooks; made and owned by the host and kept across frames.
struct Options {
  const markdown::Theme* Theme = nullptr;  // zero fields come from DefaultTheme
  parser::Extensions Extensions = 0;       // 0: tables, task lists, strikethrough, autolinks,
                                           // footnotes and math
  // A click on any link calls this with the destination as written, and the view opens
  // nothing itself. The destination is document text: the host must check it (SafeToOpen)
  // before handing it to the system.
  std::function<void(const std::string&)> OnLink;
  std::string Anchor;          // heading to scroll to: "#" and a heading slug
  uint64_t AnchorVersion = 0;  // a change scrolls to Anchor again
  CodeRenderer CodeBlock;      // code blocks without an entry in Code
  std::unordered_map<std::string, CodeRenderer> Code;  // per fence language, exact names
  bool WrapCode = false;
  std::function<void(Context&, const std::string&)> Math;  // math blocks, given the TeX source
  // Inline math: the TeX source and the font size; false or a width of 0 shows the source.
  std::function<std::pair<InlineObject, bool>(const std::string&, float)> InlineMath;
  std::function<void(Context&, const std::string&)> HTML;  // HTML blocks, given the source
  // Loads the picture of an image that stands alone in its paragraph; without it pictures show
  // their alternative text. Called on a background task, once per URL while the URL stays in
  // this record's cache, and never for an image whose syntax is still arriving. The URL is
  // document text, passed as written: the host must refuse every scheme it does not fetch, and
  // never fetch "file:" URLs or "\\host" paths (a fetch from a network share hands the server
  // the user's credentials).
  std::function<base::Result<std::shared_ptr<const ImageSource>>(const std::string&)> LoadImage;
  // Takes over any block: true when it built the block, false to add the default rendering.
  std::function<bool(Context&, parser::Document&, int64_t)> Block;
  const markdown::Reveal* Reveal = nullptr;  // pacing of streamed text; null: the defaults
  bool ShareSelection = false;  // the host owns selection and copying
  // The scroll state of the container that shows the view (bound by the host with
  // TrackScroll). With it the view builds only the top-level blocks in or near the part of it
  // that the container shows, stands in for the others with their measured or estimated
  // heights, and keeps the block at the top of that part in place while estimates are
  // corrected, writing the offset when it must. Without it every block is built (cards, whose
  // Block hook counts them).
  ScrollState* Scroll = nullptr;
  // With Scroll: no estimates. Blocks not yet measured at the view's width and theme are built
  // with those in view (everything between them too), so that the view's height is the full
  // build's from its second build on, and after an edit only the changed blocks are built again
  // for it. For hosts that size or draw from the view's height (cards).
  bool ExactHeights = false;
  // With Scroll: the height of the container's port, when the host knows it. The view then
  // builds what the port shows and a port's height around it, whatever part of the port the
  // window shows, so that a container moving on screen never uncovers blocks not built.
  float PortHeight = 0;
  // With ExactHeights: the width the view is laid out at this frame, when the host knows it, so
  // that heights measured at another width are dropped before they are used.
  float Width = 0;
  // Pictures by URL, made on first use and shared by every view built with this record (and
  // its copies). Bounded by count and decoded bytes; loads in flight hold their entries alone,
  // so a record that is gone is never touched.
  mutable std::shared_ptr<detail::imageCache> images;
};

// The root element of the view over source; opts may be null.
Element View(Context& c, std::string_view source, const Options* opts = nullptr);
// The same for text that is still arriving: it is revealed at a steady pace and fades in, and
// unfinished constructs at its end are healed.
Element ViewStreaming(Context& c, std::string_view source, const Options* opts = nullptr);

// The anchor slug of a heading text: trimmed, lower-cased, spaces to "-", and only letters,
// decimal digits, "-" and "_" kept.
std::string Slug(std::string_view text);

}  // namespace vexo::ui::markdown
