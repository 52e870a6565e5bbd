// Number text: shortest round-trip formatting of floats and strict parsing of decimal numbers.
#pragma once

#include <cstdint>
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
std::optional<double> ExactQuotient(uint64_t mantissa, size_t fracDigits, int bitSize);

// A base-10 integer with an optional sign; fails with ErrSyntax or ErrRange.
Result<int64_t> ParseInt(std::string_view s);
// A base-10 integer without a minus sign; fails with ErrSyntax or ErrRange.
Result<uint64_t> ParseUint(std::string_view s);

}  // namespace vexo::base
