// Every built-in language's lexer on any text. The first byte picks the language (its low five
// bits) and, with its top bit set, an arbitrary start state from the next eight bytes; the rest
// is lines split at "\n". Tokens must cover each line with rising ends and neighbours of
// different kinds, and lexing any line again from the state carried into it must give the first
// pass's tokens and end state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "vexo/ui/editor/languages.h"

namespace {

using namespace vexo::editor;

void checkLine(std::string_view line, const std::vector<Token>& toks) {
  // The one empty token: an empty line inside a fence that a language lexes.
  if (line.empty() && toks.size() == 1 && toks[0].End == 0) return;
  if (toks.empty()) {
    if (!line.empty()) std::abort();
    return;
  }
  int64_t prev = 0;
  for (size_t k = 0; k < toks.size(); k++) {
    if (toks[k].End <= prev || toks[k].Kind >= kTokenKinds) std::abort();
    if (k > 0 && toks[k].Kind == toks[k - 1].Kind) std::abort();
    prev = toks[k].End;
  }
  if (prev != static_cast<int64_t>(line.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& all = Languages();
  const Tokenizer& t = *all[(data[0] & 0x1F) % all.size()]->Tokenizer;
  uint64_t state = 0;
  size_t skip = 1;
  if ((data[0] & 0x80) && size >= 9) {
    std::memcpy(&state, data + 1, 8);
    skip = 9;
  }
  std::string_view text(reinterpret_cast<const char*>(data) + skip, size - skip);

  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  std::vector<uint64_t> states{state};
  std::vector<std::vector<Token>> first;
  std::vector<Token> toks;
  for (std::string_view line : lines) {
    toks.clear();
    states.push_back(t.Tokenize(line, states.back(), toks));
    checkLine(line, toks);
    first.push_back(toks);
  }
  // Again, from the carried states, backwards so that no line can lean on its predecessor's call.
  for (size_t i = lines.size(); i-- > 0;) {
    toks.clear();
    if (t.Tokenize(lines[i], states[i], toks) != states[i + 1] || toks != first[i]) std::abort();
  }
  return 0;
}
