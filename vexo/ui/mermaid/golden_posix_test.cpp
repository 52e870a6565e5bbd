// One diagram of each type drawn by the software renderer in a light and a dark look at
// scales 1 and 1.5, against committed pictures (testdata/*.png; after an intended change run
// with VEXO_UPDATE_GOLDENS=1 and look at them). Text comes from the system's fonts.
#include <cstdlib>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/api.h"
#include "vexo/ui/golden_posix_test.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/mermaid/mermaid.h"
#include "vexo/ui/theme.h"

namespace vexo::ui::mermaid {
namespace {

// Unpacks 0xRRGGBB from the top byte down. The uint8_t casts drop the higher bits, so 0x4a4a4a
// gives 74 in each channel. No alpha is passed.
vexo::mermaid::Color hexColor(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The application's two looks, written out here so the pictures do not move with them.
Theme lookOf(bool dark) {
  Theme t;
  auto set = [](Theme& t, std::array<uint32_t, 9> roles, std::array<uint32_t, 8> series) {
    // The order of these pointers gives the nine role numbers below their meaning: roles[7] lands
    // in Accent, 0xc8c8c8 in the dark look and 0x4a4a4a in the light one. Reordering one list
    // without the other still compiles but changes the pictures.
    vexo::mermaid::Color* r[] = {&t.Background, &t.Foreground, &t.Muted, &t.Line, &t.Surface,
                                 &t.AlternateSurface, &t.Border, &t.Accent, &t.Critical};
    for (size_t i = 0; i < 9; i++) *r[i] = hexColor(roles[i]);
    for (size_t i = 0; i < 8; i++) t.Series[i] = hexColor(series[i]);
  };
  if (dark) {
    set(t, {0x181818, 0xeeeeee, 0xa6a6a6, 0xa6a6a6, 0x242424, 0x333333, 0x777777, 0xc8c8c8, 0xeeeeee},
        {0xb0b0b0, 0x606060, 0x909090, 0xd0d0d0, 0x787878, 0xc0c0c0, 0xa0a0a0, 0xe0e0e0});
  } else {
    set(t, {0xf4f4f4, 0x242424, 0x666666, 0x626262, 0xfafafa, 0xe8e8e8, 0x8c8c8c, 0x4a4a4a, 0x242424},
        {0x505050, 0xa0a0a0, 0x707070, 0xc0c0c0, 0x383838, 0x888888, 0x606060, 0xb0b0b0});
  }
  return t;
}

// The name becomes the first part of the picture's file name, so renaming a sample makes the test
// look for another picture.
struct sample {
  const char* name;
  const char* source;
};
constexpr sample kSamples[] = {
    {"flowchart",
     "---\ntitle: Release\n---\nflowchart LR\n  A([Start]) --> B{Tests pass?}\n  B -->|yes| C[(Store)]\n"
     "  B -. no .-> D>Fix]\n  D ==> A\n  subgraph Ship\n    C --o E((Done))\n  end\n"},
    {"sequence",
     "sequenceDiagram\n  autonumber\n  actor U as User\n  participant S as Server\n  U->>+S: sign in\n"
     "  loop until ready\n    S-)S: warm up\n  end\n  alt ok\n    S-->>U: welcome\n  else refused\n    S--xU: denied\n"
     "  end\n  Note over U,S: a session\n  deactivate S\n"},
    {"pie", "pie showData title Fruit\n  \"Apples\" : 42\n  \"Pears\" : 21.5\n  \"Plums\" : 12\n  \"Figs\" : 6\n"},
};

TEST(DiagramGoldens, EachTypeLookAndScale) {
  for (const sample& s : kSamples) {
    // One layout serves all four pictures of a sample, because look and scale enter only at
    // painting.
    auto d = vexo::mermaid::Layout(s.source, LayoutOptionsFor(SharedFonts(), 0));
    // A failed layout ends the whole test here, so the samples after it are not drawn either.
    ASSERT_TRUE(d) << d.error().Message();
    for (bool dark : {false, true}) {
      Theme look = lookOf(dark);
      for (double scale : {1.0, 1.5}) {
        std::string file = base::SourcePath(
            fmt::format("vexo/ui/mermaid/testdata/{}-{}@{}.png", s.name, dark ? "dark" : "light", scale));
        SCOPED_TRACE(file);
        // The 16 extra units are the margin of 8 on each side that the paint offset below relies
        // on. A diagram 200.4 wide at scale 1.5 needs 300.6, which rounds up to 301 and gives a
        // picture 317 wide.
        int64_t w = int64_t(std::ceil(d->Width * scale)) + 16, h = int64_t(std::ceil(d->Height * scale)) + 16;
        RGBAImage img = Render(
            [&](Context& c) {
              Box(c).Size(float(w), float(h)).Background(ColorOf(look.Background)).Draw([&](Painter& p, Rect b) {
                Paint(p, *d, {.Look = &look, .Scale = scale}, {b.X + 8, b.Y + 8});
              });
            },
            w, h);
        testing::expectGolden(img, file);
      }
    }
  }
}

}  // namespace
}  // namespace vexo::ui::mermaid
