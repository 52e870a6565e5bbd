// Token kinds of the highlighters: an 8-bit number below 25 that indexes the editor theme's
// token styles. Kinds 8–11 and 21 are text in which brackets do not count.
#pragma once

#include <cstdint>

namespace vexo::editor {

using TokenKind = uint8_t;

inline constexpr TokenKind TokenText = 0;
inline constexpr TokenKind TokenKeyword = 1;
inline constexpr TokenKind TokenTypeName = 2;
inline constexpr TokenKind TokenFunction = 3;
inline constexpr TokenKind TokenVariable = 4;
inline constexpr TokenKind TokenProperty = 5;
inline constexpr TokenKind TokenConstant = 6;
inline constexpr TokenKind TokenNumber = 7;
inline constexpr TokenKind TokenString = 8;
inline constexpr TokenKind TokenEscape = 9;
inline constexpr TokenKind TokenRegexp = 10;
inline constexpr TokenKind TokenComment = 11;
inline constexpr TokenKind TokenOperator = 12;
inline constexpr TokenKind TokenPunctuation = 13;
inline constexpr TokenKind TokenTag = 14;
inline constexpr TokenKind TokenAttribute = 15;
inline constexpr TokenKind TokenMeta = 16;
inline constexpr TokenKind TokenHeading = 17;
inline constexpr TokenKind TokenEmphasis = 18;
inline constexpr TokenKind TokenStrong = 19;
inline constexpr TokenKind TokenLink = 20;
inline constexpr TokenKind TokenCode = 21;
inline constexpr TokenKind TokenAdded = 22;
inline constexpr TokenKind TokenDeleted = 23;
inline constexpr TokenKind TokenInvalid = 24;

inline constexpr int kTokenKinds = 25;

}  // namespace vexo::editor
