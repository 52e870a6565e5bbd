/*
 * Sizes and colours mind-map topics and keeps the per-card cache of laid-out trees up to date.
 * LayMaps compares a card's text, extra key and language with its cached entry; on a difference it
 * parses the text, applies the draft and the open pad to that tree only, and lays it out with
 * MeasureTopic as the callback. Cached or rebuilt, the layout then gives the node its box.
 */
#include "internal/mindmap/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "internal/locale/locale.h"
#include "vexo/base/strings.h"

namespace plenith::mindmap {

TopicStyle StyleAt(int64_t depth) {
  if (depth <= 0) return {20, 700, 18, 11, 3};
  if (depth == 1) return {16, 600, 13, 7, 3};
  return {14, 400, 4, 4, 0};
}

std::pair<vexo::ui::Color, vexo::ui::Color> RootColor(const vexo::ui::Theme& t) {
  using vexo::ui::RGBA;
  if (t.Dark) return {RGBA(0x3A, 0x3A, 0x3F, 255), RGBA(0x55, 0x55, 0x5C, 255)};
  return {RGBA(0xE9, 0xEA, 0xEE, 255), RGBA(0xC9, 0xCB, 0xD2, 255)};
}

vexo::ui::Color BranchColor(int64_t i) {
  using vexo::ui::RGBA;
  static constexpr std::array<vexo::ui::Color, 7> palette = {
      RGBA(0x3B, 0x82, 0xF6, 255), RGBA(0xF5, 0x9E, 0x0B, 255), RGBA(0x10, 0xB9, 0x81, 255),
      RGBA(0xEC, 0x48, 0x99, 255), RGBA(0x8B, 0x5C, 0xF6, 255), RGBA(0x14, 0xB8, 0xA6, 255),
      RGBA(0xEF, 0x44, 0x44, 255)};
  // The remainder of a negative index would be negative and turn into a huge size_t, hence the
  // guard; index 9 gives entry 2.
  return palette[i < 0 ? 0 : size_t(i % 7)];
}

double IconSize(double fontSize) { return std::round(1.15 * fontSize); }

Size TopicImage(const doc::Canvas& c, const Topic& t) {
  if (t.Image.empty()) return {};
  const doc::Asset* a = c.Asset(doc::ID(t.Image));
  if (a == nullptr || a->W <= 0 || a->H <= 0) return {};
  double aw = double(a->W), ah = double(a->H);
  // Without a chosen width a picture only shrinks: 400 × 100 becomes 200 × 50. A chosen width may
  // also enlarge it, and the height follows in proportion.
  double scale = std::min(1.0, 200 / std::max(aw, ah));
  if (t.ImageWidth > 0) scale = std::clamp(t.ImageWidth, 40.0, 800.0) / aw;
  return {std::round(aw * scale), std::round(ah * scale)};
}

std::string Placeholder(std::string_view locale, int64_t depth) {
  return locale::In(locale, depth == 0 ? DefaultRootText : std::string_view("主题"));
}

Size MeasureTopic(const MeasureContext& m, const Topic& t, int64_t depth) {
  TopicStyle st = StyleAt(depth);
  Size pic = m.Canvas ? TopicImage(*m.Canvas, t) : Size{};
  bool handwriting = t.Type == "handwriting";
  double w = 0, h = 0;
  bool blank = vexo::base::TrimSpace(t.Text).empty();
  // A blank topic is measured by its placeholder only when no picture or pad gives it a size, or
  // while it is typed into. Typing is compared by address, so it must point into the tree being
  // measured.
  if (!blank || (pic.W == 0 && !handwriting) || &t == m.Typing) {
    std::string placeholder;
    std::string_view text = t.Text;
    if (blank) text = placeholder = Placeholder(m.Locale, depth);
    auto [tw, th] = m.Text(text, st.Size, st.Weight, 240);
    w = std::ceil(tw) + 2;
    h = std::ceil(th);
    if (&t == m.Typing) w = std::max(w + st.Size, 4.5 * st.Size);
  }
  if (!t.Icon.empty()) {
    double s = IconSize(st.Size);
    h = std::max(h, s);
    w += s + 5;
  }
  if (handwriting) {
    double iw = t.HandwritingWidth > 0 ? std::clamp(t.HandwritingWidth, 80.0, 1000.0) : 260;
    // The pad keeps the proportions 260 to 140 at any width.
    double ih = 140 * iw / 260;
    w = std::max(w, iw);
    h = (h > 0 ? h + 6 : 0) + ih;
  }
  if (pic.H > 0 && h > 0) h += 6;
  // At depth 2, text 50.2 × 17 gives w = 53 and a box of 61 × 25; a 200 × 50 picture makes it 208
  // × 81.
  return {2 * st.PadX + std::max(w, pic.W) + st.Extra, h + pic.H + 2 * st.PadY + st.Extra};
}

namespace {

// The part of a card's key besides its text: the draft typed into it and the open pad.
std::string extraKey(const doc::Node& n, const MapInputs& in) {
  std::string k;
  // The leading zero byte makes the key of an empty draft differ from that of a card not being
  // edited.
  if (n.ID == in.active && in.editing) {
    k += '\0';
    k += in.draft;
  }
  if (!in.handID.empty() && n.ID == in.handID && in.handPath) {
    k += '\0';
    k += "handwriting";
    k += in.handPath->Text();
  }
  return k;
}

}  // namespace

void LayMaps(std::unordered_map<doc::ID, std::shared_ptr<const MapLayout>>& layouts,
             std::span<const std::shared_ptr<doc::Node>> nodes, std::string_view locale,
             const MapInputs& in, MeasureContext m) {
  m.Locale = locale;
  std::unordered_set<doc::ID> seen;
  for (const auto& np : nodes) {
    doc::Node& n = *np;
    if (n.Kind != doc::Kind::MindMap) continue;
    seen.insert(n.ID);
    std::string extra = extraKey(n, in);
    auto it = layouts.find(n.ID);
    const MapLayout* e = it == layouts.end() ? nullptr : it->second.get();
    if (e == nullptr || e->text != n.Text || e->extra != extra || e->locale != locale) {
      auto built = std::make_shared<MapLayout>();
      built->root = Parse(n.Text);
      if (!extra.empty() && n.ID == in.handID && in.handPath) {
        if (Topic* t = built->root->At(*in.handPath)) t->Type = "handwriting";
      }
      // m serves all cards in turn, so the pointer is cleared before and after each layout and
      // never refers to another card's tree.
      m.Typing = nullptr;
      if (n.ID == in.active && in.editing && in.sel) {
        if (Topic* t = built->root->At(*in.sel)) {
          t->Text = std::string(in.draft);
          m.Typing = t;
        }
      }
      built->l = Lay(*built->root, [&m](const Topic& t, int64_t d) { return MeasureTopic(m, t, d); });
      m.Typing = nullptr;
      built->text = n.Text;
      built->extra = std::move(extra);
      built->locale = std::string(locale);
      // The old entry may be freed by the assignment below, so e moves to the new one first; the
      // map then keeps it alive.
      e = built.get();
      layouts[n.ID] = std::move(built);
    }
    // Runs for unchanged cards too: the root's centre and the layout's full size go to the node.
    const Placed& root = e->l.Topics[0];
    n.SetLaid({root.X + root.W / 2, root.Y + root.H / 2, e->l.W, e->l.H});
  }
  std::erase_if(layouts, [&](const auto& kv) { return !seen.contains(kv.first); });
}

}  // namespace plenith::mindmap
