// Pictures on mind-map topics: set, replaced or removed from the topic bar, a file dialog, a
// pasted PNG, files dropped on a topic, or a picture card dropped on one. Each change is one
// undo step that writes the whole outline back and drops assets nothing shows any more.
//
// The dialog and the reading of dropped files leave the UI thread; what they bring back names
// its topic by path, so it is applied only when the map's text is still the one the path was
// taken from. A result that comes back to a changed map is dropped.
#include "internal/app/app.h"
#include "internal/locale/locale.h"
#include "vexo/base/file.h"
#include "vexo/transfer/data.h"
#include "vexo/ui/api.h"

namespace plenith::app {

namespace {

const vexo::transfer::Format topicPNG{"image/png"};

}  // namespace

// Sets the topic's picture (a new one starts at the automatic size) in one step that adds the
// asset, when given, and prunes what nothing shows any more.
bool App::applyTopicImage(doc::Node& map, const mindmap::Path& path, const std::string& image,
                          const std::shared_ptr<const doc::Asset>& add, const doc::ID& removeCard) {
  std::unique_ptr<mindmap::Topic> root = mindmap::Parse(map.Text);
  mindmap::Topic* t = root ? root->At(path) : nullptr;
  if (!t) return false;
  t->Image = image;
  t->ImageWidth = 0;
  std::string text = root->Markdown();
  return ed
      ->Do([&] {
        if (add) ed->Doc->Assets[add->ID] = add;
        map.Text = std::move(text);
        if (!removeCard.empty()) ed->Remove({removeCard});
        ed->PruneAssets();
      })
      .has_value();
}

void App::setTopicImage(const std::string& asset) {
  auto [n, root] = mapTopic();
  if (!n || !root || !root->At(maps.sel)) return;
  (void)applyTopicImage(*n, maps.sel, asset, nullptr, {});
}

bool App::AddTopicImage(const std::string& name, const std::string& mime, std::string_view bytes) {
  if (maps.id.empty() || maps.editing) return false;
  auto a = cards::newPictureAsset(name, mime, bytes);
  if (!a) return false;
  auto [n, root] = mapTopic();
  if (!n || !root || !root->At(maps.sel)) return false;
  auto asset = std::make_shared<const doc::Asset>(std::move(*a));
  return applyTopicImage(*n, maps.sel, std::string(asset->ID.str()), asset, {});
}

void App::pickTopicImage() {
  const doc::Node* n = ed->Node(maps.id);
  if (!n) return;
  (void)choosePicture(locale::tr("添加图片"), [this, weak = host, id = maps.id, path = maps.sel,
                                              text = n->Text](std::string file) {
    auto bytes = vexo::base::ReadFile(file);
    std::shared_ptr<Host> h = weak.lock();
    if (!bytes || !h) return;
    h->Update([this, id, path, text, name = std::string(cards::lastElement(file)),
               bytes = std::move(*bytes), mime = cards::pictureMime(file)] {
      const doc::Node* n = ed->Node(id);
      if (maps.id != id || !n || n->Text != text) return;
      maps.sel = path;
      (void)AddTopicImage(name, mime, bytes);
    });
  });
}

bool App::pasteTopicImage() {
  const vexo::transfer::Format order[] = {topicPNG};
  if (!vexo::transfer::PreferredFormat(services.ClipboardFormats(), order)) return false;
  auto bytes = services.ReadClipboardData({topicPNG}).Read(topicPNG);
  if (!bytes) return false;
  return AddTopicImage("clipboard.png", "image/png", *bytes);
}

void App::putTopicImage(const doc::ID& mapID, const mindmap::Path& path,
                        const std::shared_ptr<const doc::Asset>& asset, const doc::ID& card) {
  doc::Node* n = ed->Node(mapID);
  if (!n || n->Space() != ed->Space || n->Kind != doc::Kind::MindMap || !asset) return;
  if (!applyTopicImage(*n, path, std::string(asset->ID.str()), asset, card)) return;
  openMap(mapID);
  maps.sel = path;
}

void App::topicDrop(vexo::ui::Context& c, vexo::ui::Element el, const doc::ID& mapID, double z,
                    const mindmap::Placed& p, const mindmap::Path& path) {
  bool over = el.FileDragOver() || (maps.imageOver.id == mapID && maps.imageOver.path == path);
  if (over) {
    const vexo::ui::Theme& t = c.Theme();
    float r = float(std::min(p.H / 2, 12.0) * z);
    el.DrawOver([accent = t.Accent, r](vexo::ui::Painter& pt, vexo::ui::Rect b) {
      pt.Fill(b, accent.Alpha(float(accent.A) / 255 * 0.12f), r);
      pt.StrokeDashed({b.X - 3, b.Y - 3, b.W + 6, b.H + 6}, accent, r + 3, 2);
    });
  }
  std::vector<std::string> files = el.DroppedFiles();
  if (files.empty()) return;
  const doc::Node* n = ed->Node(mapID);
  if (!n) return;
  readPictures(files, [this, mapID, path, text = n->Text](std::vector<doc::Asset> a) {
    const doc::Node* n = ed->Node(mapID);
    if (!n || n->Text != text) return;  // the map changed while the files were read
    putTopicImage(mapID, path, std::make_shared<const doc::Asset>(std::move(a.front())), {});
  });
}

// The picture card being moved alone, when one is.
const doc::Node* App::movedPicture() const {
  if (drag.kind != dragMove || ed->Sel.size() != 1) return nullptr;
  const doc::Node* n = ed->Doc->Node(ed->Sel.front());
  if (!n || n->Space() != ed->Space || n->Kind != doc::Kind::Picture) return nullptr;
  return ed->Doc->Asset(n->AssetID()) ? n : nullptr;
}

bool App::pictureOverMap(const doc::Node& card, const editor::Box& b) {
  if (drag.kind != dragMove || ed->Sel.size() != 1 || ed->Sel.front() != card.ID) return false;
  for (const auto& m : ed->Nodes()) {
    if (m->Kind != doc::Kind::MindMap) continue;
    editor::Box o = ed->BoxForNode(m.get());
    // Strictly: touching edges do not count.
    if (b.X < o.X + o.W && o.X < b.X + b.W && b.Y < o.Y + o.H && o.Y < b.Y + b.H) return true;
  }
  return false;
}

std::optional<std::pair<doc::ID, mindmap::Path>> App::imageTopicAt(double x, double y) {
  if (!movedPicture()) return std::nullopt;
  const auto& nodes = ed->Nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const doc::Node& m = **it;
    if (m.Kind != doc::Kind::MindMap) continue;
    if (auto path = topicAt(m.ID, x, y)) return std::make_pair(m.ID, *path);
  }
  return std::nullopt;
}

void App::imageOverTopic(double x, double y) {
  auto at = imageTopicAt(x, y);
  maps.imageOver = at ? mapHover{at->first, at->second} : mapHover{};
}

void App::dropOnTopic() {
  mapHover over = std::exchange(maps.imageOver, {});
  if (over.id.empty() || ed->Sel.size() != 1) return;
  const doc::Node* card = ed->Node(ed->Sel.front());
  if (!card) return;
  auto asset = ed->Doc->Assets.find(card->AssetID());
  if (asset == ed->Doc->Assets.end() || !asset->second) return;
  putTopicImage(over.id, over.path, asset->second, card->ID);
}

}  // namespace plenith::app
