/*
 * Converts colours between encoded and linear RGB, OKLab and OKLCh, and fits an OKLCh colour into
 * a target gamut. Map turns its input into OKLab offsets and asks toSpace for the linear RGB. If
 * that lies outside the cube, it searches for a lower chroma at the same lightness and hue,
 * measuring the error of clipping by a trip back through fromSpace. The functions keep no state
 * between calls.
 */
#include "vexo/internal/gamut/gamut.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexo::gamut {

double Decode(double x) {
  double ax = std::fabs(x);
  if (ax <= 0.04045) return x / 12.92;
  // pow of a negative base with this exponent is NaN, so the curve works on the magnitude and the
  // sign is put back.
  return std::copysign(std::pow((ax + 0.055) / 1.055, 2.4), x);
}

double Encode(double x) {
  double ax = std::fabs(x);
  if (ax <= 0.0031308) return 12.92 * x;
  return std::copysign(1.055 * std::pow(ax, 1 / 2.4) - 0.055, x);
}

Triple Oklab(double r, double g, double b) {
  // cbrt takes negative values, so linear colours outside the sRGB cube convert as well.
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Triple LinearSRGB(double L, double a, double b) {
  double l = L + 0.3963377774 * a + 0.2158037573 * b;
  double m = L - 0.1055613458 * a - 0.0638541728 * b;
  double s = L - 0.0894841775 * a - 1.2914855480 * b;
  // Cubing undoes the cube root of Oklab and keeps the sign.
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

Triple Oklch(double L, double a, double b) {
  // atan2 answers in -180 to 180, so negative angles move up by a turn: -45 becomes 315.
  double h = std::atan2(b, a) * 180 / std::numbers::pi;
  if (h < 0) h += 360;
  // A tiny negative angle plus 360 can round to exactly 360.
  if (h >= 360) h = 0;
  return {L, std::sqrt(a * a + b * b), h};
}

Triple FromOklch(double L, double C, double h) {
  double hr = h * std::numbers::pi / 180;
  return {L, C * std::cos(hr), C * std::sin(hr)};
}

Triple LinearSRGBToP3(double r, double g, double b) {
  return {0.8224621 * r + 0.177538 * g, 0.0331941 * r + 0.9668058 * g,
          0.0170827 * r + 0.0723974 * g + 0.9105199 * b};
}

Triple LinearP3ToSRGB(double r, double g, double b) {
  // Results may leave 0 to 1: pure P3 red gives about (1.225, -0.042, -0.020), a colour sRGB can't
  // show.
  return {1.2249401 * r - 0.2249404 * g, -0.0420569 * r + 1.0420571 * g,
          -0.0196376 * r - 0.0786361 * g + 1.0982735 * b};
}

namespace detail {

Triple toSpace(int space, double L, double a, double b) {
  Triple rgb = LinearSRGB(L, a, b);
  if (space == DisplayP3) return LinearSRGBToP3(rgb[0], rgb[1], rgb[2]);
  return rgb;
}

Triple fromSpace(int space, double r, double g, double b) {
  if (space == DisplayP3) {
    Triple s = LinearP3ToSRGB(r, g, b);
    return Oklab(s[0], s[1], s[2]);
  }
  return Oklab(r, g, b);
}

bool within(const Triple& rgb) {
  // The small margin absorbs rounding in the matrices; callers clip afterwards. A NaN component
  // fails the comparison and counts as outside.
  return std::all_of(rgb.begin(), rgb.end(),
                     [](double v) { return v >= -0.00001 && v <= 1.00001; });
}

Triple clip(const Triple& rgb) {
  return {std::clamp(rgb[0], 0.0, 1.0), std::clamp(rgb[1], 0.0, 1.0),
          std::clamp(rgb[2], 0.0, 1.0)};
}

}  // namespace detail

Triple Map(int space, double L, double C, double h) {
  using namespace detail;
  constexpr double jnd = 0.02;
  constexpr double epsilon = 0.0001;
  if (L >= 1) return {1, 1, 1};
  if (L <= 0 || std::isnan(L)) return {0, 0, 0};
  // NaN is tested first because std::max and std::min don't reliably filter it.
  C = std::isnan(C) ? 0 : std::min(std::max(C, 0.0), 1.0);
  if (!std::isfinite(h)) h = 0;
  double hr = std::numbers::pi * h / 180;
  double ch = std::cos(hr), sh = std::sin(hr);

  // deltaE leaves its clipped candidate here, and the returns below hand out whatever the latest
  // call stored.
  Triple clipped;
  // The distance in OKLab between a candidate and its clipped version, at lightness L.
  auto deltaE = [&](double a, double b) {
    clipped = clip(toSpace(space, L, a, b));
    Triple lab = fromSpace(space, clipped[0], clipped[1], clipped[2]);
    double dl = lab[0] - L, da = lab[1] - a, db = lab[2] - b;
    return std::sqrt(dl * dl + da * da + db * db);
  };

  Triple rgb = toSpace(space, L, C * ch, C * sh);
  if (within(rgb)) return clip(rgb);
  if (deltaE(C * ch, C * sh) < jnd) return clipped;

  double lo = 0, hi = C;
  bool loInGamut = true;
  // Halves the chroma interval, which is at most 1 wide, so it ends within 14 steps.
  while (hi - lo > epsilon) {
    double m = (lo + hi) / 2;
    double a = m * ch, b = m * sh;
    // Once lo has moved to a chroma outside the gamut, larger ones are no longer tested for being
    // inside, only for their clipping error.
    if (loInGamut && within(toSpace(space, L, a, b))) {
      lo = m;
      continue;
    }
    double e = deltaE(a, b);
    if (e < jnd) {
      // Just under the noticeable difference is close enough; otherwise a higher chroma is tried.
      if (jnd - e < epsilon) return clipped;
      loInGamut = false;
      lo = m;
    } else {
      hi = m;
    }
  }
  return clipped;
}

}  // namespace vexo::gamut
