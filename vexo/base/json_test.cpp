/*
 * Pins down the JSON layer's observable behaviour: which inputs parse, the exact text and byte
 * offset of error messages, how values decode into C++ types, and what the writer emits. Most
 * tests run a table of literals through Parse, ParseFirst or a Tokenizer and compare either the
 * decoded value or the message, so rewording an error breaks them. The writer tests go the other
 * way and often parse the output back to show that nothing was lost. Bad data is expected to come
 * back as a Result error, while wrong use of the API is expected to be fatal and is caught with
 * CatchFatal. The tests share no state apart from small helpers.
 */
#include "vexo/base/json.h"

#include <cmath>

#include <gtest/gtest.h>

#include "vexo/base/json_writer.h"
#include "vexo/base/utf8.h"

namespace vexo::base::json {
namespace {

// Turns an unexpected success into a text that equals no expected message, so a comparison fails
// readably instead of asking a good Result for its error.
std::string errorOf(const Result<Value>& r) { return r ? "<no error>" : r.error().Message(); }

// Numbers are kept as their source text, so 1.0 does not become 1, -0 keeps its sign, and a
// 23-digit integer that no 64-bit type could hold survives unchanged.
TEST(JSON, ParseKeepsOrderDuplicatesAndNumberText) {
  auto v = Parse(R"( {"b": [1.0, -0, 1e2, 12345678901234567890123], "a": null, "b": true, "c": "x\ty"} )");
  ASSERT_TRUE(v) << v.error().Message();
  ASSERT_TRUE(v->IsObject());
  const auto& m = v->Members();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].key, "b");
  EXPECT_EQ(m[1].key, "a");
  EXPECT_EQ(m[2].key, "b");
  const auto& nums = m[0].value.Elements();
  ASSERT_EQ(nums.size(), 4u);
  EXPECT_EQ(nums[0].Text(), "1.0");
  EXPECT_EQ(nums[1].Text(), "-0");
  EXPECT_EQ(nums[2].Text(), "1e2");
  EXPECT_EQ(nums[3].Text(), "12345678901234567890123");
  EXPECT_TRUE(m[1].value.IsNull());
  EXPECT_EQ(*m[2].value.Bool(), true);
  EXPECT_EQ(*m[3].value.String(), "x\ty");
  EXPECT_EQ(*v->Find("b")->Bool(), true);  // the later duplicate
}

