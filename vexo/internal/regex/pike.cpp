// The Pike VM: every thread of the program advances in step over the text, one rune at a
// time, in priority order, so the first thread to match is the leftmost-first match and the
// work is bounded by program size times text length. The text arrives in pieces; a rune cut
// between two pieces is put back together before it is read.
#include <algorithm>

#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"

namespace vexo::regex::detail {

namespace {


// Program counters seen at one position, cleared in constant time.
class pcSet {
 public:
  explicit pcSet(size_t n) : sparse_(n), dense_(n) {}
  bool insert(uint32_t pc) {
    uint32_t i = sparse_[pc];
    if (i < size_ && dense_[i] == pc) return false;
    sparse_[pc] = size_;
    dense_[size_++] = pc;
    return true;
  }
  void clear() { size_ = 0; }

 private:
  std::vector<uint32_t> sparse_, dense_;
  uint32_t size_ = 0;
};

// Threads waiting at consuming instructions, in priority order, each with its slots. The
// storage grows to the most threads alive at once and is reused from step to step.
class threadList {
 public:
  explicit threadList(int ncap) : ncap_(static_cast<size_t>(ncap)) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t pc(size_t i) const { return pcs_[i]; }
  int64_t* caps(size_t i) { return caps_.data() + i * ncap_; }
  void push(uint32_t pc, const int64_t* caps) {
    if (size_ == pcs_.size()) {
      pcs_.push_back(0);
      caps_.resize(caps_.size() + ncap_);
    }
    pcs_[size_] = pc;
    std::copy_n(caps, ncap_, this->caps(size_++));
  }
  void clear() { size_ = 0; }

 private:
  size_t ncap_;
  std::vector<uint32_t> pcs_;
  std::vector<int64_t> caps_;
  size_t size_ = 0;
};

class vm {
 public:
  vm(const Prog& p, int ncap, int64_t from, int64_t* steps)
      : p_(p),
        ncap_(ncap),
        from_(from),
        seen_(p.insts.size()),
        run_(ncap),
        pending_(ncap),
        work_(static_cast<size_t>(ncap), -1),
        steps_(steps) {
    // A step that matches changes more than the threads it leaves; anchored programs start once.
    starts_.enabled = !p.emptyStart && !p.anchored && ncap <= 64;
    if (starts_.enabled) starts_.begin.fill(-1);
  }

  // One position: prev is the rune before it, cur the rune at it (kNone at either end).
  // Answers whether more text could change the result.
  bool step(int64_t pos, char32_t prev, char32_t cur) {
    // With no thread alive, what a step leaves depends only on the rune and the kind of rune
    // before it (for the assertions): the first step from each pair is kept and replayed.
    bool cacheable = starts_.enabled && pending_.empty() && !matched_ && cur < 128;
    size_t key = 0;
    if (cacheable) {
      key = static_cast<size_t>(prev == kNone ? 0 : prev == '\n' ? 1 : IsWordRune(prev) ? 2 : 3) * 128 + cur;
      if (starts_.begin[key] >= 0) {
        count(1);
        for (int32_t i = starts_.begin[key]; i < starts_.end[key]; ++i) {
          auto [pc, mask] = starts_.items[static_cast<size_t>(i)];
          for (int k = 0; k < ncap_; ++k) work_[static_cast<size_t>(k)] = (mask >> k) & 1 ? pos : -1;
          pending_.push(pc, work_.data());
        }
        return true;
      }
    }
    bool more = fullStep(pos, prev, cur);
    if (cacheable) {
      starts_.begin[key] = static_cast<int32_t>(starts_.items.size());
      for (size_t i = 0; i < pending_.size(); ++i) {
        uint64_t mask = 0;
        for (int k = 0; k < ncap_; ++k) mask |= uint64_t{pending_.caps(i)[k] == pos} << k;
        starts_.items.emplace_back(pending_.pc(i), mask);
      }
      starts_.end[key] = static_cast<int32_t>(starts_.items.size());
    }
    return more;
  }

  bool fullStep(int64_t pos, char32_t prev, char32_t cur) {
    seen_.clear();
    run_.clear();
    for (size_t i = 0; i < pending_.size(); ++i) {
      std::copy_n(pending_.caps(i), ncap_, work_.begin());
      closure(pending_.pc(i), pos, prev, cur);
    }
    if (!matched_ && (!p_.anchored || pos == 0)) {
      std::fill(work_.begin(), work_.end(), -1);
      closure(0, pos, prev, cur);
    }
    pending_.clear();
    for (size_t i = 0; i < run_.size(); ++i) {
      count(1);
      uint32_t pc = run_.pc(i);
      const Inst& in = p_.insts[pc];
      int64_t* caps = run_.caps(i);
      if (in.op == Op::Match) {
        matched_ = true;
        best_.assign(caps, caps + ncap_);
        if (ncap_ == 0) return false;  // a yes/no question has its answer
        break;                         // threads after it have lower priority
      }
      if (cur == kNone) continue;
      bool ok = in.op == Op::Rune ? cur == in.x : p_.sets[in.x].Has(cur);
      if (ok) pending_.push(pc + 1, caps);
    }
    if (pending_.empty()) return !matched_ && !(p_.anchored && pos >= from_);
    return true;
  }

  bool matched() const { return matched_; }
  // No thread is alive and none has matched: a byte that cannot start a match can be passed.
  bool idle() const { return pending_.empty() && !matched_; }
  const std::vector<int64_t>& best() const { return best_; }

