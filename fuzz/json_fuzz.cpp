// Reads arbitrary bytes as JSON; whatever reads must write and read back to the same value, and
// the tokenizer and typed decoding must never crash.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vexo/base/json.h"
#include "vexo/base/json_writer.h"
#include "vexo/base/strconv.h"

namespace json = vexo::base::json;

namespace {

// Parses the input, sends the tree through decodeNumbers and then through the writer and back.
// Before that, the tokenizer and ParseFirst run on the same text under the same limits with their
// results dropped, so there only a crash counts. Text that Parse rejects ends the run quietly,
// while a broken expectation prints its reason and aborts.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "json_fuzz: %s\n", what);
    std::abort();
  }
}

// Recurses once per nesting level, so the depth limit given to Parse also bounds the stack used
// here.
void decodeNumbers(const json::Value& v) {
  switch (v.Type()) {
    case json::Kind::Number: {
      (void)v.Int64();
      (void)v.Uint64();
      (void)v.Float32();
      auto f = v.Float64();
      if (f) {
        std::string text = vexo::base::FormatJSONFloat(*f, 64);
        auto back = vexo::base::ParseFloat(text, 64);
        // Compares bits, not values: -0 read back as 0 would pass ==.
        check(back && std::memcmp(&*back, &*f, sizeof(double)) == 0, "float text does not read back");
      }
      return;
    }
    case json::Kind::Array:
      for (const auto& e : v.Elements()) decodeNumbers(e);
      return;
    case json::Kind::Object:
      for (const auto& m : v.Members()) {
        (void)v.Find(m.key);
        decodeNumbers(m.value);
      }
      return;
    default:
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Limits limits{.maxBytes = 1 << 20, .maxDepth = 64};

  json::Tokenizer tokens(text, limits);
  for (int i = 0; i < 64; i++) {
    // Steps 2, 5, 8 and so on take a whole value instead of a token, so both calls meet at varying
    // positions.
    if (i % 3 == 2) {
      if (!tokens.NextValue()) break;
      continue;
    }
    auto t = tokens.Next();
    if (!t || t->kind == json::TokenKind::End) break;
  }
  (void)json::ParseFirst(text, limits);

  auto v = json::Parse(text, limits);
  if (!v) return 0;
  decodeNumbers(*v);
  for (const char* indent : {"", "  "}) {
    auto out = json::Marshal(*v, {.indent = indent});
    check(out.has_value(), "a parsed value does not write");
    auto again = json::Parse(*out, limits);
    check(again.has_value(), "written text does not read");
    check(*again == *v, "written text reads as another value");
    auto out2 = json::Marshal(*again, {.indent = indent});
    // Equal values could still be written differently, so the text is compared too.
    check(out2 && *out2 == *out, "writing is not stable");
  }
  return 0;
}
