// Text: construction, queries, and the edits that make new values.
//
// Index: run lists · records and the empty tree · construction · queries · Slice · Replace ·
// Format and FormatParagraphs
#include "vexo/ui/richtext/text.h"

#include <algorithm>
#include <atomic>

#include "vexo/base/utf8.h"
#include "vexo/ui/bitmap.h"

namespace vexo::ui::richtext {

using detail::attrRun;
using detail::paraSeq;
using detail::richPara;

ParagraphStyle normalized(ParagraphStyle s) {
  s.Heading = std::clamp<int64_t>(s.Heading, 0, 6);
  s.Indent = std::clamp<int64_t>(s.Indent, 0, 8);
  // The list kind is settled before Checked: an unknown kind 7 with Checked set becomes ListNone
  // and then loses the mark as well.
  if (s.List > ListTask) s.List = ListNone;
  if (s.List != ListTask) s.Checked = false;
  return s;
}

Attributes Attributes::extending() const {
  richtext::Attributes a = *this;
  a.Code = false;
  a.Link.clear();
  a.Tag.clear();
  a.Attachment = nullptr;
  return a;
}

std::pair<float, float> Attachment::size() const {
  float w = Width, h = Height;
  if (Image && (w <= 0 || h <= 0)) {
    auto [iw, ih] = Image->imageSize();
    if (w <= 0 && h <= 0) {
      w = iw;
      // With a 200 by 100 picture, Width 50 and Height 0 give a height of 100 * 50 / 200 = 25. A
      // picture side of 0 skips the division, and the final max turns the missing side into 1.
      h = ih;
    } else if (w <= 0 && ih > 0) {
      w = iw * h / ih;
    } else if (h <= 0 && iw > 0) {
      h = ih * w / iw;
    }
  }
  return {std::max(w, 1.0f), std::max(h, 1.0f)};
}

// ---- run lists ----

namespace detail {

paraStyle paraStyle::withID(std::string_view id) const {
  if (get().ID == id) return *this;
  ParagraphStyle s = get();
  s.ID = std::string(id);
  return paraStyle(std::move(s));
}

// Ids start at 1, which leaves 0 to the empty text's shared record. Relaxed order is enough
// because the ids only have to differ; they publish no other data.
uint64_t nextParagraphID() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void appendRun(std::vector<attrRun>& list, attrRun run) {
  if (run.n <= 0) return;
  // Equal neighbours are merged so that the same formatting ends up as the same list, which
  // Text::Equal relies on when it compares run by run. Attachment runs stay apart even when two
  // neighbours share one attachment, since each stands for its own character.
  if (!list.empty() && !run.a.Attachment && list.back().a == run.a) {
    list.back().n += run.n;
    return;
  }
  list.push_back(std::move(run));
}

void appendRuns(std::vector<attrRun>& list, std::string_view s, const Attributes& a) {
  if (s.empty()) return;
  if (!a.Attachment) {
    // Extends the last run without copying the attributes, which may own strings.
    int64_t n = base::RuneCount(s);
    if (!list.empty() && !list.back().a.Attachment && list.back().a == a) {
      list.back().n += n;
      return;
    }
    list.push_back({n, a});
    return;
  }
  // Only U+FFFC characters may carry the attachment. Two letters followed by U+FFFC become a run
  // of 2 without it and a run of 1 with it.
  Attributes plain = a;
  plain.Attachment = nullptr;
  for (auto [r, size] : base::Runes(s)) {
    appendRun(list, {1, r == 0xFFFC ? a : plain});
  }
}

void cutRuns(std::vector<attrRun>& list, const std::vector<attrRun>& runs, int64_t from,
             int64_t to) {
  // Appends the part of runs within [from, to), merging with what list already ends in. Runs of 3,
  // 4 and 2 cut from 2 to 5 give 1 and 2, and the third is not looked at. list must not be the
  // vector behind runs, as appending could invalidate the loop.
  int64_t s = 0;
  for (const attrRun& r : runs) {
    int64_t e = s + r.n;
    int64_t lo = std::max(s, from), hi = std::min(e, to);
    if (hi > lo) appendRun(list, {hi - lo, r.a});
    if (e >= to) break;
    s = e;
  }
}

}  // namespace detail

// ---- records and the empty tree ----

namespace {

richPara newPara(detail::paraStyle style, std::vector<attrRun> runs) {
  richPara p;
  p.id = detail::nextParagraphID();
  p.style = std::move(style);
  int64_t total = 0;
  for (const attrRun& r : runs) total += r.n;
  // The runs also cover the end position, so a paragraph of two characters has runs adding up to 3
  // and n = 2.
  p.n = total - 1;
  p.runs = std::move(runs);
  return p;
}

// Stands in for the null tree of a default Text, so queries and edits need no special case for it.
// Its one record keeps id 0 and a single run for the end position.
const paraSeq& emptySeq() {
  static const paraSeq empty = [] {
    richPara p;
    p.runs = std::vector<attrRun>{{1, Attributes{}}};
    return detail::seqLeaf(std::vector<richPara>{std::move(p)});
  }();
  return empty;
}

int64_t totalRuns(const std::vector<attrRun>& runs) {
  int64_t t = 0;
  for (const attrRun& r : runs) t += r.n;
  return t;
}

// The records [i, j] of a tree.
std::vector<richPara> records(const paraSeq& s, int64_t i, int64_t j) {
  std::vector<richPara> out;
  detail::seqEach(s, i, [&](int64_t k, const richPara& p) {
    if (k > j) return false;
    out.push_back(p);
    return true;
  });
  return out;
}

}  // namespace

// ---- construction ----

detail::paraStyle detail::textBuilder::styleOf(const ParagraphStyle& s) {
  ParagraphStyle n = normalized(s);
  for (const paraStyle& r : recent_) {
    if (r == n) return r;
  }
  paraStyle made(std::move(n));
  // The four slots are overwritten in turn, so a fifth new style replaces the first. Handing out
  // the same handle also lets later style comparisons succeed on the pointer alone.
  recent_[nextRecent_++ % recent_.size()] = made;
  return made;
}

void detail::textBuilder::Add(const Paragraph& para) {
  std::vector<attrRun>& runs = runs_;  // kept while paragraphs share their lists
  runs.clear();
  runs.reserve(para.Runs.size() + 1);
  // Records are joined by "\n"; the characters go straight into the joined text.
  spill();
  // The break goes before every record but the first. The rope thus holds one "\n" fewer than
  // there are records, which is what ParagraphCount, as Lines + 1, depends on.
  if (!recs_.empty()) chars_ += '\n';
  const Attributes* last = nullptr;
  auto finish = [&](const Attributes& end) {
    // The end position merges into the last run when nothing had to be dropped: three bold
    // characters without link, code or tag become one run of 4.
    detail::appendRun(runs, {1, end.extending()});
    // A paragraph whose runs repeat the one before, as list items of one look do, shares its
    // list: a paste of many short paragraphs then keeps one list, not one each, and makes none.
    if (!recs_.empty()) {
      const richPara& prev = recs_.back();
      const std::vector<attrRun>& a = prev.runs.get();
      if (std::equal(a.begin(), a.end(), runs.begin(), runs.end(),
                     [](const attrRun& x, const attrRun& y) { return x.n == y.n && x.a == y.a; })) {
        // prev and a point into recs_, so all that is needed from them is copied before the push,
        // which may move the records.
        richPara p;
        p.id = detail::nextParagraphID();
        p.style = styleOf(para.Style);
        p.n = prev.n;
        p.runs = prev.runs;
        recs_.push(std::move(p));
        runs.clear();
        return;
      }
    }
    recs_.push(newPara(styleOf(para.Style), std::move(runs)));
    // The vector was moved from, so it is set to a known empty state before the next line of the
    // paragraph uses it.
    runs = {};
  };
  for (const Run& run : para.Runs) {
    last = &run.Attributes;
    // Repaired before anything is counted, because run lengths in runes must agree with the
    // characters that reach the rope. Valid text is read in place and fixed stays empty.
    std::string fixed = base::ValidUTF8(run.Text) ? std::string() : base::ToValidUTF8(run.Text);
    std::string_view rest = fixed.empty() ? std::string_view(run.Text) : std::string_view(fixed);
    for (;;) {
      size_t nl = rest.find('\n');
      std::string_view part = rest.substr(0, nl);
      chars_ += part;
      detail::appendRuns(runs, part, run.Attributes);
      if (nl == std::string_view::npos) break;
      // A "\n" inside a run closes the record here, so "a\nb" makes one record now and a second at
      // the end of Add, both in the paragraph's style.
      finish(run.Attributes);
      spill();
      chars_ += '\n';
      rest.remove_prefix(nl + 1);
    }
  }
  finish(last ? *last : Attributes{});
}

// Called before a "\n" is added, so that no character is cut.
void detail::textBuilder::spill() {
  // The size is tested only between lines, so one long line can take chars_ well past the limit.
  if (chars_.size() < kSpillBytes) return;
  rope_ = rope::Join(rope_, rope::Build(chars_));
  chars_.clear();
}

Text detail::textBuilder::Finish() {
  // Without any Add the result is the default Text with a null tree, not a tree holding a new
  // empty record.
  if (recs_.empty()) return Text();
  Text t(rope::Join(rope_, rope::Build(chars_)), recs_.finish());
  rope_ = nullptr;
  chars_.clear();
  return t;
}

Text TextOf(const std::vector<Paragraph>& paragraphs) {
  detail::textBuilder b;
  for (const Paragraph& p : paragraphs) b.Add(p);
  return b.Finish();
}

Text TextOf(std::vector<Paragraph>&& paragraphs) {
  detail::textBuilder b;
  for (Paragraph& p : paragraphs) {
    b.Add(p);
    p = Paragraph{};  // its memory serves the records that follow
  }
  return b.Finish();
}

// Goes through the builder, so bad UTF-8 is repaired and breaks are split as in Add. NewText("")
// stores a record of its own: it is Equal to Text() but not Same.
Text NewText(std::string_view s) {
  return TextOf({Paragraph{{}, {Run{std::string(s), {}}}}});
}

// ---- queries ----

const paraSeq& Text::seq() const { return paras_ ? paras_ : emptySeq(); }

std::string Text::String() const {
  std::string out;
  rope::Read(rope_, 0, rope::Sum(rope_).Bytes, out);
  return out;
}

std::string Text::slice(int64_t start, int64_t end) const {
  int64_t n = Len();
  start = std::clamp<int64_t>(start, 0, n);
  end = std::clamp<int64_t>(end, 0, n);
  std::string out;
  if (start >= end) return out;
  rope::Read(rope_, rope::ByteOfRune(rope_, start), rope::ByteOfRune(rope_, end), out);
  return out;
}

// A "\n" belongs to the paragraph it ends: in "ab\ncd" position 2 gives 0 and position 3 gives 1.
int64_t Text::paraAt(int64_t pos) const {
  pos = std::clamp<int64_t>(pos, 0, Len());
  return rope::LinesBefore(rope_, rope::ByteOfRune(rope_, pos));
}

int64_t Text::paraStart(int64_t i) const {
  if (i <= 0) return 0;
  if (i >= ParagraphCount()) return Len();
  return rope::Prefix(rope_, rope::LineStart(rope_, i)).Runes;
}

std::pair<int64_t, int64_t> Text::paragraphSpan(int64_t start, int64_t end) const {
  int64_t n = Len();
  int64_t lo = std::clamp<int64_t>(std::min(start, end), 0, n);
  int64_t hi = std::clamp<int64_t>(std::max(start, end), 0, n);
  int64_t first = paraAt(lo), last = paraAt(hi);
  // In "ab\ncd" the range 0 to 3 touches only paragraph 0, while 0 to 4 touches both. An empty
  // range at 3 keeps paragraph 1, because lo < hi fails.
  if (lo < hi && first < last && hi == paraStart(last)) last--;
  return {first, last};
}

bool Text::Equal(const Text& t) const {
  if (Same(t)) return true;
  if (Len() != t.Len() || ParagraphCount() != t.ParagraphCount()) return false;
  if (String() != t.String()) return false;
  std::vector<const richPara*> mine;
  detail::seqEach(seq(), 0, [&](int64_t, const richPara& p) {
    // Pointers are enough: this text, or the static empty tree, keeps the records alive throughout
    // the call. The equal paragraph counts checked above make the index i valid in mine.
    mine.push_back(&p);
    return true;
  });
  return detail::seqEach(t.seq(), 0, [&](int64_t i, const richPara& p) {
    const richPara& q = *mine[static_cast<size_t>(i)];
    if (!(p.style == q.style) || p.runs.size() != q.runs.size()) return false;
    for (size_t k = 0; k < p.runs.size(); k++) {
      if (p.runs[k].n != q.runs[k].n || !(p.runs[k].a == q.runs[k].a)) return false;
    }
    return true;
  });
}

std::pair<int64_t, int64_t> Text::ParagraphRange(int64_t pos) const {
  int64_t i = paraAt(pos);
  int64_t p = paraStart(i);
  return {p, p + detail::seqAt(seq(), i).n};
}

ParagraphStyle Text::ParagraphStyleAt(int64_t pos) const {
  return detail::seqAt(seq(), paraAt(pos)).style;
}

Attributes Text::AttributesAt(int64_t pos) const {
  pos = std::clamp<int64_t>(pos, 0, Len());
  int64_t i = paraAt(pos);
  int64_t local = pos - paraStart(i);
  const richPara& rec = detail::seqAt(seq(), i);
  int64_t end = 0;
  for (const attrRun& r : rec.runs) {
    end += r.n;
    // The runs cover n + 1 positions and local is at most n, so the paragraph's end finds its own
    // run: with runs of 2 and 1, local 1 takes the first and local 2 the second.
    if (end > local) return r.a;
  }
  return rec.runs.back().a;
}

void Text::Paragraphs(const std::function<bool(int64_t, const Paragraph&)>& fn) const {
  std::string all = String();
  size_t at = 0;  // byte where the next paragraph begins
  int64_t offset = 0;
  detail::seqEach(seq(), 0, [&](int64_t, const richPara& rec) {
    size_t nl = all.find('\n', at);
    std::string_view line = std::string_view(all).substr(at, nl == std::string::npos ? nl : nl - at);
    Paragraph para{rec.style, {}};
    size_t b = 0;
    for (const attrRun& r : rec.runs) {
      // Stops before a run that covers only the end position, so fn gets no empty run from it, and
      // an empty paragraph arrives with no runs at all.
      if (b >= line.size()) break;
      size_t e = b;
      // The last run usually counts the end position too, which has no character in line; the size
      // test keeps the decoding inside the line.
      for (int64_t k = 0; k < r.n && e < line.size(); k++) {
        e += static_cast<size_t>(base::DecodeRune(line.substr(e)).size);
      }
      para.Runs.push_back(Run{std::string(line.substr(b, e - b)), r.a});
      b = e;
    }
    bool more = fn(offset, para);
    offset += rec.n + 1;
    at = nl == std::string::npos ? all.size() : nl + 1;
    return more;
  });
}

void Text::Runs(int64_t start, int64_t end,
                const std::function<bool(int64_t, const Run&)>& fn) const {
  int64_t n = Len();
  start = std::clamp<int64_t>(start, 0, n);
  end = std::clamp<int64_t>(end, 0, n);
  if (start >= end) return;
  int64_t first = paraAt(start);
  int64_t s = paraStart(first);
  detail::seqEach(seq(), first, [&](int64_t, const richPara& rec) {
    for (const attrRun& r : rec.runs) {
      // The last paragraph's end position lies past the final character, so n bounds the piece as
      // well: "ab" with a single run of 3 yields only [0, 2).
      int64_t lo = std::max(s, start), hi = std::min({s + r.n, end, n});
      if (hi > lo && !fn(lo, Run{slice(lo, hi), r.a})) return false;
      s += r.n;
      if (s >= end) return false;
    }
    return true;
  });
}

// ---- Slice ----

Text Text::Slice(int64_t start, int64_t end) const {
  int64_t len = Len();
  start = std::clamp<int64_t>(start, 0, len);
  end = std::clamp<int64_t>(end, 0, len);
  if (start >= end) return Text();
  int64_t d = paraAt(start), e = paraAt(end);
  int64_t ps = paraStart(d), pe = paraStart(e);
  std::vector<richPara> out;
  detail::seqEach(seq(), d, [&](int64_t i, const richPara& rec) {
    if (i > e) return false;
    // Slicing "ab\ncd" from 1 to 4 takes [1, 3) of the first record, "b" and its break, and [0, 1)
    // of the second, "c". Both results have n = 1. Records keep their ids, which replace later
    // exchanges when the slice is inserted.
    int64_t ls = i == d ? start - ps : 0;
    int64_t le = i == e ? end - pe : rec.n + 1;
    richPara c;
    c.id = rec.id;
    c.style = rec.style;
    std::vector<attrRun> runs;
    detail::cutRuns(runs, rec.runs, ls, le);
    if (i == e) {
      // The cut stops before the source paragraph's end position, so the last record gets one back
      // with the attributes stored there. Earlier records brought theirs along with the break.
      detail::appendRun(runs, {1, rec.runs.back().a});
      c.n = le - ls;
    } else {
      c.n = le - ls - 1;
    }
    c.runs = std::move(runs);
    out.push_back(std::move(c));
    return true;
  });
  int64_t bs = rope::ByteOfRune(rope_, start), be = rope::ByteOfRune(rope_, end);
  // The end is cut first, because cutting at bs first would shift the byte offset be.
  rope::NodePtr r = rope::Split(rope::Split(rope_, be).first, bs).second;
  return Text(std::move(r), detail::seqBuild(std::move(out)));
}

// ---- Replace ----

Text Text::Replace(int64_t start, int64_t end, const Text& t) const {
  return replace(start, end, t, false);
}

Text Text::Replace(int64_t start, int64_t end, Text&& t) const {
  // Passing this very text is not ownership. Its tree would be held only once and look free to
  // change, yet it is also the tree being edited.
  return replace(start, end, t, &t != this);
}

// A large text's rope is joined in whole, not built again from its characters; a small one's
// characters go into the leaves around them.
rope::NodePtr Text::charsReplaced(int64_t lo, int64_t hi, const Text& t) const {
  if (rope::Sum(t.rope_).Bytes <= rope::kLeafBytes) return rope::Replace(rope_, lo, hi, t.String());
  int64_t a = rope::ByteOfRune(rope_, lo), b = rope::ByteOfRune(rope_, hi);
  auto [before, rest] = rope::Split(rope_, a);
  // rest begins at byte a, so the end of the removed range is found there at b - a.
  return rope::Join(rope::Join(before, t.rope_), rope::Split(rest, b - a).second);
}

Text Text::replace(int64_t start, int64_t end, const Text& t, bool owned) const {
  int64_t len = Len();
  int64_t lo = std::clamp<int64_t>(std::min(start, end), 0, len);
  int64_t hi = std::clamp<int64_t>(std::max(start, end), 0, len);
  int64_t g = paraAt(lo), l = paraAt(hi);
  const paraSeq& tree = seq();
  const richPara& G = detail::seqAt(tree, g);
  const richPara& L = detail::seqAt(tree, l);
  // Replacing 1 to 7 of "ab\ncd\nef" with "X" gives g = 0, l = 2, diff = 1, hiLocal = 1 and
  // tailLen = 1. Records 0 to 2 then give way to a single one, "aXf", with n = 1 + 1 + 1.
  int64_t diff = lo - paraStart(g);
  int64_t hiLocal = hi - paraStart(l);
  int64_t tailLen = L.n - hiLocal;
  std::vector<attrRun> head, tail;
  detail::cutRuns(head, G.runs, 0, diff);
  // The tail reaches to n + 1 and so brings along L's end position. That is why the records that
  // receive it drop the inserted paragraph's own end.
  detail::cutRuns(tail, L.runs, hiLocal, L.n + 1);

  // The inserted records are read where they are: a large paste is not copied into a list.
  const paraSeq& ts = t.seq();
  const int64_t nE = detail::seqLen(ts);
  // The empty text's shared record has id 0, which no stored record may keep.
  auto keep = [](uint64_t id) { return id ? id : detail::nextParagraphID(); };
  detail::seqBuilder<richPara> out;
  if (nE == 1) {
    const richPara& E0 = detail::seqAt(ts, 0);
    richPara r;
    std::vector<attrRun> runs = std::move(head);
    detail::cutRuns(runs, E0.runs, 0, E0.n);
    for (attrRun& x : tail) detail::appendRun(runs, std::move(x));
    r.runs = std::move(runs);
    // Characters kept in front hold the paragraph to G's style; otherwise inserted characters
    // bring theirs. If neither exists, L decides: deleting 0 to 3 of "ab\ncd" leaves "cd" in its
    // own style and ID, though under G's record id.
    const detail::paraStyle& style = diff > 0 ? G.style : E0.n > 0 ? E0.style : L.style;
    r.style = style.withID(diff > 0 || E0.n > 0 ? G.style->ID : L.style->ID);
    r.id = keep(G.id);
    r.n = diff + E0.n + tailLen;
    out.push(std::move(r));
  } else {
    // True when the insertion begins at the start of the only paragraph touched. The old
    // paragraph's remainder then moves down to the last record, and its ID goes with it instead of
    // staying on the first.
    bool atStart = diff == 0 && g == l;
    const richPara& E0 = detail::seqAt(ts, 0);
    const richPara& Ez = detail::seqAt(ts, nE - 1);
    richPara first;
    const detail::paraStyle& firstStyle = diff > 0 ? G.style : E0.style;
    first.style = firstStyle.withID(atStart ? std::string_view() : G.style->ID);
    first.id = keep(G.id);
    std::vector<attrRun> firstRuns = std::move(head);
    // Taken with the end position, since the inserted break follows this record; n still leaves it
    // out.
    for (const attrRun& x : E0.runs) detail::appendRun(firstRuns, x);
    first.runs = std::move(firstRuns);
    first.n = diff + E0.n;
    out.push(std::move(first));
    // The records between take new ids and no ID. A text nothing else holds has them changed
    // where they are and its leaves taken over: a large paste is then never held twice.
    paraSeq middle;
    auto fresh = [](richPara& m) {
      m.id = detail::nextParagraphID();
      m.style = m.style.withID({});
    };
    if (owned && nE > 2 && detail::seqOwned(ts)) {
      detail::seqUpdateOwned(ts, 1, nE - 1, fresh);
      // Drops the first and last inserted records, which are built separately. With nE = 5,
      // splitting at 4 and then at 1 leaves records 1 to 3.
      middle = detail::seqSplit(detail::seqSplit(ts, nE - 1).first, 1).second;
    } else {
      detail::seqEach(ts, 1, [&](int64_t k, const richPara& p) {
        if (k + 1 >= nE) return false;
        richPara m = p;
        fresh(m);
        out.push(std::move(m));
        return true;
      });
    }
    richPara last;
    // When the inserted text ends in "\n", Ez is empty and the remaining tail keeps the style it
    // had.
    const detail::paraStyle& lastStyle = Ez.n > 0 ? Ez.style : L.style;
    if (g != l) {
      last.id = keep(L.id);
      last.style = lastStyle.withID(L.style->ID);
    } else {
      // G's record id already went to the first record, so the second half of a split paragraph
      // needs a new one to keep ids distinct. The ID likewise lands on only one of the two halves.
      last.id = detail::nextParagraphID();
      last.style = lastStyle.withID(atStart ? std::string_view(G.style->ID) : std::string_view());
    }
    std::vector<attrRun> lastRuns;
    detail::cutRuns(lastRuns, Ez.runs, 0, Ez.n);
    for (attrRun& x : tail) detail::appendRun(lastRuns, std::move(x));
    last.runs = std::move(lastRuns);
    last.n = Ez.n + tailLen;
    if (middle) {
      // out is drained here, so that the second finish holds only the last record and the joins
      // keep the order first, middle, last.
      paraSeq head = out.finish();
      out.push(std::move(last));
      paraSeq both = detail::seqJoin(detail::seqJoin(head, middle), out.finish());
      rope::NodePtr r = charsReplaced(lo, hi, t);
      return Text(std::move(r), detail::seqReplaceWith(tree, g, l + 1, both));
    }
    out.push(std::move(last));
  }
  rope::NodePtr r = charsReplaced(lo, hi, t);
  return Text(std::move(r), detail::seqReplaceWith(tree, g, l + 1, out.finish()));
}

Text Text::ReplaceString(int64_t start, int64_t end, std::string_view s,
                         const Attributes& a) const {
  // All inserted lines take the style of the paragraph at start. Their record ids stay 0, because
  // Replace gives every record it stores an id from the target or a new one.
  const detail::paraStyle S = detail::seqAt(seq(), paraAt(start)).style;
  std::string valid = base::ValidUTF8(s) ? std::string(s) : base::ToValidUTF8(s);
  std::vector<richPara> recs;
  std::string_view rest = valid;
  Attributes end_ = a.extending();
  for (;;) {
    size_t nl = rest.find('\n');
    std::string_view piece = rest.substr(0, nl);
    richPara p;
    p.style = S;
    std::vector<attrRun> runs;
    detail::appendRuns(runs, piece, a);
    // Counted before the end position is added, so n holds characters only.
    p.n = totalRuns(runs);
    detail::appendRun(runs, {1, end_});
    p.runs = std::move(runs);
    recs.push_back(std::move(p));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return Replace(start, end, Text(rope::Build(valid), detail::seqBuild(std::move(recs))));
}

// ---- Format and FormatParagraphs ----

Text Text::Format(int64_t start, int64_t end, const std::function<void(Attributes*)>& f) const {
  int64_t len = Len();
  start = std::clamp<int64_t>(start, 0, len);
  end = std::clamp<int64_t>(end, 0, len);
  if (start >= end) return *this;
  int64_t c = paraAt(start), d = paraAt(end);
  // A range ending just after a break leaves the next paragraph alone, except at the end of the
  // text: formatting all of "ab\n" also reaches its empty last paragraph.
  if (d > c && end == paraStart(d) && end < len) d--;
  std::vector<richPara> out;
  bool changed = false;
  int64_t p = paraStart(c);
  detail::seqEach(seq(), c, [&](int64_t i, const richPara& rec) {
    if (i > d) return false;
    int64_t ls = std::max<int64_t>(0, start - p);
    int64_t le = std::min(rec.n + 1, end - p);
    // At the end of the text the last end position is formatted too, although no character lies
    // there. AttributesAt(Len()) then answers with the new attributes.
    if (i == d && end == len) le = rec.n + 1;
    richPara nr;
    nr.id = rec.id;
    nr.style = rec.style;
    nr.n = rec.n;
    std::vector<attrRun> runs;
    detail::cutRuns(runs, rec.runs, 0, ls);
    std::vector<attrRun> mid;
    detail::cutRuns(mid, rec.runs, ls, le);
    for (attrRun& piece : mid) {
      Attributes a = piece.a;
      f(&a);
      // Put back whatever f did, since the attachment must stay with its U+FFFC character. The
      // comparison follows, so a changed attachment alone does not count as a change.
      a.Attachment = piece.a.Attachment;
      if (!(a == piece.a)) changed = true;
      detail::appendRun(runs, {piece.n, std::move(a)});
    }
    detail::cutRuns(runs, rec.runs, le, rec.n + 1);
    nr.runs = std::move(runs);
    out.push_back(std::move(nr));
    p += rec.n + 1;
    return true;
  });
  if (!changed) return *this;
  // The count is taken before out is moved from. The characters did not change, so the rope is
  // shared and only the visited records are replaced.
  int64_t last = c + static_cast<int64_t>(out.size());
  return Text(rope_, detail::seqReplace(seq(), c, last, std::move(out)));
}

Text Text::formatParas(int64_t i, int64_t j, const std::function<void(ParagraphStyle*)>& f) const {
  std::vector<richPara> recs = records(seq(), i, j);
  bool changed = false;
  detail::paraStyle made;  // the paragraphs of one change mostly get the same style
  for (richPara& r : recs) {
    ParagraphStyle s = r.style;
    f(&s);
    // Normalized before comparing, so setting Heading to 9 on a level 6 heading counts as no
    // change and can return the same value.
    s = normalized(std::move(s));
    if (!(s == r.style)) {
      changed = true;
      if (!(made == s)) made = std::move(s);
      r.style = made;
    }
  }
  if (!changed) return *this;
  int64_t last = i + static_cast<int64_t>(recs.size());
  return Text(rope_, detail::seqReplace(seq(), i, last, std::move(recs)));
}

Text Text::FormatParagraphs(int64_t start, int64_t end,
                            const std::function<void(ParagraphStyle*)>& f) const {
  // The span includes its last paragraph and is not empty even for an empty range, so a bare
  // position formats its paragraph, whereas Format returns the text unchanged.
  auto [first, last] = paragraphSpan(start, end);
  return formatParas(first, last, f);
}

}  // namespace vexo::ui::richtext
