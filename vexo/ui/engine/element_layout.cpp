// The layout half of the element API: setters store into the pass's node and nothing is laid
// out at call time. Values from outside are made safe here: a NaN or an infinite size counts
// as not given, and the rest is cut to the largest size layout takes.
#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui {

using namespace detail;

namespace {

// Padding, gaps: never negative.
float spacing(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, maxLayoutSize) : 0; }
// Margins may be negative; +infinity is Auto.
float marginValue(float v) {
  // Auto has to be tested first: it is an infinity, and the finite test below would turn it into
  // 0. A NaN equals nothing, so it passes this line and ends as 0, as does minus infinity.
  if (v == Auto) return Auto;
  return std::isfinite(v) ? std::clamp(v, -maxLayoutSize, maxLayoutSize) : 0;
}
// The lower bound is negative because the insets come through here as well: Left(-8) stays -8.
// Widths and heights share it, so they get no floor at zero at this point.
length px(float v) {
  if (!std::isfinite(v)) return {};
  return {std::clamp(v, -maxLayoutSize, maxLayoutSize), unitPx};
}
// The number is in whole percents, 100 for all of it, as Fill stores it. Negative values pass, for
// the insets.
length percent(float p) {
  if (!std::isfinite(p)) return {};
  return {std::clamp(p, -1e6f, 1e6f), unitPercent};
}
float factor(float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1e6f) : 0; }

// Start is the left side while left to right, the right side while right to left.
int startSide(const node* n) { return (n->dir & dirRTL) ? 1 : 3; }
// Both give an index into arrays ordered top, right, bottom, left, so what comes out is 1 or 3,
// and for one node the two differ.
int endSide(const node* n) { return (n->dir & dirRTL) ? 3 : 1; }

// The edge shorthand: 1 to 4 values in top, right, bottom, left order, as in CSS.
std::array<float, 4> edges(const float* v, size_t n, float (*clean)(float)) {
  // The values 4, 8 give 4, 8, 4, 8; with three, the left side copies the right. Every value is
  // cleaned by itself, so one NaN zeroes just the sides it stands for.
  switch (n) {
    case 1: return {clean(v[0]), clean(v[0]), clean(v[0]), clean(v[0])};
    case 2: return {clean(v[0]), clean(v[1]), clean(v[0]), clean(v[1])};
    case 3: return {clean(v[0]), clean(v[1]), clean(v[2]), clean(v[1])};
    case 4: return {clean(v[0]), clean(v[1]), clean(v[2]), clean(v[3])};
    // A count of zero or above four gives four zeros, and the callers store them: such a call
    // wipes the earlier edges instead of leaving them.
    default: return {0, 0, 0, 0};
  }
}

// The facade: resolve, apply, hand back the handle (the zero Element when unresolved).
// A handle that resolves is its element's own, so it is handed back as it came.
template <typename F>
Element with(const Element& el, F&& f) {
  // The function runs before this returns and is not kept, which is why the callers' lambdas may
  // capture their arguments by reference.
  node* n = resolveElement(el);
  if (n == nullptr) return {};
  f(*n);
  return el;
}

// The field a template argument, so that the words it marks are known where it is set.
template <length layoutStyle::*field>
Element setLength(const Element& el, length l) {
  // A default length made from a bad value is stored too, so Width(NaN) after Width(50) takes the
  // 50 away.
  return with(el, [&](node& n) { n.editLs(field) = l; });
}

}  // namespace

void node::setRow() {
  editLs(&layoutStyle::row) = true;
  // Left unmarked while blank, so that the layout hash reads one word less.
  if (style.grid) editLs(&layoutStyle::grid) = false;
  // A row centres its children across unless an alignment is already there. AlignItems therefore
  // wins whether it is called before Row or after it, except that AlignAuto set before counts as
  // nothing set.
  if (style.align == AlignAuto) editLs(&layoutStyle::align) = AlignCenter;
}

void node::setGrow(float f) {
  editLs(&layoutStyle::grow) = factor(f);
  // Starting from a zero basis lets the factors share out the space without regard to content
  // size, as flex: 1 does in CSS. A basis set earlier is kept. The factor is not looked at, so
  // Grow(0) sets the zero basis too.
  if (style.basis.u == unitAuto) editLs(&layoutStyle::basis) = {0, unitPercent};
}

