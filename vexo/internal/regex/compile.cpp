// The compiler: syntax tree to the VM's program, refusing programs above kMaxProgram.
#include <algorithm>

#include "vexo/base/utf8.h"
#include "vexo/internal/regex/internal.h"

namespace vexo::regex::detail {

namespace {

class compiler {
 public:
  base::Result<Prog> run(Tree t) {
    p_.sets = std::move(t.sets);
    p_.names = std::move(t.names);
    const Node& root = t.root;
    p_.anchored = startsAnchored(root);
    emit({Op::Save, AssertKind::BeginText, 0, 0});
    TRY(node(root));
    emit({Op::Save, AssertKind::BeginText, 1, 0});
    emit({Op::Match});
    if (tooBig()) return tooBigError();
    for (const Inst& in : p_.insts) {
      p_.readsPrev = p_.readsPrev || (in.op == Op::Assert && in.assert != AssertKind::EndText && in.assert != AssertKind::EndLine);
    }
    findSkip();
    findPrefilter();
    findByteClasses();
    return std::move(p_);
  }

 private:
  Prog p_;

  static bool startsAnchored(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Assert: return n.assert == AssertKind::BeginText;
      case Node::Kind::Concat: return !n.subs.empty() && startsAnchored(n.subs[0]);
      case Node::Kind::Capture: return startsAnchored(n.subs[0]);
      default: return false;
    }
  }

  // The consuming instructions reached from pc through every empty-width path (assertions
  // are passed as if they held: they only take starts away); false when Match is reached.
  bool firstConsumers(uint32_t start, std::vector<uint32_t>& out) const {
    std::vector<bool> seen(p_.insts.size());
    std::vector<uint32_t> todo = {start};
    while (!todo.empty()) {
      uint32_t pc = todo.back();
      todo.pop_back();
      if (seen[pc]) continue;
      seen[pc] = true;
      const Inst& in = p_.insts[pc];
      switch (in.op) {
        case Op::Match: return false;
        case Op::Rune:
        case Op::Set: out.push_back(pc); break;
        case Op::Split: todo.push_back(in.y); todo.push_back(in.x); break;
        case Op::Jmp: todo.push_back(in.x); break;
        case Op::Save:
        case Op::Assert: todo.push_back(pc + 1); break;
      }
    }
    return true;
  }

  bool accepts(uint32_t pc, char32_t r) const {
    const Inst& in = p_.insts[pc];
    return in.op == Op::Rune ? in.x == r : p_.sets[in.x].Has(r);
  }

  // The ASCII bytes and pairs of bytes that no match can start with.
  void findSkip() {
    std::vector<uint32_t> first;
    if (!firstConsumers(0, first)) {  // an empty match: every position is a start
      p_.pairs.fill(~uint64_t{0});
      p_.emptyStart = true;
      return;
    }
    std::array<bool, 128> starts{};
    for (uint32_t pc : first) {
      std::vector<uint32_t> second;
      bool any = !firstConsumers(pc + 1, second);
      for (char32_t a = 0; a < 128; ++a) {
        if (!accepts(pc, a)) continue;
        starts[a] = true;
        for (char32_t b = 0; b < 128; ++b) {
          bool ok = any;
          for (size_t k = 0; k < second.size() && !ok; ++k) ok = accepts(second[k], b);
          if (ok) p_.pairs[(a * 128 + b) >> 6] |= uint64_t{1} << ((a * 128 + b) & 63);
        }
      }
    }
    for (size_t b = 0; b < 128; ++b) p_.skip[b] = !starts[b];
  }

  // Adds to out the first bytes of the UTF-8 forms of the runes pc accepts; false when there
  // would be more than four, or when it accepts U+FFFD (an invalid byte, whatever its value).
  // The first byte of a rune's form grows with the rune, so a range gives a run of them.
  bool leadBytes(uint32_t pc, std::string& out) const {
    const Inst& in = p_.insts[pc];
    auto add = [&](char32_t lo, char32_t hi) {
      if (lo <= 0xFFFD && 0xFFFD <= hi) return false;
      unsigned a = static_cast<unsigned char>(base::EncodeRune(lo)[0]);
      unsigned b = static_cast<unsigned char>(base::EncodeRune(hi)[0]);
      for (unsigned c = a; c <= b; ++c) {
        if (c >= 0x80 && c < 0xC2) continue;
        if (out.find(static_cast<char>(c)) == std::string::npos) out += static_cast<char>(c);
        if (out.size() > 4) return false;
      }
      return true;
    };
    if (in.op == Op::Rune) return add(in.x, in.x);
    for (auto [lo, hi] : p_.sets[in.x].Ranges()) {
      if (!add(lo, hi)) return false;
    }
    return true;
  }

