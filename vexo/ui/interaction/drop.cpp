// Files dragged in from the system shell: the innermost element under the pointer that accepts
// files is the target. Dropped entries are checked at the boundary: only local absolute paths
// and file: URLs without a host become files, so a drop never makes the program reach out to
// another machine (a UNC path or file://host/ would authenticate to it). A drop no live element
// takes is refused, so the source keeps its files; one taken reaches its target even when the
// view does not build the target in the next frame, if the target comes back within a bounded
// number of frames.
#include <algorithm>

#include "vexo/base/url.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

namespace {

bool sep(char c) { return c == '/' || c == '\\'; }
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool drivePath(std::string_view p) { return p.size() >= 3 && alpha(p[0]) && p[1] == ':' && sep(p[2]); }

std::optional<std::string> checkedLocal(std::string_view p) {
  for (char c : p) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
  }
  if (drivePath(p)) return std::string(p);
  // \\?\C:\ is a long local path; every other double separator names a server or a device.
  if (p.size() >= 7 && p.substr(0, 4) == "\\\\?\\" && drivePath(p.substr(4))) return std::string(p);
  if (!p.empty() && sep(p[0]) && !(p.size() > 1 && sep(p[1]))) return std::string(p);
  return std::nullopt;
}

// The file drop target at (x, y): the innermost element that accepts files; none outside.
state* dropTarget(engine& e, float x, float y) {
  if (x < 0 || y < 0) return nullptr;
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st != nullptr && (st->flags & flagFileDrop) && !(st->flags & flagDisabled)) return st;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> localPath(std::string_view entry) {
  if (entry.empty()) return std::nullopt;
  if (drivePath(entry) || sep(entry[0])) return checkedLocal(entry);
  auto scheme = base::URLScheme(entry);
  if (!scheme || scheme->size() != 4 ||
      !std::equal(scheme->begin(), scheme->end(), "file", [](char a, char b) {
        return (a | 0x20) == b;
      })) {
    return std::nullopt;
  }
  auto u = base::ParseURL(entry);
  if (!u || !u->host.empty() || u->path.empty()) return std::nullopt;
  std::string_view p = u->path;
  if (p.size() >= 4 && p[0] == '/' && drivePath(p.substr(1))) p.remove_prefix(1);  // /C:/x
  return checkedLocal(p);
}

std::vector<std::string> uriListFiles(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    size_t nl = list.find('\n');
    std::string_view line = list.substr(0, nl);
    list = nl == std::string_view::npos ? std::string_view{} : list.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (auto p = localPath(line)) out.push_back(std::move(*p));
  }
  return out;
}

bool fileDrag(engine& e, float x, float y) {
  if (e.scr.landed) e.scr.landed->fileOver = 0;  // a new drag: the last drop's target is over
  state* t = dropTarget(e, x, y);
  uint64_t id = t ? t->id : 0;
  if (id == e.dropOver) {
    if (id == 0 || (x == e.dropX && y == e.dropY)) {
      e.dropX = x;
      e.dropY = y;
      return id != 0;
    }
  }
  e.dropOver = id;
  e.dropX = x;
  e.dropY = y;
  e.requestFrame();
  return id != 0;
}

bool fileDrop(engine& e, const std::vector<std::string>& paths, float x, float y) {
  fileDrag(e, -1, -1);
  state* t = dropTarget(e, x, y);
  // A target that was not built in the last frame would never read the files; with too many
  // drops already waiting for their elements, the source keeps its files.
  if (t == nullptr || t->seen != e.frame || dropsFull(e)) return false;
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    if (auto ok = localPath(p)) files.push_back(std::move(*ok));
  }
  if (files.empty()) return false;
  std::vector<std::string>& got = t->dragDrop.edit().droppedFiles;
  got.insert(got.end(), files.begin(), files.end());
  t->dragDrop.edit().dropAt = t->local(x, y);
  e.dropOver = t->id;
  e.dropX = x;
  e.dropY = y;
  land(e).fileOver = t->id;
  e.requestFrame();
  return true;
}

// ---- data drags of other windows and programs ----
// A data drag reaches value drop targets with its local value, and elements that declared
// data formats with the formats of the offer they take; files reach file targets through the
// window layer.

namespace {

// The target of a data drag at (x, y), innermost first; fills the event's operation and the
// formats to materialise on a drop.
state* dataTargetAt(engine& e, platform::DataDragEvent& ev, float x, float y) {
  ev.Operation = transfer::OperationNone;
  ev.Formats.clear();
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, x, y);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st == nullptr || (st->flags & flagDisabled)) continue;
    if (ev.Local.has_value() && st->dragDrop->accepts && st->dragDrop->accepts(ev.Local)) {
      // A typed value is only ever copied in: a drag offering only move is not accepted.
      if (ev.Offer.Operations & transfer::OperationCopy) {
        ev.Operation = transfer::OperationCopy;
        return st;
      }
    }
    if (const transfer::DropOptions* t = st->dragDrop->dataTarget.get()) {
      for (const transfer::Format& f : t->Formats) {
        if (f == transfer::Format::DragSession) continue;
        bool offered = std::find(ev.Offer.Formats.begin(), ev.Offer.Formats.end(), f) !=
                       ev.Offer.Formats.end();
        if (offered && std::find(ev.Formats.begin(), ev.Formats.end(), f) == ev.Formats.end()) {
          ev.Formats.push_back(f);
        }
      }
      ev.Operation = transfer::Negotiate(ev.Offer, transfer::Allowed(t->Operations));
      if (!ev.Formats.empty() && ev.Operation != transfer::OperationNone) return st;
      ev.Operation = transfer::OperationNone;
    }
    ev.Formats.clear();
  }
  return nullptr;
}

}  // namespace

