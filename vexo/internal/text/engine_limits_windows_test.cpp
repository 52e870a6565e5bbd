/*
 * Tells the text tests which engine features to leave out on Windows. The set is worked out once,
 * on the first call, and shared after that. Under Wine each gap carries its reason as text;
 * elsewhere the defaults stand.
 */
#include <windows.h>

#include "vexo/internal/text/engine_limits_test.h"

namespace vexo::text {

// Windows' own DirectWrite has none of these gaps; Wine's (version 8) has these.
const engineLimits& platformLimits() {
  static const engineLimits limits = [] {
    engineLimits l;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and Windows' own does not, so a failed lookup returns
    // the limits untouched.
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return l;
    l.hitTesting = "Wine's text layouts do not implement HitTestTextPosition";
    l.fallbackCoverage =
        "Wine's system font fallback knows only a fixed list of fonts: none serves combining "
        "marks or emoji";
    l.bidiRunOrder =
        "Wine's layouts keep the runs of a right-to-left stretch in logical order when "
        "fallback splits it into several fonts";
    l.emergencyBreaks = "Wine's layouts never break inside a word wider than the line";
    l.subpixelPhases = "Wine's glyph analysis snaps glyph origins to whole pixels";
    l.bitmapColorFonts =
        "Wine translates only COLR layers: bitmap colour fonts give no colour runs";
    l.aliasedGlyphs = "Wine's aliased glyph rendering writes outside its buffers (heap damage)";
    return l;
  }();
  return limits;
}

}  // namespace vexo::text
