// The lazy DFA. A state is what the Pike VM would hold between two runes with no slots to
// carry: its threads' program counters in priority order, the kind of the rune before (all
// that the assertions read of it), whether a match was seen and whether new threads still
// start. A transition is computed the first time a state meets a rune, exactly as the VM
// steps, and kept; the cache is bounded and a search that fills it gives up to the VM.
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"

namespace vexo::regex::detail {

namespace {

constexpr size_t kDfaMaxStates = 4096;
constexpr size_t kDfaMaxKeyBytes = 8 << 20;
constexpr size_t kDfaMaxWide = 1 << 16;  // transitions on runes above ASCII
constexpr int kDfaMaxGiveUps = 8;
constexpr int32_t kDfaUnknown = -1;
constexpr int32_t kDfaFull = -2;

enum : uint8_t { kDfaIdle = 1, kDfaDead = 2 };
enum : uint8_t { kDfaMatched = 1, kDfaStarts = 2, kDfaAnchor = 4 };  // kDfaAnchor: threads start once

// The kind of rune r for the assertions of p; one kind for all when none reads it, so that
// states do not differ by what nothing looks at.
uint8_t dfaKindOf(const Prog& p, char32_t r) {
  if (!p.readsPrev) return 3;
  return r == kNone ? 0 : r == '\n' ? 1 : IsWordRune(r) ? 2 : 3;
}
constexpr char32_t kDfaKindRune[4] = {kNone, '\n', 'a', ' '};

}  // namespace

struct DfaCache {
  std::mutex mu;
  std::unordered_map<std::string, int32_t> ids;
  std::vector<std::string> keys;  // per state: kind, flags, then the counters, four bytes each
  // Per state, a row of stride transitions (the byte classes, then the end of the text): the
  // target's row offset << 2, | 1 when matched here, | 2 when it needs a look (see flagged).
  std::vector<int32_t> next;
  size_t stride = 0;
  int shift = 0;
  std::vector<uint8_t> flags;
  std::unordered_map<uint64_t, int32_t> wide;
  size_t keyBytes = 0;
  int giveUps = 0;  // searches that filled the cache: past a few, the VM answers alone
  std::array<int32_t, 4 * 8> empties;  // the states with no thread, by kind and flags
  // Scratch of a transition.
  std::vector<uint32_t> stack, run, pcs;
  std::vector<uint32_t> seenAt;
  uint32_t seenMark = 0;

  void clear() {
    ids.clear();
    keys.clear();
    next.clear();
    flags.clear();
    wide.clear();
    keyBytes = 0;
    empties.fill(kDfaUnknown);
  }

  DfaCache() { empties.fill(kDfaUnknown); }

  // The state with no thread, after a rune of kind, with flags fl: where searches start.
  int32_t empty(uint8_t kind, uint8_t fl) {
    int32_t& id = empties[kind * 8u + fl];
    if (id == kDfaUnknown) id = intern(keyOf(kind, fl, {}));
    return id;
  }

  // The state of key; kDfaFull when the cache has no room left.
  int32_t intern(const std::string& key) {
    if (auto it = ids.find(key); it != ids.end()) return it->second;
    if (keys.size() >= kDfaMaxStates || keyBytes + key.size() > kDfaMaxKeyBytes) return kDfaFull;
    auto id = static_cast<int32_t>(keys.size());
    ids.emplace(key, id);
    keys.push_back(key);
    keyBytes += key.size();
    next.resize(next.size() + stride, kDfaUnknown);
    bool empty = key.size() == 2;
    flags.push_back(empty ? (key[1] & kDfaStarts ? kDfaIdle : kDfaDead) : 0);
    return id;
  }

  // Whether the search loop must look at a transition: it leaves an idle state (the place to
  // remember), reaches a dead one, or reaches an idle one the prefilter can jump from.
  bool flagged(const Prog& p, int32_t from, int32_t to) const {
    uint8_t a = flags[static_cast<size_t>(from)], b = flags[static_cast<size_t>(to)];
    return (b & kDfaDead) || ((a & kDfaIdle) && !(b & kDfaIdle)) || (p.prefilter.On() && (b & kDfaIdle));
  }

