// The diff model: update (incremental or full), the windowed re-diff, the queries, revert and
// accept; the gutter diff of the controller and its commands.
#include "vexo/ui/editor/diffmodel.h"

#include <algorithm>
#include <array>

#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/diffside.h"

namespace vexo::editor {

// --- Update -------------------------------------------------------------------------------

void diffModel::set(std::shared_ptr<Buffer> o, std::shared_ptr<Buffer> n) {
  // Forgetting both versions makes the next update() diff in full. The hunks of the former buffers
  // stay in place until then.
  oldBuf = std::move(o);
  newBuf = std::move(n);
  oldVer = newVer = kNotTaken;
}

// The version goes up even if the new hunks equal the old ones; it counts replacements, not
// differences.
void diffModel::replace(std::vector<diff::Hunk> h) {
  hunks = std::move(h);
  version++;
}

// Brings texts, versions and hunks up to date with the buffers. True means the hunks were
// replaced, though they may come out the same; false means the caller can keep what it derived
// from them.
bool diffModel::update() {
  if (!oldBuf || !newBuf) {
    bool had = !hunks.empty();
    if (had) replace({});
    return had;
  }
  Snapshot os = oldBuf->Snapshot();
  if (oldBuf == newBuf) {
    oldText = newText = os.Text();
    oldVer = newVer = os.Version();
    bool had = !hunks.empty();
    if (had) replace({});
    return had;
  }
  // Only edits of the new text can be followed step by step. A changed old text, a first run, or a
  // new text that was or becomes empty leads to the full diff below.
  bool incremental = os.Version() == oldVer && newVer != kNotTaken && newText.Len() > 0;
  if (incremental) {
    // The lists and the text they lead to, read together under the Buffer's lock.
    changesFrom cf = newBuf->changesTo(newVer);
    if (cf.ok && cf.version == newVer) return false;
    if (cf.ok && cf.text.Len() > 0) {
      // One dirty flag per hunk; a fixed buffer serves the common case of a few hunks.
      std::array<bool, 32> few{};
      std::unique_ptr<bool[]> many;
      bool* flags = few.data();
      if (hunks.size() > few.size()) {
        many = std::make_unique<bool[]>(hunks.size());
        flags = many.get();
      }
      std::span<bool> dirty(flags, hunks.size());
      int64_t lo = 0, hi = 0;
      bool region = false, any = false;
      for (const changes& list : cf.lists) {
        for (const change& ch : *list) {
          any = true;
          int64_t end = ch.oldEndLine + (ch.newLine - ch.oldLine);
          int64_t growth = (ch.newEndLine - ch.newLine) - (ch.oldEndLine - ch.oldLine);
          if (region) {
            if (lo > end) lo += growth;
            if (hi > end) {
              hi += growth;
            } else if (hi >= ch.newLine) {
              hi = std::max(hi + growth, ch.newEndLine);
            }
            lo = std::min(lo, ch.newLine);
            hi = std::max(hi, ch.newEndLine);
          } else {
            lo = ch.newLine;
            hi = ch.newEndLine;
            region = true;
          }
          for (size_t k = 0; k < hunks.size(); k++) {
            diff::Hunk& h = hunks[k];
            // A hunk wholly above the change keeps its place. One that ends right at newLine
            // touches the change and becomes dirty.
            if (h.B0 < ch.newLine && h.B1 < ch.newLine) continue;
            // Beyond the change, with at least one line between, the hunk only moves by the
            // growth.
            if (h.B0 > end + 1) {
              h.B0 += growth;
              h.B1 += growth;
              continue;
            }
            dirty[k] = true;
            h.B0 = std::min(h.B0, ch.newLine);
            h.B1 = std::max(h.B1 + growth, h.B0);
          }
        }
      }
      newText = cf.text;
      newVer = cf.version;
      if (!any) return false;
      redo(lo, hi, dirty);
      return true;
    }
  }
  Snapshot ns = newBuf->Snapshot();
  // Also reached when the change lists could not be used, so the versions are compared once more
  // before the whole texts are diffed.
  if (os.Version() == oldVer && ns.Version() == newVer) return false;
  full(os.Text(), ns.Text(), os.Version(), ns.Version());
  return true;
}

void diffModel::full(rope::Text o, rope::Text n, uint64_t ov, uint64_t nv) {
  std::vector<diff::Hunk> h = diff::Lines(ropeLines(o, 0, o.LineCount()), ropeLines(n, 0, n.LineCount()));
  take(std::move(o), std::move(n), ov, nv, std::move(h));
}

// Hunks are line numbers into exactly these two texts, so texts, versions and hunks are exchanged
// together.
void diffModel::take(rope::Text o, rope::Text n, uint64_t ov, uint64_t nv, std::vector<diff::Hunk> h) {
  oldText = std::move(o);
  newText = std::move(n);
  oldVer = ov;
  newVer = nv;
  replace(std::move(h));
}

std::vector<std::string> ropeLines(const rope::Text& t, int64_t first, int64_t end) {
  std::vector<std::string> out;
  if (first >= end || t.Len() == 0) return out;
  out.reserve(static_cast<size_t>(end - first));
  // One slice for the whole range, cut at the line breaks. A last line that is empty leaves at
  // equal to the size of s, which still yields an empty string.
  std::string s = t.Slice(t.LineStart(first), t.LineEnd(end - 1));
  size_t at = 0;
  for (int64_t i = first; i < end; i++) {
    size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    out.emplace_back(s, at, nl - at);
    at = nl + 1;
  }
  return out;
}

// Diffs again only a window of new lines around the edit, against the old lines that face it, and
// keeps the clean hunks on either side. Expects newText and the clean hunks to be already shifted
// to the new line numbers, as update() leaves them.
void diffModel::redo(int64_t lo, int64_t hi, std::span<const bool> dirty) {
  int64_t n = newText.LineCount(), oldN = oldText.LineCount();
  int64_t w0 = std::max<int64_t>(0, lo - 3), w1 = std::min(n, hi + 4);
  for (size_t k = 0; k < hunks.size(); k++) {
    if (!dirty[k]) continue;
    w0 = std::max<int64_t>(0, std::min(w0, hunks[k].B0 - 1));
    w1 = std::min(n, std::max(w1, hunks[k].B1 + 1));
  }
  // A clean hunk cut by a window edge could be kept neither whole nor in part, so the window grows
  // to take it in. That may cut into another hunk, hence the repetition until nothing moves.
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t k = 0; k < hunks.size(); k++) {
      if (dirty[k]) continue;
      const diff::Hunk& h = hunks[k];
      if (h.B0 < w0 && w0 < h.B1) w0 = h.B0, moved = true;
      if (h.B0 < w1 && w1 < h.B1) w1 = h.B1, moved = true;
    }
  }
  if (w1 - w0 > kMaxWindow) {
    // full() takes the texts by value, so the model's own members can be passed although they are
    // then overwritten.
    full(oldText, newText, oldVer, newVer);
    return;
  }
  std::vector<diff::Hunk> before, after;
  int64_t dBefore = 0, dAfter = 0;
  for (size_t k = 0; k < hunks.size(); k++) {
    if (dirty[k]) continue;
    const diff::Hunk& h = hunks[k];
    // A pure removal has no new lines and may sit right on an edge; at w0 it counts as before, at
    // w1 as after. Clean hunks in neither group lie inside the window and are found again by the
    // new diff.
    if (h.B1 <= w0 && (h.B0 < w0 || h.B0 == h.B1)) {
      before.push_back(h);
      dBefore += (h.A1 - h.A0) - (h.B1 - h.B0);
    } else if (h.B0 >= w1 && (h.B1 > w1 || h.B0 == h.B1)) {
      after.push_back(h);
      dAfter += (h.A1 - h.A0) - (h.B1 - h.B0);
    }
  }
  // Outside hunks, old and new lines run in step, so the old window follows from the length
  // differences. With 100 old and 102 new lines, one line fewer before the window and one more
  // after it, dBefore is 1 and dAfter is -1: new 40 to 50 faces old 41 to 49.
  int64_t x0 = w0 + dBefore, x1 = w1 + (oldN - n) - dAfter;
  // If the old range does not fit the old text, the sums cannot be used and everything is diffed
  // again.
  if (x0 < 0 || x1 < x0 || x1 > oldN) {
    full(oldText, newText, oldVer, newVer);
    return;
  }
  std::vector<diff::Hunk> fresh = diff::Lines(ropeLines(oldText, x0, x1), ropeLines(newText, w0, w1));
  for (diff::Hunk& h : fresh) {
    h.A0 += x0;
    h.A1 += x0;
    h.B0 += w0;
    h.B1 += w0;
  }
  // A pure insertion into a run of equal lines could sit anywhere in the run: put it where
  // the user typed.
  for (size_t i = 0; i < fresh.size(); i++) {
    diff::Hunk& h = fresh[i];
    if (h.A0 != h.A1) continue;
    int64_t len = h.B1 - h.B0;
    // At least one line stays free between neighbouring hunks, so sliding never makes two of them
    // touch. The hunk above has already been moved at this point.
    int64_t upper = i > 0 ? std::max(w0, fresh[i - 1].B1 + 1) : w0;
    int64_t lower = w1 - len;
    if (i + 1 < fresh.size()) lower = std::min(lower, fresh[i + 1].B0 - len - 1);
    int64_t top = h.B0, bottom = h.B0;
    while (top > upper && newText.Line(top - 1) == newText.Line(top + len - 1)) top--;
    while (bottom < lower && newText.Line(bottom) == newText.Line(bottom + len)) bottom++;
    // Counts how many lines of the block, placed at p, fall into the edited region, with line hi
    // counted in.
    auto overlap = [&](int64_t p) { return std::max<int64_t>(0, std::min(p + len, hi + 1) - std::max(p, lo)); };
    int64_t winner = h.B0, best = overlap(h.B0);
    for (int64_t p = top; p <= bottom; p++) {
      if (int64_t o = overlap(p); o > best) best = o, winner = p;
    }
    // The lines slid over are equal pairs on both sides, so the old position moves by the same
    // amount.
    int64_t by = winner - h.B0;
    h.A0 += by;
    h.A1 += by;
    h.B0 += by;
    h.B1 += by;
  }
  std::vector<diff::Hunk> all = std::move(before);
  all.insert(all.end(), fresh.begin(), fresh.end());
  all.insert(all.end(), after.begin(), after.end());
  mergeHunks(all);
  replace(std::move(all));
}

