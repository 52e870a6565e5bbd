#include "internal/doc/types.h"

#include <cstdint>
#include <mutex>
#include <random>

#include <fmt/format.h>

namespace plenith::doc {

namespace {

// The one place identifiers draw randomness from; to be switched to the base library's
// generator when it exists.
uint64_t randomUint64() {
  static std::mutex mu;
  static std::mt19937_64 gen = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }();
  std::lock_guard lock(mu);
  return gen();
}

ID newWithPrefix(std::string_view prefix) {
  uint64_t a = randomUint64();
  uint64_t b = randomUint64();
  return ID(fmt::format("{}{:08x}{:08x}", prefix, a >> 32, b >> 32));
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
