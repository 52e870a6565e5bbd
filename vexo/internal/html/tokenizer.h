// The tokenizer: turns the preprocessed input into tags, text, comments and doctypes, in the
// content model the tree builder sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/html/tree.h"

namespace vexo::html::detail {

enum class TokenKind : uint8_t { StartTag, EndTag, Text, Comment, Doctype, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string name;  // tags: lower case; doctype: its name
  std::string data;  // text, comment
  std::vector<Attribute> attrs;
  bool selfClosing = false;
};

enum class State : uint8_t { Data, RCDATA, RawText, ScriptData, PlainText };

class Tokenizer {
 public:
  // src must be valid UTF-8 with line breaks as "\n".
  explicit Tokenizer(std::string_view src) : s_(src) {}
  // The next token; End at the end of the input, and for ever after.
  void next(Token& t);
  // The content model for what follows; raw models end at "</" + the last start tag's name.
  void setState(State st, std::string_view endTag) {
    state_ = st;
    endTag_ = endTag;
  }
  // "<![CDATA[" opens a section only in foreign content.
  bool foreign = false;
  // Text that foreign content takes keeps NUL, as U+FFFD; elsewhere NUL in text is dropped.
  bool foreignText = false;
  int64_t steps = 0;

 private:
  bool tag(Token& t);
  // Reads a tag or attribute name (lower case) from p; answers where it ends.
  size_t name(size_t p, std::string& out, bool attr);
  void comment(Token& t);
  void bogusComment(Token& t, size_t from);
  void doctype(Token& t);
  bool appropriateEnd(size_t at) const;
  // Reads a character reference at s_[pos_] == '&'; appends what it stands for.
  void charRef(std::string& out, bool inAttr);
  void rawText(Token& t, bool refs);

  std::string_view s_;
  size_t pos_ = 0;
  State state_ = State::Data;
  std::string endTag_;
};

// Windows-1252 for the numeric references 0x80–0x9F; other values unchanged.
char32_t numericRef(uint64_t v);

}  // namespace vexo::html::detail
