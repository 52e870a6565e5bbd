// Card drawing by kind: see blocks.h.
//
// Index: flags and looks · geometry · ink · skeletons · scroll containers and
// measurement · in-place editors · reading views and bodies by kind · one card · the passes.
#include "internal/cards/blocks.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/cards/formula.h"
#include "internal/ink/color.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/markdown/view.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/richtext/view.h"
#include "vexo/ui/scroll.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgets.h"

namespace plenith::cards {

using vexo::ui::Color;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;
using vexo::ui::Theme;

// ---- flags and looks ----

namespace {

// Cards this far off screen are built too, so that they are ready when they scroll in.
constexpr double kCullMargin = 240;

// By the names, inline: the kinds' own comparison is a call, and a card's drawing makes
// dozens of them, nearly all unequal.
[[gnu::always_inline]] inline bool is(const doc::Node& n, const doc::Kind& k) {
  const std::string &a = n.Kind.str(), &b = k.str();
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

bool textLike(const doc::Node& n) { return n.IsFixedCard(); }

}  // namespace

double sizeUnit(const doc::Node& n, double base) { return is(n, doc::Kind::Code) ? 13 : base; }

cardFlags blockFlags(const doc::Node& n, double z, double base, bool edited, bool assetExists,
                     bool fitPending) {
  cardFlags f;
  f.edited = edited;
  f.bare = ((is(n, doc::Kind::Picture) || is(n, doc::Kind::PDF)) && assetExists) ||
           is(n, doc::Kind::MindMap) || is(n, doc::Kind::Notebook);
  f.formulaLike = !edited && (is(n, doc::Kind::Diagram) || is(n, doc::Kind::Formula));
  f.legible = edited || readableAt(n, z, base);
  bool never = is(n, doc::Kind::Picture) || is(n, doc::Kind::PDF) || is(n, doc::Kind::MindMap) ||
               is(n, doc::Kind::Notebook) || is(n, doc::Kind::Diagram);
  if (!f.legible && !never) {
    f.skeleton = is(n, doc::Kind::Sticky) || (textLike(n) && storedHeight(n) > 0) || n.Height > 0;
  }
  if (fitPending) f.skeleton = false;
  f.tiny = f.skeleton && textLike(n) && storedHeight(n) > 0 && !n.Source() && n.W * z < 60;
  return f;
}

cardLook blockPadding(const doc::Node& n, const cardFlags& f, double z) {
  if (f.formulaLike) return {float(17 * z), float(10 * z)};
  if (f.bare) return {0, 0};
  if (is(n, doc::Kind::Text)) return {float(4 * z), float(4 * z)};
  return {float(16 * z), float(10 * z)};
}

double cullMargin(const doc::Node& n, bool edited, bool fitPending) {
  // A Markdown card is long to lay out: only one that shows is built.
  return is(n, doc::Kind::Markdown) && !edited && !fitPending ? 0 : kCullMargin;
}

// ---- geometry ----

namespace {

struct screenBox {
  float x, y, w, h;
};

screenBox onScreen(const editor::Box& b, const doc::Camera& cam) {
  double z = cam.Z;
  return {float((b.X + cam.X) * z), float((b.Y + cam.Y) * z), float(b.W * z), float(b.H * z)};
}

// The card's slot: by its place in the node list when the view keeps slots, else a slot of
// this frame alone.
cardSlot& slotOf(const BlockView& v, size_t i, const doc::Node& n, cardSlot& scratch) {
  if (v.slots) return slotAt(*v.slots, i, n.ID, v.handles);
  scratch = {.handle = &v.handles[n.ID]};
  return scratch;
}

// The outer element of a card: keyed by its ID, placed at its screen box, bound to its handle.
Element cardBox(Context& c, const doc::Node& n, vexo::ui::Handle& h, screenBox r, float radius) {
  c.Key(n.ID.str());
  return vexo::ui::Box(c).Absolute().Left(r.x).Top(r.y).Width(r.w).Radius(radius).Bind(h);
}

// A 1.5-wide ring in the accent colour along a card's box.
void paintRing(Painter& p, Rect r, Color accent, float radius) {
  p.Stroke(r, accent, radius, 1.5f);
}

// The ring along the element's box, over its children.
void selectionRing(Element e, Color accent, float radius) {
  e.DrawOver([accent, radius](Painter& p, Rect r) { paintRing(p, r, accent, radius); });
}

const cardState* stateOf(const BlockView& v, const doc::ID& id) {
  if (v.cards.empty()) return nullptr;
  auto it = v.cards.find(id);
  return it == v.cards.end() ? nullptr : &it->second;
}

bool fitPending(const BlockView& v, const doc::ID& id) {
  const cardState* st = stateOf(v, id);
  return st && st->fit;
}

// ---- ink ----

// An ink card: its stroke, with the halo when selected, painted from the cached shape. The
// element only places it and carries its accessible label.
void inkBlock(Context& c, const BlockView& v, const std::shared_ptr<doc::Node>& n,
              vexo::ui::Handle& h, screenBox r, double z) {
  bool selected = v.ed.IsSelected(n->ID) && v.ed.Editing != n->ID;
  cardBox(c, *n, h, r, 0)
      .Height(r.h)
      .Label(locale::tr(c, "Ink"))
      .Draw([shapes = &v.inkShapes, paint = &v.inkPaint, n, selected, z](Painter& p, Rect box) {
        ink::paintInkCard(p, *paint, *shapes, *n, box.X, box.Y, float(z), selected, p.Theme());
      });
}

// ---- skeletons ----

// The painter of a card's skeleton in the rectangle it is given, less an inset on every side.
struct skeletonPaint {
  std::shared_ptr<const skeleton> s;
  bool code = false;
  float pitch = 0, scroll = 0, vw = 0, vh = 0, inset = 0;
  Color text, accent;
  void operator()(Painter& p, Rect r) const {
    Rect in{r.X + inset, r.Y + inset, r.W - 2 * inset, r.H - 2 * inset};
    paintSkeleton(p, s.get(), code, in, {0, 0, vw, vh}, pitch, scroll, text, accent);
  }
};

// A card's skeleton painter; none when the card is off the view.
std::optional<skeletonPaint> skeletonDraw(Context& c, const BlockView& v, const doc::Node& n,
                                          cardSlot& slot, const editor::Box& b, double z) {
  doc::Camera cam = v.ed.Cam();
  if (!inViewport(b, cam, v.ed.VW, v.ed.VH, 0)) return std::nullopt;
  const Theme& t = c.Theme();
  Color text = is(n, doc::Kind::Sticky) ? v.frame.card.Text : t.Text;
  double u = sizeUnit(n, v.frame.base);
  if (!slot.lines) slot.lines = &v.skeletons.entry(n.ID);
  const std::shared_ptr<const skeleton>& s = skeletonCache::refresh(*slot.lines, n, cardRoom(n) / u);
  float pitch = 0, scroll = 0;
  if (is(n, doc::Kind::Markdown) && n.H > 0 && s->total > 0) {
    u *= 1.65;
    if (const cardState* st = stateOf(v, n.ID)) {
      if (st->mdText == n.Text && st->mdWidth == n.W && st->mdHeight > 0) u = st->mdHeight / s->total;
      if (st->scrollZoom > 0) scroll = float(st->scroll.Y * (z / st->scrollZoom));
    }
    pitch = float(z * u);
  }
  return skeletonPaint{.s = s,
                       .code = is(n, doc::Kind::Code),
                       .pitch = pitch,
                       .scroll = scroll,
                       .vw = float(v.ed.VW),
                       .vh = float(v.ed.VH),
                       .text = text,
                       .accent = t.Accent};
}

// ---- a card's surface ----

// A card's drop shadow at zoom z, below its background and border.
struct cardShadow {
  float dy, blur;
  Color color = vexo::ui::RGBA(0, 0, 0, 9);
  explicit cardShadow(double z) : dy(float(2 * z)), blur(float(12 * z)) {}
  // How far it reaches beyond the card.
  float reach() const { return dy + blur; }
};

// What a card with a surface of its own (a sticky, or a card neither bare, text nor a formula)
// draws under its content at zoom z: its fill, its border inside its edge and, when shadowed,
// its shadow. A sticky has neither border nor shadow.
struct cardSurface {
  Color fill, border;
  float borderWidth = 0;
  std::optional<cardShadow> shadow;
};
cardSurface surfaceOf(const Theme& t, const doc::Node& n, double z, bool shadowed) {
  if (is(n, doc::Kind::Sticky)) return {.fill = stickyColor(n.Color())};
  return {.fill = cardFill(t),
          .border = t.Border.Alpha(0.75f),
          .borderWidth = float(z),
          .shadow = shadowed ? std::optional(cardShadow(z)) : std::nullopt};
}

// ---- narrow skeletons ----

// Narrow cards at or below this zoom cast no shadow.
constexpr double flatZoom = 0.16;

// A card too narrow to read, which is its surface, skeleton and selection ring alone, in the
// canvas's coordinates.
struct farCard {
  Rect box;
  cardSurface surface;
  float radius = 0;
  bool selected = false;
  std::optional<skeletonPaint> lines;
};

// The narrow skeletons that follow each other in the drawing order, drawn by one element: an
// element for each of thousands of them costs more to build, lay out and commit than drawing
// them does. Each is painted as its own element would paint it, and skipped where that would
// be culled.
struct farRun {
  std::vector<farCard> cards;
  doc::ID first;  // the first card's, which keys the run
  Color accent;
  void operator()(Painter& p, Rect r) const {
    const Rect clip = p.Visible();
    for (const farCard& f : cards) {
      const Rect b = f.box.Translated(r.X, r.Y);
      const std::optional<cardShadow>& sh = f.surface.shadow;
      const float m = 4 + (sh ? sh->reach() : 0);
      if (clip.Intersect({b.X - m, b.Y - m, b.W + 2 * m, b.H + 2 * m}).Empty()) continue;
      if (sh) p.Shadow(b, f.radius, 0, sh->dy, sh->blur, 0, sh->color);
      p.FillBordered(b, f.surface.fill, f.radius, f.surface.borderWidth, f.surface.border);
      if (f.lines) (*f.lines)(p, b);
      if (f.selected) paintRing(p, b, accent, f.radius);
    }
  }
};

// Draws the run gathered so far, in its place among the canvas's children, and starts another.
// Its element takes no pointer: the canvas beneath handles the pointer over such a card.
void endRun(Context& c, farRun& run) {
  if (run.cards.empty()) return;
  c.Key("far " + std::string(run.first.str()));
  vexo::ui::Box(c).Absolute().Left(0).Top(0).Right(0).Bottom(0).PassThrough().Draw(
      std::exchange(run, farRun{.accent = run.accent}));
}

}  // namespace

// ---- scroll containers ----

void cardScroll(Context& c, const BlockView& v, const doc::Node& n, double z,
                vexo::ui::FuncRef content) {
  cardState& st = v.cards[n.ID];
  if (is(n, doc::Kind::Markdown)) {
    // Offsets follow the zoom, so that the same content stays at the top of the container.
    if (st.scrollZoom > 0 && st.scrollZoom != z) {
      float f = float(z) / float(st.scrollZoom);
      st.scroll.X *= f;
      st.scroll.Y *= f;
    }
    st.scrollZoom = z;
    if (n.Text != st.mdText || n.W != st.mdWidth) {
      st.mdText = n.Text;
      st.mdWidth = n.W;
      st.mdHeight = 0;
    }
  }
  c.Key("card-scroll:" + std::string(n.ID.str()));
  vexo::ui::ScrollBoth(c)
      .Absolute()
      .Top(0)
      .Left(0)
      .Right(0)
      .Bottom(0)
      .Scrollbars(v.ed.IsSelected(n.ID))
      .Padding(float(16 * z))
      .ScrollbarInsets(float(4 * z))
      .TrackScroll(&st.scroll)
      .Children(content);
  if (st.fit) {
    st.fitReady = true;
    c.AnimationFrame();
  }
}

namespace {

// ---- in-place editors ----

// Card to field: a card changed elsewhere (undo, another view) replaces the field's text.
sourceState& sourceOf(const BlockView& v, const doc::Node& n) {
  sourceState& s = v.sources[n.ID];
  if (n.Text != s.text) s.text = s.value = n.Text;
  return s;
}

// Field to card: every change reaches the card and is reported, so autosave sees typing; the
// undo step for the whole edit is made when editing stops.
void syncSource(const BlockView& v, const doc::Node& n, sourceState& s) {
  if (s.value == s.text) return;
  s.text = s.value;
  v.ed.SetText(n.ID, s.value);
}

// A sticky note's plain field, keyed by the edit so that each edit starts afresh.
Element noteEditor(Context& c, const BlockView& v, const doc::Node& n, double z) {
  sourceState& s = sourceOf(v, n);
  c.Key("edit:" + std::to_string(v.editKey));
  Element e = vexo::ui::TextAreaBase(c, s.value)
                  .FontSize(float(z * v.frame.base))
                  .LineHeight(1.65f)
                  .TextColor(cardColor)
                  .Label(locale::tr(c, "Note text"))
                  .Placeholder(locale::tr(c, "Type…"))
                  .AutoFocus();
  syncSource(v, n, s);
  return e;
}

// ---- reading views and bodies ----

// The plain text a Markdown view stands in for: the card's text in the theme's size and colour.
Element markdownText(Context& c, const markdownTheme& m, const doc::Node& n) {
  return vexo::ui::Text(c, n.Text).FontSize(m.FontSize).LineHeight(m.LineHeight).TextColor(m.Text);
}

// The scene a long Markdown card is limited by in this frame.
previewScene previewSceneOf(Context& c, const BlockView& v, const doc::Node& n) {
  return {.now = vexo::base::Clock::Time(
              std::chrono::duration_cast<vexo::base::Clock::Duration>(c.Now())),
          .cover = v.cover,
          .hovered = v.hover,
          .selected = v.ed.IsSelected(n.ID),
          .wake = [c](vexo::base::Clock::Duration d) { c.After(d); }};
}

// A sticky note longer than this is built in pieces, those near what its container shows.
constexpr size_t kLongNote = 64 << 10;
constexpr size_t kNotePiece = 2 << 10;    // bytes a piece reaches before it ends at a line feed
constexpr size_t kNoteMeasure = 8 << 10;  // unmeasured bytes a frame lays out besides the view

// A long note's text as stacked pieces: the pieces in or near the port are in the flow between
// two boxes standing in for the others with their measured or estimated heights, and the first
// unmeasured others, a few kilobytes a frame, lie out of the flow until the next frame measures
// them. While estimates above the port are corrected, the offset follows the piece under its
// top, so that the lines shown stay in place.
void longNoteText(Context& c, const BlockView& v, const doc::Node& n, double z) {
  cardState& st = v.cards[n.ID];
  cardState::longNote& ln = st.note;
  const float width = float(cardRoom(n) * z), size = float(z * v.frame.base);
  if (ln.text != n.Text) {
    ln.text = n.Text;
    ln.ends.clear();
    for (size_t from = 0;;) {
      const size_t at = ln.text.find('\n', std::min(from + kNotePiece, ln.text.size()));
      if (at == std::string::npos) {
        ln.ends.push_back(ln.text.size());
        break;
      }
      ln.ends.push_back(at);
      from = at + 1;
    }
    ln.heights.assign(ln.ends.size(), -1);
    ln.measuring.clear();
  }
  if (ln.width != width) {
    ln.width = width;
    std::fill(ln.heights.begin(), ln.heights.end(), -1.f);
    ln.measuring.clear();
  }
  const size_t count = ln.ends.size();
  auto startOf = [&](size_t k) { return k == 0 ? size_t(0) : ln.ends[k - 1] + 1; };
  // Unmeasured pieces count with the measured ones' height per byte, else a line per 40 bytes.
  double measuredH = 0, measuredBytes = 0;
  for (size_t k = 0; k < count; ++k) {
    if (ln.heights[k] < 0) continue;
    measuredH += ln.heights[k];
    measuredBytes += double(ln.ends[k] - startOf(k) + 1);
  }
  const double perByte = measuredBytes > 0 ? measuredH / measuredBytes : size * 1.65 / 40;
  std::vector<double> tops(count + 1);
  auto place = [&] {
    for (size_t k = 0; k < count; ++k) {
      const double h = ln.heights[k] >= 0 ? ln.heights[k] : double(ln.ends[k] - startOf(k) + 1) * perByte;
      tops[k + 1] = tops[k] + h;
    }
  };
  place();
  auto pieceAt = [&](double y) {
    const auto it = std::upper_bound(tops.begin(), tops.begin() + ptrdiff_t(count), y);
    return size_t(std::max<ptrdiff_t>(0, it - tops.begin() - 1));
  };
  const double port = std::max(1.0, n.H * z), top = std::clamp(double(st.scroll.Y), 0.0, tops[count]);
  const size_t f = pieceAt(top - port), l = pieceAt(top + 2 * port), held = pieceAt(top);
  const double heldTop = tops[held];
  std::vector<size_t> apart;
  size_t taken = 0;
  for (size_t k : ln.measuring) {
    if (k < count && (k < f || k > l) && ln.heights[k] < 0) apart.push_back(k);
  }
  for (size_t k = 0; k < count && taken < kNoteMeasure; ++k) {
    if (ln.heights[k] >= 0 || (k >= f && k <= l) || std::find(apart.begin(), apart.end(), k) != apart.end()) continue;
    apart.push_back(k);
    taken += ln.ends[k] - startOf(k);
  }
  auto piece = [&](size_t k) {
    c.Key("piece:" + std::to_string(k));
    Element e = vexo::ui::Text(c, std::string_view(ln.text).substr(startOf(k), ln.ends[k] - startOf(k)))
                    .FontSize(size)
                    .LineHeight(1.65f)
                    .TextColor(cardColor);
    const Rect r = e.LayoutBounds();
    if (r.W > 0 || r.H > 0) ln.heights[k] = r.H;
    return e;
  };
  vexo::ui::Column(c).FillWidth().Children([&] {
    c.Key("above");
    Element above = vexo::ui::Box(c);
    for (size_t k = f; k <= l; ++k) piece(k);
    std::vector<std::pair<size_t, Element>> out;
    for (size_t k : apart) out.emplace_back(k, piece(k));
    c.Key("below");
    Element below = vexo::ui::Box(c);
    place();
    if (st.scroll.Y > 0 && tops[held] != heldTop) {
      st.scroll.Y = float(std::max(0.0, double(st.scroll.Y) + tops[held] - heldTop));
    }
    above.Height(float(tops[f]));
    below.Height(float(tops[count] - tops[l + 1]));
    for (const auto& [k, e] : out) e.Absolute().Left(0).Right(0).Top(float(tops[k]));
  });
  ln.measuring = apart;
  for (size_t k = f; k <= l; ++k) {
    if (ln.heights[k] < 0) ln.measuring.push_back(k);
  }
  if (!ln.measuring.empty()) c.AnimationFrame();
}

void read(Context& c, const BlockView& v, const doc::Node& n, double z) {
  markdownTheme m = is(n, doc::Kind::Text) ? textThemes(n, v.frame, c.Theme()).first : v.frame.md;
  bool fixed = (is(n, doc::Kind::Markdown) || is(n, doc::Kind::Sticky)) && n.H > 0;
  vexo::ui::markdown::Options* opts =
      is(n, doc::Kind::Markdown) && v.markdownOptions ? v.markdownOptions(c, n, m, cardRoom(n) * z)
                                                     : nullptr;
  if (opts) {
    opts->Block = nullptr;
    opts->Scroll = nullptr;
    // Limited before the scroll container records the text it lays out, so that an edit
    // restarts the card.
    if (fixed && v.preview) {
      cardState& st = v.cards[n.ID];
      opts->Block = limitMarkdownCard(*v.preview, n, &st, previewSceneOf(c, v, n),
                                      st.preview.end.Bounds(c), st.content.Bounds(c));
    }
    // A card shown whole builds the blocks its port shows, standing in for the others with
    // their measured heights: the content stays as tall as the full build, for the fit, the
    // skeleton's pitch and the scrollbar.
    if (fixed && !opts->Block) {
      opts->Scroll = &v.cards[n.ID].scroll;
      opts->ExactHeights = true;
      opts->PortHeight = float(n.H * z);
      opts->Width = float(cardRoom(n) * z);
    }
  }
  auto content = [&] {
    c.Key("canvas:" + std::string(n.ID.str()));
    if (fixed && is(n, doc::Kind::Sticky) && n.Text.size() > kLongNote) {
      longNoteText(c, v, n, z);
      return;
    }
    Element e = is(n, doc::Kind::Sticky)
                    ? vexo::ui::Text(c, n.Text)
                          .FontSize(float(z * v.frame.base))
                          .LineHeight(1.65f)
                          .TextColor(cardColor)
                : opts ? vexo::ui::markdown::View(c, n.Text, opts)
                       : markdownText(c, m, n);
    if (!fixed) e.FillWidth();
  };
  if (!fixed) {
    content();
    return;
  }
  cardScroll(c, v, n, z, [&] {
    c.Key("content");
    vexo::ui::Box(c)
        .Width(float(cardRoom(n) * z))
        .Bind(v.cards[n.ID].content)
        .Children([&] { content(); });
  });
}

// The kind's name where its body is still to come.
void placeholder(Context& c, const BlockView& v, const doc::Node& n, double z) {
  static const std::unordered_map<std::string, const char*> names = {
      {"mindmap", "Mind Map"}, {"formula", "Formula"}, {"diagram", "Diagram"},
      {"pdf", "PDF"},          {"notebook", "Notebook"}, {"picture", "Picture"}};
  auto it = names.find(n.Kind.str());
  std::string name = it == names.end() ? n.Kind.str() : locale::tr(c, it->second);
  vexo::ui::Text(c, name)
      .FontSize(float(v.frame.base * z))
      .TextColor(c.Theme().TextMuted)
      .NoWrap()
      .Ellipsis("…");
}

// A picture card's caption line: the caption cut to one line, or its field while the card is
// edited; Enter ends the editing.
void pictureCaption(Context& c, const BlockView& v, const doc::Node& n, double z) {
  const Theme& t = c.Theme();
  float fz = float(z);
  bool editing = v.ed.Editing == n.ID;
  c.Key("caption:" + std::string(n.ID.str()));
  vexo::ui::Box(c)
      .Row()
      .FillWidth()
      .Height(32 * fz)
      .Shrink(0)
      .Padding(4 * fz, 8 * fz)
      .Center()
      .Clip()
      .Children([&] {
        if (!editing) {
          vexo::ui::Text(c, n.Text)
              .FontSize(12 * fz)
              .TextColor(t.TextMuted)
              .FillWidth()
              .TextAlign(vexo::ui::AlignCenter)
              .NoWrap()
              .Ellipsis("…");
          return;
        }
        sourceState& s = sourceOf(v, n);
        c.Key("edit:" + std::to_string(v.editKey));
        Element field = vexo::ui::TextInputBase(c, s.value)
                            .Label(locale::tr(c, "Image caption"))
                            .Placeholder(locale::tr(c, "Add a caption…"))
                            .FontSize(12 * fz)
                            .TextColor(t.Text)
                            .TextAlign(vexo::ui::AlignCenter)
                            .Grow(1)
                            .AutoFocus();
        if (v.captionInput) field.Bind(*v.captionInput);
        syncSource(v, n, s);
        if (field.Submitted() && v.endCaption) v.endCaption(c);
      });
}

// A picture card: the picture's current frame stretched over the room the caption leaves,
// the surface colour while it does not decode, and "Missing picture" when its asset is gone.
void picture(Context& c, const BlockView& v, const doc::Node& n, double z) {
  const Theme& t = c.Theme();
  const doc::Asset* a = v.ed.Doc->Asset(n.AssetID());
  std::shared_ptr<const vexo::ui::Bitmap> bm = a ? v.pictures.frame(c, *a, v.still) : nullptr;
  c.Key("picture-body");
  vexo::ui::Box(c).Fill().Children([&] {
    c.Key("picture");
    Element box = bm ? vexo::ui::Image(c, bm) : vexo::ui::Box(c).Background(t.Surface.Alpha(0.6f));
    box.FillWidth().Grow(1).MinHeight(0).Clip().Center();
    if (!a) {
      box.Children([&] {
        vexo::ui::Text(c, locale::tr(c, "Missing picture"))
            .FontSize(float(11 * z))
            .TextColor(t.TextMuted);
      });
    }
    if (!n.Text.empty() || v.ed.Editing == n.ID) pictureCaption(c, v, n, z);
  });
}

// A label's rich-text editor: every change of its document is written back to the card as
// Markdown; the editor makes the undo step of the whole edit when editing stops.
Element richLabel(Context& c, const BlockView& v, const doc::Node& n, float size, labelDoc& d,
                  const richTheme& look) {
  vexo::ui::richtext::Theme th;
  th.Text = look.Text;
  for (size_t i = 0; i < th.Headings.size(); ++i) th.Headings[i].Color = look.Headings[i];
  vexo::ui::richtext::EditorOptions o{.Label = locale::tr(c, "Note text"),
                                      .Placeholder = locale::tr(c, "Type…"),
                                      .Theme = &th};
  o.Font.Size = size;
  c.Key("edit:" + std::to_string(v.editKey));
  Element e = vexo::ui::richtext::EditorBase(c, d.doc.get(), o).AutoFocus();
  if (v.refocus && *v.refocus) {
    *v.refocus = false;
    e.Focus();
  }
  if (uint64_t version = d.doc->Version(); version != d.written) {
    d.written = version;
    d.text = labelMarkdown(d.doc->Text());
    if (d.text != n.Text) v.ed.SetText(n.ID, d.text);
  }
  return e;
}

// A text label edited in place: the editor over an invisible copy of the reading view that
// gives the box the size of the rendered text, a trailing empty line included. A label whose
// Markdown would not survive rich text is edited as its source.
void labelEditor(Context& c, const BlockView& v, const doc::Node& n, double z) {
  auto [m, rt] = textThemes(n, v.frame, c.Theme());
  float line = m.FontSize * 1.65f;
  c.Key("label-edit");
  vexo::ui::Box(c).FillWidth().Children([&] {
    labelDoc* d = v.docs ? &labelDocOf(*v.docs, n, v.editKey) : nullptr;
    if (d && d->doc) {
      richLabel(c, v, n, m.FontSize, *d, rt).Absolute().Top(0).Left(0).Right(0).Bottom(0);
    } else {
      if (v.refocus && *v.refocus) {
        *v.refocus = false;
        v.codes[n.ID].ed.controller().refocus = true;
      }
      code(c, v, n, z, true);
    }
    c.Key("size");
    vexo::ui::Box(c)
        .MinHeight(line)
        .Padding(0, 0, n.Text.ends_with('\n') ? line : 0, 0)
        .Opacity(0)
        .IgnoreInput()
        .Children([&] { markdownText(c, m, n).Width(float(cardRoom(n) * z)); });
  });
}

void body(Context& c, const BlockView& v, const doc::Node& n, double z, bool edited) {
  auto fill = [](Element e) { e.Absolute().Top(0).Left(0).Right(0).Bottom(0); };
  if (is(n, doc::Kind::Code)) {
    code(c, v, n, z, edited);
  } else if (is(n, doc::Kind::Picture)) {
    picture(c, v, n, z);
  } else if (is(n, doc::Kind::MindMap) && v.mindMap) {
    v.mindMap(c, n);
  } else if (is(n, doc::Kind::PDF)) {
    if (v.pdf) v.pdf(c, n);
  } else if (is(n, doc::Kind::Notebook) && v.notebook) {
    v.notebook(c, n);
  } else if (is(n, doc::Kind::Notebook) || is(n, doc::Kind::MindMap)) {
    placeholder(c, v, n, z);
  } else if (is(n, doc::Kind::Diagram) || is(n, doc::Kind::Formula)) {
    if (edited) {
      code(c, v, n, z, true);
    } else if (is(n, doc::Kind::Formula)) {
      formula(c, n.Text, float(20 * z), std::max(n.W - 34, 40.0), z);
    } else if (v.diagrams) {
      diagramBody(c, *v.diagrams, n, z);
    } else {
      placeholder(c, v, n, z);
    }
  } else if (is(n, doc::Kind::Text)) {
    if (edited) {
      labelEditor(c, v, n, z);
    } else {
      read(c, v, n, z);
    }
  } else if (is(n, doc::Kind::Sticky)) {
    if (edited) {
      fill(noteEditor(c, v, n, z));
    } else {
      read(c, v, n, z);
    }
  } else if (edited) {
    code(c, v, n, z, true);
  } else {
    read(c, v, n, z);
  }
}

// ---- one card ----

void block(Context& c, const BlockView& v, const doc::Node& n, cardSlot& slot,
           const editor::Box& b, double z, bool fit, farRun& run) {
  const Theme& t = c.Theme();
  bool edited = v.ed.Editing == n.ID && v.fullMarkdown != n.ID;
  // Only pictures and PDFs draw differently with their asset.
  bool asset = (is(n, doc::Kind::Picture) || is(n, doc::Kind::PDF)) &&
               v.ed.Doc->Asset(n.AssetID()) != nullptr;
  cardFlags f = blockFlags(n, z, v.frame.base, edited, asset, fit);
  cardLook look = blockPadding(n, f, z);
  screenBox r = onScreen(b, v.ed.Cam());
  bool text = is(n, doc::Kind::Text), sticky = is(n, doc::Kind::Sticky);

  // A tiny card (never edited, text, bare or a picture) joins the run of far cards, with the
  // look the element below would give it.
  if (f.tiny) {
    if (run.cards.empty()) run.first = n.ID;
    farCard& fc = run.cards.emplace_back(farCard{
        .box = {r.x, r.y, r.w, std::max(r.h, float(24 * z))},
        .surface = surfaceOf(t, n, z, z > flatZoom),
        .radius = look.radius,
        .selected = v.ed.IsSelected(n.ID)});
    // Inside the padding and the border, as the element's skeleton child lies.
    if ((fc.lines = skeletonDraw(c, v, n, slot, b, z))) {
      fc.lines->inset = look.pad + fc.surface.borderWidth;
    }
    v.hover = false;
    return;
  }
  endRun(c, run);

  Element e = cardBox(c, n, *slot.handle, r, look.radius).Padding(look.pad);
  if (is(n, doc::Kind::Picture) && v.opacity) {
    if (float o = v.opacity(n, b); o < 1) e.Opacity(o);
  }
  if (!f.bare && !text) e.MinHeight(float(24 * z));
  if (is(n, doc::Kind::Notebook)) {
    e.Shadow(0, float(2 * z), float(10 * z), 0, vexo::ui::RGBA(0, 0, 0, 20));
  } else if (sticky || (!f.bare && !text && !f.formulaLike)) {
    const cardSurface s = surfaceOf(t, n, z, true);
    e.Background(s.fill);
    if (s.borderWidth > 0) e.Border(s.borderWidth, s.border);
    if (s.shadow) e.Shadow(0, s.shadow->dy, s.shadow->blur, 0, s.shadow->color);
  }
  if (!edited && v.ed.IsSelected(n.ID)) selectionRing(e, t.Accent, look.radius);
  // Only these bodies read whether their card is hovered; asking makes the pointer's moves
  // over the card rebuild the view.
  bool hoverRead = is(n, doc::Kind::Markdown) || is(n, doc::Kind::PDF) ||
                   is(n, doc::Kind::Notebook);
  v.hover = hoverRead && e.Hovered();
  if (v.preview && !edited && !f.skeleton &&
      deferMarkdownCard(*v.preview, n, stateOf(v, n.ID), previewSceneOf(c, v, n))) {
    f.skeleton = true;
  }

  bool fixed = textLike(n) && storedHeight(n) > 0;
  if (fixed) {
    e.Height(r.h).Clip();
  } else if (is(n, doc::Kind::Picture) || is(n, doc::Kind::PDF) || is(n, doc::Kind::MindMap) ||
             is(n, doc::Kind::Notebook) || (is(n, doc::Kind::Diagram) && !edited)) {
    e.Height(r.h);
  } else if (edited && !is(n, doc::Kind::Code) && !sticky && !text) {
    e.Height(float(std::max(b.H, 200.0) * z));
  } else if (f.skeleton) {
    e.Height(r.h);
  }
  if (fixed && !edited && !f.skeleton) e.Padding(0);
  if (n.Source()) {
    float band = float(32 * z);
    if (edited || f.skeleton) {
      e.Padding(look.pad, look.pad, band + look.pad, look.pad);
    } else {
      e.Padding(0, 0, band, 0);
    }
  }
  bool expand = v.expand && is(n, doc::Kind::Markdown) && !edited && !v.cover &&
                b.W * z >= 60 && (v.hover || v.ed.IsSelected(n.ID));
  // Only text reads the optical scale; set on a skeleton's card, it would send each such card
  // of a far view through the layout's slower path for text styles.
  if (!f.skeleton || expand) e.OpticalScale(float(z));
  e.Children([&] {
    if (f.skeleton) {
      if (auto paint = skeletonDraw(c, v, n, slot, b, z)) {
        c.Key("skeleton");
        vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0).Draw(std::move(*paint));
      }
    } else {
      body(c, v, n, z, edited);
    }
    if (expand) v.expand(c, n);
    if (n.Source() && !f.skeleton && v.sourceFooter) v.sourceFooter(c, n);
  });
}

}  // namespace

// ---- the passes ----

void blocks(Context& c, const BlockView& v) {
  doc::Camera cam = v.ed.Cam();
  double z = cam.Z;
  const auto& nodes = v.ed.Nodes();
  auto shown = [&](const doc::Node& n) { return !v.shown || v.shown(n.ID); };
  auto visible = [&](const doc::Node& n, double margin) {
    return inViewport(v.ed.BoxForNode(&n), cam, v.ed.VW, v.ed.VH, margin);
  };
  // Frames first, so that they lie under every other card, then the connections.
  for (const auto& n : nodes) {
    if (!n || !is(*n, doc::Kind::Frame) || !shown(*n) || !visible(*n, kCullMargin)) continue;
    if (v.frameBody) v.frameBody(*n);
  }
  if (v.connections) v.connections();
  cardSlot scratch;
  farRun run{.accent = c.Theme().Accent};
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = nodes[i];
    if (!n || is(*n, doc::Kind::Frame) || !shown(*n)) continue;
    editor::Box b = v.ed.BoxForNode(n.get());
    bool edited = v.ed.Editing == n->ID;
    bool fit = fitPending(v, n->ID);
    if (!inViewport(b, cam, v.ed.VW, v.ed.VH, cullMargin(*n, edited, fit))) continue;
    cardSlot& slot = slotOf(v, i, *n, scratch);
    if (is(*n, doc::Kind::Ink)) {
      endRun(c, run);
      inkBlock(c, v, n, *slot.handle, onScreen(b, cam), z);
    } else {
      block(c, v, *n, slot, b, z, fit, run);
    }
  }
  endRun(c, run);
  if (z < 0.25 && v.frameTab) {
    for (const auto& n : nodes) {
      if (!n || !is(*n, doc::Kind::Frame) || !shown(*n) || !visible(*n, kCullMargin)) continue;
      v.frameTab(*n);
    }
  }
}

