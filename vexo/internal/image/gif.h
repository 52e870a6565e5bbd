// Every frame of a GIF: the portable decoder behind animated pictures, the same in both builds.
// GIFs are outside input: the logical screen is checked against the pixel limits before any
// pixel memory is taken, every frame and the total of decoded bytes are bounded, and data that
// ends early keeps the frames decoded before it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::image {

// A palette entry: R, G, B, A.
using PaletteColor = std::array<uint8_t, 4>;

struct GIFFrame {
  int64_t X = 0, Y = 0, W = 0, H = 0;  // the frame's rectangle on the logical screen
  std::vector<uint8_t> Index;          // W × H palette indexes, rows top to bottom
  // The frame's palette: its own or the global one, its transparent entry with alpha 0.
  std::vector<PaletteColor> Palette;
  int Transparent = -1;  // the transparent index; -1: none
  int64_t Delay = 0;     // hundredths of a second
  int Disposal = 0;      // 0 or 1 keep the frame, 2 background, 3 previous
  bool Interlaced = false;
};

struct GIF {
  int64_t Width = 0, Height = 0;  // the logical screen
  std::vector<PaletteColor> Global;  // empty: none
  int Background = 0;                // index into Global
  // -1: shown once (no loop extension); 0: for ever; n: n + 1 passes.
  int64_t LoopCount = -1;
  std::vector<GIFFrame> Frames;
  bool Truncated = false;  // the data ended or broke before the trailer
};

struct GIFLimits {
  int64_t Frames = 1 << 14;
  int64_t Bytes = int64_t{1} << 28;  // decoded index bytes of all frames together
};

inline const base::Error& ErrNotGIF = base::NewSentinel("image: not a GIF");

// All frames of a GIF. Fails on a bad header, a screen over the pixel limits, or data in which
// no frame could be decoded.
base::Result<GIF> DecodeGIF(std::string_view b, const GIFLimits& limits = {});

}  // namespace vexo::image