  // The bytes a match can start with and, when few, the bytes that can follow them.
  void findPrefilter() {
    std::vector<uint32_t> first;
    if (!firstConsumers(0, first)) return;
    std::string b0, b1;
    bool pairs = true;
    for (uint32_t pc : first) {
      if (!leadBytes(pc, b0)) return;
      const Inst& in = p_.insts[pc];
      // A rune of two bytes or more is followed by its second byte: only single runes are
      // followed that far, sets of them end the filter at one byte.
      if (in.op == Op::Rune && in.x >= 0x80) {
        char c = base::EncodeRune(in.x)[1];
        if (b1.find(c) == std::string::npos) b1 += c;
        continue;
      }
      if (in.op == Op::Set && !p_.sets[in.x].Ranges().empty() && p_.sets[in.x].Ranges().back().second >= 0x80) {
        // The few non-ASCII members of a folded letter (ſ, K) each add their second byte.
        for (auto [lo, hi] : p_.sets[in.x].Ranges()) {
          if (hi < 0x80) continue;
          if (hi - std::max<char32_t>(lo, 0x80) > 4) {
            pairs = false;
            break;
          }
          for (char32_t r = std::max<char32_t>(lo, 0x80); r <= hi; ++r) {
            char c = base::EncodeRune(r)[1];
            if (b1.find(c) == std::string::npos) b1 += c;
          }
        }
      }
      std::vector<uint32_t> next;
      if (!firstConsumers(pc + 1, next)) {
        pairs = false;
        continue;
      }
      for (uint32_t q : next) pairs = pairs && leadBytes(q, b1);
    }
    p_.prefilter.first = b0;
    if (pairs && b1.size() <= 4) p_.prefilter.second = b1;
    findLiteral();
  }

  // The bytes every match starts with: the runes that begin each match one after another,
  // while only one can come next.
  void findLiteral() {
    std::string lit;
    std::vector<uint32_t> next;
    for (uint32_t pc = 0; lit.size() < 32;) {
      next.clear();
      if (!firstConsumers(pc, next) || next.size() != 1) break;
      const Inst& in = p_.insts[next[0]];
      // U+FFFD also stands for an invalid byte of the text, whatever its value.
      if (in.op != Op::Rune || in.x == 0xFFFD) break;
      lit += base::EncodeRune(in.x);
      pc = next[0] + 1;
    }
    if (lit.size() < 2) return;
    size_t at = 1;
    for (size_t k = 2; k < lit.size(); ++k) {
      if (byteCommonness(lit[k]) <= byteCommonness(lit[at])) at = k;
    }
    p_.prefilter.lit = std::move(lit);
    p_.prefilter.pairAt = at;
  }

  // Roughly how common byte b is in prose and code: the literal's scan pairs its first byte
  // with its least common other, where fewer places stop it.
  static int byteCommonness(char b) {
    static constexpr std::string_view kOrder = "`~^@%!?|&$+<>#*[]:{}/-'\"\\;=)(_,.\n\t zqjxkvbywgpfmucdhlrsnioate";
    auto c = static_cast<unsigned char>(b);
    if (c >= 'A' && c <= 'Z') return 8;
    if (c >= '0' && c <= '9') return 10;
    size_t k = kOrder.find(b);
    return k == std::string_view::npos ? 0 : 4 + static_cast<int>(k);
  }

  // Splits the ASCII bytes by every set a rune is tested against.
  void findByteClasses() {
    std::array<uint8_t, 128>& cls = p_.byteClass;
    int n = 1;
    auto refine = [&](auto in) {
      std::array<int16_t, 256> to;
      to.fill(-1);
      int m = 0;
      for (char32_t b = 0; b < 128; ++b) {
        int k = cls[b] * 2 + (in(b) ? 1 : 0);
        if (to[static_cast<size_t>(k)] < 0) to[static_cast<size_t>(k)] = static_cast<int16_t>(m++);
        cls[b] = static_cast<uint8_t>(to[static_cast<size_t>(k)]);
      }
      n = m;
    };
    bool asserts = false;
    std::vector<bool> setDone(p_.sets.size());
    for (const Inst& in : p_.insts) {
      if (in.op == Op::Rune && in.x < 128) refine([&](char32_t b) { return b == in.x; });
      if (in.op == Op::Set && !setDone[in.x]) {
        setDone[in.x] = true;
        refine([&](char32_t b) { return p_.sets[in.x].Has(b); });
      }
      asserts = asserts || in.op == Op::Assert;
    }
    if (asserts) {
      refine([](char32_t b) { return b == '\n'; });
      refine([](char32_t b) { return IsWordRune(b); });
    }
    p_.numClasses = n;
  }