void mergeHunks(std::vector<diff::Hunk>& hunks) {
  std::stable_sort(hunks.begin(), hunks.end(), [](const diff::Hunk& a, const diff::Hunk& b) {
    return a.B0 != b.B0 ? a.B0 < b.B0 : a.A0 < b.A0;
  });
  size_t out = 0;
  for (const diff::Hunk& h : hunks) {
    // A hunk without lines on both sides changes nothing, and hunkEdit() would turn it into a
    // stray line break in a target that has text.
    if (h.A0 == h.A1 && h.B0 == h.B1) continue;
    // Hunks are joined only if they touch on both sides: old 2 to 3, new 2 to 3, followed by old 3
    // to 3, new 3 to 5, becomes old 2 to 3, new 2 to 5.
    if (out > 0 && hunks[out - 1].A1 == h.A0 && hunks[out - 1].B1 == h.B0) {
      hunks[out - 1].A1 = h.A1;
      hunks[out - 1].B1 = h.B1;
      continue;
    }
    hunks[out++] = h;
  }
  hunks.resize(out);
}

// --- Queries ------------------------------------------------------------------------------

int64_t diffModel::hunkAtNew(int64_t line) const {
  // The binary search relies on the hunks being sorted by new line. A pure removal at this very
  // line is not skipped, since its B0 is not below line.
  auto it = std::partition_point(hunks.begin(), hunks.end(),
                                 [line](const diff::Hunk& h) { return h.B1 <= line && h.B0 < line; });
  if (it != hunks.end() && ((it->B0 <= line && line < it->B1) || (it->B0 == it->B1 && it->B0 == line))) {
    return it - hunks.begin();
  }
  if (line == newText.LineCount() - 1) return pastEnd();
  return -1;
}

