/*
 * Finds the pattern of a locale that comes closest to a skeleton and adapts it.
 * localeData::generator fills a patternGenerator once per record through add. bestPattern resolves
 * the hour placeholders, turns the request into a skeleton with one type for each field, and takes
 * the entry at the smallest distance. If that entry lacks a field or has one too many, the date
 * and time parts are built apart and joined with a glue pattern. datePattern works on a copy of
 * the generator, in which it sets defaultHour.
 */
#include "vexo/i18n/dtpg.h"

#include <climits>
#include <cstdlib>

#include "vexo/i18n/date.h"

namespace vexo::i18n {

// The order is fixed: the skeleton at index i describes the pattern at place 214 + i of the
// record.
const std::array<std::string_view, 62> kSkeletons = {
    "E",       "EEEEd",     "EHm",       "EHms",       "Ed",         "Eh",      "Ehm",        "Ehms",
    "H",       "HHmm",      "HHmmss",    "Hm",         "Hms",        "Hmsv",    "Hmsvvvv",    "Hmv",
    "Hmvvvv",  "Hv",        "M",         "MEEEEd",     "MEd",        "MMM",     "MMMEEEEd",   "MMMEd",
    "MMMM",    "MMMMEEEEd", "MMMMEd",    "MMMMd",      "MMMMdd",     "MMMd",    "MMMdd",      "MMd",
    "MMdd",    "Md",        "Mdd",       "d",          "h",          "hm",      "hms",        "hmsv",
    "hmsvvvv", "hmv",       "hmvvvv",    "hv",         "mmss",       "ms",      "y",          "yM",
    "yMEEEEd", "yMEd",      "yMM",       "yMMM",       "yMMMEEEEd",  "yMMMEd",  "yMMMM",      "yMMMMEEEEd",
    "yMMMMEd", "yMMMMccccd", "yMMMMd",   "yMMMd",      "yMMdd",      "yMd"};

namespace {

// One form of a field, used from minLen letters on. The closer two types of a field lie, the more
// alike they count in distance.
struct typeRow {
  char letter;
  int field;
  int minLen;
  int type;
};

// Rows of one letter are consecutive; positive types are numeric forms.
constexpr typeRow kTypes[] = {
    {'G', 0, 1, -259}, {'G', 0, 4, -260}, {'G', 0, 5, -257},
    {'y', 1, 1, 256}, {'Y', 1, 1, 272}, {'u', 1, 1, 288}, {'r', 1, 1, 304},
    {'U', 1, 1, -259}, {'U', 1, 4, -260}, {'U', 1, 5, -257},
    {'Q', 2, 1, 256}, {'Q', 2, 3, -259}, {'Q', 2, 4, -260}, {'Q', 2, 5, -257},
    {'q', 2, 1, 272}, {'q', 2, 3, -275}, {'q', 2, 4, -276}, {'q', 2, 5, -273},
    {'M', 3, 1, 256}, {'M', 3, 3, -259}, {'M', 3, 4, -260}, {'M', 3, 5, -257},
    {'L', 3, 1, 272}, {'L', 3, 3, -275}, {'L', 3, 4, -276}, {'L', 3, 5, -273},
    {'l', 3, 1, 272},
    {'w', 4, 1, 256}, {'W', 5, 1, 256},
    {'E', 6, 1, -259}, {'E', 6, 4, -260}, {'E', 6, 5, -257}, {'E', 6, 6, -258},
    {'c', 6, 1, 288}, {'c', 6, 3, -291}, {'c', 6, 4, -292}, {'c', 6, 5, -289}, {'c', 6, 6, -290},
    {'e', 6, 1, 272}, {'e', 6, 3, -275}, {'e', 6, 4, -276}, {'e', 6, 5, -273}, {'e', 6, 6, -274},
    {'d', 9, 1, 256}, {'g', 9, 1, 272},
    {'D', 7, 1, 256}, {'F', 8, 1, 256},
    {'a', 10, 1, -259}, {'a', 10, 4, -260}, {'a', 10, 5, -257},
    {'b', 10, 1, -275}, {'b', 10, 4, -276}, {'b', 10, 5, -273},
    {'B', 10, 1, -307}, {'B', 10, 4, -308}, {'B', 10, 5, -305},
    {'H', 11, 1, 416}, {'k', 11, 1, 432}, {'h', 11, 1, 256}, {'K', 11, 1, 272},
    {'J', 11, 1, 336}, {'j', 11, 1, 352}, {'C', 11, 1, 368},
    {'m', 12, 1, 256},
    {'s', 13, 1, 256}, {'A', 13, 1, 272},
    {'S', 14, 1, 256},
    {'v', 15, 1, -291}, {'v', 15, 4, -292},
    {'z', 15, 1, -259}, {'z', 15, 4, -260},
    {'Z', 15, 1, -273}, {'Z', 15, 4, -276}, {'Z', 15, 5, -275},
    {'O', 15, 1, -275}, {'O', 15, 4, -276},
    {'V', 15, 1, -275}, {'V', 15, 2, -276}, {'V', 15, 3, -277}, {'V', 15, 4, -278},
    {'X', 15, 1, -273}, {'X', 15, 2, -275}, {'X', 15, 4, -276},
    {'x', 15, 1, -273}, {'x', 15, 2, -275}, {'x', 15, 4, -276},
};
static_assert(std::size(kTypes) == 86);

// Takes the letter's last row whose minLen is not above n: MM finds the numeric row, MMM the row
// with -259. This needs ascending minLen within a letter. Null for a letter that is not in the
// table.
const typeRow* canonicalIndex(char letter, int n) {
  const typeRow* end = std::end(kTypes);
  const typeRow* r = kTypes;
  while (r != end && r->letter != letter) ++r;
  if (r == end) return nullptr;
  while (r + 1 != end && (r + 1)->letter == letter && (r + 1)->minLen <= n) ++r;
  return r;
}

// A to Z give 0 to 25 and a to z give 26 to 51. -1 means that there is no field to file the entry
// under.
int bucketOf(std::string_view base) {
  if (base.empty()) return -1;
  char c = base[0];
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return 26 + c - 'a';
  return -1;
}

}  // namespace

// Joins the parts by field, not as written, so dMMMy and yMMMd give the same string.
std::string skeleton::baseString() const {
  std::string s;
  for (const auto& b : base) s += b;
  return s;
}

std::string skeleton::originalString() const {
  std::string s;
  for (const auto& o : original) s += o;
  return s;
}

int skeleton::fieldMask() const {
  int m = 0;
  for (int i = 0; i < 16; ++i) {
    if (typ[static_cast<size_t>(i)] != 0) m |= 1 << i;
  }
  return m;
}

// A field that only the candidate has costs 65536, one that it lacks costs 4096 and is noted in
// missing, and otherwise the gap between the types counts: M (257) against MMM (-259) costs 516.
// Fields outside the mask count as not requested.
std::pair<int, int> skeleton::distance(const skeleton& c, int mask) const {
  int dist = 0, missing = 0;
  for (int i = 0; i < 16; ++i) {
    int rt = (mask & (1 << i)) ? typ[static_cast<size_t>(i)] : 0;
    int ct = c.typ[static_cast<size_t>(i)];
    if (rt == ct) continue;
    if (rt == 0) {
      dist += 65536;
    } else if (ct == 0) {
      dist += 4096;
      missing |= 1 << i;
    } else {
      dist += std::abs(rt - ct);
    }
  }
  return {dist, missing};
}

// If a field occurs twice, the later item wins. Literal text and unknown letters are passed over.
skeleton newSkeleton(std::string_view text) {
  skeleton s;
  for (const auto& it : parsePattern(text)) {
    if (it.letter == 0) continue;
    const typeRow* row = canonicalIndex(it.letter, it.n);
    if (!row) continue;
    auto f = static_cast<size_t>(row->field);
    s.original[f] = it.raw;
    s.base[f] = std::string(static_cast<size_t>(row->minLen), row->letter);
    // Numeric types grow with the length, so d is 257 and dd is 258. Text types stay the same for
    // all lengths of their row.
    s.typ[f] = row->type <= 0 ? row->type : row->type + it.n;
  }
  if (s.typ[kHourField] != 0) {
    char h = s.original[kHourField][0];
    // A 12-hour request without a day period gets one, so that it matches patterns that show it.
    // The flag lets patternSkeleton take it out again. Other hour letters drop the day period
    // instead.
    if (h == 'h' || h == 'K') {
      if (s.typ[kDayPeriodField] == 0) {
        s.original[kDayPeriodField] = "a";
        s.base[kDayPeriodField] = "a";
        s.typ[kDayPeriodField] = -259;
        s.addedDayPeriod = true;
      }
    } else {
      s.original[kDayPeriodField].clear();
      s.base[kDayPeriodField].clear();
      s.typ[kDayPeriodField] = 0;
    }
  }
  return s;
}

void patternGenerator::add(std::string_view pattern, std::string_view skeletonText, bool override) {
  dtpEntry e;
  e.pattern = std::string(pattern);
  e.specified = !skeletonText.empty();
  e.skel = newSkeleton(e.specified ? skeletonText : pattern);
  e.base = e.skel.baseString();
  int b = bucketOf(e.base);
  if (b < 0) return;
  auto& bucket = buckets[static_cast<size_t>(b)];
  std::string orig = e.skel.originalString();
  for (const auto& x : bucket) {
    // Without override, an entry with the same base ends the call, unless that entry came with its
    // own skeleton and the new one does not.
    if (x.base == e.base && !((x.specified && !e.specified) || override)) return;
  }
  for (const auto& x : bucket) {
    // The same letters as written end it too, except when override is set and at least one of the
    // two entries lacks its own skeleton.
    if (x.skel.originalString() == orig && (!override || (x.specified && e.specified))) return;
  }
  for (auto& x : bucket) {
    // Equal base and types mean the same request, so the pattern is replaced in place and the
    // bucket does not grow.
    if (x.base == e.base && x.skel.typ == e.skel.typ) {
      x.pattern = e.pattern;
      x.specified = e.specified;
      return;
    }
  }
  bucket.push_back(std::move(e));
}

patternGenerator::match patternGenerator::bestRawDist(const skeleton& r, int mask) const {
  match best{nullptr, INT_MAX, -1};
  for (const auto& bucket : buckets) {
    for (const auto& e : bucket) {
      auto [d, missing] = r.distance(e.skel, mask);
      // At equal distance the larger missing mask wins, then the entry found first. Distance 0
      // cannot be beaten and ends the search.
      if (d < best.dist || (d == best.dist && missing > best.missing)) best = {&e, d, missing};
      if (d == 0) return best;
    }
  }
  return best;
}

std::string patternGenerator::mapHourMetacharacters(std::string_view s) const {
  if (s.find_first_of("jJC") == std::string_view::npos) return std::string(s);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == 'j' || c == 'C') {
      size_t l = 1;
      while (i + l < s.size() && s[i + l] == c) ++l;
      char hour = defaultHour;
      if (c == 'C' && hour != 'H' && hour != 'k') hour = 'h';
      // With h as default, j gives ah, jj gives ahh and jjj gives aaaah: an even count doubles the
      // hour, and three or more letters lengthen the day period. A 24-hour default adds none.
      size_t periods = (hour == 'H' || hour == 'k') ? 0 : l <= 2 ? 1 : 3 + (l - 1) / 2;
      out.append(periods, 'a');
      out.append(l % 2 == 1 ? 1 : 2, hour);
      i += l;
      continue;
    }
    out += c == 'J' ? 'H' : c;
    ++i;
  }
  return out;
}

