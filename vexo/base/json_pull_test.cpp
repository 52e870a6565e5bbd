#include "vexo/base/json_pull.h"
#include "vexo/base/format.h"
#include "vexo/base/strconv.h"

#include <cmath>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

namespace vexo::base::json {
namespace {

// The first value of the input as a tree, built by pulling.
Result<Value> pullValue(Pull& p) {
  switch (TRY(p.Peek())) {
    case Kind::Null: TRY(p.Null()); return Value();
    case Kind::Bool: return Value(TRY(p.Bool()));
    case Kind::Number: return Value::Number(std::string(TRY(p.NumberText())));
    case Kind::String: {
      std::string s;
      TRY(p.String(s));
      return Value(std::move(s));
    }
    case Kind::Array: {
      TRY(p.BeginArray());
      std::vector<Value> elements;
      while (TRY(p.NextElement())) elements.push_back(TRY(pullValue(p)));
      return Value(std::move(elements));
    }
    case Kind::Object: {
      TRY(p.BeginObject());
      std::vector<Member> members;
      std::string_view key;
      while (TRY(p.NextKey(key))) {
        std::string k(key);
        members.push_back(Member{std::move(k), TRY(pullValue(p))});
      }
      return Value(std::move(members));
    }
  }
  return Value();
}

// Pulling, from the text and from a stream through windows small enough that tokens straddle
// them, accepts exactly what ParseFirst accepts, reads the same values, and fails with its
// message.
void expectLikeParseFirst(const std::string& text, const Limits& limits = {}) {
  auto want = ParseFirst(text, limits);
  for (size_t window : {size_t{0}, size_t{64}, size_t{97}}) {
    std::istringstream in(text);
    std::unique_ptr<Pull> p = window == 0 ? std::make_unique<Pull>(text, limits)
                                          : std::make_unique<Pull>(in, limits, window);
    auto got = pullValue(*p);
    std::string where = "window " + std::to_string(window) + " of " + Quote(text.substr(0, 200));
    ASSERT_EQ(got.has_value(), want.has_value())
        << where << ": " << (want ? got.error().Message() : want.error().Message());
    if (want) {
      EXPECT_TRUE(*got == *want) << where;
    } else {
      ASSERT_TRUE(p->Faulted()) << where;
      EXPECT_EQ(p->FaultError().Message(), want.error().Message()) << where;
    }
  }
}

TEST(Pull, AcceptsWhatParseFirstAccepts) {
  const std::string big(300, 'b');
  const std::vector<std::string> cases = {
      "", " ", "{}", "[]", "null", "true", "false", "tru", "nul", "0", "-0", "-", "01", "[01]",
      "1.", "1.5e", "1e+5", "1E-05", "-12.5e300", "1e309", "1.5e309", "1e0000000000000000009",
      "[1e400]", std::string(400, '9'), "[" + std::string(400, '9') + "]",
      "0." + std::string(300, '0') + "1e320",
      R"("plain")", R"("esc \" \\ \/ \b \f \n \r \t")", R"("\x")", R"("\u00e9\u20ac")",
      R"("\uD83D\uDE00")", R"("\uD83D")", R"("\uDE00x")", R"("\uD83D\u0041")", R"("\uD83D\uZZZZ")",
      R"("\u12")", "\"a\tb\"", "\"a\x01\"", "\"caf\xc3\xa9\"", "\"bad \xff\"", "\"cut \xe2\x82\"",
      "\"\xed\xa0\x80\"", "\xef\xbb\xbf{}", "{\"k\xff\": 1}", std::string("\"nul\0\"", 6),
      std::string("[1,\0]", 5), "{\"a\":1,}", "[1,]", "{,}", "[1 2]", "{\"a\" 1}", "{\"a\":}",
      R"({"a": [1, {"b": null}], "c": "d"} trailing)", "[] ]", "\"" + big + "\\n" + big + "\"",
      R"({"version": 8, "nodes": [{"id": "n:1", "ki)", "[" + std::string(20, ' ') + "]",
      std::string(1001, '[') + std::string(1001, ']'), std::string(1000, '[') + std::string(1000, ']'),
      // Indentation, skipped a word of spaces at a time: runs about eight long, broken by other
      // space, ending at the text's end or at a window's, and a bad byte after them.
      "{\n" + std::string(7, ' ') + "\"a\": [\n" + std::string(8, ' ') + "1,\n" + std::string(9, ' ') +
          "2,\n   \t" + std::string(17, ' ') + "3\r\n" + std::string(95, ' ') + "]}" + std::string(16, ' '),
      "[" + std::string(15, ' ') + "\x01]", std::string(63, ' ') + "1" + std::string(40, ' '),
  };
  for (const std::string& c : cases) expectLikeParseFirst(c);
  // Plain runs of a string are taken sixteen bytes at a time: what ends one, at each place.
  for (const char* stop : {"\\n", "\"", "\x01", "\x7f", "\xc3\xa9", "\xff", "\xe2\x82"}) {
    for (size_t at = 0; at < 34; ++at) {
      expectLikeParseFirst("[\"" + std::string(at, 'a') + stop + std::string(20, 'b') + "\"]");
    }
  }

