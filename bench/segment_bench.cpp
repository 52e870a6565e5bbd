// Grapheme, word and line segmentation of real text in twelve languages, against ICU's
// BreakIterator on the same text in the same run. The texts are the messages of Debian's
// translated catalogs (/usr/share/locale/<language>/LC_MESSAGES/*.mo, English from their
// originals), up to 64 KB of UTF-8 each. Both sides start from the UTF-8 bytes and fill a
// reused list of boundaries: ours decodes them into a reused list of runes, as the text
// layout does (base::AppendRunes); ICU reads them through a UTF-8 UText (ICU8, no copy) or
// converts them to UTF-16 first (ICU16), and the faster of the two is its figure.
// Before timing, each message is segmented by both sides and kept for a kind only when they
// find the same boundaries; the counter "dropped" is the share of messages left out. ICU's
// rules are a little ahead of the Unicode version we follow (conjuncts of Indic scripts, a
// hyphen that starts a word, a percent sign before a decimal point; ICU's words also hold
// e-mail addresses whole), which is what they differ on.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/segment/segment.h"
#include "catalog_text.h"

namespace {

using namespace vexo;
using catalogtext::languageMessages;

// kProse: line breaking over the line texts joined into paragraphs of 32 messages, a space
// between them, as in running text (a line feed per message favours both sides' short cuts).
enum Kind { kGrapheme, kWord, kLine, kProse };
constexpr const char* kLanguages[] = {"en", "de", "fr", "es", "ru", "el", "ar", "he", "hi", "ja", "zh_CN", "ko"};
constexpr size_t kSamples = std::size(kLanguages);
constexpr size_t kTextBytes = 64 * 1024;

std::unique_ptr<icu::BreakIterator> icuIterator(Kind k) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Locale& root = icu::Locale::getRoot();
  std::unique_ptr<icu::BreakIterator> it(
      k == kGrapheme ? icu::BreakIterator::createCharacterInstance(root, err)
      : k == kWord   ? icu::BreakIterator::createWordInstance(root, err)
                     : icu::BreakIterator::createLineInstance(root, err));
  if (U_FAILURE(err)) it.reset();
  return it;
}

// ICU's boundaries as UTF-16 offsets; hard marks the mandatory line breaks.
void icuBreaks(icu::BreakIterator& it, const icu::UnicodeString& s, std::vector<int>& out,
               std::vector<char>* hard) {
  out.clear();
  it.setText(s);
  for (int32_t p = it.first(); p != icu::BreakIterator::DONE; p = it.next()) {
    out.push_back(p);
    if (hard) hard->push_back(it.getRuleStatus() >= UBRK_LINE_HARD);
  }
}

// Ours as rune positions, in the same shape: 0 first for graphemes and words, and for lines
// the positions with their mandatory flags (0 not included, as ICU gives it first).
void ourBreaks(Kind k, const std::u32string& runes, std::vector<int>& out, std::vector<char>* hard) {
  if (k == kGrapheme) return segment::Graphemes(runes, out);
  if (k == kWord) return segment::Words(runes, out);
  std::vector<segment::Break> b;
  segment::LineBreaks(runes, b);
  out.assign(1, 0);
  if (hard) hard->assign(1, 0);
  for (const segment::Break& x : b) {
    out.push_back(x.Pos);
    if (hard) hard->push_back(x.Mandatory);
  }
}

// ICU segments runs of Han and kana into dictionary words, where the default word rules that we
// follow put a boundary around every ideograph and every hiragana. That is the one intended
// difference: such boundaries are left out of the comparison on both sides.
bool dictionaryScript(char32_t r) {
  return (r >= 0x3040 && r <= 0x30FF) || (r >= 0x3400 && r <= 0x9FFF) || (r >= 0xF900 && r <= 0xFAFF);
}

// Whether both sides find the same boundaries in a message, as a line of the text.
bool sameBoundaries(Kind k, icu::BreakIterator& it, const std::string& message) {
  const std::string line = message + '\n';
  std::u32string runes;
  for (auto [r, n] : base::Runes(line)) runes.push_back(r);
  std::u16string u = base::ToUTF16(line);
  std::vector<int> runeAt;  // UTF-16 offset → rune index
  for (size_t i = 0; i < runes.size(); i++) {
    runeAt.push_back(static_cast<int>(i));
    if (runes[i] > 0xFFFF) runeAt.push_back(static_cast<int>(i));
  }
  runeAt.push_back(static_cast<int>(runes.size()));
  std::vector<int> theirs, ours;
  std::vector<char> theirHard, ourHard;
  icuBreaks(it, icu::UnicodeString(u.data(), static_cast<int32_t>(u.size())), theirs,
            k == kLine ? &theirHard : nullptr);
  ourBreaks(k, runes, ours, k == kLine ? &ourHard : nullptr);
  std::vector<std::pair<int, bool>> a, b;
  auto skip = [&](int pos) {
    if (k != kWord || pos == 0 || pos >= static_cast<int>(runes.size())) return false;
    return dictionaryScript(runes[static_cast<size_t>(pos - 1)]) ||
           dictionaryScript(runes[static_cast<size_t>(pos)]);
  };
  for (size_t i = 0; i < theirs.size(); i++) {
    const int pos = runeAt[static_cast<size_t>(theirs[i])];
    if (!skip(pos)) a.push_back({pos, k == kLine && theirHard[i]});
  }
  for (size_t i = 0; i < ours.size(); i++)
    if (!skip(ours[i])) b.push_back({ours[i], k == kLine && ourHard[i]});
  return a == b;
}