std::string patternGenerator::adjustFieldTypes(std::string_view pattern, const dtpEntry& e, const skeleton& r) const {
  std::string out;
  for (const auto& it : parsePattern(pattern)) {
    const typeRow* row = it.letter ? canonicalIndex(it.letter, it.n) : nullptr;
    // Literals and fields that were not requested are copied as they stand, quotes included.
    if (!row || r.typ[static_cast<size_t>(row->field)] == 0) {
      out += it.raw;
      continue;
    }
    auto f = static_cast<size_t>(row->field);
    char reqLetter = r.original[f][0];
    int reqLen = static_cast<int>(r.original[f].size());
    // E, EE and EEE are the same abbreviated form.
    if (reqLetter == 'E' && reqLen < 3) reqLen = 3;
    int len = it.n;
    // Minutes and seconds keep the pattern's own length, so a request for hm still gives h:mm.
    if (row->field != 12 && row->field != 13) {
      if (e.specified && reqLetter != 'c' && reqLetter != 'e') {
        int entryLen = static_cast<int>(e.skel.original[f].size());
        bool bothNumeric = row->type > 0 && e.skel.typ[f] > 0;
        bool bothText = row->type <= 0 && e.skel.typ[f] <= 0;
        // The pattern's length stands as long as the request is as long as the entry's skeleton.
        // If the skeleton has d, a request for d leaves a dd in the pattern alone, while dd turns
        // a d into dd.
        if (reqLen != entryLen && (bothNumeric || bothText)) len = reqLen;
      } else {
        len = reqLen;
      }
    }
    char letter = it.letter;
    // Month, weekday and hour keep the pattern's letter, as does the year unless Y is requested.
    // Other fields take the requested letter, which is how a becomes B for Bhm.
    bool keep = row->field == 3 || row->field == 6 || row->field == kHourField || (row->field == 1 && reqLetter != 'Y');
    if (!keep) letter = reqLetter;
    if (row->field == kHourField && defaultHour != 0) {
      char d = defaultHour;
      // Within one kind of clock the locale's letter is used: a request for h becomes K if K is
      // the default, but never H.
      if (reqLetter == d || (reqLetter == 'h' && d == 'K') || (reqLetter == 'H' && d == 'k') ||
          (reqLetter == 'k' && d == 'H') || (reqLetter == 'K' && d == 'h')) {
        letter = d;
      }
    }
    out.append(static_cast<size_t>(len), letter);
  }
  return out;
}

