// Glyph and mask images in the two atlases, joined glyph runs, decorations and the text
// frame cycle.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "vexo/internal/scene/readers.h"
#include "vexo/internal/text/internal.h"

namespace vexo::text {

using namespace detail;

namespace {

// Keeps rasterised glyphs, drawn masks and joined runs in two atlases, one byte per pixel for
// coverage and four for colour and subpixel images, and hands callers the cell of each image.
// Window frames share one set that threads use in turns, while an offscreen frame has a set of its
// own; the calling thread's innermost open frame decides which set a lookup uses. An image left
// out for lack of room is counted, so a painter checks Full, calls MakeRoom and looks its images
// up again, since cells may have moved. EndFrame closes the calling thread's innermost frame, so
// it belongs on the thread that began it; TextFrame pairs the two by scope.
constexpr int kMask = 0, kColor = 1;
// Longest side of a glyph bitmap: 2048 is accepted, 2049 is refused and remembered as an image
// that is not OK.
constexpr int64_t kMaxGlyph = 2048;
// A mask page's first side; it doubles up to the atlas bound before another page begins.
constexpr int64_t kPageSide = 1024;
// A page number must fit the uint8_t in GlyphImage::Page, where 0 stands for the atlas itself and
// pages count from 1.
constexpr size_t kMaxPages = 255;
// Ended offscreen frames whose atlases are kept for the next ones.
constexpr size_t kSpareSets = 2;

// One counter serves all sets, so two sets never have the same epoch and a caller moving between
// them cannot mistake one's cells for the other's.
uint64_t nextEpoch() {
  static std::atomic<uint64_t> epochs{0};
  return ++epochs;
}

}  // namespace

// Folds shades that would give the same picture into one cache key. Shade 4 on a font that does
// not thicken becomes 3 if the font is shaded and 0 if not; shade 5 stays only on shaded fonts.
Shade detail::shadeFor(const Font* f, Shade s) {
  if (s == 4 && f->thickens) return 4;
  if (!f->shaded) return 0;
  if (s == 5) return 5;
  return s > 3 ? 3 : s;
}

// Rounds the scale to 1/256 steps so that it can be compared exactly in keys: 1.5 gives 384. The
// negated test also sends NaN to 0, and huge scales stop at the largest key instead of overflowing
// the cast.
uint32_t detail::scaleKey(float scale) {
  const double v = static_cast<double>(scale) * 256 + 0.5;
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

// Frames -------------------------------------------------------------------------------------

atlasSet::atlasSet()
    : atlasSet(std::make_shared<scene::Atlas>(scene::NewAtlas(1, 256)),
               std::make_shared<scene::Atlas>(scene::NewAtlas(4, 1))) {}

atlasSet::atlasSet(std::shared_ptr<scene::Atlas> mask, std::shared_ptr<scene::Atlas> color)
    : atlases{std::move(mask), std::move(color)}, epoch(nextEpoch()) {}

// To be called whenever glyph entries are erased or their cells move. The front cache holds
// pointers into the glyph table, so it must be emptied too, and the new epoch tells callers that
// the positions they kept are stale.
void atlasSet::glyphsMove() {
  front.clear();
  epoch = nextEpoch();
}

// Starts the set's frame. A shared set whose last frame drew transient masks only marks their
// cells as old, because scenes may still be reading them; waiting for the readers is put off until
// the room is needed.
void atlasSet::begin() {
  if (shared && !transient.empty()) {
    oldTransient = true;
  } else {
    atlases[kMask]->ResetTransient();
  }
  transient.clear();
  dropPages();
  for (int a = 0; a < 2; a++) {
    full[a] = false;
    want[a] = 0;
    wantSize[a][0] = wantSize[a][1] = 0;
  }
  rooms = 0;
}

void atlasSet::awaitReaders() const {
  // Offscreen sets are drawn in place, by the thread that paints them.
  if (shared) scene::AwaitReaders();
}

// Frees the cells of the frame before, after its readers are done. It must run before this frame
// takes its first transient cell, since the reset would free that one as well.
void atlasSet::dropOldTransient() {
  if (!oldTransient) return;
  awaitReaders();
  atlases[kMask]->ResetTransient();
  oldTransient = false;
}

// Forgets when a mask was last drawn once 8 frames have gone by: one drawn in frame 10 can still
// be promoted in frame 18 and is dropped at that frame's end.
void atlasSet::end() {
  std::erase_if(recent, [&](const auto& kv) { return kv.second + 8 <= frame; });
  frame++;
}

// Searches from the newest frame back, so a nested frame hides the outer one of the same thread.
// The pointer leads into the open list and holds only until that list changes.
System::impl::openFrame* System::impl::innermost() {
  const auto me = std::this_thread::get_id();
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (it->thread == me) return &*it;
  return nullptr;
}

// Returns once the window frame is free or already this thread's, which lets window frames nest.
// The mutex is released while waiting, so state read before the call may have changed; ownership
// is not taken here.
void System::impl::waitWindow(std::unique_lock<std::mutex>& lk) {
  const auto me = std::this_thread::get_id();
  windowFree.wait(lk, [&] { return windowOwner == std::thread::id() || windowOwner == me; });
}

// A thread with no open frame works on the window set, and so waits for another thread's window
// frame to end. A thread inside an offscreen frame never waits here.
atlasSet& System::impl::current(std::unique_lock<std::mutex>& lk) {
  if (openFrame* f = innermost()) return *f->set;
  waitWindow(lk);
  return window;
}

// Empties every table keyed by font pointer, in open and spare sets too, so that a later font at
// the same address cannot find an old entry. Atlas cells are not freed here; makeRoom reclaims
// them when it repacks only what the tables still name.
void System::impl::forgetGlyphs() {
  places.clear();
  lastPlaceOK = false;
  auto forget = [](atlasSet& a) {
    a.glyphs.clear();
    a.glyphsMove();
    a.runs.clear();
  };
  forget(window);
  for (auto& f : open)
    if (f.own) forget(*f.own);
  for (auto& a : spare) forget(*a);
}

// Opens a frame for the calling thread and returns the layout generation, which goes up when
// EndFrame flushes the fonts.
uint64_t System::BeginFrame(FrameKind kind) {
  std::unique_lock lk(m_->mu);
  impl& s = *m_;
  const auto me = std::this_thread::get_id();
  if (kind == FrameKind::Offscreen) {
    impl::openFrame f{me, nullptr, nullptr};
    if (!s.spare.empty()) {
      f.own = std::move(s.spare.back());
      s.spare.pop_back();
    } else {
      f.own = std::make_unique<atlasSet>();
    }
    // The set lives on the heap, so this pointer stays valid when the frame is moved into the open
    // list.
    f.set = f.own.get();
    f.set->begin();
    s.open.push_back(std::move(f));
    return s.gen;
  }
  s.waitWindow(lk);
  s.open.push_back({me, &s.window, nullptr});
  // Only the outermost window frame begins the set. A nested one would otherwise reset transient
  // cells that the outer frame still uses.
  if (s.windowDepth++ > 0) return s.gen;
  s.windowOwner = me;
  s.window.begin();
  return s.gen;
}

// Answers under one lock what the single queries answer one by one. It also refreshes the subpixel
// flag that later glyph lookups are combined with.
FrameState System::State() {
  std::unique_lock lk(m_->mu);
  engine& e = m_->engineLocked();
  const atlasSet& a = m_->current(lk);
  FrameState st;
  std::tie(st.Params, m_->subpixel) = e.textParams();
  st.Epoch = a.epoch;
  st.TransientUses = a.transientUses;
  st.Joins = e.join();
  st.Full = a.full[0] || a.full[1];
  st.Paged = !a.pages.empty();
  return st;
}

// Unlike the other queries this does not wait for the window frame: without a frame of its own,
// the thread gets the window's atlases at once.
std::pair<std::shared_ptr<scene::Atlas>, std::shared_ptr<scene::Atlas>> System::FrameAtlases() {
  std::lock_guard lk(m_->mu);
  const atlasSet* a = &m_->window;
  if (impl::openFrame* f = m_->innermost()) a = f->set;
  return {a->atlases[kMask], a->atlases[kColor]};
}

// The frame must be open before the atlases are fetched, or an offscreen frame would get those of
// the window. Holding them keeps their pixels alive for as long as this object lives.
TextFrame::TextFrame(System& s, FrameKind kind) : s_(s) {
  s_.BeginFrame(kind);
  std::tie(mask_, color_) = s_.FrameAtlases();
}

TextFrame::~TextFrame() { s_.EndFrame(); }

// Images ------------------------------------------------------------------------------------

detail::placement System::impl::placementOf(const Font* f, bool sub, float scale) {
  // Asks the engine once per font, scale and subpixel flag. The last answer is kept apart from the
  // map, because neighbouring lookups tend to share it.
  placeKey key{f, scaleKey(scale), sub};
  if (!lastPlaceOK || !(key == lastPlaceKey)) {
    auto it = places.find(key);
    if (it == places.end()) {
      auto [n, nearest] = engineLocked().positions(*f, scale, sub);
      // At least one position, since the phase is later divided by this count.
      it = places.emplace(key, placement{std::max(n, 1), nearest}).first;
    }
    lastPlaceKey = key;
    lastPlace = it->second;
    lastPlaceOK = true;
  }
  return lastPlace;
}

System::impl::phase System::impl::phaseAt(const placement& pl, float x) {
  const double frac = static_cast<double>(x) - std::floor(static_cast<double>(x));
  phase ph;
  ph.n = pl.n;
  if (pl.round) {
    const auto k = static_cast<int>(std::floor(frac * pl.n + 0.5));
    if (k >= pl.n) {
      ph.k = 0;
      ph.carry = 1;
    } else {
      ph.k = k;
    }
  } else {
    // Without rounding 7.99 gives 3 of 4. The bound matters for a tiny negative x, whose fraction
    // can round up to exactly 1.
    ph.k = std::min(static_cast<int>(frac * pl.n), pl.n - 1);
  }
  return ph;
}

System::impl::phase System::impl::place(const Font* f, bool sub, float scale, float x) {
  return phaseAt(placementOf(f, sub, scale), x);
}

// Scenes painted from the pages keep them; the set starts new ones.
void atlasSet::dropPages() {
  pages.clear();
  paged.clear();
}

// Finds a cell on the last page, growing it as needed, and then on a new page; earlier pages are
// not tried again. The extra pixel per side is the gap a cell takes with it.
std::optional<std::tuple<uint8_t, int64_t, int64_t>> atlasSet::pageCell(int64_t w, int64_t h) {
  if (w + 1 > scene::MaxAtlasSide || h + 1 > scene::MaxAtlasSide) return std::nullopt;
  if (!pages.empty()) {
    scene::Atlas& last = *pages.back();
    do {
      if (auto cell = last.Alloc(w, h)) return std::tuple{uint8_t(pages.size()), cell->first, cell->second};
    } while (last.Grow());
  }
  if (pages.size() >= kMaxPages) return std::nullopt;
  auto page = std::make_shared<scene::Atlas>(scene::NewAtlas(1, kPageSide));
  // The page is grown to fit before it joins the list, so a failed attempt leaves no empty page
  // behind.
  while ((page->W < w + 1 || page->H < h + 1) && page->Grow()) {
  }
  auto cell = page->Alloc(w, h);
  if (!cell) return std::nullopt;
  pages.push_back(std::move(page));
  return std::tuple{uint8_t(pages.size()), cell->first, cell->second};
}

// Records what makeRoom needs to size the atlas, gap included: a 6 x 6 image adds 49 pixels. The
// failed count lets glyphKeyed tell lack of room from a glyph that has no image.
void atlasSet::leftOut(int a, int64_t w, int64_t h) {
  full[a] = true;
  want[a] += (w + 1) * (h + 1);
  wantSize[a][0] = std::max(wantSize[a][0], w + 1);
  wantSize[a][1] = std::max(wantSize[a][1], h + 1);
  failed++;
}

std::optional<std::pair<int64_t, int64_t>> atlasSet::alloc(bool color, int64_t w, int64_t h) {
  const int a = color ? kColor : kMask;
  scene::Atlas& at = *atlases[a];
  // An atlas still at version 0 grows on the spot. The colour atlas starts at 1 x 1, so its first
  // 30 x 20 glyph takes it to 32 x 32; later growth is left to makeRoom.
  if (at.Version() == 0 && (at.W < w + 1 || at.H < h + 1)) {
    awaitReaders();
    if (a == kMask) dropOldTransient();
    while ((at.W < w + 1 || at.H < h + 1) && at.Grow()) {
    }
  }
  if (auto cell = allocKept(a, w, h)) return cell;
  leftOut(a, w, h);
  return std::nullopt;
}

// Does not count a failure itself, so that Mask can still try a page before the image is recorded
// as left out.
std::optional<std::pair<int64_t, int64_t>> atlasSet::allocKept(int a, int64_t w, int64_t h) {
  scene::Atlas& at = *atlases[a];
  if (auto cell = at.Alloc(w, h)) return cell;
  // The room the frame before's transient cells hold is taken back before giving up.
  if (a != kMask || !oldTransient) return std::nullopt;
  dropOldTransient();
  return at.Alloc(w, h);
}

GlyphImage System::impl::rasterize(atlasSet& a, const Font* f, uint32_t id, float scale,
                                   float ph, Shade shade, bool sub) {
  bitmap b = engineLocked().glyph(*f, id, scale, ph, shade, sub);
  if (b.w <= 0 || b.h <= 0 || b.w > kMaxGlyph || b.h > kMaxGlyph) return {};
  // Subpixel coverage has a value per channel, so it goes to the four-byte atlas although it is
  // not a coloured image.
  const bool color = b.color || b.subpixel;
  const int64_t bpp = color ? 4 : 1;
  // A pixel buffer shorter than its size claims is refused here, before Put would read past its
  // end.
  if (static_cast<int64_t>(b.pix.size()) < b.w * b.h * bpp) return {};
  auto cell = a.alloc(color, b.w, b.h);
  if (!cell) return {};
  a.atlases[color ? kColor : kMask]->Put(cell->first, cell->second, b.w, b.h, b.pix, b.w * bpp);
  GlyphImage img;
  img.OK = true;
  img.Colored = b.color;
  img.Subpixel = b.subpixel;
  img.Thin = f->thin && !b.color;
  img.X = static_cast<uint16_t>(cell->first);
  img.Y = static_cast<uint16_t>(cell->second);
  img.W = static_cast<uint16_t>(b.w);
  img.H = static_cast<uint16_t>(b.h);
  img.Left = static_cast<float>(b.left);
  img.Top = static_cast<float>(b.top);
  return img;
}

GlyphImage System::impl::glyphLocked(atlasSet& a, const Font* font, uint32_t id, float scale,
                                     float x, Shade shade, bool sub) {
  if (!font) return {};
  const Shade sh = shadeFor(font, shade);
  // Subpixel images need both the caller's wish and the engine's setting as last read by State or
  // TextParams.
  const bool flag = sub && subpixel;
  const phase ph = place(font, flag, scale, x);
  return glyphKeyed(a, {font, id, scaleKey(scale), static_cast<uint8_t>(ph.k), sh, flag}, ph,
                    scale);
}

GlyphImage System::impl::glyphKeyed(atlasSet& a, const glyphKey& key, const phase& ph,
                                    float scale) {
  // The small front cache is tried before the full table; on a miss there, the entry is found or
  // rasterised and then put in front.
  atlasEntry* e = a.front.find(key);
  if (!e) {
    auto it = a.glyphs.find(key);
    if (it == a.glyphs.end()) {
      const int64_t before = a.failed;
      atlasEntry fresh;
      fresh.image = rasterize(a, key.font, key.id, scale,
                              static_cast<float>(ph.k) / static_cast<float>(ph.n), key.shade,
                              key.subpixel);
      fresh.used = a.frame;
      // An image left out for lack of room is not cached, so that it is tried again after
      // MakeRoom. Empty or oversized glyphs are cached as not OK and are not rasterised twice.
      if (a.failed != before) {
        GlyphImage img = fresh.image;
        img.Left += static_cast<float>(ph.carry);
        return img;
      }
      // The key holds a bare font pointer, so the entry keeps the font alive; the pin is null for
      // a font that no shared_ptr owns.
      fresh.pin = key.font->weak_from_this().lock();
      it = a.glyphs.emplace(key, std::move(fresh)).first;
    }
    e = &it->second;
    a.front.put(key, e);
  }
  e->used = a.frame;
  GlyphImage img = e->image;
  // The carry goes on the returned copy only, as the cached entry serves positions with and
  // without one.
  img.Left += static_cast<float>(ph.carry);
  return img;
}

GlyphImage System::Glyph(const Font* font, uint32_t id, float scale, float x, Shade shade,
                         bool subpixel) {
  std::unique_lock lk(m_->mu);
  atlasSet& a = m_->current(lk);
  return m_->glyphLocked(a, font, id, scale, x, shade, subpixel);
}

// Fills as many answers as both spans have room for, under a single lock, so no other thread's
// lookup comes between them.
void System::Glyphs(std::span<const GlyphAsk> asks, float scale, bool subpixel,
                    std::span<GlyphImage> out) {
  const size_t n = std::min(asks.size(), out.size());
  if (n == 0) return;
  std::unique_lock lk(m_->mu);
  impl& s = *m_;
  atlasSet& a = s.current(lk);
  const bool flag = subpixel && s.subpixel;
  const uint32_t sk = scaleKey(scale);
  // A text's glyphs mostly share one font and shade: their shade and placement are found once.
  const Font* font = nullptr;
  Shade asked = 0, sh = 0;
  placement pl;
  for (size_t i = 0; i < n; i++) {
    const GlyphAsk& q = asks[i];
    if (!q.Font) {
      out[i] = {};
      continue;
    }
    if (q.Font != font || q.Shade != asked) {
      font = q.Font, asked = q.Shade;
      sh = shadeFor(font, asked);
      pl = s.placementOf(font, flag, scale);
    }
    const impl::phase ph = impl::phaseAt(pl, q.X);
    out[i] = s.glyphKeyed(a, {font, q.ID, sk, static_cast<uint8_t>(ph.k), sh, flag}, ph, scale);
  }
}

uint64_t System::AtlasEpoch() {
  std::unique_lock lk(m_->mu);
  return m_->current(lk).epoch;
}

// Returns the mask cached under this hash or draws it. The first drawing lives in a transient
// cell; asked for again in a later frame while still remembered, it is drawn once more into a
// permanent cell.
GlyphImage System::Mask(uint64_t hash, const std::function<MaskPixels()>& draw) {
  std::unique_lock lk(m_->mu);
  atlasSet& s = m_->current(lk);
  scene::Atlas& atlas = *s.atlases[kMask];
  if (auto it = s.masks.find(hash); it != s.masks.end()) {
    it->second.used = s.frame;
    return it->second.image;
  }
  if (auto it = s.transient.find(hash); it != s.transient.end()) {
    // Counts uses of images that end with the frame, whether transient or paged, so that a caller
    // comparing counts knows that what it painted cannot be kept.
    s.transientUses++;
    return it->second;
  }
  if (auto it = s.paged.find(hash); it != s.paged.end()) {
    s.transientUses++;
    return it->second;
  }
  auto rec = s.recent.find(hash);
  // A second drawing within the same frame, as after MakeRoom, does not promote the mask; only one
  // from an earlier frame counts.
  const bool promoted = rec != s.recent.end() && rec->second != s.frame;
  // Runs with the mutex held, so the callback must not call back into System: it would wait for
  // itself.
  MaskPixels px = draw();
  if (px.W <= 0 || px.H <= 0 || px.W > 4096 || px.H > 4096 ||
      static_cast<int64_t>(px.Pix.size()) < px.W * px.H)
    return {};
  GlyphImage img;
  img.OK = true;
  img.W = static_cast<uint16_t>(px.W);
  img.H = static_cast<uint16_t>(px.H);
  if (!promoted) s.dropOldTransient();
  auto cell = promoted ? s.allocKept(kMask, px.W, px.H) : atlas.AllocTransient(px.W, px.H);
  if (!cell && s.paging()) {
    // The frame's last paint: what the atlas cannot hold is drawn all the same, from a page
    // that lives as long as the frame's scenes. Like a transient cell, it is not kept.
    auto on = s.pageCell(px.W, px.H);
    if (!on) {
      s.leftOut(kMask, px.W, px.H);
      return {};
    }
    auto [page, x, y] = *on;
    s.pages[page - 1]->Put(x, y, px.W, px.H, px.Pix, px.W);
    img.X = static_cast<uint16_t>(x);
    img.Y = static_cast<uint16_t>(y);
    img.Page = page;
    s.paged[hash] = img;
    s.transientUses++;
    return img;
  }
  if (!cell) {
    s.leftOut(kMask, px.W, px.H);
    return {};
  }
  atlas.Put(cell->first, cell->second, px.W, px.H, px.Pix, px.W);
  img.X = static_cast<uint16_t>(cell->first);
  img.Y = static_cast<uint16_t>(cell->second);
  if (promoted) {
    s.recent.erase(rec);
    s.masks[hash] = {img, s.frame, nullptr};
  } else {
    s.transient[hash] = img;
    s.recent[hash] = s.frame;
    s.transientUses++;
  }
  return img;
}

// Once the atlas is full, a new mask is only counted by its known size, because MakeRoom would
// throw the drawing away. The lock is given up before the other overload runs, as that takes it
// again.
GlyphImage System::Mask(uint64_t hash, int64_t w, int64_t h, const std::function<MaskPixels()>& draw) {
  {
    std::unique_lock lk(m_->mu);
    atlasSet& s = m_->current(lk);
    if (s.full[kMask] && !s.paging() && !s.masks.contains(hash) && !s.transient.contains(hash)) {
      s.leftOut(kMask, w, h);
      return {};
    }
  }
  return Mask(hash, draw);
}

scene::TextParams System::TextParams() {
  std::lock_guard lk(m_->mu);
  auto [params, sub] = m_->engineLocked().textParams();
  m_->subpixel = sub;
  return params;
}

uint64_t System::TransientUses() {
  std::unique_lock lk(m_->mu);
  return m_->current(lk).transientUses;
}

bool System::Full() {
  std::unique_lock lk(m_->mu);
  const atlasSet& a = m_->current(lk);
  return a.full[0] || a.full[1];
}

// Evicts from one atlas what this frame has not used, grows it to fit the rest and repacks.
// Readers are waited for first, since pixels move.
void atlasSet::makeRoom(int a, bool force) {
  awaitReaders();
  scene::Atlas& at = *atlases[a];
  int64_t need = want[a];
  if (a == kMask) {
    // Transient masks lose their cells here but will be asked for again by the repaint, so their
    // area counts towards the need.
    for (auto& [h, img] : transient) need += (img.W + 1) * (img.H + 1);
    transient.clear();
    at.ResetTransient();
    oldTransient = false;
    std::erase_if(masks, [&](const auto& kv) { return kv.second.used != frame; });
  }
  const bool color = a == kColor;
  glyphsMove();
  std::erase_if(glyphs, [&](const auto& kv) {
    return kv.second.image.OK && kv.second.image.inColor() == color && kv.second.used != frame;
  });
  std::erase_if(runs, [&](const auto& kv) {
    return kv.second.image.inColor() == color && kv.second.used != frame;
  });
  // These pointers lead into the tables, so no entry may be added or erased until the new
  // positions are written back.
  std::vector<GlyphImage*> survivors;
  for (auto& [k, e] : glyphs)
    if (e.image.OK && e.image.inColor() == color) survivors.push_back(&e.image);
  for (auto& [k, e] : runs)
    if (e.image.inColor() == color) survivors.push_back(&e.image);
  if (a == kMask)
    for (auto& [k, e] : masks) survivors.push_back(&e.image);
  std::vector<scene::IRect> rects;
  for (GlyphImage* g : survivors) {
    need += (g->W + 1) * (g->H + 1);
    rects.push_back({g->X, g->Y, g->X + g->W, g->Y + g->H});
  }
  // A second round in the same frame means that the first estimate was too small, so the atlas
  // grows whatever the sums say.
  if (force) at.Grow();
  // Asks for twice the needed area, as packing leaves gaps: sixty 40 x 40 glyphs need 60 x 41 x 41
  // = 100860 pixels, so at least 201720. The largest left-out width and height must fit too, and
  // growth stops at the atlas bound.
  while (at.W * at.H < 2 * need || wantSize[a][0] > at.W || wantSize[a][1] > at.H)
    if (!at.Grow()) break;
  if (auto moved = at.Repack(rects)) {
    for (size_t i = 0; i < survivors.size(); i++) {
      survivors[i]->X = static_cast<uint16_t>((*moved)[i].first);
      survivors[i]->Y = static_cast<uint16_t>((*moved)[i].second);
    }
    return;
  }
  // Nothing could be repacked, so the atlas starts empty and each entry with a cell in it must go.
  // Glyphs known to have no image stay, as they hold no cell.
  at.Reset();
  std::erase_if(glyphs, [&](const auto& kv) { return kv.second.image.OK && kv.second.image.inColor() == color; });
  std::erase_if(runs, [&](const auto& kv) { return kv.second.image.inColor() == color; });
  if (a == kMask) masks.clear();
}

// Makes room only in the atlases that were full, then clears the counts so that the repaint starts
// afresh. Pages are dropped in any case, and their masks are drawn again.
void System::MakeRoom() {
  std::unique_lock lk(m_->mu);
  atlasSet& s = m_->current(lk);
  s.rooms++;
  s.dropPages();
  for (int a = 0; a < 2; a++)
    if (s.full[a]) s.makeRoom(a, s.rooms > 1);
  for (int a = 0; a < 2; a++) {
    s.full[a] = false;
    s.want[a] = 0;
    s.wantSize[a][0] = s.wantSize[a][1] = 0;
  }
}

// GlyphImage::Page is the index into this list plus one. The copied pointers keep the pages alive
// after the set drops its own.
std::vector<std::shared_ptr<scene::Atlas>> System::MaskPages() {
  std::unique_lock lk(m_->mu);
  return m_->current(lk).pages;
}

// Closes the thread's innermost frame. Offscreen frames and nested window frames return early, so
// fonts and layouts are flushed or evicted only when a window cycle ends.
void System::EndFrame() {
  std::unique_lock lk(m_->mu);
  impl& s = *m_;
  impl::openFrame* f = s.innermost();
  if (f && f->own) {
    f->own->end();
    // A few offscreen sets stay for later frames; the rest go with their atlases.
    if (s.spare.size() < kSpareSets) s.spare.push_back(std::move(f->own));
    // The frame's own set has been dealt with by now; erasing makes f dangle, so nothing below may
    // use it.
    s.open.erase(s.open.begin() + (f - s.open.data()));
    return;
  }
  if (f) {
    s.open.erase(s.open.begin() + (f - s.open.data()));
    if (--s.windowDepth > 0) return;
  } else {
    // An end without a begin on this thread ends the window frame cycle all the same.
    s.waitWindow(lk);
  }
  s.window.end();
  s.engineLocked();
  fontForgetter* ff = s.forgetter;
  // 512 fonts are kept, 513 flush everything. Layouts, fonts and glyph tables are emptied before
  // the engine forgets its fonts, and the higher generation tells callers that their layouts are
  // out of date.
  if (ff && ff->fontCount() > 512) {
    s.gen++;
    s.clearLayouts();
    s.fonts.clear();
    s.forgetGlyphs();
    ff->forgetFonts();
  } else {
    s.endFrameEviction();
  }
  if (s.windowDepth == 0 && s.windowOwner != std::thread::id()) {
    s.windowOwner = std::thread::id();
    s.windowFree.notify_all();
  }
}

bool System::JoinsGlyphs() {
  std::lock_guard lk(m_->mu);
  return m_->engineLocked().join();
}

// Tells whether two placed images both have ink in some common pixel. Images 4 wide at x 0 and 4
// only touch; at 0 and 2 they overlap in columns 2 and 3. Both must come from the current set,
// whose atlas is read here.
bool System::Shares(const GlyphImage& a, float ax, float ay, const GlyphImage& b, float bx,
                    float by) {
  if (!a.OK || !b.OK || a.Colored || b.Colored || a.Subpixel != b.Subpixel) return false;
  const auto ix = static_cast<int64_t>(ax), iy = static_cast<int64_t>(ay);
  const auto jx = static_cast<int64_t>(bx), jy = static_cast<int64_t>(by);
  const int64_t x0 = std::max(ix, jx), y0 = std::max(iy, jy);
  const int64_t x1 = std::min(ix + a.W, jx + b.W), y1 = std::min(iy + a.H, jy + b.H);
  if (x0 >= x1 || y0 >= y1) return false;
  std::unique_lock lk(m_->mu);
  const atlasSet& set = m_->current(lk);
  const scene::Atlas& at = *set.atlases[a.Subpixel ? kColor : kMask];
  auto inked = [&](const GlyphImage& g, int64_t px, int64_t py) {
    if (px < 0 || py < 0 || px >= at.W || py >= at.H) return false;
    const size_t o = static_cast<size_t>((py * at.W + px) * at.BPP);
    if (at.BPP == 1) return at.Pix[o] != 0;
    // The fourth byte is left out, since ink shows in the three colour channels.
    return at.Pix[o] != 0 || at.Pix[o + 1] != 0 || at.Pix[o + 2] != 0;
    (void)g;
  };
  for (int64_t y = y0; y < y1; y++)
    for (int64_t x = x0; x < x1; x++)
      if (inked(a, a.X + (x - ix), a.Y + (y - iy)) && inked(b, b.X + (x - jx), b.Y + (y - jy)))
        return true;
  return false;
}

// Joins glyphs into one image in which overlaps are summed. The result is placed relative to the
// whole pixel of xs[0], so the same run is reused at any whole-pixel offset.
GlyphImage System::GlyphRun(const Font* font, std::span<const uint32_t> ids,
                            std::span<const float> xs, float scale, Shade shade, bool sub) {
  if (ids.empty() || ids.size() != xs.size() || !font) return {};
  std::unique_lock lk(m_->mu);
  impl& s = *m_;
  atlasSet& set = s.current(lk);
  std::vector<GlyphImage> imgs;
  imgs.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); i++)
    imgs.push_back(s.glyphLocked(set, font, ids[i], scale, xs[i], shade, sub));
  const Shade sh = shadeFor(font, shade);
  const bool flag = sub && s.subpixel;
  const double base = std::floor(static_cast<double>(xs[0]));
  std::string key = std::to_string(scaleKey(scale));
  key.push_back(static_cast<char>('0' + sh));
  if (flag) key.push_back('s');
  for (size_t i = 0; i < ids.size(); i++) {
    const impl::phase ph = s.place(font, flag, scale, xs[i]);
    const auto off = static_cast<int64_t>(std::floor(static_cast<double>(xs[i])) - base) + ph.carry;
    // Glyph 1 at 0 and at 2, with scale 1, shade 0 and one phase, gives the key "2560 1@0+0
    // 1@2+0".
    key += ' ' + std::to_string(ids[i]) + '@' + std::to_string(off) + '+' + std::to_string(ph.k);
  }
  runKey rk{font, key};
  if (auto it = set.runs.find(rk); it != set.runs.end()) {
    it->second.used = set.frame;
    return it->second.image;
  }
  // Sum the coverage of the glyph images into one bitmap.
  int64_t bx0 = INT64_MAX, by0 = INT64_MAX, bx1 = INT64_MIN, by1 = INT64_MIN;
  for (size_t i = 0; i < imgs.size(); i++) {
    const GlyphImage& g = imgs[i];
    if (!g.OK) continue;
    // Left already includes the carry, so it is not added here as it is for the key.
    const int64_t x = static_cast<int64_t>(std::floor(static_cast<double>(xs[i])) - base) +
                      static_cast<int64_t>(g.Left);
    const auto y = static_cast<int64_t>(g.Top);
    bx0 = std::min(bx0, x);
    by0 = std::min(by0, y);
    bx1 = std::max(bx1, x + g.W);
    by1 = std::max(by1, y + g.H);
  }
  // The box stays inverted when no glyph had an image.
  if (bx0 >= bx1 || by0 >= by1) return {};
  const int64_t w = bx1 - bx0, h = by1 - by0;
  if (w > 4096 || h > 2048) return {};
  const bool subBitmap = imgs[0].Subpixel;
  const scene::Atlas& src = *set.atlases[subBitmap ? kColor : kMask];
  const int64_t bpp = subBitmap ? 4 : 1;
  std::vector<uint8_t> pix(static_cast<size_t>(w * h * bpp), 0);
  for (size_t i = 0; i < imgs.size(); i++) {
    const GlyphImage& g = imgs[i];
    if (!g.OK) continue;
    const int64_t ox = static_cast<int64_t>(std::floor(static_cast<double>(xs[i])) - base) +
                       static_cast<int64_t>(g.Left) - bx0;
    const int64_t oy = static_cast<int64_t>(g.Top) - by0;
    for (int64_t y = 0; y < g.H; y++)
      for (int64_t x = 0; x < g.W * bpp; x++) {
        const int64_t sx = g.X * bpp + x, sy = g.Y + y;
        if (sy >= src.H || sx >= src.W * bpp) continue;
        uint8_t& d = pix[static_cast<size_t>((oy + y) * w * bpp + ox * bpp + x)];
        // Coverage is capped rather than wrapped: 200 + 200 gives 255.
        d = static_cast<uint8_t>(std::min(255, d + src.Pix[static_cast<size_t>(sy * src.W * bpp + sx)]));
      }
  }
  auto cell = set.alloc(subBitmap, w, h);
  if (!cell) return {};
  set.atlases[subBitmap ? kColor : kMask]->Put(cell->first, cell->second, w, h, pix, w * bpp);
  GlyphImage img;
  img.OK = true;
  img.Subpixel = subBitmap;
  img.Thin = font->thin;
  img.X = static_cast<uint16_t>(cell->first);
  img.Y = static_cast<uint16_t>(cell->second);
  img.W = static_cast<uint16_t>(w);
  img.H = static_cast<uint16_t>(h);
  img.Left = static_cast<float>(bx0);
  img.Top = static_cast<float>(by0);
  set.runs[rk] = {img, set.frame, font->weak_from_this().lock()};
  return img;
}

