// The streaming reveal: per frame, how many bytes of the source are visible, paced to catch up
// with what is waiting within the catch-up time, snapped to unit ends; and the fade function
// that gives each stretch shown in one step its opacity.
#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/internal/text/words.h"
#include "vexo/ui/markdown/internal.h"

namespace vexo::ui::markdown::detail {

namespace {
using namespace std::chrono_literals;

bool isContinuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

// Returns the offset just past the first unit that ends after pos, or -1 when none is complete
// within limit. Words and characters have no end here and give -1.
int64_t unitEnd(std::string_view s, int64_t pos, int64_t limit, RevealUnit unit) {
  limit = std::min<int64_t>(limit, int64_t(s.size()));
  const std::string_view t = s.substr(0, size_t(limit));
  switch (unit) {
    case RevealLines: {
      const size_t k = t.find('\n', size_t(pos));
      return k == std::string_view::npos ? -1 : int64_t(k) + 1;
    }
    case RevealParagraphs: {
      const size_t k = t.find("\n\n", size_t(pos));
      return k == std::string_view::npos ? -1 : int64_t(k) + 2;
    }
    case RevealSentences:
      for (int64_t i = pos; i < limit; i++) {
        const std::string_view at = t.substr(size_t(i));
        if (at[0] == '\n') return i + 1;
        if (at.starts_with("\u3002") || at.starts_with("\uFF01") || at.starts_with("\uFF1F")) return i + 3;
        int64_t j = -1;
        if (at[0] == '.' || at[0] == '!' || at[0] == '?') j = i + 1;
        else if (at.starts_with("\u2026")) j = i + 3;
        if (j < 0) continue;
        while (j < limit && std::string_view("\"')]*_").find(t[size_t(j)]) != std::string_view::npos) j++;
        // A mark at the very end of the text stays undecided, since the next byte may continue it,
        // as in 3.14. In "Yes!) Next" the mark is at 3, the closer moves j to 5 and the space
        // gives 6.
        if (j < limit && (t[size_t(j)] == ' ' || t[size_t(j)] == '\n')) return j + 1;
      }
      return -1;
    default: return -1;
  }
}

int64_t snap(std::string_view s, int64_t pos, int64_t limit, RevealUnit unit) {
  limit = std::min<int64_t>(limit, int64_t(s.size()));
  int64_t p = std::min(pos, limit);
  switch (unit) {
    case RevealWords: {
      while (p > 0 && p < int64_t(s.size()) && isContinuation(s[size_t(p)])) p--;
      while (p < limit) {
        const base::DecodedRune d = base::DecodeRune(s.substr(size_t(p)));
        if (d.rune == U' ' || d.rune == U'\n') break;
        if (text::StandsAlone(d.rune)) {
          // A rune that stands alone is taken when it covers pos, but ends the word when reached
          // from earlier text. For pos 1 in a run of three-byte ideographs, p backs up to 0 and
          // becomes 3.
          if (p <= pos) p += std::max(d.size, 1);
          break;
        }
        p += std::max(d.size, 1);
      }
      p = std::min(p, limit);
      while (p < limit && (s[size_t(p)] == ' ' || s[size_t(p)] == '\n')) p++;
      break;
    }
    case RevealSentences:
    case RevealLines:
    case RevealParagraphs: {
      const int64_t e = unitEnd(s, p, limit, unit);
      // While streaming, step passes a complete unit end as limit, so the fallback to limit serves
      // the unfinished tail once the stream has ended.
      p = e < 0 ? limit : e;
      break;
    }
    default: break;
  }
  while (p < limit && isContinuation(s[size_t(p)])) p++;
  return p;
}

std::pair<int64_t, bool> revealState::step(std::chrono::nanoseconds now, std::string_view source, bool streaming,
                                           const Reveal& r) {
  const auto n = int64_t(source.size());
  // Compares just the visible prefix: an edit past shown is taken over and still paced, while one
  // inside it shows the whole text at once.
  const bool changed = n < shown || source.substr(0, size_t(shown)) != std::string_view(src).substr(0, size_t(shown));
  // Must be read before src is overwritten: text left hidden by the previous step stays paced
  // after streaming stops.
  const bool behind = revealing && shown < int64_t(src.size()) && !changed;
  same = !changed && n == int64_t(src.size()) && shown == n;
  // Only what differs is copied: a long text shown whole is not copied every frame.
  if (changed) {
    src.assign(source);
  } else if (source.size() != src.size() || src.size() != size_t(shown)) {
    src.resize(size_t(shown));
    src.append(source.substr(size_t(shown)));
  }
  if ((!streaming && !behind) || r.Unit == RevealAll || changed) {
    shown = n;
    last = now;
    revealing = streaming;
    return {n, false};
  }
  revealing = true;
  int64_t target = n;
  if (streaming && (r.Unit == RevealSentences || r.Unit == RevealLines || r.Unit == RevealParagraphs)) {
    // Moves target to the last complete unit: "One. Two" goes from 0 to 5, then unitEnd gives -1
    // and "Two" waits.
    target = shown;
    for (int64_t e; (e = unitEnd(src, target, n, r.Unit)) >= 0;) target = e;
  }
  if (target <= shown) {
    // Keeps the idle wait out of the next dt.
    last = now;
    return {shown, false};
  }
  std::chrono::nanoseconds dt = now - last;
  if (last == std::chrono::nanoseconds{0} || dt > 100ms) dt = 16ms;
  last = now;
  const std::chrono::nanoseconds catchUp = r.CatchUp > std::chrono::nanoseconds{0} ? r.CatchUp : 250ms;
  // The rate is worked out anew from what waits, so it falls with the backlog: at 250 ms, 1,000
  // bytes give 4,000 a second, and below 60 bytes the floor of 240 holds.
  const double rate = std::max(240.0, double(target - shown) / seconds(catchUp));
  carry += rate * seconds(dt);
  const auto whole = int64_t(carry);
  if (whole == 0) return {shown, true};
  carry -= double(whole);
  const int64_t p = snap(src, std::min(shown + whole, target), target, r.Unit);
  if (p > shown) {
    // The mark starts at the old end, so successive paced steps append rising offsets, which the
    // binary search in fadeAt needs.
    marks.push_back({shown, now});
    shown = p;
  }
  return {shown, shown < n};
}

fadeFunc revealState::fadeAt(std::chrono::nanoseconds now, bool reduceMotion, const Reveal& r) {
  const std::chrono::nanoseconds d = r.Fade == std::chrono::nanoseconds{0} ? 300ms : r.Fade;
  size_t old = 0;
  while (old < marks.size() && (d < std::chrono::nanoseconds{0} || now - marks[old].t >= d)) old++;
  marks.erase(marks.begin(), marks.begin() + int64_t(old));
  if (marks.empty() || d < std::chrono::nanoseconds{0} || reduceMotion) {
    // Under reduced motion this also drops marks still in their fade, so they cannot resume later.
    marks.clear();
    return nullptr;
  }
  // Copying the marks keeps the function valid when later steps change them; its opacities stay
  // fixed at this now.
  return [m = marks, now, d](int64_t off) -> float {
    // Also keeps the - 1 below from stepping before the first mark.
    if (off < m.front().at) return 1;
    const auto it = std::upper_bound(m.begin(), m.end(), off, [](int64_t o, const revealMark& k) { return o < k.at; }) - 1;
    const double t = std::clamp(seconds(now - it->t) / seconds(d), 0.0, 1.0);
    const double eased = 1 - std::pow(1 - t, 3);
    // Rounds down to sixteenths: halfway through the fade, 1 - 0.5 cubed is 0.875, or 14/16.
    return float(std::min(1.0, std::floor(eased * 16) / 16));
  };
}

}  // namespace vexo::ui::markdown::detail