// Offsets count input bytes from zero. Input that ends early is reported at its full length, a bad
// character at its own position, a bad escape at its backslash, and a number that is too large at
// its first digit: in [1e400] that is offset 1, just after the bracket.
TEST(JSON, MalformedAndTruncatedInput) {
  struct Case {
    // A std::string, because some inputs hold a NUL byte; those rows pass an explicit length, as a
    // plain literal would stop at the NUL.
    std::string in;
    std::string want;
  } cases[] = {
      {"", "json: unexpected end of input at offset 0"},
      {"  \n", "json: unexpected end of input at offset 3"},
      {R"({"a":1)", "json: unexpected end of input at offset 6"},
      {R"({"a":)", "json: unexpected end of input at offset 5"},
      {R"({"a")", "json: unexpected end of input at offset 4"},
      {"[1,2", "json: unexpected end of input at offset 4"},
      {R"("abc)", "json: unexpected end of input at offset 4"},
      {R"("ab\)", "json: unexpected end of input at offset 4"},
      {R"("\u12)", "json: unexpected end of input at offset 5"},
      {R"("\u1x)", "json: invalid \\u escape in string literal at offset 1"},
      {"tru", "json: unexpected end of input at offset 3"},
      {"-", "json: unexpected end of input at offset 1"},
      {"1.", "json: unexpected end of input at offset 2"},
      {"1e+", "json: unexpected end of input at offset 3"},
      {"[1,]", "json: invalid character ']' looking for beginning of value at offset 3"},
      {R"({"a":1,})", "json: invalid character '}' looking for beginning of object key string at offset 7"},
      {"{a:1}", "json: invalid character 'a' looking for beginning of object key string at offset 1"},
      {R"({"a" 1})", "json: invalid character '1' after object key at offset 5"},
      {R"({"a":1 "b":2})", "json: invalid character '\"' after object key:value pair at offset 7"},
      {"[1 2]", "json: invalid character '2' after array element at offset 3"},
      {"1 2", "json: invalid character '2' after top-level value at offset 2"},
      {"01", "json: invalid character '1' after top-level value at offset 1"},
      {std::string("[1]\0", 4), "json: invalid character '\\x00' after top-level value at offset 3"},
      {std::string("[1,\0]", 5), "json: invalid character '\\x00' looking for beginning of value at offset 3"},
      {std::string("\"a\0\"", 4), "json: invalid character '\\x00' in string literal at offset 2"},
      {"\"a\x01\"", "json: invalid character '\\x01' in string literal at offset 2"},
      {"\"a\nb\"", "json: invalid character '\\n' in string literal at offset 2"},
      {R"("\x")", "json: invalid escape character 'x' in string literal at offset 1"},
      {R"("\u12g4")", "json: invalid \\u escape in string literal at offset 1"},
      {"1.x", "json: invalid character 'x' after decimal point in numeric literal at offset 2"},
      {"1ex", "json: invalid character 'x' in exponent of numeric literal at offset 2"},
      {"NaN", "json: invalid character 'N' looking for beginning of value at offset 0"},
      {"[Infinity]", "json: invalid character 'I' looking for beginning of value at offset 1"},
      {"+1", "json: invalid character '+' looking for beginning of value at offset 0"},
      {"nul!", "json: invalid character '!' looking for beginning of value at offset 3"},
      {"// c\n1", "json: invalid character '/' looking for beginning of value at offset 0"},
      {"'a'", "json: invalid character '\\'' looking for beginning of value at offset 0"},
      {"[1e400]", "json: number too large at offset 1"},
      {"\xff", "json: invalid UTF-8 byte 0xff looking for beginning of value at offset 0"},
      {"[\xc3\xa9]", "json: invalid character 'é' looking for beginning of value at offset 1"},
  };
  for (const auto& c : cases) {
    // PrintToString escapes the control and NUL bytes of the input, so a failing row can still be
    // identified in the output.
    EXPECT_EQ(errorOf(Parse(c.in)), c.want) << ::testing::PrintToString(c.in);
  }
}

// Parse wants the whole input to be one value, ParseFirst only its beginning. The same tail is
// therefore harmless to one and an error to the other.
TEST(JSON, ParseFirstIgnoresWhatFollows) {
  // The tail even holds a byte that is not UTF-8, which shows that nothing after the closing brace
  // is checked.
  auto v = ParseFirst("{\"a\":[1,2]} trailing \xff garbage {");
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(v->Find("a")->Elements().size(), 2u);
  // A bare number has no closing mark; here the comma ends it, and the 8 is left unread.
  EXPECT_EQ(*ParseFirst("7,8")->Int64(), 7);
  EXPECT_EQ(errorOf(ParseFirst("[1, 2")), "json: unexpected end of input at offset 5");
  EXPECT_EQ(errorOf(ParseFirst("  ")), "json: unexpected end of input at offset 2");
  EXPECT_EQ(errorOf(Parse("{} x")), "json: invalid character 'x' after top-level value at offset 3");
}

TEST(JSON, Limits) {
  // Builds n opening brackets followed by n closing ones, so the bracket that opens level k sits
  // at offset k - 1.
  auto nested = [](int n) { return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']'); };
  EXPECT_TRUE(Parse(nested(1000)));
  // Level 1001 opens at offset 1000, and that is where the error points.
  EXPECT_EQ(errorOf(Parse(nested(1001))), "json: nesting exceeds the depth limit of 1000 at offset 1000");
  // The error is the same for a hundred times the depth: reading stops at the first bracket over
  // the limit and does not go on to the end.
  EXPECT_EQ(errorOf(Parse(nested(100000))), "json: nesting exceeds the depth limit of 1000 at offset 1000");
  Limits shallow{.maxDepth = 2};
  EXPECT_TRUE(Parse(R"({"a":[1]})", shallow));
  // The object at offset 6 would be the third level, after the outer object and the array; the
  // scalar in the line above adds no level.
  EXPECT_EQ(errorOf(Parse(R"({"a":[{}]})", shallow)), "json: nesting exceeds the depth limit of 2 at offset 6");

  // For Parse the limit covers the whole input, surrounding space included: seven bytes of array
  // and one space just fit in 8, and a second space makes 9.
  Limits small{.maxBytes = 8};
  EXPECT_TRUE(Parse("[1,2,3] ", small));
  EXPECT_EQ(errorOf(Parse("[1,2,3]  ", small)), "json: input of 9 bytes exceeds the size limit of 8 bytes");
  // The first value may be followed by anything, but must itself fit.
  EXPECT_TRUE(ParseFirst("[1,2,3] and much more text", small));
  EXPECT_EQ(errorOf(ParseFirst("[1,2,3,4,5]", small)), "json: value exceeds the size limit of 8 bytes");
  // This input is also cut short, but at 10 bytes it passes the limit first, so the size is
  // reported and not the end of input.
  EXPECT_EQ(errorOf(ParseFirst("[1,2,3,4,5", small)), "json: value exceeds the size limit of 8 bytes");
}

