// Reads arbitrary bytes as a page's call message, then every argument as each JSON shape a
// service method may take: nothing may crash, whatever reads must write and read back to the
// same text, and the readings without the general reader (calls, plain arguments) must agree
// with it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vexo/internal/tsgen/shape.h"
#include "vexo/window/internal_service.h"

namespace tsgen = vexo::tsgen;

// Treats the input as a call message, comparing the quick call and argument decoders with the
// general reader, and then sends each argument through reading and writing in many types. A
// mismatch prints a line and aborts, which is how the fuzzer learns of it. Note stands for a
// service's own struct, with a string, a list, an optional and a map among its fields.
struct Note {
  std::string ID;
  std::vector<int64_t> Pages;
  std::optional<double> Zoom;
  std::map<std::string, bool> Flags;
};
// Stands in Note's own namespace, where argument-dependent lookup on Tag<Note> can find it.
inline auto JsonFields(tsgen::Tag<Note>) {
  return tsgen::Fields<Note>("Note", tsgen::Field<&Note::ID>("ID", "id"),
                             tsgen::Field<&Note::Pages>("Pages", "pages,omitempty"),
                             tsgen::Field<&Note::Zoom>("Zoom", "zoom"),
                             tsgen::Field<&Note::Flags>("Flags", "flags"));
}

namespace {

// Compares the two written texts, not the values, so T needs no equality operator; text that T
// refuses simply ends the check.
template <typename T>
void roundTrip(const std::string& raw) {
  auto v = tsgen::ReadText<T>(raw);
  if (!v) return;
  auto text = tsgen::WriteText(*v);
  if (!text) return;  // a float JSON cannot express stays refused
  auto again = tsgen::ReadText<T>(*text);
  if (!again || *tsgen::WriteText(*again) != *text) {
    std::fprintf(stderr, "bridge_call_fuzz: %s does not read back\n", text->c_str());
    std::abort();
  }
}

void fail(const char* what) {
  std::fprintf(stderr, "bridge_call_fuzz: %s differs from the general reading\n", what);
  std::abort();
}

template <typename T>
void sameAsReader(const std::string& raw) {
  auto plain = vexo::window::detail::decodeArg<T>(raw, 0);
  auto read = tsgen::detail::readText<T>(raw, {}, false);
  // Acceptance is compared first: past this line a value in one means a value in both, so both can
  // be dereferenced.
  if (plain.has_value() != read.has_value()) fail("an argument");
  if (read && *plain != *read) fail("an argument's value");
}

void sameCall(std::string_view text, const vexo::base::Result<vexo::window::detail::callMessage>& c) {
  auto general = vexo::window::detail::readCall(text);
  if (c.has_value() != general.has_value()) fail("a call");
  if (!general) {
    // Refusals must match in wording too, not just in happening.
    if (c.error().Message() != general.error().Message()) fail("a call's error");
    return;
  }
  if (c->t != general->t || c->id != general->id || c->k != general->k || c->m != general->m ||
      c->a != general->a) {
    fail("a call's message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = vexo::window::detail::decodeCall(text);
  sameCall(text, call);
  std::vector<std::string> args;
  if (call) {
    args.assign(call->a.begin(), call->a.end());
  } else {
    // Input that is no call is tried whole as a single argument, so plain JSON values reach the
    // readers without a message around them. A call with an empty argument list skips the loop
    // below.
    args.emplace_back(text);
  }
  for (const auto& a : args) {
    sameAsReader<int64_t>(a);
    sameAsReader<int32_t>(a);
    sameAsReader<double>(a);
    sameAsReader<float>(a);
    sameAsReader<std::string>(a);
    roundTrip<int64_t>(a);
    roundTrip<uint8_t>(a);
    roundTrip<double>(a);
    roundTrip<std::string>(a);
    roundTrip<std::vector<int64_t>>(a);
    roundTrip<std::map<int64_t, std::string>>(a);
    roundTrip<std::vector<uint8_t>>(a);
    roundTrip<std::chrono::system_clock::time_point>(a);
    roundTrip<std::chrono::nanoseconds>(a);
    roundTrip<tsgen::RawJSON>(a);
    roundTrip<Note>(a);
    roundTrip<std::vector<Note>>(a);
  }
  return 0;
}
