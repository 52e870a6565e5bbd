// Materials of glass for elements: panes that show the content behind them blurred, toned
// towards the theme and bent near their edge as by a thick lens (Glass); the content behind an
// element blurred, evenly or along a gradient mask (Blur); and the fade where scrolled content
// slides under a bar (ScrollEdge). Each draws one backdrop effect op per pane or blur level; the
// effects' CPU forms (pixels, blurPixels) are what the software renderer runs.
//
// Hostile numbers are clamped by rule, the same in every form: a clarity outside [0, 1] or NaN
// reads as the nearest bound or 0; a pane without area, a sigma that is not above 0 or not
// finite, draws nothing; a bezel never exceeds half the pane's smaller side and a corner radius
// never half its side (the normal's widened corner is capped there too); a blur of more than
// kMaxBlur target pixels is kMaxBlur; a mask whose start and end coincide switches at its middle
// over half a pixel; every division by a length or a band has a floor, so no pixel is NaN.
// An effect op's row that holds a NaN or an infinity reads as that row's neutral value in every
// form: for glass no bezel and no rim (0, 0, 0, 1), no tint, the identity tone (0, 1, 1, 1), light
// along the vertical axis; for a blur no mask, full strength, no tone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/scene/effect.h"
#include "vexo/ui/effect.h"
#include "vexo/ui/painter.h"

namespace vexo::glass {

// The largest sigma an op carries, in target pixels: past it a blur is a flat average anyway.
inline constexpr float kMaxBlur = 256;

using Style = uint8_t;
inline constexpr Style Regular = 0, Clear = 1;

// A pane of glass; the zero value is the default pane.
struct Glass : ui::MaterialBuilder {
  glass::Style Style = Regular;  // 1 is the clear style; every other value the regular one
  ui::Color Tint;                // laid over the pane; alpha 0: none
  bool Interactive = false;      // swells while its element is pressed
  float Clarity = 0;             // [0, 1]; NaN reads 0

  Glass() = default;
  Glass(glass::Style s, ui::Color tint, bool interactive, float clarity)
      : Style(s), Tint(tint), Interactive(interactive), Clarity(clarity) {}

  std::shared_ptr<ui::Material> BuildMaterial(ui::Element e) override;
  void PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) override;
  std::string String() const;
};

// An interactive pane while it is built: grow is its press animation, 0 to 1.
struct pressed : ui::Material {
  Glass pane;
  float grow = 0;
  void PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) override;
};

// The type that keys an element's press animation.
struct pressKey {
  std::string_view str() const { return "glass press"; }
  bool operator==(const pressKey&) const = default;
};

// The resolved parameters of one pane, in target pixels.
struct material {
  float blur = 0, bezel = 0, refraction = 0, low = 0, high = 0, curve = 0, saturation = 0;
  std::array<float, 4> tint{};      // straight sRGB, 0 to 1
  std::array<float, 4> wideTint{};  // the same in extended sRGB
  float rim = 0, rimWidth = 1;
  float light = 1.5707964f;  // radians: lit along the vertical axis
};

// Paints one pane of glass in painter units; nothing for a rectangle without area.
void paint(ui::Painter& p, ui::Rect r, std::array<float, 4> radii, const Glass& pane);

material paneMaterial(bool clear, bool dark, float size, float scale, float clarity);
// The effect op's five parameter rows.
std::array<std::array<float, 4>, 5> params(const material& m);
// How far the glass bends what shows through it t pixels inside its edge, as a fraction of
// the refraction: 1 at the edge, 0 from depth bezel on.
float lens(float t, float bezel);
// The outward direction at p for a pane (r, radii: top-left, top-right, bottom-right,
// bottom-left).
std::array<float, 2> normal(std::array<float, 2> p, const scene::Rect& r,
                            const std::array<float, 4>& radii);

