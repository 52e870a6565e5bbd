// Grapheme, word and line segmentation of Latin, Arabic, Hebrew, CJK and emoji text, against
// ICU's BreakIterator on the same text in the same run. Each side gets its own input form
// ready made (runes for ours, UTF-16 for ICU) and fills a reused list of boundaries. Before
// timing, the run checks once that both sides find the same boundaries on every text.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/segment/segment.h"

namespace {

using namespace vexo;

enum Kind { kGrapheme, kWord, kLine };
enum Sample { kLatin, kArabic, kHebrew, kCJK, kEmoji, kSamples };

// One paragraph per script, repeated to about 16 KB of UTF-8 with a line feed between copies.
constexpr std::string_view kParagraphs[kSamples] = {
    "The quick brown fox jumps over the lazy dog, doesn't it? Prices rose 3.5% to $1,250.00 "
    "(from €980) on 2024-05-17; see https://example.org/a-b_c for \"details\" — naïve café "
    "façade, co-operate, well-known e-mail. ",
    "مرحبا بالعالم، هذا نص عربي طويل للاختبار. يكتب الناس بالعربية منذ قرون، والأرقام ١٢٣٤٥ "
    "تظهر أيضاً (مثل ٣٫١٤). اللُّغَةُ العَرَبِيَّةُ جميلة؛ أليس كذلك؟ ",
    "שלום עולם, זהו טקסט עברי ארוך לבדיקה. צה\"ל ו־מע\"מ הם ראשי תיבות; המחיר ₪45.90 "
    "(כולל מע\"מ). בְּרֵאשִׁית בָּרָא אֱלֹהִים. ",
    "文字のレイアウトを計測します。日本語の文章には句読点「、」や括弧（）が含まれ、"
    "カタカナとひらがなと漢字が混ざります。中文的段落也需要换行：例如“引号”和数字123。"
    "한국어 문장도 있습니다. ",
    "Emoji 😀 👍🏽 in a sentence: 👨‍👩‍👧‍👦 family, 🇩🇪🇫🇷 flags, 1️⃣ keycap, ❤️ heart, "
    "🏳️‍🌈 and 🧑🏿‍💻 at work! 🎉🎉 ",
};
constexpr const char* kNames[kSamples] = {"latin", "arabic", "hebrew", "cjk", "emoji"};

struct Text {
  std::u32string runes;
  icu::UnicodeString utf16;
  std::vector<int> runeAt;  // UTF-16 offset → rune index
};

const Text& text(Sample s) {
  static const std::vector<Text> all = [] {
    std::vector<Text> out(kSamples);
    for (int i = 0; i < kSamples; i++) {
      std::string page;
      while (page.size() < 16384) page += std::string(kParagraphs[i]) + "\n";
      Text& t = out[static_cast<size_t>(i)];
      for (auto [r, n] : base::Runes(page)) t.runes.push_back(r);
      std::u16string u = base::ToUTF16(page);
      t.utf16 = icu::UnicodeString(u.data(), static_cast<int32_t>(u.size()));
      for (size_t k = 0; k < t.runes.size(); k++) {
        t.runeAt.push_back(static_cast<int>(k));
        if (t.runes[k] > 0xFFFF) t.runeAt.push_back(static_cast<int>(k));
      }
      t.runeAt.push_back(static_cast<int>(t.runes.size()));
    }
    return out;
  }();
  return all[static_cast<size_t>(s)];
}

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

// Compares both sides once on every text; prints the first differences and returns their count.
int checkBoundaries() {
  constexpr const char* kinds[] = {"grapheme", "word", "line"};
  int bad = 0;
  for (int k = kGrapheme; k <= kLine; k++) {
    auto it = icuIterator(static_cast<Kind>(k));
    if (!it) {
      std::fprintf(stderr, "ICU has no %s iterator\n", kinds[k]);
      return 1;
    }
    for (int s = 0; s < kSamples; s++) {
      const Text& t = text(static_cast<Sample>(s));
      std::vector<int> theirs, ours;
      std::vector<char> theirHard, ourHard;
      icuBreaks(*it, t.utf16, theirs, k == kLine ? &theirHard : nullptr);
      ourBreaks(static_cast<Kind>(k), t.runes, ours, k == kLine ? &ourHard : nullptr);
      std::vector<std::pair<int, bool>> a, b;
      auto skip = [&](int pos) {
        if (k != kWord || pos == 0 || pos >= static_cast<int>(t.runes.size())) return false;
        return dictionaryScript(t.runes[static_cast<size_t>(pos - 1)]) ||
               dictionaryScript(t.runes[static_cast<size_t>(pos)]);
      };
      for (size_t i = 0; i < theirs.size(); i++) {
        const int pos = t.runeAt[static_cast<size_t>(theirs[i])];
        if (!skip(pos)) a.push_back({pos, k == kLine && theirHard[i]});
      }
      for (size_t i = 0; i < ours.size(); i++) {
        if (!skip(ours[i])) b.push_back({ours[i], k == kLine && ourHard[i]});
      }
      if (a == b) continue;
      bad++;
      size_t i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
      const int at = i < a.size() ? a[i].first : i < b.size() ? b[i].first : 0;
      std::fprintf(stderr, "%s boundaries of %s differ near rune %d (ICU %d%s, ours %d%s):", kinds[k],
                   kNames[s], at, i < a.size() ? a[i].first : -1, i < a.size() && a[i].second ? "!" : "",
                   i < b.size() ? b[i].first : -1, i < b.size() && b[i].second ? "!" : "");
      for (int j = std::max(0, at - 6); j < std::min<int>(at + 6, static_cast<int>(t.runes.size())); j++)
        std::fprintf(stderr, " %04X", static_cast<unsigned>(t.runes[static_cast<size_t>(j)]));
      std::fprintf(stderr, "\n");
    }
  }
  return bad;
}

void setBytes(benchmark::State& state, Sample s) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text(s).runes.size()));
}

void BM_Vexo(benchmark::State& state, Kind k, Sample s) {
  const std::u32string& runes = text(s).runes;
  std::vector<int> ints;
  std::vector<segment::Break> breaks;
  for (auto _ : state) {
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
  setBytes(state, s);
}

void BM_ICU(benchmark::State& state, Kind k, Sample s) {
  auto it = icuIterator(k);
  if (!it) return state.SkipWithError("no ICU iterator");
  const icu::UnicodeString& u = text(s).utf16;
  std::vector<int> out;
  for (auto _ : state) {
    icuBreaks(*it, u, out, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, s);
}

}  // namespace

int main(int argc, char** argv) {
  if (int bad = checkBoundaries()) {
    std::fprintf(stderr, "%d texts segment differently from ICU\n", bad);
    return 1;
  }
  constexpr const char* kinds[] = {"Grapheme", "Word", "Line"};
  for (int k = kGrapheme; k <= kLine; k++) {
    for (int s = 0; s < kSamples; s++) {
      std::string name = std::string("BM_") + kinds[k] + "/" + kNames[s];
      benchmark::RegisterBenchmark((name + "/Vexo").c_str(), BM_Vexo, static_cast<Kind>(k),
                                   static_cast<Sample>(s));
      benchmark::RegisterBenchmark((name + "/ICU").c_str(), BM_ICU, static_cast<Kind>(k),
                                   static_cast<Sample>(s));
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
