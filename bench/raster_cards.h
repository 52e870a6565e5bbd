// The card-like frame the software renderer's benchmarks draw: rounded cards with borders and
// gradient headers, and optionally eight lines of text-sized glyphs on each.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexo/internal/scene/scene.h"

namespace benchcards {

using namespace vexo;
using scene::Kind;
using scene::Op;

constexpr int glyphW = 7, glyphH = 10, glyphKinds = 16;
// The text block fits a 300 x 180 card: the last glyph ends at x 12 + 33 * 8 + 7 = 283, the last
// line at y 60 + 7 * 14 + 10 = 168.
constexpr int lines = 8, perLine = 34, advance = 8, lineGap = 14;

inline std::vector<uint8_t> glyphMask(int i) {
  std::vector<uint8_t> m(glyphW * glyphH);
  for (int y = 0; y < glyphH; ++y) {
    for (int x = 0; x < glyphW; ++x) {
      float cx = x + 0.5f - 3.5f, cy = y + 0.5f - 5.5f;
      float d = std::sqrt(cx * cx + cy * cy);
      float v = (i % 2) ? 1.4f - std::fabs(d - 2.6f) : 1.2f - std::fabs(cx - cy * 0.3f * (i % 5 - 2));
      m[size_t(y * glyphW + x)] = uint8_t(std::clamp(v, 0.0f, 1.0f) * 255);
    }
  }
  return m;
}

inline int glyphOf(int line, int k) { return (k + line) % glyphKinds; }

// The hue is a colour channel value, not an angle: it is the red at the header's left end and,
// halved, the green at its right.
struct Card {
  float x, y, w, h;
  uint8_t hue;
};

// Cards of 300 x 180 with a gap of 24, filling the frame.
inline std::vector<Card> cards(int W, int H) {
  std::vector<Card> out;
  int i = 0;
  // Only whole cards are placed: 1920 x 1080 takes 5 columns and 5 rows, and a frame under 316 x
  // 196 none. The hue wraps at 256, so card 7 gets 259 - 256 = 3.
  for (float y = 16; y + 180 <= H; y += 204) {
    for (float x = 16; x + 300 <= W; x += 324, ++i) out.push_back({x, y, 300, 180, uint8_t(i * 37)});
  }
  return out;
}

// Consecutive cards whose colours differ between the two frames: about a tenth of the area.
inline std::vector<Card> damaged(const std::vector<Card>& cs, int W, int H) {
  std::vector<Card> out = cs;
  double want = 0.1 * W * H, got = 0;
  // Starts a third of the way in and stops once the area is reached. At 1920 x 1080 that is
  // 207,360 pixels at 302 x 182 a card, so cards 8 to 11 change.
  for (size_t i = out.size() / 3; i < out.size() && got < want; ++i) {
    out[i].hue = uint8_t(out[i].hue + 91);
    got += (out[i].w + 2) * (out[i].h + 2);
  }
  return out;
}

inline std::shared_ptr<scene::Atlas> makeAtlas() {
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 256));
  for (int i = 0; i < glyphKinds; ++i) {
    auto m = glyphMask(i);
    // One spare column separates neighbours; the spacing must match the U that vexoScene computes.
    a->Put(i * (glyphW + 1), 0, glyphW, glyphH, m, glyphW);
  }
  return a;
}

inline std::shared_ptr<scene::Scene> vexoScene(int W, int H, const std::vector<Card>& cs,
                                        const std::shared_ptr<scene::Atlas>& atlas, bool text) {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(W, H, {236, 238, 242, 255});
  s->MaskAtlas = atlas;
  // Sizes, colours and paint order are repeated in cairoBand, whose pixels are compared with this
  // scene's, so change both together.
  for (const Card& c : cs) {
    Op card;
    card.Rect = {c.x, c.y, c.w, c.h};
    card.Radii = {12, 12, 12, 12};
    card.Color = {255, 255, uint8_t(250 + c.hue % 6), 255};
    card.Border = {1, 1, 1, 1};
    card.BorderColor = {200, 204, 210, 255};
    s->Ops.push_back(card);
    Op head;
    head.Rect = {c.x + 10, c.y + 10, c.w - 20, 40};
    head.Radii = {8, 8, 8, 8};
    head.Paint = scene::Paint::Linear;
    head.Color = {c.hue, 120, 220, 255};
    head.Color2 = {40, uint8_t(c.hue / 2), 160, 255};
    head.Gradient = {head.Rect.X, 0, head.Rect.X + head.Rect.W, 0};
    s->Ops.push_back(head);
    if (!text) continue;
    Op run;
    run.Kind = Kind::GlyphRun;
    // Glyphs of all cards share one array; a run covers [Start, End), 272 per card, so the second
    // card's is [272, 544).
    run.Start = int32_t(s->Glyphs.size());
    for (int line = 0; line < lines; ++line) {
      for (int k = 0; k < perLine; ++k) {
        scene::Glyph g;
        g.X = c.x + 12 + k * advance;
        g.Y = c.y + 60 + line * lineGap;
        g.U = uint16_t(glyphOf(line, k) * (glyphW + 1));
        g.UW = glyphW;
        g.VH = glyphH;
        g.Color = {30, 34, 40, 255};
        s->Glyphs.push_back(g);
      }
    }
    run.End = int32_t(s->Glyphs.size());
    s->Ops.push_back(run);
  }
  return s;
}

}  // namespace benchcards
