// Styled controls: links.
#include "vexo/ui/controls.h"

#include <algorithm>
#include <cctype>

#include "vexo/base/log.h"
#include "vexo/ui/api.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

constexpr uint8_t linkRole = 5;

bool hasScheme(std::string_view url, std::string_view scheme) {
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

bool LinkOpens(std::string_view url) {
  return hasScheme(url, "http") || hasScheme(url, "https") || hasScheme(url, "mailto");
}

Element Link(Context& c, std::string_view text, std::string url) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  ++e.building;
  Element el = Text(c, text)
                   .TextColor(c.Theme().Accent)
                   .Cursor(platform::Cursor(platform::SystemCursor::Hand))
                   .Focusable()
                   .Role(linkRole);
  if (node* n = el.resolve()) n->widget = "Link";
  e.endBuild();
  if (el.Hovered()) el.Underline();
  if (!url.empty() && el.Clicked()) {
    // Other schemes (file, javascript, custom handlers) would hand document text the power
    // to run programs: a link opens only web and mail addresses.
    if (LinkOpens(url)) {
      c.OpenURL(url);
    } else {
      base::Log("ui: Link refused an address that is not http, https or mailto");
    }
  }
  return el;
}

}  // namespace vexo::ui
