// Private to the package: what fewer elements set through the element API, kept in a record
// of its own that the node makes on first use.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// What fewer elements set through the element API: a transform, web view, text input,
// composite focus, copy handler, inline objects, grid tracks, and the parts of forms, toolbars
// and tables.
struct extraRec {
  // Transform (transform.cpp); the world transform is set at commit.
  Transform transform;
  float originX = 0, originY = 0;
  bool originSet = false, backface = false;
  std::shared_ptr<surface::WebView> webView;
  Rect caret;
  node* focusTo = nullptr;  // the inner element a composite passes focus to
  std::function<transfer::Data(const std::vector<SelectedText>&)> copyData;
  std::function<void(Painter&, int, Rect)> objectFn;  // inline objects of its rich text
  float rotate = 0;                                    // an icon's drawing rotation, degrees
  bool vertical = false;                               // a vertical slider base
  std::shared_ptr<platform::TextInputClient> textClient;
  std::shared_ptr<tableFit> colFit;  // a table column to fit before this element is measured
  // Forms, form fields and toolbars of this pass (widgetset/internal.h); a baseline row
  // aligns its children's text baselines after their layout, and a toolbar item taken out by
  // the toolbar's layout is collapsed.
  std::shared_ptr<formBuild> form;
  std::shared_ptr<fieldParts> field;
  std::shared_ptr<toolbarList> toolbar;
  bool baselines = false;
  uint8_t collapsed = 0;  // 1 collapsed, 2 also made invisible by the toolbar
  // Grid tracks.
  std::vector<Track> cols, rows;
  // The font family a root takes from its theme.
  std::string family;
};

}  // namespace vexo::ui::detail
