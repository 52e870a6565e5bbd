/*
 * Turns a locale string into a cached key, and the key into a shared record of formatting strings.
 * A key names the nearest locale that has data, plus the user's preferences from the Unicode
 * extension. Its record is filled from the tables resource on first use, and from the dates
 * resource when date fields are first asked for. Both resources are inflated once and stay in
 * memory, because the records hold views into them. The public functions start from the key and
 * add week, hour or autonym lookups.
 */
#include "vexo/i18n/cldr.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <shared_mutex>
#include <unordered_map>

#include "vexo/base/shared_mutex.h"
#include "vexo/i18n/cldr_data.h"
#include "vexo/i18n/i18n.h"
#include "vexo/i18n/parent.h"
#include "vexo/i18n/pseudo.h"

namespace vexo::i18n {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Reads the big-endian value number i, which starts at byte 2 * i: the bytes 01 02 give 258. The
// casts to uint8_t keep a byte above 7F from being sign-extended where char is signed.
uint16_t u16At(std::string_view s, size_t i) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[2 * i]) << 8) | static_cast<uint8_t>(s[2 * i + 1]));
}

std::vector<std::string_view> splitSpaces(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    size_t p = s.find(' ');
    out.push_back(s.substr(0, p));
    if (p == std::string_view::npos) break;
    s.remove_prefix(p + 1);
  }
  return out;
}

// Inflates a resource and cuts it into its five sections; a broken build stops here.
std::array<std::string_view, 5> unpack(const unsigned char* data, size_t size,
                                       const size_t (&lengths)[5], std::string& keep) {
  size_t total = std::accumulate(std::begin(lengths), std::end(lengths), size_t{0});
  auto raw = inflateRaw(std::string_view(reinterpret_cast<const char*>(data), size), total);
  if (!raw) base::fatal("i18n: the formatting data does not inflate: " + raw.error().Message());
  // The views below point into keep, so they are cut after the move, and the caller must keep the
  // string alive and unchanged as long as they are used.
  keep = std::move(*raw);
  std::array<std::string_view, 5> out;
  size_t at = 0;
  for (size_t i = 0; i < 5; ++i) {
    out[i] = std::string_view(keep).substr(at, lengths[i]);
    at += lengths[i];
  }
  return out;
}

// Each length is one byte, so a string has at most 255 bytes. The running sums get one element
// more than there are strings, because pool::at reads starts[n + 1]. Lengths 3, 0, 5 give starts
// 0, 3, 3, 8, and string 1 is empty.
pool newPool(std::string_view entries, std::string_view lengths, std::string_view strings) {
  pool p{entries, strings, {}};
  p.starts.reserve(lengths.size() + 1);
  uint32_t at = 0;
  p.starts.push_back(0);
  for (char c : lengths) {
    at += static_cast<uint8_t>(c);
    p.starts.push_back(at);
  }
  return p;
}

// The result counts from the start of the list, not from the position given by from; -1 means
// absent.
int indexIn(const std::vector<std::string_view>& sorted, std::string_view key, size_t from = 0) {
  auto it = std::lower_bound(sorted.begin() + static_cast<ptrdiff_t>(from), sorted.end(), key);
  if (it == sorted.end() || *it != key) return -1;
  return static_cast<int>(it - sorted.begin());
}

// Sets each field to the value of the nearest locale up the chain that defines it.
void fill(localeData& d, const pool& p, const uint16_t* ranges, const tablesResource& t) {
  std::array<bool, kFieldCount> set{};
  for (int b = d.index;;) {
    for (size_t e = ranges[b]; e < ranges[b + 1]; ++e) {
      auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(p.entries[3 * e + k])); };
      uint32_t entry = byte(0) << 16 | byte(1) << 8 | byte(2);
      // The upper 9 bits are the field and the lower 15 the string number: 0x5F8007 is field 191,
      // string 7. Nine bits reach 511, beyond the arrays, hence the check against kFieldCount.
      size_t field = entry >> 15;
      if (field >= kFieldCount || set[field]) continue;
      // The field is marked even when its string is empty, so a locale can blank out a value its
      // parents define.
      set[field] = true;
      d.v[field] = p.at(entry & 0x7FFF);
    }
    // The root has index 0 and ends the walk, so each chain of parents must lead there.
    if (b == 0) break;
    b = t.parents[static_cast<size_t>(b)];
  }
}

