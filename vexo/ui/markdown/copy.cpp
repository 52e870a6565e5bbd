// Copying a selection: the selected texts of the view's elements mapped back to the source, as
// plain text that reads like what is shown, as the Markdown behind the selection, and as HTML
// rendered from that Markdown; and "Copy as Markdown".
//
// Sections: plain text · source offsets · Markdown · clipboard data · safe HTML.
#include <algorithm>
#include <initializer_list>

#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/internal.h"
#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui::markdown::detail {

namespace {
constexpr char32_t objectReplacement = U'\uFFFC';

int64_t byteOfRune(std::string_view t, int64_t n) {
  size_t k = 0;
  for (int64_t i = 0; i < n && k < t.size(); i++) k += size_t(std::max(1, base::DecodeRune(t.substr(k)).size));
  return int64_t(std::min(k, t.size()));
}

int64_t runeCount(std::string_view t) {
  int64_t n = 0;
  for (size_t k = 0; k < t.size(); n++) k += size_t(std::max(1, base::DecodeRune(t.substr(k)).size));
  return n;
}

int64_t lineStartOf(std::string_view s, int64_t x) {
  x = std::clamp<int64_t>(x, 0, int64_t(s.size()));
  while (x > 0 && s[size_t(x - 1)] != '\n' && s[size_t(x - 1)] != '\r') x--;
  return x;
}

int64_t lineEndOf(std::string_view s, int64_t x) {
  x = std::clamp<int64_t>(x, 0, int64_t(s.size()));
  while (x < int64_t(s.size()) && s[size_t(x)] != '\n' && s[size_t(x)] != '\r') x++;
  return x;
}

// The first list around block i (i itself included), -1 when none below the root.
int64_t listOf(const md::Document& d, int64_t i) {
  for (; i > 0; i = d.Block(i).Parent)
    if (d.Block(i).Kind == md::KindList) return i;
  return -1;
}

// Whether id names a block (not the root) or a cell of d.
bool known(const md::Document& d, int64_t id) { return md::IsCell(id) ? d.HasCell(id) : id > 0 && id < d.Len(); }

// The block that holds block or cell i: a cell's table.
int64_t parentOf(const md::Document& d, int64_t i) { return md::IsCell(i) ? d.Cell(i).Table : d.Block(i).Parent; }

// The extent of block or cell i.
std::pair<int64_t, int64_t> extentOf(const md::Document& d, int64_t i) {
  if (md::IsCell(i)) {
    const md::TableCell c = d.Cell(i);
    return {c.Start, c.End};
  }
  return {d.Block(i).Start, d.Block(i).End};
}

bool within(const md::Document& d, int64_t i, int64_t ancestor) {
  for (; i >= 0; i = d.Block(i).Parent)
    if (i == ancestor) return true;
  return false;
}

std::string_view slice(std::string_view s, int64_t a, int64_t b) {
  a = std::clamp<int64_t>(a, 0, int64_t(s.size()));
  b = std::clamp<int64_t>(b, a, int64_t(s.size()));
  return s.substr(size_t(a), size_t(b - a));
}

int64_t backticksAt(std::string_view s, int64_t at) {
  int64_t n = 0;
  while (at + n < int64_t(s.size()) && s[size_t(at + n)] == '`') n++;
  return n;
}

bool hasChildren(const md::Inline& in, int64_t k) { return in.Next > k + 1; }

bool wrapsSyntax(md::InlineKind k) {
  return k == md::InlineKindEmphasis || k == md::InlineKindStrong || k == md::InlineKindStrikethrough ||
         k == md::InlineKindLink;
}
}  // namespace

std::string runeSlice(std::string_view t, int64_t from, int64_t to) {
  const int64_t a = byteOfRune(t, from);
  return std::string(t.substr(size_t(a), size_t(std::max(a, byteOfRune(t, to)) - a)));
}

// ===== plain text ==========================================================================

std::pair<elemInfo, bool> viewState::elem(uint64_t id) const {
  for (const elemInfo& e : elems)
    if (e.id == id) return {e, true};
  return {elemInfo{}, false};
}