  static std::string keyOf(uint8_t kind, uint8_t fl, const std::vector<uint32_t>& pcs) {
    std::string k;
    k.reserve(2 + 4 * pcs.size());
    k += static_cast<char>(kind);
    k += static_cast<char>(fl);
    for (uint32_t pc : pcs) k.append(reinterpret_cast<const char*>(&pc), 4);
    return k;
  }

  // The VM's step from state id over cur (kNone: the end of the text).
  int32_t compute(const Prog& p, int32_t id, char32_t cur, int64_t* steps) {
    const std::string key = keys[static_cast<size_t>(id)];
    auto kind = static_cast<uint8_t>(key[0]);
    auto fl = static_cast<uint8_t>(key[1]);
    char32_t prev = kDfaKindRune[kind];
    if (seenAt.size() != p.insts.size()) seenAt.assign(p.insts.size(), 0);
    if (++seenMark == 0) {
      std::fill(seenAt.begin(), seenAt.end(), 0);
      seenMark = 1;
    }
    int64_t work = 0;
    run.clear();
    auto closure = [&](uint32_t start) {
      stack.push_back(start);
      while (!stack.empty()) {
        uint32_t pc = stack.back();
        stack.pop_back();
        for (;;) {
          ++work;
          if (seenAt[pc] == seenMark) break;
          seenAt[pc] = seenMark;
          const Inst& in = p.insts[pc];
          if (in.op == Op::Jmp) {
            pc = in.x;
          } else if (in.op == Op::Split) {
            stack.push_back(in.y);
            pc = in.x;
          } else if (in.op == Op::Save) {
            ++pc;
          } else if (in.op == Op::Assert) {
            if (!AssertHolds(in.assert, prev, cur)) break;
            ++pc;
          } else {
            run.push_back(pc);
            break;
          }
        }
      }
    };
    for (size_t i = 2; i < key.size(); i += 4) {
      uint32_t pc;
      std::memcpy(&pc, key.data() + i, 4);
      closure(pc);
    }
    if (fl & kDfaStarts) closure(0);
    bool hit = false;
    pcs.clear();
    for (uint32_t pc : run) {
      ++work;
      const Inst& in = p.insts[pc];
      if (in.op == Op::Match) {
        hit = true;
        if (p.longest) continue;  // every thread goes on: a longer match may follow
        break;                    // threads after it have lower priority
      }
      if (cur == kNone) continue;
      if (in.op == Op::Rune ? cur == in.x : p.sets[in.x].Has(cur)) pcs.push_back(pc + 1);
    }
    if (steps) *steps += work;
    bool matched = !p.longest && ((fl & kDfaMatched) || hit);
    uint8_t nfl = (matched ? kDfaMatched : 0) |
                  (fl & kDfaAnchor ? kDfaAnchor : !p.anchored && !matched ? kDfaStarts : 0);
    int32_t to = intern(keyOf(cur == kNone ? kind : dfaKindOf(p, cur), nfl, pcs));
    if (to == kDfaFull) return kDfaFull;
    return (to * static_cast<int32_t>(stride) << 2) | (flagged(p, id, to) ? 2 : 0) | (hit ? 1 : 0);
  }
};

std::shared_ptr<DfaCache> NewDfaCache() { return std::make_shared<DfaCache>(); }

namespace {

// Feeds consecutive pieces of the text to the DFA, like the VM's reader.
class dfaRunner {
 public:
  dfaRunner(const Prog& p, DfaCache& c, int64_t from, char32_t prev, DfaMode mode, int64_t* steps)
      : p_(p), c_(c), pos_(from), earliest_(mode == DfaMode::Earliest || mode == DfaMode::Anchored), steps_(steps) {
    uint8_t fl = !p.anchored || from == 0 ? kDfaStarts : 0;
    if (mode == DfaMode::Anchored || mode == DfaMode::Longest) fl |= kDfaAnchor;
    state_ = c_.empty(dfaKindOf(p, prev), fl);
    if (state_ == kDfaFull) {
      c_.clear();
      state_ = c_.empty(dfaKindOf(p, prev), fl);
    }
    answer_.result = DfaAnswer::NoMatch;
    arrive();
  }

  bool done() const { return done_; }
  const DfaAnswer& answer() const { return answer_; }
  // The text ran out before the end: runs of idle states record no restart, so an idle state
  // here is the place a later search resumes from.
  void settle() {
    if (c_.flags[static_cast<size_t>(state_)] & kDfaIdle) answer_.restart = pos_;
  }

