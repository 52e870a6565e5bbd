// Find and replace of one editor: the list of every match of the query (plain, ASCII
// case-insensitive, whole words or a regular expression, optionally inside the selections
// taken as scope), searched over the rope's pieces in place and kept up to date by searching
// only the changed lines again when no match can hold a line break, and otherwise from just
// before an edit until the list agrees with the old one again, spread over frames when that
// takes long; stepping, replacing and the status text. And the go-to-line bar's parser.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/internal/regex/regex.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/heights.h"
#include "vexo/ui/editor/selection.h"

namespace vexo::editor {

struct editor;

struct findRange {
  int64_t start = 0, end = 0;
  friend bool operator==(const findRange&, const findRange&) = default;
};

struct findOptions {
  bool caseSens = false, wholeWord = false, regex = false, inSelection = false;
  friend bool operator==(const findOptions&, const findOptions&) = default;
};

struct finder {
  static constexpr size_t kMaxMatches = 100'000;
  // What one frame spends on searching a list again after an edit (and the painter as much).
  static constexpr int64_t kFrameBudgetNs = 4'000'000;
  static constexpr int64_t kUnbounded = -1;
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();  // a gap's sync: none

  bool open = false;
  bool replacing = false;
  std::string query;
  std::string replace;
  bool caseSens = false;
  bool wholeWord = false;
  bool regex = false;
  bool inSelection = false;
  std::vector<sel> scope;
  bool scopeTaken = false;
  bool focusQuery = false;
  std::string typed;
  std::vector<findRange> matches;
  std::vector<std::vector<int64_t>> subs;
  std::vector<lineSpan> dirty;
  int64_t current = 0;
  bool stale = true;
  uint64_t version = 0;
  std::string searched;
  findOptions options;
  std::optional<base::Error> err;
  bool scrollTo = false;
  // The search stopped at the cap: an edit may bring back matches past it, so it rebuilds.
  bool capped = false;
  // The match past a capped list that stepping selected, and the text's version then: it is
  // the current one, though current counts it as the list's last.
  std::optional<findRange> past;
  uint64_t pastVersion = 0;
  // The pattern compiled once per query, reused by every scan and replacement.
  std::string compiledFor;
  std::optional<base::Result<regex::Regexp>> compiled;
  // A list of a pattern that can hold a line break, searched without the word test or a
  // scope: an edit makes a gap, searched again from the last place before it (a match's end
  // or a mark) that the edit cannot have changed, until the scan meets the old one past the
  // edit; from there on it would repeat the old one.
  bool flowing = false;
  // Per match of a flowing list: the end of what its search read (from the previous match's
  // end, the rune after the match included; one past the text when it saw the text's end),
  // so that an edit from there on leaves it, and where the scan goes on after it, as they were.
  std::vector<int64_t> reach;
  // Places between matches where a search had no match attempt under way (the engine's
  // resume points): the scan may resume from one, and where a scan after an edit is idle at
  // one too, it goes on as the old one did. reach as for a match.
  struct mark {
    int64_t at = 0, reach = 0;
  };
  std::vector<mark> marks;
  // A place still to be searched again. The scan resumes at from (no match starts between
  // the last match before it and from); the first match it finds that starts at or after
  // sync and that the list holds, or a mark past sync where the scan is idle, ends the gap.
  // Until the scan gets there, the list holds the old matches past from, shifted through the
  // edits: a list in text order, never overlapping, that the next frames correct.
  struct gap {
    int64_t from = 0, sync = 0;
    int64_t read = 0;  // how far the search under way has read
    // A match attempt alive from `from`, kept across frames: how far the next step reads
    // (0: stepBytes) and how far it has been read.
    int64_t window = 0, tried = 0;
  };
  std::vector<gap> gaps;
  // How far one step of that search reads; a step that cannot move on reads twice as far.
  int64_t stepBytes = 256 << 10;
  // A fresh list of a query that cannot hold a line break, still being built over frames:
  // it holds every match that starts before listing, a line's start, and the scan goes on
  // from there (every line start is a place where the scan is idle). -1: the list is whole.
  int64_t listing = -1;
  // The match selected past the list while it is being built: its place in the list once
  // the scan gets there.
  std::optional<findRange> chosen;
  // Raw matches of a regular expression the listing has seen, for the cap a single scan
  // has.
  size_t listingRaw = 0;

