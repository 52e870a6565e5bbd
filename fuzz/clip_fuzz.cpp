// Clips from any program pasted into a canvas: pasting must never crash, a refused clip must
// leave the document and its history as they were, and whatever was pasted must leave a
// document that is written and read back, with no ID twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "internal/app/app.h"
#include "internal/doc/file.h"

namespace doc = plenith::doc;

namespace {

// A document with a card and a picture the clips can meet again.
std::shared_ptr<doc::Canvas> start() {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::ID("n:0000000000000001");
  n->Kind = doc::Kind::Picture;
  n->W = 200;
  n->Set().AssetID = doc::ID("a:0000000000000001");
  c->Nodes.push_back(n);
  auto a = std::make_shared<doc::Asset>();
  a->ID = n->AssetID();
  a->Mime = "image/png";
  a->Src = "data:image/png;base64,iVBORw0KGgo=";
  c->Assets[a->ID] = a;
  return c;
}

bool uniqueIDs(const doc::Canvas& c) {
  std::set<std::string> seen;
  bool ok = true;
  auto see = [&](const doc::ID& id) { ok = seen.emplace(id.str()).second && ok; };
  for (const auto& n : c.Nodes) {
    see(n->ID);
    // Sheets of other kinds are kept as read, absent ones included.
    for (const auto& sh : n->Sheets()) {
      if (!sh) continue;
      for (const auto& st : sh->Ink) {
        if (st) see(st->ID);
      }
    }
  }
  for (const auto& m : c.Marks) see(m->ID);
  for (const auto& e : c.Connections) see(e->ID);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view clip(reinterpret_cast<const char*>(data), size);
  auto app = plenith::app::New({}, start());
  plenith::editor::Editor& ed = app->Editor();
  ed.VW = 1000;
  ed.VH = 700;
  doc::Canvas before = ed.Doc->Snapshot();
  // Twice: the second paste of the same bytes steps away and must still make new IDs.
  for (int i = 0; i < 2; ++i) {
    if (!app->pasteBlocks(clip)) {
      if (i == 0 && (!doc::Equal(before, *ed.Doc) || ed.CanUndo())) abort();
      break;
    }
  }
  auto written = doc::Write(*ed.Doc);
  if (!written) abort();
  if (!doc::Read(*written)) abort();
  if (!uniqueIDs(*ed.Doc)) abort();
  return 0;
}