// The offset names the first byte of the bad sequence, counted in the raw input and not in the
// decoded string: in the third row the two escapes take bytes 1 to 8, so the stray byte is at 9.
// Some literals are split in two because a hex escape would otherwise swallow a following letter
// such as b as another digit.
TEST(JSON, StrictUTF8) {
  struct Case {
    std::string in;
    std::string want;  // empty: accepted
  } cases[] = {
      {"\"h\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x82\xac\"", ""},
      {"\"a\xff" "b\"", "json: invalid UTF-8 in string at offset 2"},
      {"\"\\n\\u0041\xc3\"", "json: invalid UTF-8 in string at offset 9"},
      {"\"\xc0\xaf\"", "json: invalid UTF-8 in string at offset 1"},          // overlong
      {"\"\xed\xa0\x80\"", "json: invalid UTF-8 in string at offset 1"},      // encoded surrogate
      {"\"\xf4\x90\x80\x80\"", "json: invalid UTF-8 in string at offset 1"},  // above U+10FFFF
      {"{\"k\xe2\x82\":1}", "json: invalid UTF-8 in string at offset 3"},     // truncated, in a key
      {"[\"ok\", \"abcdefghijklmnop\x80\"]", "json: invalid UTF-8 in string at offset 24"},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.in);
    if (c.want.empty()) {
      EXPECT_TRUE(r) << ::testing::PrintToString(c.in) << ": " << errorOf(r);
    } else {
      EXPECT_EQ(errorOf(r), c.want) << ::testing::PrintToString(c.in);
    }
  }
}

// Strings of several megabytes must come out whole and under the right member, whichever of the
// two entry points read them. The largest lies nested between the others, so a mix-up of order or
// depth would show in the comparison.
TEST(JSON, LargeStringsKeepTheirPlaceAndText) {
  std::string a(3 << 20, 'a'), b(2 << 20, 'b'), c(1 << 20, 'c');
  std::string doc = R"({"x": [1, ")" + b + R"(", {"y": ")" + a + R"("}], "z": ")" + c + R"(", "w": "\u00e9"})";
  // Both entry points get the same document and must give the same results.
  for (bool owned : {false, true}) {
    auto v = owned ? ParseOwned(doc) : Parse(doc);
    ASSERT_TRUE(v) << v.error().Message();
    EXPECT_EQ(*v->Find("x")->Elements()[1].String(), b);
    EXPECT_EQ(*v->Find("x")->Elements()[2].Find("y")->String(), a);
    EXPECT_EQ(*v->Find("z")->String(), c);
    EXPECT_EQ(*v->Find("w")->String(), "\xc3\xa9");
  }
  // Strings that are not most of the document do not keep the whole input alive.
  auto three = Parse("[\"" + c + "\", \"" + c + "\", \"" + c + "\"]");
  ASSERT_TRUE(three);
  // Not const, because TakeString moves the text out of the element.
  for (Value& e : three->Elements()) {
    std::string s = *e.TakeString();
    EXPECT_EQ(s, c);
    // Each string is 1 MiB and the document a little over 3 MiB. A string that had taken over the
    // input's buffer would have a capacity of at least 3 MiB and fail this bound of 2 MiB.
    EXPECT_LT(s.capacity(), 2 * c.size());
  }
  // Here one string is nearly the whole input; its text must still end at the closing quote,
  // without the tail.
  auto whole = ParseFirstOwned("\"" + a + "\" tail");
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole->String(), a);
  std::string bad = "[\"" + a + "\xff\"]";
  // The bracket and the quote come before the text, hence the 2 added to its length.
  EXPECT_EQ(errorOf(ParseOwned(bad)), fmt::format("json: invalid UTF-8 in string at offset {}", a.size() + 2));
}