namespace {

// Exchanges left and right of every pair of edges with a side set as start or end.
template <typename T>
void swapSides(node& n, std::array<T, 4> layoutStyle::*field) {
  // One marked side is enough to exchange both. PaddingStart(10) while left to right gives 0, 0,
  // 0, 10, and the swap makes it 0, 10, 0, 0.
  auto& e = n.editLs(field);
  std::swap(e[1], e[3]);
}
// Two neighbouring bits belong to one property, start the lower and end the upper, so these masks
// must stay the sums of the marks the setters use. The marks are left alone: a start side is still
// the start after the swap, and a second change of direction swaps it back.
void swapLogical(node& n) {
  uint8_t l = n.ls().logical;
  if (l & 0x03) swapSides(n, &layoutStyle::pad);
  if (l & 0x0C) swapSides(n, &layoutStyle::margin);
  if (l & 0x30) swapSides(n, &layoutStyle::border);
  if (l & 0xC0) swapSides(n, &layoutStyle::inset);
}

}  // namespace

// own tells a direction set on the element itself from one handed down. The stored sides are
// physical, so a turn has to mirror those already set; the Start and End setters can then be
// called before or after Direction.
void node::setDir(bool rtl, bool own) {
  unsealLayout(this);  // it may change the children's edges too
  uint8_t old = dir;
  dir = uint8_t((rtl ? dirRTL : 0) | (own ? dirOwn : 0));
  // The own bit is stored by now even when the direction stays the same. Going on without a real
  // turn would mirror edges that are already right.
  if ((old & dirRTL) == (dir & dirRTL)) return;
  swapLogical(*this);
  for (node* ch = first; ch; ch = ch->next) {
    // A child with its own direction is passed over together with everything below it. The others
    // get false for own, so a later change above still reaches them.
    if (!(ch->dir & dirOwn)) ch->setDir(rtl, false);
  }
}

// The views point at string literals, so they stay valid for the life of the program. Any value
// but RightToLeft reads as ltr.
std::string_view DirectionString(Direction d) { return d == RightToLeft ? "rtl" : "ltr"; }

Element Element::Row() const {
  return with(*this, [](node& n) { n.setRow(); });
}
// The alignment is not touched: the centring that an earlier Row filled in stays after Column.
Element Element::Column() const {
  return with(*this, [](node& n) {
    n.editLs(&layoutStyle::row) = false;
    n.editLs(&layoutStyle::grid) = false;
  });
}
Element Element::Reverse() const {
  return with(*this, [](node& n) { n.editLs(&layoutStyle::reverse) = true; });
}
Element Element::Wrap() const {
  return with(*this, [](node& n) { n.editLs(&layoutStyle::wrap) = true; });
}
Element Element::WrapReverse() const {
  return with(*this, [](node& n) {
    // Both fields are set so that the call works without Wrap. A later Wrap does not take the
    // reversal back.
    n.editLs(&layoutStyle::wrap) = true;
    n.editLs(&layoutStyle::wrapReverse) = true;
  });
}
Element Element::Justify(Align a) const {
  return with(*this, [a](node& n) { n.editLs(&layoutStyle::justify) = a; });
}
Element Element::AlignItems(Align a) const {
  return with(*this, [a](node& n) { n.editLs(&layoutStyle::align) = a; });
}
Element Element::AlignSelf(Align a) const {
  return with(*this, [a](node& n) { n.editLs(&layoutStyle::self) = a; });
}
Element Element::AlignContent(Align a) const {
  return with(*this, [a](node& n) { n.editLs(&layoutStyle::alignContent) = a; });
}
Element Element::Center() const {
  return with(*this, [](node& n) {
    n.editLs(&layoutStyle::justify) = AlignCenter;
    n.editLs(&layoutStyle::align) = AlignCenter;
  });
}

Element Element::Direction(ui::Direction d) const {
  // Passing true for own keeps a later change on the parent from overriding this element.
  return with(*this, [d](node& n) { n.setDir(d == RightToLeft, true); });
}

Element Element::Gap(float v) const {
  return with(*this, [v](node& n) {
    n.editLs(&layoutStyle::gapX) = spacing(v);
    n.editLs(&layoutStyle::gapY) = spacing(v);
  });
}
Element Element::GapX(float v) const {
  return with(*this, [v](node& n) { n.editLs(&layoutStyle::gapX) = spacing(v); });
}
Element Element::GapY(float v) const {
  return with(*this, [v](node& n) { n.editLs(&layoutStyle::gapY) = spacing(v); });
}