  // Answers false once no more text is needed.
  bool piece(std::string_view s) {
    if (!FeedCarry(carry_, s, [this](char32_t r, int size) { return rune(r, size); })) return false;
    const bool filter = p_.prefilter.On() && !(c_.keys[static_cast<size_t>(state_)][1] & kDfaAnchor);
    // Idle states stop the run of known steps only when the prefilter can jump from them.
    const uint8_t stop = filter ? kDfaIdle | kDfaDead : kDfaDead;
    size_t i = 0, n = s.size();
    while (i < n) {
      if (filter && (c_.flags[static_cast<size_t>(state_)] & kDfaIdle)) {
        size_t at = p_.prefilter.Next(s, i);
        if (at > i) {
          pos_ += static_cast<int64_t>(at - i);
          i = at;
          if (!idleAfter(s[i - 1])) return false;
          if (i == n) break;
        }
      }
      // The common run: ASCII bytes through known transitions.
      const int32_t* next = c_.next.data();
      const uint8_t* flags = c_.flags.data();
      const size_t base = i;
      const int64_t basePos = pos_;
      const uint8_t* cls = p_.byteClass.data();
      const size_t stride = c_.stride;
      size_t row = static_cast<size_t>(state_) * stride;
      while (i < n) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) break;
        int32_t t = next[row + cls[b]];
        if (t < 0) break;
        if (t & 3) {
          state_ = static_cast<int32_t>(row >> c_.shift);
          pos_ = basePos + static_cast<int64_t>(i - base);
          if (flags[static_cast<size_t>(state_)] & kDfaIdle) answer_.restart = pos_;
          bool more = take(t, 1);
          ++i;
          if (!more) {
            if (steps_) *steps_ += static_cast<int64_t>(i - base);
            return false;
          }
          row = static_cast<size_t>(state_) * stride;
          uint8_t f = flags[static_cast<size_t>(state_)];
          if (f & kDfaIdle) answer_.restart = pos_;
          if (f & stop) break;
          continue;
        }
        row = static_cast<size_t>(t >> 2);
        ++i;
      }
      state_ = static_cast<int32_t>(row >> c_.shift);
      pos_ = basePos + static_cast<int64_t>(i - base);
      if (steps_) *steps_ += static_cast<int64_t>(i - base);
      if (flags[static_cast<size_t>(state_)] & kDfaDead) {
        done_ = true;
        return false;
      }
      if (i >= n) break;
      auto b = static_cast<unsigned char>(s[i]);
      if (b < 0x80) {
        if (next[static_cast<size_t>(state_) * stride + cls[b]] >= 0) continue;  // stopped to jump
        if (!rune(b, 1)) return false;
        ++i;
        continue;
      }
      if (!ReadWideRune(s, i, carry_, [this](char32_t r, int size) { return rune(r, size); })) return false;
    }
    return true;
  }

  void finish() {
    if (!FlushCarry(carry_, [this](char32_t r, int size) { return rune(r, size); })) return;
    if (!done_) rune(kNone, 0);
  }

 private:
  const Prog& p_;
  DfaCache& c_;
  int32_t state_;
  int64_t pos_;
  bool earliest_;
  int64_t* steps_;
  std::string carry_;
  bool done_ = false;
  DfaAnswer answer_;

  void hit() {
    answer_.result = DfaAnswer::Matched;
    answer_.end = pos_;
  }

  void giveUp() {
    c_.clear();
    ++c_.giveUps;
    answer_.result = DfaAnswer::GaveUp;
    done_ = true;
  }

  // Bookkeeping on reaching a state at pos_; false once the search is over.
  bool arrive() {
    uint8_t f = c_.flags[static_cast<size_t>(state_)];
    if (f & kDfaDead) {
      done_ = true;
      return false;
    }
    if (f & kDfaIdle) answer_.restart = pos_;
    return true;
  }

  // After the prefilter passed bytes ending with b: the idle state with b's kind.
  bool idleAfter(char b) {
    int32_t s = c_.empty(dfaKindOf(p_, PrevRuneKind(b)), kDfaStarts);
    if (s == kDfaFull) {
      giveUp();
      return false;
    }
    state_ = s;
    answer_.restart = pos_;
    return true;
  }

