// Package-private pieces of the outline format, shared by its reader, its writer and tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/mindmap/topic.h"

namespace plenith::mindmap::detail {

// The annotations at the end of a line, each matched as its expression anchored at the end
// ("<!-- color:([1-9][0-9]?) -->\s*$" and so on) would match it, with \s and $ in RE2's
// meaning. Hand-written so that taking many annotations off one line stays linear.
enum class annotation { color, icon, summary, imageWidth, ink64, text64, picture };

// A match: where the annotation starts and its groups (the second only for summaries).
struct annotationMatch {
  size_t start = 0;
  std::string_view group;
  std::string_view group2;
};
std::optional<annotationMatch> matchAnnotation(annotation a, std::string_view s);

// RE2's \s: blank, tab, line feed, form feed, carriage return.
constexpr bool isRE2Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// What one line holds: its topic (text and fields from the annotations taken off it), the
// summary range when it carried one, and whether it was a list item.
struct outlineLine {
  std::unique_ptr<Topic> topic;
  bool item = false;
  bool summary = false;
  int64_t from = 0, to = 0;
};
// Reads one line with its leading blanks and tabs already removed.
outlineLine readLine(std::string_view line);

// The JSON of a topic's handwriting record; none when it cannot be written.
std::optional<std::string> inkJSON(const Topic& t);

}  // namespace plenith::mindmap::detail
