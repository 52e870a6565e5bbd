// The diff view's records at work: keeping the model attached, revert and keep, the active
// hunk, the side's decoration and overlays, the default hunk parts and the smallest view.
// Sections: state; sides; overlays; default parts; the view.
#include "vexo/ui/editor/diffside.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "vexo/ui/api.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/theme.h"

namespace vexo::editor {

// --- State --------------------------------------------------------------------------------

void DiffHunkActions::Revert() { d.Revert(Index); }
void DiffHunkActions::Keep() { d.Accept(Index); }

// Brings everything derived from the two texts up to date and can be called repeatedly. The order
// matters: missing buffers are created first because the later steps dereference them, and the
// model is updated before a caller reads its hunks. expandV grows whenever the revealed spans or
// the chunk starts were reset or carried over an edit.
void DiffState::ensure() {
  if (!Old) Old = NewBuffer("");
  if (!New) New = NewBuffer("");
  // The partial data belongs to one exact pair of buffers. When either is replaced, its line
  // positions mean nothing for the new text, so it goes together with the prepared layout.
  if (partial && (partial->old != Old || partial->now != New)) {
    partial.reset();
    prepared = {};
  }
  // Buffers are compared by identity: the model is attached again just for a different buffer,
  // while edits inside the same one are picked up by update.
  if (model.oldBuf != Old || model.newBuf != New) model.set(Old, New);
  model.update();
  // Revealed spans are old-side line numbers, so a different old buffer drops them instead of
  // mapping them.
  if (revealedOf != Old) {
    revealed.clear();
    revealedOf = Old;
    revealedVer = Old->Version();
    expandV++;
  }
  if (uint64_t v = Old->Version(); v != revealedVer) {
    // An edit to the old text carries the spans along: the change lists are applied in order, each
    // to the result of the one before. If the buffer cannot give the changes since revealedVer,
    // the spans are cleared, as their lines can no longer be placed.
    changesFrom cf = Old->changesTo(revealedVer);
    if (!cf.ok) {
      revealed.clear();
    } else {
      for (const changes& list : cf.lists) {
        for (lineSpan& s : revealed) {
          s.from = mapLine(s.from, *list);
          s.to = mapLine(s.to, *list);
        }
      }
    }
    // The version is recorded on failure too, otherwise the same request would fail again at the
    // next call.
    revealedVer = cf.ok ? cf.version : v;
    expandV++;
  }
  if (partial) {
    // The chunks' starts follow edits of the patch's texts (a hunk kept or reverted).
    for (size_t i = 0; i < 2; i++) {
      Buffer& b = i == 0 ? *Old : *New;
      // Each text keeps its own version, so an edit to one side leaves the other side's starts
      // alone.
      if (b.Version() == partialVer[i]) continue;
      changesFrom cf = b.changesTo(partialVer[i]);
      std::vector<int64_t>& starts = i == 0 ? partial->oldStarts : partial->newStarts;
      for (const changes& list : cf.lists) {
        for (int64_t& s : starts) s = mapLine(s, *list);
      }
      partialVer[i] = cf.ok ? cf.version : b.Version();
      expandV++;
    }
  }
}

// Works on hunk indexes as Hunks lists them. ensure comes first so that the index is looked up in
// hunks of the present texts; after an edit the same index may name another hunk.
void DiffState::Revert(int64_t index) {
  ensure();
  model.revert(index);
}

void DiffState::Accept(int64_t index) {
  ensure();
  model.accept(index);
}

// Copies the shared settings into the State of side i (0 old, 1 new) and returns the editor's
// options. It runs at each build and before each operation, which is how a changed DiffState field
// reaches the editor. The options carry a pointer to the record in sides, and that record points
// back here, so the DiffState must stay in place while an editor uses them.
options DiffState::sideOptions(size_t i) {
  if (!scroll) scroll = std::make_shared<sharedScroll>();
  State& st = eds[i];
  bool isOld = i == 0;
  st.Buffer = isOld ? Old : New;
  // The old side is read-only whatever Editable says; Editable governs the new side alone.
  st.ReadOnly = isOld || !Editable;
  st.Font = Font;
  st.LineHeight = LineHeight;
  st.TabSize = TabSize;
  st.Theme = Theme;
  st.Bindings = Bindings;
  st.SoftWrap = Wrap;
  st.FitContent = FitContent;
  st.LineNumbers = NoLineNumbers ? LineNumbersOff : LineNumbersOn;
  st.RenderFindBar = RenderFindBar;
  st.RenderGoToLine = RenderGoToLine;
  diffSide& side = sides[i];
  side.d = this;
  side.old = isOld;
  side.unified = Layout == DiffUnified;
  options o = st.options();
  o.decor = &side;
  o.diffSide = isOld ? 2 : 1;
  o.sharedScroll = scroll;
  o.signs = Indicators == DiffIndicatorsSigns;
  // One scrollbar for the pair: the new side's.
  o.noScrollbar = isOld;
  // Room for the largest number shown: a patch's file lines, the unified side's old lines.
  int64_t most = largestNumber(isOld);
  if (!isOld && Layout == DiffUnified) most = std::max(most, largestNumber(true));
  // Counts decimal digits by repeated division: 1234 becomes 123, 12, 1, which gives 4. Zero and
  // single digits give 1. The result can widen the minimum set in the State's options but not
  // narrow it.
  int64_t digits = 1;
  for (; most >= 10; most /= 10) digits++;
  o.minDigits = std::max(o.minDigits, digits);
  return o;
}

// Gives an editor fit for commands outside a build. It is initialised when its buffer or decor
// differs or it has no selection, since callers read primary() straight away; otherwise its
// selections and scroll position are kept and just the options are replaced.
editor& DiffState::sideEditor(size_t i) {
  ensure();
  options o = sideOptions(i);
  State& st = eds[i];
  editor& ed = st.controller();
  // Before the view's first build the editor has the plain settings of its State.
  if (ed.view.buf != st.Buffer || ed.sels.empty() || ed.o.decor != o.decor) {
    static const ui::Theme light = ui::LightTheme();
    ed.init(st.Buffer, light, o);
  } else {
    // Settings changed since the last build (Editable) hold at once; colours at the next.
    ed.o = std::move(o);
    // Read from ed.o because o has just been moved from.
    ed.view.readOnly = ed.o.readOnly;
  }
  ed.sync();
  return ed;
}

// The unified layout has no old editor on screen, so it answers new even if oldActive is still set
// from the split layout. The result is also used as an index into eds, so the enum values have to
// match the order old, new.
DiffSide DiffState::ActiveSide() const { return oldActive && Layout != DiffUnified ? DiffSideOld : DiffSideNew; }

// Returns copies, so the list stays as it was when the texts change later. Ranges are half-open:
// A0 to A1 in the old text, B0 to B1 in the new. A pure insertion has A0 equal to A1, a pure
// deletion B0 equal to B1.
std::vector<DiffHunk> DiffState::Hunks() {
  ensure();
  std::vector<DiffHunk> out;
  out.reserve(model.hunks.size());
  for (const diff::Hunk& h : model.hunks) out.push_back({h.A0, h.A1, h.B0, h.B1});
  return out;
}

// Uses the line of the primary selection's head, the moving end, so a selection across several
// hunks reports the one where the caret stands.
int64_t DiffState::CurrentHunk() {
  DiffSide side = ActiveSide();
  editor& ed = sideEditor(side);
  int64_t line = ed.view.text.LineOf(ed.primary().head);
  return side == DiffSideOld ? sides[0].hunkOf(line) : model.hunkAtNew(line);
}

DiffStats DiffState::Stats() {
  ensure();
  DiffStats s{.Hunks = static_cast<int64_t>(model.hunks.size())};
  for (const diff::Hunk& h : model.hunks) {
    s.Added += h.B1 - h.B0;
    s.Removed += h.A1 - h.A0;
  }
  return s;
}

bool DiffState::GoToHunk(int64_t index) {
  ensure();
  if (index < 0 || index >= static_cast<int64_t>(model.hunks.size())) return false;
  DiffSide side = ActiveSide();
  editor& ed = sideEditor(side);
  const diff::Hunk& h = model.hunks[static_cast<size_t>(index)];
  int64_t line = std::clamp<int64_t>(side == DiffSideOld ? h.A0 : h.B0, 0, ed.view.text.LineCount() - 1);
  int64_t at = ed.view.text.LineStart(line);
  // Replaces the whole selection with one empty caret at the line's start and takes a fresh ID for
  // it.
  ed.setSels({{at, at, -1, ed.nextID++}}, revealCentre);
  return true;
}

int64_t DiffState::Cursor() { return sideEditor(ActiveSide()).primary().head; }

Pos DiffState::CursorPos() {
  editor& ed = sideEditor(ActiveSide());
  return posOf(ed.view.text, ed.primary().head);
}

void DiffState::Find(std::string_view query) {
  // Called for its effect: the editor has to be initialised and in step with its text before the
  // State's Find uses it.
  sideEditor(ActiveSide());
  eds[ActiveSide()].Find(query);
}

bool DiffState::Run(Command c) { return sideEditor(ActiveSide()).run(c); }

// Picks the hunk that gets the action buttons, or -1. A hunk under the pointer wins over the
// caret's, and the caret counts just when the new side has focus. It does not call ensure, so the
// model must already be current, as it is while buildBlocks runs.
int64_t DiffState::activeHunk() {
  for (int i = 0; i < 2; i++) {
    editor& ed = eds[static_cast<size_t>(i)].controller();
    if (!ed.pointerIn || ed.hoverLine < 0) continue;
    bool isNew = i == 1;
    if (isNew && Layout == DiffUnified) {
      if (int64_t k = model.hunkAtNew(ed.hoverLine); k >= 0) return k;
      continue;
    }
    // hunkOf cannot match a hunk that has no lines on this side, so the new side goes on to ask
    // the model.
    if (int64_t k = sides[static_cast<size_t>(i)].hunkOf(ed.hoverLine); k >= 0) return k;
    if (isNew) {
      if (int64_t k = model.hunkAtNew(ed.hoverLine); k >= 0) return k;
    }
  }
  editor& nw = eds[1].controller();
  if (nw.focused && !nw.sels.empty()) return model.hunkAtNew(nw.view.text.LineOf(nw.primary().head));
  return -1;
}

// --- Sides --------------------------------------------------------------------------------

int64_t diffSide::hunkOf(int64_t line) const {
  const std::vector<diff::Hunk>& hs = d->model.hunks;
  auto it = std::partition_point(hs.begin(), hs.end(), [&](const diff::Hunk& h) {
    return (old ? h.A1 : h.B1) <= line;
  });
  if (it == hs.end() || (old ? it->A0 : it->B0) > line) return -1;
  return it - hs.begin();
}

lineLook diffSide::lineStyle(int64_t line) {
  lineLook look;
  DiffState& s = *d;
  const Theme& th = s.eds[old ? 0 : 1].controller().theme;
  if (int64_t k = hunkOf(line); k >= 0) changedLook(look, th, old);
  DiffSide side = old ? DiffSideOld : DiffSideNew;
  // Unlike hunks, the selection includes both its ends. It is applied after the change look, so it
  // replaces the gutter and background but leaves the number colour, bar and sign visible.
  if (s.hasSel && s.selected.Side == side && s.selected.Start <= line && line <= s.selected.End) {
    look.gutter = th.Selection;
    look.bg = th.Selection;
  }
  return look;
}

// Shared by lineStyle and paintBlock, so removed lines look alike on the old side and inside the
// unified one. A bar or sign that is not in use keeps its default value, which paintBlock tests
// through the alpha and the empty string.
void diffSide::changedLook(lineLook& look, const Theme& th, bool removed) const {
  ui::Color c = removed ? th.Deleted : th.Added;
  if (!d->NoBackground) look.bg = c.Alpha(0.15f);
  look.gutter = c.Alpha(0.25f);
  look.number = c;
  if (d->Indicators == DiffIndicatorsBars) look.bar = c;
  if (d->Indicators == DiffIndicatorsSigns) look.sign = removed ? "-" : "+";
}

int64_t diffSide::number(int64_t line) { return d->lineNumber(old, line) + 1; }

std::vector<Range> diffSide::words(int64_t line) { return d->wordsOf(old, line); }

void diffSide::paintSign(ui::Painter& p, editor& ed, const std::string& text, float x, float y, ui::Color c) {
  auto l = ed.view.shaped.get(*ed.view.sys, text, ed.view.style);
  ed.view.paintText(p, *l, x, y, c);
}

// Returns true when the event is dealt with here and false to leave it to the editor. b is null on
// an ordinary line. The side becomes the active one before any of the tests, so even an event that
// selects nothing moves later operations to it.
bool diffSide::blockInput(editor& ed, const block* b, const ui::InputEvent& ev, ui::Rect r) {
  DiffState& s = *d;
  s.oldActive = old;
  if (b && b->kind != kBlockRemoved) return true;  // separators and fillers hold no text
  // Without line selection, or over the text part of a removed block, a block still claims the
  // event and an ordinary line does not.
  if (!s.LineSelection || (b && ev.X >= ed.gutterW)) return b != nullptr;
  DiffSide side = old ? DiffSideOld : DiffSideNew;
  int64_t line = ed.view.heights.lineAt(ev.Y + ed.scrollY);
  if (b) {
    // A removed line of the unified layout: an old line.
    side = DiffSideOld;
    float lh = ed.view.lineHeight;
    line = b->from;
    while (line < b->to && ev.Y - r.Y >= s.removedOffset(b->from, line + 1, lh)) line++;
  }
  bool extend = (ev.Mods & platform::ModShift) && s.hasSel && s.selected.Side == side;
  DiffLineRange range{side, line, line};
  if (extend) {
    range = s.selected;
    if (line < range.Start) {
      range.Start = line;
    } else {
      range.End = line;
    }
  }
  s.SetSelectedLines(range);
  if (s.OnLineSelection) s.OnLineSelection(range);
  return true;
}

void diffSide::paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double) {
  DiffState& s = *d;
  const Theme& th = ed.theme;
  float gw = ed.gutterW;
  // Just the backdrop: the label and buttons on it are elements that buildBlocks places over the
  // block.
  if (b.kind == kBlockSeparator || b.kind == kBlockHeader) {
    p.Fill(r, th.LineNumber.Alpha(0.12f));
    return;
  }
  if (b.kind == kBlockFiller) {
    // Hatched: the lines are on the other side only.
    ui::Color c = th.LineNumber.Alpha(0.15f);
    p.Clip({r.X + gw, r.Y, r.W - gw, r.H}, 0, [&] {
      ui::Path hatch;
      // The strokes rise at 45 degrees, H across for H up. They start H left of the text area so
      // that the upper left corner is hatched too, and the clip cuts off what sticks out.
      for (float x = r.X + gw - r.H; x < r.X + r.W; x += 8) hatch.MoveTo(x, r.Y + r.H).LineTo(x + r.H, r.Y);
      p.StrokePath(hatch, 1, c);
    });
    return;
  }
  // Removed lines are not in this editor's text. They are laid out and coloured by oldView, and
  // painted with this editor's metrics and scroll offset.
  if (b.kind != kBlockRemoved || !s.oldView) return;
  view& ov = *s.oldView;
  float lh = ed.view.lineHeight, cw = ed.view.charWidth;
  float G = r.X + ed.textX - ed.scrollX;
  lineLook look;
  changedLook(look, th, true);
  runColors runs;
  std::vector<ui::Rect> rects;
  ui::Rect V = p.Visible();
  for (int64_t n = b.from; n <= b.to && n < ov.lineCount(); n++) {
    float y = r.Y + static_cast<float>(s.removedOffset(b.from, n, lh));
    int64_t shown = s.oldRows(n, n + 1);
    float h = static_cast<float>(shown) * lh;
    // Lines run downwards, so the first one below the visible area ends the loop, while one above
    // it is merely skipped. Either way its layout is not requested.
    if (y > V.Y + V.H) break;
    if (y + h < V.Y) continue;
    if (look.bg.A != 0) p.Fill({r.X + gw, y, r.W - gw, h}, look.bg);
    p.Fill({r.X, y, gw, h}, look.gutter);
    if (look.bar.A != 0) p.Fill({r.X, y, 4, h}, look.bar);
    if (ed.numbersOn()) {
      auto num = ed.view.shaped.get(*ed.view.sys, std::to_string(s.lineNumber(true, n) + 1), ed.view.style);
      ed.view.paintText(p, *num, r.X + gw - 4 - 0.5f * cw - num->Width, y, look.number);
    }
    if (!look.sign.empty()) paintSign(p, ed, look.sign, r.X + ed.textX - 1.5f * cw, y, look.number);
    lineLayout& l = ov.line(n);
    // A wrapped line: as many rows as were measured for it.
    if (shown > 1) ov.moreRows(l, shown, -1);
    ov.colorsOf(l, runs);
    ui::Color wc = look.bar.A != 0 ? look.bar.Alpha(0.22f) : th.Occurrence;
    const std::vector<Range>& words = s.wordsOf(true, n);
    // The block's height was reserved for shown rows. Stopping there keeps a layout with more rows
    // from painting over the next line.
    for (size_t k = 0; k < l.rows.size() && static_cast<int64_t>(k) < shown; k++) {
      rowLayout& row = l.rows[k];
      float ry = y + static_cast<float>(k) * lh;
      p.Clip({r.X + gw, ry, r.W - gw, lh}, 0, [&] {
        for (const Range& w : words) {
          // The list was moved into mergeRects on the previous pass; clearing it puts it back in a
          // known empty state.
          rects.clear();
          ov.rangeRects(l, row, l.toDisp(w.Start, false), l.toDisp(w.End, true), rects);
          for (const ui::Rect& rc : mergeRects(std::move(rects))) p.Fill({G + rc.X, ry, rc.W, lh}, wc, 3);
        }
        ov.paintRow(p, l, row, runs, nullptr, G, ry);
      });
    }
  }
}

