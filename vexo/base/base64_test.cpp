#include "vexo/base/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace vexo::base {
namespace {

TEST(Base64, KnownVectors) {
  // RFC 4648, section 10, plus bytes that use the last two alphabet characters.
  struct Case {
    std::string_view plain, std, rawURL;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.std);
    EXPECT_EQ(Base64Encode(c.plain), c.std);
    EXPECT_EQ(Base64Decode(c.std).value(), c.plain);
    EXPECT_EQ(Base64RawURLEncode(c.plain), c.rawURL);
    EXPECT_EQ(Base64RawURLDecode(c.rawURL).value(), c.plain);
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 rng(7);
  for (size_t n = 0; n < 100; ++n) {
    std::string data(n, '\0');
    for (char& ch : data) ch = static_cast<char>(rng());
    std::string enc = Base64Encode(data);
    ASSERT_EQ(enc.size(), Base64EncodedLen(n));
    EXPECT_GE(Base64DecodedLen(enc.size()), n);
    EXPECT_LT(Base64DecodedLen(enc.size()) - n, 3u);
    ASSERT_EQ(Base64Decode(enc).value(), data) << n;
    ASSERT_EQ(Base64RawURLDecode(Base64RawURLEncode(data)).value(), data) << n;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Base64Decode(Base64Encode(all)).value(), all);
}

TEST(Base64, RefusesMalformedTextWithOffset) {
  struct Case {
    std::string_view text;
    size_t offset;
  };
  const Case cases[] = {
      {"Zg", 2},           // missing padding
      {"Zg=", 3},          // half the padding
      {"Zm9", 3},          // missing padding of a longer quantum
      {"Z", 1},            // a lone character
      {"Z===", 1},         // padding too early
      {"====", 0},         // padding alone
      {"Zm9v=", 4},        // padding after a whole quantum
      {"Zg=x", 3},         // padding not completed
      {"Zg==Zg==", 4},     // data after the padding
      {"Zm8=\n", 4},       // even a line break after the padding
      {"Zm9v\nYmFy", 4},   // line breaks are not skipped
      {"Zm9vYm-y", 6},     // URL-safe character in standard text
      {"Zm 9v", 2},        // space
      {"Zm9v\xc3\xa9", 4}, // non-ASCII
      {std::string_view("Zm\0v", 4), 2},
  };
  for (const Case& c : cases) {
    auto r = Base64Decode(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().Message(), fmt::format("base64: illegal data at input byte {}", c.offset))
        << c.text;
  }
}

TEST(Base64, RawURLRefusesPaddingAndStandardCharacters) {
  const std::pair<std::string_view, size_t> cases[] = {
      {"Zg==", 2}, {"Z", 0}, {"Zm9vY", 4}, {"+/", 0}, {"Zm9v/w", 4}};
  for (auto [text, offset] : cases) {
    auto r = Base64RawURLDecode(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().Message(), fmt::format("base64: illegal data at input byte {}", offset));
  }
}

TEST(Base64, LargeTextReportsFaultDeepInside) {
  std::string data(3 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
  std::string enc = Base64Encode(data);
  EXPECT_EQ(Base64Decode(enc).value(), data);
  enc[enc.size() / 2 + 1] = '*';
  auto r = Base64Decode(enc);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            fmt::format("base64: illegal data at input byte {}", enc.size() / 2 + 1));
}

}  // namespace
}  // namespace vexo::base
