// Colour-space arithmetic for wide-gamut colours: the extended sRGB transfer function,
// linear sRGB, linear Display P3, OKLab and OKLCh, and the chroma-reducing gamut mapping
// that brings an OKLCh colour into the sRGB or Display P3 gamut. Pure functions.
#pragma once

#include <array>

namespace vexo::gamut {

// Three components: linear RGB of a space, OKLab (L, a, b) or OKLCh (L, C, h in degrees).
using Triple = std::array<double, 3>;

// Target spaces of Map; any other value behaves like SRGB.
inline constexpr int SRGB = 0;
inline constexpr int DisplayP3 = 1;

// The sRGB transfer function, odd-symmetric so that negative values mirror positive ones.
double Decode(double x);
double Encode(double x);

// OKLab from linear sRGB and back.
Triple Oklab(double r, double g, double b);
Triple LinearSRGB(double L, double a, double b);

// OKLCh from OKLab, with the hue in [0, 360); FromOklch is the reverse.
Triple Oklch(double L, double a, double b);
Triple FromOklch(double L, double C, double h);

Triple LinearSRGBToP3(double r, double g, double b);
Triple LinearP3ToSRGB(double r, double g, double b);

// The linear RGB of the target space, each component in [0, 1], nearest to the OKLCh colour
// by the chroma-reduction search with a just-noticeable difference of 0.02.
Triple Map(int space, double L, double C, double h);

namespace detail {
Triple toSpace(int space, double L, double a, double b);
Triple fromSpace(int space, double r, double g, double b);
bool within(const Triple& rgb);
Triple clip(const Triple& rgb);
}  // namespace detail

}  // namespace vexo::gamut
