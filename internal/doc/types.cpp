#include "internal/doc/types.h"

#include <cstdint>

#include <fmt/format.h>

#include "vexo/base/random.h"

namespace plenith::doc {

namespace {

ID newWithPrefix(std::string_view prefix) {
  return ID(fmt::format("{}{}", prefix, vexo::base::RandomHex(8)));
}

}  // namespace

bool KnownKind(const Kind& k) {
  for (const Kind* known : {&Kind::Text, &Kind::Sticky, &Kind::Markdown, &Kind::Code,
                            &Kind::Diagram, &Kind::Formula, &Kind::MindMap, &Kind::Picture,
                            &Kind::PDF, &Kind::Notebook, &Kind::Frame, &Kind::Ink}) {
    if (k == *known) return true;
  }
  return false;
}

ID NewID() { return newWithPrefix("n:"); }
ID NewAssetID() { return newWithPrefix("a:"); }
ID NewMarkID() { return newWithPrefix("m:"); }
ID NewStrokeID() { return newWithPrefix("s:"); }
ID NewConnectionID() { return ID("e:" + NewID().str().substr(2)); }

bool ValidSide(const Side& s) {
  return s == Side::Auto || s == Side::Top || s == Side::Right || s == Side::Bottom ||
         s == Side::Left;
}

bool ValidPen(const PenKind& p) {
  return p == PenKind::Fountain || p == PenKind::Marker || p == PenKind::Pencil;
}

}  // namespace plenith::doc
