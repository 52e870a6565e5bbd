/*
 * Pictures stored in a canvas are turned into sizes for layout and bitmaps for drawing. Sizes come
 * from the header or the asset's fields, without decoding pixels. For drawing, the first request
 * for an asset decodes it and stores the outcome, and later ones stamp that entry with the current
 * frame number and reuse it. Eviction goes by these stamps, so nextFrame has to be called between
 * frames, or no entry ever counts as old.
 */
#include "internal/cards/pictures.h"

#include <algorithm>
#include <span>
#include <vector>

#include "vexo/base/base64.h"
#include "vexo/ui/element.h"

namespace plenith::cards {

vexo::base::Result<std::string> decodeDataURL(std::string_view url) {
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) {
    return vexo::base::Fail(vexo::base::NewError("cards: not a data URL"));
  }
  return vexo::base::Base64Decode(url.substr(comma + 1));
}

std::pair<int64_t, int64_t> pictureHeader::upright() const {
  // Orientations 5 to 8 include a quarter turn: a picture stored as 37 by 23 with orientation 6
  // shows as 23 by 37.
  if (orientation >= 5 && orientation <= 8) return {H, W};
  return {W, H};
}

vexo::base::Result<pictureHeader> readPictureHeader(std::string_view bytes) {
  pictureHeader h;
  h.format = vexo::image::Sniff(bytes);
  auto [w, hh] = TRY(vexo::image::HeaderSize(h.format, bytes));
  h.W = w, h.H = hh;
  if (w <= 0 || hh <= 0) return vexo::base::Fail(vexo::base::NewError("cards: picture of no size"));
  // Only JPEG pictures are turned upright when decoded, so only theirs counts.
  if (h.format == vexo::image::Format::JPEG) {
    h.orientation = vexo::ui::detail::exifOrientation(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  return h;
}

double pictureHeight(const editor::Editor& ed, const doc::Node& n) {
  constexpr double fallback = 58;
  const doc::Asset* a = ed.Doc->Asset(n.AssetID());
  if (n.Kind == doc::Kind::PDF) {
    if (a == nullptr) return fallback;
    auto [page, ok] = a->PageSize(n.Page());
    return ok ? page.H * n.W / page.W : fallback;
  }
  if (a == nullptr || a->W <= 0 || a->H <= 0) return fallback;
  return ed.BoxForNode(&n).H;
}

// ---- the cache ----

namespace {

// The pixel bytes of a bitmap with the smaller copies the painter may make of it.
size_t bitmapBytes(const vexo::ui::Bitmap& bm) {
  // Four bytes a pixel and a third more for the smaller copies: 16 by 16 gives 256 * 4 / 3 = 341,
  // times 4 is 1,364. Widening to size_t first keeps the product from overflowing int.
  return size_t(bm.w) * size_t(bm.h) * 4 / 3 * 4;
}

size_t animationBytes(const gifAnimation& g) {
  size_t n = g.canvas.Pix.size() + g.previous.Pix.size();
  for (const auto& f : g.gif.Frames) n += f.Index.size();
  return n;
}

}  // namespace

std::shared_ptr<const vexo::ui::Bitmap> pictureCache::bitmap(const doc::Asset& a) {
  // A remembered failure also ends here, with a null bitmap.
  if (auto it = m.find(a.ID); it != m.end()) {
    it->second.drawn = now;
    return it->second.bm;
  }
  entry e;
  e.drawn = now;
  if (auto bytes = decodeDataURL(a.Src)) {
    if (auto anim = decodeGIF(*bytes)) {
      e.bm = anim->bitmap;
      e.bytes = animationBytes(*anim) + bitmapBytes(*anim->bitmap);
      e.gif = std::move(anim);
    } else if (auto still = vexo::ui::DecodeBitmap(std::move(*bytes))) {
      e.bm = *still;
      e.bytes = bitmapBytes(**still);
    }
  }
  // Taken before the entry is moved into the map, which leaves e.bm empty.
  std::shared_ptr<const vexo::ui::Bitmap> bm = e.bm;
  total += e.bytes;
  m.emplace(a.ID, std::move(e));
  if (total > budget) evict();
  return bm;
}

void pictureCache::evict() {
  std::vector<std::pair<uint64_t, doc::ID>> old;
  for (const auto& [id, e] : m) {
    // Entries of no bytes are failures; dropping them would free nothing and have them decoded
    // again.
    if (e.drawn < now && e.bytes > 0) old.emplace_back(e.drawn, id);
  }
  std::ranges::sort(old);
  for (const auto& [drawn, id] : old) {
    if (total <= budget) break;
    auto it = m.find(id);
    total -= it->second.bytes;
    m.erase(it);
  }
}

Clock::Duration pictureCache::advanceGIF(const doc::ID& asset, Clock::Time t, bool still) {
  auto it = m.find(asset);
  if (it == m.end() || !it->second.gif) return {};
  gifAnimation& g = *it->second.gif;
  Clock::Duration next{};
  if (still) {
    g.still();
  } else {
    next = g.advance(t);
  }
  // The entry now points to the new bitmap, while holders of the old one keep it alive through
  // their shared pointers.
  it->second.bm = g.bitmap;
  return next;
}

std::shared_ptr<const vexo::ui::Bitmap> pictureCache::frame(vexo::ui::Context& c,
                                                            const doc::Asset& a, bool still) {
  // This call also creates the entry and stamps it as drawn, so the lookups below find it.
  if (!bitmap(a)) return nullptr;
  Clock::Time t(std::chrono::duration_cast<Clock::Duration>(c.Now()));
  Clock::Duration next = advanceGIF(a.ID, t, still);
  if (next > Clock::Duration::zero()) c.After(next);
  return m[a.ID].bm;
}

}  // namespace plenith::cards
