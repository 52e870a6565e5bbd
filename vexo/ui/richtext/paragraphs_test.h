// Test helper: a text's paragraphs as a list.
#pragma once

#include <string>
#include <utility>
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

// A run of text with attributes.
inline Run R(std::string s, Attributes a = {}) { return Run{std::move(s), std::move(a)}; }

}  // namespace vexo::ui::richtext::testing