// ---- measurement ----

cardSlot& slotAt(std::vector<cardSlot>& slots, size_t i, const doc::ID& id,
                 std::unordered_map<doc::ID, vexo::ui::Handle>& handles) {
  if (slots.size() <= i) slots.resize(i + 1);
  cardSlot& s = slots[i];
  if (s.id != id) s = {.id = id};
  if (!s.handle) s.handle = &handles[id];
  return s;
}

bool measureCard(editor::Editor& ed, doc::Node& n, cardState* st, Rect content, double z,
                 double base) {
  if (ed.Editing == n.ID || !st || st->preview.limited) return false;
  if (!readableAt(n, z, base) && !st->fit) return false;
  bool blankText = std::all_of(n.Text.begin(), n.Text.end(), [](char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
  });
  if (!blankText && !(content.W > 0)) return false;
  double h = blankText ? 0 : content.H / z;
  n.Height = 34 + h;
  if (is(n, doc::Kind::Markdown) && st->mdText == n.Text && st->mdWidth == n.W) st->mdHeight = h;
  if (n.Source()) n.Height += 32;
  if (!(st->fit && st->fitReady)) return false;
  double fitted = std::max(60.0, std::ceil(n.Height));
  st->fit = st->fitReady = false;
  doc::ID id = n.ID;
  (void)ed.Do([&] {
    if (doc::Node* m = ed.Node(id)) m->H = fitted;
  });
  st->scroll.X = st->scroll.Y = 0;
  return true;
}

}  // namespace plenith::cards