std::string viewState::separator(const elemInfo& p, const elemInfo& c) const {
  const md::Document& d = *doc;
  if (p.block == c.block) return "\n";
  if (!known(d, p.block) || !known(d, c.block)) return "\n\n";
  if (md::IsCell(p.block) && md::IsCell(c.block))
    return d.RowOf(p.block).First == d.RowOf(c.block).First ? "\t" : "\n";
  const int64_t pp = parentOf(d, p.block), cp = parentOf(d, c.block);
  const int64_t l = listOf(d, cp);
  if (l >= 0 && d.Block(l).Tight && listOf(d, pp) == l) return "\n";
  const int64_t m = listOf(d, pp);
  if (m >= 0 && d.Block(m).Tight && within(d, cp, m)) return "\n";
  return "\n\n";
}

void viewState::writeText(std::string& out, const elemInfo& r, const SelectedText& t) const {
  const std::string sel = runeSlice(t.Text, t.Start, t.End);
  const paraCache* pc = r.line == -1 ? cachedPara(r.block) : nullptr;
  const para* p = pc != nullptr ? &pc->p : nullptr;
  if (p == nullptr || p->objects.empty()) {
    out += sel;
    return;
  }
  const std::string_view src = doc->Source();
  int64_t n = t.Start;
  for (auto [rune, size] : base::Runes(sel)) {
    const auto it = std::lower_bound(p->objects.begin(), p->objects.end(), n,
                                     [](const mathObject& m, int64_t v) { return m.rune < v; });
    if (rune == objectReplacement && it != p->objects.end() && it->rune == n && it->end <= int64_t(src.size()))
      out += slice(src, it->src, it->end);
    else
      base::AppendRune(out, rune);
    (void)size;
    n++;
  }
}

std::string viewState::copyText(const std::vector<SelectedText>& sel) const {
  std::string out;
  elemInfo prev{};
  for (size_t k = 0; k < sel.size(); k++) {
    const auto [r, found] = elem(sel[k].ID);
    if (k > 0) out += found ? separator(prev, r) : "\n";
    if (found) writeText(out, r, sel[k]);
    else out += runeSlice(sel[k].Text, sel[k].Start, sel[k].End);
    prev = found ? r : elemInfo{};
  }
  return out;
}

// ===== source offsets ======================================================================

int64_t viewState::srcAt(const elemInfo& r, int64_t p, bool atEnd) const {
  const md::Document& d = *doc;
  const std::string_view src = d.Source();
  if (!known(d, r.block)) return 0;
  const md::Kind kind = md::IsCell(r.block) ? md::KindTableCell : d.Block(r.block).Kind;
  const int64_t start = extentOf(d, r.block).first;
  if (kind == md::KindCodeBlock || kind == md::KindHTMLBlock || kind == md::KindMathBlock) {
    const int64_t lines = d.LineCount(r.block);
    for (int64_t k = std::max<int64_t>(r.line, 0); k < lines; k++) {
      const auto [text, at] = d.Line(r.block, k);
      const int64_t n = runeCount(text);
      if (n < p && k + 1 < lines) {
        p -= n + 1;
        continue;
      }
      // Leading spaces that the source does not hold there are padding owed to a tab.
      int64_t pad = 0;
      while (pad < int64_t(text.size()) && text[size_t(pad)] == ' ' &&
             !src.substr(size_t(at)).starts_with(std::string_view(text).substr(size_t(pad))))
        pad++;
      int64_t off = at;
      for (int64_t i = pad; i < p && off < int64_t(src.size()); i++) off += std::max(1, base::DecodeRune(src.substr(size_t(off))).size);
      return std::min<int64_t>(off, int64_t(src.size()));
    }
    return start;
  }
  if (const paraCache* pc = cachedPara(r.block)) return std::clamp<int64_t>(pc->p.sourceAt(src, p, atEnd), 0, int64_t(src.size()));
  return start;
}

// ===== Markdown ============================================================================

std::string viewState::openAt(int64_t block, int64_t x) {
  const std::span<const md::Inline> in = doc->Inlines(block);
  const std::string_view src = doc->Source();
  std::string out;
  for (size_t k = 0; k < in.size(); k++) {
    const md::Inline& n = in[k];
    if (!(n.Start < x && x < n.End)) continue;
    if (n.Kind == md::InlineKindCode) out += slice(src, n.Start, n.Start + backticksAt(src, n.Start));
    else if (wrapsSyntax(n.Kind) && hasChildren(n, int64_t(k))) out += slice(src, n.Start, in[k + 1].Start);
  }
  return out;
}

