// The tokenizer. Text between markup comes out as one token per stretch; character references
// are decoded here, in text and in attribute values.
#include "vexo/internal/html/tokenizer.h"

#include <algorithm>
#include <cstring>

#include "vexo/base/utf8.h"
#include "vexo/internal/html/entities.h"
#include "vexo/internal/html/windows1252.h"

namespace vexo::html::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); i++) {
    if (lower(s[at + i]) != word[i]) return false;
  }
  return true;
}

// Appends c, with NUL as U+FFFD.
void put(std::string& out, char c) {
  if (c == '\0') {
    out += kReplacement;
  } else {
    out += c;
  }
}

// The longest entity name that s starts with. One pass over s narrows the sorted table to
// the names sharing its first len bytes; the first of that range is the only one that can be
// exactly len long, since a shorter name sorts before its extensions.
const Entity* longestEntity(std::string_view s) {
  const Entity* lo = kEntities;
  const Entity* hi = kEntities + kEntityCount;
  const Entity* best = nullptr;
  for (size_t len = 1; len <= std::min<size_t>(s.size(), 32) && lo != hi; len++) {
    // Every name in [lo, hi) has the first len - 1 bytes of s, so name[len - 1] is its next
    // byte, or the terminating NUL, which sorts first.
    auto at = [len](const Entity& e) { return static_cast<unsigned char>(e.name[len - 1]); };
    auto c = static_cast<unsigned char>(s[len - 1]);
    if (c == 0) break;
    lo = std::lower_bound(lo, hi, c, [&](const Entity& e, unsigned char v) { return at(e) < v; });
    hi = std::upper_bound(lo, hi, c, [&](unsigned char v, const Entity& e) { return v < at(e); });
    if (lo != hi && lo->name[len] == '\0') best = lo;
  }
  return best;
}

}  // namespace

const char* EntityNamed(std::string_view name) {
  const Entity* end = kEntities + kEntityCount;
  const Entity* e = std::lower_bound(kEntities, end, name, [](const Entity& x, std::string_view n) {
    return std::string_view(x.name) < n;
  });
  return e != end && std::string_view(e->name) == name ? e->value : nullptr;
}

char32_t numericRef(uint64_t v) {
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
  if (v >= 0x80 && v <= 0x9F) return Windows1252(static_cast<uint8_t>(v));
  return static_cast<char32_t>(v);
}

