// Code blocks: the host's renderers or the default frame, the body lexed with the fence
// language's tokenizer in chunks of 32 lines that are renewed only from the first changed line
// on, and the copy button with its feedback.
#include <algorithm>

#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/markdown/code.h"
#include "vexo/ui/markdown/internal.h"

namespace vexo::ui::markdown {

using namespace detail;
using namespace std::chrono_literals;

namespace {
// Chunk j starts at line j * 32. copyMarkdown in copy.cpp spells out the same 32 to tell whether a
// selection reaches a block's last chunk, so the two change together.
constexpr size_t chunkLines = 32;
constexpr auto copiedFor = 2s;
constexpr auto popFor = 140ms;
}  // namespace

std::string CodeBlockView::Code() const { return st->doc->Lines(Index); }

Element CodeBlockView::Body(Context& c) const {
  codeState& cs = st->codeStateOf(Index);
  // Must run before the loop below reads cs.chunks, which it brings in line with the block's
  // present text.
  st->highlight(cs, Index);
  const Theme& th = st->th;
  const bool wrap = st->o->WrapCode;
  Element box = (wrap ? Column(c) : ScrollHorizontal(c))
                    .Direction(LeftToRight)
                    .AlignSelf(AlignStretch)
                    .Font(th.CodeFont)
                    .FontSize(th.FontSize * th.CodeSize)
                    .LineHeight(th.CodeLineHeight);
  box.Children([&] {
    const float pad = th.em(th.CodeBlockPadding);
    Element col = Column(c).Padding(th.em(0.25f), pad, pad, pad);
    if (!wrap) col.Shrink(0);
    col.Children([&] {
      for (size_t j = 0; j < cs.chunks.size(); ++j) {
        Element t = RichText(c, cs.chunks[j].spans);
        if (!wrap) t.NoWrap();
        // srcAt counts runes from the noted line on, so each chunk is noted with its own first
        // line: 0, 32, 64. Without that, a selection in a later chunk would map to the start of
        // the block.
        st->note(t.ID(), Index, int64_t(j * chunkLines));
      }
    });
  });
  return box;
}

Element CodeBlockView::CopyButton(Context& c) const {
  codeState& cs = st->codeStateOf(Index);
  const Theme& th = st->th;
  const auto now = c.Now();
  const bool copied = showsCopied(cs, now);
  const codeLabels& msg = st->codeLabelsIn(c.Locale());
  Element b = ButtonBase(c)
                  .Padding(th.em(0.2f), th.em(0.45f))
                  .Radius(th.px(5))
                  .Gap(th.em(0.3f))
                  .Label(msg.copyCode)
                  .Disabled(Open);
  if (b.Hovered() && !Open) b.Background(th.Text.Alpha(0.08f));
  const ui::Color success = c.Theme().Success;
  // A theme whose Success is fully transparent gets the muted ink, or the check mark would vanish.
  const ui::Color target = copied && success.A != 0 ? success : th.Muted;
  const ui::Color ink = b.AnimateColor("copy-ink", target, Animation{.Duration = 180ms});
  b.Children([&] {
    // copied comes first because it proves that copiedAt holds a value.
    const bool popping = copied && now - *cs.copiedAt < popFor;
    Icon(c, copied ? checkIcon() : copyIcon())
        .Size(th.em(0.95f), th.em(0.95f))
        .FontSize(th.em(0.95f))
        .TextColor(ink)
        .ContentTransition()
        .AnimatePose(Pose{.Scale = popping ? 1.25f : 1.0f},
                     Animation{.Spring = {.Duration = 320ms, .Bounce = 0.45}});
    Text(c, copied ? msg.copied : msg.copy).FontSize(th.em(0.8f)).TextColor(ink).ContentTransition();
  });
  // An open block's text is still growing, so a click on it neither writes the clipboard nor
  // starts the feedback.
  if (!Open && b.Clicked()) {
    c.WriteClipboard(Code());
    cs.copiedAt = now;
  }
  // The engine keeps one wake-up, and any frame in between takes it: ask again every build
  // until the feedback is over.
  if (showsCopied(cs, now)) {
    // Two moments change the look: the end of the pop and the end of the feedback. 50 ms after the
    // click this asks for 90 ms and 1950 ms; 150 ms after it, only for 1850 ms.
    const auto since = now - *cs.copiedAt;
    if (since < popFor) c.After(popFor - since);
    c.After(copiedFor - since);
  }
  return b;
}

Element DefaultCodeBlock(Context& c, const CodeBlockView& v) {
  const Theme& th = v.st->th;
  Element frame = Column(c)
                      .Direction(LeftToRight)
                      .Background(th.CodeBlockBackground)
                      .Border(th.px(1), th.CodeBlockBorder)
                      .Radius(th.px(th.CodeBlockRadius))
                      .AlignSelf(AlignStretch)
                      .Clip()
                      .Role(RoleGroup)
                      .Label(v.Language.empty() ? std::string("Code") : "Code, " + v.Language);
  frame.Children([&] {
    Element head = Row(c).AlignItems(AlignCenter).Padding(th.em(0.35f), th.em(0.4f), 0, th.em(th.CodeBlockPadding));
    head.Children([&] {
      Text(c, v.Language).FontSize(th.em(0.8f)).TextColor(th.Muted).Unselectable();
      Spacer(c);
      v.CopyButton(c);
    });
    v.Body(c);
  });
  return frame;
}

namespace detail {

// False before the first copy, and the end is exclusive: at exactly 2 s the feedback is over. A
// true answer lets callers read copiedAt.
bool showsCopied(const codeState& cs, std::chrono::nanoseconds now) {
  return cs.copiedAt && now - *cs.copiedAt < copiedFor;
}

// Picks the renderer in order: the host's entry for exactly this language, the host's renderer for
// all code blocks, the default frame. An entry that holds an empty function counts as missing.
Element viewState::codeBlock(Context& c, int64_t i) {
  const md::Block& b = doc->Block(i);
  CodeBlockView v{.Language = std::string(b.Language()),
                  .Info = std::string(b.Info()),
                  .Open = b.Open,
                  .Index = i,
                  .st = this};
  const CodeRenderer* r = nullptr;
  if (auto it = o->Code.find(v.Language); it != o->Code.end() && it->second) {
    r = &it->second;
  } else if (o->CodeBlock) {
    r = &o->CodeBlock;
  }
  if (r == nullptr) return DefaultCodeBlock(c, v);
  return hostColumn(c, *r, v);
}

// Messages are looked up again only when the locale differs from the cached one. The ok flag tells
// a cache never filled from one filled for an empty locale name. The returned reference shows
// other texts once another locale is asked for.
const codeLabels& viewState::codeLabelsIn(const std::string& locale) {
  if (!labels.ok || labels.locale != locale) {
    const l10n::Messages msg{locale};
    labels = {.locale = locale, .ok = true, .copyCode = msg.CopyCode(), .copy = msg.Copy(), .copied = msg.Copied()};
  }
  return labels;
}

// States are keyed by the block's start in the source, which stays put while text arrives behind
// it. A changed language, as when "g" grows to "go", resets the whole entry: highlight compares
// only text and would otherwise keep lines lexed with the former tokenizer.
codeState& viewState::codeStateOf(int64_t i) {
  const md::Block& b = doc->Block(i);
  const std::string_view lang = b.Language();
  auto it = codes.find(b.Start);
  if (it != codes.end() && it->second.lang == lang) return it->second;
  codeState& cs = codes[b.Start];
  cs = codeState{};
  cs.lang = std::string(lang);
  if (!lang.empty()) {
    if (std::shared_ptr<const editor::Language> l = editor::LanguageNamed(lang)) cs.tok = l->Tokenizer;
  }
  return cs;
}

void viewState::highlight(codeState& cs, int64_t i) {
  const size_t n = size_t(std::max<int64_t>(doc->LineCount(i), 0));
  // Rounded up: 33 lines make 2 chunks, no lines make none.
  const size_t chunks = (n + chunkLines - 1) / chunkLines;
  // The common frame changes nothing: one comparison of the whole text instead of a string
  // made and compared per line.
  std::string text = doc->Lines(i);
  if (text == cs.text && cs.lines.size() == n && cs.chunks.size() == chunks) return;
  cs.text = std::move(text);
  size_t same = 0;
  while (same < n && same < cs.lines.size() && doc->Line(i, int64_t(same)).first == cs.lines[same]) ++same;
  if (same == n && cs.lines.size() == n && cs.chunks.size() == chunks) return;
  cs.lines.resize(same);
  cs.ends.resize(same);
  cs.toks.resize(same);
  // The tokenizer's state after the last kept line, so that a construct spanning lines goes on
  // correctly; the first line starts from 0.
  uint64_t state = same > 0 ? cs.ends[same - 1] : 0;
  for (size_t k = same; k < n; ++k) {
    std::string text = doc->Line(i, int64_t(k)).first;
    std::vector<editor::Token> toks;
    // Has to read text before it is moved into cs.lines below. Without a tokenizer the token list
    // stays empty and buildChunk shows the line in the plain text colour.
    if (cs.tok) state = cs.tok->Tokenize(text, state, toks);
    cs.lines.push_back(std::move(text));
    cs.ends.push_back(state);
    cs.toks.push_back(std::move(toks));
    ++cs.lexed;
  }
  cs.chunks.resize(chunks);
  // A block cut from 40 lines to 35 has same at 35, so chunk 1 is rebuilt shorter. Cut to 32, it
  // loses chunk 1 and leaves chunk 0 as it was, which is still right.
  for (size_t j = same / chunkLines; j < chunks; ++j) cs.chunks[j].ok = false;
  for (size_t j = 0; j < chunks; ++j) {
    if (!cs.chunks[j].ok) buildChunk(cs, j);
  }
}

void viewState::buildChunk(codeState& cs, size_t j) {
  codeChunk& ch = cs.chunks[j];
  ch.spans.clear();
  const editor::Theme& colors = *th.CodeColors;
  const size_t first = j * chunkLines, last = std::min(first + chunkLines, cs.lines.size());
  for (size_t k = first; k < last; ++k) {
    // Line feeds go between lines only. The one between two chunks is not in any span; separator
    // in copy.cpp adds it when a selection crosses them.
    if (k > first) ch.spans.push_back(Span{.Text = "\n"});
    const std::string& line = cs.lines[k];
    size_t v = 0;
    for (const editor::Token& t : cs.toks[k]) {
      // A token carries only its end, and its start is where the previous one stopped: ends 4, 5
      // and 9 cut "func main" into "func", " " and "main". Clamping keeps an end outside the line
      // from cutting past it.
      const size_t e = size_t(std::clamp<int64_t>(t.End, 0, int64_t(line.size())));
      if (v < e) {
        Span s{.Text = line.substr(v, e - v), .Color = colors.TokenColor(t.Kind)};
        const editor::TokenStyle& style = colors.Tokens[std::min<size_t>(t.Kind, editor::kTokenKinds - 1)];
        // Bold wins when a style sets both.
        if (style.Bold) {
          s.Weight = 600;
        } else if (style.Italic) {
          s.Italic = true;
        }
        ch.spans.push_back(std::move(s));
      }
      // Never moves back, so a token ending before its predecessor repeats no text.
      v = std::max(v, e);
    }
    // What the tokens leave uncovered, which is the whole line when there are none.
    if (v < line.size()) ch.spans.push_back(Span{.Text = line.substr(v), .Color = colors.Text});
  }
  // Reached when the chunk is a single empty line; the space gives it a line's height.
  if (ch.spans.empty()) ch.spans.push_back(Span{.Text = " "});
  ch.n = int64_t(last - first);
  ch.ok = true;
  ++cs.built;
}

}  // namespace detail

}  // namespace vexo::ui::markdown
