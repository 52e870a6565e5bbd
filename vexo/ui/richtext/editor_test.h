// Test helpers of the editor view: a view bound to a document on the scripted fake text engine
// (at size 20 every character advances 10 and a line is 20 high), and a notation of texts with
// their selection.
//
// Notation: paragraphs separated by "\n"; a paragraph may open with its style in brackets,
// words among h1 … h6, bullet, number, task, x (checked), quote, code, i1 … i8 (indent),
// center, right: "[bullet i2]item". Inside the text <b>…</b>, <i>…</i>, <c>…</c> and <s>…</s>
// mark bold, italic, code and struck-through characters; "|" is the caret and "^" the anchor
// of a selection (none: collapsed at the caret).
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/richtext/paragraphs_test.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/richtext/view.h"

namespace vexo::ui::richtext::testing {

struct marked {
  Text text;
  int64_t anchor = 0, caret = 0;
};

inline ParagraphStyle styleOf(std::string_view words) {
  ParagraphStyle st;
  std::istringstream in{std::string(words)};
  for (std::string w; in >> w;) {
    if (w.size() == 2 && w[0] == 'h') st.Heading = w[1] - '0';
    if (w.size() == 2 && w[0] == 'i') st.Indent = w[1] - '0';
    if (w == "bullet") st.List = ListBullet;
    if (w == "number") st.List = ListNumber;
    if (w == "task") st.List = ListTask;
    if (w == "x") st.Checked = true;
    if (w == "quote") st.Quote = true;
    if (w == "code") st.CodeBlock = true;
    if (w == "center") st.Align = 1;
    if (w == "right") st.Align = 2;
  }
  return st;
}

inline std::string styleWords(const ParagraphStyle& st) {
  std::string out;
  auto add = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
  if (st.Heading > 0) add("h" + std::to_string(st.Heading));
  if (st.List == ListBullet) add("bullet");
  if (st.List == ListNumber) add("number");
  if (st.List == ListTask) add("task");
  if (st.Checked) add("x");
  if (st.Quote) add("quote");
  if (st.CodeBlock) add("code");
  if (st.Indent > 0) add("i" + std::to_string(st.Indent));
  if (st.Align == 1) add("center");
  if (st.Align == 2) add("right");
  return out.empty() ? out : "[" + out + "]";
}

inline marked parse(std::string_view s) {
  std::vector<Paragraph> paras;
  marked m;
  int64_t at = 0;
  bool anchored = false;
  Attributes a;
  size_t k = 0;
  auto startParagraph = [&] {
    Paragraph p;
    if (k < s.size() && s[k] == '[') {
      size_t e = s.find(']', k);
      p.Style = styleOf(s.substr(k + 1, e - k - 1));
      k = e + 1;
    }
    paras.push_back(std::move(p));
  };
  startParagraph();
  while (k < s.size()) {
    std::string_view rest = s.substr(k);
    bool closing = rest.starts_with("</");
    size_t tag = closing ? 2 : 1;
    if (rest[0] == '<' && rest.size() > tag + 1 && rest[tag + 1] == '>' &&
        std::string_view("bics").find(rest[tag]) != std::string_view::npos) {
      switch (rest[tag]) {
        case 'b': a.Weight = closing ? 0 : 700; break;
        case 'i': a.Italic = !closing; break;
        case 'c': a.Code = !closing; break;
        case 's': a.Strikethrough = !closing; break;
      }
      k += tag + 2;
      continue;
    }
    if (rest[0] == '|') {
      m.caret = at;
      k++;
      continue;
    }
    if (rest[0] == '^') {
      m.anchor = at;
      anchored = true;
      k++;
      continue;
    }
    if (rest[0] == '\n') {
      k++;
      at++;
      startParagraph();
      continue;
    }
    size_t n = size_t(std::max(base::DecodeRune(rest).size, 1));
    std::vector<Run>& runs = paras.back().Runs;
    if (runs.empty() || !(runs.back().Attributes == a)) runs.push_back(Run{"", a});
    runs.back().Text += std::string(rest.substr(0, n));
    at++;
    k += n;
  }
  if (!anchored) m.anchor = m.caret;
  m.text = TextOf(paras);
  return m;
}

// The text in the notation, with the selection marked when caret ≥ 0.
inline std::string describe(const Text& t, int64_t anchor = -1, int64_t caret = -1) {
  std::string out;
  int64_t at = 0;
  auto marks = [&] {
    if (caret < 0) return;
    if (anchor != caret && at == anchor) out += "^";
    if (at == caret) out += "|";
  };
  bool firstPara = true;
  t.Paragraphs([&](int64_t, const Paragraph& p) {
    if (!firstPara) {
      out += "\n";
      at++;
    }
    firstPara = false;
    out += styleWords(p.Style);
    for (const Run& r : p.Runs) {
      const Attributes& a = r.Attributes;
      std::string open, close;
      if (a.Bold()) open += "<b>", close = "</b>" + close;
      if (a.Italic) open += "<i>", close = "</i>" + close;
      if (a.Code) open += "<c>", close = "</c>" + close;
      if (a.Strikethrough) open += "<s>", close = "</s>" + close;
      out += open;
      for (auto [rune, size] : base::Runes(r.Text)) {
        marks();
        base::AppendRune(out, rune);
        at++;
      }
      out += close;
    }
    marks();
    return true;
  });
  return out;
}

inline text::System& fakeSystem() {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  return sys;
}

// A view bound to a document of the notation, styled in the light theme at size 20.
struct editorFixture {
  base::FakeClock clock;
  std::unique_ptr<Document> doc;
  std::shared_ptr<detail::view> v = std::make_shared<detail::view>();
  ui::Theme ui = ui::LightTheme();

