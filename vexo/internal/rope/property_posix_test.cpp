// Property tests of the rope and the buffer against a plain string. Generated texts mix ASCII,
// newlines, two-, three- and four-byte code points and invalid bytes, and are long enough to
// span many leaves.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vexo/base/utf8.h"
#include "vexo/internal/rope/check_test.h"
#include "vexo/internal/rope/text.h"
#include "vexo/internal/rope/text_buffer.h"

namespace vexo::rope {
namespace {

// The plain-string model: where every rune starts, in bytes and in units.
struct Model {
  std::string s;
  std::vector<int64_t> runeByte;  // one per rune, plus the end
  // Runs parallel to runeByte, so one index gives a rune's place in both counts.
  std::vector<int64_t> runeUnit;

  // Decodes the text once to fill both tables. For "a", "\xE2\x82\xAC" and "\xF0\x9F\x98\x80" in a
  // row, runeByte becomes 0, 1, 4, 8 and runeUnit 0, 1, 2, 4.
  explicit Model(std::string text) : s(std::move(text)) {
    int64_t unit = 0;
    for (size_t i = 0; i < s.size();) {
      base::DecodedRune d = base::DecodeRune(std::string_view(s).substr(i));
      runeByte.push_back(static_cast<int64_t>(i));
      runeUnit.push_back(unit);
      // Code points above 0xFFFF take two UTF-16 units, a surrogate pair.
      unit += d.rune > 0xFFFF ? 2 : 1;
      i += static_cast<size_t>(d.size);
    }
    // The end entry is there for an empty text too, so back() is always valid and runes() is then
    // 0.
    runeByte.push_back(static_cast<int64_t>(s.size()));
    runeUnit.push_back(unit);
  }
  int64_t runes() const { return static_cast<int64_t>(runeByte.size()) - 1; }
  Summary summary() const {
    return {static_cast<int64_t>(s.size()), runes(), runeUnit.back(),
            static_cast<int64_t>(std::count(s.begin(), s.end(), '\n'))};
  }
  bool boundary(int64_t byte) const {
    return std::binary_search(runeByte.begin(), runeByte.end(), byte);
  }
  // The rune index at a byte offset on a boundary (or the rune holding it).
  int64_t runeOfByte(int64_t byte) const {
    return std::upper_bound(runeByte.begin(), runeByte.end(), byte) - runeByte.begin() - 1;
  }
  // The runes that fit wholly in u units.
  int64_t runeOfUnit(int64_t u) const {
    // An offset inside a surrogate pair falls back to the start of its rune. With runeUnit 0, 1,
    // 2, 4, u = 3 finds the entry 4 at index 3 and gives rune 2.
    return std::upper_bound(runeUnit.begin(), runeUnit.end(), u) - runeUnit.begin() - 1;
  }
  std::vector<std::string> lines() const {
    // Starts with one empty line, so "a\n" gives "a" and "", always one line more than there are
    // newlines. A "\r" stays in its line.
    std::vector<std::string> out(1);
    for (char c : s) {
      if (c == '\n') {
        out.emplace_back();
      } else {
        out.back() += c;
      }
    }
    return out;
  }
};

rc::Gen<std::string> genPiece() {
  // Pieces can combine once joined: "\xF0\x9F" followed by two "\x80" is one valid code point.
  // "\xED\xA0\x80", an encoded surrogate, counts as three runes of one byte.
  return rc::gen::element<std::string>("a", "b", "z", " ", "\n", "\r\n", "\xC3\xA9", "\xE2\x82\xAC",
                                       "\xF0\x9F\x98\x80", "\xF0\x90\x8D\x88", "\xFF", "\x80",
                                       "\xF0\x9F", "\xED\xA0\x80", "lorem ipsum dolor\n");
}

rc::Gen<std::string> genFragment() {
  return rc::gen::map(rc::gen::container<std::vector<std::string>>(genPiece()),
                      [](const std::vector<std::string>& pieces) {
                        std::string s;
                        for (const auto& p : pieces) s += p;
                        return s;
                      });
}

// Texts from empty to several leaves: a fragment repeated.
rc::Gen<std::string> genText() {
  // The fragment is repeated 1 to 399 times; an empty fragment still gives the empty text.
  return rc::gen::map(rc::gen::pair(genFragment(), rc::gen::inRange(1, 400)),
                      [](const std::pair<std::string, int>& p) {
                        std::string s;
                        for (int i = 0; i < p.second; ++i) s += p.first;
                        return s;
                      });
}

// Every subtree's summary against the model of the bytes it covers; the node rules.
void checkAgainstModel(const NodePtr& n, const Model& m) {
  // The structure is checked first, since the walk below trusts each node's children and byte
  // counts.
  RC_ASSERT(CheckRope(n) == "");
  RC_ASSERT(TextOf(n).String() == m.s);
  RC_ASSERT(Sum(n) == m.summary());
  std::vector<std::pair<const Node*, int64_t>> stack;
  if (n) stack.push_back({n.get(), 0});
  while (!stack.empty()) {
    auto [node, off] = stack.back();
    stack.pop_back();
    // The node's bytes are decoded on their own, without their neighbours, just as its summary has
    // to count them.
    Model part(m.s.substr(static_cast<size_t>(off), static_cast<size_t>(node->sum.Bytes)));
    RC_ASSERT(node->sum == part.summary());
    if (!node->Leaf()) {
      stack.push_back({node->left.get(), off});
      stack.push_back({node->right.get(), off + node->left->sum.Bytes});
    }
  }
}

// Whether an edit that put s at byte `at` keeps the seams on rune boundaries of the result:
// a rope counts the stray bytes of each side on their own, the model would join them.
bool seamsHold(const Model& after, int64_t at, size_t inserted) {
  // Both ends of the inserted bytes must begin a rune, or be the end, in the result. Inserting
  // "\xA9" after "\xC3" makes one rune with starts 0 and 2; byte 1 is no boundary, so the edit is
  // skipped.
  return after.boundary(at) && after.boundary(at + static_cast<int64_t>(inserted));
}

RC_GTEST_PROP(RopeProperty, BuildMatchesTheModel, ()) {
  Model m(*genText());
  NodePtr n = Build(m.s);
  checkAgainstModel(n, m);
  // Leaves from Build are full except the last, and never cut inside a code point.
  int64_t off = 0;
  TextOf(n).Chunks(0, m.s.size(), [&](std::string_view leafText) {
    off += static_cast<int64_t>(leafText.size());
    // off already includes this leaf, so only the last leaf reaches the full size and may be
    // shorter.
    if (off < static_cast<int64_t>(m.s.size())) RC_ASSERT(leafText.size() >= 4096u);
    RC_ASSERT(m.boundary(off));
    return true;
  });
}

RC_GTEST_PROP(RopeProperty, EditsMatchTheModel, ()) {
  Model m(*genText());
  Text t = BuildText(m.s);
  // Kept through all the edits: the last assertion checks that none of them changed the nodes it
  // shares with later texts.
  const Text first = t;
  const std::string firstText = m.s;
  int steps = *rc::gen::inRange(1, 12);
  for (int i = 0; i < steps; ++i) {
    std::string ins = *genFragment();
    bool runes = *rc::gen::arbitrary<bool>();
    // Offsets may lie up to 5 before the start and 4 past the end, so that clamping is tested as
    // well.
    int64_t a = *rc::gen::inRange<int64_t>(-5, (runes ? m.runes() : static_cast<int64_t>(m.s.size())) + 5);
    int64_t b = *rc::gen::inRange<int64_t>(-5, (runes ? m.runes() : static_cast<int64_t>(m.s.size())) + 5);
    int64_t lo, hi;
    if (runes) {
      // Rune ranges may be given in either order, byte ranges may not: from 7 to 3, the rune edit
      // replaces runes 3 to 7, while the byte edit below removes nothing and inserts at 7.
      lo = m.runeByte[static_cast<size_t>(std::clamp<int64_t>(std::min(a, b), 0, m.runes()))];
      hi = m.runeByte[static_cast<size_t>(std::clamp<int64_t>(std::max(a, b), 0, m.runes()))];
    } else {
      int64_t size = static_cast<int64_t>(m.s.size());
      lo = std::clamp<int64_t>(a, 0, size);
      hi = std::max(lo, std::clamp<int64_t>(b, 0, size));  // reversed: insert only
      if (!m.boundary(lo) || !m.boundary(hi)) continue;  // callers keep bytes on boundaries
    }
    std::string s = m.s.substr(0, static_cast<size_t>(lo)) + ins + m.s.substr(static_cast<size_t>(hi));
    Model next(s);
    // Skipped steps leave before t or m changes, so the two stay in step.
    if (!seamsHold(next, lo, ins.size())) continue;
    t = runes ? TextOf(Replace(t.Root(), a, b, ins)) : t.Replace(a, b, ins);
    m = std::move(next);
    checkAgainstModel(t.Root(), m);
  }
  RC_ASSERT(first.String() == firstText);
}

// Many edits at once against the same edits one by one on a plain string: sorted ranges on
// rune boundaries, insertions among them (some at one place), deletions across leaves; the
// bytes the edits remove, read in one walk, against the string's. Or ranges anywhere, inside
// runes too, and texts that start or end inside one: a leaf rebuilt by several edits counts
// only what they removed and inserted when every seam is at a rune start, and its counts must
// still be those of its bytes.
RC_GTEST_PROP(RopeProperty, ReplaceManyMatchesTheModel, ()) {
  Model m(*genText());
  Text t = BuildText(m.s);
  int64_t size = static_cast<int64_t>(m.s.size());
  bool inside = *rc::gen::arbitrary<bool>();
  auto cuts = *rc::gen::container<std::vector<int64_t>>(rc::gen::inRange<int64_t>(0, size + 1));
  // Moves each cut back to the start of its rune. Byte 0 is always a boundary, so the loop ends
  // there at the latest.
  for (int64_t& c : cuts) {
    while (!inside && !m.boundary(c)) c--;
  }
  // Sorted after the move: LinesOf searches the offsets in order, and neighbouring pairs then make
  // ranges that do not overlap.
  std::sort(cuts.begin(), cuts.end());
  std::vector<int64_t> lines(cuts.size());
  t.LinesOf(cuts, lines);
  for (size_t i = 0; i < cuts.size(); i++) RC_ASSERT(lines[i] == t.LineOf(cuts[i]));
  std::vector<std::string> texts;
  std::vector<Splice> edits;
  // Reserved up front so that growth never moves the strings while edits is being filled; at most
  // half as many as cuts are added.
  texts.reserve(cuts.size());
  // Cuts are taken in pairs and an odd last one is left out. Equal cuts give edits at one place:
  // 3, 3, 3, 9 makes an insertion at 3, then an edit that starts at 3.
  for (size_t i = 0; i + 1 < cuts.size(); i += 2) {
    bool insert = *rc::gen::inRange(0, 3) == 0;
    texts.push_back(inside ? *rc::gen::element<std::string>("", "x", "\n", "\x80", "\xC3", "\xE2\x82", "a\xF0")
                           : *rc::gen::element<std::string>("", "x", "\n", "\xC3\xA9", "lorem ipsum\n"));
    edits.push_back({cuts[i], insert ? cuts[i] : cuts[i + 1], texts.back()});
  }
  std::string removed, removedWant;
  ReadMany(t.Root(), edits, removed);
  for (const Splice& e : edits) {
    removedWant.append(m.s, static_cast<size_t>(e.Start), static_cast<size_t>(e.End - e.Start));
  }
  RC_ASSERT(removed == removedWant);
  std::string want = m.s;
  // Applied from the last edit to the first, so the offsets of those still to come stay right.
  // Insertions at one place keep their order: for "x" then "\n" at 3, "\n" goes in first and "x"
  // lands before it.
  for (size_t i = edits.size(); i-- > 0;) {
    want.replace(static_cast<size_t>(edits[i].Start), static_cast<size_t>(edits[i].End - edits[i].Start),
                 edits[i].Text);
  }
  // Two entries for each edit: the line of its start at 2 * i and of its end at 2 * i + 1, both in
  // the text before the edits.
  std::vector<int64_t> editLines(2 * edits.size());
  std::string replaced;
  Text got = t.ReplaceMany(edits, editLines, &replaced);
  RC_ASSERT(replaced == removedWant);
  for (size_t i = 0; i < edits.size(); i++) {
    RC_ASSERT(editLines[2 * i] == t.LineOf(edits[i].Start));
    RC_ASSERT(editLines[2 * i + 1] == t.LineOf(edits[i].End));
  }
  // Only the structure is checked here, not the rune counts of the model: edits inside runes can
  // leave the bytes of one code point in two leaves, which count them apart.
  RC_ASSERT(CheckRope(got.Root()) == "");
  RC_ASSERT(got.String() == want);
  RC_ASSERT(got.LineCount() == 1 + std::count(want.begin(), want.end(), '\n'));
  RC_ASSERT(t.String() == m.s);
}

RC_GTEST_PROP(RopeProperty, QueriesMatchTheModel, ()) {
  Model m(*genText());
  Text t = BuildText(m.s);
  int64_t size = static_cast<int64_t>(m.s.size());
  auto lines = m.lines();
  for (int i = 0; i < 20; ++i) {
    // The upper bound of inRange is exclusive, so the + 1 lets the end of the text be drawn too.
    int64_t r = *rc::gen::inRange<int64_t>(0, m.runes() + 1);
    RC_ASSERT(ByteOfRune(t.Root(), r) == m.runeByte[static_cast<size_t>(r)]);
    int64_t u = *rc::gen::inRange<int64_t>(0, m.runeUnit.back() + 1);
    // u may fall between the two units of a pair; both lookups must then give the start of that
    // rune.
    int64_t ru = m.runeOfUnit(u);
    RC_ASSERT(RuneOfUnit(t.Root(), u) == ru);
    RC_ASSERT(ByteOfUnit(t.Root(), u) == m.runeByte[static_cast<size_t>(ru)]);

    int64_t b = m.runeByte[static_cast<size_t>(r)];
    Summary p = Prefix(t.Root(), b);
    // b is a rune start, so the prefix decodes by itself to the same runes as it does within the
    // whole text.
    RC_ASSERT(p == Model(m.s.substr(0, static_cast<size_t>(b))).summary());
    RC_ASSERT(t.LineOf(b) == p.Lines);
    RC_ASSERT(t.UTF16(b) == m.runeUnit[static_cast<size_t>(r)]);

    base::DecodedRune at = t.RuneAt(b);
    // At the end of the text there is no rune to decode, and RuneAt is expected to give rune 0
    // with size 0.
    base::DecodedRune want = b < size ? base::DecodeRune(std::string_view(m.s).substr(static_cast<size_t>(b)))
                                      : base::DecodedRune{0, 0};
    RC_ASSERT(at.rune == want.rune);
    RC_ASSERT(at.size == want.size);
    if (r > 0) {
      base::DecodedRune before = t.RuneBefore(b);
      int64_t prev = m.runeByte[static_cast<size_t>(r - 1)];
      RC_ASSERT(before.size == b - prev);
    }

    int64_t x = *rc::gen::inRange<int64_t>(-3, size + 3);
    int64_t y = *rc::gen::inRange<int64_t>(-3, size + 3);
    int64_t cx = std::clamp<int64_t>(x, 0, size), cy = std::clamp<int64_t>(y, 0, size);
    // Offsets outside the text are clamped, and a reversed or empty range gives an empty string.
    RC_ASSERT(t.Slice(x, y) == (cx < cy ? m.s.substr(static_cast<size_t>(cx), static_cast<size_t>(cy - cx)) : ""));

    int64_t k = *rc::gen::inRange<int64_t>(0, static_cast<int64_t>(lines.size()));
    RC_ASSERT(t.Line(k) == lines[static_cast<size_t>(k)]);
  }

  int64_t count = static_cast<int64_t>(lines.size());
  // Line numbers before the first and past the last line are drawn too, and from may exceed to,
  // which must visit nothing.
  int64_t from = *rc::gen::inRange<int64_t>(-2, count + 2);
  int64_t to = *rc::gen::inRange<int64_t>(-2, count + 2);
  std::vector<int64_t> seen;
  t.EachLine(from, to, [&](int64_t i, int64_t start, std::string_view line) {
    RC_ASSERT(line == lines[static_cast<size_t>(i)]);
    RC_ASSERT(start == t.LineStart(i));
    seen.push_back(i);
    return true;
  });
  std::vector<int64_t> want;
  // The forward walk leaves out its end and the backward walk below includes both ends. With 5
  // lines, from 1 and to 3, EachLine visits 1, 2 and EachLineBack visits 3, 2, 1.
  for (int64_t i = std::max<int64_t>(from, 0); i < std::min(to, count); ++i) want.push_back(i);
  RC_ASSERT(seen == want);
  seen.clear();
  t.EachLineBack(to, from, [&](int64_t i, int64_t start, std::string_view line) {
    RC_ASSERT(line == lines[static_cast<size_t>(i)]);
    RC_ASSERT(start == t.LineStart(i));
    seen.push_back(i);
    return true;
  });
  want.clear();
  for (int64_t i = std::min(to, count - 1); i >= std::max<int64_t>(from, 0); --i) want.push_back(i);
  RC_ASSERT(seen == want);
}

RC_GTEST_PROP(TextBufferProperty, ChangesMatchTheModel, ()) {
  TextBuffer buf;
  Model m("");
  // Every snapshot with the text it must keep; also the choice of states for Restore.
  std::vector<std::pair<TextSnapshot, std::string>> kept;
  // Raised once for each change made, Restore included; steps skipped by continue do not count.
  uint64_t version = 0;
  int steps = *rc::gen::inRange(1, 10);
  for (int i = 0; i < steps; ++i) {
    int op = *rc::gen::inRange(0, 4);
    std::string ins = *genFragment();
    if (op == 0) {
      std::string s = *genText();
      buf.Set(s);
      // Set replaces the whole text, so there are no seams to check.
      m = Model(s);
    } else if (op == 1 && !kept.empty()) {
      // These refer into kept, which grows only after the change is done, so they stay valid here.
      auto& [snap, text] = kept[static_cast<size_t>(*rc::gen::inRange<size_t>(0, kept.size()))];
      buf.Restore(snap);
      m = Model(text);
    } else if (op == 2) {
      int64_t a = *rc::gen::inRange<int64_t>(-3, m.runes() + 3);
      int64_t b = *rc::gen::inRange<int64_t>(-3, m.runes() + 3);
      int64_t lo = m.runeByte[static_cast<size_t>(std::clamp<int64_t>(std::min(a, b), 0, m.runes()))];
      int64_t hi = m.runeByte[static_cast<size_t>(std::clamp<int64_t>(std::max(a, b), 0, m.runes()))];
      Model next(m.s.substr(0, static_cast<size_t>(lo)) + ins + m.s.substr(static_cast<size_t>(hi)));
      if (!seamsHold(next, lo, ins.size())) continue;
      buf.Replace(a, b, ins);
      m = std::move(next);
    } else {
      // Also reached by op 1 while nothing is kept, as on the first step.
      int64_t a = *rc::gen::inRange<int64_t>(-3, m.runeUnit.back() + 3);
      int64_t b = *rc::gen::inRange<int64_t>(-3, m.runeUnit.back() + 3);
      int64_t ulo = std::clamp<int64_t>(std::min(a, b), 0, m.runeUnit.back());
      int64_t uhi = std::clamp<int64_t>(std::max(a, b), 0, m.runeUnit.back());
      // Each end falls back to the start of its rune. Over a lone four-byte rune, units 1 to 2
      // cover the whole pair, 0 to 2, while 1 to 1 is an insertion before it that covers 0 to 0.
      int64_t rlo = m.runeOfUnit(ulo), rhi = m.runeOfUnit(uhi);
      int64_t lo = m.runeByte[static_cast<size_t>(rlo)], hi = m.runeByte[static_cast<size_t>(rhi)];
      Model next(m.s.substr(0, static_cast<size_t>(lo)) + ins + m.s.substr(static_cast<size_t>(hi)));
      if (!seamsHold(next, lo, ins.size())) continue;
      UnitRange covered = buf.ReplaceUTF16({a, b}, ins);
      // The covered range is in units of the text before the edit, so it is compared before m is
      // replaced.
      RC_ASSERT(covered == (UnitRange{m.runeUnit[static_cast<size_t>(rlo)], m.runeUnit[static_cast<size_t>(rhi)]}));
      m = std::move(next);
    }
    ++version;
    TextSnapshot s = buf.Snapshot();
    RC_ASSERT(s.Version() == version);
    RC_ASSERT(s.String() == m.s);
    RC_ASSERT(s.Len() == m.runes());
    RC_ASSERT(s.UTF16Len() == m.runeUnit.back());
    RC_ASSERT(s.LineCount() == m.summary().Lines + 1);
    // Runs after each change, so a broken node is caught at the step that made it.
    checkAgainstModel(s.Root(), m);
    kept.push_back({s, m.s});

    int64_t r = *rc::gen::inRange<int64_t>(-2, m.runes() + 3);
    // Offsets outside the text must behave as the nearest end does.
    int64_t cr = std::clamp<int64_t>(r, 0, m.runes());
    RC_ASSERT(s.UTF16Offset(r) == m.runeUnit[static_cast<size_t>(cr)]);
    int64_t u = *rc::gen::inRange<int64_t>(-2, m.runeUnit.back() + 3);
    RC_ASSERT(s.RuneOffset(u) == m.runeOfUnit(std::clamp<int64_t>(u, 0, m.runeUnit.back())));
    // A line number is the count of newlines before the rune, so a position on a "\n" still
    // belongs to the line it ends.
    RC_ASSERT(s.LineAt(r) == static_cast<int64_t>(std::count(m.s.begin(), m.s.begin() + m.runeByte[static_cast<size_t>(cr)], '\n')));

    auto lines = m.lines();
    int64_t k = *rc::gen::inRange<int64_t>(0, static_cast<int64_t>(lines.size()));
    RC_ASSERT(s.Line(k) == lines[static_cast<size_t>(k)]);
    auto [ls, le] = s.LineRange(k);
    // The range is in runes and leaves out the newline. Since "\n" never belongs to a longer
    // sequence, the line decodes alone as it does in the text.
    RC_ASSERT(le - ls == Model(lines[static_cast<size_t>(k)]).runes());

    int64_t ua = *rc::gen::inRange<int64_t>(0, m.runeUnit.back() + 1);
    int64_t ub = *rc::gen::inRange<int64_t>(0, m.runeUnit.back() + 1);
    auto [text, covered] = s.TextForRange({ua, ub});
    // The ends may come in either order, and each falls back to the start of its rune, as in
    // ReplaceUTF16.
    int64_t rlo = m.runeOfUnit(std::min(ua, ub)), rhi = m.runeOfUnit(std::max(ua, ub));
    RC_ASSERT(covered == (UnitRange{m.runeUnit[static_cast<size_t>(rlo)], m.runeUnit[static_cast<size_t>(rhi)]}));
    std::string raw = m.s.substr(static_cast<size_t>(m.runeByte[static_cast<size_t>(rlo)]),
                                 static_cast<size_t>(m.runeByte[static_cast<size_t>(rhi)] - m.runeByte[static_cast<size_t>(rlo)]));
    // The text comes back as valid UTF-8, while covered still counts the units of the stored
    // bytes.
    RC_ASSERT(text == base::ToValidUTF8(raw));
  }
  // Checked once more after all the steps: later changes and restores must leave the earlier
  // snapshots as they were.
  for (const auto& [snap, text] : kept) RC_ASSERT(snap.String() == text);
}

}  // namespace
}  // namespace vexo::rope
