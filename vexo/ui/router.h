// In-window navigation: a Router keeps a history of locations (a path with an optional query)
// and builds the page of the current one. A page matches its path against patterns, reads
// captured parameters and query values, names itself, and can hand the rest of the path to a
// nested level, so pages nest to any depth. Pages of nearby history entries keep their element
// states while hidden, and page changes slide or cross-fade.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"
#include "vexo/ui/motion.h"

namespace vexo::ui {

class Route;

namespace detail {
struct routeEntry;
struct routeView;
struct engineLife;
}  // namespace detail

// How a Router changes pages: 0 slides by direction (cross-fades when the direction is not
// known or motion is reduced), 2 switches at once, 1 and anything else cross-fades.
using Transition = uint8_t;
inline constexpr Transition TransitionSlide = 0, TransitionFade = 1, TransitionNone = 2;

// The history holds at most this many entries.
inline constexpr size_t RouterHistory = 100;

class Router : public Handle {
 public:
  ui::Transition Transition = TransitionSlide;
  // The animation of page changes; none: 250 ms for a slide, 150 ms for a cross-fade, easing
  // out.
  const ui::Animation* Animation = nullptr;

  Router();
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  // Navigates to the location resolved against the current one; nothing when it does not
  // parse or equals the current location.
  void Push(std::string_view location);
  // Replaces the current entry with the resolved location.
  void Replace(std::string_view location);
  void Back() { Go(-1); }
  void Forward() { Go(1); }
  // Moves through the history by n entries, clamped to it.
  void Go(int n);
  bool CanGoBack();
  bool CanGoForward();
  // The current path, percent-decoded.
  std::string Path();
  std::string Location();
  // The first value of the key in the current query, or "".
  std::string Query(std::string_view key);
  std::string Title();

  // The router's element with the current page.
  Element View(Context& c, const std::function<void(Route&)>& page);

 private:
  friend class Route;
  friend struct RouterAccess;
  detail::routeEntry& current();
  void changed();
  Element level(Context& c, Route* parent, detail::routeView& view,
                const std::function<void(Route&)>& page, void* levelNode);

  std::vector<std::shared_ptr<detail::routeEntry>> entries_;
  int at_ = 0;
  uint64_t pages_ = 0;
  std::weak_ptr<detail::engineLife> life_;
  std::unique_ptr<detail::routeView> view_;
};

// One page build, valid only during that build.
class Route {
 public:
  // Matches this level's segments against a pattern of literal parts, "{name}" captures of
  // one segment and a final "{name...}" capture of the rest.
  bool Match(std::string_view pattern);
  // A captured value, this level's first, then the enclosing levels' nearest first.
  std::string Param(std::string_view name) const;
  // "/" and this level's segments.
  std::string Path() const;
  std::string Query(std::string_view key) const;
  void Title(std::string title);
  // This level's page element; none outside the pass that built it.
  Element Page() const;
  // A nested level showing the page for the rest of the path (after a "{name...}" match).
  Element View(Context& c, const std::function<void(Route&)>& page);

 private:
  friend class Router;
  friend struct RouterAccess;
  Router* router_ = nullptr;
  std::shared_ptr<detail::routeEntry> entry_;
  Element page_;
  uint64_t pageEpoch_ = 0;
  int level_ = 0;
  std::vector<std::string> segments_;
  int offset_ = 0;
  std::vector<std::pair<std::string, std::string>> params_, base_;
  int rest_ = -1;
};

namespace detail {

// One history entry: the location, the page identifier of each level, for each level with a
// nested view the segments consumed down to it (-1 while none was built), the title, and the
// element that had the focus when the entry was left.
struct routeEntry {
  std::string loc;
  std::vector<uint64_t> pages;
  std::vector<int> layouts;
  std::string title;
  uint64_t focus = 0;
};

// A level's animation state: the entry shown, the one leaving, the direction (1 deeper, -1 back
// up, 0 cross-fade) and the progress from 0 to 1.
struct routeView {
  std::shared_ptr<routeEntry> shown, leaving;
  int dir = 0;
  bool focusing = false, announcing = false;
  channel progress;
};

// An RFC 3986 URI reference split into its parts; has* tell a present but empty part from an
// absent one.
struct uriRef {
  bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
  std::string scheme, authority, path, query, fragment;
  std::string str() const;
};
// Parses a reference; none for control bytes, bad percent escapes or a bad scheme.
std::optional<uriRef> parseURIRef(std::string_view s);
// Strict reference resolution (RFC 3986, section 5.2).
uriRef resolveRef(const uriRef& base, const uriRef& ref);
// A location resolved against another: the location and its cleaned, decoded path.
std::optional<std::pair<std::string, std::string>> resolveLocation(std::string_view base,
                                                                   std::string_view ref);
// Whether s parses with no scheme, no host and no opaque part (links use it).
bool isPath(std::string_view s);

}  // namespace detail

}  // namespace vexo::ui
