// The mind-map cards of the canvas: their layouts refreshed each frame, topics measured with
// the window's text, and the edits of the active map written back as one step each.
#include "internal/app/app.h"
#include "vexo/ui/span.h"
#include "vexo/ui/text_layout.h"

namespace plenith::app {

std::pair<double, double> shapedSize(std::string_view text, double size, int64_t weight,
                                     double wrap) {
  vexo::ui::Font f;
  f.Size = float(size);
  f.Weight = weight;
  // A wrap of 0 or less leaves the text unwrapped.
  auto l = wrap > 0 ? vexo::ui::ShapeRichText({vexo::ui::Span{.Text = std::string(text)}},
                                              float(wrap), f)
                    : vexo::ui::ShapeText(text, f);
  auto [w, h] = l->Size();
  return {w, h};
}

bool App::mapActive() const { return !maps.id.empty(); }
bool App::mapTopicEditing() const { return !maps.id.empty() && maps.editing; }
bool App::topicPadOpen() const { return maps.hand.open; }

mindmap::Size App::topicImage(const mindmap::Topic& t) { return mindmap::TopicImage(*ed->Doc, t); }

// Uses the locale of the last layMaps call, so measurements match the cached layouts.
mindmap::Size App::measureTopic(const mindmap::Topic& t, int64_t depth) {
  return mindmap::MeasureTopic({ed->Doc.get(), maps.locale, nullptr, shapedSize}, t, depth);
}

void App::layMaps(const std::string& lang) {
  maps.locale = lang;
  // The selection is checked only after the layout, so it may still name a topic that is gone.
  mindmap::MapInputs in{maps.id, maps.editing, maps.draft, &maps.sel,
                        maps.hand.open ? maps.hand.id : doc::ID{}, &maps.hand.path};
  mindmap::LayMaps(maps.layouts, ed->Nodes(), lang, in, {.Canvas = ed->Doc.get(), .Text = shapedSize});
  if (maps.id.empty()) return;
  const doc::Node* n = ed->Doc->Node(maps.id);
  if (n != nullptr && n->Space() == ed->Space && n->Kind == doc::Kind::MindMap) {
    // A selection that no longer reaches a topic falls back to the root: {0, 4} in a map whose
    // root has one childless topic becomes {}.
    auto it = maps.layouts.find(maps.id);
    if (it != maps.layouts.end() && it->second->root->At(maps.sel) == nullptr) maps.sel = {};
    return;
  }
  maps.id = {};
  maps.editing = false;
}

// The edit gets a fresh parse of the card's text, not the cached layout tree, and returns the path
// to select afterwards. When it returns false, text, selection and undo history stay as they were.
bool App::changeMap(const std::function<std::pair<mindmap::Path, bool>(mindmap::Topic&)>& edit) {
  doc::Node* n = ed->Node(maps.id);
  if (n == nullptr || n->Kind != doc::Kind::MindMap) return false;
  std::unique_ptr<mindmap::Topic> root = mindmap::Parse(n->Text);
  auto [path, ok] = edit(*root);
  if (!ok) return false;
  std::string text = root->Markdown();
  (void)ed->Do([&] { n->Text = std::move(text); });
  maps.sel = std::move(path);
  return true;
}

bool App::deleteMapTopic() {
  if (maps.id.empty()) return false;
  const doc::Node* n = ed->Doc->Node(maps.id);
  if (n == nullptr || n->Space() != ed->Space) return false;
  maps.hand.open = false;
  // Typing ends first, so that the removal parses text that already holds the draft.
  finishTopic();
  if (!maps.sel.empty()) {
    // Deleting {1} from a, b, c selects {1} again, which is now c.
    mindmap::Path sel = maps.sel;
    (void)changeMap([&](mindmap::Topic& root) { return root.Remove(sel); });
    maps.span.reset();
    return true;
  }
  // The id is copied because maps.id is cleared before the card is removed.
  doc::ID id = maps.id;
  maps.id = {};
  ed->Remove({id});
  return true;
}

}  // namespace plenith::app
