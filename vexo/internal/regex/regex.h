// Regular expressions in RE2 syntax, matched in time linear in the text: a parser builds a
// program; a prefilter jumps to where a match may start, a lazy DFA says whether and where
// matches are, and a Pike VM gives the groups (or everything, when the DFA's cache fills),
// rune by rune, over a string or over a text read in pieces (a rope's chunks), never over a
// flattened copy.
//
// Syntax: literals and escapes (\n \t \x41 \x{1F600} \Q…\E), . [classes] [^negated] with
// ranges, [:alpha:] POSIX classes, \d \s \w (ASCII), \pL \p{Lu} \p{Greek} \PL \p{^Greek};
// ^ $ \A \z \b \B; groups (…), (?:…), (?P<name>…), (?<name>…); repetition * + ? {n} {n,}
// {n,m}, each lazy with a trailing ?; flags i m s U, inline (?i) to the end of the group or
// scoped (?i:…), cleared with (?-i). Matching is leftmost-first, as a backtracking engine
// would choose, but without its cost. An invalid UTF-8 byte of the text is one U+FFFD.
// Refused: back-references, look-around, \C, repetition counts above kMaxRepeat and programs
// above kMaxProgram instructions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::regex {

inline constexpr int kMaxRepeat = 1000;         // the largest count of {n,m}
inline constexpr int64_t kMaxProgram = 100000;  // instructions of a compiled pattern
inline constexpr int kMaxNesting = 1000;        // groups and repetitions inside each other

namespace detail {
struct Prog;
}

// A text read in consecutive pieces: Chunks(start, end, fn) calls fn with the pieces of
// start … end in order until fn answers false. The editor's Snapshot and a rope fit it.
struct Chunked {
  int64_t Len = 0;
  std::function<void(int64_t, int64_t, const std::function<bool(std::string_view)>&)> Chunks;
};

// A Chunked view of anything with Len() and Chunks(start, end, fn); t must outlive it.
template <typename T>
Chunked ChunksOf(const T& t) {
  return {t.Len(), [&t](int64_t start, int64_t end, const std::function<bool(std::string_view)>& fn) {
            t.Chunks(start, end, fn);
          }};
}

// Byte offsets start … end; both −1 for a group that took no part in the match.
struct Span {
  int64_t Start = -1;
  int64_t End = -1;
  friend bool operator==(const Span&, const Span&) = default;
};

// Groups[0] is the whole match, Groups[i] the i-th capturing group.
struct Match {
  std::vector<Span> Groups;
};

class Regexp {
 public:
  const std::string& Pattern() const;
  // Capturing groups, not counting the whole match.
  int NumGroups() const;
  // The name of each group ("" for unnamed ones), index 0 for the whole match.
  const std::vector<std::string>& GroupNames() const;
  // The index of the named group; −1 when there is none.
  int GroupIndex(std::string_view name) const;
  // Whether some match can hold rune r. A pattern that cannot hold a "\n" matches within
  // lines, so a caller may search changed lines again without the rest of the text.
  bool CanHold(char32_t r) const;

  // Whether the pattern matches anywhere in s.
  bool Matches(std::string_view s) const;
  // The leftmost-first match starting at or after from; the bytes before from are context
  // for ^, \b and \B, and \A holds only at 0.
  std::optional<Match> Find(std::string_view s, int64_t from = 0) const;
  std::optional<Match> Find(const Chunked& t, int64_t from = 0) const;
  // The whole match's span only: cheaper, with no group offsets to carry.
  std::optional<Span> FindSpan(std::string_view s, int64_t from = 0) const;
  std::optional<Span> FindSpan(const Chunked& t, int64_t from = 0) const;

  // A search that reads about as far as `to` only, so that a long search can be spread over
  // calls: the match (Found), or none in the whole text (neither set), or More when the answer
  // lies further: no match starts between from and Resume, and Find from Resume gives what
  // Find from `from` would. Resume can equal from when a match attempt is still alive at
  // `to`: a later call needs a farther `to`.
  struct Partial {
    std::optional<Match> Found;
    bool More = false;
    int64_t Resume = -1;
  };
  Partial FindUpTo(const Chunked& t, int64_t from, int64_t to) const;

  const detail::Prog& Program() const { return *prog_; }

 private:
  friend base::Result<Regexp> Compile(std::string_view pattern);
  std::shared_ptr<const detail::Prog> prog_;
};

// Errors are "regex: …" messages naming the fault, for example
// "regex: look-around is not supported" or "regex: missing closing ): (a(b)".
base::Result<Regexp> Compile(std::string_view pattern);

}  // namespace vexo::regex