// --- Overlays -----------------------------------------------------------------------------

void diffSide::buildBlocks(ui::Context& c, editor& ed) {
  if (ed.r.W <= 0) return;
  DiffState& s = *d;
  // A side that fits its content covers its full height; otherwise the range is the scrolled
  // window. first and last limit the overlays that are built.
  double top = ed.o.fitContent ? 0 : ed.scrollY;
  double height = ed.o.fitContent ? ed.view.heights.total() : ed.viewH;
  int64_t first = ed.view.heights.lineAt(top), last = ed.view.heights.lineAt(top + height);
  float lh = ed.view.lineHeight;
  DiffSide side = old ? DiffSideOld : DiffSideNew;
  // Annotations, stacked per position: (0, line) under a line of this side, (1, old line) on a
  // removed line inside the unified side.
  if (s.RenderAnnotation && !s.Annotations.empty()) {
    std::map<std::pair<int, int64_t>, float> stacked;
    for (const DiffAnnotation& a : s.Annotations) {
      int64_t line = a.Line;
      // The unified side also takes annotations on old lines, at the matching new line. A negative
      // result means that the line has been removed and has to be found inside a block. In the
      // split layout each side takes its own annotations.
      if (unified && a.Side == DiffSideOld) {
        line = s.newLineOf(a.Line);
      } else if (a.Side != side) {
        continue;
      }
      double y = 0;
      std::pair<int, int64_t> key{0, line};
      if (line < 0) {
        // Inside the block of removed lines that holds it, when that block is in view.
        bool found = false;
        for (int64_t n = first; n <= last && !found; n++) {
          lineGeometry g = ed.view.heights.geometry(n);
          auto [above, below] = ed.view.heights.blocksOf(n);
          auto look = [&](const std::vector<block>& list, double at) {
            for (const block& b : list) {
              if (b.kind == kBlockRemoved && b.from <= a.Line && a.Line <= b.to) {
                y = at + s.removedOffset(b.from, a.Line, lh) + static_cast<double>(s.oldRows(a.Line, a.Line + 1)) * lh;
                found = true;
                return;
              }
              at += b.height;
            }
          };
          look(above, g.top);
          if (!found) look(below, g.textBottom);
        }
        if (!found) continue;
        key = {1, a.Line};
      } else {
        if (line < first || line > last) continue;
        lineGeometry g = ed.view.heights.geometry(line);
        if (g.hidden) continue;
        y = g.textBottom;
        // Blocks under the line that come before the annotations block push it down, so their
        // heights are added to reach its top.
        for (const block& b : ed.view.heights.blocksOf(line).second) {
          if (b.kind == kBlockAnnotations) break;
          y += b.height;
        }
      }
      // A new position starts at 0. Two annotations of heights 30 and 20 on one line get offsets 0
      // and 30. The offset is part of the key, which tells apart annotations that agree in side,
      // line and Key.
      float& offset = stacked[key];
      c.Key(fmt::format("annotation {} {} {} {}", a.Side, a.Line, a.Key, offset));
      ui::Box(c)
          .Absolute()
          .Left(ed.gutterW)
          .Top(static_cast<float>(y + offset - ed.scrollY))
          .Size(ed.r.W - ed.gutterW, a.Height)
          .HandleInput(detail::shield)
          .Children([&] { s.RenderAnnotation(c, a); });
      offset += a.Height;
    }
  }
  // Separators over the collapsed runs: sticky blocks of hidden lines, so the line after the
  // last visible one may hold one too; the headers of a patch's chunks.
  int64_t count = ed.view.text.LineCount();
  auto separator = [&](const block& b, double at) {
    DiffSeparator sep{.Step = s.ExpansionLines > 0 ? s.ExpansionLines : 20, .d = &s, .theme = &ed.theme, .font = ed.o.font};
    // b.hunk indexes gapList for a separator and the patch's headers for a header. Both are
    // range-checked, since the blocks come from the last layout and the lists may have changed
    // since; a block that no longer fits gets no element.
    if (b.kind == kBlockSeparator && b.hunk >= 0 && b.hunk < static_cast<int64_t>(s.gapList.size())) {
      const diffGap& g = s.gapList[static_cast<size_t>(b.hunk)];
      sep.Lines = g.hidden;
      sep.First = g.before;
      sep.Last = g.after;
      sep.a = b.hunk;
      c.Key(fmt::format("separator {}", b.hunk));
    } else if (b.kind == kBlockHeader && s.partial && b.hunk >= 0 &&
               b.hunk < static_cast<int64_t>(s.partial->headers.size())) {
      auto k = static_cast<size_t>(b.hunk);
      sep.Lines = s.partial->skipped[k];
      sep.First = k == 0;
      sep.Header = s.partial->headers[k];
      // A negative value marks a header, which DefaultSeparator shows without expand buttons.
      sep.a = -1;
      c.Key(fmt::format("header {}", b.hunk));
    } else {
      return;
    }
    ui::Element e = ui::Row(c)
                        .Absolute()
                        .Left(ed.gutterW)
                        .Top(static_cast<float>(at - ed.scrollY))
                        .Height(b.height)
                        .Cursor(detail::kArrowCursor)
                        .KeepFocus()
                        .HandleInput(detail::shield);
    (s.RenderSeparator ? s.RenderSeparator : DefaultSeparator)(c, e, sep);
  };
  for (int64_t n = first; n <= std::min(last + 1, count - 1); n++) {
    lineGeometry g = ed.view.heights.geometry(n);
    auto [above, below] = ed.view.heights.blocksOf(n);
    double y = g.top;
    for (const block& b : above) {
      separator(b, y);
      y += b.height;
    }
    // Below the last line: the header of a chunk with no lines on this side.
    y = g.textBottom;
    for (const block& b : below) {
      if (b.kind == kBlockHeader) separator(b, y);
      y += b.height;
    }
  }
  if (s.HunkActions && !old) {
    int64_t k = s.activeHunk();
    if (k >= 0) {
      const diff::Hunk& h = s.model.hunks[static_cast<size_t>(k)];
      int64_t lines = ed.view.text.LineCount();
      // B0 is tested as well as B1 because a pure deletion has no new lines, and last + 1 lets in
      // one that sits after the last visible line.
      if (h.B0 <= last + 1 && (h.B1 >= first || h.B0 >= first)) {
        double y = ed.view.heights.geometry(std::min(h.B0, lines - 1)).textTop;
        if (unified && h.A0 < h.A1) {
          // Over the removed lines' block.
          if (h.B0 >= lines) {
            y = ed.view.heights.geometry(lines - 1).textBottom;
          } else {
            // The removed block may have others above it, such as a separator, so the walk adds
            // their heights and stops at its top.
            y = ed.view.heights.top(h.B0);
            for (const block& b : ed.view.heights.blocksOf(h.B0).first) {
              if (b.kind == kBlockRemoved) break;
              y += b.height;
            }
          }
        }
        if (y >= ed.scrollY - lh && y <= ed.scrollY + ed.viewH) {
          float scale = ed.o.font.OpticalScale;
          // Written as a negation so that NaN is caught along with zero and negatives; isfinite
          // catches infinity.
          if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
          float strip = ed.o.fitContent ? 0 : 10 * scale;
          c.Key(fmt::format("hunk actions {}", k));
          ui::Element bar = ui::Row(c)
                                .Absolute()
                                .Right(strip + 6)
                                .Top(static_cast<float>(y - ed.scrollY + 2))
                                .Cursor(detail::kArrowCursor)
                                .KeepFocus()
                                .HandleInput(detail::shield);
          DiffHunkActions actions{k, {h.A0, h.A1, h.B0, h.B1}, s};
          (s.RenderHunkActions ? s.RenderHunkActions : DefaultHunkActions)(c, bar, actions);
        }
      }
    }
  }
  if (s.OnGutterButton && ed.pointerIn) {
    int64_t line = ed.hoverLine;
    // The pointer may be up to 40 pixels past the gutter and still keep the button. Lines outside
    // the text or hidden in a collapsed run get none.
    if (line >= 0 && line < ed.view.text.LineCount() && ed.pointer.X < ed.gutterW + 40 &&
        !ed.view.heights.geometry(line).hidden) {
      DiffLineRange range{side, line, line};
      c.Key("gutter button");
      ui::Box(c)
          .Absolute()
          .Left(2)
          .Top(static_cast<float>(ed.view.heights.geometry(line).textTop - ed.scrollY + 2))
          .HandleInput(detail::shield)
          .Children([&] {
            ui::Element b = ui::ButtonBase(c).Size(16, lh - 4).Cursor(detail::kHandCursor).KeepFocus();
            (s.RenderGutterButton ? s.RenderGutterButton : DefaultGutterButton)(c, b, range);
            if (b.Clicked()) s.OnGutterButton(range);
          });
    }
  }
}

