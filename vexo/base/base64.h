// Base64 (RFC 4648): the standard alphabet with "=" padding, which data URLs and signatures
// use, and the URL-safe alphabet without padding for compact annotations. Decoding is strict
// and fast enough for assets of tens of megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::base {

// Length of the padded standard encoding of n bytes.
size_t Base64EncodedLen(size_t n);

// Most bytes that n characters of padded standard Base64 decode to (exact when the text has
// no padding).
size_t Base64DecodedLen(size_t n);

std::string Base64Encode(std::string_view src);

// Refuses characters outside the alphabet, a missing, misplaced or excess "=" and anything
// after the padding, with "base64: illegal data at input byte N" where N is the offset of the
// first offending byte (the input length when the text ends too early). Line breaks are not
// skipped. Non-zero bits after the last full byte are accepted, as most decoders do.
Result<std::string> Base64Decode(std::string_view src);

// The URL-safe alphabet ("-" and "_") without "=" padding.
std::string Base64RawURLEncode(std::string_view src);
// Strict like Base64Decode; "=" is an illegal character here.
Result<std::string> Base64RawURLDecode(std::string_view src);

}  // namespace vexo::base