// A high and a low escape join into one code point: d83d and de00 give 0x10000 + (0x3d << 10) +
// 0x200 = 0x1f600, four bytes in UTF-8. A surrogate without its partner becomes U+FFFD and
// whatever follows is read afresh, so in the row with two high halves the first is replaced and
// the second still pairs. An escaped backslash before ud83d starts no escape at all.
TEST(JSON, SurrogateEscapes) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
      {R"("\ud83d")", "\xef\xbf\xbd"},
      {R"("\ud83dx")", "\xef\xbf\xbdx"},
      {R"("\ude00x")", "\xef\xbf\xbdx"},
      {R"("\ud83d\u0041")", "\xef\xbf\xbd" "A"},
      {R"("\ud83d\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {R"("\\ud83d")", "\\ud83d"},
      {R"("\u00e9\u20ac\/\b\f\n\r\t\"\\")", "\xc3\xa9\xe2\x82\xac/\b\f\n\r\t\"\\"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << errorOf(v);
    EXPECT_EQ(*v->String(), c.want) << c.in;
  }
  // A lone surrogate escape in a key too.
  EXPECT_EQ(Parse(R"({"\udc00":1})")->Members()[0].key, "\xef\xbf\xbd");
}

TEST(JSON, NumbersFromText) {
  // Marshal writes the literal as it was given; -0.5e+3 is not rewritten as -500.
  EXPECT_EQ(*Marshal(Value(std::vector<Value>{Value::Number("-0.5e+3"), Value::Number("0")})), "[-0.5e+3,0]");
  // Value::Number takes exactly one JSON number literal. Forms that other parsers tolerate, such
  // as a leading plus, a bare fraction or a trailing space, are fatal here, since the text is
  // later written out unchanged.
  for (std::string bad : {"", "-", "01", "1.", ".5", "1e", "+1", "NaN", "1 "}) {
    EXPECT_TRUE(CatchFatal([&] { Value::Number(bad); })) << bad;
  }
}

// An exact match wins wherever it stands; only without one does case folding apply, and then the
// last candidate wins. So nAmE finds NAME with 3, the last of three members that fold alike.
TEST(JSON, FindPrefersExactThenLastFolded) {
  auto v = Parse(R"({"Name":1,"name":2,"NAME":3,"other":4})");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v->Find("name")->Int64(), 2);
  EXPECT_EQ(*v->Find("Name")->Int64(), 1);
  EXPECT_EQ(*v->Find("nAmE")->Int64(), 3);
  EXPECT_EQ(v->Find("missing"), nullptr);
  // Looking up a member in something that is not an object yields a null pointer, not a failure.
  EXPECT_EQ(Parse("[1]")->Find("a"), nullptr);
}