namespace {

// Padding and margin share their four-sided setters: the field, how a value is made safe, and
// the logical marks of the start and end sides.
struct sides {
  // A member pointer, so one set of setters can write padding, margin and border alike.
  std::array<float, 4> layoutStyle::*field;
  float (*clean)(float);
  // Single bits of layoutStyle::logical. They must not overlap between properties, nor with the
  // 0x40 and 0x80 of the insets.
  uint8_t start, end;
};
// The cleaning function is the real difference: spacing turns a negative value or Auto into 0,
// while marginValue lets both through. A changed mark needs the same change in swapLogical's
// masks.
constexpr sides paddingSides{&layoutStyle::pad, spacing, 0x01, 0x02};
constexpr sides marginSides{&layoutStyle::margin, marginValue, 0x04, 0x08};
constexpr sides borderSides{&layoutStyle::border, spacing, 0x10, 0x20};

Element setAll(const Element& el, sides k, const float* v, size_t count) {
  return with(el, [&](node& n) {
    n.editLs(k.field) = edges(v, count, k.clean);
    // All four sides are physical now. After PaddingStart(8) the mark 0x01 is set; if it stayed, a
    // turn would exchange the left and right values given here.
    n.editLs(&layoutStyle::logical) &= uint8_t(~(k.start | k.end));
  });
}
Element setX(const Element& el, sides k, float v) {
  return with(el, [&](node& n) {
    (n.editLs(k.field))[1] = (n.editLs(k.field))[3] = k.clean(v);
    // Both sides hold one value, so a swap would change nothing; without the marks a change of
    // direction skips it.
    n.editLs(&layoutStyle::logical) &= uint8_t(~(k.start | k.end));
  });
}
// Top and bottom are the same in both directions, so the marks stay as they are.
Element setY(const Element& el, sides k, float v) {
  return with(el, [&](node& n) { (n.editLs(k.field))[0] = (n.editLs(k.field))[2] = k.clean(v); });
}
Element setSide(const Element& el, sides k, float v, bool start) {
  return with(el, [&](node& n) {
    (n.editLs(k.field))[size_t(start ? startSide(&n) : endSide(&n))] = k.clean(v);
    // The side was picked by the direction of this moment, and the mark lets setDir move it later.
    // PaddingStart(12) while right to left writes index 1; a turn to left to right brings the 12
    // to index 3.
    n.editLs(&layoutStyle::logical) |= start ? k.start : k.end;
  });
}

}  // namespace

Element Element::padding(const float* v, size_t count) const {
  return setAll(*this, paddingSides, v, count);
}
Element Element::PaddingX(float v) const { return setX(*this, paddingSides, v); }
Element Element::PaddingY(float v) const { return setY(*this, paddingSides, v); }
Element Element::PaddingStart(float v) const { return setSide(*this, paddingSides, v, true); }
Element Element::PaddingEnd(float v) const { return setSide(*this, paddingSides, v, false); }
// The values 0, Auto give 0 at top and bottom and Auto at left and right.
Element Element::margin(const float* v, size_t count) const {
  return setAll(*this, marginSides, v, count);
}
Element Element::MarginX(float v) const { return setX(*this, marginSides, v); }
Element Element::MarginY(float v) const { return setY(*this, marginSides, v); }
Element Element::MarginStart(float v) const { return setSide(*this, marginSides, v, true); }
Element Element::MarginEnd(float v) const { return setSide(*this, marginSides, v, false); }
Element Element::borderWidth(const float* v, size_t count) const {
  return setAll(*this, borderSides, v, count);
}
Element Element::BorderStartWidth(float v) const { return setSide(*this, borderSides, v, true); }
Element Element::BorderEndWidth(float v) const { return setSide(*this, borderSides, v, false); }

