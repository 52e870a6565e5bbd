// The topic bar's picture buttons until pictures on topics land: choosing a picture does
// nothing, and removing one takes the topic's picture off as one step.
#include "internal/app/app.h"

namespace plenith::app {

void App::pickTopicImage() {}

void App::setTopicImage(const std::string& asset) {
  mindmap::Path sel = maps.sel;
  (void)changeMap([&](mindmap::Topic& root) -> std::pair<mindmap::Path, bool> {
    mindmap::Topic* t = root.At(sel);
    if (t == nullptr || t->Image == asset) return {sel, false};
    t->Image = asset;
    return {sel, true};
  });
}

}  // namespace plenith::app
