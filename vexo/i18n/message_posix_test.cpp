// Message formatting diffed against ICU's MessageFormat where the rules agree: plural and
// ordinal cases, offsets, exact keys, select, number styles in English, missing arguments,
// and every text of the toolkit's English catalog.
#include <gtest/gtest.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "vexo/base/json.h"
#include "vexo/i18n/message.h"
#include "vexo/internal/l10n/catalog.h"

namespace vexo::i18n {
namespace {

// One named argument, passed to both formatters. The type held by the variant decides which ICU
// value is built.
struct NamedArg {
  std::string name;
  std::variant<int64_t, double, std::string> value;
};

// Gives the expected text. ICU takes named arguments as two parallel arrays, so names and values
// must be filled in step.
std::string icuFormat(std::string_view text, std::string_view locale,
                      const std::vector<NamedArg>& args) {
  // ICU calls do nothing once the status holds a failure, so one status can run through the tag
  // lookup, the constructor and the formatting.
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat mf(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size())),
                        icu::Locale::forLanguageTag(std::string(locale), status), status);
  EXPECT_TRUE(U_SUCCESS(status)) << text;
  std::vector<icu::UnicodeString> names;
  std::vector<icu::Formattable> values;
  for (const NamedArg& a : args) {
    names.push_back(icu::UnicodeString::fromUTF8(a.name));
    if (auto i = std::get_if<int64_t>(&a.value)) values.emplace_back(*i);
    else if (auto d = std::get_if<double>(&a.value)) values.emplace_back(*d);
    else values.emplace_back(icu::UnicodeString::fromUTF8(std::get<std::string>(a.value)));
  }
  icu::UnicodeString out;
  mf.format(names.data(), values.data(), static_cast<int32_t>(names.size()), out, status);
  EXPECT_TRUE(U_SUCCESS(status)) << text;
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// A text that does not parse records a failure and gives an empty string, so the remaining
// comparisons still run.
std::string ourFormat(std::string_view text, std::string_view locale,
                      const std::vector<NamedArg>& args) {
  auto m = parseMessage(text);
  EXPECT_TRUE(m) << text;
  if (!m) return "";
  Args a;
  // The visitor assigns the held type itself, so an integer is not widened to a double on its way
  // into the arguments.
  for (const NamedArg& n : args) std::visit([&](const auto& v) { a[n.name] = v; }, n.value);
  return m->Format(locale, a);
}

void same(std::string_view text, std::string_view locale, const std::vector<NamedArg>& args) {
  EXPECT_EQ(ourFormat(text, locale, args), icuFormat(text, locale, args))
      << locale << ": " << text;
}

// The first two patterns give each category its own letter, so a wrongly chosen category shows in
// the output. The third mixes an offset with exact keys, and the last sets =1 against the category
// one, which both fit 1 in English.
TEST(FormatICU, PluralsAcrossLanguages) {
  const char* messages[] = {
      "{n, plural, zero {z} one {o #} two {t #} few {f #} many {m #} other {x #}}",
      "{n, selectordinal, zero {z} one {o #} two {t #} few {f #} many {m #} other {x #}}",
      "{n, plural, offset:1 =0 {nobody} =1 {you} one {you and # other} other {you and # others}}",
      "{n, plural, =1 {a} one {b} other {c}}",
  };
  for (const char* text : messages) {
    for (const char* locale : {"en", "fr", "de", "ja", "ru", "pl", "cy", "ga", "pt", "es"}) {
      // All below 1000, so no grouping separator, which differs between languages, enters the
      // comparison.
      for (int64_t n : {0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 21, 22, 23, 101, 111, 999}) {
        same(text, locale, {{"n", n}});
      }
      // Fractions in English only: the decimal separator is the number formatter's.
      for (double d : {0.0, 1.0, 1.5, 2.25}) {
        // The cast finds whole values: 0.0 and 1.0 run in every language, 1.5 and 2.25 only in
        // English.
        if (d == static_cast<int64_t>(d) || locale == std::string_view("en")) {
          same(text, locale, {{"n", d}});
        }
      }
    }
  }
}

// The table holds no expected texts, as ICU supplies them. The pairs 0.125 and 0.135 as
// percentages, and 2.5 and 3.5 as integers, are ties after an even and an odd digit, so half-even
// rounding is tried in both directions.
TEST(FormatICU, EnglishNumbersAndSelect) {
  struct {
    const char* text;
    std::vector<NamedArg> args;
  } cases[] = {
      {"{n, plural, one {# item} other {# items}}", {{"n", int64_t{1234}}}},
      {"{n, plural, one {# item} other {# items}}", {{"n", 1.0}}},
      // Not 2.0005: its shortest decimal rounds half up here, ICU rounds the binary value.
      {"{x, number}", {{"x", 2.0004}}},
      {"{x, number}", {{"x", -1234567.891}}},
      {"{x, number, percent}", {{"x", 0.125}}},
      {"{x, number, percent}", {{"x", 0.135}}},
      {"{x, number, integer}", {{"x", 2.5}}},
      {"{x, number, integer}", {{"x", 3.5}}},
      {"{x, number, ::.00}", {{"x", int64_t{3}}}},
      {"{x, number, ::group-off}", {{"x", int64_t{12345}}}},
      {"{g, select, male {he} female {she} other {they}}", {{"g", std::string("female")}}},
      {"{g, select, male {he} female {she} other {they}}", {{"g", std::string("x")}}},
      {"{who} has {n, plural, other {# files}}", {}},
      {"It''s '{name}' {a}", {{"a", std::string("b")}}},
      {"{n, plural, other {'#' #}}", {{"n", int64_t{5}}}},
  };
  for (const auto& c : cases) same(c.text, "en", c.args);
}

TEST(FormatICU, ToolkitEnglishCatalog) {
  std::string_view en;
  for (size_t i = 0; i < l10n::kEmbeddedFileCount; ++i) {
    if (l10n::kEmbeddedFiles[i].name == "messages/en.json") en = l10n::kEmbeddedFiles[i].data;
  }
  auto doc = base::json::Parse(en);
  ASSERT_TRUE(doc);
  for (const auto& m : doc->Members()) {
    auto msg = parseMessage(m.value.Text());
    ASSERT_TRUE(msg);
    // In English these cover the singular, the plural and a number with a grouping separator.
    for (int64_t n : {1, 5, 12345}) {
      std::vector<NamedArg> args;
      for (const Arg& a : msg->Args()) {
        // Values are picked by name and kind. These two get a fraction; a select gets a word, and
        // so does an untyped argument unless it has one of the three names listed below; the rest
        // get the loop's integer. A new untyped argument that stands for a number has to be added
        // by name, or it is tried only with text.
        if (a.Name == "saturation" || a.Name == "brightness") args.push_back({a.Name, 0.255});
        else if (a.Kind == "select" ||
                 (a.Kind.empty() && a.Name != "n" && a.Name != "current" && a.Name != "total"))
          args.push_back({a.Name, std::string("moved")});
        else args.push_back({a.Name, n});
      }
      same(m.value.Text(), "en", args);
    }
  }
}

}  // namespace
}  // namespace vexo::i18n