int64_t diffModel::pastEnd() const {
  if (hunks.empty()) return -1;
  const diff::Hunk& h = hunks.back();
  return h.B0 == h.B1 && h.B0 >= newText.LineCount() ? static_cast<int64_t>(hunks.size()) - 1 : -1;
}

std::vector<int64_t> diffModel::hunksTouching(int64_t first, int64_t last) const {
  std::vector<int64_t> out;
  for (size_t k = 0; k < hunks.size(); k++) {
    const diff::Hunk& h = hunks[k];
    // Both first and last are included. A pure removal counts when its position lies between them.
    if (h.B0 <= last && (first < h.B1 || (h.B0 == h.B1 && h.B0 >= first))) out.push_back(static_cast<int64_t>(k));
  }
  if (last >= newText.LineCount() - 1) {
    int64_t p = pastEnd();
    if (p >= 0 && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  return out;
}

int gitDiff::status(int64_t line) const {
  int64_t k = d.hunkAtNew(line);
  if (k < 0) return 0;
  const diff::Hunk& h = d.hunks[static_cast<size_t>(k)];
  // 3 means lines removed here, 1 lines added, 2 lines changed, and 0 above no hunk.
  if (h.B0 == h.B1) return 3;
  return h.A0 == h.A1 ? 1 : 2;
}

// --- Revert and accept --------------------------------------------------------------------

Edit hunkEdit(int64_t s0, int64_t s1, int64_t t0, int64_t t1, const rope::Text& source,
              const rope::Text& target) {
  // Gives the edit that puts source lines s0 to s1 in place of target lines t0 to t1, ends
  // excluded. The block carries no final line break; each case below decides which break goes or
  // comes with it.
  std::string block = s0 < s1 ? source.Slice(source.LineStart(s0), source.LineEnd(s1 - 1)) : "";
  int64_t count = target.LineCount(), len = target.Len();
  // Source lines that are one empty line still replace the target's: the test is whether
  // there are source lines, not whether their text is empty.
  if (t0 < t1 && s0 < s1) return {target.LineStart(t0), target.LineEnd(t1 - 1), std::move(block)};
  if (t0 < t1) {
    // The removed lines take their following break with them. At the end of the text there is
    // none, so the break before them goes: dropping the last line of a, b, c cuts from the end of
    // b.
    if (t1 < count) return {target.LineStart(t0), target.LineStart(t1), ""};
    if (t0 <= 0) return {0, len, ""};
    return {target.LineEnd(t0 - 1), len, ""};
  }
  // An empty target has no lines to keep apart from the block: it becomes the block.
  if (len == 0) return {0, 0, std::move(block)};
  if (t0 < count) {
    int64_t at = target.LineStart(t0);
    return {at, at, block + "\n"};
  }
  // Past the last line the break has to come before the block, as the text does not end with one.
  return {len, len, "\n" + block};
}

void diffModel::revert(int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(hunks.size()) || !newBuf) return;
  const diff::Hunk& h = hunks[static_cast<size_t>(i)];
  // The offsets belong to newText as last taken, so the model must be up to date with the buffer.
  // The hunks themselves change only at the next update().
  Edit e = hunkEdit(h.A0, h.A1, h.B0, h.B1, oldText, newText);
  newBuf->Edit({e});
}

void diffModel::accept(int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(hunks.size()) || !oldBuf) return;
  const diff::Hunk& h = hunks[static_cast<size_t>(i)];
  // The mirror of revert(), with the new lines as source. The old buffer's new version then makes
  // the next update() diff in full.
  Edit e = hunkEdit(h.B0, h.B1, h.A0, h.A1, newText, oldText);
  oldBuf->Edit({e});
}

