// What the platform engine under test cannot do, each with its reason; null where it can. The
// one place where such gaps are written down: a check that depends on one skips or branches
// with the reason, instead of being weakened for every platform.
#pragma once

namespace vexo::text {

struct engineLimits {
  // The layout cannot hit-test text positions (the engine places runs by their drawn origins).
  const char* hitTesting = nullptr;
  // The system's font fallback lacks fonts for some text (combining marks, emoji).
  const char* fallbackCoverage = nullptr;
  // A right-to-left stretch that fallback splits into several fonts keeps its runs in
  // logical order instead of reversing them.
  const char* bidiRunOrder = nullptr;
  // A word wider than the line is never broken inside.
  const char* emergencyBreaks = nullptr;
  // Sub-pixel origins draw the same image as whole-pixel ones.
  const char* subpixelPhases = nullptr;
  // Bitmap colour fonts (CBDT, sbix) give no colour images.
  const char* bitmapColorFonts = nullptr;
  // Glyphs cannot be drawn aliased (two-level coverage).
  const char* aliasedGlyphs = nullptr;
};

const engineLimits& platformLimits();

}  // namespace vexo::text
