/*
 * Builds the URL patterns whose requests a window intercepts; the caller's flag keeps the
 * catch-all from being added a second time.
 */
#include "vexo/internal/webview2/setup.h"

namespace vexo::webview2 {

std::vector<std::string> requestFilters(const ViewOptions& o, bool& filtersAll) {
  std::vector<std::string> out;
  for (const std::string& s : o.Schemes) {
    out.push_back("http://" + s + ".localhost/*");
    out.push_back("http://*." + s + ".localhost/*");
  }
  if (o.ContentFilter && !filtersAll) {
    filtersAll = true;
    out.push_back("*");
  }
  return out;
}

}  // namespace vexo::webview2