// Integer decoding goes by how the number is written, not by its value: 100.0 and 1e2 are whole
// numbers yet are refused. 9223372036854775808 is one more than the largest int64_t, so it reads
// only as a double. Tiny numbers such as 1e-400 underflow to 0 without an error.
TEST(JSON, TypedDecoding) {
  struct Case {
    std::string literal;
    std::string int64;  // value as text, or the error
    std::string float64;
  } cases[] = {
      {"0", "0", "0"},
      {"-0", "0", "-0"},
      {"-9223372036854775808", "-9223372036854775808", "-9.223372036854776e+18"},
      {"9223372036854775808", "json: cannot read the number 9223372036854775808 into an integer",
       "9.223372036854776e+18"},
      {"1.5", "json: cannot read the number 1.5 into an integer", "1.5"},
      {"1e-3", "json: cannot read the number 1e-3 into an integer", "0.001"},
      {"1e2", "json: cannot read the number 1e2 into an integer", "100"},
      {"100.0", "json: cannot read the number 100.0 into an integer", "100"},
      {"1e-400", "json: cannot read the number 1e-400 into an integer", "0"},
      {"\"7\"", "json: cannot read a string into an integer", "json: cannot read a string into a number"},
      {"true", "json: cannot read a boolean into an integer", "json: cannot read a boolean into a number"},
      {"null", "json: cannot read null into an integer", "json: cannot read null into a number"},
      {"[]", "json: cannot read an array into an integer", "json: cannot read an array into a number"},
      {"{}", "json: cannot read an object into an integer", "json: cannot read an object into a number"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.literal);
    ASSERT_TRUE(v) << c.literal;
    auto i = v->Int64();
    // Value or error is compared as text, so that one column of the table can hold either.
    EXPECT_EQ(i ? std::to_string(*i) : i.error().Message(), c.int64) << c.literal;
    auto f = v->Float64();
    EXPECT_EQ(f ? fmt::format("{}", *f) : f.error().Message(), c.float64) << c.literal;
  }
  EXPECT_EQ(*Parse("18446744073709551615")->Uint64(), UINT64_MAX);
  EXPECT_EQ(Parse("-1")->Uint64().error().Message(), "json: cannot read the number -1 into an unsigned integer");
  // 16777217 is 2^24 + 1, which a float cannot hold; it lies halfway between two floats and rounds
  // to the even one, 16777216.
  EXPECT_EQ(*Parse("16777217")->Float32(), 16777216.0f);
  EXPECT_EQ(*Parse("0.1")->Float32(), 0.1f);
  // 1e39 is a fine double, so Parse accepts it, but it is beyond the largest float, about 3.4e38.
  EXPECT_EQ(Parse("1e39")->Float32().error().Message(), "json: cannot read the number 1e39 into a 32-bit float");
  EXPECT_EQ(Parse("1")->Bool().error().Message(), "json: cannot read the number 1 into a boolean");
  EXPECT_EQ(Parse("1")->String().error().Message(), "json: cannot read the number 1 into a string");
  std::string longNumber(100, '1');
  // Long literals are cut in messages: 40 of the 100 digits are shown, then an ellipsis.
  EXPECT_EQ(Parse(longNumber)->Int64().error().Message(),
            "json: cannot read the number " + std::string(40, '1') + "… into an integer");
}

// The record that readCard fills. The fields x and upperX are bound to names that differ only in
// case, to test exact matching against folding. The initial values matter too, because a member
// that is absent or null leaves its field untouched.
struct Card {
  int64_t page = 0;
  double x = 0;
  float pressure = 0;
  bool locked = false;
  std::string name;
  std::vector<int64_t> list;
  double upperX = 0;
};

// Binds each member name to a decoder that writes into c. The first decoder to fail ends the read
// through TRY, so a partly filled Card is never returned.
Result<Card> readCard(Value& v) {
  Card c;
  TRY(ReadObject(v, {
      {"page", Into(c.page)},
      {"x", Into(c.x)},
      {"X", Into(c.upperX)},
      {"pressure", Into(c.pressure)},
      {"locked", Into(c.locked)},
      {"name", Into(c.name)},
      {"list", IntoList<int64_t>(c.list, [](Value& e) { return e.Int64(); })},
  }));
  return c;
}

TEST(JSON, ReadObjectMatchesFieldsLikeRecords) {
  auto v = Parse(R"({"PAGE": 1, "page": 2, "Name": "a", "NAME": null, "unknown": [1, {"deep": true}],
                     "x": 1.5, "X": 2.5, "Pressure": 0.5, "LOCKED": true, "list": [3, 4]})");
  ASSERT_TRUE(v);
  auto c = readCard(*v);
  ASSERT_TRUE(c) << c.error().Message();
  // PAGE folds to the same field and sets it to 1 first, then page overwrites it with 2.
  EXPECT_EQ(c->page, 2);      // the later member wins
  EXPECT_EQ(c->name, "a");    // null leaves the field as it was
  EXPECT_EQ(c->x, 1.5);       // exact names go to their own field
  EXPECT_EQ(c->upperX, 2.5);
  EXPECT_EQ(c->pressure, 0.5f);
  EXPECT_TRUE(c->locked);
  EXPECT_EQ(c->list, (std::vector<int64_t>{3, 4}));

  auto empty = Parse("null");
  // A null in place of the whole object is accepted as well, whereas the array in the table below
  // is refused.
  EXPECT_TRUE(readCard(*empty));
  auto later = Parse(R"({"page": 2, "Page": 3})");
  // Order beats exactness here: the folded Page comes later and replaces the exact page. Find
  // would prefer the exact name and give 2.
  EXPECT_EQ(readCard(*later)->page, 3);
  // A member matching no exact field goes to the first field equal under folding.
  auto folded = Parse(R"({"PRESSURE": 0.25})");
  EXPECT_EQ(readCard(*folded)->pressure, 0.25f);

  // Messages name the field as the record spells it, not as the input does: the member Page is
  // reported as page. A bad list element is reported under the list's name, without its index.
  struct Case {
    std::string in;
    std::string want;
  } errors[] = {
      {R"({"page": 1.5})", "json: cannot read the number 1.5 into an integer field \"page\""},
      {R"({"Page": "x"})", "json: cannot read a string into an integer field \"page\""},
      {R"({"x": "1"})", "json: cannot read a string into a number field \"x\""},
      {R"({"pressure": 1e39})", "json: cannot read the number 1e39 into a 32-bit float field \"pressure\""},
      {R"({"list": [1, 2.5]})", "json: cannot read the number 2.5 into an integer field \"list\""},
      {R"({"list": {}})", "json: cannot read an object into an array field \"list\""},
      {"[]", "json: cannot read an array into an object"},
  };
  for (const auto& e : errors) {
    auto d = Parse(e.in);
    ASSERT_TRUE(d) << e.in;
    auto r = readCard(*d);
    EXPECT_EQ(r ? "<no error>" : r.error().Message(), e.want) << e.in;
  }
}

