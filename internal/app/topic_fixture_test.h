// Helpers of the topic bar's and the handwriting pad's tests: handwriting topics in an outline,
// a selected topic on a window whose accessibility tree is on in English, and clicks by label.
#pragma once

#include <string>
#include <string_view>

#include "internal/app/view_fixture_test.h"

namespace plenith::app::testing {

// The outline with the topic at path made a handwriting topic of one stroke.
inline std::string handwritten(const std::string& text, const mindmap::Path& path) {
  auto root = mindmap::Parse(text);
  mindmap::Topic* t = root->At(path);
  t->Type = "handwriting";
  t->Strokes.push_back({.Points = doc::List<float>({10, 10, 50, 60}), .Width = 2, .Color = "ink"});
  return root->Markdown();
}

// Turns the accessibility tree on in English and selects the topic at path of the map.
inline void selectTopic(view& v, const doc::ID& id, mindmap::Path path) {
  v.t->Host().lang = "en";
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.app->openMap(id);
  v.app->maps.sel = std::move(path);
  v.t->Frame();
  v.t->Frame();
}

// Clicks the centre of the node labelled label; false when there is none.
inline bool clickLabel(view& v, std::string_view label) {
  const vexo::platform::AccessNode* n = accessNode(v, label);
  if (n == nullptr) return false;
  v.t->Click(n->Bounds.X + n->Bounds.W / 2, n->Bounds.Y + n->Bounds.H / 2);
  v.t->Frame();
  return true;
}

}  // namespace plenith::app::testing
