// CFF outlines: the table's indexes and dictionaries, and a Type 2 charstring interpreter with
// local and global subroutines. Hints are read past and ignored. The interpreter keeps to the
// format's limits (argument stack, call depth) and to a budget of operations, so crafted code
// stops with an error instead of looping.
#include <cmath>
#include <string>

#include "vexo/internal/texmath/internal.h"

namespace vexo::texmath::detail {

using base::Errorf;
using base::Fail;

namespace {

// An INDEX: the items and where the bytes after it begin.
struct Index {
  // Views into the table's bytes, not copies, so the table must outlive them.
  std::vector<std::string_view> Items;
  size_t End = 0;
};

// Reads the INDEX at offset at: a 16-bit count, an offset size, count + 1 offsets, then the data.
// An empty one is the count alone, two bytes long, with no offset size after it.
Result<Index> readIndex(Span s, size_t at) {
  Index ix;
  uint16_t count = s.U16(at);
  if (count == 0) {
    ix.End = at + 2;
    if (s.Bad()) return Fail(Errorf("index truncated"));
    return ix;
  }
  int offSize = s.U8(at + 2);
  if (offSize < 1 || offSize > 4) return Fail(Errorf("bad index offset size {}", offSize));
  size_t offs = at + 3;
  if (!s.Has(offs, (size_t{count} + 1) * offSize)) return Fail(Errorf("index truncated"));
  // Offsets count from 1, so base is the byte before the data. With at = 0, two items and one-byte
  // offsets 1, 4, 6, base is 5: the items take bytes 6 to 8 and 9 to 10, and End is 11.
  size_t base = offs + (size_t{count} + 1) * offSize - 1;
  uint32_t prev = s.UN(offs, offSize);
  if (prev != 1) return Fail(Errorf("index does not start at 1"));
  for (size_t i = 1; i <= count; ++i) {
    uint32_t next = s.UN(offs + i * offSize, offSize);
    // Keeps next - prev from wrapping around; equal offsets are allowed and give an empty item.
    if (next < prev) return Fail(Errorf("index offsets go backwards"));
    Span item = s.Cut(base + prev, next - prev);
    if (s.Bad()) return Fail(Errorf("index item {} lies outside the table", i - 1));
    ix.Items.push_back(item.Bytes());
    prev = next;
  }
  ix.End = base + prev;
  return ix;
}

// The operands of each operator of a DICT; two-byte operators are 1200 + their second byte.
using Dict = std::unordered_map<int, std::vector<double>>;

// Operands come before their operator in a DICT, so numbers gather in ops until an operator byte
// takes them all. An operator given twice keeps its last operands, and numbers after the last
// operator are dropped.
Result<Dict> readDict(std::string_view bytes) {
  Dict d;
  std::vector<double> ops;
  bool bad = false;
  Span s(bytes, &bad);
  size_t i = 0;
  while (i < s.Size()) {
    uint8_t b = s.U8(i);
    if (b <= 21) {
      int op = b;
      ++i;
      // The escape byte 12 takes a second byte: 12 30 becomes key 1230, clear of the one-byte
      // operators 0 to 21.
      if (b == 12) op = 1200 + s.U8(i++);
      d[op] = std::move(ops);
      ops.clear();
    } else if (b == 28) {
      ops.push_back(s.I16(i + 1)), i += 3;
    } else if (b == 29) {
      ops.push_back(static_cast<int32_t>(s.U32(i + 1))), i += 5;
    } else if (b == 30) {
      // A real number in nibbles; only its extent matters here.
      ++i;
      while (i < s.Size() && (s.U8(i) & 0x0F) != 0x0F && (s.U8(i) >> 4) != 0x0F) ++i;
      ++i;
      // The placeholder keeps later operands at their right positions.
      ops.push_back(0);
    } else if (b >= 32 && b <= 246) {
      ops.push_back(b - 139), ++i;
    } else if (b >= 247 && b <= 250) {
      // Two-byte numbers carry on where the one-byte range of -107 to 107 stops: 247 0 is 108 and
      // 250 255 is 1131. The next branch mirrors this for -108 to -1131.
      ops.push_back((b - 247) * 256 + s.U8(i + 1) + 108), i += 2;
    } else if (b >= 251 && b <= 254) {
      ops.push_back(-(b - 251) * 256 - s.U8(i + 1) - 108), i += 2;
    } else {
      return Fail(Errorf("bad dict byte {}", b));
    }
    if (ops.size() > 48) return Fail(Errorf("dict operands overflow"));
  }
  if (bad) return Fail(Errorf("dict truncated"));
  return d;
}

// An operand that must be a whole offset or size within the table.
Result<size_t> dictOffset(const Dict& d, int op, size_t which, size_t limit) {
  auto it = d.find(op);
  if (it == d.end() || it->second.size() <= which) return Fail(Errorf("dict lacks operator {}", op));
  double v = it->second[which];
  // Tested as a double before the cast, since converting a negative or too large value to size_t
  // is undefined. The limit itself passes, so whoever reads at the offset still has to check the
  // bounds.
  if (!(v >= 0 && v <= double(limit))) return Fail(Errorf("dict offset {} out of range", v));
  return static_cast<size_t>(v);
}

// The local subroutines of a Private DICT given as (size, offset) in the top or a font dict.
Result<std::vector<std::string_view>> readPrivate(Span table, const Dict& top) {
  if (!top.contains(18)) return std::vector<std::string_view>{};
  size_t size = TRY(dictOffset(top, 18, 0, table.Size()));
  size_t off = TRY(dictOffset(top, 18, 1, table.Size()));
  Span priv = table.Cut(off, size);
  if (table.Bad()) return Fail(Errorf("private dict outside the table"));
  Dict pd = TRY(readDict(priv.Bytes()));
  if (!pd.contains(19)) return std::vector<std::string_view>{};
  // The subroutine offset counts from the start of the Private DICT, not of the table. Limiting it
  // to table.Size() - off keeps off + subrs within the table.
  size_t subrs = TRY(dictOffset(pd, 19, 0, table.Size() - off));
  return TRY(readIndex(table, off + subrs)).Items;
}

// Follows the header to four adjacent indexes (names, top dicts, strings, global subroutines),
// then takes the top dict's offsets to the rest. The result holds views into the table. Reads that
// go unchecked here are caught by readCff through the flag given to the Span.
Result<CffData> readCffTables(Span s) {
  CffData c;
  c.Table = s.Bytes();
  if (s.U8(0) != 1) return Fail(Errorf("unknown version {}", s.U8(0)));
  Index names = TRY(readIndex(s, s.U8(2)));
  Index tops = TRY(readIndex(s, names.End));
  if (tops.Items.size() != 1) return Fail(Errorf("{} fonts in one table", tops.Items.size()));
  // Read only for its End, where the global subroutines begin.
  Index strings = TRY(readIndex(s, tops.End));
  c.GlobalSubrs = TRY(readIndex(s, strings.End)).Items;
  Dict top = TRY(readDict(tops.Items[0]));
  // Without this operator the charstring type defaults to 2, so only an explicit other value is
  // refused.
  if (top.contains(1206) && (top[1206].empty() || top[1206][0] != 2)) {
    return Fail(Errorf("charstrings are not of type 2"));
  }
  c.CharStrings = TRY(readIndex(s, TRY(dictOffset(top, 17, 0, s.Size())))).Items;
  if (!top.contains(1230)) {
    // A font that is not CID-keyed has one subroutine list and leaves FDOfGlyph empty;
    // runCharString takes list 0 for it.
    c.LocalSubrs.push_back(TRY(readPrivate(s, top)));
    return c;
  }
  // A CID-keyed font: a dict per group of glyphs, chosen by FDSelect. Dicts may share their
  // subroutines; what they list together is bounded by the size of the table, as in any honest
  // font, so a crafted one cannot blow up in memory.
  size_t budget = s.Size();
  for (std::string_view fd : TRY(readIndex(s, TRY(dictOffset(top, 1236, 0, s.Size())))).Items) {
    c.LocalSubrs.push_back(TRY(readPrivate(s, TRY(readDict(fd)))));
    if (c.LocalSubrs.back().size() > budget) return Fail(Errorf("font dicts list too many subroutines"));
    budget -= c.LocalSubrs.back().size();
  }
  Span sel = s.From(TRY(dictOffset(top, 1237, 0, s.Size())));
  size_t n = c.CharStrings.size();
  uint8_t format = sel.U8(0);
  if (format == 0) {
    if (!sel.Has(1, n)) return Fail(Errorf("fd select truncated"));
    // Format 0 stores one dict number per glyph.
    for (size_t g = 0; g < n; ++g) c.FDOfGlyph.push_back(sel.U8(1 + g));
  } else if (format == 3) {
    uint16_t ranges = sel.U16(1);
    if (!sel.Has(3, size_t{ranges} * 3 + 2)) return Fail(Errorf("fd select truncated"));
    for (uint16_t r = 0; r < ranges; ++r) {
      // A range is three bytes, its first glyph and its dict, and ends where the next one starts;
      // the 2 extra bytes checked above are the end mark after the last. Firsts 0 and 10 with end
      // mark 25 give glyphs 0 to 9 and 10 to 24.
      size_t first = sel.U16(3 + size_t{r} * 3), next = sel.U16(6 + size_t{r} * 3);
      uint8_t fd = sel.U8(5 + size_t{r} * 3);
      // Each range must start at the glyph where the last one stopped, which rules out gaps and
      // overlaps.
      if (first != c.FDOfGlyph.size() || next < first) return Fail(Errorf("bad fd select range"));
      // Capping at n bounds the memory and, as the size never exceeds n or next, the resize never
      // shrinks the list.
      c.FDOfGlyph.resize(std::min(next, n), fd);
    }
    if (c.FDOfGlyph.size() != n) return Fail(Errorf("fd select misses glyphs"));
  } else {
    return Fail(Errorf("unknown fd select format {}", format));
  }
  // runCharString indexes LocalSubrs with these values without checking them again.
  for (uint8_t fd : c.FDOfGlyph) {
    if (fd >= c.LocalSubrs.size()) return Fail(Errorf("fd select names dict {}", fd));
  }
  return c;
}

// Calls store the subroutine number minus this bias, so that small lists can use short operands.
// With 200 subroutines the bias is 107: operand -107 calls number 0 and 92 calls number 199.
int subrBias(size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

constexpr int kMaxStack = 48;
// The glyph's own code runs at depth 0, so ten nested calls pass and the eleventh fails.
constexpr int kMaxCallDepth = 10;
// Counts operands as well as operators, over the whole run including subroutines. The depth limit
// alone would not do: subroutines that each call the next many times multiply the work at every
// level.
constexpr int kOpBudget = 1 << 20;

// One run of a charstring: the argument stack, the pen and the outline drawn so far.
class Interpreter {
 public:
  // Keeps references only, so cff and local must outlive the interpreter.
  Interpreter(const CffData& cff, const std::vector<std::string_view>& local) : cff_(cff), local_(local) {}

  // Good for one run: the pen, the counters and ended_ are not reset, and the outline is moved
  // out.
  Result<Outline> Run(std::string_view code) {
    TRY(exec(code, 0));
    if (!ended_) return Fail(Errorf("charstring without endchar"));
    // moveTo drops an empty contour when another follows; this drops one at the very end.
    if (!out_.empty() && out_.back().Kind == PathCmd::Move) out_.pop_back();
    return std::move(out_);
  }

 private:
  Result<void> push(double v) {
    if (n_ >= kMaxStack) return Fail(Errorf("argument stack overflow"));
    stack_[n_++] = v;
    return {};
  }
  Result<void> need(int k) {
    if (n_ < k) return Fail(Errorf("argument stack underflow"));
    return {};
  }
  // The width argument, when the first stack-clearing operator carries one.
  void width(bool extra) {
    // The width sits below the real operands, so removing it shifts the others down. For rmoveto,
    // 500 10 20 becomes 10 20. Only the first call can remove anything; later surplus operands are
    // left alone.
    if (!widthDone_ && extra) {
      for (int i = 1; i < n_; ++i) stack_[i - 1] = stack_[i];
      --n_;
    }
    widthDone_ = true;
  }
  void moveTo(double dx, double dy) {
    x_ += dx, y_ += dy;
    // A contour with nothing drawn is dropped.
    if (!out_.empty() && out_.back().Kind == PathCmd::Move) out_.pop_back();
    out_.push_back({PathCmd::Move, 0, 0, 0, 0, x_, y_});
    open_ = true;
  }
  Result<void> lineTo(double dx, double dy) {
    if (!open_) return Fail(Errorf("drawing before a move"));
    if (dx == 0 && dy == 0) return {};  // draws nothing
    x_ += dx, y_ += dy;
    out_.push_back({PathCmd::Line, 0, 0, 0, 0, x_, y_});
    return {};
  }
  Result<void> curveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
    if (!open_) return Fail(Errorf("drawing before a move"));
    // Each control point is relative to the one before it, not to the pen's start.
    double x1 = x_ + dx1, y1 = y_ + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
    x_ = x2 + dx3, y_ = y2 + dy3;
    out_.push_back({PathCmd::Cubic, x1, y1, x2, y2, x_, y_});
    return {};
  }
  void stems() {
    // Stems come in pairs, so an odd count means that a width comes first.
    width(n_ % 2 == 1);
    stems_ += n_ / 2;
    n_ = 0;
  }
  // hvcurveto and vhcurveto: curves that alternate between starting horizontally and
  // vertically.
  Result<void> alternating(bool horizontal) {
    int i = 0;
    while (n_ - i >= 4) {
      // Only the last curve may carry a fifth operand, the otherwise zero part of its end tangent.
      // With 9 operands the first curve takes 4 and the second takes 5.
      bool last = n_ - i < 8;
      double extra = last && n_ - i == 5 ? stack_[i + 4] : 0;
      if (horizontal) {
        TRY(curveTo(stack_[i], 0, stack_[i + 1], stack_[i + 2], extra, stack_[i + 3]));
      } else {
        TRY(curveTo(0, stack_[i], stack_[i + 1], stack_[i + 2], stack_[i + 3], extra));
      }
      i += 4;
      horizontal = !horizontal;
    }
    if (n_ - i > 1) return Fail(Errorf("bad curve arguments"));
    if (n_ - i == 1 && n_ % 4 != 1) return Fail(Errorf("bad curve arguments"));
    n_ = 0;
    return {};
  }

  // Runs one piece of code, the glyph's or a subroutine's, on the shared stack and pen. Each level
  // has its own position and truncation flag.
  Result<void> exec(std::string_view code, int depth) {
    if (depth > kMaxCallDepth) return Fail(Errorf("subroutines nested too deep"));
    bool bad = false;
    Span s(code, &bad);
    size_t i = 0;
    while (i < s.Size()) {
      if (++ops_ > kOpBudget) return Fail(Errorf("charstring runs too long"));
      uint8_t b = s.U8(i++);
      if (b == 28) {
        TRY(push(s.I16(i))), i += 2;
      } else if (b >= 32 && b <= 246) {
        TRY(push(b - 139));
      } else if (b >= 247 && b <= 250) {
        TRY(push((b - 247) * 256 + s.U8(i) + 108)), ++i;
      } else if (b >= 251 && b <= 254) {
        TRY(push(-(b - 251) * 256 - s.U8(i) - 108)), ++i;
      } else if (b == 255) {
        // A 32-bit fixed-point number with 16 fraction bits: 0x00018000 is 1.5.
        TRY(push(static_cast<int32_t>(s.U32(i)) / 65536.0)), i += 4;
      } else {
        int op = b == 12 ? 1200 + s.U8(i++) : b;
        if (bad) break;
        bool returned = false;
        TRY(apply(op, s, i, depth, returned));
        // returned ends this level only, while ended_ is a member and so also stops every caller
        // on the way out.
        if (ended_ || returned) return {};
      }
      if (bad) break;
    }
    if (bad) return Fail(Errorf("charstring truncated"));
    // A subroutine may end without return; the top-level code must end with endchar.
    return {};
  }

  Result<void> call(const std::vector<std::string_view>& subrs, int depth) {
    TRY(need(1));
    // Only the subroutine number is popped; operands below it stay on the stack for the subroutine
    // to use.
    double v = stack_[--n_] + subrBias(subrs.size());
    // The operand may be a fixed-point fraction, so whole numbers are checked for before the cast
    // to an index.
    if (!(v >= 0 && v < double(subrs.size())) || v != std::floor(v)) {
      return Fail(Errorf("call of a missing subroutine"));
    }
    return exec(subrs[static_cast<size_t>(v)], depth + 1);
  }

  // Carries out one operator. Path operators break out of the switch to clear the stack at the
  // end. Cases that return directly see to the stack themselves, and calls and returns must leave
  // it as it is, since operands pass through them. i is a reference because hint masks move it
  // past their own bytes.
  Result<void> apply(int op, Span s, size_t& i, int depth, bool& returned) {
    double* a = stack_;
    switch (op) {
      case 1: case 3: case 18: case 23:  // hstem vstem hstemhm vstemhm
        stems();
        return {};
      case 19: case 20: {  // hintmask cntrmask: stems given just before count as vstems
        if (n_ > 0) stems();
        // Even with no operands this settles the width question, so a later move cannot mistake an
        // operand for a width.
        width(false);
        // One mask bit per stem, rounded up to bytes: 9 stems take 2. The count must be exact, or
        // mask bytes would be run as operators.
        i += (size_t(stems_) + 7) / 8;
        if (i > s.Size()) return Fail(Errorf("hint mask truncated"));
        return {};
      }
      case 21:  // rmoveto
        width(n_ > 2);
        TRY(need(2));
        moveTo(a[0], a[1]);
        break;
      case 22:  // hmoveto
        width(n_ > 1);
        TRY(need(1));
        moveTo(a[0], 0);
        break;
      case 4:  // vmoveto
        width(n_ > 1);
        TRY(need(1));
        moveTo(0, a[0]);
        break;
      case 5:  // rlineto
        if (n_ < 2 || n_ % 2) return Fail(Errorf("bad rlineto arguments"));
        for (int k = 0; k < n_; k += 2) TRY(lineTo(a[k], a[k + 1]));
        break;
      case 6: case 7: {  // hlineto vlineto
        TRY(need(1));
        bool h = op == 6;
        // Directions alternate: for hlineto, 10 20 30 draws 10 across, 20 up and 30 across.
        for (int k = 0; k < n_; ++k, h = !h) TRY(h ? lineTo(a[k], 0) : lineTo(0, a[k]));
        break;
      }
      case 8:  // rrcurveto
        if (n_ < 6 || n_ % 6) return Fail(Errorf("bad rrcurveto arguments"));
        for (int k = 0; k < n_; k += 6) TRY(curveTo(a[k], a[k + 1], a[k + 2], a[k + 3], a[k + 4], a[k + 5]));
        break;
      case 24:  // rcurveline
        if (n_ < 8 || (n_ - 2) % 6) return Fail(Errorf("bad rcurveline arguments"));
        for (int k = 0; k < n_ - 2; k += 6) TRY(curveTo(a[k], a[k + 1], a[k + 2], a[k + 3], a[k + 4], a[k + 5]));
        TRY(lineTo(a[n_ - 2], a[n_ - 1]));
        break;
      case 25:  // rlinecurve
        if (n_ < 8 || (n_ - 6) % 2) return Fail(Errorf("bad rlinecurve arguments"));
        for (int k = 0; k < n_ - 6; k += 2) TRY(lineTo(a[k], a[k + 1]));
        TRY(curveTo(a[n_ - 6], a[n_ - 5], a[n_ - 4], a[n_ - 3], a[n_ - 2], a[n_ - 1]));
        break;
      case 26: case 27: {  // vvcurveto hhcurveto
        // A remainder of 1 is a leading operand that bends the start of the first curve only. With
        // 9 operands k starts at 1, and the curves read from a[1] and a[5].
        int k = n_ % 4;
        if (n_ < 4 || (k != 0 && k != 1)) return Fail(Errorf("bad curve arguments"));
        double first = k ? a[0] : 0;
        for (; k < n_; k += 4) {
          if (op == 26) {
            TRY(curveTo(first, a[k], a[k + 1], a[k + 2], 0, a[k + 3]));
          } else {
            TRY(curveTo(a[k], first, a[k + 1], a[k + 2], a[k + 3], 0));
          }
          first = 0;
        }
        break;
      }
      case 30: case 31:  // vhcurveto hvcurveto
        if (n_ < 4) return Fail(Errorf("bad curve arguments"));
        return alternating(op == 31);
      case 1235:  // flex
        // The thirteenth operand, the flex depth, is not used: both curves are always drawn.
        if (n_ != 13) return Fail(Errorf("bad flex arguments"));
        TRY(curveTo(a[0], a[1], a[2], a[3], a[4], a[5]));
        TRY(curveTo(a[6], a[7], a[8], a[9], a[10], a[11]));
        break;
      case 1234: {  // hflex
        if (n_ != 7) return Fail(Errorf("bad hflex arguments"));
        double y0 = y_;
        TRY(curveTo(a[0], 0, a[1], a[2], a[3], 0));
        // y_ has moved by a[2] in the first curve, so y0 - y_ takes the second one back to the
        // starting height.
        TRY(curveTo(a[4], 0, a[5], y0 - y_, a[6], 0));
        break;
      }
      case 1236: {  // hflex1
        if (n_ != 9) return Fail(Errorf("bad hflex1 arguments"));
        double y0 = y_;
        TRY(curveTo(a[0], a[1], a[2], a[3], a[4], 0));
        // a[7] has not reached y_ yet when the arguments are evaluated, so it is added here to
        // make the curve end at y0.
        TRY(curveTo(a[5], 0, a[6], a[7], a[8], y0 - (y_ + a[7])));
        break;
      }
      case 1237: {  // flex1: the last point moves along the larger of the two extents
        if (n_ != 11) return Fail(Errorf("bad flex1 arguments"));
        // The sums cover the first five points. The sixth gives one coordinate in a[10], and the
        // other returns to its starting value; equal extents count as vertical.
        double dx = a[0] + a[2] + a[4] + a[6] + a[8], dy = a[1] + a[3] + a[5] + a[7] + a[9];
        TRY(curveTo(a[0], a[1], a[2], a[3], a[4], a[5]));
        if (std::abs(dx) > std::abs(dy)) {
          TRY(curveTo(a[6], a[7], a[8], a[9], a[10], -dy));
        } else {
          TRY(curveTo(a[6], a[7], a[8], a[9], -dx, a[10]));
        }
        break;
      }
      case 14:  // endchar
        // One operand is a lone width and five are a width with the four of an accented character,
        // so four left over mean an accent.
        width(n_ == 1 || n_ == 5);
        if (n_ != 0) return Fail(Errorf("accented endchar is not supported"));
        ended_ = true;
        return {};
      case 10:  // callsubr
        return call(local_, depth);
      case 29:  // callgsubr
        return call(cff_.GlobalSubrs, depth);
      case 11:  // return
        if (depth == 0) return Fail(Errorf("return outside a subroutine"));
        returned = true;
        return {};
      default:
        return Fail(Errorf("unsupported charstring operator {}", op));
    }
    n_ = 0;
    return {};
  }

  const CffData& cff_;
  const std::vector<std::string_view>& local_;
  double stack_[kMaxStack] = {};
  int n_ = 0;
  int stems_ = 0;
  int ops_ = 0;
  bool widthDone_ = false;
  bool open_ = false;
  bool ended_ = false;
  double x_ = 0, y_ = 0;
  Outline out_;
};

}  // namespace

// Adds the table's name to errors from the steps inside, then checks the flag for reads past the
// end that no step noticed. The caller must keep the table's bytes alive as long as the result.
Result<CffData> readCff(std::string_view table) {
  bool bad = false;
  auto c = readCffTables(Span(table, &bad));
  if (!c) return Fail(base::Wrap(c.error(), "texmath: CFF"));
  if (bad) return Fail(Errorf("texmath: CFF: truncated"));
  return c;
}

Result<Outline> runCharString(const CffData& cff, GlyphID g) {
  if (g >= cff.CharStrings.size()) return Fail(Errorf("no glyph {}", g));
  // Needs data from readCff, which has made sure that FDOfGlyph is either empty or has a valid
  // entry for every glyph.
  size_t fd = cff.FDOfGlyph.empty() ? 0 : cff.FDOfGlyph[g];
  Interpreter in(cff, cff.LocalSubrs[fd]);
  return in.Run(cff.CharStrings[g]);
}

}  // namespace vexo::texmath::detail
