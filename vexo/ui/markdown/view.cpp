// The Markdown view's frame: options, state and theme refresh, the walk over the blocks, the
// per-kind rendering of paragraphs, headings, breaks, quotes, HTML and math blocks, links and
// anchors.
#include <algorithm>
#include <new>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/menu.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/local.h"
#include "vexo/ui/markdown/internal.h"
#include "vexo/ui/router.h"

namespace vexo::ui::markdown {

using namespace detail;

namespace {

// The ui Theme has no comparison of its own.
bool sameTheme(const ui::Theme& a, const ui::Theme& b) {
  // A ui::Theme field that DefaultTheme reads must be compared here, or theme() keeps defaults
  // derived from its old value.
  return a.Dark == b.Dark && a.Background == b.Background && a.Surface == b.Surface &&
         a.SurfaceHover == b.SurfaceHover && a.SurfacePressed == b.SurfacePressed &&
         a.Border == b.Border && a.Text == b.Text && a.TextMuted == b.TextMuted &&
         a.Accent == b.Accent && a.AccentHover == b.AccentHover &&
         a.AccentPressed == b.AccentPressed && a.AccentText == b.AccentText &&
         a.Danger == b.Danger && a.Warning == b.Warning && a.Success == b.Success &&
         a.Selection == b.Selection && a.Focus == b.Focus && a.Inverse == b.Inverse &&
         a.InverseText == b.InverseText && a.Scrollbar == b.Scrollbar &&
         a.ScrollbarWidth == b.ScrollbarWidth && a.Radius == b.Radius &&
         a.Spacing == b.Spacing && a.FontSize == b.FontSize && a.Font == b.Font;
}

// Text of a block's lines without the trailing line feeds.
std::string blockText(const md::Document& d, int64_t i) {
  std::string s = d.Lines(i);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// build and stateOf must use the same key, or stateOf would reach a different record than the one
// the view was built with.
const char* const stateKey = "vexo/ui/markdown.view";

Element build(Context& c, std::string_view source, const Options* o, bool streaming) {
  // Static because viewState keeps the pointer in o after this call returns; it also lets the rest
  // of the view read o without a null check.
  static const Options zero;
  Element root = Column(c);
  viewState* st = Local<viewState>(root, stateKey, [] { return viewState(); });
  if (st == nullptr) return root;
  st->build(c, root, source, o != nullptr ? o : &zero, streaming);
  return root;
}

}  // namespace

Element View(Context& c, std::string_view source, const Options* opts) {
  return build(c, source, opts, false);
}

Element ViewStreaming(Context& c, std::string_view source, const Options* opts) {
  return build(c, source, opts, true);
}

// Works on runes: "  Hello, World 2 " is trimmed, the comma is dropped and the result is
// "hello-world-2". Only a plain space becomes a hyphen, one for each, so "a  b" gives "a--b",
// while a tab inside the text is dropped.
std::string Slug(std::string_view text) {
  auto blank = [](char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out;
  for (size_t k = 0; k < text.size();) {
    base::DecodedRune d = base::DecodeRune(text.substr(k));
    // A step of at least one byte keeps the loop moving even if the decoder reports a size of 0.
    k += size_t(std::max(d.size, 1));
    char32_t r = base::ToLower(d.rune);
    if (r == U' ') {
      out += '-';
    } else if (r == U'-' || r == U'_' || base::IsLetter(r) || base::IsDigit(r)) {
      base::AppendRune(out, r);
    }
  }
  return out;
}

namespace detail {

viewState* stateOf(const Element& e) {
  return Local<viewState>(e, stateKey, [] { return viewState(); });
}

// Decides whether a click may open dest when the host has no OnLink. A colon ahead of any slash,
// question mark or hash marks a scheme, which SafeToOpen judges; everything else is a route and
// needs a router. In "a/b:c" the slash comes first, so it counts as a path.
bool linkAllowed(std::string_view dest, bool inRouter) {
  // Such a destination has no scheme but names a host, so it must not reach the route branch
  // below.
  if (dest.starts_with("//")) return false;
  // The cast matters where char is signed: without it the bytes of non-ASCII UTF-8 text would be
  // negative and count as control characters.
  for (char b : dest) {
    // Control characters are refused for paths too: they never belong in an address.
    if (b == '\\' || static_cast<unsigned char>(b) < 0x20 || b == 0x7F) return false;
  }
  size_t k = dest.find_first_of(":/?#");
  if (k != std::string_view::npos && dest[k] == ':') return SafeToOpen(dest);
  return inRouter;
}

// The order of the steps matters: document and theme come first, then the visible prefix, then the
// parse, then the anchor lookup in the parsed text. The selection is traced through the last
// build's element records before those are cleared and filled again by the blocks.
void viewState::build(Context& c, Element root, std::string_view source, const Options* opts,
                      bool streaming) {
  o = opts;
  bool reset = false;
  // A value of 0 selects the default set, so it cannot be used to turn every extension off.
  const md::Extensions want = o->Extensions != 0 ? o->Extensions : 63;
  if (!doc || want != ext) {
    doc = md::Document::New(want);
    ext = want;
    paras.clear();
    cellParas.clear();
    // A new Document's source is empty and any text starts with it, so appended comes out true
    // below; reset is what tells the anchor check that the document is new.
    reset = true;
  }
  theme(c);
  static const markdown::Reveal defaults;
  const markdown::Reveal& rv = o->Reveal != nullptr ? *o->Reveal : defaults;
  const auto [shown, revealing] = reveal.step(c.Now(), source, streaming, rv);
  // Parsing, anchors and selection see this prefix alone, never text that is not revealed yet.
  const std::string_view visible = source.substr(0, size_t(shown));
  // The reveal can lag behind a stream that has ended, so the document stays in streaming mode
  // until the last of the text is shown.
  doc->SetStreaming(streaming || revealing);
  // The same text as the last build's is not compared again: a long card's is large.
  const bool same = reveal.same && !reset && visible.size() == doc->Source().size();
  // Going from "ab" to "abc" is an append and keeps the caches. Going to "a" or "xb" is not, since
  // the new text no longer starts with the old, and everything cached is dropped.
  const bool appended = same || visible.starts_with(doc->Source());
  if (!appended) {
    forget();
    reset = true;
  }
  if (!appended || visible.size() != doc->Source().size()) {
    vp.stale = true;
    // Has to run before Set, because it reads the old source's length. Growth from 100 to 130
    // bytes caps kept at 100, the part known to be unchanged; a rewrite sets it to 0.
    vp.kept = std::min(vp.kept, appended ? doc->Source().size() : 0);
  }
  if (!same) doc->Set(visible);
  // Looked up on a change only; doing it every frame would pull the reader back to the heading
  // after each scroll.
  if (!o->Anchor.empty() && (reset || o->Anchor != anchor || o->AnchorVersion != anchorVersion)) {
    std::string_view a = o->Anchor;
    if (a.starts_with('#')) a.remove_prefix(1);
    scrollTo = headingNamed(a);
  }
  anchor = o->Anchor;
  anchorVersion = o->AnchorVersion;
  fade = reveal.fadeAt(c.Now(), c.Preferences().ReduceMotion, rv);
  sb.fade = fade;
  root.FontSize(th.FontSize).LineHeight(th.LineHeight).TextColor(th.Text);
  if (th.Zoom > 0) root.OpticalScale(th.Zoom);
  if (!th.Font.empty()) root.Font(th.Font);
  if (!o->ShareSelection) selection(c, root);
  // The blocks of the selection's ends, found through the records of the last build: with a
  // viewport, everything between them stays built so that the selection and its copy hold it.
  int64_t selFrom = -1, selTo = -1;
  // Both ends must be found among the last build's elements. Otherwise the range stays at -1, as
  // it does when nothing is selected.
  if (o->Scroll != nullptr && !o->ShareSelection) {
    const std::vector<SelectedText> sel = root.SelectedTexts();
    if (!sel.empty()) {
      const auto [from, fromOK] = elem(sel.front().ID);
      const auto [to, toOK] = elem(sel.back().ID);
      if (fromOK && toOK) {
        selFrom = from.block;
        selTo = to.block;
      }
    }
  }
  elems.clear();
  numberNotes();
  root.Children([&] {
    if (o->Scroll != nullptr) {
      viewport(c, root, selFrom, selTo);
      return;
    }
    blocks(c, 0, false, spanStyle{}, 0);
    footnotes(c);
  });
  // Pacing and fading advance with time rather than input, so the view has to ask for the next
  // frame itself.
  if (revealing || reveal.fading()) c.AnimationFrame();
}

void viewState::selection(Context& c, Element root) {
  root.Selectable().CopyData([this](const std::vector<SelectedText>& sel) { return copyData(sel); });
  const ui::Services svc = c.Services();
  // Captures the element handle and the services by value, so the menu callback that copies this
  // closure holds no reference to the locals here.
  auto copyAsMarkdown = [this, root, svc] { svc.WriteClipboardData(markdownData(copyMarkdown(root.SelectedTexts()))); };
  root.ContextMenu([copyAsMarkdown, label = l10n::Messages{c.Locale()}.CopyAsMarkdown()](ui::Menu& m) {
    m.EditItems();
    if (m.Item(label).Chosen()) copyAsMarkdown();
  });
  // The focus test keeps the shortcut to the view being used when a window shows several.
  if (root.FocusWithin() && root.Shortcut(platform::ModCtrl | platform::ModShift, platform::KeyLetter('C'))) copyAsMarkdown();
}

// The defaults are derived again only when the window theme differs. The host's theme is resolved
// on every build and compared by value, so a host that edits its Theme in place is noticed as
// well.
void viewState::theme(Context& c) {
  const ui::Theme& u = c.Theme();
  if (!def || !sameTheme(u, uiTh)) {
    uiTh = u;
    def = DefaultTheme(u);
  }
  Theme r = resolve(o->Theme, *def);
  if (!(r == th)) {
    th = std::move(r);
    // Cached spans carry sizes and colours of the old theme, so they must be built again although
    // the text is the same.
    for (paraCache& pc : paras) pc = {};
    for (paraCache& pc : cellParas) pc = {};
  for (paraCache& pc : cellParas) pc = {};
    for (auto& [at, cs] : codes) cs.chunks.clear();
    vp.forgetHeights();
  }
  // The span builder borrows both pointers; they are set on each build because build() may have
  // replaced the document just before.
  sb.d = doc.get();
  sb.th = &th;
}

void viewState::forget() {
  for (paraCache& pc : paras) pc = {};
  for (paraCache& pc : cellParas) pc = {};
  codes.clear();
  tables.clear();
}

// Ties an element to the block it shows, so that a selection's element IDs can be traced back to
// the source. Paragraphs pass a line of -1, raw HTML and math source pass 0.
void viewState::note(uint64_t id, int64_t block, int64_t line) { elems.push_back({id, block, line}); }

// Spaces are not added up: a heading takes the larger of its own Top and the space left by what
// precedes it. With BlockSpacing 1, Top 1.5 and a font size of 14 that is 21 px. A paragraph after
// a heading whose Bottom is 0.5 gets 7 px. A prevHeading of 0 means the previous block was no
// heading.
float viewState::spaceAbove(const md::Block& b, bool first, bool tight, int64_t prevHeading) const {
  if (first) return 0;
  float space = tight ? th.ItemSpacing : th.BlockSpacing;
  if (prevHeading > 0) space = th.Headings[size_t(prevHeading - 1)].Bottom;
  if (b.Kind == md::KindHeading) {
    space = std::max(space, th.Headings[size_t(std::clamp<int64_t>(b.Level, 1, 6) - 1)].Top);
  }
  return space * th.FontSize;
}

Element viewState::child(Context& c, int64_t i, const spanStyle& base, int depth, float space) {
  Element e = block(c, i, base, depth);
  fadeIn(e, i);
  if (space > 0) e.Margin(space, 0, 0, 0);
  if (i == scrollTo) {
    e.ScrollIntoView();
    // Cleared once served, so that one request scrolls once.
    scrollTo = -1;
  }
  return e;
}

void viewState::blocks(Context& c, int64_t parent, bool tight, const spanStyle& base, int depth) {
  const int64_t end = std::min<int64_t>(doc->Block(parent).Next, doc->Len());
  bool first = true;
  int64_t prevHeading = 0;
  // Next leads past the block's whole subtree, whose blocks are built by their own container. The
  // i + 1 guarantees progress.
  for (int64_t i = parent + 1; i < end; i = std::max<int64_t>(doc->Block(i).Next, i + 1)) {
    const md::Block& b = doc->Block(i);
    // Definitions are not drawn in place, and skipping them here leaves first and prevHeading
    // alone, so they do not affect the spacing around them.
    if (b.Kind == md::KindFootnoteDefinition) continue;
    const int64_t level = b.Kind == md::KindHeading ? std::clamp<int64_t>(b.Level, 1, 6) : 0;
    child(c, i, base, depth, spaceAbove(b, first, tight, prevHeading));
    prevHeading = level;
    first = false;
  }
}

// With a Block hook the block always gets a column of its own, so the hook may add several
// elements and the caller still has one to space, fade and scroll to.
Element viewState::block(Context& c, int64_t i, const spanStyle& base, int depth) {
  if (!o->Block) return defaultBlock(c, i, base, depth);
  Element col = Column(c);
  col.Children([&] {
    if (!o->Block(c, *doc, i)) defaultBlock(c, i, base, depth);
  });
  return col;
}

Element viewState::defaultBlock(Context& c, int64_t i, const spanStyle& base, int depth) {
  const md::Block& b = doc->Block(i);
  switch (b.Kind) {
    case md::KindParagraph:
      if (imagesOnly(doc->Inlines(i))) return images(c, i);
      return paragraph(c, i, base);
    case md::KindHeading: {
      // The clamp keeps the index within the six heading styles.
      const HeadingStyle& h = th.Headings[size_t(std::clamp<int64_t>(b.Level, 1, 6) - 1)];
      spanStyle st = base;
      st.weight = h.Weight;
      st.size = th.em(h.Size);
      st.color = h.Color;
      Element e = paragraph(c, i, st).Role(RoleHeading).Level(int(b.Level));
      if (h.Rule) e.BorderWidth(0, 0, th.px(1), 0).BorderColor(th.Rule).Padding(0, 0, th.em(0.3f), 0);
      return e;
    }
    case md::KindThematicBreak: return rule(c, th.em(0.25f), th.em(0.25f));
    case md::KindCodeBlock: return codeBlock(c, i);
    case md::KindHTMLBlock: {
      std::string src = blockText(*doc, i);
      if (o->HTML) return hostColumn(c, o->HTML, src);
      Element e = Text(c, src).Font(th.CodeFont).FontSize(th.em(th.CodeSize)).TextColor(th.Muted);
      note(e.ID(), i, 0);
      return e;
    }
    case md::KindQuote: {
      spanStyle st = base;
      st.color = th.QuoteText;
      Element e = Column(c)
                      .BorderStartWidth(th.px(th.QuoteBarWidth))
                      .BorderColor(th.QuoteBar)
                      .PaddingStart(th.em(0.85f))
                      .TextColor(th.QuoteText);
      e.Children([&] { nested(c, i, false, st, depth); });
      return e;
    }
    case md::KindList: return list(c, i, base, depth);
    case md::KindTable: return table(c, i, base);
    case md::KindMathBlock: {
      std::string src = blockText(*doc, i);
      if (o->Math) return hostColumn(c, o->Math, src);
      // The formula does not wrap, so a long one scrolls sideways; the automatic side margins
      // centre a short one.
      Element row = ScrollHorizontal(c).AlignSelf(AlignStretch);
      row.Children([&] {
        Element t = Text(c, src).Font(th.CodeFont).FontSize(th.em(th.CodeSize)).TextColor(th.Muted).NoWrap().Margin(0, Auto);
        note(t.ID(), i, 0);
      });
      return row;
    }
    // Other kinds still yield an empty element, because callers set margins and opacity on
    // whatever is returned.
    default: return Box(c);
  }
}

Element viewState::rule(Context& c, float above, float below) {
  return Box(c).Height(th.px(1)).Background(th.Rule).AlignSelf(AlignStretch).Margin(above, 0, below, 0);
}

// Containers recurse through blocks, block and defaultBlock back to here, so the call stack grows
// with the nesting of the text. The limit bounds it; deeper content is still shown, without its
// containers.
void viewState::nested(Context& c, int64_t parent, bool tight, const spanStyle& base, int depth) {
  if (depth < maxNesting) {
    blocks(c, parent, tight, base, depth + 1);
  } else {
    flat(c, parent, base);
  }
}

// Past the nesting limit: the leaf blocks of the subtree in document order, one after another.
void viewState::flat(Context& c, int64_t parent, const spanStyle& base) {
  const int64_t end = std::min<int64_t>(doc->Block(parent).Next, doc->Len());
  bool first = true;
  // Steps by one rather than by Next, so it enters containers and meets their leaves.
  for (int64_t i = parent + 1; i < end; ++i) {
    const md::Block& b = doc->Block(i);
    switch (b.Kind) {
      case md::KindQuote:
      case md::KindList:
      case md::KindItem:
      // This continues the for loop and skips the assignment to first, so a container does not
      // cause a margin above the first leaf.
      case md::KindFootnoteDefinition: continue;
      case md::KindTable: {
        Element e = table(c, i, base);
        if (!first) e.Margin(th.em(th.BlockSpacing), 0, 0, 0);
        // The table has drawn its whole subtree. With Next at 12 this sets i to 11 and the loop's
        // increment lands on 12.
        i = std::max<int64_t>(b.Next, i + 1) - 1;
        break;
      }
      default: {
        Element e = defaultBlock(c, i, base, maxNesting);
        if (!first) e.Margin(th.em(th.BlockSpacing), 0, 0, 0);
      }
    }
    first = false;
  }
}

// Looks without building: null when the paragraph or cell has no valid record. Cell ids start at
// CellIds and index a vector of their own.
const paraCache* viewState::cachedPara(int64_t i) const {
  const std::vector<paraCache>& v = md::IsCell(i) ? cellParas : paras;
  const int64_t k = md::IsCell(i) ? i - md::CellIds : i;
  return k >= 0 && size_t(k) < v.size() && v[size_t(k)].ok ? &v[size_t(k)] : nullptr;
}

// Returns the paragraph's spans, built again only when its range, kind, revision or base style
// changed. The reference points into a vector that a later call may resize, so finish with it
// before asking for another paragraph.
para& viewState::paraOf(int64_t i, const spanStyle& base) {
  doc->Inlines(i);  // parsed on first use, which sets the revision
  struct leaf {
    int64_t start, end;
    md::Kind kind;
    uint32_t rev;
    bool healed;
  } b;
  paraCache* slot;
  if (md::IsCell(i)) {
    const md::TableCell cell = doc->Cell(i);
    b = {cell.Start, cell.End, md::KindTableCell, cell.Revision, cell.Healed};
    const auto k = size_t(i - md::CellIds);
    if (cellParas.size() <= k) cellParas.resize(k + 1);
    slot = &cellParas[k];
  } else {
    const md::Block& bl = doc->Block(i);
    b = {bl.Start, bl.End, bl.Kind, bl.Revision(), bl.Healed()};
    if (paras.size() < size_t(doc->Len())) paras.resize(size_t(doc->Len()));
    slot = &paras[size_t(i)];
  }
  paraCache& pc = *slot;
  // The last byte is the newest, so it tells whether the block is still fading. For an empty block
  // with start and end at 5, the maximum asks for 5 and not 4.
  bool fadingNow = fade && fade(std::max(b.end - 1, b.start)) < 1;
  // A record built during a fade holds partly faded colours, so it is built once more after the
  // fade ends. A healed block is built every time, as its ending is provisional.
  if (pc.ok && pc.start == b.start && pc.end == b.end && pc.kind == b.kind && pc.rev == b.rev &&
      pc.base == base && !pc.p.fading && !fadingNow && !b.healed) {
    return pc.p;
  }
  pc.start = b.start;
  pc.end = b.end;
  pc.kind = b.kind;
  pc.rev = b.rev;
  pc.base = base;
  pc.ok = true;
  // One builder serves all paragraphs, so its inputs are set before each build.
  sb.block = i;
  sb.fade = fade;
  sb.notes = [this](std::string_view label) { return noteNumber(label); };
  sb.math = o->InlineMath;
  try {
    if (b.end - b.start > PlainParagraphBytes) sb.buildPlain(pc.p, base);
    else sb.build(pc.p, base);
  } catch (const std::bad_alloc&) {
    // Out of memory for the spans: the text alone until the block changes, or nothing this
    // frame, rather than the end of the program. The source is untouched.
    try {
      sb.buildPlain(pc.p, base);
    } catch (const std::bad_alloc&) {
      pc.p = para{};
      // Leaves the record invalid so that the next build tries again.
      pc.ok = false;
    }
  }
  // Counts real builds; cache hits have returned above.
  ++paraBuilds;
  return pc.p;
}

Element viewState::paragraph(Context& c, int64_t i, const spanStyle& base) {
  para& p = paraOf(i, base);
  Element e;
  if (p.pieces.empty()) {
    e = Text(c, "");
  } else {
    // Leading plain text becomes the root element itself and the other pieces its children. "see
    // [a](b) now" gives a root with "see " and two children. When a link comes first, the root has
    // no spans and only holds the pieces.
    const bool plain = p.pieces[0].link == -1;
    e = RichText(c, plain ? p.pieces[0].spans : std::vector<Span>{});
    if (p.pieces.size() > size_t(plain)) {
      e.Children([&] {
        for (size_t k = plain ? 1 : 0; k < p.pieces.size(); ++k) pieceElement(c, i, p.pieces[k]);
      });
    }
  }
  if (!p.objects.empty()) {
    // The painter names an object by its rune in the paragraph's text, which the object kept.
    std::vector<std::pair<int64_t, std::function<void(Painter&, Rect)>>> draws;
    // The drawing functions are copied because the cached paragraph may be rebuilt while the
    // element still holds this callback.
    for (const mathObject& m : p.objects) draws.emplace_back(m.rune, m.draw);
    e.DrawObjects([draws = std::move(draws)](Painter& pt, int rune, Rect r) {
      for (const auto& [at, draw] : draws) {
        if (at == rune && draw) return draw(pt, r);
      }
    });
  }
  note(e.ID(), i, -1);
  return e;
}

// The link number encodes the piece: -1 is plain text, 0 and up is the index of a link among the
// block's inlines, and -2 and below is a footnote reference.
void viewState::pieceElement(Context& c, int64_t blk, const detail::piece& pc) {
  if (pc.link == -1) {
    RichText(c, pc.spans);
    return;
  }
  const std::span<const md::Inline> in = doc->Inlines(blk);
  if (pc.link <= -2) {
    // Undoes the encoding: -2 gives inline 0, -5 gives inline 3.
    const size_t k = size_t(-(pc.link + 2));
    Element e = RichText(c, pc.spans)
                    .Role(RoleLink)
                    .Cursor(platform::Cursor(platform::SystemCursor::Hand))
                    .Unselectable();
    if (e.Clicked() && k < in.size()) {
      if (std::optional<int64_t> d = doc->Footnote(in[k].Text)) scrollTo = *d;
    }
    return;
  }
  if (size_t(pc.link) >= in.size()) return;
  link(c, in[size_t(pc.link)], RichText(c, pc.spans));
}

void viewState::link(Context& c, const md::Inline& l, Element e) {
  e.Role(RoleLink).TextColor(th.Link);
  if (!l.Title().empty()) {
    // Without a title the tooltip shows where the link leads. Automatic links, links still
    // arriving and anchors within the document get none.
    e.Tooltip(std::string(l.Title()));
  } else if (!l.Auto && !l.Pending && !l.Dest().empty() && !l.Dest().starts_with('#')) {
    e.Tooltip(std::string(l.Dest()));
  }
  // A link whose syntax is still arriving looks like a link but cannot be focused or clicked.
  if (l.Pending) return;
  e.Cursor(platform::Cursor(platform::SystemCursor::Hand)).Focusable();
  if (e.Hovered()) e.Underline();
  if (!e.Clicked()) return;
  if (o->OnLink) {
    o->OnLink(std::string(l.Dest()));
  } else if (l.Dest().starts_with('#')) {
    // An unknown name gives -1, which matches no block, so nothing scrolls.
    scrollTo = headingNamed(l.Dest().substr(1));
  } else if (linkAllowed(l.Dest(), c.Router() != nullptr)) {
    const size_t k = l.Dest().find_first_of(":/?#");
    if (k != std::string::npos && l.Dest()[k] == ':') {
      c.OpenURL(std::string(l.Dest()));
    } else {
      // The router is not null here: linkAllowed accepts a destination without a scheme only when
      // there is one.
      c.Router()->Push(std::string(l.Dest()));
    }
  }
}

void viewState::fadeIn(Element e, int64_t i) {
  if (!fade) return;
  const md::Block& b = doc->Block(i);
  // The text of these kinds fades span by span, so an opacity on the whole element would fade it
  // twice.
  if (b.Kind == md::KindParagraph || b.Kind == md::KindHeading || b.Kind == md::KindList) return;
  if (float a = fade(b.Start); a < 1) e.Opacity(a);
}

// Lower-cases the name but does not turn it into a slug, so "My Title" finds nothing while
// "My-Title" does. Block 0 is the root, hence the start at 1. Among headings with equal slugs the
// first wins.
int64_t viewState::headingNamed(std::string_view name) {
  const std::string want = base::ToLower(name);
  for (int64_t i = 1; i < doc->Len(); ++i) {
    if (doc->Block(i).Kind != md::KindHeading) continue;
    if (Slug(md::PlainText(doc->Inlines(i))) == want) return i;
  }
  return -1;
}

}  // namespace detail

}  // namespace vexo::ui::markdown
