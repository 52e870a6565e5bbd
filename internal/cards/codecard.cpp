// Card source editors and code blocks: see codecard.h.
//
// Index: the editor state of a card · buffer and card · the caret marks of the scrollbar ·
// the body by kind and the code card · code blocks and copy buttons.
#include "internal/cards/codecard.h"

#include <algorithm>
#include <cmath>

#include "internal/cards/blocks.h"
#include "internal/locale/locale.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/scrollbar.h"

namespace plenith::cards {

using vexo::ui::Color;
using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Painter;
using vexo::ui::Rect;
using vexo::editor::State;

// ---- the editor state of a card ----

namespace {

struct codeKind {
  const char* language;  // none: the card's Lang
  const char* label;
  const char* placeholder;
};

codeKind codeKindOf(const doc::Node& n) {
  if (n.Kind == doc::Kind::Diagram) return {"mermaid", "Diagram", "Mermaid…"};
  if (n.Kind == doc::Kind::Formula) return {nullptr, "Formula", "TeX…"};
  // A text label's source is Markdown too: it is edited so while rich text cannot keep it.
  if (n.Kind == doc::Kind::Markdown || n.Kind == doc::Kind::Text) {
    return {"markdown", "Markdown", "Markdown…"};
  }
  return {nullptr, "Code", "Code…"};
}

// Hands the editor the theme, keeping the one it has while that is the same.
void setCodeTheme(codeState& st, const vexo::editor::Theme& want) {
  if (!st.theme || !(*st.theme == want)) {
    st.theme = std::make_shared<const vexo::editor::Theme>(want);
  }
  st.ed.Theme = st.theme;
}

bool isMarkdownSource(const doc::Node& n) {
  return n.Kind == doc::Kind::Markdown || n.Kind == doc::Kind::Text;
}

}  // namespace

State& codeEditor(Context& c, const BlockView& v, const doc::Node& n, double z, bool edited) {
  codeState& st = v.codes[n.ID];
  State& e = st.ed;
  // Card to buffer: a card changed elsewhere (undo, another view) replaces the buffer's text.
  if (!e.Buffer) {
    e.Buffer = vexo::editor::NewBuffer(n.Text);
    st.text = n.Text;
    st.version = e.Buffer->Version();
  } else if (n.Text != st.text) {
    e.Buffer->Set(n.Text);
    st.text = n.Text;
    st.version = e.Buffer->Version();
  }
  bool fixed = n.IsFixedCard() && storedHeight(n) > 0;
  e.ReadOnly = !edited;
  e.FitContent = !(fixed && edited);
  e.SoftWrap = true;
  e.LineNumbers = vexo::editor::LineNumbersOff;
  e.NoFolding = true;
  e.NoActiveLine = e.NoScrollPastEnd = e.NoIndentGuides = false;
  // 13 at the normal text size, grown with the system's text size as the rendered text is.
  e.Font = vexo::ui::Font{.Size = float(13 * v.frame.base / 14 * z), .OpticalScale = float(z)};
  e.OnDropFiles = nullptr;
  setCodeTheme(st, v.frame.code);
  codeKind k = codeKindOf(n);
  std::string_view name = k.language ? std::string_view(k.language) : std::string_view(n.Lang());
  std::shared_ptr<const vexo::editor::Language> lang = vexo::editor::LanguageNamed(name);
  if (e.Buffer->Language() != lang) e.Buffer->SetLanguage(lang);
  e.Label = locale::tr(c, k.label);
  e.Placeholder = locale::tr(c, k.placeholder);
  // A line of Markdown source keeps the pitch of the rendered text, 1.65 base at this zoom.
  e.LineHeight = isMarkdownSource(n) ? float(1.65 * 14 / 13) : 0;
  return e;
}

// ---- buffer and card ----

void syncCode(editor::Editor& ed, const doc::Node& n, codeState& st) {
  uint64_t version = st.ed.Buffer->Version();
  if (version == st.version) return;
  st.version = version;
  st.text = st.ed.Buffer->String();
  ed.SetText(n.ID, st.text);
}

// ---- the caret marks of the scrollbar ----

void hideInlineScrollbarCarets(Element e, State& st, Color canvas) {
  if (!e.Hovered() && !e.Pressed()) return;
  vexo::editor::editor& ed = st.controller();
  if (ed.o.fitContent || ed.sels.size() > 100) return;
  Color cover = ed.theme.Background.A != 0 ? ed.theme.Background : canvas;
  bool pressed = e.Pressed();
  e.DrawOver([&ed, cover, pressed](Painter& p, Rect r) {
    int64_t lines = ed.view.lineCount();
    double content = ed.view.heights.top(lines);
    if (!(content > r.H)) return;
    vexo::ui::Scrollbar bar{.Box = r,
                            .View = r.H,
                            .Content = float(content),
                            .Offset = float(ed.scrollY)};
    bool dragging = pressed && ed.scrollbar.active && !ed.scrollbar.horizontal;
    for (const auto& s : ed.sels) {
      double top = ed.view.heights.top(ed.view.text.LineOf(s.head));
      Rect strip{r.X + r.W - 10, float(r.Y + top / content * r.H), 10, 2};
      p.Fill(strip, cover);
      p.Clip(strip, 0, [&] { p.Scrollbar(bar, {.Dragging = dragging}); });
    }
  });
}

// ---- the body by kind and the code card ----

namespace {

void fillParent(Element e) { e.Absolute().Top(0).Left(0).Right(0).Bottom(0); }

// The editor element of a card, keyed by its ID.
Element codeView(Context& c, const doc::Node& n, State& e) {
  c.Key("code:" + std::string(n.ID.str()));
  return vexo::editor::View(c, e);
}

// The code card: its code read-only in the card's scroll container, which pointer input passes
// through to the canvas, until it is edited in place.
void codeCard(Context& c, const BlockView& v, const doc::Node& n, double z, bool edited,
              codeState& cs) {
  State& e = cs.ed;
  e.NoActiveLine = e.NoScrollPastEnd = true;
  cardState& st = v.cards[n.ID];
  // Offsets follow the zoom, so that the same code stays at the top of the container.
  if (cs.zoom > 0 && cs.zoom != z) {
    float f = float(z) / float(cs.zoom);
    st.scroll.X *= f;
    st.scroll.Y *= f;
  }
  cs.zoom = z;
  if (edited) {
    Element el = codeView(c, n, e).AutoFocus();
    fillParent(el);
    hideInlineScrollbarCarets(el, e, canvasColor(c.Theme()));
    syncCode(v.ed, n, cs);
    return;
  }
  cardScroll(c, v, n, z, [&] {
    c.Key("content");
    vexo::ui::Box(c)
        .Width(float(cardRoom(n) * z))
        .IgnoreInput()
        .Bind(st.content)
        .Children([&] { codeView(c, n, e).FillWidth(); });
  });
}

}  // namespace

void code(Context& c, const BlockView& v, const doc::Node& n, double z, bool edited) {
  State& e = codeEditor(c, v, n, z, edited);
  codeState& cs = v.codes.at(n.ID);
  if (n.Kind == doc::Kind::Code) {
    codeCard(c, v, n, z, edited, cs);
    return;
  }
  const vexo::ui::Theme& u = c.Theme();
  bool diagram = n.Kind == doc::Kind::Diagram, markdown = isMarkdownSource(n);
  vexo::editor::Theme th = v.frame.code;
  if (diagram || markdown) {
    // A label lies on the canvas itself, without a card around it.
    th.Background = n.Kind == doc::Kind::Text ? canvasColor(u) : cardFill(u);
    e.NoScrollPastEnd = e.NoActiveLine = e.NoIndentGuides = true;
  }
  if (diagram) {
    // Mermaid's keywords take the colour of its arrows, its labels the muted text colour.
    Color kw = th.Tokens[17].Color.A != 0 ? th.Tokens[17].Color : th.Text;
    th.Tokens[1].Color = kw;
    th.Tokens[12].Color = u.TextMuted;
    e.FitContent = false;
  }
  if (n.Kind == doc::Kind::Formula) {
    double a = std::clamp(std::round(255 * (u.Text.A / 255.0 * 0.04)), 0.0, 255.0);
    th.Background = u.Text;
    th.Background.A = uint8_t(a);
  }
  setCodeTheme(cs, th);
  Element el = codeView(c, n, e).AutoFocus();
  bool fixed = n.IsFixedCard() && storedHeight(n) > 0;
  // A label's box takes the size of its rendered text, which the editor fills.
  if (diagram || fixed || n.Kind == doc::Kind::Text) {
    fillParent(el);
  } else {
    el.FillWidth();
  }
  if (diagram || markdown) hideInlineScrollbarCarets(el, e, canvasColor(u));
  syncCode(v.ed, n, cs);
}

// ---- code blocks and copy buttons ----

vexo::ui::Handle& copyButtons::next() {
  if (n == h.size()) h.emplace_back();
  return h[n++];
}

bool copyButtons::over(Context& c, double x, double y) const {
  for (size_t i = 0; i < n; ++i) {
    Rect r = h[i].Bounds(c);
    if (r.W > 0 && x >= r.X && x <= r.X + r.W && y >= r.Y && y <= r.Y + r.H) return true;
  }
  return false;
}

Element codeBlock(Context& c, const vexo::ui::markdown::Theme& th,
                  const vexo::ui::markdown::CodeBlockView& b, vexo::ui::Handle& copy) {
  float z = th.Zoom > 0 ? th.Zoom : 1;
  // The card's expand button: its size and margin.
  float s = std::min(std::max(28 * z, 16.0f), 28.0f), m = std::max(0.28f * s, 4.0f);
  float fs = th.FontSize;
  Element col = vexo::ui::Column(c)
                    .Direction(vexo::ui::LeftToRight)
                    .Radius(th.CodeBlockRadius * z)
                    .AlignSelf(vexo::ui::AlignStretch)
                    .Clip()
                    .Role(vexo::ui::RoleGroup)
                    .Label(locale::trf(c, "Code, %s", b.Language));
  col.Children([&] {
    float right = std::max(0.4f * fs, s + m + 4 - 16 * z);
    vexo::ui::Row(c)
        .AlignItems(vexo::ui::AlignCenter)
        .Padding(0.35f * fs, right, 0, fs * th.CodeBlockPadding)
        .Children([&] {
          vexo::ui::Text(c, b.Language).FontSize(0.8f * fs).TextColor(th.Muted).Unselectable();
          vexo::ui::Spacer(c);
          b.CopyButton(c).Bind(copy);
        });
    b.Body(c);
  });
  return col;
}

}  // namespace plenith::cards