std::string viewState::closeSyntax(std::span<const md::Inline> in, int64_t k) const {
  const md::Inline& n = in[size_t(k)];
  const std::string_view src = doc->Source();
  if (n.Kind == md::InlineKindCode) {
    const int64_t ticks = backticksAt(src, n.Start);
    return std::string(slice(src, n.End - ticks, n.End));
  }
  if (!wrapsSyntax(n.Kind) || !hasChildren(n, k)) return {};
  int64_t last = k + 1;
  for (int64_t c = k + 1; c < n.Next; c = std::max<int64_t>(in[size_t(c)].Next, c + 1)) last = c;
  return std::string(slice(src, in[size_t(last)].End, n.End));
}

std::string viewState::closeAt(int64_t block, int64_t x) {
  const std::span<const md::Inline> in = doc->Inlines(block);
  std::vector<std::string> parts;
  for (size_t k = 0; k < in.size(); k++) {
    const md::Inline& n = in[k];
    if (n.Start < x && x < n.End) {
      std::string c = closeSyntax(in, int64_t(k));
      if (!c.empty()) parts.push_back(std::move(c));
    }
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it;
  return out;
}

std::string viewState::copyMarkdown(const std::vector<SelectedText>& sel) {
  const md::Document& d = *doc;
  const std::string_view src = d.Source();
  if (sel.empty()) return std::string(src);
  const SelectedText& f = sel.front();
  const SelectedText& t = sel.back();
  const auto [rf, okF] = elem(f.ID);
  const auto [rt, okT] = elem(t.ID);
  if (!okF || !okT || !known(d, rf.block) || !known(d, rt.block)) return copyText(sel);
  int64_t a = srcAt(rf, f.Start, false);
  int64_t b = srcAt(rt, t.End, true);
  const bool fromStart = f.Start == 0 && rf.line <= 0;
  const bool toCode = !md::IsCell(rt.block) && d.Block(rt.block).Kind == md::KindCodeBlock;
  const bool toEnd = t.End >= runeCount(t.Text) && (!toCode || rt.line + 32 >= d.LineCount(rt.block));
  if (fromStart) {
    if (md::IsCell(rf.block)) {
      if (rf.block == d.RowOf(rf.block).First && rt.block != rf.block) a = lineStartOf(src, d.Cell(rf.block).Start);
    } else if (const md::Block& bf = d.Block(rf.block); bf.Kind == md::KindCodeBlock) {
      if (bf.Fenced && toEnd && rt.block == rf.block) a = lineStartOf(src, bf.Start);
    } else {
      a = lineStartOf(src, bf.Start);
    }
  }
  if (toEnd) {
    if (md::IsCell(rt.block)) {
      if (rt.block + 1 == d.RowOf(rt.block).Last && rf.block != rt.block) b = lineEndOf(src, d.Cell(rt.block).End);
    } else if (const md::Block& bt = d.Block(rt.block); bt.Kind == md::KindCodeBlock) {
      if (bt.Fenced && !bt.Open && fromStart && rf.block == rt.block) b = bt.End;
    } else {
      b = lineEndOf(src, bt.End);
    }
  }
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  return openAt(rf.block, lo) + std::string(slice(src, lo, hi)) + closeAt(rt.block, hi);
}

// ===== clipboard data ======================================================================

transfer::Data markdownData(const std::string& md) {
  return transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format::Text, md),
                                           transfer::Bytes(transfer::Format("text/markdown"), md)})});
}

transfer::Data viewState::copyData(const std::vector<SelectedText>& sel) {
  const std::string md = copyMarkdown(sel);
  auto copy = md::Document::New(doc->Extensions());
  copy->Set(md);
  const std::string text = copyText(sel);
  const std::string html = "<meta charset=\"utf-8\">" + SafeHTML(copy->HTML());
  return transfer::New({transfer::NewItem({transfer::Bytes(transfer::Format::Text, text),
                                           transfer::Bytes(transfer::Format("text/html"), html),
                                           transfer::Bytes(transfer::Format("text/markdown"), md)})});
}

// ===== safe HTML ===========================================================================

