/*
 * Decides frame by frame how much of a long Markdown card is rendered, and translates the card
 * theme for the Markdown view. begin refills the frame's units, deferMarkdownCard may then
 * postpone a card's start, and limitMarkdownCard returns the hook that cuts the document off.
 * Progress lives in the card state; its mdText and mdWidth are only read here, so the caller has
 * to store them after limiting.
 */
#include "internal/cards/mdpreview.h"

#include <memory>

#include "vexo/ui/api.h"

namespace plenith::cards {

using vexo::base::Clock;

vexo::ui::markdown::Theme markdownViewTheme(const markdownTheme& m) {
  vexo::ui::markdown::Theme t;
  // Font sizes come scaled by the zoom already; lengths in pixels are scaled here.
  const float px = float(m.Zoom > 0 ? m.Zoom : 1);
  t.FontSize = m.FontSize;
  t.LineHeight = m.LineHeight;
  t.Text = m.Text;
  t.Strong = m.Strong;
  t.Code = m.Code;
  t.Muted = m.Muted;
  t.Link = m.Accent;
  t.BlockSpacing = m.BlockSpacing;
  t.ItemSpacing = m.ItemSpacing;
  for (size_t i = 0; i < t.Headings.size(); i++) {
    const headingStyle& h = m.Headings[i];
    t.Headings[i] = {.Size = h.Size,
                     .Weight = int(h.Weight),
                     .Color = h.Color,
                     .Top = h.Top,
                     .Bottom = h.Bottom};
  }
  t.QuoteBar = m.QuoteBar;
  t.QuoteBarWidth = m.QuoteBarWidth * px;
  t.CodeBackground = m.CodeBackground;
  t.CodeBlockBackground = m.CodeBackground;
  t.CodeBlockBorder = m.CodeBlockBorder;
  t.CodeBlockRadius = m.CodeBlockRadius * px;
  t.CodeBlockPadding = m.CodeBlockPadding;
  t.TableHeader = m.TableHeader;
  t.TableStripe = m.TableStripe;
  t.TableBorder = m.TableBorder;
  t.TableFill = m.TableFill;
  t.TableCellPadding = {m.TableCellPaddingX, m.TableCellPaddingY};
  return t;
}

void markdownPreviewPass::begin(Clock::Time now, double x, double y, double zoom) {
  // Assigned, not added: unused units do not carry over to the next frame.
  left = kPreviewUnits;
  if (x != camera.X || y != camera.Y || zoom != camera.Z) {
    camera = {x, y, zoom};
    quietAt = now + kPreviewQuiet;
  }
}

bool canLimitMarkdownCard(const doc::Node& n, const cardState* st, const previewScene& s) {
  // The negated comparison also turns away a NaN height.
  if (n.Kind != doc::Kind::Markdown || !(n.H > 0) || n.Text.size() <= kPreviewLongBytes)
    return false;
  if (s.cover || s.hovered || s.selected) return false;
  return !st || (!st->fit && st->scroll.X == 0 && st->scroll.Y == 0);
}

bool deferMarkdownCard(markdownPreviewPass& pass, const doc::Node& n, const cardState* st,
                       const previewScene& s) {
  if (!canLimitMarkdownCard(n, st, s)) return false;
  // A started card passes without a unit, so it does not fall back to its skeleton when the budget
  // is gone.
  if (st && st->preview.blocks > 0 && st->mdText == n.Text && st->mdWidth == n.W) return false;
  if (pass.left == 0) {
    if (s.wake) s.wake(kPreviewWake);
    return true;
  }
  pass.left--;
  return false;
}

markdownBlockHook limitMarkdownCard(markdownPreviewPass& pass, const doc::Node& n, cardState* st,
                                    const previewScene& s, vexo::ui::Rect end,
                                    vexo::ui::Rect content) {
  if (!st || n.Kind != doc::Kind::Markdown) return nullptr;
  auto& p = st->preview;
  if (n.Text != st->mdText || n.W != st->mdWidth) {
    p.blocks = 0;
    p.limited = false;
  }
  // Last frame's end marker means something only if that frame was limited too.
  const bool was = p.limited;
  p.limited = canLimitMarkdownCard(n, st, s);
  if (!p.limited) return nullptr;
  if (p.blocks == 0) p.blocks = kPreviewFirstBlocks;
  // Stays true when there is no measured marker yet; the hook then asks for one more frame, in
  // which the marker's position can be compared.
  bool wakeAtEnd = true;
  if (was && end.H > 0) {
    // With a height of 300, no source and a scroll zoom of 1, the room is 266; a source makes it
    // 234.
    double room = (n.H - 34 - (n.Source() ? 32 : 0)) * st->scrollZoom;
    if (end.Y - content.Y < room) {
      if (pass.quietAt > s.now) {
        if (s.wake) s.wake(pass.quietAt - s.now);
      } else {
        if (pass.left > 0) {
          pass.left--;
          p.blocks += kPreviewGrowBlocks;
        }
        // Asked for even when no unit was left, so that the card gets its turn in a later frame.
        if (s.wake) s.wake(kPreviewWake);
      }
    }
    wakeAtEnd = false;
  }
  // Held by pointer because std::function may be copied: all copies then count down together.
  auto counter = std::make_shared<int64_t>(p.blocks);
  auto answer = std::make_shared<bool>(false);
  // marker refers into the card state, which must outlive the hook.
  return [counter, answer, wakeAtEnd, &marker = p.end, wake = s.wake](
             vexo::ui::Context& c, vexo::ui::markdown::parser::Document& d, int64_t i) {
    int64_t parent = d.Block(i).Parent;
    if (parent >= 0 && d.Block(parent).Kind == vexo::ui::markdown::parser::KindRoot) {
      // With 4 blocks allowed, the first four see 4, 3, 2 and 1 and are rendered. The fifth sees
      // 0, places the marker and is taken over, as are all later ones. Nested blocks do not count
      // and repeat the last answer.
      int64_t taken = (*counter)--;
      if (taken == 0) {
        c.Key("preview-end");
        vexo::ui::Box(c).Height(1).PassThrough().Bind(marker);
        if (wakeAtEnd && wake) wake(kPreviewWake);
      }
      *answer = *counter < 0;
    }
    return *answer;
  };
}

}  // namespace plenith::cards
