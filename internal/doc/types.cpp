/*
 * Makes random identifiers, stores texts too long for an ID's inline bytes, and matches text
 * against the named enumeration values. A new ID takes two draws from its thread's generator and,
 * at 18 bytes, stays inline. A longer text goes into one counted heap block, which the last ID
 * holding it frees. Lookups return pointers to the shared constants, or null for text that is not
 * listed.
 */
#include "internal/doc/types.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "vexo/base/random.h"

namespace plenith::doc {

namespace {

uint64_t splitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// Identifiers need only be unique in practice, and documents make them by the thousand: each
// thread draws from a generator of its own (xoshiro256**), so that no lock is taken. All are
// seeded from one secure seed of the process, each at its own place of one sequence.
class idSource {
 public:
  idSource() {
    static const uint64_t seed = [] {
      uint64_t v = 0;
      if (!vexo::base::SecureRandom(std::as_writable_bytes(std::span(&v, 1)))) {
        v = vexo::base::RandomUint64();
      }
      return v;
    }();
    static std::atomic<uint64_t> threads{0};
    // Skips the four steps each earlier thread used for its state words: the first thread takes
    // steps 1 to 4 of the sequence, the second 5 to 8.
    uint64_t x = seed + threads.fetch_add(1) * 4 * 0x9e3779b97f4a7c15;
    for (uint64_t& w : s_) w = splitMix(x);
  }

  uint64_t Next() {
    uint64_t out = std::rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = std::rotl(s_[3], 45);
    return out;
  }

 private:
  uint64_t s_[4];
};

// The prefix, then the upper 32 bits of two draws as 8 hexadecimal digits each.
ID newWithPrefix(char kind) {
  thread_local idSource source;
  uint64_t v = (source.Next() & 0xffffffff00000000) | (source.Next() >> 32);
  char out[18] = {kind, ':'};
  // Fills from the last digit back, lowest four bits first, so leading zeros are kept and the
  // length is fixed.
  for (size_t i = 17; i >= 2; --i, v >>= 4) out[i] = "0123456789abcdef"[v & 15];
  return ID(std::string_view(out, sizeof(out)));
}

}  // namespace

// ---- ID ----

ID::ID(std::string_view s) {
  if (s.size() <= kInline) {
    std::memcpy(b_, s.data(), s.size());
    n_ = static_cast<uint8_t>(s.size());
    return;
  }
  // Header and text share one block, since bytes() points just past the header; the starting count
  // of 1 is this ID's own.
  void* block = ::operator new(sizeof(shared) + s.size());
  auto* h = new (block) shared{{1}, s.size()};
  std::memcpy(h->bytes(), s.data(), s.size());
  std::memcpy(b_, &h, sizeof(h));
  n_ = kShared;
}

// Needs n_ to be kShared, as release() checks; otherwise held() would be null.
void ID::releaseShared() {
  shared* h = held();
  // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
  if (h->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  h->~shared();
  ::operator delete(h);
}

namespace {

constexpr const Kind* kKinds[] = {&Kind::Text,    &Kind::Sticky,  &Kind::Markdown, &Kind::Code,
                                  &Kind::Diagram, &Kind::Formula, &Kind::MindMap,  &Kind::Picture,
                                  &Kind::PDF,     &Kind::Notebook, &Kind::Frame,   &Kind::Ink};

template <typename T, size_t N>
const T* find(const T* const (&listed)[N], std::string_view text) {
  for (const T* v : listed) {
    const std::string& s = v->str();
    // Length and first letter settle most mismatches cheaply: "picture" and "formula" both have
    // seven letters but differ at once. The empty check guards s[0].
    if (s.size() == text.size() && (s.empty() || s[0] == text[0]) && s == text) return v;
  }
  return nullptr;
}

}  // namespace

bool KnownKind(const Kind& k) { return find(kKinds, k.str()) != nullptr; }

const Kind* Listed(const Kind*, std::string_view text) { return find(kKinds, text); }
// Plain is not in the table, so empty text gives null.
const PenKind* Listed(const PenKind*, std::string_view text) {
  static constexpr const PenKind* pens[] = {&PenKind::Fountain, &PenKind::Marker,
                                            &PenKind::Pencil};
  return find(pens, text);
}
const Side* Listed(const Side*, std::string_view text) {
  static constexpr const Side* sides[] = {&Side::Top, &Side::Right, &Side::Bottom, &Side::Left};
  return find(sides, text);
}
const MarkKind* Listed(const MarkKind*, std::string_view text) {
  static constexpr const MarkKind* kinds[] = {&MarkKind::Highlight, &MarkKind::Ink};
  return find(kinds, text);
}

ID NewID() { return newWithPrefix('n'); }
ID NewAssetID() { return newWithPrefix('a'); }
ID NewMarkID() { return newWithPrefix('m'); }
ID NewStrokeID() { return newWithPrefix('s'); }
ID NewConnectionID() { return newWithPrefix('e'); }

// Accepts the empty Auto, which the Side lookup above does not find.
bool ValidSide(const Side& s) {
  return s == Side::Auto || s == Side::Top || s == Side::Right || s == Side::Bottom ||
         s == Side::Left;
}

bool ValidPen(const PenKind& p) {
  return p == PenKind::Fountain || p == PenKind::Marker || p == PenKind::Pencil;
}

}  // namespace plenith::doc