// --- Default parts ------------------------------------------------------------------------

void DefaultHunkActions(ui::Context& c, ui::Element e, DiffHunkActions& a) {
  const ui::Theme& th = c.Theme();
  float sp = th.Spacing > 0 ? th.Spacing : 4;
  const l10n::Messages& m = a.d.eds[1].controller().texts;
  float lh = a.d.eds[1].controller().view.lineHeight;
  e.Row().Gap(sp);
  auto button = [&](const char* key, const std::string& text, void (DiffHunkActions::*act)()) {
    c.Key(key);
    ui::Element b = ui::ButtonBase(c)
                        .PaddingY(0)
                        .PaddingX(2 * sp)
                        .Height(lh - 4)
                        .Radius(th.Radius - 2)
                        .Background(th.Surface)
                        .Border(1, th.Border)
                        .Label(m.HunkAction(text))
                        .AlignItems(ui::AlignCenter)
                        .Children([&] { ui::Text(c, text).FontSize(std::max(th.Rem(1) - 2, 11.0f)); });
    if (b.Clicked()) (a.*act)();
  };
  e.Children([&] {
    button("revert", m.Revert(), &DiffHunkActions::Revert);
    button("keep", m.Keep(), &DiffHunkActions::Keep);
  });
}

void DefaultGutterButton(ui::Context& c, ui::Element e, DiffLineRange r) {
  const ui::Theme& th = c.Theme();
  l10n::Messages m{c.Locale()};
  ui::Color ink = th.AccentText;
  e.Radius(4).Background(th.Accent).Label(m.Line(r.Start + 1)).Draw([ink](ui::Painter& p, ui::Rect rc) {
    float cx = rc.X + rc.W / 2, cy = rc.Y + rc.H / 2;
    ui::Path plus;
    plus.MoveTo(cx - 4, cy).LineTo(cx + 4, cy).MoveTo(cx, cy - 4).LineTo(cx, cy + 4);
    p.StrokePath(plus, 1.5f, ink);
  });
}