// Tokens can be taken from a document whose end is missing, and everything before the cut is
// usable. Next steps through single tokens, and NextValue, called once a key has been read,
// consumes that member's entire value as a tree.
TEST(JSON, TokenizerSniffsTheHeadOfACutFile) {
  std::string head = R"({"version": 8, "primary": {"node": "n1", "kind": "pdf", "pages": 3}, "nodes": [{"id": "ab)";
  Tokenizer t(head);
  EXPECT_EQ(t.Next()->kind, TokenKind::BeginObject);
  auto k = t.Next();
  EXPECT_EQ(k->kind, TokenKind::Key);
  EXPECT_EQ(k->text, "version");
  EXPECT_EQ(*t.NextValue()->Int64(), 8);
  EXPECT_EQ(t.Next()->text, "primary");
  auto p = t.NextValue();
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(*p->Find("kind")->String(), "pdf");
  EXPECT_EQ(*p->Find("pages")->Int64(), 3);
  EXPECT_EQ(t.Next()->text, "nodes");
  EXPECT_EQ(t.Next()->kind, TokenKind::BeginArray);
  EXPECT_EQ(t.Next()->kind, TokenKind::BeginObject);
  EXPECT_EQ(t.Next()->text, "id");
  auto cut = t.Next();
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Message(), fmt::format("json: unexpected end of input at offset {}", head.size()));
  // The failure is permanent: after it both calls keep failing and do not resume further on.
  EXPECT_FALSE(t.Next());
  EXPECT_FALSE(t.NextValue());

  // A value cut short by the end of input fails as a whole.
  Tokenizer u(R"({"primary": {"node": "n1")");
  u.Next();
  u.Next();
  // The inner string is complete, but its object is never closed, so no partial object is
  // returned; offset 25 is the length of the input.
  EXPECT_EQ(u.NextValue().error().Message(), "json: unexpected end of input at offset 25");
}

// The tokens before the bad byte are handed out normally, since input is checked only as it is
// reached. The error comes from the call that would have returned the broken string.
TEST(JSON, TokenizerHandsOutNoInvalidUTF8) {
  Tokenizer t("{\"version\": 8, \"primary\": \"a\xff\", \"x\": [");
  EXPECT_EQ(t.Next()->kind, TokenKind::BeginObject);
  EXPECT_EQ(t.Next()->text, "version");
  EXPECT_EQ(t.Next()->text, "8");
  EXPECT_EQ(t.Next()->text, "primary");
  EXPECT_EQ(t.Next().error().Message(), "json: invalid UTF-8 in string at offset 28");
}