namespace {
bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The name of the tag at s[at] == '<' (start or end tag) when it is one of names, as a browser
// reads a tag name: up to white space, "/", ">" or the end; else "".
std::string_view tagNamed(std::string_view s, size_t at, std::initializer_list<std::string_view> names) {
  size_t k = at + 1;
  if (k < s.size() && s[k] == '/') k++;
  for (std::string_view n : names) {
    if (s.size() - k < n.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; i++) same = (s[k + i] | 0x20) == n[i];
    if (!same) continue;
    const size_t e = k + n.size();
    if (e == s.size() || asciiSpace(s[e]) || s[e] == '>' || s[e] == '/') return n;
  }
  return {};
}

// Tags that GFM's tag filter disarms, and noscript, which a browser that runs scripts reads as
// raw text too: their "<" becomes "&lt;", so that all they hold is read as markup, as here.
bool filteredTag(std::string_view s, size_t at) {
  return !tagNamed(s, at, {"title", "textarea", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"})
              .empty();
}

// Where a comment, a doctype or a bogus comment at h[i] == '<' ends, exactly as a browser
// reads it: what it holds is inert, and a filter that ended it elsewhere would read markup as
// an attribute value or the other way round; 0 when none starts there.
size_t commentEnd(std::string_view h, size_t i) {
  if (i + 1 >= h.size()) return 0;
  const char c = h[i + 1];
  const bool bogusEnd = c == '/' && i + 2 < h.size() && !((h[i + 2] | 0x20) >= 'a' && (h[i + 2] | 0x20) <= 'z');
  if (c != '!' && c != '?' && !bogusEnd) return 0;
  if (h.substr(i, 4) != "<!--") {
    const size_t gt = h.find('>', i + 2);
    return gt == std::string_view::npos ? h.size() : gt + 1;
  }
  // The tokenizer's comment states: "<!-->" and "<!--->" are whole comments, "--!>" ends one
  // as "-->" does, but not on the dashes of its opening.
  enum { start, startDash, body, endDash, end, endBang } st = start;
  for (size_t p = i + 4; p < h.size(); p++) {
    const char d = h[p];
    switch (st) {
      case start:
      case startDash:
        if (d == '>') return p + 1;
        st = d != '-' ? body : st == start ? startDash : end;
        break;
      case body: st = d == '-' ? endDash : body; break;
      case endDash: st = d == '-' ? end : body; break;
      case end:
        if (d == '>') return p + 1;
        st = d == '!' ? endBang : d == '-' ? end : body;
        break;
      case endBang:
        if (d == '>') return p + 1;
        st = d == '-' ? endDash : body;
        break;
    }
  }
  return h.size();
}

// Whether an attribute value, as a browser reads it, names a scheme that runs or embeds code.
bool dangerousValue(std::string_view v) {
  std::string plain;
  auto add = [&plain](unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return;  // browsers drop these inside a scheme
    plain.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
  };
  for (size_t i = 0; i < v.size() && plain.size() < 16;) {
    if (v[i] == '&') {
      const auto [n, text] = md::Entity(v.substr(i));
      if (n > 0) {
        for (char c : text) add(static_cast<unsigned char>(c));
        i += size_t(n);
        continue;
      }
    }
    add(static_cast<unsigned char>(v[i++]));
  }
  return plain.starts_with("javascript:") || plain.starts_with("vbscript:") || plain.starts_with("data:");
}

// An event handler ("onclick", "onerror", …) runs its value as a script.
bool handlerName(std::string_view name) {
  return name.size() >= 2 && (name[0] | 0x20) == 'o' && (name[1] | 0x20) == 'n';
}

// Copies the start or end tag at h[i] to out without event handlers and with code-running
// values emptied; answers where the tag ends (after its ">", or the end of h). End tags are read
// alike: their attributes mean nothing, but their quotes hide a ">" all the same.
size_t safeTag(std::string_view h, size_t i, std::string& out) {
  size_t k = h[i + 1] == '/' ? i + 2 : i + 1;
  while (k < h.size() && !asciiSpace(h[k]) && h[k] != '/' && h[k] != '>') k++;
  out.append(h.substr(i, k - i));
  while (k < h.size() && h[k] != '>') {
    // The separators before an attribute go out with it, or not at all.
    size_t a = k;
    while (k < h.size() && (asciiSpace(h[k]) || h[k] == '/')) k++;
    if (k >= h.size() || h[k] == '>') {
      out.append(h.substr(a, k - a));
      break;
    }
    size_t n = k;
    while (n < h.size() && !asciiSpace(h[n]) && h[n] != '/' && h[n] != '>' && (h[n] != '=' || n == k)) n++;
    const bool keep = !handlerName(h.substr(k, n - k));
    std::string attr(h.substr(a, n - a));
    k = n;
    size_t s = k;
    while (s < h.size() && asciiSpace(h[s])) s++;
    if (s < h.size() && h[s] == '=') {
      attr.append(h.substr(k, s + 1 - k));
      k = s + 1;
      while (k < h.size() && asciiSpace(h[k])) attr.push_back(h[k++]);
      size_t vs = k, ve = k;
      if (k < h.size() && (h[k] == '"' || h[k] == '\'')) {
        const char q = h[k];
        vs = k + 1;
        ve = h.find(q, vs);
        if (ve == std::string_view::npos) ve = h.size();
        attr.push_back(q);
        attr.append(dangerousValue(h.substr(vs, ve - vs)) ? std::string_view() : h.substr(vs, ve - vs));
        if (ve < h.size()) attr.push_back(q);
        k = std::min(ve + 1, h.size());
      } else {
        // Emptied, an unquoted value is written "", or what follows would become the value.
        while (ve < h.size() && !asciiSpace(h[ve]) && h[ve] != '>') ve++;
        attr.append(dangerousValue(h.substr(vs, ve - vs)) ? std::string_view("\"\"") : h.substr(vs, ve - vs));
        k = ve;
      }
    }
    if (keep) out += attr;
  }
  if (k < h.size()) out.push_back(h[k++]);  // ">"
  return k;
}

// Where the raw text of a script or style element that starts at from ends: after its end tag,
// or npos when it has none.
size_t rawEnd(std::string_view h, size_t from, std::string_view name) {
  for (size_t at = h.find("</", from); at != std::string_view::npos; at = h.find("</", at + 2)) {
    if (tagNamed(h, at, {name}) == name) {
      size_t gt = h.find('>', at);
      return gt == std::string_view::npos ? h.size() : gt + 1;
    }
  }
  return std::string_view::npos;
}
}  // namespace

std::string SafeHTML(std::string_view h) {
  std::string out;
  out.reserve(h.size());
  // Where an end tag was looked for in vain, per name: later starts need not look again, so
  // that many unclosed scripts cost one pass.
  size_t noScriptEnd = std::string_view::npos, noStyleEnd = std::string_view::npos;
  for (size_t i = 0; i < h.size();) {
    if (h[i] != '<') {
      out.push_back(h[i++]);
      continue;
    }
    // A CDATA section ends at "]]>" in SVG and MathML and at ">" elsewhere: disarmed, it is
    // text in both.
    if (h.substr(i, 9) == "<![CDATA[") {
      out += "&lt;";
      i++;
      continue;
    }
    if (const size_t end = commentEnd(h, i)) {
      out.append(h.substr(i, end - i));
      i = end;
      continue;
    }
    // Scripts and style sheets go with their content; a stray end tag goes alone.
    if (std::string_view raw = tagNamed(h, i, {"script", "style"}); !raw.empty()) {
      std::string dropped;
      const size_t after = safeTag(h, i, dropped);
      if (h[i + 1] == '/') {
        i = after;
        continue;
      }
      size_t& miss = raw == "script" ? noScriptEnd : noStyleEnd;
      const size_t end = after >= miss ? std::string_view::npos : rawEnd(h, after, raw);
      if (end == std::string_view::npos) miss = std::min(miss, after);
      i = end == std::string_view::npos ? after : end;
      continue;
    }
    if (filteredTag(h, i)) {
      out += "&lt;";
      i++;
      continue;
    }
    const size_t name = i + 1 < h.size() && h[i + 1] == '/' ? i + 2 : i + 1;
    const bool tag = name < h.size() && ((h[name] | 0x20) >= 'a' && (h[name] | 0x20) <= 'z');
    if (!tag) {
      // A "<" that starts nothing is text; escaped, it cannot start something with what
      // follows a part that was dropped.
      out += "&lt;";
      i++;
      continue;
    }
    i = safeTag(h, i, out);
  }
  return out;
}

}  // namespace vexo::ui::markdown::detail