  findOptions now() const { return {caseSens, wholeWord, regex, inSelection}; }
  void show(editor& ed, bool withReplace);
  void update(editor& ed);
  // With a budget (ns) the gaps are searched for about that long; the list stays a list of
  // the text's matches up to the first gap and the old ones past it. Without one every gap is
  // closed.
  void search(editor& ed, int64_t budgetNs = kUnbounded);
  // Searches the gaps of a current list for about budgetNs (at least one step); true when
  // none is left.
  bool advance(editor& ed, int64_t budgetNs);
  using matchFn = std::function<bool(findRange, const std::vector<int64_t>&)>;
  // The matches of t's bytes start … end, in order, through fn(range, groups); fn's false
  // stops. The text around the range is context (the word test, ^, $, \b). False when fn or
  // the cap on a regular expression's raw matches stopped it.
  // raw, when given, counts a regular expression's raw matches across calls.
  bool scan(editor& ed, const rope::Text& t, int64_t start, int64_t end, const matchFn& fn,
            size_t* raw = nullptr);
  // Searches the listing on for about budgetNs (at least one step); true when the list is
  // whole.
  bool listMore(editor& ed, int64_t budgetNs);
  // While the list is being built: selects the first match at or after p, else the text's
  // first, without waiting for the list. False when the text has none.
  bool pickListing(editor& ed, int64_t p);
  // The first match that starts at or after p, searched from p's line start.
  std::optional<findRange> firstAfter(editor& ed, int64_t p);
  // Whether every match of the list's query lies within one line, so that an edit needs only
  // its lines searched again.
  bool lineLocal();
  void moved(const changeList& list);
  // Whether a list of the query and switches as they are now is a flowing one.
  bool flowingNow();
  void movedFlowing(const changeList& list);
  bool fill(editor& ed, int64_t budgetNs);
  void searchLines(editor& ed);
  size_t nearest(int64_t p) const;
  // Past a capped list, where the text was never searched: the first match at or after from,
  // and the last one starting before p searched back from p in growing windows down to lo
  // (where the list's search stopped).
  std::optional<findRange> firstFrom(editor& ed, int64_t from);
  std::optional<findRange> lastBefore(editor& ed, int64_t lo, int64_t p);
  // r's groups when the search from r's start finds r first: whether a selection past a
  // capped list is the query's match at its place.
  std::optional<std::vector<int64_t>> matchAt(editor& ed, findRange r);
  // The match past a capped list that is the current one, while the text is as it was.
  std::optional<findRange> pastNow(uint64_t textVersion) const {
    return past && pastVersion == textVersion ? past : std::nullopt;
  }
  bool step(editor& ed, int dir);
  void replaceOne(editor& ed);
  void replaceAll(editor& ed);
  std::string textForReplacing(editor& ed) const;
  std::string replacement(std::string_view text, size_t i);
  // The same, reading only match i's bytes from t instead of a copy of the whole text.
  std::string replacementAt(const rope::Text& t, size_t i);
  std::string replacementOf(const rope::Text& t, findRange m, std::vector<int64_t> groups);
  std::string status(const l10n::Messages& m) const;
  void selectAll(editor& ed);
  // The regular expression a regex or non-ASCII case-insensitive query compiles to; none with
  // err set when it is invalid.
  const regex::Regexp* pattern();
  void selectMatch(editor& ed, size_t i);
};

struct goToLine {
  bool open = false;
  std::string text;
  bool focus = false;
  double savedY = 0;
  float savedX = 0;
  int64_t preview = -1;
  // (line, byte column, ok) of what the user typed.
  std::tuple<int64_t, int64_t, bool> target(editor& ed) const;
};

// A replacement template with $n, $name, ${name} and $$ expanded for a match's groups.
std::string expandTemplate(std::string_view tmpl, const regex::Regexp& re, std::string_view text,
                           const std::vector<int64_t>& groups);
// The query with every regular-expression metacharacter escaped.
std::string quoteMeta(std::string_view s);

}  // namespace vexo::editor