  // Every single-byte change of a document that has a bit of everything.
  const std::string doc =
      R"({"a": [1, -2.5e3, true, false, null], "s\u00e9": "x\n\uD83D\uDE00y", "o": {"k": {}}})";
  const char replacements[] = {'"', '\\', ',', ':', '}', ']', '0', 'e', ' ', '\x80'};
  for (size_t i = 0; i < doc.size(); ++i) {
    std::string cut = doc;
    cut.erase(i, 1);
    expectLikeParseFirst(cut);
    for (char r : replacements) {
      std::string changed = doc;
      changed[i] = r;
      expectLikeParseFirst(changed);
    }
  }
}

TEST(Pull, Limits) {
  expectLikeParseFirst("[[[1]]]", Limits{.maxDepth = 2});
  expectLikeParseFirst("[[1]]", Limits{.maxDepth = 2});
  expectLikeParseFirst(R"("0123456789" "rest")", Limits{.maxBytes = 12});
  expectLikeParseFirst(R"("0123456789" "rest")", Limits{.maxBytes = 11});
}

TEST(Pull, SkipAndFinishCheckWhatTheyPass) {
  Pull p(R"({"a": [1, {"b": "x"}], "c": 2, "d": [})");
  ASSERT_TRUE(p.BeginObject());
  std::string_view key;
  ASSERT_TRUE(*p.NextKey(key));
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(p.Skip());
  ASSERT_TRUE(*p.NextKey(key));
  EXPECT_EQ(key, "c");
  EXPECT_FALSE(p.Finish());
  ASSERT_TRUE(p.Faulted());
  EXPECT_EQ(p.FaultError().Message(),
            ParseFirst(R"({"a": [1, {"b": "x"}], "c": 2, "d": [})").error().Message());
}

// A long string of a stream goes into the caller's string whole, with no room to spare.
TEST(Pull, LongStringsFromAStream) {
  for (const std::string& body : {std::string(100000, 'q'), std::string(50000, 'q') + "\\n\\u00e9"}) {
    std::istringstream in("{\"src\": \"" + body + "\", \"n\": 1}");
    Pull p(in, {}, 4096);
    ASSERT_TRUE(p.BeginObject());
    std::string_view key;
    ASSERT_TRUE(*p.NextKey(key));
    std::string s;
    ASSERT_TRUE(p.String(s));
    EXPECT_EQ(s, ParseFirst("\"" + body + "\"")->Text());
    EXPECT_EQ(s.capacity(), s.size());
    ASSERT_TRUE(*p.NextKey(key));
    EXPECT_EQ(key, "n");
    EXPECT_EQ(*p.NumberText(), "1");
    EXPECT_TRUE(p.Finish());
  }
}

// A value read before reads the same again after Seek, from a text and from streams whose
// window still holds it or has long let it go, going back and then forth.
TEST(Pull, SeekReadsAValueAgain) {
  const std::string text = R"({"a": [1, "two", {"x": null}], "pad": ")" + std::string(300, 'p') +
                           R"(", "b": {"c": [true, 2.5]}, "d": "\u00e9"})";
  for (size_t window : {size_t{0}, size_t{64}, size_t{4096}}) {
    std::istringstream in(text);
    auto p = window ? std::make_unique<Pull>(in, Limits{}, window) : std::make_unique<Pull>(text);
    ASSERT_TRUE(p->BeginObject());
    std::vector<std::pair<size_t, Value>> seen;
    std::string_view key;
    while (*p->NextKey(key)) {
      ASSERT_TRUE(p->Peek());
      size_t at = p->Consumed();
      seen.emplace_back(at, *pullValue(*p));
    }
    ASSERT_TRUE(p->Finish());
    std::vector<size_t> order = {3, 2, 1, 0, 1, 3};
    for (size_t i : order) {
      ASSERT_TRUE(p->Seek(seen[i].first)) << window;
      auto again = pullValue(*p);
      ASSERT_TRUE(again) << window << " " << i;
      EXPECT_TRUE(*again == seen[i].second) << window << " " << i;
    }
  }
}

// A string that fits in the window is read from the stream once, even where it straddles a
// refill of the window.
TEST(Pull, StringsThatFitTheWindowAreReadOnce) {
  struct counting : std::stringbuf {
    using std::stringbuf::stringbuf;
    size_t read = 0;
    std::streamsize xsgetn(char* s, std::streamsize n) override {
      auto got = std::stringbuf::xsgetn(s, n);
      read += static_cast<size_t>(got);
      return got;
    }
  };
  const std::string body(3000, 'q');
  const std::string text = "[" + std::string(3000, ' ') + "\"" + body + "\", 1]";
  counting buf(text);
  std::istream in(&buf);
  Pull p(in, {}, 4096);
  ASSERT_TRUE(p.BeginArray());
  ASSERT_TRUE(*p.NextElement());
  std::string s;
  ASSERT_TRUE(p.String(s));
  EXPECT_EQ(s, body);
  EXPECT_TRUE(p.Finish());
  EXPECT_EQ(buf.read, text.size());
}

