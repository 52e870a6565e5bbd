// The regex engine on any input. The first byte chooses how the rest is read:
// - even: a pattern drawn from the supported grammar by the input's bytes, and a text; RE2
//   must give the same verdict, find a match exactly when it does, and start it at the same
//   offset (which no choice of priorities can move), unless its match stops inside a rune;
//   PCRE2 must give the same match and groups on the syntax both read alike, over the text
//   with some invalid UTF-8 put in;
// - odd: raw bytes as "pattern \0 text"; no crash.
// Either way the text read in pieces must give the string's answer, the DFA the VM's, and the
// work of both must stay within a small multiple of program size times text length, counted
// in steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/internal/regex/oracle_test.h"
#include "vexo/internal/regex/pieces_test.h"

namespace {

using namespace vexo::regex;

void checkLinearAndPieces(const Regexp& re, const std::string& text) {
  const auto& p = re.Program();
  std::vector<int64_t> caps, pieceCaps;
  int64_t steps = 0;
  int ncap = 2 * (re.NumGroups() + 1);
  bool found = detail::Search(p, text, 0, ncap, caps, &steps);
  if (steps > 3 * static_cast<int64_t>(p.insts.size()) * (static_cast<int64_t>(text.size()) + 1)) std::abort();
  Chunked pieces = PiecesOf(text, {3});
  if (detail::Search(p, pieces, 0, ncap, pieceCaps) != found || (found && pieceCaps != caps)) std::abort();
  // The DFA's answers are the VM's, and its work is linear too (a transition computed once
  // costs at most the VM's step).
  int64_t dfaSteps = 0;
  auto a = detail::SearchDfa(p, text, 0, detail::DfaMode::Leftmost, -1, &dfaSteps);
  if (dfaSteps > (3 * static_cast<int64_t>(p.insts.size()) + 1) * (static_cast<int64_t>(text.size()) + 1)) std::abort();
  if (a.result != detail::DfaAnswer::GaveUp &&
      ((a.result == detail::DfaAnswer::Matched) != found || (found && (a.end != caps[1] || a.restart > caps[0])))) {
    std::abort();
  }
  auto span = re.FindSpan(text);
  if (span.has_value() != found || (found && (span->Start != caps[0] || span->End != caps[1]))) std::abort();
  if (re.Matches(text) != found) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1) {
    size_t cut = in.find('\0');
    std::string pattern(in.substr(0, cut));
    std::string text(cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1));
    if (auto re = Compile(pattern)) checkLinearAndPieces(*re, text);
    return 0;
  }
  size_t at = 0;
  oracle::Draw d = [&](uint32_t n) -> uint32_t {
    uint32_t v = at < in.size() ? static_cast<unsigned char>(in[at]) : 0;
    ++at;
    return v % n;
  };
  std::string pattern = oracle::RandomPattern(d);
  std::string text = oracle::RandomText(d);
  RE2::Options opts;
  opts.set_log_errors(false);
  RE2 want(pattern, opts);
  auto got = Compile(pattern);
  if (want.ok() != got.has_value()) std::abort();
  if (!got) return 0;
  re2::StringPiece whole;
  bool wantMatch = want.Match(text, 0, text.size(), RE2::UNANCHORED, &whole, 1);
  auto span = got->FindSpan(text);
  // RE2 reads bytes and may stop inside a rune, where this engine never does.
  bool inRune = wantMatch && (oracle::midRune(text, whole.data() - text.data()) ||
                              oracle::midRune(text, whole.data() + whole.size() - text.data()));
  if (!inRune && (wantMatch != span.has_value() || (span && span->Start != whole.data() - text.data()))) std::abort();
  checkLinearAndPieces(*got, text);
  if (d(2) == 0) {
    text.insert(d(static_cast<uint32_t>(text.size()) + 1), oracle::RandomInvalid(d));
    checkLinearAndPieces(*got, text);
  }
  if (!oracle::CompareWithPCRE2(pattern, text).empty()) std::abort();
  return 0;
}
