// The release notes' own Markdown: paragraphs, headings, lists, block quotes, fenced code,
// rules, code spans, emphasis, strong emphasis and links. Notes come from an unsigned manifest,
// so they are outside text: links survive only for http, https and mailto, and the HTML writer
// escapes every text and attribute. Nesting is walked with explicit stacks where the input
// decides the depth, and bounded where it does not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo::updater::markdown {

enum class BlockKind : int { Paragraph = 0, Heading = 1, List = 2, Quote = 3, Code = 4, Rule = 5 };
enum class InlineKind : int { Text = 0, Code = 1, Emphasis = 2, Strong = 3, Link = 4 };

struct Inline {
  InlineKind Kind = InlineKind::Text;
  std::string Text;
  std::vector<Inline> Children;
  std::string URL;

  bool operator==(const Inline&) const = default;
};

struct Block {
  BlockKind Kind = BlockKind::Paragraph;
  int Level = 0;
  std::vector<Inline> Inlines;
  std::string Text;
  bool Ordered = false;
  std::vector<std::vector<Block>> Items;
  std::vector<Block> Blocks;

  bool operator==(const Block&) const = default;
};

// Quotes, lists and emphasis nested deeper than this are read as text of the innermost level.
inline constexpr int kMaxDepth = 32;

std::vector<Block> Parse(std::string_view text);

// The url, lower-cased, begins with "https://", "http://" or "mailto:".
bool SafeURL(std::string_view url);

// The writer's escaping of text and attribute values: & < > " and '.
void EscapeHTML(std::string& out, std::string_view s);

void writeBlocks(std::string& out, const std::vector<Block>& blocks, bool inItem);
void writeInlines(std::string& out, const std::vector<Inline>& inlines);

}  // namespace vexo::updater::markdown