Element Element::Width(float v) const { return setLength<&layoutStyle::width>(*this, px(v)); }
Element Element::Height(float v) const { return setLength<&layoutStyle::height>(*this, px(v)); }
Element Element::Size(float w, float h) const {
  return with(*this, [w, h](node& n) {
    n.editLs(&layoutStyle::width) = px(w);
    n.editLs(&layoutStyle::height) = px(h);
  });
}
// Pixels and percents share one field, so the last call wins: Width(200) and then WidthPercent(50)
// leaves 50 percent.
Element Element::WidthPercent(float p) const {
  return setLength<&layoutStyle::width>(*this, percent(p));
}
Element Element::HeightPercent(float p) const {
  return setLength<&layoutStyle::height>(*this, percent(p));
}
Element Element::Fill() const {
  return with(*this, [](node& n) {
    n.editLs(&layoutStyle::width) = {100, unitPercent};
    n.editLs(&layoutStyle::height) = {100, unitPercent};
  });
}
Element Element::FillWidth() const {
  return setLength<&layoutStyle::width>(*this, length{100, unitPercent});
}
Element Element::FillHeight() const {
  return setLength<&layoutStyle::height>(*this, length{100, unitPercent});
}
Element Element::MinWidth(float v) const { return setLength<&layoutStyle::minW>(*this, px(v)); }
Element Element::MinHeight(float v) const { return setLength<&layoutStyle::minH>(*this, px(v)); }
Element Element::MaxWidth(float v) const { return setLength<&layoutStyle::maxW>(*this, px(v)); }
Element Element::MaxHeight(float v) const { return setLength<&layoutStyle::maxH>(*this, px(v)); }
Element Element::MinWidthPercent(float p) const {
  return setLength<&layoutStyle::minW>(*this, percent(p));
}
Element Element::MinHeightPercent(float p) const {
  return setLength<&layoutStyle::minH>(*this, percent(p));
}
Element Element::MaxWidthPercent(float p) const {
  return setLength<&layoutStyle::maxW>(*this, percent(p));
}
Element Element::MaxHeightPercent(float p) const {
  return setLength<&layoutStyle::maxH>(*this, percent(p));
}
Element Element::AspectRatio(float r) const {
  return with(*this, [r](node& n) {
    // Zero, negative and non-finite ratios store 0, which no accepted ratio can equal, as those
    // start at 1e-6. AspectRatio(0) thus takes an earlier ratio away.
    n.editLs(&layoutStyle::aspect) = std::isfinite(r) && r > 0 ? std::clamp(r, 1e-6f, 1e6f) : 0;
  });
}
Element Element::Grow(float f) const {
  return with(*this, [f](node& n) { n.setGrow(f); });
}
Element Element::Shrink(float f) const {
  return with(*this, [f](node& n) { n.editLs(&layoutStyle::shrink) = factor(f); });
}
// Basis(80) and Grow(1) give the same result in either order: Grow keeps a basis it finds, and
// this overwrites the zero one that Grow fills in.
Element Element::Basis(float v) const { return setLength<&layoutStyle::basis>(*this, px(v)); }
Element Element::BasisPercent(float p) const {
  return setLength<&layoutStyle::basis>(*this, percent(p));
}

Element Element::Absolute() const {
  return with(*this, [](node& n) { n.flags |= flagAbsolute; });
}

namespace {

// Right and Left clear the logical mark of the physical side they set.
void physicalInset(node& n, int side, length l) {
  n.editLs(&layoutStyle::inset)[size_t(side)] = l;
  // Left is the start side while left to right, so it clears 0x40; while right to left it is the
  // end side and clears 0x80. With neither mark left, a change of direction does not touch the
  // insets.
  bool startIsSide = startSide(&n) == side;
  n.editLs(&layoutStyle::logical) &= uint8_t(~(startIsSide ? 0x40 : 0x80));
}

// Start and End mark the side they set, so a change of direction can mirror it.
Element logicalInset(const Element& el, bool start, length l) {
  return with(el, [&](node& n) {
    n.editLs(&layoutStyle::inset)[size_t(start ? startSide(&n) : endSide(&n))] = l;
    // These are the two bits under the 0xC0 mask in swapLogical.
    n.editLs(&layoutStyle::logical) |= start ? 0x40 : 0x80;
  });
}

}  // namespace

Element Element::Top(float v) const {
  return with(*this, [v](node& n) { n.editLs(&layoutStyle::inset)[0] = px(v); });
}
Element Element::Bottom(float v) const {
  return with(*this, [v](node& n) { n.editLs(&layoutStyle::inset)[2] = px(v); });
}
Element Element::Right(float v) const {
  return with(*this, [v](node& n) { physicalInset(n, 1, px(v)); });
}
Element Element::Left(float v) const {
  return with(*this, [v](node& n) { physicalInset(n, 3, px(v)); });
}
Element Element::Start(float v) const { return logicalInset(*this, true, px(v)); }
Element Element::End(float v) const { return logicalInset(*this, false, px(v)); }
Element Element::TopPercent(float p) const {
  return with(*this, [p](node& n) { n.editLs(&layoutStyle::inset)[0] = percent(p); });
}
Element Element::BottomPercent(float p) const {
  return with(*this, [p](node& n) { n.editLs(&layoutStyle::inset)[2] = percent(p); });
}
Element Element::RightPercent(float p) const {
  return with(*this, [p](node& n) { physicalInset(n, 1, percent(p)); });
}
Element Element::LeftPercent(float p) const {
  return with(*this, [p](node& n) { physicalInset(n, 3, percent(p)); });
}
Element Element::StartPercent(float p) const { return logicalInset(*this, true, percent(p)); }
Element Element::EndPercent(float p) const { return logicalInset(*this, false, percent(p)); }