// Commas and colons produce no tokens of their own. End follows the closing of the first value, so
// the trailing word is never reported as a fault.
TEST(JSON, TokenizerKindsAndEnd) {
  Tokenizer t(R"([null, true, -1.5e3, "s", {}] trailing)");
  std::vector<TokenKind> kinds;
  for (;;) {
    auto tok = t.Next();
    // Also what ends the loop on an error, as ASSERT_TRUE returns from the test; otherwise only
    // End does.
    ASSERT_TRUE(tok) << tok.error().Message();
    kinds.push_back(tok->kind);
    if (tok->kind == TokenKind::Number) {
      EXPECT_EQ(tok->text, "-1.5e3");
    }
    if (tok->kind == TokenKind::End) break;
  }
  EXPECT_EQ(kinds, (std::vector<TokenKind>{TokenKind::BeginArray, TokenKind::Null, TokenKind::Bool,
                                           TokenKind::Number, TokenKind::String, TokenKind::BeginObject,
                                           TokenKind::EndObject, TokenKind::EndArray, TokenKind::End}));
  // End can be asked for repeatedly, so a caller may loop on it without remembering that it has
  // already come.
  EXPECT_EQ(t.Next()->kind, TokenKind::End);
  EXPECT_EQ(t.NextValue().error().Message(), "json: expected a value, found the end of input");

  Tokenizer k(R"({"a": 1})");
  k.Next();
  // Directly after the opening brace a key is next, and NextValue does not skip it; the caller
  // must read it with Next first.
  EXPECT_EQ(k.NextValue().error().Message(), "json: expected a value, found a key");
  Tokenizer deep("[[[1]]]", {.maxDepth = 2});
  EXPECT_EQ(deep.Next()->kind, TokenKind::BeginArray);
  EXPECT_EQ(deep.Next()->kind, TokenKind::BeginArray);
  // The two brackets within the limit were handed out before; only the third, at offset 2, fails.
  EXPECT_EQ(deep.Next().error().Message(), "json: nesting exceeds the depth limit of 2 at offset 2");
  Tokenizer bad("[1,,");
  bad.Next();
  bad.Next();
  EXPECT_EQ(bad.Next().error().Message(), "json: invalid character ',' looking for beginning of value at offset 3");
}

// ---- Writer ----

TEST(JSONWriter, IndentedLayout) {
  Writer w({.indent = "  "});
  w.BeginObject();
  w.Key("version");
  w.Int(8);
  w.Key("camera");
  w.BeginObject();
  w.Key("X");
  w.Float64(0);
  w.Key("Z");
  w.Float64(1.5);
  w.EndObject();
  w.Key("nodes");
  w.BeginArray();
  w.BeginObject();
  w.Key("points");
  w.BeginArray();
  // A float is written with the shortest digits that read back as the same float, so 0.1f gives
  // 0.1 and not the longer expansion it has as a double.
  w.Float32(0.1f);
  // The literal is already rounded to 16777216 when it becomes a float, which is why the expected
  // text ends in 6.
  w.Float32(16777217.0f);
  w.EndArray();
  w.Key("empty");
  w.BeginArray();
  w.EndArray();
  w.Key("none");
  w.BeginObject();
  w.EndObject();
  w.Key("n");
  w.Null();
  w.Key("ok");
  w.Bool(true);
  w.Key("u");
  w.Uint(UINT64_MAX);
  w.EndObject();
  w.EndArray();
  w.EndObject();
  // Containers without members stay on one line, as [] and {}, and no newline follows the last
  // brace.
  EXPECT_EQ(*w.Finish(), R"({
  "version": 8,
  "camera": {
    "X": 0,
    "Z": 1.5
  },
  "nodes": [
    {
      "points": [
        0.1,
        16777216
      ],
      "empty": [],
      "none": {},
      "n": null,
      "ok": true,
      "u": 18446744073709551615
    }
  ]
})");
}

// The document repeats the key a and spells numbers in several ways; both must survive reading and
// writing byte for byte. Indenting may change only the space between tokens, so the indented text
// must parse back to an equal value.
TEST(JSONWriter, CompactRoundTrip) {
  std::string doc = R"({"a":[1.0,-0,1e2,"x"],"a":{},"b":[],"c":{"d":[null,true,false]}})";
  auto v = Parse(doc);
  ASSERT_TRUE(v);
  EXPECT_EQ(*Marshal(*v), doc);
  auto indented = Marshal(*v, {.indent = "\t"});
  ASSERT_TRUE(indented);
  EXPECT_EQ(*Parse(*indented), *v);
}

