// Pseudo-locales: en-XA shows texts accented and lengthened, ar-XB wraps every word in
// right-to-left marks, so untranslated, truncated or mirrored texts show without a translation.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vexo::i18n {

// Whether the locale, normalised and without extensions, is en-XA or ar-XB.
bool IsPseudo(std::string_view locale);

// Package-internal: the transformation of a pseudo-locale, applied while a message is written.
class pseudoMethod {
 public:
  virtual ~pseudoMethod() = default;
  // A formatted argument value.
  virtual std::string placeholder(std::string_view value) = 0;
  // A piece of literal message text.
  virtual std::string text(std::string_view literal) = 0;
  // The whole result, once.
  virtual std::string wrap(std::string_view result) = 0;
};

// en-XA: accented letters, lengthened by about 40 % with filler words inside brackets.
class accents : public pseudoMethod {
 public:
  std::string placeholder(std::string_view value) override;
  std::string text(std::string_view literal) override;
  std::string wrap(std::string_view result) override;

  int length = 0;  // characters of literal text so far
};

// ar-XB: right-to-left marks and overrides around every word.
class bidi : public pseudoMethod {
 public:
  std::string placeholder(std::string_view value) override;
  std::string text(std::string_view literal) override;
  std::string wrap(std::string_view result) override;
};

// A new transformation for a pseudo-locale, or null for any other locale.
std::unique_ptr<pseudoMethod> pseudoFor(std::string_view locale);

}  // namespace vexo::i18n
