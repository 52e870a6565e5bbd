/*
 * Runs a few small view functions through the toolkit's offscreen tester and hands back the scenes
 * they paint, as named rows for the builder's checks. ViewScenes calls frame for each row; frame
 * lays out and paints the view, lets an optional step change state and paint again, then copies
 * the scene with its atlases, so that a row no longer leans on the tester that made it. Two rows
 * go further: one edits the ops of a finished scene, one scrolls between two frames.
 */
#include "vexo/internal/gpu/testing/views.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/path.h"
#include "vexo/ui/scroll.h"

namespace vexo::gpu::testing {

namespace {

using ui::Box;
using ui::Color;
using ui::Column;
using ui::Context;
using ui::RGB;
using ui::RGBA;
using ui::Row;
using ui::Text;

void cards(Context& c) {
  Column(c).Size(320, 220).Background(RGB(243, 242, 238)).Padding(16).Gap(14).Children([&] {
    for (int i = 0; i < 3; ++i) {
      Box(c)
          .Size(float(220 + 30 * i), 48)
          .Radius(float(4 + 5 * i))
          .Background(RGB(255, 255, 255))
          .Border(1, RGB(214, 210, 200))
          .Shadow(0, float(1 + i), float(4 + 4 * i), 0, RGBA(0, 0, 0, 50))
          .Padding(8)
          .Children([&] {
            Text(c, i == 1 ? "Quarterly notes" : "Card title")
                .FontSize(14)
                .TextColor(RGB(30, 30, 30));
          });
    }
  });
}

void prose(Context& c) {
  Column(c).Size(300, 160).Background(RGB(255, 255, 255)).Padding(10).Gap(6).Children([&] {
    Text(c, "The quick brown fox jumps over the lazy dog")
        .FontSize(13)
        .TextColor(RGB(20, 20, 20));
    Text(c, "Wavy italics? No: 0123456789").FontSize(17).TextColor(RGB(180, 40, 30));
    Text(c, "Small grey caption under a heading").FontSize(10).TextColor(RGB(110, 110, 110));
    Box(c).Background(RGB(30, 60, 120)).Padding(6).Radius(6).Children([&] {
      Text(c, "Light text on a dark chip").FontSize(12).TextColor(RGB(250, 250, 250));
    });
  });
}

// Thirty rows of 22 with gaps of 2 make 718 of content in a window 176 high, which leaves 542 to
// scroll. The state is passed by address, so it has to outlive the frames that track it.
void scrolled(Context& c, ui::ScrollState& at) {
  Box(c).Size(260, 200).Background(RGB(236, 238, 242)).Padding(12).Children([&] {
    ui::Scroll(c).Size(236, 176).Radius(10).Clip().TrackScroll(&at).Children([&] {
      Column(c).Gap(2).Children([&] {
        for (int i = 0; i < 30; ++i) {
          Row(c)
              .Height(22)
              .PaddingX(8)
              .Background(i % 2 ? RGB(255, 255, 255) : RGB(246, 247, 250))
              .Children([&] { Text(c, "Row " + std::to_string(i)).FontSize(12); });
        }
      });
    });
  });
}

// n must be at least 2, since positions are divided by n - 1. Two stops run from (0, 0, 255) at 0
// to (255, 97, 0) at 1. Green steps by 97 modulo 256, so it goes 0, 97, 194, 35 and neighbouring
// stops differ clearly.
std::vector<ui::GradientStop> stops(int n) {
  std::vector<ui::GradientStop> s;
  for (int i = 0; i < n; ++i) {
    float t = float(i) / float(n - 1);
    s.push_back({RGB(uint8_t(255 * t), uint8_t(i * 97 % 256), uint8_t(255 * (1 - t))), t});
  }
  return s;
}

void gradients(Context& c) {
  Column(c).Size(300, 200).Background(RGB(255, 255, 255)).Padding(10).Gap(8).Children([&] {
    for (int n : {2, 32, 33}) {
      // Oklab mixing is on for the 32-stop box alone.
      Box(c).Size(280, 50).Radius(8).LinearGradient(
          {.Angle = 90, .Oklab = n == 32, .Stops = stops(n)});
    }
  });
}

void ink(Context& c) {
  Box(c).Size(240, 160).Background(RGB(252, 251, 247)).Draw([](ui::Painter& p, ui::Rect r) {
    std::vector<ui::Point> line;
    // Both ends are included: 41 points, with t from 0 to 1.
    for (int i = 0; i <= 40; ++i) {
      float t = float(i) / 40;
      line.push_back({r.X + 20 + 200 * t, r.Y + 60 + 30 * std::sin(t * 9)});
    }
    p.StrokePolyline(line, 3, RGB(20, 40, 160));
    ui::Path loop;
    loop.MoveTo(r.X + 40, r.Y + 120)
        .CubeTo(r.X + 80, r.Y + 60, r.X + 160, r.Y + 160, r.X + 200, r.Y + 110);
    p.StrokePath(loop, 6, RGBA(200, 30, 30, 160));
    ui::Path blob;
    blob.MoveTo(r.X + 150, r.Y + 20)
        .LineTo(r.X + 220, r.Y + 40)
        .LineTo(r.X + 170, r.Y + 80)
        .Close();
    p.FillPath(blob, RGBA(30, 160, 60, 200));
  });
}

NamedScene frame(std::string name, ui::ViewFunc view, int64_t w, int64_t h,
                 const std::function<void(ui::Tester&)>& then = {}) {
  ui::Tester t(std::move(view), w, h);
  t.Frame();
  // Runs before the scene is taken, so a frame painted here is the one that is kept.
  if (then) then(t);
  // The atlases go on being written by later frames: the scene keeps copies of its own.
  auto s = std::make_shared<scene::Scene>(t.Scene());
  // Copying the scene copies just the pointers to its atlases; a missing atlas stays null.
  auto own = [](std::shared_ptr<scene::Atlas>& a) {
    if (a) a = std::make_shared<scene::Atlas>(*a);
  };
  own(s->MaskAtlas);
  own(s->ColorAtlas);
  for (auto& page : s->MaskPages) own(page);
  return {std::move(name), std::move(s)};
}

}  // namespace

std::vector<NamedScene> ViewScenes() {
  std::vector<NamedScene> out;
  out.push_back(frame("view-cards", cards, 320, 220));
  // No element asks for continuous corners yet: the same frame with every rounded corner of
  // its fills, shadows and clips made continuous.
  {
    NamedScene smooth = frame("view-cards-continuous", cards, 320, 220);
    auto s = std::make_shared<scene::Scene>(*smooth.Scene);
    for (scene::Op& op : s->Ops) {
      // One radius above 0 is enough; an op whose radii are all 0 gets false.
      op.Continuous = std::any_of(op.Radii.begin(), op.Radii.end(), [](float r) { return r > 0; });
    }
    smooth.Scene = s;
    out.push_back(std::move(smooth));
  }
  out.push_back(frame("view-text", prose, 300, 160));
  ui::ScrollState at;
  out.push_back(frame("view-scrolled", [&at](Context& c) { scrolled(c, at); }, 260, 200,
                      [&at](ui::Tester& t) {
                        // Rows repeat every 24, so 97.5 puts rows 0 to 3 above the window and cuts
                        // 1.5 off row 4, which starts at 96. The second frame then paints the list
                        // at that fractional offset.
                        at.Y = 97.5f;
                        t.Frame();
                      }));
  out.push_back(frame("view-gradients", gradients, 300, 200));
  out.push_back(frame("view-ink", ink, 240, 160));
  return out;
}

}  // namespace vexo::gpu::testing
