// Box decorations drawn both by the painter with the software renderer and by an outside
// rasteriser (tools/paint-oracle), whose pictures are committed under testdata/oracle. Plain
// data only: the tool includes this file without the rest of the tree.
#pragma once

#include <cstdint>

namespace vexo::ui::oracle {

// Layout units of every picture; drawn at scales 1 and 1.5 over opaque white.
inline constexpr int caseW = 64, caseH = 48;

inline constexpr int gradNone = 0, gradLinear = 1, gradStops = 2, gradRadial = 3;

struct paintCase {
  const char* name;
  float x, y, w, h;
  float radii[4];   // top-left, top-right, bottom-right, bottom-left
  float border[4];  // top, right, bottom, left
  uint32_t fill;    // 0xRRGGBBAA
  uint32_t borderC;
  int grad;
  float angle;                  // linear, degrees
  float cx, cy, radius;         // radial: centre fraction, radius (0: farthest corner)
  int nstops;
  uint32_t stops[40];
  float at[40];
  bool shadow;
  float sx, sy, blur, spread;
  uint32_t shadowC;
};

inline constexpr paintCase cases[] = {
    {.name = "fill-uneven-radii", .x = 4, .y = 4, .w = 56, .h = 40, .radii = {0, 6, 12, 20},
     .fill = 0xd03020ff},
    {.name = "fill-fractional", .x = 3.3f, .y = 4.6f, .w = 50.2f, .h = 30.7f,
     .radii = {5.5f, 5.5f, 5.5f, 5.5f}, .fill = 0x2060c0ff},
    {.name = "fill-translucent", .x = 8, .y = 8, .w = 40, .h = 30, .radii = {15, 15, 15, 15},
     .fill = 0x00804080},
    {.name = "border-even", .x = 4, .y = 4, .w = 56, .h = 40, .radii = {8, 8, 8, 8},
     .border = {2, 2, 2, 2}, .fill = 0xf0f0e0ff, .borderC = 0x2040a0ff},
    {.name = "border-uneven", .x = 4, .y = 4, .w = 56, .h = 40, .radii = {10, 4, 0, 16},
     .border = {1, 3, 5, 2}, .fill = 0xeeeeeeff, .borderC = 0x333333ff},
    {.name = "border-thin", .x = 3.3f, .y = 4.6f, .w = 50.2f, .h = 30.7f,
     .radii = {5.5f, 5.5f, 5.5f, 5.5f}, .border = {0.3f, 0.3f, 0.3f, 0.3f},
     .fill = 0xffffffff, .borderC = 0x000000ff},
    {.name = "border-alone", .x = 6, .y = 6, .w = 52, .h = 36, .radii = {12, 12, 12, 12},
     .border = {4, 4, 4, 4}, .fill = 0, .borderC = 0x20a060ff},
    {.name = "border-oversized-radii", .x = 6, .y = 6, .w = 52, .h = 36,
     .radii = {40, 40, 40, 40}, .border = {3, 3, 3, 3}, .fill = 0xffe0a0ff,
     .borderC = 0xa04000ff},
    {.name = "border-one-side", .x = 6, .y = 6, .w = 52, .h = 36, .radii = {6, 6, 6, 6},
     .border = {0, 0, 6, 0}, .fill = 0xe0e0ffff, .borderC = 0x4040c0ff},
    {.name = "linear-90", .x = 4, .y = 4, .w = 56, .h = 40, .fill = 0xff0000ff,
     .borderC = 0x0000ffff, .grad = gradLinear, .angle = 90},
    {.name = "linear-33-rounded", .x = 4, .y = 4, .w = 56, .h = 40, .radii = {10, 10, 10, 10},
     .fill = 0x20c020ff, .borderC = 0xc0c020ff, .grad = gradLinear, .angle = 33},
    {.name = "linear-3-stops", .x = 4, .y = 4, .w = 56, .h = 40, .grad = gradStops,
     .angle = 200, .nstops = 3, .stops = {0x000000ff, 0xffffffff, 0x3050d0ff},
     .at = {0, 0.3f, 1}},
    {.name = "linear-32-stops", .x = 2, .y = 2, .w = 60, .h = 44, .grad = gradStops,
     .angle = 90, .nstops = 32,
     .stops = {0x000000ff, 0xffffffff, 0x000000ff, 0xffffffff, 0x000000ff, 0xffffffff,
               0x000000ff, 0xffffffff, 0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xff0000ff,
               0x00ff00ff, 0x0000ffff, 0xff0000ff, 0x00ff00ff, 0x0000ffff, 0x808080ff,
               0x808080ff, 0xffff00ff, 0x00ffffff, 0xff00ffff, 0xffff00ff, 0x00ffffff,
               0xff00ffff, 0x000000ff, 0xffffffff, 0x000000ff, 0xffffffff, 0x000000ff,
               0xffffffff, 0x000000ff},
     .at = {0.00f, 0.03f, 0.06f, 0.09f, 0.12f, 0.15f, 0.18f, 0.21f, 0.25f, 0.28f, 0.31f,
            0.34f, 0.37f, 0.40f, 0.43f, 0.46f, 0.50f, 0.53f, 0.56f, 0.59f, 0.62f, 0.65f,
            0.68f, 0.71f, 0.75f, 0.78f, 0.81f, 0.84f, 0.87f, 0.90f, 0.95f, 1.00f}},
    // Eight stops past the cap are dropped, and one going back is held at its predecessor.
    {.name = "linear-40-stops", .x = 2, .y = 2, .w = 60, .h = 44, .grad = gradStops,
     .angle = 0, .nstops = 40,
     .stops = {0x102030ff, 0x203040ff, 0x304050ff, 0x405060ff, 0x506070ff, 0x607080ff,
               0x708090ff, 0x8090a0ff, 0x90a0b0ff, 0xa0b0c0ff, 0xb0c0d0ff, 0xc0d0e0ff,
               0xd0e0f0ff, 0xe0f0ffff, 0xf0ffffff, 0xffffffff, 0xff0000ff, 0xee1100ff,
               0xdd2200ff, 0xcc3300ff, 0xbb4400ff, 0xaa5500ff, 0x996600ff, 0x887700ff,
               0x778800ff, 0x669900ff, 0x55aa00ff, 0x44bb00ff, 0x33cc00ff, 0x22dd00ff,
               0x11ee00ff, 0x00ff00ff, 0x0000ffff, 0x0000ffff, 0x0000ffff, 0x0000ffff,
               0x0000ffff, 0x0000ffff, 0x0000ffff, 0x0000ffff},
     .at = {0.00f, 0.02f, 0.04f, 0.06f, 0.08f, 0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f,
            0.22f, 0.24f, 0.26f, 0.28f, 0.30f, 0.32f, 0.34f, 0.36f, 0.38f, 0.40f, 0.42f,
            0.44f, 0.46f, 0.48f, 0.50f, 0.45f, 0.54f, 0.56f, 0.58f, 0.60f, 0.62f, 0.64f,
            0.66f, 0.68f, 0.70f, 0.72f, 0.74f, 0.76f, 1.00f}},
    {.name = "radial-farthest", .x = 4, .y = 4, .w = 56, .h = 40, .grad = gradRadial,
     .nstops = 4, .stops = {0xffffffff, 0xff8000ff, 0x800080ff, 0x000040ff},
     .at = {0, 0.2f, 0.7f, 1}},
    {.name = "radial-offcentre", .x = 4, .y = 4, .w = 56, .h = 40, .radii = {8, 8, 8, 8},
     .grad = gradRadial, .cx = 0.25f, .cy = 0.75f, .radius = 20, .nstops = 2,
     .stops = {0x00a0ffff, 0x202020ff}, .at = {0, 1}},
    {.name = "shadow", .x = 12, .y = 10, .w = 36, .h = 22, .radii = {6, 6, 6, 6},
     .fill = 0xffffffff, .shadow = true, .sx = 2, .sy = 4, .blur = 8, .spread = 1,
     .shadowC = 0x00000080},
    {.name = "shadow-sharp-spread", .x = 14, .y = 12, .w = 34, .h = 22,
     .radii = {4, 10, 4, 10}, .fill = 0xe0f0ffff, .shadow = true, .sx = -3, .sy = 3,
     .spread = 3, .shadowC = 0x802000c0},
    {.name = "shadow-negative-spread", .x = 12, .y = 8, .w = 40, .h = 26,
     .radii = {4, 4, 4, 4}, .fill = 0xffffffff, .shadow = true, .sy = 6, .blur = 6,
     .spread = -4, .shadowC = 0x000000a0},
};

}  // namespace vexo::ui::oracle