  explicit editorFixture(std::string_view notation, EditorOptions o = {}) {
    marked m = parse(notation);
    doc = NewDocument(m.text, clock);
    doc->SetSelection(m.anchor, m.caret);
    detail::bindView(v, doc.get());
    if (o.Font.Size == 0) o.Font.Size = 20;
    v->opts = std::move(o);
    v->sys = &fakeSystem();
    v->setLook(ui, false);
    v->sync();
  }
  // The document's text with the view's selection.
  std::string state() {
    v->sync();
    return describe(doc->Text(), v->selAnchor, v->caret);
  }
  std::string text() { return describe(doc->Text()); }
};

}  // namespace vexo::ui::richtext::testing

namespace vexo::ui::richtext::testing {

// The editor element in a tester on the fake engine, focused, filling a window of w x h.
struct elementFixture {
  base::FakeClock clock;
  std::unique_ptr<Document> doc;
  EditorOptions opts;
  bool focus = true;
  bool padded = false;
  detail::view* v = nullptr;
  int changes = 0;  // builds in which the element reported a change
  std::unique_ptr<Tester> t;

  explicit elementFixture(std::string_view notation, EditorOptions o = {}, bool focused = true,
                          int64_t w = 300, int64_t h = 200)
      : opts(std::move(o)), focus(focused) {
    marked m = parse(notation);
    doc = NewDocument(m.text, clock);
    doc->SetSelection(m.anchor, m.caret);
    if (opts.Font.Size == 0) opts.Font.Size = 20;
    t = NewTester(
        [this](Context& c) {
          Element e = detail::build(c, doc.get(), &opts, padded).Fill();
          if (focus) e.AutoFocus();
          v = detail::viewOf(e);
          if (e.Changed()) changes++;
        },
        w, h, TesterOptions{.Text = &fakeSystem()});
    t->Frame();
  }
  void frame() {
    t->Host().requested = true;
    t->Frame();
  }
  void connectAccess() {
    platform::SurfaceEvent on;
    on.Kind = platform::SurfaceEventKind::AccessConnected;
    t->Send(on);
    frame();
  }
  const platform::AccessNode* node() {
    for (const platform::AccessNode& n : t->Host().access.Nodes) {
      if (n.Role + 2 == RoleTextField) return &n;
    }
    return nullptr;
  }
  // The rectangles of the fills of one colour in the last scene.
  std::vector<scene::Rect> fills(ui::Color c) const {
    std::vector<scene::Rect> out;
    for (const scene::Op& op : t->Scene().Ops) {
      if (op.Kind == scene::Kind::Fill && op.Color == c.scene()) out.push_back(op.Rect);
    }
    return out;
  }
  // Outlines drawn in a colour.
  std::vector<scene::Rect> outlines(ui::Color c) const {
    std::vector<scene::Rect> out;
    for (const scene::Op& op : t->Scene().Ops) {
      if (op.Kind == scene::Kind::Fill && op.BorderColor == c.scene() && op.Border[0] > 0) {
        out.push_back(op.Rect);
      }
    }
    return out;
  }
};

// A look whose colours tell the painted parts apart.
inline Theme markedTheme() {
  Theme t;
  t.Caret = ui::RGB(255, 0, 1);
  t.Selection = ui::RGB(0, 255, 2);
  t.CodeBlockBackground = ui::RGB(3, 3, 250);
  t.QuoteBar = ui::RGB(250, 4, 4);
  t.Checkbox = ui::RGB(5, 250, 5);
  t.Checkmark = ui::RGB(7, 7, 7);
  t.Muted = ui::RGB(6, 6, 60);
  return t;
}

}  // namespace vexo::ui::richtext::testing
