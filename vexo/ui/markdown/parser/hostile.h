// Generators of hostile Markdown: the shapes that make a naive parser take quadratic time or a
// deep stack. Shared by the tests (which check the output at one size) and the benchmark (which
// compares the time at two sizes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui::markdown::parser {

// One input shape: the extensions it must be parsed with and a generator whose size parameter is
// n.
struct HostileCase {
  std::string_view name;
  Extensions ext;
  // A plain function pointer is enough because the generators capture nothing; a lambda with
  // captures would not convert to it.
  std::string (*make)(int64_t n);
};

// An n of 0 gives an empty string. The size is reserved up front, so the loop does not reallocate.
inline std::string repeat(std::string_view s, int64_t n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) out += s;
  return out;
}

// Lines that each open 99 more containers, as deep as n in all.
inline std::string deepLines(std::string_view marker, std::string_view indentUnit, int64_t n) {
  // For n = 10000 this makes 102 lines: 101 that add 99 levels each, and a last one that starts at
  // depth 9999 and adds one.
  std::string out;
  for (int64_t depth = 0; depth < n; depth += 99) {
    const int64_t more = std::min<int64_t>(99, n - depth);
    // A quote must repeat its marker on each line to stay open, while a list item stays open
    // through indentation. The prefix grows with the depth, so the text is much longer than n: the
    // quotes at n = 10000 carry 509,949 prefix characters.
    if (marker == ">") out += repeat(">", depth);
    else out += repeat(indentUnit, depth);
    out += repeat(marker, more);
    out += "x\n";
  }
  return out;
}

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid for callers that keep them.
inline const std::vector<HostileCase>& hostileCases() {
  static const std::vector<HostileCase> cases = {
      {"nested emphasis", 0, [](int64_t n) { return repeat("*a _", n) + "b" + repeat("_ a*", n); }},
      {"unclosed emphasis", 0, [](int64_t n) { return repeat("*a **b ", n); }},
      {"brackets", 0, [](int64_t n) { return repeat("[", n) + "a" + repeat("](b)", n); }},
      {"image brackets", 0, [](int64_t n) { return repeat("![", n) + "a"; }},
      {"unclosed links", 0, [](int64_t n) { return repeat("[a](b ", n); }},
      {"processing instructions", 0, [](int64_t n) { return "a " + repeat("<?", n); }},
      {"comments", 0, [](int64_t n) { return "a " + repeat("<!--", n); }},
      {"cdata", 0, [](int64_t n) { return "a " + repeat("<![CDATA[", n); }},
      {"declarations", 0, [](int64_t n) { return "a " + repeat("<!A", n); }},
      {"backtick runs", 0, [](int64_t n) {
         // Integer division: n = 10000 gives 1000 of these long runs, and an n below 10 gives
         // none.
         std::string out = "a " + repeat(std::string(1001, '`') + " a ", n / 10);
         // Each length from 1 to 1000 occurs once here, so none of these runs finds a partner
         // among the others. This part adds 500,500 backticks whatever n is.
         for (int64_t k = 1; k <= 1000; k++) out += std::string(static_cast<size_t>(k), '`') + " x ";
         return out;
       }},
      {"quotes", 0, [](int64_t n) { return deepLines(">", "", n); }},
      {"lists", 0, [](int64_t n) { return deepLines("- ", "  ", n); }},
      {"dollars", ExtMath | ExtDollarMath, [](int64_t n) { return repeat("$", n) + " " + repeat("\\( \\[ ", n) + repeat("$a ", n); }},
      {"www", ExtAutolinks, [](int64_t n) { return "a " + repeat("www.", n) + " " + repeat("www.a ", n); }},
      {"e-mail", ExtAutolinks, [](int64_t n) { return repeat("a@", n) + " " + repeat("x@y.z ", n); }},
      {"definitions", 0, [](int64_t n) {
         std::string out;
         for (int64_t i = 0; i < n; i++) out += "[l" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
         // The blank line separates the definitions from the paragraph that uses them, so each of
         // the n labels is looked up once among n definitions.
         out += "\n";
         for (int64_t i = 0; i < n; i++) out += "[l" + std::to_string(i) + "] ";
         return out;
       }},
      {"entity names", 0, [](int64_t n) { return repeat("&" + std::string(40, 'a') + ";", n); }},
      {"footnotes", ExtFootnotes, [](int64_t n) {
         std::string out;
         // The references come before their definitions, so they can be resolved only once the
         // whole text is known.
         for (int64_t i = 0; i < n; i++) out += "[^" + std::to_string(i) + "] ";
         out += "\n\n";
         for (int64_t i = 0; i < n; i++) out += "[^" + std::to_string(i) + "]: x\n";
         return out;
       }},
      {"table rows", ExtTables, [](int64_t n) { return "|a|b|\n|-|-|\n" + repeat("|x|y|\n", n); }},
  };
  return cases;
}

}  // namespace vexo::ui::markdown::parser