struct records {
  std::array<std::atomic<localeData*>, cldrdata::kLocaleCount> slots{};
};

records& allRecords() {
  static records r;
  return r;
}

// "u-fw-mon-hc-h23-nu-latn": the keywords this package reads.
void readUnicodeExtension(std::string_view ext, localeKey& k) {
  std::vector<std::string_view> subs;
  for (size_t start = 0;;) {
    size_t p = ext.find('-', start);
    subs.push_back(ext.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  // Starts after the "u" and moves one subtag at a time, reading each as a possible key for the
  // next. A repeated keyword overwrites the earlier one: fw-sat-fw-tue ends as Tuesday. Unknown
  // values of fw and hc change nothing, whereas a nu other than latn resets the flag.
  for (size_t i = 1; i + 1 < subs.size(); ++i) {
    std::string_view key = subs[i], value = subs[i + 1];
    if (key == "fw") {
      for (size_t d = 0; d < kWeekdays.size(); ++d) {
        if (kWeekdays[d] == value) k.firstDay = static_cast<int>(d);
      }
    } else if (key == "hc") {
      if (value == "h11") k.hourCycle = 'K';
      if (value == "h12") k.hourCycle = 'h';
      if (value == "h23") k.hourCycle = 'H';
      if (value == "h24") k.hourCycle = 'k';
    } else if (key == "nu") {
      k.latn = value == "latn";
    }
  }
}

// The "u" extension of a tag's extensions, up to the next singleton.
std::string_view unicodeExtension(std::string_view exts) {
  for (size_t i = 0; i < exts.size(); ++i) {
    bool single = (i == 0 || exts[i - 1] == '-') && (i + 1 == exts.size() || exts[i + 1] == '-');
    if (!single || exts[i] != 'u') continue;
    std::string_view rest = exts.substr(i);
    // Stops at the next one-letter subtag and drops the hyphen before it: "u-fw-mon-x-a" gives
    // "u-fw-mon".
    for (size_t j = 2; j < rest.size(); ++j) {
      if (rest[j - 1] == '-' && (j + 1 == rest.size() || rest[j + 1] == '-')) return rest.substr(0, j - 1);
    }
    return rest;
  }
  return {};
}

int localeIndex(std::string_view tag) {
  if (tag.empty()) return -1;
  return indexIn(loadTables().locales, tag, 1);
}

localeKey makeKey(std::string_view s) {
  localeKey k;
  auto tag = parse(s);
  if (tag) {
    std::string_view u = unicodeExtension(tag->extensions);
    if (!u.empty()) readUnicodeExtension(u, k);
    // The extension has been read by now, so its preferences stay while the data, language and
    // region become those of English.
    if (IsPseudo(s)) tag = parse("en");
  }
  std::string text = tag ? stripExtensions(tag->String()) : "en";
  std::vector<std::string> candidates;
  if (tag) {
    k.lang = tag->language;
    auto [region, rconf] = tag->Region();
    if (rconf != langtag::Confidence::No) k.region = region;
    auto [script, sconf] = tag->Script();
    // A script that is merely inferred matters when it differs from the one the bare language
    // implies. For zh-TW it is Hant, while zh alone gives Hans, so zh-Hant-TW is tried first and
    // leads to zh-Hant; the chain of the plain tag could end at zh.
    if (sconf != langtag::Confidence::Exact && sconf != langtag::Confidence::No) {
      auto bare = langtag::Parse(tag->language);
      if (bare && bare->Script().first != script) {
        auto composed = langtag::Compose(tag->language, script, tag->region);
        if (composed) candidates.push_back(composed->String());
      }
    }
  }
  candidates.push_back(text);
  for (const auto& c : candidates) {
    for (const auto& entry : chain(c)) {
      if (int i = localeIndex(entry); i > 0) {
        k.data = i;
        return k;
      }
    }
  }
  // Nothing on the chains has data, so English stands in, in data and language. The region and the
  // extension preferences found so far are kept.
  k.data = localeIndex("en");
  k.lang = "en";
  return k;
}

}  // namespace

base::Result<std::string> inflateRaw(std::string_view compressed, size_t size) {
  std::string out(size, '\0');
  z_stream z{};
  // Negative window bits tell zlib to expect a raw stream without header or checksum.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return base::Fail(base::NewError("cannot start inflating"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Input and output are complete, so one call with Z_FINISH must reach the end of the stream; any
  // other result is an error.
  int rc = inflate(&z, Z_FINISH);
  std::string msg = z.msg ? z.msg : "";
  size_t produced = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    if (msg.empty()) msg = rc == Z_BUF_ERROR ? "the data is longer or shorter than expected" : "zlib error " + std::to_string(rc);
    return base::Fail(base::NewError(msg));
  }
  // A stream can end properly and still have filled just part of the buffer, so the count is
  // checked as well.
  if (produced != size) return base::Fail(base::NewError("the data is shorter than expected"));
  return out;
}