  // One step over r (kNone: the end of the text) of size bytes.
  bool rune(char32_t r, int size) {
    int32_t t;
    if (r < 0x80 || r == kNone) {
      size_t slot = static_cast<size_t>(state_) * c_.stride +
                    (r == kNone ? static_cast<size_t>(p_.numClasses) : p_.byteClass[r]);
      t = c_.next[slot];
      if (t < 0) {
        t = c_.compute(p_, state_, r, steps_);
        if (t == kDfaFull) {
          giveUp();
          return false;
        }
        c_.next[slot] = t;
      }
    } else {
      uint64_t k = (uint64_t(static_cast<uint32_t>(state_)) << 32) | r;
      auto it = c_.wide.find(k);
      if (it != c_.wide.end()) {
        t = it->second;
      } else {
        t = c_.compute(p_, state_, r, steps_);
        if (t == kDfaFull || c_.wide.size() >= kDfaMaxWide) {
          giveUp();
          return false;
        }
        c_.wide.emplace(k, t);
      }
    }
    if (steps_) ++*steps_;
    if (c_.flags[static_cast<size_t>(state_)] & kDfaIdle) answer_.restart = pos_;
    return take(t, size) && arrive();
  }

  // Takes transition t over a rune of size bytes; false once an earliest search has its answer.
  bool take(int32_t t, int size) {
    if (t & 1) {
      hit();
      if (earliest_) {
        done_ = true;
        return false;
      }
    }
    state_ = static_cast<int32_t>(static_cast<size_t>(t >> 2) >> c_.shift);
    pos_ += size;
    return true;
  }
};

template <typename Feed>
DfaAnswer runDfa(const Prog& p, int64_t from, char32_t prev, DfaMode mode, int64_t* steps, Feed feed) {
  std::unique_lock lock(p.dfa->mu, std::try_to_lock);
  if (!lock.owns_lock()) return {};  // another search holds the cache: the VM answers
  if (p.dfa->giveUps >= kDfaMaxGiveUps) return {};
  if (p.dfa->stride == 0) {
    // A power of two, so that a row's offset gives its state by a shift.
    p.dfa->stride = std::bit_ceil(static_cast<size_t>(p.numClasses) + 1);
    p.dfa->shift = std::countr_zero(p.dfa->stride);
  }
  dfaRunner r(p, *p.dfa, from, prev, mode, steps);
  if (!r.done()) {
    if (feed(r)) {
      r.finish();
    } else if (!r.done()) {
      r.settle();
    }
  }
  return r.answer();
}

}  // namespace

DfaAnswer SearchDfa(const Prog& p, const Chunked& t, int64_t from, DfaMode mode, int64_t to, int64_t* steps) {
  if (from < 0 || from > t.Len) return {DfaAnswer::NoMatch};
  if (to < 0 || to > t.Len) to = t.Len;
  bool more = false;
  // The rune before is read only when an assertion looks at it: it costs a walk of the text.
  char32_t prev = p.readsPrev ? RuneBefore(t, from) : kNone;
  DfaAnswer a = runDfa(p, from, prev, mode, steps, [&](dfaRunner& r) {
    more = true;
    t.Chunks(from, to, [&](std::string_view s) { return more = r.piece(s); });
    return more && to == t.Len;
  });
  a.cut = more && to < t.Len && a.result != DfaAnswer::GaveUp;
  return a;
}

DfaAnswer SearchDfa(const Prog& p, std::string_view s, int64_t from, DfaMode mode, int64_t to, int64_t* steps) {
  if (from < 0 || from > static_cast<int64_t>(s.size())) return {DfaAnswer::NoMatch};
  if (to < 0 || to > static_cast<int64_t>(s.size())) to = static_cast<int64_t>(s.size());
  return runDfa(p, from, RuneBefore(s, from), mode, steps, [&](dfaRunner& r) {
    return r.piece(s.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))) &&
           to == static_cast<int64_t>(s.size());
  });
}