// A string's scan stops at every quote, escape, control byte and non-ASCII byte, wherever it
// lies in a long plain run: strings read as ParseFirst reads them, from a text and a stream.
TEST(Pull, StringsStopWhereverTheRunEnds) {
  for (std::string_view stop : {"\\n", "\xc3\xa9", "\x01", "\xff", "\""}) {
    for (size_t pos = 0; pos <= 150; ++pos) {
      const std::string lit = "\"" + std::string(pos, 'q') + std::string(stop) + std::string(40, 'r') + "\"";
      auto want = ParseFirst(lit);
      for (size_t window : {size_t{0}, size_t{64}}) {
        std::istringstream in(lit);
        auto p = window ? std::make_unique<Pull>(in, Limits{}, window) : std::make_unique<Pull>(lit);
        std::string got;
        bool ok = p->String(got) && p->Finish();
        ASSERT_EQ(ok, want.has_value()) << pos << " " << stop;
        if (ok) {
          EXPECT_EQ(got, want->Text()) << pos << " " << stop;
        }
      }
    }
  }
}

// ShortDecimal takes a number only where it gives what NumberText and ParseFloat give, and
// leaves everything else, from a text and across a stream's window, where they judge it.
TEST(Pull, ShortDecimalsReadAsTheirText) {
  const std::string numbers[] = {"0",      "-0",      "7",       "-4012.35", "0.1",     "12345.678",
                                 "16777216", "16777217", "0.00001", "1e5",    "1.5E-3",  "01",
                                 "1.",     "-",       "1.2.3",   "3.4028235e38", "9007199254740993",
                                 "123456789012345678901", "2.5x"};
  for (const std::string& lit : numbers) {
    for (int bits : {32, 64}) {
      for (size_t window : {size_t{0}, size_t{64}}) {
        // The number just before a window's end, or in a text.
        std::string text = window ? std::string(window - lit.size() + 1, ' ') + lit + "]" : lit + "]";
        std::istringstream in(text);
        auto p = window ? std::make_unique<Pull>(in, Limits{}, window) : std::make_unique<Pull>(text);
        Pull q(text);
        ASSERT_EQ(*p->Peek(), *q.Peek()) << lit;
        if (auto v = p->ShortDecimal(bits)) {
          auto want = ParseFloat(*q.NumberText(), bits);
          ASSERT_TRUE(want) << lit;
          EXPECT_EQ(*v, *want) << lit << " at " << bits;
          EXPECT_EQ(std::signbit(*v), std::signbit(*want)) << lit;
          EXPECT_EQ(p->Consumed(), q.Consumed()) << lit;
        } else {
          EXPECT_EQ(p->Consumed(), window ? text.size() - lit.size() - 1 : 0) << lit;
          EXPECT_EQ(p->NumberText().has_value(), q.NumberText().has_value()) << lit;
        }
      }
    }
  }
}

// ShortFloats reads a list as element-by-element calls do, in any window and run length, and
// leaves every element it does not take, and every fault, to them.
TEST(Pull, ShortFloatsReadAListAsElementByElement) {
  const std::string lists[] = {
      "[1, 2.5,\n            -3.25 ,1e5, null, 0.1,16777217, 7, \"x\", -0, 4.125, 3.4028235e38]",
      "[  ]",
      "[0.5, 2 3]",
      "[0.5,, 3]",
      "[0.5, 2.x]",
      "[12.5",
  };
  // What the elements read as, up to the end of the list or a fault.
  auto read = [](Pull& p, size_t most) {
    std::vector<std::string> out;
    if (!p.BeginArray()) return out;
    std::vector<float> run;
    for (;;) {
      if (most > 0) {
        size_t n = p.ShortFloats(run, most);
        EXPECT_LE(n, most);
        EXPECT_EQ(n, run.size());
        for (float f : run) out.push_back(fmt::format("{}", f));
        run.clear();
      }
      auto more = p.NextElement();
      if (!more || !*more) {
        out.push_back(more ? "end" : "fault");
        return out;
      }
      auto k = p.Peek();
      if (!k) break;
      if (*k == Kind::Number) {
        auto lit = p.NumberText();
        if (!lit) break;
        auto v = ParseFloat(*lit, 32);
        out.push_back(v ? fmt::format("{}", static_cast<float>(*v)) : "range");
      } else if (!p.Skip()) {
        break;
      } else {
        out.push_back("other");
      }
    }
    out.push_back("fault");
    return out;
  };
  for (const std::string& list : lists) {
    Pull whole(list);
    const auto want = read(whole, 0);
    for (size_t window : {size_t{0}, size_t{64}, size_t{71}}) {
      for (size_t most : {size_t{1}, size_t{2}, size_t{1000}}) {
        std::string text = window ? std::string(window - 20, ' ') + list : list;
        std::istringstream in(text);
        auto p = window ? std::make_unique<Pull>(in, Limits{}, window) : std::make_unique<Pull>(text);
        EXPECT_EQ(read(*p, most), want) << list << " window " << window << " most " << most;
      }
    }
  }
}

}  // namespace
}  // namespace vexo::base::json