// A kind's text of a language: about kTextBytes of the messages on which both sides agree, a
// line each. A line feed ends every segment of each kind, so the text segments as its
// messages do.
struct Text {
  std::string utf8;
  double dropped = 0;  // the share of messages left out
};

const Text& text(Kind k, size_t s) {
  static const std::vector<Text> all = [] {
    std::vector<Text> out(4 * kSamples);
    for (size_t i = 0; i < kSamples; i++) {
      const std::vector<std::string> messages = languageMessages(kLanguages[i]);
      for (int kind = kGrapheme; kind <= kLine; kind++) {
        auto it = icuIterator(static_cast<Kind>(kind));
        Text& t = out[static_cast<size_t>(kind) * kSamples + i];
        size_t seen = 0, left = 0;
        for (const std::string& m : messages) {
          if (t.utf8.size() >= kTextBytes) break;
          seen++;
          if (it && !sameBoundaries(static_cast<Kind>(kind), *it, m)) {
            left++;
            continue;
          }
          t.utf8 += m;
          t.utf8 += '\n';
        }
        t.dropped = seen ? double(left) / double(seen) : 0;
      }
      Text& prose = out[kProse * kSamples + i];
      prose = out[kLine * kSamples + i];
      size_t lines = 0;
      for (char& c : prose.utf8)
        if (c == '\n' && ++lines % 32 != 0) c = ' ';
    }
    return out;
  }();
  return all[static_cast<size_t>(k) * kSamples + s];
}

void setBytes(benchmark::State& state, Kind k, size_t s) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text(k, s).utf8.size()));
  state.counters["dropped"] = text(k, s).dropped;
}

void BM_Vexo(benchmark::State& state, Kind k, size_t s) {
  const std::string& utf8 = text(k, s).utf8;
  std::vector<char32_t> runes;
  std::vector<int> ints;
  std::vector<segment::Break> breaks;
  for (auto _ : state) {
    runes.clear();
    base::AppendRunes(utf8, runes);
    if (k == kGrapheme) {
      segment::Graphemes(runes, ints);
    } else if (k == kWord) {
      segment::Words(runes, ints);
    } else {
      segment::LineBreaks(runes, breaks);
    }
    benchmark::DoNotOptimize(ints.data());
    benchmark::DoNotOptimize(breaks.data());
  }
  setBytes(state, k, s);
}

void collect(icu::BreakIterator& it, std::vector<int>& out) {
  out.clear();
  for (int32_t p = it.first(); p != icu::BreakIterator::DONE; p = it.next()) out.push_back(p);
}

// ICU over the UTF-8 bytes in place.
void BM_ICU8(benchmark::State& state, Kind k, size_t s) {
  auto it = icuIterator(k);
  if (!it) return state.SkipWithError("no ICU iterator");
  const std::string& utf8 = text(k, s).utf8;
  std::vector<int> out;
  UText ut = UTEXT_INITIALIZER;
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    utext_openUTF8(&ut, utf8.data(), static_cast<int64_t>(utf8.size()), &err);
    it->setText(&ut, err);
    collect(*it, out);
    benchmark::DoNotOptimize(out.data());
  }
  utext_close(&ut);
  setBytes(state, k, s);
}

// ICU over UTF-16 converted from the bytes into a reused buffer.
void BM_ICU16(benchmark::State& state, Kind k, size_t s) {
  auto it = icuIterator(k);
  if (!it) return state.SkipWithError("no ICU iterator");
  const std::string& utf8 = text(k, s).utf8;
  std::vector<UChar> buf(utf8.size() + 1);
  std::vector<int> out;
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(buf.data(), static_cast<int32_t>(buf.size()), &n, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &err);
    const icu::UnicodeString u(false, buf.data(), n);
    it->setText(u);
    collect(*it, out);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, k, s);
}

}  // namespace

int main(int argc, char** argv) {
  for (int k = kGrapheme; k <= kLine; k++) {
    if (!icuIterator(static_cast<Kind>(k))) {
      std::fprintf(stderr, "ICU has no break iterator of kind %d\n", k);
      return 1;
    }
    for (size_t s = 0; s < kSamples; s++) {
      if (text(static_cast<Kind>(k), s).utf8.size() < kTextBytes / 4) {
        std::fprintf(stderr, "too little catalog text for %s\n", kLanguages[s]);
        return 1;
      }
    }
  }
  constexpr const char* kinds[] = {"Grapheme", "Word", "Line", "LineProse"};
  for (int k = kGrapheme; k <= kProse; k++) {
    for (size_t s = 0; s < kSamples; s++) {
      std::string name = std::string("BM_") + kinds[k] + "/" + kLanguages[s];
      benchmark::RegisterBenchmark((name + "/Vexo").c_str(), BM_Vexo, static_cast<Kind>(k), s);
      benchmark::RegisterBenchmark((name + "/ICU8").c_str(), BM_ICU8, static_cast<Kind>(k), s);
      benchmark::RegisterBenchmark((name + "/ICU16").c_str(), BM_ICU16, static_cast<Kind>(k), s);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
