// Property tests of Text against a naive model: a vector of paragraphs that keeps one
// attribute value per character and per paragraph end. Random texts, replacements, slices and
// formatting must give the same characters, runs, styles and paragraph identities.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/text.h"

namespace vexo::ui::richtext {
namespace {

const std::shared_ptr<const Attachment> kPics[2] = {std::make_shared<Attachment>(),
                                                    std::make_shared<Attachment>()};

// The id of the shared record of the empty text, which a replacement must not keep.
constexpr uint64_t kZero = ~uint64_t{0};

// One paragraph of the model. The character at offset k has attrs[k], and one further entry
// belongs to the end position, so "ab" carries three values. Code that joins or cuts paragraphs
// must keep this extra entry exactly once.
struct MPara {
  uint64_t id = 0;  // 0: must be a new id; kZero: must be 0
  ParagraphStyle style;
  std::u32string chars;
  std::vector<Attributes> attrs;  // chars.size() + 1: the last is the end position
};
using Model = std::vector<MPara>;

// The pic draw gives 0 to 3, so about half of the values hold one of the two attachments. The
// others hold none.
Attributes genAttrs() {
  Attributes a;
  a.Weight = *rc::gen::element<int64_t>(0, 700);
  a.Italic = *rc::gen::arbitrary<bool>();
  a.Link = *rc::gen::element<std::string>("", "", "x");
  a.Code = *rc::gen::element(false, false, true);
  int pic = *rc::gen::inRange(0, 4);
  if (pic < 2) a.Attachment = kPics[pic];
  return a;
}

// The upper bound is exclusive: most = 5 gives up to four characters. The alphabet mixes
// characters of one to four UTF-8 bytes, so an offset counted in bytes instead of characters shows
// up as a mismatch.
std::u32string genChars(int most) {
  return *rc::gen::container<std::u32string>(
      *rc::gen::inRange(0, most), rc::gen::element<char32_t>(U'a', U'b', U'\n', U'é', 0xFFFC,
                                                             U'😀'));
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) base::AppendRune(out, c);
  return out;
}

// Heading and Indent are drawn from -1 upwards, so the styles handed to TextOf are not always in
// normal form. The model therefore passes them through normalized() before comparing.
ParagraphStyle genStyle() {
  ParagraphStyle s;
  s.Heading = *rc::gen::inRange<int64_t>(-1, 8);
  s.List = *rc::gen::inRange<uint8_t>(0, 5);
  s.Checked = *rc::gen::arbitrary<bool>();
  s.Indent = *rc::gen::inRange<int64_t>(-1, 10);
  s.Quote = *rc::gen::arbitrary<bool>();
  s.ID = *rc::gen::element<std::string>("", "p", "q");
  return s;
}

// The result may be empty, a paragraph may have no runs, and a run may have empty text.
std::vector<Paragraph> genParagraphs(int most) {
  std::vector<Paragraph> ps;
  int n = *rc::gen::inRange(0, most);
  for (int i = 0; i < n; i++) {
    Paragraph p{genStyle(), {}};
    int runs = *rc::gen::inRange(0, 4);
    for (int k = 0; k < runs; k++) p.Runs.push_back(richtext::Run{utf8(genChars(5)), genAttrs()});
    ps.push_back(std::move(p));
  }
  return ps;
}

// What TextOf must make of the paragraphs.
Model modelOf(const std::vector<Paragraph>& ps) {
  Model m;
  for (const Paragraph& p : ps) {
    MPara cur{0, normalized(p.Style), {}, {}};
    // The end position takes its attributes from the last run of the input paragraph, even when
    // that run's text is empty. Without runs it stays at the default.
    Attributes last;
    for (const richtext::Run& r : p.Runs) {
      last = r.Attributes;
      for (auto [c, size] : base::Runes(r.Text)) {
        if (c == U'\n') {
          // A break inside a run is the end position of the paragraph it closes. "a\nb" in one run
          // gives two paragraphs with the same normalized style, ID included.
          cur.attrs.push_back(r.Attributes.extending());
          m.push_back(cur);
          cur = MPara{0, normalized(p.Style), {}, {}};
          continue;
        }
        Attributes a = r.Attributes;
        // An attachment stays only on the character U+FFFC; on other characters of the same run it
        // is dropped.
        if (c != 0xFFFC) a.Attachment = nullptr;
        cur.chars.push_back(c);
        cur.attrs.push_back(a);
      }
    }
    // This runs after the last run too, so input ending in a break, such as "ab\n", leaves a final
    // empty paragraph.
    cur.attrs.push_back(last.extending());
    m.push_back(cur);
  }
  if (m.empty()) m.push_back(MPara{kZero, {}, {}, {Attributes{}}});
  return m;
}

int64_t modelLen(const Model& m) {
  // Starts at -1 because the last paragraph has no break after it. For "ab" and "c" the sum is -1
  // + 3 + 2 = 4, the length of "ab\nc".
  int64_t n = -1;
  for (const MPara& p : m) n += static_cast<int64_t>(p.chars.size()) + 1;
  return n;
}

// (paragraph, local offset) of a clamped offset.
std::pair<size_t, int64_t> locate(const Model& m, int64_t pos) {
  for (size_t i = 0; i < m.size(); i++) {
    int64_t n = static_cast<int64_t>(m[i].chars.size());
    // The offset of a break belongs to the paragraph before it. In "ab\ncd", offset 2 gives {0,
    // 2}, while offset 3 becomes 3 - 3 = 0 and gives {1, 0}.
    if (pos <= n) return {i, pos};
    pos -= n + 1;
  }
  return {m.size() - 1, static_cast<int64_t>(m.back().chars.size())};
}

// Cuts m into the head of paragraph g and the tail of paragraph l, then puts the paragraphs of E
// between them. E must have at least one paragraph, which modelOf ensures. Reversed bounds are
// swapped, unlike in modelSlice and modelFormat.
Model modelReplace(const Model& m, int64_t a, int64_t b, const Model& E) {
  int64_t len = modelLen(m);
  int64_t lo = std::clamp<int64_t>(std::min(a, b), 0, len);
  int64_t hi = std::clamp<int64_t>(std::max(a, b), 0, len);
  auto [g, diff] = locate(m, lo);
  auto [l, hl] = locate(m, hi);
  const MPara& G = m[g];
  const MPara& L = m[l];
  std::u32string headC = G.chars.substr(0, diff), tailC = L.chars.substr(hl);
  std::vector<Attributes> headA(G.attrs.begin(), G.attrs.begin() + diff);
  std::vector<Attributes> tailA(L.attrs.begin() + hl, L.attrs.end());
  Model out(m.begin(), m.begin() + g);
  // Turns the shared empty id into 0, which asks expectMatches for a new id.
  auto keep = [](uint64_t id) { return id == kZero ? 0 : id; };
  const MPara& E0 = E.front();
  const MPara& Ez = E.back();
  int64_t e0n = static_cast<int64_t>(E0.chars.size()), ezn = static_cast<int64_t>(Ez.chars.size());
  if (E.size() == 1) {
    MPara r;
    r.chars = headC + E0.chars + tailC;
    r.attrs = headA;
    // E0's end entry is left out, since tailA already brings the end entry of L. Keeping both
    // would make attrs one too long.
    r.attrs.insert(r.attrs.end(), E0.attrs.begin(), E0.attrs.end() - 1);
    r.attrs.insert(r.attrs.end(), tailA.begin(), tailA.end());
    // The style comes from the first part that has characters: head, then inserted text. With
    // neither, L's style wins, even if the tail is empty, so deleting an empty paragraph's break
    // keeps the next paragraph's style.
    r.style = diff > 0 ? G.style : e0n > 0 ? E0.style : L.style;
    r.style.ID = diff > 0 || e0n > 0 ? G.style.ID : L.style.ID;
    r.id = keep(G.id);
    out.push_back(r);
  } else {
    // True when the split is at the very start of a single paragraph. The style ID then moves with
    // the old text to the last part, although the record id stays with the first.
    bool atStart = diff == 0 && g == l;
    MPara f;
    f.chars = headC + E0.chars;
    f.attrs = headA;
    // Here E0's end entry is kept, because its break now ends the first paragraph.
    f.attrs.insert(f.attrs.end(), E0.attrs.begin(), E0.attrs.end());
    f.style = diff > 0 ? G.style : E0.style;
    f.style.ID = atStart ? "" : G.style.ID;
    f.id = keep(G.id);
    out.push_back(f);
    for (size_t k = 1; k + 1 < E.size(); k++) {
      // Paragraphs strictly inside the insertion keep style and attributes but lose their style ID
      // and get new ids.
      MPara x = E[k];
      x.id = 0;
      x.style.ID.clear();
      out.push_back(x);
    }
    MPara z;
    z.chars = Ez.chars + tailC;
    z.attrs.assign(Ez.attrs.begin(), Ez.attrs.end() - 1);
    z.attrs.insert(z.attrs.end(), tailA.begin(), tailA.end());
    z.style = ezn > 0 ? Ez.style : L.style;
    // If the range spanned two paragraphs, the second one survives as the last part with its
    // identity. Otherwise the last part is a new paragraph split off from G.
    if (g != l) {
      z.id = keep(L.id);
      z.style.ID = L.style.ID;
    } else {
      z.id = 0;
      z.style.ID = atStart ? G.style.ID : "";
    }
    out.push_back(z);
  }
  out.insert(out.end(), m.begin() + l + 1, m.end());
  return out;
}

Model modelSlice(const Model& m, int64_t a, int64_t b) {
  int64_t len = modelLen(m);
  a = std::clamp<int64_t>(a, 0, len);
  b = std::clamp<int64_t>(b, 0, len);
  // A reversed range is not swapped; it gives the empty text, as an empty range does.
  if (a >= b) return modelOf({});
  auto [d, ls] = locate(m, a);
  auto [e, le] = locate(m, b);
  Model out;
  for (size_t i = d; i <= e; i++) {
    const MPara& p = m[i];
    int64_t s = i == d ? ls : 0;
    MPara c{p.id, p.style, {}, {}};
    if (i == e) {
      c.chars = p.chars.substr(s, le - s);
      c.attrs.assign(p.attrs.begin() + s, p.attrs.begin() + le);
      // The cut paragraph keeps the attributes of its original end position, not those of the
      // character at the cut.
      c.attrs.push_back(p.attrs.back());
    } else {
      c.chars = p.chars.substr(s);
      c.attrs.assign(p.attrs.begin() + s, p.attrs.end());
    }
    out.push_back(c);
  }
  return out;
}

void setAttrs(Attributes* a, int which) {
  switch (which) {
    // The toggle looks at one value at a time, so a range of mixed weights comes out inverted, not
    // uniform.
    case 0: a->Weight = a->Weight ? 0 : 700; break;
    case 1: a->Italic = true; break;
    case 2: a->Link = "y"; break;
    default: a->Attachment = nullptr; break;  // must be ignored
  }
}

Model modelFormat(Model m, int64_t a, int64_t b, int which) {
  int64_t len = modelLen(m);
  a = std::clamp<int64_t>(a, 0, len);
  b = std::clamp<int64_t>(b, 0, len);
  if (a >= b) return m;
  int64_t p = 0;
  for (size_t i = 0; i < m.size(); i++) {
    MPara& para = m[i];
    for (size_t k = 0; k < para.attrs.size(); k++) {
      int64_t at = p + static_cast<int64_t>(k);
      // The very last end position lies at offset len, outside the half-open range. It is included
      // when the range reaches the end: formatting 0 to 2 of "ab" changes three entries.
      bool lastEnd = b == len && i + 1 == m.size() && k + 1 == para.attrs.size();
      if ((at >= a && at < b) || lastEnd) {
        auto keep = para.attrs[k].Attachment;
        setAttrs(&para.attrs[k], which);
        para.attrs[k].Attachment = keep;
      }
    }
    p += static_cast<int64_t>(para.chars.size()) + 1;
  }
  return m;
}

void setStyle(ParagraphStyle* s, int which) {
  switch (which) {
    // May push the heading out of range, as case 2 does with the indent. The result must be
    // normalized afterwards.
    case 0: s->Heading += 2; break;
    case 1: s->List = ListTask, s->Checked = !s->Checked; break;
    case 2: s->Indent -= 1; break;
    default: s->ID = "z"; break;
  }
}

Model modelFormatParagraphs(Model m, int64_t a, int64_t b, int which) {
  int64_t len = modelLen(m);
  int64_t lo = std::clamp<int64_t>(std::min(a, b), 0, len);
  int64_t hi = std::clamp<int64_t>(std::max(a, b), 0, len);
  size_t first = locate(m, lo).first;
  auto [last, local] = locate(m, hi);
  // A range that stops at the start of a paragraph leaves that paragraph out. In "ab\ncd", 0 to 3
  // formats just the first, but a caret at 3 formats the second.
  if (lo < hi && last > first && local == 0) last--;
  for (size_t i = first; i <= last; i++) {
    setStyle(&m[i].style, which);
    m[i].style = normalized(m[i].style);
  }
  return m;
}

// Checks t against the model; ids of 0 in the model must be new (above `fresh`).
void expectMatches(const Text& t, const Model& m, uint64_t fresh) {
  std::u32string all;
  for (size_t i = 0; i < m.size(); i++) {
    if (i) all += U'\n';
    all += m[i].chars;
  }
  RC_ASSERT(t.String() == utf8(all));
  RC_ASSERT(t.Len() == modelLen(m));
  RC_ASSERT(t.ParagraphCount() == static_cast<int64_t>(m.size()));
  detail::seqEach(t.seq(), 0, [&](int64_t i, const detail::richPara& rec) {
    const MPara& p = m[static_cast<size_t>(i)];
    RC_ASSERT(rec.style == p.style);
    RC_ASSERT(rec.n == static_cast<int64_t>(p.chars.size()));
    if (p.id == kZero) {
      RC_ASSERT(rec.id == 0u);
    } else if (p.id) {
      RC_ASSERT(rec.id == p.id);
    } else {
      RC_ASSERT(rec.id > fresh);
    }
    std::vector<detail::attrRun> want;
    // Feeds one position at a time through appendRun, so the stored runs must be merged just as
    // appendRun merges them.
    for (const Attributes& a : p.attrs) detail::appendRun(want, {1, a});
    RC_ASSERT(rec.runs.size() == want.size());
    for (size_t k = 0; k < want.size(); k++) {
      RC_ASSERT(rec.runs[k].n == want[k].n);
      RC_ASSERT(rec.runs[k].a == want[k].a);
    }
    RC_ASSERT(!rec.runs.back().a.Attachment);
    return true;
  });
}

// The model with the ids the text gave its records (after a check that they fit).
Model withIDs(Model m, const Text& t) {
  detail::seqEach(t.seq(), 0, [&](int64_t i, const detail::richPara& rec) {
    // An id of 0 is stored as kZero, since a plain 0 in the model would demand a new id at the
    // next check.
    m[static_cast<size_t>(i)].id = rec.id ? rec.id : kZero;
    return true;
  });
  return m;
}

// Applies the same random operation to the text and the model, compares them, and carries the
// resulting ids into the next step.
RC_GTEST_PROP(TextModel, EditsMatchTheModel, ()) {
  uint64_t fresh = detail::nextParagraphID();
  std::vector<Paragraph> ps = genParagraphs(6);
  Text t = TextOf(ps);
  Model m = modelOf(ps);
  expectMatches(t, m, fresh);
  m = withIDs(m, t);
  int steps = *rc::gen::inRange(1, 12);
  for (int s = 0; s < steps; s++) {
    int64_t len = t.Len();
    // Offsets run from -1 to len + 1 and are drawn independently, so clamping and reversed ranges
    // are exercised too.
    int64_t a = *rc::gen::inRange<int64_t>(-1, len + 2);
    int64_t b = *rc::gen::inRange<int64_t>(-1, len + 2);
    int op = *rc::gen::inRange(0, 5);
    // Drawn again before each operation: an id above it must have been given out during this step.
    fresh = detail::nextParagraphID();
    Text before = t;
    Model mb = m;
    if (op == 0) {
      std::vector<Paragraph> ins = genParagraphs(3);
      t = t.Replace(a, b, TextOf(ins));
      m = modelReplace(m, a, b, modelOf(ins));
    } else if (op == 1) {
      std::string s = utf8(genChars(6));
      Attributes attrs = genAttrs();
      // Read before the replacement, at a and not at the smaller bound. It is the style the
      // inserted string's paragraphs start from.
      ParagraphStyle S = t.ParagraphStyleAt(a);
      t = t.ReplaceString(a, b, s, attrs);
      Model E = modelOf({Paragraph{S, {richtext::Run{s, attrs}}}});
      m = modelReplace(m, a, b, E);
    } else if (op == 2) {
      int which = *rc::gen::inRange(0, 4);
      t = t.Format(a, b, [&](Attributes* x) { setAttrs(x, which); });
      m = modelFormat(m, a, b, which);
    } else if (op == 3) {
      int which = *rc::gen::inRange(0, 4);
      t = t.FormatParagraphs(a, b, [&](ParagraphStyle* x) { setStyle(x, which); });
      m = modelFormatParagraphs(m, a, b, which);
    } else {
      t = t.Slice(a, b);
      m = modelSlice(m, a, b);
    }
    expectMatches(t, m, fresh);
    m = withIDs(m, t);
    // The old value is untouched, and an operation that changed nothing is the same value.
    expectMatches(before, mb, 0);
    if ((op == 2 || op == 3) && t.Equal(before)) RC_ASSERT(t.Same(before));
  }
}

}  // namespace
}  // namespace vexo::ui::richtext
