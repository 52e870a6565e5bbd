/*
 * Checks both transformations on exact output strings, the filler arithmetic at its edges, and
 * which tags count as pseudo-locales.
 */
#include "vexo/i18n/pseudo.h"

#include <gtest/gtest.h>

namespace vexo::i18n {
namespace {

// Uses a new object for each text, because the count in length is never reset.
std::string accented(std::string_view text) {
  accents a;
  std::string body = a.text(text);
  return a.wrap(body);
}

TEST(Pseudo, Accents) {
  EXPECT_EQ(accented("Hello"), "[\u0124\u00e9\u013c\u013c\u00f6 one]");
  // 13 characters need 6 added ones: " one" brings 4 and " two" makes 8.
  EXPECT_EQ(accented("Save changes?"), "[\u0160\u00e5\u1e7d\u00e9 \u00e7\u0125\u00e5\u00f1\u011d\u00e9\u0161? one two]");
  EXPECT_EQ(accented(""), "[]");
  // 100 characters need 40 added ones: exactly the words one to eight.
  EXPECT_EQ(accented(std::string(100, '.')),
            "[" + std::string(100, '.') + " one two three four five six seven eight]");
  // Invalid bytes become U+FFFD and count as characters.
  EXPECT_EQ(accented("\xff"), "[\ufffd one]");
}

TEST(Pseudo, AccentsLeavePlaceholdersAlone) {
  accents a;
  std::string out = a.text("Open ");
  out += a.placeholder("file.txt");
  // Only the five characters of "Open " count, so 2 are needed and one word is enough. With the
  // eight of "file.txt" the need would be 6 and "two" would follow.
  EXPECT_EQ(a.wrap(out), "[\u00d6\u00fe\u00e9\u00f1 file.txt one]");
}

TEST(Pseudo, FillerWordsStartAgainAfterTwenty) {
  // 400 characters need 160 added ones; the twenty words with their spaces make 132, so the list
  // has to start again.
  std::string text(400, 'x');
  std::string out = accented(text);
  EXPECT_NE(out.find("twenty one two"), std::string::npos);
}

TEST(Pseudo, Bidi) {
  bidi b;
  const std::string word = "\u200f\u202e";
  const std::string end = "\u202c\u200f";
  EXPECT_EQ(b.text("Open file"), word + "Open" + end + " " + word + "file" + end);
  // The ideographic space U+3000 ends a word like an ordinary space and stays outside the marks.
  EXPECT_EQ(b.text(" a\u3000"), " " + word + "a" + end + "\u3000");
  EXPECT_EQ(b.placeholder("42"), "\u200f42\u200f");
  EXPECT_EQ(b.wrap("x"), "x");
}

TEST(Pseudo, IsPseudo) {
  for (std::string_view yes : {"en-XA", "en_xa", "ar-XB-u-nu-arab", "en-XA-x-test"}) {
    EXPECT_TRUE(IsPseudo(yes)) << yes;
  }
  for (std::string_view no : {"en", "ar", "en-XB", "", "XA"}) EXPECT_FALSE(IsPseudo(no)) << no;
  EXPECT_NE(dynamic_cast<accents*>(pseudoFor("en-XA").get()), nullptr);
  EXPECT_NE(dynamic_cast<bidi*>(pseudoFor("ar_XB").get()), nullptr);
  EXPECT_EQ(pseudoFor("en"), nullptr);
}

}  // namespace
}  // namespace vexo::i18n
