// Rich text in elements and painter calls: a text element made of spans keeps their joined
// text and request key in its state, so that an unchanged list costs no join and no
// encoding; painters and the Context measure and draw span lists through a small memo of
// their last requests.
#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"
#include "vexo/ui/paint/span_paint.h"

namespace vexo::ui {

using namespace detail;

namespace {

spanCache& cacheOf(const node* n) {
  std::unique_ptr<spanCache>& c = n->st->spans;
  if (!c) c = std::make_unique<spanCache>();
  return *c;
}

}  // namespace

Element RichText(Context& c, std::vector<Span> spans) {
  if (!c.Valid()) return {};
  engine& e = *c.runtime();
  ++e.building;
  node* n = e.c.newElement(kindText);
  n->text.assign(cacheOf(n).join(spans));
  n->spans = std::move(spans);
  e.building = std::max(0, e.building - 1);
  return wrapElement(n);
}

const std::string& detail::textSpans(const node* n) {
  static const std::string none;
  if (n->kind == kindText && n->first && !n->inl->merged && n->st) {
    // The inline children's runs join the element's own, once per pass.
    const_cast<node*>(n)->spans = inlineSpans(n);
    const_cast<node*>(n)->inl.edit().merged = true;
    n->spansKey = nullptr;
  }
  if (n->spans.empty()) return none;
  if (n->spansKey) return *n->spansKey;
  spanCache& c = cacheOf(n);
  c.update(n->spans);
  n->spansKey = &c.key;
  return c.key;
}

bool detail::paintSpans(const node* n, spanPaint& out) {
  if (n->spans.empty()) return false;
  if (!n->spansKey) textSpans(n);
  spanCache& c = cacheOf(n);
  if (!c.paints) return false;
  out = {&n->spans, &c.styles};
  return true;
}

const text::Params& engine::richParams(const Theme& th, float width,
                                      const std::vector<Span>& spans) {
  // A width that is not a positive number lays the spans out on unbounded lines.
  if (!(width > 0) || !std::isfinite(width)) width = 0;
  width = std::min(width, maxLayoutSize);
  for (const measuredText& m : measured) {
    const text::Style& s = m.request.Style;
    if (m.present && m.request.Width == width && s.Family == th.Font && s.Size == th.FontSize &&
        s.Lang == lang && m.spans == spans) {
      return m.request;
    }
  }
  measuredText& m = measured[nextMeasured];
  nextMeasured = (nextMeasured + 1) % measured.size();
  m.present = true;
  m.spans = spans;
  m.request = {};
  m.request.Text = joinSpans(spans);
  m.request.Width = width;
  m.request.Style.Family = th.Font;
  m.request.Style.Size = th.FontSize;
  m.request.Style.Lang = lang;
  m.request.Spans = encodeSpans(spans);
  return m.request;
}

std::pair<float, float> Painter::RichText(float x, float y, float width,
                                          const std::vector<Span>& spans) {
  if (!rt || !rt->text) return {0, 0};
  const ui::Theme& th = Theme();
  std::shared_ptr<const text::Layout> l = rt->text->Layout(rt->richParams(th, width, spans));
  if (!l) return {0, 0};
  spanCache cache;
  cache.update(spans);
  spanPaint sp{&spans, &cache.styles};
  const spanPaint* paints = cache.paints ? &sp : nullptr;
  textStyle st;
  textBackgrounds(l.get(), x, y, st, paints);
  textForeground(l.get(), x, y, th.Text, st, paints);
  return {l->Width, l->Height};
}

std::pair<float, float> Painter::MeasureText(float width, const std::vector<Span>& spans) {
  if (!rt || !rt->text) return {0, 0};
  std::shared_ptr<const text::Layout> l = rt->text->Layout(rt->richParams(Theme(), width, spans));
  if (!l) return {0, 0};
  return {l->Width, l->Height};
}

std::pair<float, float> Context::MeasureText(float width, const std::vector<Span>& spans) const {
  if (!Valid() || !rt_->text) return {0, 0};
  std::shared_ptr<const text::Layout> l = rt_->text->Layout(rt_->richParams(Theme(), width, spans));
  if (!l) return {0, 0};
  return {l->Width, l->Height};
}

}  // namespace vexo::ui
