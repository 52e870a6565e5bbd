// Test helper: a text's paragraphs as a list.
#pragma once

#include <vector>

#include "vexo/ui/richtext/text.h"

namespace vexo::ui::richtext::testing {

inline std::vector<Paragraph> ParagraphsOf(const Text& t) {
  std::vector<Paragraph> out;
  t.Paragraphs([&](int64_t, const Paragraph& p) {
    out.push_back(p);
    return true;
  });
  return out;
}

}  // namespace vexo::ui::richtext::testing
