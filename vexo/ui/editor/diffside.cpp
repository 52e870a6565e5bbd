// The diff view's records at work: keeping the model attached, revert and keep, the active
// hunk, the side's decoration and overlays, the default hunk parts and the smallest view.
// Sections: state; sides; overlays; default parts; the view.
#include "vexo/ui/editor/diffside.h"

#include <algorithm>
#include <cmath>

#include "vexo/ui/api.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/theme.h"

namespace vexo::editor {

// --- State --------------------------------------------------------------------------------

void DiffHunkActions::Revert() { d.Revert(Index); }
void DiffHunkActions::Keep() { d.Accept(Index); }

void DiffState::ensure() {
  if (!Old) Old = NewBuffer("");
  if (!New) New = NewBuffer("");
  if (model.oldBuf != Old || model.newBuf != New) model.set(Old, New);
  model.update();
  if (revealedOf != Old) {
    revealed.clear();
    revealedOf = Old;
    revealedVer = Old->Version();
    expandV++;
  }
  if (uint64_t v = Old->Version(); v != revealedVer) {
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
    revealedVer = cf.ok ? cf.version : v;
    expandV++;
  }
}

void DiffState::Revert(int64_t index) {
  ensure();
  model.revert(index);
}

void DiffState::Accept(int64_t index) {
  ensure();
  model.accept(index);
}

int64_t DiffState::activeHunk() {
  for (int i = 0; i < 2; i++) {
    editor& ed = eds[static_cast<size_t>(i)].controller();
    if (!ed.pointerIn || ed.hoverLine < 0) continue;
    bool isNew = i == 1;
    if (isNew && Layout == DiffUnified) {
      if (int64_t k = model.hunkAtNew(ed.hoverLine); k >= 0) return k;
      continue;
    }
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
  int64_t k = hunkOf(line);
  if (k < 0) return look;
  const Theme& th = d->eds[old ? 0 : 1].controller().theme;
  ui::Color c = old ? th.Deleted : th.Added;
  look.bg = c.Alpha(0.15f);
  look.gutter = c.Alpha(0.25f);
  look.bar = c;
  look.sign = old ? "-" : "+";
  return look;
}

int64_t diffSide::number(int64_t line) { return line + 1; }

bool diffSide::blockInput(editor&, const block*, const ui::InputEvent&, ui::Rect) { return false; }
void diffSide::paintBlock(ui::Painter&, editor&, const block&, ui::Rect, double) {}
std::vector<Range> diffSide::words(int64_t) { return {}; }

// --- Overlays -----------------------------------------------------------------------------

void diffSide::buildBlocks(ui::Context& c, editor& ed) {
  if (ed.r.W <= 0) return;
  DiffState& s = *d;
  double top = ed.o.fitContent ? 0 : ed.scrollY;
  double height = ed.o.fitContent ? ed.view.heights.total() : ed.viewH;
  int64_t first = ed.view.heights.lineAt(top), last = ed.view.heights.lineAt(top + height);
  float lh = ed.view.lineHeight;
  DiffSide side = old ? DiffSideOld : DiffSideNew;
  // Annotations of this side, stacked per line. The unified layout's old-side boxes inside
  // removed-line blocks come with that layout.
  if (s.RenderAnnotation && !s.Annotations.empty() && !unified) {
    std::vector<std::pair<int64_t, float>> stacked;
    for (const DiffAnnotation& a : s.Annotations) {
      if (a.Side != side || a.Line < first || a.Line > last) continue;
      lineGeometry g = ed.view.heights.geometry(a.Line);
      if (g.hidden) continue;
      float below = 0;
      for (const block& b : ed.view.heights.blocksOf(a.Line).second) {
        if (b.kind == 3) break;
        below += b.height;
      }
      auto at = std::find_if(stacked.begin(), stacked.end(), [&](const auto& p) { return p.first == a.Line; });
      if (at == stacked.end()) at = stacked.insert(stacked.end(), {a.Line, 0.0f});
      float offset = at->second;
      at->second += a.Height;
      c.Key(fmt::format("annotation {} {} {} {}", side, a.Line, a.Key, offset));
      ui::Box(c)
          .Absolute()
          .Left(ed.gutterW)
          .Top(static_cast<float>(g.textBottom + below + offset - ed.scrollY))
          .Size(ed.r.W - ed.gutterW, a.Height)
          .HandleInput(detail::shield)
          .Children([&] { s.RenderAnnotation(c, a); });
    }
  }
  if (s.HunkActions && !old) {
    int64_t k = s.activeHunk();
    if (k >= 0) {
      const diff::Hunk& h = s.model.hunks[static_cast<size_t>(k)];
      int64_t lines = ed.view.text.LineCount();
      if (h.B0 <= last + 1 && (h.B1 >= first || h.B0 >= first)) {
        double y = ed.view.heights.geometry(std::min(h.B0, lines - 1)).textTop;
        if (y >= ed.scrollY - lh && y <= ed.scrollY + ed.viewH) {
          float scale = ed.o.font.OpticalScale;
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

// --- The view -----------------------------------------------------------------------------

ui::Element DiffView(ui::Context& c, DiffState& d) {
  d.ensure();
  return ui::Row(c).Fill().Children([&] {
    for (size_t i = 0; i < 2; i++) {
      State& st = d.eds[i];
      bool isOld = i == 0;
      st.Buffer = isOld ? d.Old : d.New;
      st.ReadOnly = isOld || !d.Editable;
      st.Font = d.Font;
      st.LineHeight = d.LineHeight;
      st.TabSize = d.TabSize;
      st.Theme = d.Theme;
      st.Bindings = d.Bindings;
      st.RenderFindBar = d.RenderFindBar;
      st.RenderGoToLine = d.RenderGoToLine;
      diffSide& side = d.sides[i];
      side.d = &d;
      side.old = isOld;
      side.unified = false;
      options o = st.options();
      o.decor = &side;
      o.diffSide = isOld ? 2 : 1;
      c.Key(isOld ? "old" : "new");
      ui::Box(c).Grow(1).Basis(0).FillHeight().Children([&] {
        st.controller().build(c, st.Buffer, o).Fill();
      });
    }
  });
}

}  // namespace vexo::editor
