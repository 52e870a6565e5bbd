// The state the excerpt features of a window share: the reader node of a source outside the
// canvas, the way back to an excerpt, the region capture, the excerpt index and the sidebar.
// The features are switched off in the product (the App's pdfExcerpts); the records exist so
// that the reader and the tools keep one shape either way. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/doc/canvas.h"
#include "vexo/base/clock.h"
#include "vexo/base/geometry.h"
#include "vexo/ui/element.h"
#include "vexo/ui/list.h"

namespace plenith::pdfview {

// A point on a page in points, origin at its top-left corner.
struct pagePt {
  double X = 0, Y = 0;
};

// The image-region capture. Every reset advances token, so a job started before it is ignored.
struct excerptRegion {
  doc::ID id;        // the PDF card the capture started on
  int64_t page = 0;  // its page then
  pagePt start;      // the press, as converted (not clamped)
  doc::PageRect rect;  // inside the page
  bool dragging = false;
  bool busy = false;
  uint64_t token = 0;
  std::string err;
};

// One excerpt card as the last index rebuild saw it (identities, not copies).
struct excerptStamp {
  std::shared_ptr<const doc::Node> node;
  std::shared_ptr<const doc::PDFSource> source;
  std::string text;
};

struct excerptPage {
  doc::ID asset;
  int64_t page = 0;
  friend auto operator<=>(const excerptPage&, const excerptPage&) = default;
};

// One rectangle of a saved excerpt as a page paints it, its colours worked out once.
struct excerptRect {
  doc::PageRect rect;
  vexo::ui::Color fill;
  vexo::ui::Color outline;  // drawn for image regions only
  bool image = false;
};

struct excerptIndex {
  bool dirty = false;
  std::vector<excerptStamp> stamp;
  std::map<excerptPage, std::vector<std::shared_ptr<const doc::Node>>> pages;
  // The rectangles of pages' excerpts in the order of pages, flat so that a paint reads no card.
  std::map<excerptPage, std::vector<excerptRect>> paints;
  std::map<doc::ID, std::vector<std::shared_ptr<const doc::Node>>> assets;
  uint64_t version = 0;
};

// The cache key of the sidebar's rows; query and tag are trimmed and lower-cased.
struct excerptFilter {
  uint64_t version = 0;
  doc::ID asset;
  std::string query;
  std::string color;
  std::string tag;
  friend bool operator==(const excerptFilter&, const excerptFilter&) = default;
};

struct excerptSidebar {
  bool open = false;
  std::string query;
  std::string color;
  std::string tag;
  vexo::ui::Handle searchField;
  vexo::ui::Handle tagFilterField;
  vexo::ui::Handle tagsField;
  vexo::ui::ListState list;
  excerptFilter filter;
  std::optional<std::vector<std::shared_ptr<const doc::Node>>> rows;
  doc::ID selected;
  std::string tags;
  bool tagsDirty = false;
};

struct excerptState {
  // The off-canvas node that lets the reader show a source PDF without a card here.
  std::shared_ptr<doc::Node> reader;
  doc::ID returnTo;
  doc::Camera returnCam;
  std::shared_ptr<const doc::PDFSource> jump;
  std::shared_ptr<const doc::PDFSource> highlight;
  vexo::base::MonoClock::time_point highlightUntil;
  doc::ID toast;
  vexo::base::MonoClock::time_point toastUntil;
  vexo::base::MonoClock::time_point now;
  std::unordered_map<doc::ID, vexo::ui::Handle> buttons;
  vexo::ui::Handle fullButton;
  std::vector<vexo::ui::Handle> shown;
  excerptRegion region;
  excerptIndex index;
  excerptSidebar side;
  std::vector<doc::ID> choices;
  vexo::base::PointD choiceAt;
};

// Resets the region capture: every field zero, the token advanced.
inline void resetRegion(excerptRegion& r) { r = excerptRegion{.token = r.token + 1}; }

}  // namespace plenith::pdfview