// --- The controller's gutter diff ---------------------------------------------------------

void editor::syncGitDiff() {
  if (!o.diffBase || o.decor) {
    git.reset();
    return;
  }
  if (!git) git = std::make_unique<gitDiff>();
  // Set only when a buffer is a different one, since set() throws away the versions and with them
  // the incremental update.
  if (git->d.oldBuf != o.diffBase || git->d.newBuf != view.buf) git->d.set(o.diffBase, view.buf);
  git->d.update();
}

std::pair<diffModel*, bool> editor::hunkModel() {
  // The flag tells whether this editor shows the old side. The pointer into git is valid only
  // until syncGitDiff() drops it.
  if (git) return {&git->d, false};
  if (auto* side = dynamic_cast<diffSide*>(o.decor); side && side->d) return {&side->d->model, side->old};
  return {nullptr, false};
}

bool editor::gotoHunk(int dir) {
  auto [m, old] = hunkModel();
  if (!m || m->hunks.empty()) return false;
  const std::vector<diff::Hunk>& hs = m->hunks;
  auto start = [old](const diff::Hunk& h) { return old ? h.A0 : h.B0; };
  int64_t c = view.text.LineOf(primary().head);
  const diff::Hunk* to = nullptr;
  if (dir > 0) {
    // Strict comparison moves on from a caret already at a hunk's start, and the search wraps:
    // with hunks at 3, 10 and 20, forward from 20 goes to 3 and backward from 3 to 20.
    auto it = std::find_if(hs.begin(), hs.end(), [&](const diff::Hunk& h) { return start(h) > c; });
    to = it != hs.end() ? &*it : &hs.front();
  } else {
    auto it = std::find_if(hs.rbegin(), hs.rend(), [&](const diff::Hunk& h) { return start(h) < c; });
    to = it != hs.rend() ? &*it : &hs.back();
  }
  // A removal at the end of the text starts one past the last line, so the target is held to the
  // last line.
  int64_t at = view.text.LineStart(std::min(start(*to), view.text.LineCount() - 1));
  setSels({{at, at, -1, nextID++}}, revealCentre);
  return true;
}

bool editor::revertHunks() {
  auto [m, old] = hunkModel();
  if (!m || old || o.readOnly) return false;
  std::vector<int64_t> picked;
  for (const lineSpan& s : selLines()) {
    for (int64_t k : m->hunksTouching(s.from, s.to)) {
      // Two selections can touch the same hunk, which must give only one edit.
      if (std::find(picked.begin(), picked.end(), k) == picked.end()) picked.push_back(k);
    }
  }
  if (picked.empty()) return false;
  std::vector<Edit> edits;
  for (int64_t k : picked) {
    const diff::Hunk& h = m->hunks[static_cast<size_t>(k)];
    edits.push_back(hunkEdit(h.A0, h.A1, h.B0, h.B1, m->oldText, m->newText));
  }
  // Every edit is measured in the same newText, so they are applied in one batch; one at a time,
  // the first would shift the offsets of those after it.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.Start < b.Start; });
  return apply(std::move(edits), editUngrouped);
}

}  // namespace vexo::editor