// Covers the fields of the mask with the best entry, then adds patterns for what is still missing,
// separated by spaces.
std::string patternGenerator::bestAppending(const skeleton& r, int mask) const {
  if (mask == 0) return "";
  match m = bestRawDist(r, mask);
  if (!m.entry) return "";
  std::string out = adjustFieldTypes(m.entry->pattern, *m.entry, r);
  int current = m.missing, previous = mask;
  while (current != 0 && current != previous) {
    match next = bestRawDist(r, current);
    // The next entry would supply none of the remaining fields, so stopping here keeps unrelated
    // text out of the result.
    if (!next.entry || (next.missing & current) == current) break;
    out += ' ';
    out += adjustFieldTypes(next.entry->pattern, *next.entry, r);
    previous = current;
    current = next.missing;
  }
  return out;
}

std::string patternGenerator::bestPattern(std::string_view skeletonText) const {
  skeleton r = newSkeleton(mapHourMetacharacters(skeletonText));
  match m = bestRawDist(r, -1);
  if (!m.entry) return "";
  // A distance below 65536 proves that the entry has no field beyond those requested, so it can
  // serve alone.
  if (m.missing == 0 && m.dist < 65536) return adjustFieldTypes(m.entry->pattern, *m.entry, r);
  int fields = r.fieldMask();
  std::string date = bestAppending(r, fields & kDateFieldMask);
  std::string time = bestAppending(r, fields & kTimeFieldMask);
  if (date.empty()) return time;
  if (time.empty()) return date;
  const std::string& month = r.base[3];
  // The glue follows the month: MMMM with a weekday takes 0, MMMM alone 1, MMM 2, and a numeric or
  // absent month 3.
  size_t which = 3;
  if (month == "MMM") which = 2;
  else if (month == "MMMM") which = r.typ[6] != 0 ? 0 : 1;
  std::string out = dateTime[which];
  if (size_t p = out.find("{1}"); p != std::string::npos) out.replace(p, 3, date);
  if (size_t p = out.find("{0}"); p != std::string::npos) out.replace(p, 3, time);
  return out;
}