// Returns the strokes of a decoration under glyphs i to j of a line, j excluded. The range is
// clamped to the line, and an empty one gives no strokes.
std::vector<Stroke> System::Decorate(const text::Layout* l, int64_t line, int64_t i, int64_t j,
                                     float x, float y, float scale, Decoration kind,
                                     float thickness) {
  if (!l || line < 0 || line >= static_cast<int64_t>(l->Lines.size())) return {};
  const Line& ln = l->Lines[line];
  i = std::max<int64_t>(i, 0);
  j = std::min<int64_t>(j, static_cast<int64_t>(ln.Glyphs.size()));
  if (i >= j) return {};
  std::lock_guard lk(m_->mu);
  Style st = l->Params.Style;
  float shift = 0;
  if (!l->Params.Spans.empty()) {
    for (const Span& sp : DecodeSpans(l->Params.Spans)) {
      // The first span that ends after glyph i's cluster sets style and baseline shift for the
      // whole range, even if later glyphs belong to another span.
      if (sp.End > ln.Glyphs[i].Cluster) {
        st = StyleOf(st, sp);
        shift = sp.BaselineShift;
        break;
      }
    }
  }
  auto f = m_->font(st);
  if (!f) return {};
  decoRange r{l, &ln, i, j, f.get(), x, y, shift, scale, kind};
  auto strokes = m_->engineLocked().decorate(r);
  if (thickness > 0) {
    // A given thickness replaces the engine's but keeps the stroke's centre, in whole pixels and
    // at least one. From 10 to 12 with thickness 3 at scale 1, the top is 9.5 rounded to 10 and
    // the bottom 13.
    const float t = std::max(1.0f, std::round(thickness * scale));
    for (Stroke& s : strokes) {
      s.Top = std::round((s.Top + s.Bottom - t) / 2);
      s.Bottom = s.Top + t;
    }
  }
  return strokes;
}

}  // namespace vexo::text