bool dataDragOver(engine& e, platform::DataDragEvent* ev, float x, float y) {
  if (ev == nullptr) return false;
  state* t = dataTargetAt(e, *ev, x, y);
  e.scr.incoming = *ev;
  e.scr.dataOver = t ? t->id : 0;
  e.pointerX = x;
  e.pointerY = y;
  e.requestFrame();
  return t != nullptr;
}

void clearDataOver(engine& e) {
  if (!e.scr.incoming) return;
  e.scr.incoming.reset();
  e.scr.dataOver = 0;
  if (!e.closed) e.requestFrame();
}

bool dataDrop(engine& e, platform::DataDragEvent* ev, float x, float y) {
  clearDataOver(e);
  if (ev == nullptr) return false;
  state* t = dataTargetAt(e, *ev, x, y);
  if (t == nullptr || dropsFull(e)) {
    ev->Operation = transfer::OperationNone;
    return false;
  }
  landing& l = land(e);
  l.over = t->id;
  if (ev->Local.has_value() && t->dragDrop->accepts && t->dragDrop->accepts(ev->Local)) {
    t->dragDrop.edit().droppedValue = ev->Local;
    t->hasDropped = true;
    l.value = ev->Local;
  } else {
    base::Result<transfer::Data> data = ev->Data.Materialize(ev->Formats);
    if (!data) {
      ev->Operation = transfer::OperationNone;
      return false;
    }
    t->dragDrop.edit().droppedData = {std::move(*data), ev->Operation};
    t->dataDropped = true;
  }
  t->dragDrop.edit().dropAt = t->local(x, y);
  e.requestFrame();
  return true;
}

void retargetDataDrag(engine& e) {
  if (!e.scr.incoming) return;
  state* t = dataTargetAt(e, *e.scr.incoming, e.pointerX, e.pointerY);
  uint64_t id = t ? t->id : 0;
  if (id != e.scr.dataOver) {
    e.scr.dataOver = id;
    e.animating = true;
  }
}

void syncDropFormats(engine& e) {
  // A frame without drop targets offers the file and link formats alone: once the host has
  // them there is nothing to build.
  static const std::vector<transfer::Format> plain = [] {
    std::vector<transfer::Format> v{transfer::Format::FileList, transfer::Format::URIList,
                                    transfer::Format::DragSession};
    std::sort(v.begin(), v.end());
    return v;
  }();
  if (e.scr.dataTargets.empty() && e.scr.formatsSent && e.scr.dropFormats == plain) return;
  std::vector<transfer::Format>& next = e.scr.dropScratch;
  next = plain;
  for (uint64_t id : e.scr.dataTargets) {
    const state* st = e.existing(id);
    if (st == nullptr || !st->dragDrop->dataTarget || (st->flags & flagDisabled)) continue;
    for (const transfer::Format& f : st->dragDrop->dataTarget->Formats) {
      if (std::find(next.begin(), next.end(), f) == next.end()) next.push_back(f);
    }
  }
  std::sort(next.begin(), next.end());  // byte order
  if (e.scr.formatsSent && next == e.scr.dropFormats) return;
  std::swap(next, e.scr.dropFormats);
  e.scr.formatsSent = true;
  e.host->setDropFormats(e.scr.dropFormats);
}

}  // namespace vexo::ui::detail

namespace vexo::ui {

using namespace detail;

Element Element::AcceptData(transfer::DropOptions options) const {
  return withNode(*this, [&](node& n) {
    engine& e = *n.c->rt;
    if (n.st == nullptr || e.closed) return;
    n.st->dragDrop.edit().dataTarget =
        std::make_shared<const transfer::DropOptions>(std::move(options));
    if (std::find(e.scr.dataTargets.begin(), e.scr.dataTargets.end(), n.id) ==
        e.scr.dataTargets.end()) {
      e.scr.dataTargets.push_back(n.id);
    }
  });
}

bool Element::DataDragOver() const {
  node* n = resolve();
  if (n == nullptr || n->c->rt->closed) return false;
  const scrollCore& sc = n->c->rt->scr;
  return (sc.incoming && sc.dataOver == n->id) || (sc.landed && sc.landed->over == n->id);
}

std::optional<transfer::Drop> Element::DroppedData() const {
  node* n = resolve();
  if (n == nullptr || n->st == nullptr || n->c->rt->closed || !n->st->dataDropped) {
    return std::nullopt;
  }
  n->c->rt->consumed = true;
  return n->st->dragDrop->droppedData;
}

}  // namespace vexo::ui
