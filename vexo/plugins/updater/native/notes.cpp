// The release notes, drawn with the toolkit's elements in their own writing direction: the
// notes are in the changelog's language, not necessarily the dialog's.
#include "vexo/base/log.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/modules/services.h"
#include "vexo/plugins/updater/native/native.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/span.h"

namespace vexo::updater::native {
namespace {

using markdown::Block;
using markdown::BlockKind;
using markdown::Inline;
using markdown::InlineKind;

// 1 right to left, 0 left to right, -1 no letter yet.
int direction(std::string_view s) {
  // Takes one code point at a time and stops at the first that decides. In "123 — שלום" the
  // digits, spaces and dash pass, and the first Hebrew letter returns 1.
  while (!s.empty()) {
    auto d = base::DecodeRune(s);
    s.remove_prefix(static_cast<size_t>(d.size));
    switch (base::ScriptOf(d.rune)) {
      case base::Script::Hebrew:
      case base::Script::Arabic:
      case base::Script::Syriac:
      case base::Script::Thaana:
      case base::Script::Nko:
      case base::Script::Samaritan:
      case base::Script::Mandaic:
      case base::Script::Adlam:
        return 1;
      default:
        // The right-to-left scripts are handled above, so a letter that gets here reads left to
        // right. Anything else, such as a digit, lets the loop go on.
        if (base::IsLetter(d.rune)) return 0;
    }
  }
  return -1;
}

int direction(const std::vector<Inline>& inlines) {
  for (const Inline& in : inlines) {
    // The test is d >= 0 and not d != 0: 0 is an answer that ends the search, while -1 means look
    // further.
    if (int d = direction(in.Text); d >= 0) return d;
    if (int d = direction(in.Children); d >= 0) return d;
  }
  return -1;
}

// Walks depth first and returns the first answer found. A list item is itself a list of blocks, so
// it comes back to this overload, and the text of a code block counts like any other.
int direction(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    if (int d = direction(b.Inlines); d >= 0) return d;
    if (int d = direction(b.Text); d >= 0) return d;
    for (const auto& item : b.Items) {
      if (int d = direction(item); d >= 0) return d;
    }
    if (int d = direction(b.Blocks); d >= 0) return d;
  }
  return -1;
}

// At a theme size of 13 the levels give 16, 14 and 13. A theme without a size counts as 14.
float headingSize(const ui::Theme& th, int level) {
  float base = th.FontSize > 0 ? th.FontSize : 14;
  float factor = level == 1 ? 16.0f / 13 : level == 2 ? 14.0f / 13 : 1.0f;
  return base * factor;
}
// The fallback is 14 × 12 / 13, the same assumed size of 14 as for headings; a theme size of 13
// gives 12.
float codeSize(const ui::Theme& th) { return th.FontSize > 0 ? th.FontSize * 12 / 13 : 12.923077f; }
ui::Color track(const ui::Theme& th) { return th.Dark ? ui::RGBA(255, 255, 255, 31) : ui::RGBA(0, 0, 0, 26); }

// Opens a link of the notes with the system's handler; only http, https and mailto reach here.
void openLink(const std::string& url) {
  if (!markdown::SafeURL(url)) return;
  // A failure is only logged; the dialog carries on as before.
  if (auto r = modules::Process().Shell.OpenExternal(url); !r) base::Log("updater: opening {}: {}", url, r.error());
}

// Holds a reference to the theme, so it must not outlive it; notes makes one for each call.
struct style {
  const ui::Theme& th;
  bool rtl;

  // Flattens nested inlines into runs. The base is passed by value, so a style set here reaches
  // the children but not the siblings: in bold text holding an italic word, that word gets both
  // and the text after it is only bold.
  void spans(const ui::Theme& t, const std::vector<Inline>& inlines, ui::Span base, std::vector<ui::Span>& out) const {
    for (const Inline& in : inlines) {
      ui::Span s = base;
      switch (in.Kind) {
        case InlineKind::Text:
          s.Text = in.Text;
          out.push_back(std::move(s));
          break;
        case InlineKind::Code:
          // Weight and slant stay as inherited, but the size is replaced, so code in a heading
          // keeps the code size.
          s.Text = in.Text;
          s.Font = "monospace";
          s.Size = codeSize(t);
          s.Background = track(t);
          out.push_back(std::move(s));
          break;
        case InlineKind::Emphasis:
          s.Italic = true;
          spans(t, in.Children, s, out);
          break;
        case InlineKind::Strong:
          s.Weight = 700;
          spans(t, in.Children, s, out);
          break;
        case InlineKind::Link:
          // Nested links are not made by the parser; a link's children draw as its text.
          spans(t, in.Children, s, out);
          break;
      }
    }
  }

