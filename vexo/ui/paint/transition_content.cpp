// Content transitions: the painter notices that an element's text or picture differs from what
// it painted last time, keeps the old one for the length of the transition and draws both: a
// cross-fade, or for single-line numbers a roll of the changed characters.
#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
using namespace std::chrono_literals;

namespace {

// What contentStep hands to the three draw functions. When running is false they return false
// before drawing, so r is safe to read only after that check; it is null when the painter has no
// runtime or the node no state. t is the progress from 0 (old content) to 1 (new content).
struct step {
  contentRec* r = nullptr;
  bool running = false;
  float t = 1;
};

// An animation set by the caller wins; otherwise a 350 ms spring is used.
Animation contentAnimation(const ContentTransition& c) {
  if (c.Animation) return *c.Animation;
  Animation a;
  a.Spring.Duration = 350ms;
  return a;
}

// Detects a change between two consecutive paints of the element and runs its progress.
step contentStep(Painter& p, node* n, float x, float y, Color color) {
  // Without a runtime or per-node state there is nowhere to keep the old content, so the change
  // shows at once.
  if (p.rt == nullptr || n->st == nullptr) return {};
  engine& e = *p.rt;
  uint64_t paint = e.paints;
  Time now = e.c.now;
  std::unique_ptr<contentRec>& r = n->st->crec;
  auto record = [&] {
    r->text = n->text;
    r->tl = n->tl;
    r->image = n->paint->picture;
    r->svg = n->paint->svg;
  };
  // The record has to be from this paint or the one before. With frame 5 a call in paint 6 goes
  // on, while one in paint 7 starts a fresh resting record.
  if (!r || r->frame + 1 < paint) {
    // First paint, or one was missed: whatever changed meanwhile shows at once.
    r = std::make_unique<contentRec>();
    r->frame = paint;
    record();
    r->k = channel::resting(1, now);
    return {r.get(), false, 1};
  }
  // Runs once per paint: a second call in the same paint skips detection and advancing and just
  // reads the current value.
  if (r->frame != paint) {
    r->frame = paint;
    bool changed = n->kind == kindText ? n->text != r->text
                   : (n->kind == kindImage || n->kind == kindIcon)
                       ? n->paint->picture != r->image || n->paint->svg != r->svg
                       : false;
    // An instantFrame of 0 means none is set. Resting at 1 also ends a transition that was still
    // running.
    if (changed && e.instantFrame != 0 && e.instantFrame == e.frame) {
      r->k = channel::resting(1, now);
    } else if (changed) {
      // The old values have to be saved before record() below overwrites them with the new ones.
      r->oldText = std::move(r->text);
      r->oldTL = r->tl;
      r->oldImg = r->image;
      r->oldSVG = r->svg;
      r->oldX = x, r->oldY = y;
      r->oldColor = color;
      // Captured at the change, so switching the preference halfway does not alter the style of a
      // running transition.
      r->still = e.preferences().ReduceMotion;
      // A change during a transition starts again from 0 with the latest recorded content as the
      // old one; what was fading out before is dropped.
      r->k = channel::resting(0, now);
      headFor(r->k, 1, contentAnimation(n->mo->content), now);
    }
    record();
    r->k.advance(now);
  }
  if (r->k.active()) {
    p.AnimationFrame();
    // Clamped because a spring can overshoot 1, which would make the opacity 1 - t negative.
    return {r.get(), true, std::clamp(float(r->k.value), 0.0f, 1.0f)};
  }
  // Finished or idle: the old layout and pictures are released here rather than held until the
  // next change.
  r->oldTL.reset();
  r->oldImg.reset();
  r->oldSVG.reset();
  return {r.get(), false, 1};
}

// The rune count of the first bytes of UTF-8 text.
int64_t runesIn(const std::string& s, size_t bytes) {
  // Counts bytes that do not have the form 10xxxxxx, so a two-byte letter such as é adds one.
  int64_t n = 0;
  for (size_t i = 0; i < bytes && i < s.size(); i++) n += (uint8_t(s[i]) & 0xC0) != 0x80;
  return n;
}

bool continuation(const std::string& s, size_t i) { return (uint8_t(s[i]) & 0xC0) == 0x80; }

// Puts the opacity back on every return path of the function that holds it.
struct opacityBack {
  Painter& p;
  float o;
  ~opacityBack() { p.opacity = o; }
};

// Runs fn inside a vertical band [a, b), unbounded for a line of text.
template <typename F>
void band(Painter& p, float a, float b, float y, F&& fn) {
  // Written as a negation so that a NaN edge is skipped as well as an empty band.
  if (!(a < b)) return;
  Rect saved = p.clip;
  p.pushClip({a, y - 100000, b - a, 200000}, {});
  fn();
  p.popClip();
  p.clip = saved;
}

}  // namespace

