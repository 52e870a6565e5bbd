/*
 * Carries a label between Markdown source and rich text while leaving its "$$" math as typed.
 * Reading runs protectLabelMath before the rich-text parser, writing runs restoreLabelMath on the
 * result, and both reach the math through rewriteLabelMath. A label gets a rich-text document only
 * if one trip there and back gives the same bytes. labelDocOf keeps that document per node and
 * decides when it is built, refilled or dropped.
 */
#include "internal/cards/label.h"

#include <vector>

#include <fmt/format.h>

#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/markdown.h"
#include "vexo/ui/markdown/parser/document.h"

namespace plenith::cards {

namespace md = vexo::ui::markdown::parser;

namespace {

struct span {
  size_t start, end;
};

std::vector<span> mathSpans(std::string_view text) {
  auto d = md::Document::New(63);
  d->Set(text);
  std::vector<span> out;
  for (int64_t i = 1; i < d->Len(); ++i) {
    const md::Block& b = d->Block(i);
    if (b.Kind != md::KindMathBlock) {
      auto add = [&](int64_t id) {
        for (const md::Inline& n : d->Inlines(id)) {
          if (n.Kind == md::InlineKindMath) out.push_back({size_t(n.Start), size_t(n.End)});
        }
      };
      if (b.Kind == md::KindParagraph || b.Kind == md::KindHeading) add(i);
      if (b.Kind == md::KindTable) {
        for (const md::TableRow& r : d->Rows(i))
          for (int64_t c = r.First; c < r.Last; ++c) add(c);
      }
      continue;
    }
    // An open block has no closing delimiter yet, and a math block can begin with something other
    // than "$$"; both are passed over. The closing "$$" must end before the next block starts, or
    // a later formula's delimiter would be taken for it.
    size_t start = size_t(b.Start);
    if (b.Open || text.substr(start, 2) != "$$") continue;
    size_t limit = b.Next < d->Len() ? size_t(d->Block(b.Next).Start) : text.size();
    size_t close = text.find("$$", start + 2);
    if (close == std::string_view::npos || close + 2 > limit) continue;
    out.push_back({start, close + 2});
  }
  return out;
}

}  // namespace

std::string rewriteLabelMath(std::string_view text,
                             const std::function<std::string(std::string_view)>& fn) {
  size_t count = 0;
  for (size_t at = text.find("$$"); at != text.npos && count < 2; at = text.find("$$", at + 2)) {
    ++count;
  }
  // Fewer than two delimiters cannot enclose anything, so such labels skip the Markdown parse.
  if (count < 2) return std::string(text);
  std::string out;
  size_t done = 0;
  for (span s : mathSpans(text)) {
    if (s.start < done || s.end > text.size()) continue;
    std::string_view whole = text.substr(s.start, s.end - s.start);
    // Math in other delimiters, such as \( \), stops here and stays as it is. The length test
    // drops "$$$", whose middle dollar would serve both ends; "$$$$" passes with an empty inside.
    if (whole.size() <= 3 || !whole.starts_with("$$") || !whole.ends_with("$$")) continue;
    out.append(text.substr(done, s.start - done));
    out.append("$$");
    out.append(fn(whole.substr(2, whole.size() - 4)));
    out.append("$$");
    done = s.end;
  }
  if (done == 0) return std::string(text);
  out.append(text.substr(done));
  return out;
}

std::string protectLabelMath(std::string_view text) {
  return rewriteLabelMath(text, [](std::string_view in) {
    std::string out;
    for (auto [r, size] : vexo::base::Runes(in)) {
      if (r == '\n') {
        out += "\\\n";
      } else {
        out += fmt::format("&#{};", uint32_t(r));
      }
    }
    return out;
  });
}

std::string restoreLabelMath(std::string_view markdown) {
  return rewriteLabelMath(markdown, [](std::string_view in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
      char c = in[i];
      // A typed \frac arrives as \\frac: the first backslash goes, the second stays. A backslash
      // before a letter is no escape and is kept.
      if (c == '\\' && i + 1 < in.size()) {
        char n = in[i + 1];
        bool punct = (n >= '!' && n <= '/') || (n >= ':' && n <= '@') || (n >= '[' && n <= '`') ||
                     (n >= '{' && n <= '~');
        if (punct || n == '\n') {
          out += n;
          ++i;
          continue;
        }
      }
      if (c == '\n' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
      out += c;
    }
    return out;
  });
}

vexo::ui::richtext::Text parseLabelText(std::string_view markdown) {
  return vexo::ui::richtext::ParseMarkdown(protectLabelMath(markdown));
}

std::string labelMarkdown(const vexo::ui::richtext::Text& t) {
  return restoreLabelMath(t.Markdown());
}

bool editsAsRichText(std::string_view text) {
  return labelMarkdown(parseLabelText(text)) == text;
}

labelDoc& labelDocOf(std::unordered_map<doc::ID, labelDoc>& docs, const doc::Node& n,
                     int64_t key) {
  labelDoc& d = docs[n.ID];
  // Within one edit, a label without a document stays with its source editor even when its text
  // changes.
  if (d.key == key && (!d.doc || d.text == n.Text)) return d;
  bool rich = editsAsRichText(n.Text);
  d.text = n.Text;
  if (d.key == key && rich) {
    d.doc->SetText(parseLabelText(n.Text));
  } else if (rich) {
    d.doc = vexo::ui::richtext::NewDocument(parseLabelText(n.Text));
  } else {
    d.doc.reset();
  }
  d.key = key;
  // Read after the text is loaded, so the loading itself does not count as an unwritten change.
  if (d.doc) d.written = d.doc->Version();
  return d;
}

void setLabelSize(doc::Node& n, double f) {
  // The old size must be read before the new one is stored: a width of 300 at size 1.5 becomes 200
  // for f = 1.
  n.W = n.W * f / (n.Size() > 0 ? n.Size() : 1);
  n.Set().Size = f;
}

void setLabelColor(doc::Node& n, std::string_view name) {
  n.Set().Color = name == "ink" ? "" : std::string(name);
}

}  // namespace plenith::cards