  // One rich text whose pieces are runs of text and links.
  ui::Element paragraph(ui::Context& c, const std::vector<Inline>& inlines, ui::Span base) const {
    ui::Element e = ui::RichText(c, {});
    e.Children([&] {
      std::vector<ui::Span> run;
      auto flush = [&] {
        // The exchange leaves the run empty for the text after a link. An empty run adds no
        // element, as when a paragraph starts with a link.
        if (!run.empty()) ui::RichText(c, std::exchange(run, {}));
      };
      for (const Inline& in : inlines) {
        if (in.Kind != InlineKind::Link) {
          spans(th, {in}, base, run);
          continue;
        }
        // The text gathered so far must go in before the link to keep the order: text, link, text
        // becomes three children. The link is an element of its own because it takes focus, hover
        // and clicks.
        flush();
        std::vector<ui::Span> label;
        spans(th, in.Children, base, label);
        ui::Element l = ui::RichText(c, std::move(label)).Role(ui::RoleLink).TextColor(th.Accent).Focusable();
        l.Tooltip(in.URL);
        if (l.Hovered()) l.Underline();
        if (l.Clicked()) openLink(in.URL);
      }
      flush();
    });
    return e.Selectable();
  }

  // Spacing sits above a block, never below. A heading, a list and a quote in turn get 0, 4 and 8;
  // a heading straight after another gets 12, because that case is tested first. Blocks directly
  // in a list item get 0.
  void blocks(ui::Context& c, const std::vector<Block>& list, bool inItem, int depth) const {
    bool afterHeading = false;
    for (size_t i = 0; i < list.size(); ++i) {
      ui::Element e = block(c, depth, list[i]);
      float top = 8;
      if (i == 0 || inItem) top = 0;
      else if (list[i].Kind == BlockKind::Heading) top = 12;
      else if (afterHeading) top = 4;
      e.Margin(top, 0, 0, 0);
      afterHeading = list[i].Kind == BlockKind::Heading;
    }
  }

  // The depth counts enclosing lists and only picks the bullet; a quote passes it on unchanged.
  ui::Element block(ui::Context& c, int depth, const Block& b) const {
    switch (b.Kind) {
      case BlockKind::Heading:
        // The line's height follows the heading's size also where every glyph falls back.
        return paragraph(c, b.Inlines, {.Size = headingSize(th, b.Level), .Weight = 700}).FontSize(headingSize(th, b.Level));
      case BlockKind::List: {
        ui::Element col = ui::Column(c);
        col.Children([&] {
          int n = 0;
          for (const auto& item : b.Items) {
            ++n;
            ui::Element row = ui::Row(c).AlignItems(ui::AlignStart);
            // Reversing the row puts the marker, which is still added first, on the right of its
            // text.
            if (rtl) row.Reverse();
            row.Children([&] {
              std::string marker = b.Ordered ? fmt::format("{}.", n) : depth == 0 ? "•" : depth == 1 ? "◦" : "▪";
              // The fixed width that does not shrink keeps the item texts in line whatever the
              // marker's width.
              ui::Element m = ui::Text(c, marker).Width(20).Shrink(0);
              if (rtl) {
                // The sides run top, right, bottom, left, so the gap of 6 lies between marker and
                // text in both directions.
                m.Padding(0, 0, 0, 6);
              } else {
                m.TextAlign(ui::AlignEnd).Padding(0, 6, 0, 0);
              }
              ui::Column(c).Grow(1).Children([&] { blocks(c, item, true, depth + 1); });
            });
          }
        });
        return col;
      }
      case BlockKind::Quote: {
        ui::Element q = ui::Column(c).BorderColor(th.Border).TextColor(th.TextMuted);
        // The bar stands where reading starts: on the right for right-to-left notes, otherwise on
        // the left, with the padding on the same side.
        if (rtl) {
          q.BorderWidth(0, 3, 0, 0).Padding(0, 10, 0, 0);
        } else {
          q.BorderWidth(0, 0, 0, 3).Padding(0, 0, 0, 10);
        }
        // Passing false gives the blocks their spacing back, even when the quote stands inside a
        // list item.
        q.Children([&] { blocks(c, b.Blocks, false, depth); });
        return q;
      }
      case BlockKind::Code: {
        ui::Element sc = ui::ScrollHorizontal(c).Background(track(th)).Radius(3);
        sc.Children([&] {
          // Lines are not wrapped; a long one scrolls sideways in the enclosing element.
          ui::Text(c, b.Text).Font("monospace").FontSize(codeSize(th)).NoWrap().PaddingY(6).PaddingX(8).Selectable();
        });
        return sc;
      }
      case BlockKind::Rule:
        return ui::Divider(c);
      default:
        return paragraph(c, b.Inlines, {});
    }
  }
};

}  // namespace

// No letter at all gives -1, which counts as left to right here.
bool rightToLeft(const std::vector<markdown::Block>& blocks) { return direction(blocks) == 1; }

void notes(ui::Context& c, const ui::Theme& th, const std::vector<markdown::Block>& blocks) {
  // One direction is settled for all the notes, so a single list or quote in another script does
  // not switch sides.
  bool rtl = rightToLeft(blocks);
  style st{th, rtl};
  ui::Column(c).Children([&] { st.blocks(c, blocks, false, 0); });
}

}  // namespace vexo::updater::native
