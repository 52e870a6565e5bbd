// The span builder: inline nodes of one block to styled spans, grouped into pieces by link
// role, with a map from every span back to its source range.
#include <algorithm>
#include <array>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/internal.h"

namespace vexo::ui::markdown::detail {

namespace {

// ASCII punctuation in four ranges, the only bytes a Markdown backslash can escape. The cast
// matters: with a signed char, bytes of multi-byte characters would be negative before they are
// compared.
bool isEscapable(char b) {
  auto u = static_cast<unsigned char>(b);
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

// Clamps both offsets into the document, and end to no less than start, so a bad or reversed range
// gives a short or empty view and substr cannot throw.
std::string_view sourceRange(const md::Document& d, int64_t start, int64_t end) {
  std::string_view s = d.Source();
  start = std::clamp<int64_t>(start, 0, int64_t(s.size()));
  end = std::clamp<int64_t>(end, start, int64_t(s.size()));
  return s.substr(size_t(start), size_t(end - start));
}

// The inline HTML tags that style text; "br" breaks the line.
enum tagEffect : uint8_t { tagBold, tagItalic, tagStrike, tagUnderline, tagCode, tagSub, tagMark, tagBreak };
// Expects a lowercase bare name, as tagName returns it. Names outside the table give nullopt,
// which makes inlineHTML leave the tag to be shown as text.
std::optional<tagEffect> tagOf(std::string_view name) {
  static constexpr std::pair<std::string_view, tagEffect> table[] = {
      {"b", tagBold},       {"strong", tagBold},   {"i", tagItalic},  {"em", tagItalic},
      {"s", tagStrike},     {"del", tagStrike},    {"strike", tagStrike}, {"u", tagUnderline},
      {"ins", tagUnderline}, {"code", tagCode},    {"kbd", tagCode},  {"samp", tagCode},
      {"sub", tagSub},      {"sup", tagSub},       {"small", tagSub}, {"mark", tagMark},
      {"br", tagBreak}};
  for (const auto& [n, e] : table) {
    if (n == name) return e;
  }
  return std::nullopt;
}

// Strips brackets, slashes and blanks from both ends, then cuts at the first blank, so "</B>",
// "<br />" and "<b class=x>" give "b", "br" and "b". Whether the tag opens or closes is lost here,
// so inlineHTML looks at the raw text for that.
std::string tagName(std::string_view raw) {
  auto trim = [](char b) { return b == '<' || b == '>' || b == '/' || b == ' ' || b == '\t' || b == '\n'; };
  while (!raw.empty() && trim(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && trim(raw.back())) raw.remove_suffix(1);
  raw = raw.substr(0, std::min(raw.size(), raw.find_first_of(" \t\n")));
  std::string out(raw);
  for (char& b : out) b = char(std::tolower(static_cast<unsigned char>(b)));
  return out;
}

}  // namespace

// Returns the source length of the entity at off, or 0 unless the rendered text at that point
// begins with what the entity decodes to. An entity left literal in the rendered text therefore
// does not count as one.
int64_t entityAt(std::string_view s, int64_t off, std::string_view rest) {
  auto [n, text] = md::Entity(s.substr(size_t(off)));
  if (n <= 0 || text.empty() || !rest.starts_with(text)) return 0;
  return n;
}

// True when the inlines hold at least one image and otherwise just blanks and breaks. Empty input
// is false.
bool imagesOnly(std::span<const md::Inline> in) {
  int images = 0;
  for (size_t i = 0; i < in.size();) {
    const md::Inline& n = in[i];
    switch (n.Kind) {
      case md::InlineKindText: {
        std::string_view t = n.Text;
        if (t.find_first_not_of(" \t\n\r\f\v") != std::string_view::npos) return false;
        break;
      }
      case md::InlineKindSoftBreak:
      case md::InlineKindLineBreak: break;
      case md::InlineKindImage: ++images; break;
      default: return false;
    }
    // Jumps over the node's descendants, so an image's alt text does not count as text. The max
    // guarantees progress even if Next does not advance.
    i = size_t(std::max<int64_t>(n.Next, int64_t(i) + 1));
  }
  return images > 0;
}

// Maps a rendered rune position to a source offset. Where two runs meet, after picks the end of
// the earlier run instead of the start of the later one: in "ab *cd*" position 3 gives 3 with
// after and 4 without.
int64_t para::sourceAt(std::string_view src, int64_t pos, bool after) const {
  if (marks.empty()) return 0;
  // Finds the last mark that starts at or before pos. This needs marks sorted by rune, which holds
  // because runs are appended as the rune count grows.
  auto it = std::upper_bound(marks.begin(), marks.end(), pos,
                             [](int64_t p, const runMark& m) { return p < m.rune; });
  size_t k = it == marks.begin() ? 0 : size_t(it - marks.begin()) - 1;
  const runMark& m = marks[k];
  if (pos <= m.rune) return after && k > 0 ? marks[k - 1].end : m.src;
  // Inside a run whose text differs from its source there is no offset to point at, so any
  // position past its start maps to its end.
  if (!m.exact) return m.end;
  int64_t off = m.src;
  // Exact runs hold the same bytes as the source, but pos counts code points, so the walk decodes
  // one at a time. The max keeps it moving should a decode report size 0.
  for (int64_t r = m.rune; r < pos && off < m.end && off < int64_t(src.size()); ++r) {
    off += std::max(1, base::DecodeRune(src.substr(size_t(off))).size);
  }
  return std::min(off, m.end);
}

// Rebuilds target in place from the block's inlines. Clearing measured matters as much as clearing
// the content: table reuses the stored width for as long as it is set.
void spanBuilder::build(para& target, const spanStyle& base) {
  target.pieces.clear();
  target.marks.clear();
  target.objects.clear();
  target.runes = 0;
  target.fading = false;
  target.width = 0;
  target.measured = false;
  p = &target;
  in = d->Inlines(block);
  html.clear();
  style = base;
  // The old pointer led into pieces that were just cleared, so it must be dropped before the first
  // span is added.
  cur = nullptr;
  linkIndex = -1;
  inlines(0, int64_t(in.size()), base);
  for (detail::piece& pc : target.pieces) pc.spans.shrink_to_fit();
}

// Builds the block as one unstyled run from its raw lines. It goes straight to addSpan with
// opacity 1, so fade has no part, and the run is not exact because trimming and replaced newlines
// break the byte mapping.
void spanBuilder::buildPlain(para& target, const spanStyle& base) {
  target = para{};
  p = &target;
  cur = nullptr;
  const auto [start, end] = md::IsCell(block) ? std::pair{d->Cell(block).Start, d->Cell(block).End}
                                               : std::pair{d->Block(block).Start, d->Block(block).End};
  std::string text = d->Lines(block);
  // Soft line breaks read as spaces, as they do in the styled text.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Text of nothing but spaces gives npos, which the min turns into the full size, so substr
  // yields an empty view.
  const size_t lead = std::min(text.size(), text.find_first_not_of(' '));
  std::replace(text.begin(), text.end(), '\n', ' ');
  addSpan(std::string_view(text).substr(lead), start, end, false, -1, 1, base);
}

// Walks the pre-order list with a stack of open containers instead of recursion: emphasis may
// nest as deep as the text is long.
void spanBuilder::inlines(int64_t first, int64_t end, const spanStyle& st0) {
  // One open container: where its children end, the style they inherit and, for links, the
  // linkIndex to put back on leaving.
  struct frame {
    int64_t end;
    spanStyle st;
    int64_t savedLink;
    bool restore;
  };
  const int64_t n = int64_t(in.size());
  std::vector<frame> stack{{std::min(end, n), st0, linkIndex, false}};
  int64_t i = first;
  while (!stack.empty()) {
    // Several containers may end at the same node, so this pops one per turn until the top frame
    // still covers i.
    if (i >= stack.back().end) {
      if (stack.back().restore) linkIndex = stack.back().savedLink;
      stack.pop_back();
      continue;
    }
    const md::Inline& node = in[size_t(i)];
    // Keeps a child inside its parent and always past i. The bounds are in order because i is
    // below the top frame's end here.
    const int64_t next = std::clamp<int64_t>(node.Next, i + 1, stack.back().end);
    spanStyle st = stack.back().st;
    switch (node.Kind) {
      case md::InlineKindEmphasis: st.italic = true; break;
      case md::InlineKindStrong:
        st.weight = th->StrongWeight;
        // The strong color applies only where no color is set yet, outside links, and when the
        // theme makes it differ from the text color.
        if (st.color.A == 0 && !st.inLink && th->Strong != th->Text) st.color = th->Strong;
        break;
      case md::InlineKindStrikethrough: st.strike = true; break;
      case md::InlineKindLink:
        // Only the outermost link counts. A link inside a link falls through to a plain frame, and
        // its text keeps the outer link's index.
        if (!st.inLink) {
          st.inLink = true;
          // Drops a color picked up outside, so a link within strong text does not take the strong
          // color.
          st.color = {};
          stack.push_back({next, st, linkIndex, true});
          // Set only after the push above has saved the old value for the frame to restore.
          linkIndex = i;
          ++i;
          continue;
        }
        break;
      default:
        // Leaves take in their own descendants, as images do with their alt text, so the walk
        // resumes after the whole subtree.
        leaf(i, st);
        i = next;
        continue;
    }
    stack.push_back({next, st, linkIndex, false});
    ++i;
  }
}

// Turns one node that is not a container into spans. Inline HTML tags change the html stack for
// the leaves that follow, so leaves must be visited in document order.
bool spanBuilder::leaf(int64_t i, const spanStyle& st) {
  const md::Inline& n = in[size_t(i)];
  const int64_t link = st.inLink ? linkIndex : -1;
  switch (n.Kind) {
    case md::InlineKindText: {
      spanStyle tagged = htmlStyle(st);
      // Text equal to its source maps byte for byte. Otherwise escapes or entities were decoded,
      // and addAligned splits the text around them.
      if (sourceRange(*d, n.Start, n.End) == n.Text) {
        add(n.Text, n.Start, n.End, true, link, tagged);
      } else {
        addAligned(n.Text, n.Start, n.End, link, tagged);
      }
      return true;
    }
    case md::InlineKindSoftBreak: add(" ", n.Start, n.End, false, link, st); return true;
    case md::InlineKindLineBreak: add("\n", n.Start, n.End, false, link, st); return true;
    case md::InlineKindCode: {
      spanStyle tagged = htmlStyle(st);
      tagged.code = true;
      std::string_view s = sourceRange(*d, n.Start, n.End);
      int64_t ticks = 0;
      while (ticks < int64_t(s.size()) && s[size_t(ticks)] == '`') ++ticks;
      // Content lies between the backtick fences. The max covers a range of nothing but backticks,
      // where the end would fall before the start.
      int64_t cs = n.Start + ticks, ce = std::max(cs, n.End - ticks);
      const int64_t contentLen = ce - cs, textLen = int64_t(n.Text.size());
      // One space was stripped from each side, so the text begins a byte later: "` a `" has
      // content 1-4 but its text "a" is at 2-3.
      if (contentLen == textLen + 2 && s.size() > size_t(ticks) && s[size_t(ticks)] == ' ') ++cs;
      add(n.Text, cs, std::min(cs + textLen, ce), textLen == contentLen, link, tagged);
      return true;
    }
    case md::InlineKindImage: {
      spanStyle muted = st;
      muted.color = th->Muted;
      const std::span<const md::Inline> kids(in.begin() + i + 1,
                                             in.begin() + std::clamp<int64_t>(n.Next, i + 1, int64_t(in.size())));
      std::string alt = md::PlainText(kids);
      add("[" + (alt.empty() ? std::string("image") : alt) + "]", n.Start, n.End, false, link, muted);
      return true;
    }
    case md::InlineKindHTML:
      // Tags without a known effect appear literally, as "<span>" does.
      if (!inlineHTML(n)) add(n.Text, n.Start, n.End, true, link, st);
      return true;
    case md::InlineKindMath: {
      if (mathObject(n, link, htmlStyle(st))) return true;
      spanStyle fb = st;
      fb.font = th->CodeFont;
      fb.color = th->Muted;
      if (!fb.italic) fb.size = th->CodeSize * th->FontSize;
      std::string_view s = sourceRange(*d, n.Start, n.End);
      int64_t skip = 0;
      while (skip < 2 && skip < int64_t(s.size()) && std::string_view("$\\([").find(s[size_t(skip)]) != std::string_view::npos) ++skip;
      // skip counts up to two opening delimiter characters, so "\(x^2\)" at 0 maps from 2. The
      // range still includes the closing delimiter, one reason the run is not exact.
      add(n.Text, n.Start + skip, n.End, false, link, fb);
      return true;
    }
    case md::InlineKindFootnoteReference: {
      int num = notes ? notes(n.Text) : 0;
      spanStyle ref = st;
      ref.sub = true;
      ref.color = th->Link;
      // The link value is -2 or lower, apart from -1 for no link and from link indexes, which
      // start at 0. Node 3 gives -5, so each reference gets its own piece and the node can be
      // recovered as -link - 2.
      add("[" + (num > 0 ? std::to_string(num) : std::string(n.Text)) + "]", n.Start, n.End, false, -(i + 2), ref);
      return true;
    }
    default: return false;
  }
}

// Passes text on to addSpan, split by opacity when a fade is set. Empty text is dropped, so each
// run added here covers at least one rune and marks rise strictly.
void spanBuilder::add(std::string_view text, int64_t src, int64_t end, bool exact, int64_t link,
                      const spanStyle& st) {
  if (text.empty()) return;
  if (!fade) {
    addSpan(text, src, end, exact, link, 1, st);
    return;
  }
  // Without a byte mapping the run cannot be split, so it takes the opacity of its first source
  // byte as a whole.
  if (!exact) {
    addSpan(text, src, end, exact, link, fade(src), st);
    return;
  }
  // Text revealed at different moments gets separate spans.
  for (size_t k = 0; k < text.size();) {
    const float a = fade(src + int64_t(k));
    size_t e = k + 1;
    while (e < text.size() && fade(src + int64_t(e)) == a) ++e;
    while (e < text.size() && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) ++e;
    // By now e has moved past any UTF-8 continuation bytes, so a fade edge inside a character does
    // not cut it in two.
    addSpan(text.substr(k, e - k), src + int64_t(k), src + int64_t(e), true, link, a, st);
    k = e;
  }
}

// Walks text (i) and source (j) together. Equal bytes gather from h on into exact runs, while each
// escape or entity becomes a run of its own that is not exact: "a &amp; b" gives "a " 0-2, "&" 2-7
// and " b" 7-9.
void spanBuilder::addAligned(std::string_view text, int64_t src, int64_t end, int64_t link,
                             const spanStyle& st) {
  std::string_view s = sourceRange(*d, src, end);
  src = end - int64_t(s.size());
  size_t i = 0, j = 0, h = 0;
  // Emits the pending equal bytes. Both sides advanced in step since h, so the source start is j
  // less the same length. It must run before an escape or entity is added, to keep the runs in
  // order.
  auto flush = [&] {
    if (i > h) add(text.substr(h, i - h), src + int64_t(j - (i - h)), src + int64_t(j), true, link, st);
    h = i;
  };
  while (i < text.size() && j < s.size()) {
    // The escaped byte must also be the next rendered one. A backslash that stayed literal fails
    // this and is compared as an ordinary byte below.
    if (s[j] == '\\' && j + 1 < s.size() && isEscapable(s[j + 1]) && s[j + 1] == text[i]) {
      flush();
      add(text.substr(i, 1), src + int64_t(j), src + int64_t(j + 2), false, link, st);
      i += 1;
      j += 2;
      h = i;
      continue;
    }
    if (s[j] == '&') {
      if (int64_t n = entityAt(s, int64_t(j), text.substr(i)); n > 0) {
        flush();
        // Rendered and source lengths differ: "&amp;" moves i by 1 and j by 5.
        const size_t len = md::Entity(s.substr(j)).second.size();
        add(text.substr(i, len), src + int64_t(j), src + int64_t(j) + n, false, link, st);
        i += len;
        j += size_t(n);
        h = i;
        continue;
      }
    }
    if (s[j] != text[i]) break;
    ++i;
    ++j;
  }
  flush();
  // After a mismatch the rest of the text maps as one run to all the source that remains.
  if (i < text.size()) add(text.substr(i), src + int64_t(j), end, false, link, st);
}

// Resolves a style against the theme and appends the span with its mark. Unset style fields, an
// empty font or a zero size, fall back to the theme, and an explicit color is applied last so it
// wins over the code color.
void spanBuilder::addSpan(std::string_view text, int64_t src, int64_t end, bool exact,
                          int64_t link, float opacity, const spanStyle& st) {
  Span sp;
  sp.Text = std::string(text);
  sp.Font = !st.font.empty() ? st.font : th->Font;
  sp.Size = st.size != 0 ? st.size : th->FontSize;
  sp.Weight = st.weight;
  sp.Italic = st.italic;
  sp.Strikethrough = st.strike;
  sp.Underline = st.underline;
  if (st.code) {
    sp.Font = th->CodeFont;
    sp.Size = (st.size != 0 ? st.size : th->FontSize) * th->CodeSize;
    sp.Background = th->CodeBackground;
    sp.Radius = std::max(th->px(3), 0.25f * sp.Size);
    if (!st.inLink) sp.Color = th->Code;
  }
  // A link can make text heavier but never lighter, so strong text in a link keeps its weight.
  if (st.inLink) sp.Weight = std::max<int64_t>(sp.Weight, th->LinkWeight);
  if (st.sub) sp.Size *= 0.75f;
  if (st.mark) sp.Background = th->Mark;
  if (st.color.A != 0) sp.Color = st.color;
  if (opacity < 1) {
    // Alpha 0 means "no color set" in these styles, so opacity stays above zero. For the same
    // reason an unset color is made concrete before it is scaled.
    opacity = std::max(opacity, 0.02f);
    if (sp.Color.A == 0) sp.Color = st.inLink ? th->Link : th->Text;
    sp.Color = sp.Color.Alpha(opacity);
    sp.Background = sp.Background.Alpha(opacity);
  }
  if (fade && opacity < 1) p->fading = true;
  startPiece(link);
  cur->spans.push_back(std::move(sp));
  // The mark records the rune count before this text is added, which is where the run starts.
  p->marks.push_back({p->runes, src, end, exact});
  p->runes += base::RuneCount(text);
}

void spanBuilder::startPiece(int64_t link) {
  // Neighboring spans with the same link share a piece. Adding a piece may move the others in
  // memory, so cur is always taken again from the back.
  if (cur == nullptr || cur->link != link) {
    p->pieces.push_back({link, {}});
    cur = &p->pieces.back();
  }
}

// Applies the open HTML tags on top of the Markdown style, oldest first.
spanStyle spanBuilder::htmlStyle(spanStyle st) const {
  for (const std::string& name : html) {
    switch (tagOf(name).value_or(tagBreak)) {
      case tagBold: st.weight = th->StrongWeight; break;
      case tagItalic: st.italic = true; break;
      case tagStrike: st.strike = true; break;
      case tagUnderline: st.underline = true; break;
      case tagCode: st.code = true; break;
      case tagSub: st.sub = true; break;
      case tagMark: st.mark = true; break;
      case tagBreak: break;
    }
  }
  return st;
}

// Returns false only for tags without an effect. A closing tag that matches nothing is still
// consumed, so it leaves no text behind.
bool spanBuilder::inlineHTML(const md::Inline& n) {
  std::string_view raw = n.Text;
  const std::string name = tagName(raw);
  std::optional<tagEffect> effect = tagOf(name);
  if (!effect) return false;
  // Tested before the closing form, so "</br>" breaks the line too.
  if (*effect == tagBreak) {
    add("\n", n.Start, n.End, false, -1, style);
  } else if (raw.starts_with("</")) {
    // Searches from the innermost tag outward and removes just the match, so badly nested tags
    // leave the others open.
    for (size_t k = html.size(); k-- > 0;) {
      if (html[k] == name) {
        html.erase(html.begin() + std::ptrdiff_t(k));
        break;
      }
    }
  } else if (!raw.ends_with("/>")) {
    html.push_back(name);
  }
  return true;
}

// Asks the host's hook to lay out the formula and adds it as one object span. On false nothing has
// been added, and the caller shows the source instead.
bool spanBuilder::mathObject(const md::Inline& n, int64_t link, const spanStyle& st) {
  if (!math) return false;
  float size = st.size != 0 ? st.size : th->FontSize;
  // The same factor addSpan uses for sub, applied here because the hook needs the final size.
  if (st.sub) size *= 0.75f;
  auto [obj, ok] = math(std::string(n.Text), size);
  if (!ok || !(obj.Width > 0)) return false;
  p->objects.push_back({p->runes, n.Start, n.End, obj.Draw});
  Span sp;
  sp.Text = "\xEF\xBF\xBC";
  sp.Size = size;
  sp.ObjectWidth = obj.Width;
  sp.ObjectHeight = std::max(obj.Height, 0.0f);
  sp.ObjectDescent = std::max(obj.Depth, 0.0f);
  startPiece(link);
  cur->spans.push_back(std::move(sp));
  p->marks.push_back({p->runes, n.Start, n.End, false});
  // The placeholder is three bytes but one code point, so it counts as one rune, in line with the
  // RuneCount used for text.
  p->runes += 1;
  if (fade && fade(n.Start) < 1) p->fading = true;
  return true;
}

}  // namespace vexo::ui::markdown::detail