 private:
  const Prog& p_;
  int ncap_;
  int64_t from_;
  pcSet seen_;
  threadList run_, pending_;
  std::vector<int64_t> work_;  // the slots of the thread being followed
  struct frame {
    uint32_t pc;
    int32_t slot;  // ≥ 0: restore work_[slot] to value instead of following pc
    int64_t value;
  };
  std::vector<frame> stack_;
  std::vector<int64_t> best_;
  bool matched_ = false;
  // The steps taken with no thread alive, by kind of previous rune and ASCII rune: the threads
  // they left, as program counters and which slots hold the position.
  struct startCache {
    bool enabled = false;
    std::array<int32_t, 4 * 128> begin, end;
    std::vector<std::pair<uint32_t, uint64_t>> items;
  } starts_;
  int64_t* steps_;

  void count(int64_t n) {
    if (steps_) *steps_ += n;
  }

  // Follows the empty-width instructions from pc at pos, with work_ as the thread's slots,
  // and queues the consuming instructions reached, in priority order.
  void closure(uint32_t start, int64_t pos, char32_t prev, char32_t cur) {
    stack_.push_back({start, -1, 0});
    while (!stack_.empty()) {
      frame f = stack_.back();
      stack_.pop_back();
      if (f.slot >= 0) {
        work_[f.slot] = f.value;
        continue;
      }
      for (uint32_t pc = f.pc;;) {
        count(1);
        if (!seen_.insert(pc)) break;
        const Inst& in = p_.insts[pc];
        if (in.op == Op::Jmp) {
          pc = in.x;
        } else if (in.op == Op::Split) {
          stack_.push_back({in.y, -1, 0});
          pc = in.x;
        } else if (in.op == Op::Save) {
          if (static_cast<int>(in.x) < ncap_) {
            stack_.push_back({0, static_cast<int32_t>(in.x), work_[in.x]});
            work_[in.x] = pos;
          }
          ++pc;
        } else if (in.op == Op::Assert) {
          if (!AssertHolds(in.assert, prev, cur)) break;
          ++pc;
        } else {
          run_.push(pc, work_.data());
          break;
        }
      }
    }
  }
};

// Feeds the runes of consecutive pieces to the VM, one step per position.
class reader {
 public:
  reader(vm& m, const Prog& p, int64_t from, char32_t prev) : m_(m), p_(p), pos_(from), prev_(prev) {}

  // Answers false once the VM needs no more text.
  bool piece(std::string_view s) {
    if (!FeedCarry(carry_, s, [this](char32_t r, int size) { return rune(r, size); })) return false;
    size_t i = 0;
    while (i < s.size()) {
      if (p_.prefilter.On() && m_.idle()) {
        size_t next = p_.prefilter.Next(s, i);
        if (next > i) {
          pos_ += static_cast<int64_t>(next - i);
          i = next;
          prev_ = PrevRuneKind(s[i - 1]);
          if (i == s.size()) break;
        }
      }
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b < 0x80) {
        if (m_.idle() && (p_.skip[b] || (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0x80 &&
                                         !p_.HasPair(b, static_cast<unsigned char>(s[i + 1]))))) {
          prev_ = b;
          ++pos_;
        } else if (!rune(b, 1)) {
          return false;
        }
        ++i;
        continue;
      }
      if (!ReadWideRune(s, i, carry_, [this](char32_t r, int size) { return rune(r, size); })) return false;
    }
    return true;
  }

  // The end of the text: what is left of a cut rune is invalid bytes.
  void finish() {
    if (!FlushCarry(carry_, [this](char32_t r, int size) { return rune(r, size); })) return;
    if (!done_) m_.step(pos_, prev_, kNone);
  }

 private:
  vm& m_;
  const Prog& p_;
  int64_t pos_;
  char32_t prev_;
  std::string carry_;
  bool done_ = false;

  bool rune(char32_t r, int size) {
    if (!m_.step(pos_, prev_, r)) {
      done_ = true;
      return false;
    }
    prev_ = r;
    pos_ += size;
    return true;
  }
};

bool finish(const vm& m, int ncap, std::vector<int64_t>& caps) {
  if (!m.matched()) return false;
  caps.assign(m.best().begin(), m.best().begin() + ncap);
  return true;
}

}  // namespace

char32_t RuneBefore(const Chunked& t, int64_t from) {
  if (from <= 0) return kNone;
  std::string before;
  t.Chunks(std::max<int64_t>(0, from - 4), from, [&](std::string_view s) {
    before.append(s);
    return true;
  });
  return base::DecodeLastRune(before).rune;
}

char32_t RuneBefore(std::string_view s, int64_t from) {
  return from > 0 ? base::DecodeLastRune(s.substr(0, static_cast<size_t>(from))).rune : kNone;
}

bool Search(const Prog& p, const Chunked& t, int64_t from, int ncap, std::vector<int64_t>& caps,
            int64_t* steps) {
  if (from < 0 || from > t.Len) return false;
  vm m(p, ncap, from, steps);
  reader r(m, p, from, RuneBefore(t, from));
  bool more = true;
  t.Chunks(from, t.Len, [&](std::string_view s) { return more = r.piece(s); });
  if (more) r.finish();
  return finish(m, ncap, caps);
}

bool Search(const Prog& p, std::string_view s, int64_t from, int ncap, std::vector<int64_t>& caps,
            int64_t* steps) {
  if (from < 0 || from > static_cast<int64_t>(s.size())) return false;
  vm m(p, ncap, from, steps);
  reader r(m, p, from, RuneBefore(s, from));
  if (r.piece(s.substr(static_cast<size_t>(from)))) r.finish();
  return finish(m, ncap, caps);
}

}  // namespace vexo::regex::detail
