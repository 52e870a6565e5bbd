#include "vexo/internal/segment/segment.h"

#include "vexo/base/unicode.h"

namespace vexo::segment {

using base::GraphemeBreak;

using base::WordBreak;

void Graphemes(std::span<const char32_t> runes, std::vector<int>& out) {
  using G = GraphemeBreak;
  out.clear();
  out.push_back(0);
  const int n = static_cast<int>(runes.size());
  if (n == 0) return;
  G prev = base::GraphemeBreakOf(runes[0]);
  // 1 after a pictograph and its extenders, 2 once a joiner follows them.
  int pict = base::IsExtendedPictographic(runes[0]) ? 1 : 0;
  int ri = prev == G::RegionalIndicator ? 1 : 0;
  for (int i = 1; i < n; i++) {
    const G cur = base::GraphemeBreakOf(runes[i]);
    const bool curPict = base::IsExtendedPictographic(runes[i]);
    bool brk = true;
    if (prev == G::CR && cur == G::LF) {
      brk = false;
    } else if (prev == G::Control || prev == G::CR || prev == G::LF) {
      brk = true;
    } else if (cur == G::Control || cur == G::CR || cur == G::LF) {
      brk = true;
    } else if (prev == G::L && (cur == G::L || cur == G::V || cur == G::LV || cur == G::LVT)) {
      brk = false;
    } else if ((prev == G::LV || prev == G::V) && (cur == G::V || cur == G::T)) {
      brk = false;
    } else if ((prev == G::LVT || prev == G::T) && cur == G::T) {
      brk = false;
    } else if (cur == G::Extend || cur == G::ZWJ || cur == G::SpacingMark || prev == G::Prepend) {
      brk = false;
    } else if (prev == G::ZWJ && pict == 2 && curPict) {
      brk = false;
    } else if (prev == G::RegionalIndicator && cur == G::RegionalIndicator && ri % 2 == 1) {
      brk = false;
    }
    if (brk) out.push_back(i);
    if (curPict) {
      pict = 1;
    } else if (pict == 1 && cur == G::Extend) {
      pict = 1;
    } else if (pict == 1 && cur == G::ZWJ) {
      pict = 2;
    } else {
      pict = 0;
    }
    ri = cur == G::RegionalIndicator ? ri + 1 : 0;
    prev = cur;
  }
  out.push_back(n);
}

namespace {

using W = WordBreak;

bool ignorable(W w) { return w == W::Extend || w == W::Format || w == W::ZWJ; }
bool newline(W w) { return w == W::CR || w == W::LF || w == W::Newline; }
bool ahLetter(W w) { return w == W::ALetter || w == W::HebrewLetter; }
bool midLetterQ(W w) { return w == W::MidLetter || w == W::MidNumLet || w == W::SingleQuote; }
bool midNumQ(W w) { return w == W::MidNum || w == W::MidNumLet || w == W::SingleQuote; }

}  // namespace

void Words(std::span<const char32_t> runes, std::vector<int>& out) {
  out.clear();
  out.push_back(0);
  const int n = static_cast<int>(runes.size());
  if (n == 0) return;
  std::vector<W> wb(n);
  // eff[i]: the character that stands for the text ending at i once extenders are absorbed.
  std::vector<int> eff(n), next(n), ri(n);
  for (int i = 0; i < n; i++) {
    wb[i] = base::WordBreakOf(runes[i]);
    eff[i] = i;
    if (ignorable(wb[i]) && i > 0 && !newline(wb[eff[i - 1]])) eff[i] = eff[i - 1];
    if (eff[i] == i) {
      const int p = i > 0 ? eff[i - 1] : -1;
      ri[i] = wb[i] == W::RegionalIndicator ? (p >= 0 && wb[p] == W::RegionalIndicator ? ri[p] + 1 : 1) : 0;
    }
  }
  for (int i = n - 1, nx = n; i >= 0; i--) {
    next[i] = nx;  // first non-extender after i
    if (!ignorable(wb[i])) nx = i;
  }
  auto at = [&](int k) { return k >= 0 && k < n ? wb[k] : W::Other; };
  for (int i = 1; i < n; i++) {
    const W a = wb[i - 1], b = wb[i];
    bool brk = true;
    if (a == W::CR && b == W::LF) {
      brk = false;
    } else if (newline(a) || newline(b)) {
      brk = true;
    } else if (a == W::ZWJ && base::IsExtendedPictographic(runes[i])) {
      brk = false;
    } else if (a == W::WSegSpace && b == W::WSegSpace) {
      brk = false;
    } else if (ignorable(b)) {
      brk = false;
    } else {
      const int l = eff[i - 1];
      const W A = wb[l], Z = l > 0 ? wb[eff[l - 1]] : W::Other, B = b;
      const W C = at(next[i]);
      if (ahLetter(A) && ahLetter(B)) {
        brk = false;
      } else if (ahLetter(A) && midLetterQ(B) && ahLetter(C)) {
        brk = false;
      } else if (ahLetter(Z) && midLetterQ(A) && ahLetter(B)) {
        brk = false;
      } else if (A == W::HebrewLetter && B == W::SingleQuote) {
        brk = false;
      } else if (A == W::HebrewLetter && B == W::DoubleQuote && C == W::HebrewLetter) {
        brk = false;
      } else if (Z == W::HebrewLetter && A == W::DoubleQuote && B == W::HebrewLetter) {
        brk = false;
      } else if ((A == W::Numeric || ahLetter(A)) && (B == W::Numeric || ahLetter(B))) {
        brk = false;
      } else if (Z == W::Numeric && midNumQ(A) && B == W::Numeric) {
        brk = false;
      } else if (A == W::Numeric && midNumQ(B) && C == W::Numeric) {
        brk = false;
      } else if (A == W::Katakana && B == W::Katakana) {
        brk = false;
      } else if ((ahLetter(A) || A == W::Numeric || A == W::Katakana || A == W::ExtendNumLet) &&
                 B == W::ExtendNumLet) {
        brk = false;
      } else if (A == W::ExtendNumLet && (ahLetter(B) || B == W::Numeric || B == W::Katakana)) {
        brk = false;
      } else if (A == W::RegionalIndicator && B == W::RegionalIndicator && ri[l] % 2 == 1) {
        brk = false;
      }
    }
    if (brk) out.push_back(i);
  }
  out.push_back(n);
}

namespace {

using L = base::LineBreak;

L resolve(char32_t r) {
  switch (L c = base::LineBreakOf(r)) {
    case L::AI:
    case L::SG:
    case L::XX:
      return L::AL;
    case L::SA: {
      auto g = base::Category(r);
      return g == base::GeneralCategory::Mn || g == base::GeneralCategory::Mc ? L::CM : L::AL;
    }
    case L::CJ:
      return L::NS;
    default:
      return c;
  }
}

bool hard(L c) { return c == L::BK || c == L::CR || c == L::LF || c == L::NL; }
bool any(L c, std::initializer_list<L> set) {
  for (L s : set)
    if (c == s) return true;
  return false;
}
bool wide(char32_t r) {
  auto w = base::EastAsianWidthOf(r);
  return w == base::EastAsianWidth::F || w == base::EastAsianWidth::W ||
         w == base::EastAsianWidth::H;
}

}  // namespace

void LineBreaks(std::span<const char32_t> runes, std::vector<Break>& out) {
  out.clear();
  const int n = static_cast<int>(runes.size());
  if (n == 0) return;
  std::vector<L> cls(n), eff(n);
  // base[i]: the character whose class the text ending at i takes once combining marks are
  // attached to it; nu[i]: that text ends in a number (NU (NU|SY|IS)*); ri[i]: regional
  // indicators in a row ending there.
  std::vector<int> base(n), ri(n);
  std::vector<char> nu(n);
  for (int i = 0; i < n; i++) {
    cls[i] = resolve(runes[i]);
    base[i] = i;
    const bool mark = cls[i] == L::CM || cls[i] == L::ZWJ;
    if (mark && i > 0 && !hard(cls[base[i - 1]]) && cls[base[i - 1]] != L::SP &&
        cls[base[i - 1]] != L::ZW) {
      base[i] = base[i - 1];
    }
    if (base[i] == i) {
      eff[i] = mark ? L::AL : cls[i];
      const int p = i > 0 ? base[i - 1] : -1;
      ri[i] = eff[i] == L::RI ? (p >= 0 && eff[p] == L::RI ? ri[p] + 1 : 1) : 0;
      nu[i] = eff[i] == L::NU || (any(eff[i], {L::SY, L::IS}) && p >= 0 && nu[p]);
    }
  }
  auto entityBefore = [&](int l) { return l > 0 ? base[l - 1] : -1; };
  for (int i = 1; i < n; i++) {
    const L a = cls[i - 1];
    L b = cls[i];
    int brk = 1;  // 0 no, 1 allowed, 2 mandatory
    const int l = base[i - 1];
    const L A = eff[l];
    // The class before any spaces that end the text so far.
    int s = l;
    while (s >= 0 && eff[s] == L::SP) s = entityBefore(s);
    const L S = s >= 0 ? eff[s] : L::XX;
    if (a == L::BK) {
      brk = 2;
    } else if (a == L::CR && b == L::LF) {
      brk = 0;
    } else if (a == L::CR || a == L::LF || a == L::NL) {
      brk = 2;
    } else if (hard(b) || b == L::SP || b == L::ZW) {
      brk = 0;
    } else if (S == L::ZW) {
      brk = 1;
    } else if (a == L::ZWJ) {
      brk = 0;
    } else if ((b == L::CM || b == L::ZWJ) && base[i] != i) {
      brk = 0;
    } else {
      if (b == L::CM || b == L::ZWJ) b = L::AL;
      int nx = i + 1;
      while (nx < n && base[nx] == i) nx++;
      const L C = nx < n ? eff[nx] : L::XX;
      const int ll = entityBefore(l);
      if (A == L::WJ || b == L::WJ) {
        brk = 0;
      } else if (A == L::GL) {
        brk = 0;
      } else if (b == L::GL && !any(A, {L::SP, L::BA, L::HY})) {
        brk = 0;
      } else if (any(b, {L::CL, L::CP, L::EX, L::IS, L::SY})) {
        brk = 0;
      } else if (S == L::OP) {
        brk = 0;
      } else if (S == L::QU && b == L::OP) {
        brk = 0;
      } else if (any(S, {L::CL, L::CP}) && b == L::NS) {
        brk = 0;
      } else if (S == L::B2 && b == L::B2) {
        brk = 0;
      } else if (A == L::SP) {
        brk = 1;
      } else if (b == L::QU || A == L::QU) {
        brk = 0;
      } else if (b == L::CB || A == L::CB) {
        brk = 1;
      } else if (any(b, {L::BA, L::HY, L::NS}) || A == L::BB) {
        brk = 0;
      } else if (any(A, {L::HY, L::BA}) && ll >= 0 && eff[ll] == L::HL) {
        brk = 0;
      } else if (A == L::SY && b == L::HL) {
        brk = 0;
      } else if (b == L::IN) {
        brk = 0;
      } else if ((any(A, {L::AL, L::HL}) && b == L::NU) || (A == L::NU && any(b, {L::AL, L::HL}))) {
        brk = 0;
      } else if ((A == L::PR && any(b, {L::ID, L::EB, L::EM})) ||
                 (any(A, {L::ID, L::EB, L::EM}) && b == L::PO)) {
        brk = 0;
      } else if ((any(A, {L::PR, L::PO}) && any(b, {L::AL, L::HL})) ||
                 (any(A, {L::AL, L::HL}) && any(b, {L::PR, L::PO}))) {
        brk = 0;
      } else if (any(A, {L::PR, L::PO}) &&
                 (b == L::NU || (any(b, {L::OP, L::HY}) && C == L::NU))) {
        brk = 0;
      } else if (any(A, {L::OP, L::HY}) && b == L::NU) {
        brk = 0;
      } else if (nu[l] && any(b, {L::NU, L::SY, L::IS, L::CL, L::CP})) {
        brk = 0;
      } else if (any(b, {L::PO, L::PR}) &&
                 (nu[l] || (any(A, {L::CL, L::CP}) && ll >= 0 && nu[ll]))) {
        brk = 0;
      } else if ((A == L::JL && any(b, {L::JL, L::JV, L::H2, L::H3})) ||
                 (any(A, {L::JV, L::H2}) && any(b, {L::JV, L::JT})) ||
                 (any(A, {L::JT, L::H3}) && b == L::JT)) {
        brk = 0;
      } else if ((any(A, {L::JL, L::JV, L::JT, L::H2, L::H3}) && b == L::PO) ||
                 (A == L::PR && any(b, {L::JL, L::JV, L::JT, L::H2, L::H3}))) {
        brk = 0;
      } else if (any(A, {L::AL, L::HL}) && any(b, {L::AL, L::HL})) {
        brk = 0;
      } else if (A == L::IS && any(b, {L::AL, L::HL})) {
        brk = 0;
      } else if ((any(A, {L::AL, L::HL, L::NU}) && b == L::OP && !wide(runes[i])) ||
                 (A == L::CP && !wide(runes[l]) && any(b, {L::AL, L::HL, L::NU}))) {
        brk = 0;
      } else if (A == L::RI && b == L::RI && ri[l] % 2 == 1) {
        brk = 0;
      } else if (b == L::EM && (A == L::EB || (base::IsExtendedPictographic(runes[l]) &&
                                                base::Category(runes[l]) ==
                                                    base::GeneralCategory::Cn))) {
        brk = 0;
      }
    }
    if (brk) out.push_back({i, brk == 2});
  }
  out.push_back({n, true});
}

}  // namespace vexo::segment
