/*
 * Rewrites message text so that it stays recognisable but visibly differs from the source, without
 * a real translation. pseudoFor picks the transformation from the normalised tag; literal pieces
 * then go through text, argument values through placeholder, and the joined result through wrap
 * once at the end. An accents object carries its character count from text to wrap, so each
 * message needs a new one, while bidi holds no state.
 */
#include "vexo/i18n/pseudo.h"

#include <array>

#include "vexo/base/utf8.h"
#include "vexo/i18n/i18n.h"

namespace vexo::i18n {
namespace {

// Replacements of a to z, then of A to Z.
constexpr std::array<char32_t, 26> kLower = {
    0x00E5, 0x0180, 0x00E7, 0x00F0, 0x00E9, 0x0192, 0x011D, 0x0125, 0x00EE, 0x0135, 0x0137, 0x013C, 0x0271,
    0x00F1, 0x00F6, 0x00FE, 0x01EB, 0x0155, 0x0161, 0x0163, 0x00FB, 0x1E7D, 0x0175, 0x1E8B, 0x00FD, 0x017E,
};
constexpr std::array<char32_t, 26> kUpper = {
    0x00C5, 0x0181, 0x00C7, 0x00D0, 0x00C9, 0x0191, 0x011C, 0x0124, 0x00CE, 0x0134, 0x0136, 0x013B, 0x1E40,
    0x00D1, 0x00D6, 0x00DE, 0x01EA, 0x0154, 0x0160, 0x0162, 0x00DB, 0x1E7C, 0x0174, 0x1E8A, 0x00DD, 0x017D,
};

constexpr std::array<std::string_view, 20> kFiller = {
    "one",     "two",     "three",     "four",     "five",    "six",       "seven",
    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",  "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
};

constexpr std::string_view kRLM = "\u200F";
constexpr std::string_view kRLO = "\u202E";
constexpr std::string_view kPDF = "\u202C";

// The Unicode White_Space property.
bool isWhiteSpace(char32_t r) {
  return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

}  // namespace

bool IsPseudo(std::string_view locale) {
  std::string tag = stripExtensions(Normalize(locale));
  return tag == "en-XA" || tag == "ar-XB";
}

std::unique_ptr<pseudoMethod> pseudoFor(std::string_view locale) {
  std::string tag = stripExtensions(Normalize(locale));
  if (tag == "en-XA") return std::make_unique<accents>();
  if (tag == "ar-XB") return std::make_unique<bidi>();
  return nullptr;
}

std::string accents::placeholder(std::string_view value) { return std::string(value); }

std::string accents::text(std::string_view literal) {
  std::string out;
  out.reserve(literal.size() * 2);
  for (auto [r, size] : base::Runes(literal)) {
    // The range tests keep the table index within 0 to 25; digits, punctuation and letters outside
    // ASCII pass unchanged.
    if (r >= 'a' && r <= 'z') r = kLower[r - 'a'];
    else if (r >= 'A' && r <= 'Z') r = kUpper[r - 'A'];
    base::AppendRune(out, r);
    // Characters are counted, not bytes, and spaces and unmapped ones count too. Argument values
    // never reach this count.
    ++length;
  }
  return out;
}

std::string accents::wrap(std::string_view result) {
  std::string out = "[";
  out += result;
  // Two fifths of the length, rounded up: 5 characters give 14 / 5 = 2, 13 give 30 / 5 = 6, and 0
  // gives 0, so an empty text gets no filler.
  int need = (2 * length + 4) / 5;
  for (int added = 0, i = 0; added < need; ++i) {
    std::string_view word = kFiller[static_cast<size_t>(i) % kFiller.size()];
    out += ' ';
    out += word;
    // The 1 is the space before the word. Words are added whole, so the filler may overshoot: a
    // need of 2 is met by " one", which adds 4.
    added += static_cast<int>(word.size()) + 1;
  }
  out += "]";
  return out;
}

std::string bidi::placeholder(std::string_view value) {
  std::string out(kRLM);
  out += value;
  out += kRLM;
  return out;
}

std::string bidi::text(std::string_view literal) {
  std::string out;
  std::string run;
  // Does nothing for an empty run, so leading or repeated white space gets no marks of its own.
  auto flush = [&] {
    if (run.empty()) return;
    out += kRLM;
    out += kRLO;
    out += run;
    out += kPDF;
    out += kRLM;
    run.clear();
  };
  for (auto [r, size] : base::Runes(literal)) {
    if (isWhiteSpace(r)) {
      flush();
      base::AppendRune(out, r);
    } else {
      base::AppendRune(run, r);
    }
  }
  // The last word has no white space after it to trigger the flush and would be lost without this.
  flush();
  return out;
}

std::string bidi::wrap(std::string_view result) { return std::string(result); }

}  // namespace vexo::i18n