const tablesResource& loadTables() {
  static const tablesResource t = [] {
    static std::string raw;
    auto s = unpack(cldrdata::kTables, cldrdata::kTablesSize, cldrdata::kTablesSections, raw);
    tablesResource r;
    // The stored list leaves out the root. Adding it here as entry 0 makes the list positions
    // agree with the parents and the range tables.
    r.locales.push_back("");
    for (auto tag : splitSpaces(s[0])) r.locales.push_back(tag);
    for (size_t i = 0; i < s[1].size() / 2; ++i) r.parents.push_back(u16At(s[1], i));
    r.strings = newPool(s[2], s[3], s[4]);
    if (r.locales.size() != cldrdata::kLocaleCount || r.parents.size() != cldrdata::kLocaleCount) {
      base::fatal("i18n: the formatting data does not inflate: wrong number of locales");
    }
    return r;
  }();
  return t;
}

const datesResource& loadDates() {
  static const datesResource d = [] {
    loadTables();
    static std::string raw;
    auto s = unpack(cldrdata::kDates, cldrdata::kDatesSize, cldrdata::kDatesSections, raw);
    datesResource r;
    r.strings = newPool(s[0], s[1], s[2]);
    r.autonymKeys = splitSpaces(s[3]);
    for (size_t i = 0; i < s[4].size() / 2; ++i) r.autonymStrings.push_back(u16At(s[4], i));
    return r;
  }();
  return d;
}

localeData& dataAt(int i) {
  auto& slot = allRecords().slots[static_cast<size_t>(i)];
  if (localeData* d = slot.load(std::memory_order_acquire)) return *d;
  const tablesResource& t = loadTables();
  auto fresh = std::make_unique<localeData>();
  fresh->index = i;
  fresh->tag = t.locales[static_cast<size_t>(i)];
  fill(*fresh, t.strings, cldrdata::kTablesRanges, t);
  localeData* expected = nullptr;
  // Several threads may build the same record at once. The first to store it wins and gives up
  // ownership to the slot; the others drop their copy and return the winner, which the failed
  // exchange left in expected. The release here pairs with the acquire above, so a reader sees a
  // finished record.
  if (slot.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
    return *fresh.release();
  }
  return *expected;
}

localeData& localeKey::dat() const { return dataAt(data); }

localeData& localeKey::dates() const {
  localeData& d = dataAt(data);
  // The flag belongs to the record, not to the key, because several keys can share one record, as
  // en and en-XA do. Code that needs date fields must come through here, since dat() does not fill
  // them.
  std::call_once(d.datesOnce, [&] {
    // The dates pool holds no number field, so readers of those are never disturbed.
    fill(d, loadDates().strings, cldrdata::kDatesRanges, loadTables());
  });
  return d;
}

