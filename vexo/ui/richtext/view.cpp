// The editor element: the entry, binding a document, the look, keeping the view in step with
// the document, the caret blink, the accessibility node and the visible-paragraph report.
//
// Index: entry · binding and look · sync · accessibility · visible paragraphs
#include "vexo/ui/richtext/view.h"

#include <algorithm>

#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/local.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/text_layout.h"

namespace vexo::ui::richtext {

using namespace detail;

Element EditorBase(Context& c, Document* d) { return build(c, d, nullptr, false); }

Element EditorBase(Context& c, Document* d, const EditorOptions& o) {
  return build(c, d, &o, false);
}

namespace detail {

namespace {

const char* const viewKey = "richtext";

// The view lives behind a shared pointer of its own, so that its document can point at it
// weakly.
std::shared_ptr<view>* holderOf(const Element& e) {
  return Local<std::shared_ptr<view>>(e, viewKey, [] { return std::make_shared<view>(); });
}

// The window's text system, which tests replace with the fake engine.
text::System* textSystemOf(Context& c) { return &TextSystemOf(c); }

std::string labelOf(Context& c, const EditorOptions& o) {
  if (!o.Label.empty()) return o.Label;
  l10n::Messages msg{c.Locale()};
  return msg.RichText();
}

}  // namespace

// The reset puts version back to 0, which makes lockedSync rebuild the whole paragraph cache
// instead of applying a change log. Selection and selVersion are copied together under the lock,
// so the next sync does not take the document's present selection for a new one.
void bindView(const std::shared_ptr<view>& v, Document* d) {
  *v = view{};
  v->doc = d;
  v->reveal = true;
  auto l = d->lock();
  v->selAnchor = d->anchor;
  v->caret = d->caret;
  v->selVersion = d->selVersion;
  d->shownIn = v;
}

view* viewOf(const Element& e) {
  std::shared_ptr<view>* h = holderOf(e);
  return h != nullptr ? h->get() : nullptr;
}

// ---- entry ----

Element build(Context& c, Document* d, const EditorOptions* o, bool padded) {
  if (d == nullptr) base::fatal("richtext: Editor requires a non-nil Document");
  Element e = Box(c).Focusable().Clip();
  std::shared_ptr<view>* holder = holderOf(e);
  // Without state there is nothing to edit with, so the caller gets the bare focusable box.
  if (holder == nullptr) return e;
  std::shared_ptr<view> v = *holder;
  if (v->doc != d) bindView(v, d);
  // The options must be in place before setLook, which reads the font, theme and tag styler from
  // them.
  v->opts = o != nullptr ? *o : EditorOptions{};
  v->services = c.Services();
  v->sys = textSystemOf(c);
  v->setLook(c.Theme(), padded);
  v->sync();
  const Time now = Time(c.Now());
  v->inView = e.Hovered();
  const bool focused = e.Focused();
  // Restarting the blink on a focus change makes the caret visible at once. Losing focus also ends
  // a text or scrollbar drag.
  if (focused != v->focused) {
    v->focused = focused;
    v->blinkStart = now;
    if (!focused) {
      v->dragging = false;
      v->thumb = false;
    }
  }
  if (v->changed) {
    v->changed = false;
    e.SetChanged();
  }
  e.Role(RoleTextField).Label(labelOf(c, v->opts));
  e.Access([v](platform::AccessNode& n) { v->access(n); });
  e.Cursor(v->cursor);
  e.HandleInput([v](const InputEvent& ev) { return v->input(ev); });
  if (!v->opts.ReadOnly) {
    // The view owns the client and the client does not keep the view alive, so the two form no
    // ownership cycle.
    if (!v->ime) v->ime = newIMEClient(v);
    e.HandleTextInput(v->ime);
  }
  e.Draw([v](Painter& p, Rect r) { v->paint(p, r); });
  e.ContextMenu([](Menu& m) { m.EditItems(); });
  if (padded) e.FocusRing(false);
  if (v->focused && !v->opts.ReadOnly) {
    // Asks for a frame just at the next phase change. At 700 ms the phase is 170 ms old, so the
    // frame is due in 360 ms; at 29.68 s the 30 s limit is nearer and gives 320 ms. After that no
    // frame is asked for.
    auto el = now - v->blinkStart;
    if (el < kBlinkFor) {
      // The frame at the end of the blinking shows the caret (paint), so it never stays hidden.
      auto next = kBlinkPeriod - el % kBlinkPeriod;
      c.After(std::min<std::chrono::nanoseconds>(next, kBlinkFor - el));
    }
  }
  return e;
}

// ---- binding and look ----

void view::setLook(const ui::Theme& u, bool padded) {
  base = opts.Font;
  if (base.Size <= 0) base.Size = u.FontSize > 0 ? u.FontSize : 14;
  if (base.Family.empty()) base.Family = u.Font;
  Theme t = resolve(opts.Theme, defaultTheme(&u));
  // Assigns only the Theme part of look; the fields look adds are set one by one below, and width
  // is left as it was.
  static_cast<Theme&>(look) = t;
  look.size = base.Size;
  // For example, size 14 with the default Indent of 1.7 gives 23.8 layout units.
  look.indent = base.Size * t.Indent;
  look.border = u.Border;
  look.tagStyle = opts.TagStyle;
  padX = padded ? t.Padding[0] : 0;
  padY = padded ? t.Padding[1] : 0;
}

// ---- sync ----

void view::sync() {
  auto l = doc->lock();
  lockedSync();
}

// Takes no lock itself, so the caller must hold the document's. Text changes are handled first and
// an explicitly set selection second, so the latter wins over a mapped one.
syncResult view::lockedSync() {
  syncResult res;
  if (version != doc->version) {
    auto [c, covered] = doc->since(version);
    res.c = c;
    // A change of formatting alone moves no character, so it moves no end of the selection.
    const bool sameChars = shown.chars() == doc->text.chars();
    res.moved = !sameChars;
    // The log can be applied only if it reaches back to the view's version, the view has synced
    // before, and there is one cache entry for each paragraph of the shown text.
    res.incremental = covered && version != 0 && count() == shown.ParagraphCount();
    if (res.incremental) {
      // Has to run before shown is overwritten, because the cache still describes the old text
      // here.
      replaced(c, doc->text);
    } else {
      paras.assign(size_t(doc->text.ParagraphCount()), paraView{});
      laid = 0;
      laidAt.clear();
      resetHeights();
    }
    shown = doc->text;
    version = doc->version;
    if (res.incremental && !sameChars) {
      // Each end is mapped with knowledge of the other, since an insertion exactly at an end moves
      // a selection's start but not its end. The second call sees the anchor already mapped.
      selAnchor = mapPosition(selAnchor, caret, c);
      caret = mapPosition(caret, selAnchor, c);
    }
    const int64_t n = shown.Len();
    // After a full rebuild the ends are not mapped, only cut to the new length: 10 in a text of 4
    // becomes 4.
    selAnchor = std::min(selAnchor, n);
    caret = std::min(caret, n);
  }
  // The selection was set through the document, so the view drops its own caret side, remembered
  // column and any composition, and scrolls to the caret.
  if (doc->selVersion != selVersion) {
    selAnchor = doc->anchor;
    caret = doc->caret;
    selVersion = doc->selVersion;
    affinity = text::Downstream;
    hasDesired = false;
    compose.clear();
    composing = false;
    composeCaret = 0;
    composeSelected = {};
    reveal = true;
  }
  return res;
}

// ---- accessibility ----

void view::access(platform::AccessNode& node) {
  // A long text is read out again only when it or its look changed, not every frame.
  lookKey key{base, static_cast<const Theme&>(look), bool(look.tagStyle)};
  // The valid flag forces the first reading even when the text and key equal their initial values.
  if (!accessed.text.Same(shown) || !(accessed.key == key) || !accessed.valid) {
    accessed.text = shown;
    accessed.key = std::move(key);
    accessed.valid = true;
    accessed.value = shown.String();
    accessRuns(accessed.runs);
  }
  node.Value = accessed.value;
  // The anchor lies after the caret when the user selects backwards, while the node needs its
  // range in order.
  node.SelStart = std::min(selAnchor, caret);
  node.SelEnd = std::max(selAnchor, caret);
  node.States |= platform::AccessMultiLine;
  if (opts.ReadOnly) node.States |= platform::AccessReadOnly;
  node.Placeholder = shown.Len() == 0 ? opts.Placeholder : std::string();
  node.TextRuns = accessed.runs;
}

namespace {

platform::Color platformColor(const ui::Color& c) { return {c.R, c.G, c.B, c.A}; }

bool sameRunLook(const platform::AccessTextRun& a, const platform::AccessTextRun& b) {
  return a.Family == b.Family && a.Size == b.Size && a.Weight == b.Weight &&
         a.Italic == b.Italic && a.Underline == b.Underline &&
         a.Strikethrough == b.Strikethrough && a.Color == b.Color &&
         a.Background == b.Background && a.Link == b.Link && a.Heading == b.Heading;
}

}  // namespace

// Lists only stretches that look different from plain base text, as rune ranges over the whole
// text. Neighbours with an equal look are joined, which cannot happen across a paragraph break
// because the break leaves a gap of one.
void view::accessRuns(std::vector<platform::AccessTextRun>& out) {
  out.clear();
  static const platform::AccessTextRun none;
  int64_t at = 0;
  seqEach(shown.seq(), 0, [&](int64_t, const richPara& rec) {
    const ui::Font pf = paraFont(rec.style);
    int64_t start = at;
    for (const attrRun& r : rec.runs) {
      if (start >= at + rec.n) break;
      // Cuts a run to the paragraph's own characters, leaving the break out.
      const int64_t n = std::min(r.n, at + rec.n - start);
      ui::Span s = span(look, shown.slice(start, start + n), r.a, rec.style);
      platform::AccessTextRun run;
      run.Start = start;
      run.End = start + n;
      run.Family = s.Font;
      run.Size = s.Size;
      run.Weight = s.Weight;
      run.Italic = s.Italic;
      run.Underline = s.Underline;
      run.Strikethrough = s.Strikethrough;
      run.Link = r.a.Link;
      run.Heading = rec.style->Heading;
      // The span leaves a field empty where the paragraph's font applies, so that font is filled
      // in, but family and size only where they differ from the base.
      if (run.Family.empty() && pf.Family != base.Family) run.Family = pf.Family;
      if (run.Size == 0 && pf.Size != base.Size) run.Size = pf.Size;
      if (run.Weight == 0 && pf.Weight > 0) run.Weight = pf.Weight;
      if (s.Color.A != 0) run.Color = platformColor(s.Color);
      if (s.Background.A != 0) run.Background = platformColor(s.Background);
      platform::AccessTextRun bare = run;
      bare.Start = bare.End = 0;
      if (!sameRunLook(bare, none)) {
        if (!out.empty() && out.back().End == run.Start && sameRunLook(out.back(), run)) {
          out.back().End = run.End;
        } else {
          out.push_back(std::move(run));
        }
      }
      start += n;
    }
    // The extra one is the paragraph break: after 16 characters the next paragraph starts at 17.
    at += rec.n + 1;
    return true;
  });
}

// ---- visible paragraphs ----

std::vector<ParagraphBox> view::boxes() {
  std::vector<ParagraphBox> out;
  // The first and last indices come from an earlier layout, so count() guards against a text that
  // has since become shorter.
  for (int64_t i = first; i <= last && i < count(); i++) {
    const paraView& pv = paras[size_t(i)];
    const paraMetrics m = metrics(i);
    out.push_back({i, shown.paraStart(i), float(hs.top(i) + m.above - scroll) + padY,
                   pv.h - pv.space});
  }
  return out;
}

// Asks for another frame if the boxes a host has read are out of date. Clearing read makes this
// happen at most once for each VisibleParagraphs call, so a host that stops asking causes no
// further frames.
void view::moved() {
  bool wasRead;
  std::vector<ParagraphBox> stored;
  {
    auto l = doc->lock();
    wasRead = doc->read;
    stored = doc->boxes;
    doc->read = false;
  }
  if (!wasRead) return;
  placed = boxes();
  if (placed != stored) services.Invalidate();
}

}  // namespace detail

std::vector<ParagraphBox> Document::VisibleParagraphs() {
  std::shared_ptr<detail::view> v;
  {
    // The lock is held just to fetch the view, because sync below takes it again.
    auto l = lock();
    v = shownIn.lock();
  }
  std::vector<ParagraphBox> out;
  // A view rebound to another document may still be referenced from here, hence the doc check.
  // Zero width means it has not been laid out, and the result is empty.
  if (v && v->doc == this && v->width > 0) {
    v->sync();
    v->layout(v->width, v->viewH);
    out = v->boxes();
  }
  auto l = lock();
  // Recorded even when the list is empty, so that moved can notice the first boxes to appear.
  read = true;
  boxes = out;
  return out;
}

}  // namespace vexo::ui::richtext