std::string patternSkeleton(std::string_view pattern) {
  skeleton s = newSkeleton(pattern);
  std::string out = s.originalString();
  if (s.addedDayPeriod) {
    // Removes only a day period that newSkeleton added: h:mm gives hmm, while h:mm a gives ahmm.
    if (size_t p = out.find('a'); p != std::string::npos) out.erase(p, 1);
  }
  return out;
}

const patternGenerator& localeData::generator() {
  std::call_once(dtpgOnce, [&] {
    auto g = std::make_shared<patternGenerator>();
    // One letter for each of the 16 fields, so that every field has at least one candidate. These
    // go in first and without override.
    for (char c : std::string_view("GyQMwWEDFdaHmsSv")) g->add(std::string(1, c), "", false);
    for (size_t i = 0; i < 4; ++i) {
      g->add(v[170 + i], "", false);
      g->add(v[174 + i], "", false);
    }
    for (size_t i = 0; i < kSkeletons.size(); ++i) {
      // Patterns with their own skeleton may override what was derived from the letters and styles
      // above. Empty places are skipped.
      if (!v[214 + i].empty()) g->add(v[214 + i], kSkeletons[i], true);
    }
    // The same preference as in datePattern: the glue at 182, or the one at 178 where it is empty.
    for (size_t i = 0; i < 4; ++i) g->dateTime[i] = std::string(!v[182 + i].empty() ? v[182 + i] : v[178 + i]);
    dtpg = std::move(g);
  });
  return *dtpg;
}

}  // namespace vexo::i18n