void DefaultSeparator(ui::Context& c, ui::Element e, DiffSeparator& s) {
  const ui::Theme& th = c.Theme();
  float sp = th.Spacing > 0 ? th.Spacing : 4;
  l10n::Messages m{c.Locale()};
  std::string count = m.UnmodifiedLines(s.Lines);
  ui::Color ink = s.Theme().LineNumber;
  float size = std::max(th.Rem(1) - 2, 11.0f);
  e.Row().Gap(sp).PaddingX(sp).AlignItems(ui::AlignCenter);
  // A chevron pointing up (dir −1) or down (dir 1).
  auto arrow = [&](const char* key, std::string label, float dir, void (DiffSeparator::*act)()) {
    c.Key(key);
    ui::Element b = ui::ButtonBase(c).Size(2 * size, size).Radius(th.Radius).Label(std::move(label)).Draw(
        [ink, dir](ui::Painter& p, ui::Rect rc) {
          float cx = rc.X + rc.W / 2, cy = rc.Y + rc.H / 2;
          ui::Path v;
          v.MoveTo(cx - 4, cy - 2 * dir).LineTo(cx, cy + 2 * dir).LineTo(cx + 4, cy - 2 * dir);
          p.StrokePath(v, 1.5f, ink);
        });
    if (b.Clicked()) (s.*act)();
  };
  if (s.a < 0) {
    // A patch's header: what is left out cannot be shown.
    e.Children([&] {
      ui::Text(c, s.Header).FontSize(size).TextColor(ink);
      if (s.Lines > 0) ui::Text(c, count).FontSize(size).TextColor(ink);
    });
    return;
  }
  e.Children([&] {
    // A gap no longer than one step has nothing to open in parts: with a step of 20, 50 lines get
    // arrows where their ends allow, while 15 lines get just the button that opens everything.
    bool stepwise = s.Lines > s.Step;
    // Steps open next to a change: none above the texts' first run, none below their last.
    if (stepwise && !s.First) arrow("expand down", m.ExpandDown(), 1, &DiffSeparator::ExpandDown);
    if (stepwise && !s.Last) arrow("expand up", m.ExpandUp(), -1, &DiffSeparator::ExpandUp);
    c.Key("expand all");
    ui::Element all = ui::ButtonBase(c).Label(m.Expand(count)).Children([&] {
      ui::Text(c, count).FontSize(size).TextColor(ink);
    });
    if (all.Clicked()) s.ExpandAll();
  });
}