namespace {

// How far back each piece of a backward read reaches.
constexpr int64_t kReverseBlock = 64 << 10;

// Whether byte i of s starts a rune as forward decoding reads it: no valid sequence that
// starts in the three bytes before (and at or after lo) covers it.
bool runeStartsAt(std::string_view s, size_t lo, size_t i) {
  if (i >= s.size() || static_cast<unsigned char>(s[i]) < 0x80) return true;
  for (size_t j = i; j > lo && i - j < 3;) {
    --j;
    if (static_cast<size_t>(SequenceLength(static_cast<unsigned char>(s[j]))) > i - j &&
        static_cast<size_t>(base::DecodeRune(s.substr(j)).size) > i - j) {
      return false;
    }
  }
  return true;
}

// The runes of s[from, to) in reverse order, each rune's bytes as they were, into out. A byte
// that is not a rune of its own valid sequence becomes 0xFF, which no decoding joins to its
// neighbours: reversed, it could have made a valid sequence with them.
void reverseRunes(std::string_view s, size_t from, size_t to, std::string& out) {
  out.resize(to - from);
  char* w = out.data() + out.size();
  for (size_t i = from; i < to;) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      *--w = s[i++];
      continue;
    }
    auto n = static_cast<size_t>(base::DecodeRune(s.substr(i, to - i)).size);
    w -= n;
    if (n == 1) {
      *w = '\xFF';
    } else {
      std::memcpy(w, s.data() + i, n);
    }
    i += n;
  }
}

// view(a, b) gives bytes a … b of the text.
template <typename View>
int64_t matchStart(const Prog& p, int64_t len, int64_t lo, int64_t end, const View& view) {
  if (!p.reverse || lo < 0 || lo > end || end > len) return -1;
  const Prog& rev = *p.reverse;
  thread_local std::string back;
  // The rune after the match is the one before the backward read's first.
  char32_t after = end < len && rev.readsPrev ? base::DecodeRune(view(end, std::min(len, end + 4))).rune : kNone;
  DfaAnswer a = runDfa(rev, 0, after, DfaMode::Longest, nullptr, [&](dfaRunner& r) {
    for (int64_t b = end; b > lo;) {
      int64_t s = std::max(lo, b - kReverseBlock), at = std::max(lo, s - 3);
      std::string_view bytes = view(at, b);
      size_t i = static_cast<size_t>(s - at);
      while (!runeStartsAt(bytes, 0, i)) ++i;
      reverseRunes(bytes, i, bytes.size(), back);
      if (!r.piece(back)) return false;
      b = at + static_cast<int64_t>(i);
    }
    if (lo == 0) return true;  // the start of the text ends the backward read
    // The rune before lo, for the assertions at lo; no match takes it.
    std::string_view bytes = view(std::max<int64_t>(0, lo - 4), lo);
    size_t i = 0;
    while (!runeStartsAt(bytes, 0, i)) ++i;
    reverseRunes(bytes, i, bytes.size(), back);
    r.piece(std::string_view(back).substr(0, static_cast<size_t>(base::DecodeRune(back).size)));
    return false;
  });
  if (a.result != DfaAnswer::Matched) return -1;
  int64_t start = end - a.end;
  return start >= lo ? start : -1;
}

}  // namespace

int64_t MatchStart(const Prog& p, const Chunked& t, int64_t lo, int64_t end) {
  thread_local std::string bytes;
  if (lo >= 0 && lo <= end && end - lo <= kReverseBlock) {
    // A short read back: its bytes and the runes either side of it in one walk of the text.
    const int64_t a = std::max<int64_t>(0, lo - 4), b = std::min(t.Len, end + 4);
    bytes.clear();
    t.Chunks(a, b, [&](std::string_view c) {
      bytes.append(c);
      return true;
    });
    return matchStart(p, t.Len, lo, end, [&](int64_t x, int64_t y) {
      return std::string_view(bytes).substr(static_cast<size_t>(x - a), static_cast<size_t>(y - x));
    });
  }
  return matchStart(p, t.Len, lo, end, [&](int64_t a, int64_t b) -> std::string_view {
    bytes.clear();
    t.Chunks(a, b, [&](std::string_view c) {
      bytes.append(c);
      return true;
    });
    return bytes;
  });
}

int64_t MatchStart(const Prog& p, std::string_view s, int64_t lo, int64_t end) {
  return matchStart(p, static_cast<int64_t>(s.size()), lo, end, [&](int64_t a, int64_t b) {
    return s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  });
}

}  // namespace vexo::regex::detail