const localeKey& keyOf(std::string_view locale) {
  struct keys {
    base::SharedMutex mu;
    std::unordered_map<std::string, std::unique_ptr<const localeKey>> map;
  };
  static keys ks;
  std::string s(locale);
  {
    std::shared_lock lock(ks.mu);
    if (auto it = ks.map.find(s); it != ks.map.end()) return *it->second;
  }
  // Built without the lock, so a slow lookup does not hold up readers. If another thread was
  // faster, emplace keeps its key and this one is discarded. Entries are not erased and sit behind
  // pointers, so the returned reference survives a rehash.
  auto k = std::make_unique<const localeKey>(makeKey(locale));
  std::unique_lock lock(ks.mu);
  auto [it, inserted] = ks.map.emplace(std::move(s), std::move(k));
  return *it->second;
}

weekInfo weekData(std::string_view region) {
  auto find = [](std::string_view key) -> const cldrdata::WeekEntry* {
    auto b = std::begin(cldrdata::kWeekData), e = std::end(cldrdata::kWeekData);
    auto it = std::lower_bound(b, e, key, [](const cldrdata::WeekEntry& w, std::string_view k) { return w.region < k; });
    return it != e && it->region == key ? it : nullptr;
  };
  const cldrdata::WeekEntry* w = find(region);
  if (!w) w = find("001");
  // The value 0x41 means first day 1, Monday, and at least 4 days in the first week.
  return {w->value & 0x0F, w->value >> 4};
}

char preferredHour(std::string_view lang, std::string_view region) {
  auto find = [](std::string_view key) -> const cldrdata::HourEntry* {
    auto b = std::begin(cldrdata::kPreferredHours), e = std::end(cldrdata::kPreferredHours);
    auto it = std::lower_bound(b, e, key, [](const cldrdata::HourEntry& h, std::string_view k) { return h.key < k; });
    return it != e && it->key == key ? it : nullptr;
  };
  std::string joined = std::string(lang) + "-" + std::string(region);
  // From the most specific key to the world: fr-CA can differ from the rest of CA.
  for (std::string_view key : {std::string_view(joined), region, std::string_view("001")}) {
    if (auto h = find(key)) return h->hour;
  }
  return 'H';
}

char localeKey::defaultHour() const {
  if (hourCycle != 0) return hourCycle;
  return preferredHour(lang, regionOrLikely());
}

int FirstWeekday(std::string_view locale) {
  const localeKey& k = keyOf(locale);
  if (k.firstDay >= 0) return k.firstDay;
  return weekData(k.regionOrLikely()).firstDay;
}

int HourCycle(std::string_view locale) {
  char h = keyOf(locale).defaultHour();
  return h == 'h' || h == 'K' ? 12 : 24;
}

std::string Autonym(std::string_view tag) {
  std::string text = stripExtensions(Normalize(tag));
  if (text.empty()) return "";
  if (IsPseudo(text)) return text;
  const datesResource& d = loadDates();
  auto name = [&](std::string_view key) -> std::optional<std::string> {
    int i = indexIn(d.autonymKeys, key);
    if (i < 0) return std::nullopt;
    return std::string(d.strings.at(d.autonymStrings[static_cast<size_t>(i)]));
  };
  if (auto n = name(text)) return *n;
  const localeKey& k = keyOf(text);
  // A language without data was given the English record. Comparing the languages keeps it from
  // being named "English", while zh-TW still gets the name of zh-Hant.
  if (Base(text) == k.lang) {
    if (auto n = name(loadTables().locales[static_cast<size_t>(k.data)])) return *n;
  }
  for (const auto& entry : chain(text)) {
    if (auto n = name(entry)) return *n;
  }
  return "";
}

}  // namespace vexo::i18n