// The glass effect's CPU form for one op.
class pixels : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp& op, std::span<const uint32_t> uniforms, const scene::Rect& rect,
             const std::array<float, 4>& radii) override;
  std::array<float, 4> Color(float x, float y, const scene::BackdropImage* backdrop) const override;
  std::array<float, 3> tone(float r, float g, float b) const;
  const material& resolved() const { return m; }

 private:
  material m;
  scene::Rect rect;
  std::array<float, 4> radii{};
  float lx = 0, ly = 1;
  std::array<float, 1025> toneTable{};
  bool toneLinear = true;
};

// ---- blur and scroll edges ----

// The content behind an element blurred by Radius (painter units); with a mask, by the alphas
// of its From (start) and To (end) as fractions of it along the mask's line.
struct Blur : ui::Material {
  float Radius = 0;
  std::optional<ui::LinearGradient> Mask;
  void PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) override;
  std::string String() const;
};

// The fade at the top (or bottom) of a scrolling area: a gradient of the background, or hard,
// a blurred tinted band with a hairline. Background alpha 0: the theme's.
struct ScrollEdge : ui::Material {
  bool Hard = false;
  bool Bottom = false;
  ui::Color Background;
  void PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) override;
  std::string String() const;
};

// One op of a blur: the sigma it adds and the band of wanted blur over which it fades in (lo
// −1: everywhere).
struct blurLevel {
  float blur = 0, lo = -1, hi = 0;
  bool operator==(const blurLevel&) const = default;
};

// The levels from a blur of a to one of b, whose sigmas add up to each band's end.
std::vector<blurLevel> blurLevels(float a, float b);
// A gradient's line over r in the manner of a CSS linear gradient: start x, y, end x, y.
std::array<float, 4> maskLine(const scene::Rect& r, const ui::LinearGradient& g);
// The part of r where the mask wants more than lo of blur, in whole pixels; none when empty.
std::optional<scene::Rect> blurWanted(const scene::Rect& r, float s, float e, float lo,
                                      const std::array<float, 4>& line);
// The ops of a blur over the target-pixel rectangle (x, y, w, h): emit gets each op's
// rectangle, sigma and rows.
using blurEmit = std::function<void(const scene::Rect&, float sigma,
                                    const std::array<std::array<float, 4>, 5>& rows)>;
void blurOps(bool square, const std::optional<ui::LinearGradient>& mask, const blurEmit& emit,
             float x, float y, float w, float h, float blur);
void paintBlur(ui::Painter& p, const std::optional<ui::LinearGradient>& mask, ui::Rect r,
               float radius, std::array<float, 4> radii);
// A gradient fill of a rectangle with four corner radii.
void fillGradient(ui::Painter& p, ui::Rect r, std::array<float, 4> radii,
                  const ui::LinearGradient& g);

// The blur effect's CPU form for one op.
class blurPixels : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp& op, std::span<const uint32_t> uniforms, const scene::Rect& rect,
             const std::array<float, 4>& radii) override;
  std::array<float, 4> Color(float x, float y, const scene::BackdropImage* backdrop) const override;
  float weight(float x, float y) const;

 private:
  std::array<float, 4> line{}, band{}, tone{}, color{};
};

// The backdrop's premultiplied colour at local (x, y), bilinear, texels clamped to its edges.
std::array<float, 4> sampleRGBA(const scene::BackdropImage& b, float x, float y);

// The package's two effect records, made once.
const std::shared_ptr<const scene::Effect>& glassEffect();
const std::shared_ptr<const scene::Effect>& blurEffect();

// The program of effect name ("glass" or "blur") as built in, compiled under Wine by
// tools/precompile-shaders/generate.sh into programs/, and the SourceSum of the complete text it
// was compiled from (both empty without it). The records carry it only where such programs are
// trusted (vexo/internal/scene/precompiled.h), else neither byte code nor digest.
struct builtProgram {
  std::string_view Code;
  std::string_view Sum;
};
builtProgram precompiled(std::string_view name);

}  // namespace vexo::glass
