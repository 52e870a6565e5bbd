// The card clipboard: copying writes the selected cards in the card format with plain text and,
// for one PNG picture, the picture beside it; pasting takes the best of these. The card format
// comes from any program, so a clip is read and checked whole before anything enters the
// document, and it enters in one undo step.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "internal/app/app.h"
#include "internal/doc/file.h"
#include "internal/locale/locale.h"
#include "vexo/base/base64.h"
#include "vexo/base/log.h"
#include "vexo/base/strings.h"
#include "vexo/internal/image/image.h"
#include "vexo/transfer/data.h"
#include "vexo/ui/api.h"
#include "vexo/ui/menu.h"

namespace plenith::app {

using vexo::transfer::Format;

namespace {

const Format pngFormat{"image/png"};

// Replaces from left to right and resumes the search behind the inserted text, so a replacement
// that contains the search text is not replaced again. The search text must not be empty, or the
// loop would match at every position without end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

bool App::Copy() {
  if (pdfReadingView()) return copyReading();
  if (ed->Sel.empty()) return false;
  std::vector<doc::ID> ids = ed->WithMembers(ed->Sel);
  std::unordered_set<doc::ID> copied(ids.begin(), ids.end());
  doc::Clip clip;
  std::set<std::string> assets;  // byte-wise ascending
  std::vector<std::string> texts;
  // Walking the document's cards rather than the selection puts the clip in document order,
  // whatever order the cards were selected in.
  for (const auto& n : ed->Nodes()) {
    if (!n || !copied.contains(n->ID)) continue;
    clip.Nodes.push_back(n);
    if (!n->AssetID().empty()) assets.emplace(n->AssetID().str());
    for (const doc::ID& a : doc::AssetsIn(*n)) assets.emplace(a.str());
    std::string_view text = vexo::base::TrimSpace(n->Text);
    // Trimming affects the plain text only; the card in the clip keeps its text as it stands.
    if (!text.empty() && n->Kind != doc::Kind::Frame) texts.emplace_back(text);
  }
  for (const std::string& id : assets) {
    // An ID the document has no asset for is passed over, and its card is still copied.
    if (auto it = ed->Doc->Assets.find(doc::ID(id)); it != ed->Doc->Assets.end() && it->second) {
      clip.Assets.push_back(it->second);
    }
  }
  for (const auto& m : ed->Doc->Marks) {
    // Marks hang on an asset, not on a card, so they travel whenever their asset does.
    if (m && assets.contains(std::string(m->Asset.str()))) clip.Marks.push_back(m);
  }
  for (const auto& e : ed->Doc->Connections) {
    // A connection needs both ends in the copy; one leading to a card left behind is dropped.
    if (e && copied.contains(e->From.Node) && copied.contains(e->To.Node)) {
      clip.Connections.push_back(e);
    }
  }
  // A failure here returns before the clipboard is written, so its former content stays and Cut
  // removes nothing.
  auto bytes = doc::WriteClip(clip);
  if (!bytes) {
    vexo::base::Log("plenith: copy: {}", bytes.error().Message());
    return false;
  }
  std::vector<vexo::transfer::Representation> reps;
  reps.push_back(vexo::transfer::Bytes(Format(std::string(ClipFormat)), *bytes));
  if (!texts.empty()) {
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : "\n\n") + t;
    reps.push_back(vexo::transfer::Bytes(Format::Text, joined));
  }
  if (clip.Nodes.size() == 1 && clip.Nodes[0]->Kind == doc::Kind::Picture &&
      clip.Assets.size() == 1 && clip.Assets[0]->Mime == "image/png") {
    if (auto png = cards::decodeDataURL(clip.Assets[0]->Src)) {
      reps.push_back(vexo::transfer::Bytes(pngFormat, *png));
    }
  }
  services.WriteClipboardData(vexo::transfer::New({vexo::transfer::NewItem(std::move(reps))}));
  // Starts the paste run again. Without this, copying an unchanged card after three pastes could
  // give the same bytes, and the next paste would land 96 units away instead of 24.
  pasted = {};
  return true;
}

void App::Cut() {
  if (pdfReadingView() || (primaryIsOpen() && !pdfCanvasActive())) return;
  // Takes the same set that Copy writes, frame members included, and removes it only once Copy has
  // succeeded.
  std::vector<doc::ID> ids = ed->WithMembers(ed->Sel);
  if (Copy()) ed->Remove(ids);
}

void App::Paste() {
  if (pdfReadingView()) return;
  const Format blocks{std::string(ClipFormat)};
  // Best first: whole cards, then a picture, then text.
  const Format order[] = {blocks, pngFormat, Format::Text};
  std::optional<Format> best =
      vexo::transfer::PreferredFormat(services.ClipboardFormats(), order);
  if (!best) return;
  auto bytes = services.ReadClipboardData({*best}).Read(*best);
  if (!bytes) return;
  // The result is dropped on purpose: a clip that is refused pastes nothing, even when plain text
  // lies beside it.
  if (*best == blocks) {
    (void)pasteBlocks(*bytes);
  } else if (*best == pngFormat) {
    editor::Box v = ed->ViewBox();
    (void)AddPicture("clipboard.png", "image/png", *bytes, v.X + v.W / 2, v.Y + v.H / 2);
  } else if (!vexo::base::TrimSpace(*bytes).empty()) {
    pasteText(*bytes);
  }
}

void App::pasteText(std::string text) {
  // A card's text ends its lines with LF alone, whatever the program it came from.
  text = vexo::base::UnixLineEnds(text);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  editor::Vec c = viewCentre();
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = doc::Kind::Markdown;
  // Half the width of 360, so the card is centred across the view: with the centre at 500 it spans
  // 320 to 680.
  n->X = c.X - 180;
  n->Y = c.Y - 60;
  n->W = 360;
  n->Text = std::move(text);
  doc::ID id = n->ID;
  if (auto r = ed->Do([&] { ed->AddNode(n); }); !r) {
    vexo::base::Log("plenith: paste: {}", r.error().Message());
    return;
  }
  ed->Select({id});
}

bool App::pasteBlocks(std::string_view bytes) {
  auto read = doc::ReadClip(bytes);
  if (!read) {
    vexo::base::Log("plenith: paste: {}", read.error().Message());
    return false;
  }
  doc::Clip& clip = *read;

  editor::Box b;
  for (size_t i = 0; i < clip.Nodes.size(); ++i) {
    const doc::Node& n = *clip.Nodes[i];
    // A card without a set height counts as 100 high when the group is measured.
    editor::Box nb{n.X, n.Y, n.W, n.H > 0 ? n.H : 100};
    // The first box replaces the empty one; a union with it would stretch the group to the origin.
    b = i == 0 ? nb : b.Union(nb);
  }
  // The same bytes as in the last successful paste continue the run; other bytes start it at 1.
  int64_t count = bytes == pasted.data ? pasted.count + 1 : 1;
  bool present = std::all_of(clip.Nodes.begin(), clip.Nodes.end(),
                             [&](const auto& n) { return ed->Node(n->ID) != nullptr; });
  editor::Box v = ed->ViewBox();
  double step = 24 * double(count);
  editor::Vec d{step, step};
  // With the originals present and in view, the copies step 24 units per paste from them.
  // Otherwise the group is centred, plus 24 for each paste after the first: a 200 wide card at X
  // 100, in a view centred on 500, moves by 300 on paste 1 and by 324 on paste 2.
  if (!present || !b.Overlaps(v)) {
    d = {v.X + v.W / 2 - (b.X + b.W / 2) + step - 24, v.Y + v.H / 2 - (b.Y + b.H / 2) + step - 24};
  }

  // An asset the document holds under the same ID serves when its bytes are the same; else
  // the pasted one comes in under a fresh ID.
  std::map<doc::ID, doc::ID> assetIDs;
  std::vector<std::shared_ptr<const doc::Asset>> added;
  std::unordered_set<doc::ID> addedIDs;
  for (const auto& a : clip.Assets) {
    const doc::Asset* there = ed->Doc->Asset(a->ID);
    if (there != nullptr && there->Src == a->Src) continue;
    if (there == nullptr) {
      added.push_back(a);
    } else {
      auto renamed = std::make_shared<doc::Asset>(*a);
      renamed->ID = doc::NewAssetID();
      assetIDs[a->ID] = renamed->ID;
      added.push_back(std::move(renamed));
    }
    // Holds the final IDs, after any renaming, which is what the marks are checked against.
    addedIDs.insert(added.back()->ID);
  }
  auto mapped = [&](const doc::ID& id) {
    auto it = assetIDs.find(id);
    return it == assetIDs.end() ? id : it->second;
  };

  std::vector<doc::ID> out;
  // All changes to the document happen inside this one step, after the clip has been read and the
  // assets sorted out.
  auto r = ed->Do([&] {
    for (const auto& a : added) ed->Doc->Assets[a->ID] = a;
    for (const auto& m : clip.Marks) {
      doc::ID asset = mapped(m->Asset);
      // An asset the document already held keeps its own marks; bringing in the clip's would
      // double them.
      if (!addedIDs.contains(asset)) continue;
      auto copy = std::make_shared<doc::Mark>(*m);
      copy->ID = doc::NewMarkID();
      copy->Asset = asset;
      ed->Doc->Marks.push_back(std::move(copy));
    }
    std::map<doc::ID, doc::ID> nodeIDs;
    for (const auto& n : clip.Nodes) {
      doc::ID fresh = doc::NewID();
      // If two cards in the clip share an ID, both get fresh ones, but connections follow the
      // first, since try_emplace keeps the earlier entry.
      nodeIDs.try_emplace(n->ID, fresh);
      n->ID = fresh;
      n->X += d.X;
      n->Y += d.Y;
      n->Set().AssetID = mapped(n->AssetID());
      if (n->Source() && assetIDs.contains(n->Source()->Asset)) {
        // The source is copied before its asset changes, then put back whole.
        auto src = std::make_shared<doc::PDFSource>(*n->Source());
        src->Asset = mapped(src->Asset);
        n->Set().Source = std::move(src);
      }
      for (const auto& [from, to] : assetIDs) {
        replaceAll(n->Text, "asset:" + std::string(from.str()), "asset:" + std::string(to.str()));
      }
      out.push_back(fresh);
      ed->AddNode(n);
    }
    doc::Canvas links;
    links.Connections = std::move(clip.Connections);
    // Needs the full map from old to new card IDs, so it comes after the loop over the cards.
    for (auto& e : links.ConnectionsWithin(nodeIDs)) ed->Doc->Connections.push_back(std::move(e));
    ed->Doc->NormalizeConnections();
  });
  if (!r) {
    vexo::base::Log("plenith: paste: {}", r.error().Message());
    return false;
  }
  // Set only on success, so a refused clip does not advance the run.
  pasted = {std::string(bytes), count};
  ed->Select(out);
  return true;
}

bool App::clipboardCommand(const std::string& name) {
  // While a card, map topic or connection label is being edited, the command is declined and left
  // to the text field.
  if (!ed->Editing.empty() || mapTopicEditing() || connectionLabelEditing()) return false;
  if (name == "cut") {
    Cut();
    return true;
  }
  if (name == "copy") return Copy();
  if (name == "paste" || name == "pasteAndMatchStyle") {
    Paste();
    return true;
  }
  return false;
}

void App::pasteMenu(vexo::ui::Context& c, vexo::ui::Menu& m) {
  using vexo::platform::KeyLetter;
  constexpr vexo::platform::Modifiers ctrl = vexo::platform::ModCtrl;
  bool none = ed->Sel.empty();
  if (m.Item(locale::tr(c, "Cut")).Disabled(none).Shortcut(ctrl, KeyLetter('X')).Chosen()) Cut();
  if (m.Item(locale::tr(c, "Copy")).Disabled(none).Shortcut(ctrl, KeyLetter('C')).Chosen()) {
    (void)Copy();
  }
  if (m.Item(locale::tr(c, "Paste")).Shortcut(ctrl, KeyLetter('V')).Chosen()) Paste();
  m.Separator();
}

}  // namespace plenith::app