bool detail::contentText(Painter& p, node* n, float x, float y) {
  // Elements with children are left to the caller.
  if (n->first) return false;
  step s = contentStep(p, n, x, y, n->textColor);
  if (!s.running || !s.r->oldTL || !n->tl) return false;
  contentRec& r = *s.r;
  float o = p.opacity, t = s.t;
  opacityBack back{p, o};
  const text::Layout* oldL = r.oldTL.get();
  const text::Layout* newL = n->tl.get();
  // Rolling needs one line on both sides and motion allowed; wrapped text or reduced motion falls
  // through to the plain cross-fade.
  if (!(n->mo->content.Numeric && !r.still && oldL->Lines.size() == 1 &&
        newL->Lines.size() == 1)) {
    p.opacity = (1 - t) * o;
    p.textLayout(oldL, r.oldX, r.oldY, r.oldColor, n->textDeco);
    p.opacity = t * o;
    p.textLayout(newL, x, y, n->textColor, n->textDeco);
    return true;
  }
  // Rolling: the common prefix stays, the common suffix glides, the middle rolls.
  const std::string &a = r.oldText, &b = n->text;
  // Matching goes by bytes, then steps back to the start of a rune. From é (C3 A9) to è (C3 A8)
  // the first byte matches, but i returns to 0 so the letter is not split.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  while (i > 0 && i < b.size() && continuation(b, i)) i--;
  // The suffix may not reach into the prefix: from 11 to 111 the prefix takes both old digits,
  // which leaves j at 0. From 120 to 130 both i and j are 1.
  size_t j = 0;
  while (j < a.size() - i && j < b.size() - i && a[a.size() - 1 - j] == b[b.size() - 1 - j]) j++;
  while (j > 0 && j < b.size() && continuation(b, b.size() - j)) j--;
  // Caret is given rune counts, not byte offsets. oA to oB is the changed middle in the old
  // layout, nA to nB in the new one.
  float oA = oldL->Caret(runesIn(a, i)).X, oB = oldL->Caret(runesIn(a, a.size() - j)).X;
  float nA = newL->Caret(runesIn(b, i)).X, nB = newL->Caret(runesIn(b, b.size() - j)).X;
  float h = newL->Lines[0].Height;
  float g = n->mo->content.Down ? -1.0f : 1.0f;
  // At t = 0 the suffix begins at x + oB, its old place, and at t = 1 at x + nB.
  float shift = (oB - nB) * (1 - t), suffix = x + nB + shift;
  const textStyle& st = n->textDeco;
  p.opacity = o;
  if (i > 0) band(p, x - 100000, x + nA, y, [&] { p.textLayout(newL, x, y, n->textColor, st); });
  if (j > 0) {
    band(p, suffix, x + 100000, y, [&] { p.textLayout(newL, x + shift, y, n->textColor, st); });
  }
  p.opacity = (1 - t) * o;
  // With g = 1 the old middle moves up by 0.6 of the line height while the new one comes from as
  // far below. At t = 0.5 and a height of 20 they sit 6 above and 6 below the line.
  band(p, x + oA, x + oB, y,
       [&] { p.textLayout(oldL, x, y - g * 0.6f * h * t, r.oldColor, st); });
  p.opacity = t * o;
  // Clipped at the moving suffix edge, so the new middle does not run over the gliding suffix.
  band(p, x + nA, suffix, y,
       [&] { p.textLayout(newL, x, y + g * 0.6f * h * (1 - t), n->textColor, st); });
  return true;
}

// Both pictures are fitted into the current content box with the current fit, radii and grey
// setting; just the bitmap comes from the record.
bool detail::contentImage(Painter& p, node* n) {
  Rect cb = contentBox(n);
  step s = contentStep(p, n, cb.X, cb.Y, n->textColor);
  if (!s.running) return false;
  float o = p.opacity;
  opacityBack back{p, o};
  p.opacity = (1 - s.t) * o;
  p.drawBitmap(s.r->oldImg, n->paint->fit, n->paint->gray, cb, n->radii, n->paint->pixelated);
  p.opacity = s.t * o;
  p.drawBitmap(n->paint->picture, n->paint->fit, n->paint->gray, cb, n->radii, n->paint->pixelated);
  return true;
}

bool detail::contentIcon(Painter& p, node* n, float x, float y, float w, float h, Color c) {
  step s = contentStep(p, n, x, y, c);
  if (!s.running) return false;
  const contentRec& r = *s.r;
  float o = p.opacity, t = s.t;
  scene::Affine saved = p.transform;
  // Both icons change opacity and transform, so both are restored on return.
  struct back {
    Painter& p;
    float o;
    scene::Affine m;
    ~back() { p.opacity = o, p.transform = m; }
  } restore{p, o, saved};
  Rect box{x, y, w, h};
  // Scaled about the box centre, then mapped as the element is.
  auto scaled = [&](float k) {
    // Starts from the saved transform on each call, so the second icon does not inherit the scale
    // of the first.
    p.transform = saved;
    if (k == 1 || r.still) return;
    float cx = x + w / 2, cy = y + h / 2;
    p.transform = saved.Mul(scene::Translation(cx, cy).Mul(
        scene::Scaling(k, k).Mul(scene::Translation(-cx, -cy))));
  };
  // Either side can be missing: an icon set where there was none only grows in, and a removed one
  // only shrinks out.
  if (r.oldSVG) {
    scaled(1 - 0.5f * t);
    p.opacity = (1 - t) * o;
    p.drawIcon(r.oldSVG.get(), box, n->more->rotate, r.oldColor);
  }
  if (n->paint->svg) {
    scaled(0.5f + 0.5f * t);
    p.opacity = t * o;
    p.drawIcon(n->paint->svg.get(), box, n->more->rotate, c);
  }
  return true;
}

// Stores the options on the node. Animation is read when a change is noticed, Numeric and Down at
// each paint of a running text transition.
Element Element::ContentTransition(const ui::ContentTransition& t) const {
  return withNode(*this, [&](node& n) {
    n.mo.edit().content = t;
    n.mo.edit().contentSet = true;
  });
}

}  // namespace vexo::ui