void Tokenizer::charRef(std::string& out, bool inAttr) {
  size_t at = pos_ + 1;  // after "&"
  if (at < s_.size() && s_[at] == '#') {
    size_t p = at + 1;
    bool hex = p < s_.size() && (s_[p] == 'x' || s_[p] == 'X');
    if (hex) p++;
    size_t digits = p;
    uint64_t v = 0;
    while (p < s_.size()) {
      char c = s_[p];
      int d = isDigit(c) ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      v = std::min<uint64_t>(v * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
      p++;
    }
    if (p == digits) {  // no digits: not a reference
      out += '&';
      pos_++;
      return;
    }
    if (p < s_.size() && s_[p] == ';') p++;
    base::AppendRune(out, numericRef(v));
    pos_ = p;
    return;
  }
  if (at < s_.size() && isAlnum(s_[at])) {
    const Entity* e = longestEntity(s_.substr(at));
    if (e) {
      size_t len = std::strlen(e->name);
      size_t after = at + len;
      bool semicolon = e->name[len - 1] == ';';
      if (!(inAttr && !semicolon && after < s_.size() && (s_[after] == '=' || isAlnum(s_[after])))) {
        out += e->value;
        pos_ = after;
        return;
      }
    }
  }
  out += '&';
  pos_++;
}

bool Tokenizer::appropriateEnd(size_t at) const {
  // s_[at] is "<", s_[at + 1] is "/".
  size_t p = at + 2;
  if (!startsWithNoCase(s_, p, endTag_)) return false;
  p += endTag_.size();
  return p >= s_.size() || isSpace(s_[p]) || s_[p] == '/' || s_[p] == '>';
}

void Tokenizer::rawText(Token& t, bool refs) {
  t.kind = TokenKind::Text;
  while (pos_ < s_.size()) {
    steps++;
    char c = s_[pos_];
    if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/' && appropriateEnd(pos_)) break;
    if (c == '&' && refs) {
      charRef(t.data, false);
      continue;
    }
    put(t.data, c);
    pos_++;
  }
  if (pos_ < s_.size()) state_ = State::Data;  // the end tag follows
  if (t.data.empty()) next(t);
}

void Tokenizer::next(Token& t) {
  t = Token{};
  if (pos_ >= s_.size()) {
    t.kind = TokenKind::End;
    return;
  }
  switch (state_) {
    case State::RCDATA: return rawText(t, true);
    case State::RawText:
    case State::ScriptData: return rawText(t, false);
    case State::PlainText:
      t.kind = TokenKind::Text;
      for (; pos_ < s_.size(); pos_++) put(t.data, s_[pos_]);
      steps += static_cast<int64_t>(t.data.size());
      return;
    case State::Data: break;
  }
  t.kind = TokenKind::Text;
  while (pos_ < s_.size()) {
    steps++;
    char c = s_[pos_];
    if (c == '<') {
      if (!t.data.empty()) return;  // the markup comes next time
      if (tag(t)) return;
      continue;  // a "<" that opened nothing is text; tag() appended it
    }
    if (c == '&') {
      charRef(t.data, false);
      continue;
    }
    if (c != '\0') {
      t.data += c;
    } else if (foreignText) {
      t.data += kReplacement;
    }
    pos_++;
  }
  if (t.data.empty()) t.kind = TokenKind::End;
}

size_t Tokenizer::name(size_t p, std::string& out, bool attr) {
  while (p < s_.size() && !isSpace(s_[p]) && s_[p] != '/' && s_[p] != '>' && !(attr && s_[p] == '=')) {
    steps++;
    put(out, lower(s_[p]));
    p++;
  }
  return p;
}

bool Tokenizer::tag(Token& t) {
  size_t at = pos_;  // "<"
  size_t p = at + 1;
  if (p >= s_.size()) {
    t.data += '<';
    pos_ = p;
    return false;
  }
  char c = s_[p];
  if (c == '!') {
    if (s_.compare(p + 1, 2, "--") == 0) {
      pos_ = p + 3;
      comment(t);
      return true;
    }
    if (startsWithNoCase(s_, p + 1, "doctype")) {
      pos_ = p + 8;
      doctype(t);
      return true;
    }
    if (foreign && s_.compare(p + 1, 7, "[CDATA[") == 0) {
      size_t end = s_.find("]]>", p + 8);
      t.kind = TokenKind::Text;
      std::string_view body = s_.substr(p + 8, end == std::string_view::npos ? end : end - p - 8);
      for (char b : body) put(t.data, b);
      pos_ = end == std::string_view::npos ? s_.size() : end + 3;
      if (t.data.empty()) {
        t.kind = TokenKind::Text;
        return false;
      }
      return true;
    }
    bogusComment(t, p + 1);
    return true;
  }
  if (c == '?') {
    bogusComment(t, p);
    return true;
  }
  bool end = c == '/';
  if (end) {
    p++;
    if (p >= s_.size()) {
      t.data += "</";
      pos_ = p;
      return false;
    }
    if (s_[p] == '>') {  // "</>" is dropped
      pos_ = p + 1;
      return false;
    }
    if (!isAlpha(s_[p])) {
      bogusComment(t, p);
      return true;
    }
  } else if (!isAlpha(c)) {
    t.data += '<';
    pos_ = p;
    return false;
  }
  Token tok;
  tok.kind = end ? TokenKind::EndTag : TokenKind::StartTag;
  p = name(p, tok.name, false);
  // Attributes.
  for (;;) {
    while (p < s_.size() && (isSpace(s_[p]) || (s_[p] == '/' && !(p + 1 < s_.size() && s_[p + 1] == '>')))) {
      p++;
    }
    if (p >= s_.size()) {  // a tag cut off by the end of the input is dropped
      pos_ = p;
      t.kind = TokenKind::End;
      return true;
    }
    if (s_[p] == '/') {  // "/>"
      tok.selfClosing = true;
      p += 2;
      break;
    }
    if (s_[p] == '>') {
      p++;
      break;
    }
    Attribute a;
    put(a.Name, lower(s_[p]));  // a first "=" belongs to the name
    p = name(p + 1, a.Name, true);
    size_t q = p;
    while (q < s_.size() && isSpace(s_[q])) q++;
    if (q < s_.size() && s_[q] == '=') {
      q++;
      while (q < s_.size() && isSpace(s_[q])) q++;
      p = q;
      // Quoted up to the quote, else up to white space or ">".
      char quote = p < s_.size() && (s_[p] == '"' || s_[p] == '\'') ? s_[p++] : 0;
      pos_ = p;
      while (pos_ < s_.size() && (quote ? s_[pos_] != quote : !isSpace(s_[pos_]) && s_[pos_] != '>')) {
        steps++;
        if (s_[pos_] == '&') {
          charRef(a.Value, true);
          continue;
        }
        put(a.Value, s_[pos_++]);
      }
      p = quote && pos_ < s_.size() ? pos_ + 1 : pos_;
    }
    bool dup = std::any_of(tok.attrs.begin(), tok.attrs.end(),
                           [&](const Attribute& x) { return x.Name == a.Name; });
    if (!dup) tok.attrs.push_back(std::move(a));
  }
  pos_ = p;
  if (end) tok.attrs.clear();
  t = std::move(tok);
  return true;
}

void Tokenizer::comment(Token& t) {
  t.kind = TokenKind::Comment;
  size_t p = pos_;
  // "<!-->" and "<!--->" are empty comments.
  if (p < s_.size() && s_[p] == '>') {
    pos_ = p + 1;
    return;
  }
  if (s_.compare(p, 2, "->") == 0) {
    pos_ = p + 2;
    return;
  }
  // "--!>" ends a comment too, when it comes before the first "-->"; searched only that far,
  // so that many comments cost one pass.
  size_t endA = s_.find("-->", p);
  std::string_view upTo = s_.substr(0, endA == std::string_view::npos ? s_.size() : endA);
  size_t endB = upTo.find("--!>", p);
  size_t end = std::min(endA, endB);
  steps += static_cast<int64_t>(upTo.size() - p);
  std::string_view body = s_.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p);
  for (char c : body) put(t.data, c);
  steps += static_cast<int64_t>(body.size());
  if (end == std::string_view::npos) {
    // An unclosed comment runs to the end; a trailing "-" or "--" is not part of it.
    while (!t.data.empty() && t.data.back() == '-' && t.data.size() + 2 > body.size()) t.data.pop_back();
    pos_ = s_.size();
  } else {
    pos_ = end + (end == endA ? 3 : 4);
  }
}

void Tokenizer::bogusComment(Token& t, size_t from) {
  t.kind = TokenKind::Comment;
  size_t end = s_.find('>', from);
  std::string_view body = s_.substr(from, end == std::string_view::npos ? end : end - from);
  for (char c : body) put(t.data, c);
  steps += static_cast<int64_t>(body.size());
  pos_ = end == std::string_view::npos ? s_.size() : end + 1;
}

void Tokenizer::doctype(Token& t) {
  t.kind = TokenKind::Doctype;
  size_t end = s_.find('>', pos_);
  std::string_view body = s_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
  size_t i = 0;
  while (i < body.size() && isSpace(body[i])) i++;
  while (i < body.size() && !isSpace(body[i])) put(t.name, lower(body[i++]));
  steps += static_cast<int64_t>(body.size());
  pos_ = end == std::string_view::npos ? s_.size() : end + 1;
}

}  // namespace vexo::html::detail