  bool tooBig() const { return static_cast<int64_t>(p_.insts.size()) > kMaxProgram; }
  static std::unexpected<base::Error> tooBigError() {
    return std::unexpected(base::Errorf("regex: pattern too large: more than {} instructions", kMaxProgram));
  }
  uint32_t pc() const { return static_cast<uint32_t>(p_.insts.size()); }
  uint32_t emit(Inst i) {
    p_.insts.push_back(i);
    return pc() - 1;
  }
  uint32_t split() { return emit({Op::Split}); }
  void patchSplit(uint32_t at, uint32_t first, uint32_t second) {
    p_.insts[at].x = first;
    p_.insts[at].y = second;
  }
  // A repetition's choice between another turn of its body and its exit.
  void patchChoice(uint32_t at, uint32_t body, uint32_t exit, bool greedy) {
    greedy ? patchSplit(at, body, exit) : patchSplit(at, exit, body);
  }

  base::Result<void> node(const Node& n) {
    // Checked as the program grows: a nested count must not build millions of
    // instructions before it is refused.
    if (tooBig()) return tooBigError();
    switch (n.kind) {
      case Node::Kind::Empty: return {};
      case Node::Kind::Rune: emit({Op::Rune, AssertKind::BeginText, n.rune, 0}); return {};
      case Node::Kind::Set: emit({Op::Set, AssertKind::BeginText, static_cast<uint32_t>(n.set), 0}); return {};
      case Node::Kind::Assert: emit({Op::Assert, n.assert, 0, 0}); return {};
      case Node::Kind::Concat:
        for (const Node& s : n.subs) TRY(node(s));
        return {};
      case Node::Kind::Capture: {
        uint32_t slot = static_cast<uint32_t>(2 * n.cap);
        emit({Op::Save, AssertKind::BeginText, slot, 0});
        TRY(node(n.subs[0]));
        emit({Op::Save, AssertKind::BeginText, slot + 1, 0});
        return {};
      }
      case Node::Kind::Alternate: {
        // Split L1, next; L1: a; Jmp end; next: Split L2, … ; last branch; end:
        std::vector<uint32_t> jumps;
        for (size_t i = 0; i + 1 < n.subs.size(); ++i) {
          uint32_t s = split();
          TRY(node(n.subs[i]));
          jumps.push_back(emit({Op::Jmp}));
          patchSplit(s, s + 1, pc());
        }
        TRY(node(n.subs.back()));
        for (uint32_t j : jumps) p_.insts[j].x = pc();
        return {};
      }
      case Node::Kind::Repeat: return repeat(n);
    }
    return {};
  }

  // x{n,m}: n copies, then x* for no bound, else m−n nested options (x(x(x)?)?)?.
  base::Result<void> repeat(const Node& n) {
    const Node& sub = n.subs[0];
    for (int i = 0; i < n.min; ++i) {
      // x+ as one copy and a loop back to it.
      if (n.max == -1 && i == n.min - 1) {
        uint32_t top = pc();
        TRY(node(sub));
        uint32_t s = split();
        patchChoice(s, top, s + 1, n.greedy);
        return {};
      }
      TRY(node(sub));
    }
    if (n.max == -1) {
      // x* as (x+)?: a body that matches empty still gets to set its groups once, where a
      // loop back to the first split would find it already visited.
      uint32_t s = split();
      uint32_t top = pc();
      TRY(node(sub));
      uint32_t back = split();
      patchChoice(back, top, back + 1, n.greedy);
      patchChoice(s, top, pc(), n.greedy);
      return {};
    }
    std::vector<uint32_t> splits;
    for (int i = n.min; i < n.max; ++i) {
      splits.push_back(split());
      TRY(node(sub));
    }
    for (uint32_t s : splits) patchChoice(s, s + 1, pc(), n.greedy);
    return {};
  }
};

}  // namespace

base::Result<Prog> CompileTree(Tree t) { return compiler().run(std::move(t)); }

namespace {

AssertKind mirrored(AssertKind k) {
  switch (k) {
    case AssertKind::BeginText: return AssertKind::EndText;
    case AssertKind::EndText: return AssertKind::BeginText;
    case AssertKind::BeginLine: return AssertKind::EndLine;
    case AssertKind::EndLine: return AssertKind::BeginLine;
    default: return k;
  }
}

Node reversed(const Node& n) {
  if (n.kind == Node::Kind::Capture) return reversed(n.subs[0]);
  Node r;
  r.kind = n.kind, r.rune = n.rune, r.set = n.set, r.assert = n.assert;
  r.min = n.min, r.max = n.max, r.greedy = n.greedy, r.cap = n.cap, r.product = n.product;
  r.subs.reserve(n.subs.size());
  for (const Node& s : n.subs) r.subs.push_back(reversed(s));
  if (n.kind == Node::Kind::Concat) std::reverse(r.subs.begin(), r.subs.end());
  if (n.kind == Node::Kind::Assert) r.assert = mirrored(n.assert);
  return r;
}

}  // namespace

Tree Reversed(const Tree& t) { return {reversed(t.root), t.sets, t.names}; }

}  // namespace vexo::regex::detail
