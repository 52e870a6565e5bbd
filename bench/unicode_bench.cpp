// Property look-ups and UTF-16 conversion over mixed text, against the bare UTF-8 decoding
// loop they all start from (the peer): the ratio is the cost of the tables themselves.
#include <benchmark/benchmark.h>

#include <string>

#include "vexo/base/unicode.h"
#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"

namespace vexo::base {
namespace {

// Latin with accents, Greek, Cyrillic, CJK, Hangul and emoji: about 1 KB per copy.
std::string mixedText() {
  std::string one =
      "The quick brown fox jumps over the lazy dog. Größe, façade, naïve café; "
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5! "
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80. "
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82 "
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD 12345. ";
  // Whole copies are appended, so the text never ends inside a multi-byte character. One copy is
  // 179 bytes: five give 895, still under 1,024, and the sixth ends the loop at 1,074.
  std::string s;
  while (s.size() < 1024) s += one;
  return s;
}

// Built on the first call and shared by the benchmarks here, so their byte rates refer to the same
// input. Callers may keep the reference, as the string is never changed or freed before exit.
const std::string& text() {
  static const std::string s = mixedText();
  return s;
}

// Each lambda has its own type, so the compiler can inline the call and what remains above
// BM_DecodeOnly is the look-up itself. A function pointer here could add a call per rune and blur
// that ratio.
template <class F>
void perRune(benchmark::State& state, F f) {
  const std::string& s = text();
  for (auto _ : state) {
    // Unsigned, so the sum may wrap without undefined behaviour; only its dependence on each
    // result matters.
    uint32_t acc = 0;
    for (auto [r, n] : Runes(s)) acc += f(r);
    // Without a use of the sum the compiler could drop the look-ups, or the whole loop.
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

// The baseline adds the decoded rune itself, so it has the same loop and sum as the others and
// differs only in the missing look-up.
void BM_DecodeOnly(benchmark::State& state) { perRune(state, [](char32_t r) { return uint32_t(r); }); }
void BM_Category(benchmark::State& state) { perRune(state, [](char32_t r) { return uint32_t(Category(r)); }); }
void BM_IsLetter(benchmark::State& state) { perRune(state, [](char32_t r) { return uint32_t(IsLetter(r)); }); }
void BM_GraphemeBreakOf(benchmark::State& state) {
  perRune(state, [](char32_t r) { return uint32_t(GraphemeBreakOf(r)); });
}
void BM_LineBreakOf(benchmark::State& state) { perRune(state, [](char32_t r) { return uint32_t(LineBreakOf(r)); }); }
void BM_ToLower(benchmark::State& state) { perRune(state, [](char32_t r) { return uint32_t(ToLower(r)); }); }
void BM_FoldCase(benchmark::State& state) { perRune(state, [](char32_t r) { return uint32_t(FoldCase(r)); }); }

void BM_ToUTF16(benchmark::State& state) {
  const std::string& s = text();
  for (auto _ : state) benchmark::DoNotOptimize(ToUTF16(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

void BM_UTF16Len(benchmark::State& state) {
  const std::string& s = text();
  for (auto _ : state) benchmark::DoNotOptimize(UTF16Len(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

// Peer of EqualFold: plain equality of strings of the same length.
void BM_StringEqual(benchmark::State& state) {
  // Two separate copies: the contents are equal but lie in different buffers, so the comparison
  // has to read both to the end.
  std::string a = text(), b = text();
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}

void BM_EqualFold(benchmark::State& state) {
  std::string a = text(), b = ToUpper(text());
  // Checked before the timed loop, because a mismatch could return early and report a rate for
  // work not done. After SkipWithError the loop below runs no iterations.
  if (!EqualFold(a, b)) state.SkipWithError("the upper-case copy must compare equal");
  for (auto _ : state) benchmark::DoNotOptimize(EqualFold(a, b));
  // Counts the bytes of one operand, as BM_StringEqual does, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a.size()));
}

BENCHMARK(BM_DecodeOnly);
BENCHMARK(BM_Category);
BENCHMARK(BM_IsLetter);
BENCHMARK(BM_GraphemeBreakOf);
BENCHMARK(BM_LineBreakOf);
BENCHMARK(BM_ToLower);
BENCHMARK(BM_FoldCase);
BENCHMARK(BM_ToUTF16);
BENCHMARK(BM_UTF16Len);
BENCHMARK(BM_StringEqual);
BENCHMARK(BM_EqualFold);

}  // namespace
}  // namespace vexo::base

BENCHMARK_MAIN();
