// Pictures: a paragraph of nothing but images shows them as a wrapping row, each loaded through
// the host's LoadImage on a background task and cached per Options record.
#include <algorithm>

#include "vexo/base/task.h"
#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/markdown/internal.h"
#include "vexo/ui/widgets.h"

namespace vexo::ui::markdown::detail {

namespace {
// A bitmap's pixels count at four bytes each; any other source as a small fixed cost.
int64_t decodedBytes(const ImageSource* s) {
  if (const auto* b = dynamic_cast<const Bitmap*>(s)) return b->Size().first * b->Size().second * 4;
  return s != nullptr ? 4096 : 0;
}

std::pair<float, float> naturalSize(const ImageSource* s) {
  if (const auto* b = dynamic_cast<const Bitmap*>(s)) return {float(b->Size().first), float(b->Size().second)};
  if (const auto* v = dynamic_cast<const SVG*>(s)) return v->Size();
  return {0, 0};
}
}  // namespace

std::pair<std::shared_ptr<imageEntry>, bool> imageCache::get(const std::string& url, std::chrono::nanoseconds now) {
  std::lock_guard lock(mu);
  if (auto it = byURL.find(url); it != byURL.end()) {
    lru.splice(lru.begin(), lru, it->second);
    it->second->used = now;
    return {it->second->e, false};
  }
  auto e = std::make_shared<imageEntry>();
  lru.push_front(slot{url, e, now});
  byURL.emplace(url, lru.begin());
  int64_t bytes = 0;
  for (const slot& s : lru) {
    std::lock_guard el(s.e->mu);
    bytes += s.e->bytes;
  }
  while (lru.size() > 1 && (lru.size() > maxEntries || bytes > maxBytes) && lru.back().used != now) {
    {
      std::lock_guard el(lru.back().e->mu);
      bytes -= lru.back().e->bytes;
    }
    byURL.erase(lru.back().url);
    lru.pop_back();
  }
  return {std::move(e), true};
}

void imageCache::drop(const std::string& url) {
  std::lock_guard lock(mu);
  if (auto it = byURL.find(url); it != byURL.end()) {
    lru.erase(it->second);
    byURL.erase(it);
  }
}

std::shared_ptr<const ImageSource> loadImage(Context& c, const Options& o, const std::string& url) {
  if (!o.LoadImage || url.empty()) return nullptr;
  if (!o.images) o.images = std::make_shared<imageCache>();
  auto [e, fresh] = o.images->get(url, c.Now());
  if (fresh) {
    // The task holds the entry, the hook and the window's services, never the view or the
    // Options record: either may be gone when the load ends.
    const bool started = base::DefaultPool().TryGo([load = o.LoadImage, url, e, svc = c.Services()] {
      auto r = load(url);
      std::shared_ptr<const ImageSource> src = r ? *r : nullptr;
      {
        std::lock_guard lock(e->mu);
        e->bytes = decodedBytes(src.get());
        e->src = std::move(src);
        e->done = true;
      }
      svc.Invalidate();
    });
    if (!started) o.images->drop(url);
  }
  std::lock_guard lock(e->mu);
  return e->src;
}

Element viewState::images(Context& c, int64_t i) {
  Element row = Row(c).Wrap().Gap(th.em(0.5f)).AlignSelf(AlignStretch);
  row.Children([&] {
    const std::span<const md::Inline> in = doc->Inlines(i);
    for (size_t k = 0; k < in.size(); k = size_t(std::max<int64_t>(in[k].Next, int64_t(k) + 1))) {
      const md::Inline& img = in[k];
      if (img.Kind != md::InlineKindImage) continue;
      const std::string alt = md::PlainText(std::span<const md::Inline>(
          in.begin() + int64_t(k) + 1, in.begin() + std::clamp<int64_t>(img.Next, int64_t(k) + 1, int64_t(in.size()))));
      // An image still arriving has a destination that is still growing: no load for it.
      std::shared_ptr<const ImageSource> src = img.Pending ? nullptr : loadImage(c, *o, std::string(img.Dest()));
      if (!src) {
        Element ph = Row(c)
                         .Padding(th.em(0.5f), th.em(0.75f))
                         .Radius(th.em(0.3f))
                         .Background(th.CodeBackground)
                         .Role(RoleImage)
                         .Label(alt);
        ph.Children([&] {
          const std::string text = alt.empty() ? l10n::Messages{c.Locale()}.Image() : alt;
          Text(c, text).TextColor(th.Muted).FontSize(th.em(0.875f));
        });
        continue;
      }
      Element e = Image(c, src).Radius(th.em(0.3f)).MaxWidthPercent(100).Label(alt);
      const auto [w, h] = naturalSize(src.get());
      if (w > 0 && h > 0) {
        e.AspectRatio(w / h);
        if (th.Zoom > 0) e.Width(th.Zoom * w);
      }
      if (!img.Title().empty()) e.Tooltip(std::string(img.Title()));
    }
  });
  return row;
}

}  // namespace vexo::ui::markdown::detail