// --- The view -----------------------------------------------------------------------------

// Measuring the removed lines' rows of a wrapped unified side takes at most this per frame.
constexpr int64_t kRemovedBudgetNs = 4'000'000;

// Builds one frame. The steps depend on their order: the editors are built first because the old
// text's view borrows their system, theme, scale and wrap width, and its rows are measured before
// prepare works on the blocks. Scrolling is reconciled last.
ui::Element DiffView(ui::Context& c, DiffState& d) {
  d.ensure();
  bool unified = d.Layout == DiffUnified;
  if (!d.scroll) d.scroll = std::make_shared<sharedScroll>();
  if (!d.oldView) d.oldView = std::make_shared<view>();
  // Both members before either builds: a side's reveal scrolls the other too.
  d.scroll->eds.clear();
  // The unified layout starts at 1, so the old editor is neither built nor scrolled along.
  for (size_t i = unified ? 1 : 0; i < 2; i++) d.scroll->eds.push_back(&d.eds[i].controller());
  options shown[2];
  ui::Element root = ui::Row(c).Fill().Children([&] {
    for (size_t i = unified ? 1 : 0; i < 2; i++) {
      options o = d.sideOptions(i);
      State& st = d.eds[i];
      editor& ed = st.controller();
      shown[i] = o;
      c.Key(i == 0 ? "old" : "new");
      ui::Box(c).Grow(1).Basis(0).FillHeight().Children([&] { ed.build(c, st.Buffer, o).Fill(); });
    }
  });
  // The side last focused is the one the public operations work in.
  if (d.eds[1].controller().focused || unified) d.oldActive = false;
  // With neither side focused the flag keeps its value, so a command given from a button outside
  // the editors still goes to the side used last.
  if (!unified && d.eds[0].controller().focused) d.oldActive = true;
  // The old text as the unified side paints its removed lines.
  editor& nw = d.eds[1].controller();
  view& ov = *d.oldView;
  ov.sys = nw.view.sys;
  ov.setBuffer(d.Old);
  ov.sync();
  ov.setTheme(&nw.theme);
  ov.setStyle(nw.view.tabSize, shown[1].lineHeight, std::max(nw.view.scale, 1.0f), shown[1].font);
  // Removed lines wrap as the new side's lines do: their rows measured within a budget per
  // frame, the blocks made again as they come in.
  bool wrapOld = unified && nw.view.wrap;
  ov.setWrap(wrapOld, nw.view.wrapWidth);
  if (wrapOld) {
    ov.clock = nw.view.clock;
    base::Clock::Time t0 = ov.clock->Now();
    // Each hunk gets what is left of the budget: after 1.5 ms the next one has 2.5 ms. When time
    // runs out or a hunk is not finished, another frame is requested and the loop stops. Pure
    // insertions have no old lines and are passed over before the budget is looked at.
    for (const diff::Hunk& h : d.model.hunks) {
      int64_t left = kRemovedBudgetNs - (ov.clock->Now() - t0).count();
      if (h.A0 < h.A1 && (left <= 0 || !ov.measureLines(h.A0, h.A1, left))) {
        c.AnimationFrame();
        break;
      }
    }
  }
  ov.endFrame();
  ov.shaped.endFrame();
  // The editors laid out with the blocks of the last layout; when it had to change (a first
  // line height, new hunks, a separator expanded) the next frame shows the new one.
  if (d.prepare()) c.Invalidate();
  // A side that scrolled on its own (a command, a reveal) takes the other with it.
  // Overlays built before that follow at the next frame.
  double y = d.scroll->y;
  bool moved = false;
  // Each editor is compared with the shared position, not with y, so the one that moved is found
  // whatever its place in the list. With 100 shared and the new side at 160, both go to 160. If
  // both moved by themselves, the later one in the list, the new side, wins.
  for (editor* e : d.scroll->eds) {
    if (e->scrollY != d.scroll->y) y = e->scrollY, moved = true;
  }
  d.scroll->set(y);
  if (moved) c.Invalidate();
  return root;
}

}  // namespace vexo::editor