// DEL is written as it is, while U+2028 and U+2029 are escaped even without the HTML option. Each
// byte of an invalid sequence gets its own replacement, so an encoded surrogate of three bytes
// yields three.
TEST(JSONWriter, StringEscaping) {
  struct Case {
    std::string in;
    std::string want;
    bool html = false;
  } cases[] = {
      {"plain é 😀", "\"plain é 😀\""},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a&b>", "\"<a&b>\""},
      {"<a&b>", R"("\u003ca\u0026b\u003e")", true},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"a\xff" "b\xc3", R"("a\ufffdb\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendString(out, c.in, c.html);
    EXPECT_EQ(out, c.want) << ::testing::PrintToString(c.in);
    if (!c.html) {
      auto back = Parse(out);
      ASSERT_TRUE(back) << out;
      // Compared with the repaired input, because invalid bytes come back as U+FFFD and the
      // original cannot be recovered.
      EXPECT_EQ(*back->String(), ToValidUTF8(c.in));
    }
  }
  // The option holds for keys as well as for string values.
  Writer w({.escapeHTML = true});
  w.BeginObject();
  w.Key("<k>");
  w.String("&");
  w.EndObject();
  EXPECT_EQ(*w.Finish(), R"({"\u003ck\u003e":"\u0026"})");
}

TEST(JSONWriter, NonFiniteNumbersFail) {
  struct Case {
    double v;
    bool f32;
    std::string want;
  } cases[] = {
      {std::nan(""), false, "json: unsupported value: NaN"},
      {HUGE_VAL, false, "json: unsupported value: +Inf"},
      {-HUGE_VAL, true, "json: unsupported value: -Inf"},
  };
  for (const auto& c : cases) {
    Writer w;
    w.BeginArray();
    c.f32 ? w.Float32(static_cast<float>(c.v)) : w.Float64(c.v);
    // Writing goes on after the bad number on purpose: the writer remembers the failure, accepts
    // the remaining calls, and Finish returns the error. Callers need to check only once, at the
    // end.
    w.Float64(1);
    w.EndArray();
    auto r = w.Finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

TEST(JSONWriter, RawValueTakesTheLayout) {
  Writer w({.indent = "  "});
  w.BeginArray();
  // The raw text is laid out anew to suit its place, so its own spacing is lost, but the number
  // keeps its spelling 1.50. Being one level deep in the array, its member is indented by four
  // spaces and the number by six.
  w.RawValue(R"( {"a" : [ 1.50 ]} )");
  w.EndArray();
  EXPECT_EQ(*w.Finish(), "[\n  {\n    \"a\": [\n      1.50\n    ]\n  }\n]");
  Writer bad;
  bad.RawValue("[1,");
  // The raw text is checked, and its fault, too, waits for Finish; the offset counts within the
  // raw text, not within the output.
  EXPECT_EQ(bad.Finish().error().Message(), "json: invalid raw value: unexpected end of input at offset 3");
}

// A wrong sequence of calls is a mistake in the calling code, not in the data, so it is fatal at
// once and does not wait for Finish as a bad number does.
TEST(JSONWriter, MisuseStops) {
  // Gives every case a fresh Writer, so that one misuse cannot affect the next, and returns the
  // fatal message for comparison.
  auto misuse = [](const std::function<void(Writer&)>& fn) {
    return CatchFatal([&] {
      Writer w;
      fn(w);
    });
  };
  EXPECT_EQ(misuse([](Writer& w) { w.Key("a"); }), "json: a key written outside an object");
  EXPECT_EQ(misuse([](Writer& w) {
              w.BeginObject();
              w.Int(1);
            }),
            "json: a value written in an object without its key");
  EXPECT_EQ(misuse([](Writer& w) {
              w.BeginArray();
              w.EndObject();
            }),
            "json: EndObject without a matching BeginObject");
  // A writer holds a single top-level value; several belong in an array.
  EXPECT_EQ(misuse([](Writer& w) {
              w.Int(1);
              w.Int(2);
            }),
            "json: a second top-level value written");
  EXPECT_EQ(misuse([](Writer& w) {
              w.BeginArray();
              (void)w.Finish();
            }),
            "json: Finish before the value is complete");
  // The object cannot be closed while a key still waits for its value, as the output would not be
  // valid JSON.
  EXPECT_EQ(misuse([](Writer& w) {
              w.BeginObject();
              w.Key("a");
              w.EndObject();
            }),
            "json: a key written without its value");
}

}  // namespace
}  // namespace vexo::base::json
