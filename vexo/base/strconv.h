// Number text: shortest round-trip formatting of floats and strict parsing of decimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::base {

// The cause of every parse failure whose text is not a number of the expected form.
const Error& ErrSyntax();
// The cause of every parse failure whose number does not fit the type.
const Error& ErrRange();

// v as text. fmt is 'e' (d.ddde±dd), 'f' (ddd.ddd) or 'g' ('e' for large exponents, 'f'
// otherwise). prec is the number of digits after the point for 'e' and 'f' and the number of
// significant digits for 'g'; -1 gives the fewest digits that read back as the same value when
// parsed at bitSize (32 or 64) bits. NaN and infinities are written "NaN", "+Inf" and "-Inf".
std::string FormatFloat(double v, char fmt, int prec, int bitSize);
void AppendFloat(std::string& out, double v, char fmt, int prec, int bitSize);

// The JSON form of a finite v judged at bitSize bits: integers without a fraction, the
// shortest decimal that reads back to the same value, and exponent notation ("1e-7",
// "1e+21") only for magnitudes below 1e-6 or from 1e21 on.
void AppendJSONFloat(std::string& out, double v, int bitSize);
std::string FormatJSONFloat(double v, int bitSize);

// A decimal number ("-1.5e3", "+2", ".5", "inf", "NaN") rounded to the nearest value of
// bitSize bits. A magnitude too small for the type reads as zero; one too large fails with
// ErrRange; anything else that is not a whole number fails with ErrSyntax.
Result<double> ParseFloat(std::string_view s, int bitSize);

// mantissa ÷ 10^fracDigits rounded to bitSize bits, as ParseFloat rounds it, when both are
// exact in the type (one division then rounds correctly); nothing otherwise. Most numbers in
// documents are such short decimals.
// Inline: readers call it for every number of a long list.
inline std::optional<double> ExactQuotient(uint64_t mantissa, size_t fracDigits, int bitSize) {
  if (bitSize == 32) {
    static constexpr float tens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (mantissa > (uint64_t{1} << 24) || fracDigits >= std::size(tens)) return std::nullopt;
    return static_cast<float>(mantissa) / tens[fracDigits];
  }
  static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (mantissa > (uint64_t{1} << 53) || fracDigits >= std::size(tens)) return std::nullopt;
  return static_cast<double>(mantissa) / tens[fracDigits];
}

// A base-10 integer with an optional sign; fails with ErrSyntax or ErrRange.
Result<int64_t> ParseInt(std::string_view s);
// A base-10 integer without a minus sign; fails with ErrSyntax or ErrRange.
Result<uint64_t> ParseUint(std::string_view s);

}  // namespace vexo::base