namespace {

uint8_t attachment(Anchor target, Anchor own) {
  // Packs two anchors, numbered from 0, into one byte as base 15 digits. Target 4 and own 2 give
  // 60 + 2 + 1 = 63, and 62 divides back into 4 and 2. The largest is 210 + 14 + 1 = 225, which
  // still fits, and the added 1 keeps 0 from standing for a pair. Anchors above 14 count as 14.
  return uint8_t(15 * std::min<int>(target, 14) + std::min<int>(own, 14) + 1);
}

}  // namespace

Element Element::Attach(Anchor target, Anchor own) const {
  return with(*this, [&](node& n) {
    n.flags |= flagAbsolute;
    n.attach = attachment(target, own);
  });
}
Element Element::AttachTo(Element other, Anchor target, Anchor own) const {
  return with(*this, [&](node& n) {
    // The handle is looked up just when it has the same owner as this one. When it is not found
    // nothing is changed, so the element does not even become absolute.
    node* o = other.owner == owner ? other.lookup() : nullptr;
    if (o == nullptr) return;
    n.flags |= flagAbsolute;
    n.attach = attachment(target, own);
    n.behave.edit().popover = o;
    // The popover takes its anchor's direction as it is at this call, unless it has its own. It
    // counts as handed down, so a Direction call on the popover can still replace it.
    if (!(n.dir & dirOwn)) n.setDir(o->dir & dirRTL, false);
  });
}

Element Element::Clip() const {
  return with(*this, [](node& n) { n.flags |= flagClipX | flagClipY; });
}
Element Element::ClipX() const {
  return with(*this, [](node& n) { n.flags |= flagClipX; });
}
Element Element::ClipY() const {
  return with(*this, [](node& n) { n.flags |= flagClipY; });
}
Element Element::Hidden(bool b) const {
  // This one can be taken back with false; Invisible just sets its flag.
  return with(*this, [b](node& n) { n.hidden = b; });
}
Element Element::Invisible() const {
  return with(*this, [](node& n) { n.flags |= flagInvisible; });
}

Element Element::Scrollbars(bool show) const {
  return with(*this, [show](node& n) { n.behave.edit().hideScrollbars = !show; });
}
Element Element::scrollbarInsets(const float* v, size_t count) const {
  return with(*this, [&](node& n) { n.behave.edit().barInset = edges(v, count, spacing); });
}
Element Element::RowWidth(float w) const {
  return with(*this, [w](node& n) {
    n.behave.edit().rowMinW = spacing(w);
    // The cleaned width is tested, so 0, a negative width or a NaN turns sideways scrolling off
    // again.
    if (n.behave->rowMinW > 0) n.flags |= flagScrollX;
    else n.flags &= ~uint32_t(flagScrollX);
  });
}
Element Element::ScrollWith(Element other) const {
  return with(*this, [&](node& n) {
    node* o = other.owner == owner ? other.lookup() : nullptr;
    // Unlike in AttachTo, a handle that is not found is stored as null, which ends an earlier
    // following.
    n.behave.edit().followX = o;
  });
}

Element Element::ScrollIntoView() const {
  return withNode(*this, [](node& n) {
    engine& e = *n.c->rt;
    // Without state or with a closed engine the request is dropped, not kept for later.
    if (n.st == nullptr || e.closed) return;
    // The request is noted by id and pass number, not by node pointer. Asking twice for one
    // element in a pass leaves one entry, while a pass with another number adds a new one.
    std::pair<uint64_t, int> ask{n.id, e.pass};
    if (std::find(e.reveal.begin(), e.reveal.end(), ask) == e.reveal.end()) e.reveal.push_back(ask);
  });
}

Element Element::TrackLines(TextLines* l) const {
  return withNode(*this, [&](node& n) {
    if (l == nullptr) return;
    // Anything but a text field with state binds null, which replaces an earlier binding. The
    // pointer is borrowed: the editor stays with the element's state.
    l->bind((n.flags & flagTextField) && n.st ? n.st->editor.get() : nullptr);
  });
}

}  // namespace vexo::ui
