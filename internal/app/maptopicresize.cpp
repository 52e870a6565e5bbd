// The selected topic's two grips, one sizing its picture and one its handwriting area, with
// their live size readout; and the full-window preview of a topic's picture, which grows out
// of the topic and shrinks back into it in 280 ms.
#include <algorithm>
#include <cmath>

#include "internal/app/app.h"
#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"
#include "vexo/ui/motion.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/widgets.h"

namespace plenith::app {

using vexo::ui::Context;
using vexo::ui::Element;
using vexo::ui::Rect;
using namespace std::chrono_literals;

namespace {

constexpr vexo::platform::Cursor kDiagonalCursor = 6;
// Both the reveal animation and the deadline for removing a closing preview use this, so the
// overlay goes just as the picture has shrunk back.
constexpr auto kPreviewTime = 280ms;

// The handwriting area's width and height.
std::pair<double, double> inkArea(const mindmap::Topic& t) {
  // A width of zero or less means none was chosen and gives 260; any other is held to 80 to 1000.
  double c = t.HandwritingWidth > 0 ? std::clamp(t.HandwritingWidth, 80.0, 1000.0) : 260;
  // The height is never stored but follows the width at 260:140, so a width of 520 gives 280.
  return {c, 140 * c / 260};
}

// The border of a topic at a depth.
double topicBorder(int64_t depth) { return depth <= 1 ? 1.5 : 0; }

}  // namespace

bool App::topicPreviewOpen() const { return maps.preview; }
bool App::topicResizing() const { return maps.resize.on; }

// ---- grips ----

void App::topicImageFrameHandle(Context& c, double z, const mindmap::Placed& p) {
  mindmap::Size s = topicImage(*p.Topic);
  if (!(s.W > 0)) return;
  // The position is in card units and gets multiplied by the zoom later, so 3 / z keeps the gap at
  // 3 screen pixels at any zoom.
  topicResizeGrip(c, "topic-image-frame-resize", "Resize image topic", maps.pictureHandle, false,
                  p.X + p.W + 3 / z, p.Y + p.H + 3 / z, s.W, s.H, z);
}

void App::topicInkHandle(Context& c, double z, const mindmap::Placed& p) {
  const mindmap::Topic& t = *p.Topic;
  if (t.Type != "handwriting") return;
  auto [w, h] = inkArea(t);
  double pic = topicImage(t).H;
  mindmap::TopicStyle st = mindmap::StyleAt(p.Depth);
  // The grip sits on the area's bottom right corner. A picture above the area pushes it down by
  // the picture's height plus a gap of 6.
  topicResizeGrip(c, "topic-ink-resize", "Resize handwriting topic", maps.inkHandle, true,
                  p.X + st.PadX + w, p.Y + st.PadY + (pic > 0 ? pic + 6 : 0) + h, w, h, z);
}

// Takes the grip's centre (x, y) in card units, relative to the card; w and hh only feed the
// readout. The press itself is handled in topicImageDown, which hit-tests the handle bound here.
void App::topicResizeGrip(Context& c, const std::string& key, const std::string& label,
                          vexo::ui::Handle& h, bool ink, double x, double y, double w, double hh,
                          double z) {
  if (currentTool != toolSelect || maps.span) return;
  const vexo::ui::Theme& t = c.Theme();
  c.Key(key);
  Element g = vexo::ui::Box(c)
                  .Absolute()
                  .Left(float(x * z - 12))
                  .Top(float(y * z - 12))
                  .Size(24, 24)
                  .Cursor(kDiagonalCursor)
                  .Bind(h)
                  .Label(locale::tr(c, label));
  // The readout belongs to the one grip being dragged, so the kind, map and topic path must all
  // match; otherwise both grips of a handwriting topic with a picture would show it.
  const topicImageResize& r = maps.resize;
  float target = r.on && r.ink == ink && r.id == maps.id && r.path == maps.sel ? 1.f : 0.f;
  float m = Still ? target : g.AnimateTo("size", target, {.Duration = 140ms, .Ease = vexo::ui::EaseOut});
  // After the release the fraction runs down over 140 ms, so the readout fades out before it stops
  // being built.
  if (!(m > 0)) return;
  // The readout keeps inside the view: left of the grip near the right edge, above it near
  // the bottom.
  editor::Box card = ed->Box(maps.id);
  doc::Camera cam = ed->Cam();
  double sx = (card.X + x + cam.X) * cam.Z, sy = (card.Y + y + cam.Y) * cam.Z;
  // With a view 1000 wide and the grip at 900, 900 + 120 passes the edge, so the readout flips to
  // 108 left of the grip's box.
  float left = sx + 120 > ed->VW ? -108 : 30;
  float top = sy + 28 > ed->VH ? -28 : 0;
  g.Children([&] {
    c.Key("size");
    Element row = vexo::ui::Row(c)
                      .Absolute()
                      .Left(left)
                      .Top(top)
                      .Height(24)
                      .Padding(0, 9)
                      .Center()
                      .Radius(12)
                      .Border(1, t.Border)
                      .Opacity(m)
                      .IgnoreInput()
                      .Label("Resize dimensions");
    chrome::glass(row, t).Children([&] {
      vexo::ui::Text(c, locale::trf(c, "%.0f × %.0f", w, hh))
          .FontSize(chrome::textSize(c, 11))
          .NoWrap()
          .TextColor(t.Text);
    });
  });
}

// Starts a drag when the press lands on a grip of the selected topic, and returns true if it took
// the press. The handwriting grip is tested first, so it wins where the two overlap.
bool App::topicImageDown(Context& c, double x, double y) {
  if (maps.id.empty() || maps.editing || maps.span || currentTool != toolSelect) return false;
  auto it = maps.layouts.find(maps.id);
  if (it == maps.layouts.end()) return false;
  const mindmap::Layout& l = it->second->l;
  int64_t i = l.Find(maps.sel);
  if (i < 0) return false;
  const mindmap::Topic& t = *l.Topics[size_t(i)].Topic;
  auto in = [&](const vexo::ui::Handle& h) {
    Rect r = h.Bounds(c);
    return r.W > 0 && r.X <= x && x <= r.X + r.W && r.Y <= y && y <= r.Y + r.H;
  };
  bool ink;
  double w, h;
  if (t.Type == "handwriting" && in(maps.inkHandle)) {
    ink = true;
    std::tie(w, h) = inkArea(t);
  } else if (topicImage(t).W > 0 && in(maps.pictureHandle)) {
    ink = false;
    mindmap::Size s = topicImage(t);
    w = s.W, h = s.H;
  } else {
    return false;
  }
  // The step has to be opened before resizeTopicImage first changes the text, so that the whole
  // drag undoes at once.
  ed->Begin();
  // Size, pointer and zoom are frozen at the press. Each move is computed from these rather than
  // from the last result, so rounding does not add up and a pointer coming back from beyond a
  // limit resumes at the right size.
  maps.resize = {.on = true, .ink = ink, .id = maps.id, .path = maps.sel, .start = {x, y},
                 .w = w, .h = h, .zoom = ed->Cam().Z};
  return true;
}

void App::resizeTopicImage(double x, double y) {
  const topicImageResize& r = maps.resize;
  doc::Node* n = ed->Node(r.id);
  // The width and zoom checks also protect the divisions below.
  if (!n || n->Kind != doc::Kind::MindMap || !(r.w > 0) || !(r.zoom > 0)) return;
  std::unique_ptr<mindmap::Topic> root = mindmap::Parse(n->Text);
  mindmap::Topic* t = root ? root->At(r.path) : nullptr;
  if (!t) return;
  double dx = (x - r.start.X) / r.zoom, dy = (y - r.start.Y) / r.zoom;
  // Projects the pointer's movement on the picture's diagonal. For 100 × 50 moved by (20, 10) at
  // zoom 1, k = (2000 + 500) / 12500 = 0.2, so the width becomes 120; movement square to the
  // diagonal changes nothing.
  double k = (dx * r.w + dy * r.h) / (r.w * r.w + r.h * r.h);
  double w = r.w * (1 + k);
  // A NaN would pass through clamp unchanged and end up in the outline's text.
  if (!std::isfinite(w)) return;
  if (r.ink) {
    t->HandwritingWidth = std::round(std::clamp(w, 80.0, 1000.0));
  } else {
    t->ImageWidth = std::round(std::clamp(w, 40.0, 800.0));
  }
  // The text is rewritten on every move, inside the step opened at the press, so the release has
  // nothing left to apply.
  n->Text = root->Markdown();
}

void App::endTopicResize() { maps.resize.on = false; }

// ---- the preview ----

Rect App::topicImageRect(const doc::ID& id, const mindmap::Placed& p) {
  // Padding by depth, with everything from depth 2 on sharing the last entry. A topic at depth 1
  // has its picture 13 + 1.5 = 14.5 card units in from its left edge.
  static constexpr double padX[] = {18, 13, 4}, padY[] = {11, 7, 4};
  size_t d = size_t(std::clamp<int64_t>(p.Depth, 0, 2));
  double b = topicBorder(p.Depth);
  mindmap::Size s = topicImage(*p.Topic);
  editor::Box card = ed->Box(id);
  doc::Camera cam = ed->Cam();
  double x = card.X + p.X + padX[d] + b, y = card.Y + p.Y + padY[d] + b;
  return {float((x + cam.X) * cam.Z), float((y + cam.Y) * cam.Z), float(s.W * cam.Z),
          float(s.H * cam.Z)};
}

// Opens only for the topic already selected; x and y are view coordinates, like the rectangle they
// are tested against.
bool App::previewTopicImage(const doc::ID& id, const mindmap::Path& path, double x, double y) {
  if (currentTool != toolSelect || maps.id != id || path != maps.sel || maps.span) return false;
  auto it = maps.layouts.find(id);
  if (it == maps.layouts.end()) return false;
  const mindmap::Layout& l = it->second->l;
  int64_t i = l.Find(path);
  if (i < 0) return false;
  const mindmap::Placed& p = l.Topics[size_t(i)];
  Rect r = topicImageRect(id, p);
  if (!(r.W > 0 && r.H > 0) || x < r.X || x > r.X + r.W || y < r.Y || y > r.Y + r.H) return false;
  // Replacing the whole motion also clears the closing state left by an earlier preview.
  maps.previewMotion = {.from = r};
  maps.previewAsset = doc::ID(p.Topic->Image);
  maps.preview = true;
  return true;
}

void App::closeTopicPicturePreview(Context& c) {
  // A second Escape or click must not move closeAt, or the closing would be prolonged.
  if (maps.previewMotion.closing) return;
  maps.previewMotion.closing = true;
  maps.previewMotion.closeAt = c.Now();
  c.AnimationFrame();
}

// While the preview shows, the canvas's own keys rest; its backdrop takes Escape.
bool App::topicPreviewKeys(Context&) { return maps.preview; }

void App::topicPicturePreview(Context& c) {
  if (!maps.preview) return;
  topicPreviewMotion& mo = maps.previewMotion;
  if (mo.closing && (Still || c.Now() - mo.closeAt >= kPreviewTime)) {
    maps.preview = false;
    handle.Focus(c);
    return;
  }
  const doc::Asset* a = ed->Doc->Asset(maps.previewAsset);
  std::shared_ptr<const vexo::ui::Bitmap> bm = a ? pictures.frame(c, *a, Still || Preview) : nullptr;
  // The asset is looked up on every build, so one that has gone simply ends the preview. Zero
  // sizes must stop here because the scale divides by them.
  if (!a || !bm || a->W <= 0 || a->H <= 0) {
    maps.preview = false;
    return;
  }
  const vexo::ui::Theme& t = c.Theme();
  double VW = ed->VW, VH = ed->VH, W = double(a->W), H = double(a->H);
  // Small pictures are enlarged too: 100 × 50 in a 1000 × 700 window gets min(9.04, 10.4) = 9.04,
  // so 904 × 452 at (48, 112). The floor of 1 keeps the scale positive in a tiny window.
  double s = std::min(std::max(VW - 96, 1.0) / W, std::max(VH - 180, 1.0) / H);
  Rect to{float((VW - W * s) / 2), float((VH - H * s) / 2 - 12), float(W * s), float(H * s)};
  vexo::ui::Overlay(c, [&] {
    c.Key("topic-image-lightbox");
    Element back = vexo::ui::Box(c).Absolute().Top(0).Left(0).Right(0).Bottom(0).Modal().Label(
        "Image preview overlay");
    // Only the first build sets the start value; doing it on each one would hold the animation at
    // 0.
    if (!mo.built) {
      if (!Still) back.Jump("reveal", 0);
      mo.built = true;
    }
    float goal = mo.closing ? 0.f : 1.f;
    float r = Still ? goal
                    : back.AnimateTo("reveal", goal,
                                     {.Duration = kPreviewTime, .Ease = vexo::ui::EaseInOut});
    // Asks for a build at the deadline, when the check at the top takes the preview down without
    // waiting for input.
    if (mo.closing) c.After(kPreviewTime - (c.Now() - mo.closeAt));
    back.Draw([r](vexo::ui::Painter& p, Rect box) {
      p.Fill(box, vexo::ui::RGBA(12, 15, 24, uint8_t(std::lround(0.32f * r * 255))));
    });
    if (back.Pressed() || back.OverlayShortcut(0, vexo::platform::Key::Escape)) {
      closeTopicPicturePreview(c);
    }
    back.Children([&] {
      // At r = 0 the picture covers the topic's own, at r = 1 it fills its final place; closing
      // runs the same path backwards.
      auto lerp = [r](float a, float b) { return a + (b - a) * r; };
      c.Key("topic-preview-image");
      // The empty click handler keeps a click on the picture from counting as one on the backdrop,
      // which would close the preview.
      vexo::ui::Image(c, bm)
          .Absolute()
          .Left(lerp(mo.from.X, to.X))
          .Top(lerp(mo.from.Y, to.Y))
          .Width(lerp(mo.from.W, to.W))
          .Height(lerp(mo.from.H, to.H))
          .Radius(12 * r)
          .Clip()
          .Opacity(0.6f + 0.4f * r)
          .Label("Topic image preview")
          .Shadow(0, 12 * r, 40 * r, 0, vexo::ui::RGBA(0, 0, 0, uint8_t(std::lround(0.18f * r * 255))))
          .OnClick([] {});
      c.Key("topic-preview-controls");
      vexo::ui::Row(c)
          .Absolute()
          .Left(16)
          .Right(16)
          .Top(float(std::min(double(to.Y + to.H) + 18, VH - 60)))
          .Justify(vexo::ui::AlignCenter)
          .Opacity(r)
          .Children([&] {
            Element bar = vexo::ui::Row(c)
                              .Height(36)
                              .Padding(3, 8)
                              .Gap(8)
                              .AlignItems(vexo::ui::AlignCenter)
                              .Radius(18)
                              .Border(1, t.Border)
                              .Label("Image preview controls");
            chrome::glass(bar, t).Children([&] {
              vexo::ui::Text(c, a->Name.empty() ? std::string("图片") : a->Name)
                  .FontSize(chrome::textSize(c, 12))
                  .FontWeight(500)
                  .TextColor(t.Text)
                  .NoWrap()
                  .Ellipsis("…")
                  .MaxWidth(float(std::clamp(VW - 260, 60.0, 260.0)));
              vexo::ui::Text(c, locale::trf(c, "%d × %d", a->W, a->H))
                  .FontSize(chrome::textSize(c, 11))
                  .TextColor(t.TextMuted);
              chrome::barDivider(c, t, true);
              // The handler holds its own copy of the context, and needs mutable because closing
              // takes it by non-const reference.
              chrome::barButton(c, t, "topic-preview-close", "x",
                                locale::tr(c, "关闭图片预览 (Esc)"), false,
                                [this, c]() mutable { closeTopicPicturePreview(c); });
            });
          });
    });
  });
}

}  // namespace plenith::app
