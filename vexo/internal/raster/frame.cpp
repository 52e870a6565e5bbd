#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/pixels.h"
#include "vexo/internal/scene/fold.h"

namespace vexo::raster {

using scene::Kind;

int processors() {
  static const int n = std::max(1, int(std::thread::hardware_concurrency()));
  return n;
}

// Image -----------------------------------------------------------------------------------

void Image::Resize(int64_t w, int64_t h) {
  W = w;
  H = h;
  Stride = 4 * w;
  size_t n = size_t(std::max<int64_t>(0, 4 * w * h));
  if (own_.capacity() < n) {
    own_ = std::vector<uint8_t>(n);
  } else {
    own_.resize(n);
  }
  Pix = std::span<uint8_t>(own_.data(), n);
}

std::vector<uint8_t> Image::RGBA() const {
  std::vector<uint8_t> out(size_t(std::max<int64_t>(0, 4 * W * H)));
  for (int64_t y = 0; y < H; ++y) {
    const uint8_t* src = Pix.data() + y * Stride;
    uint8_t* d = out.data() + y * 4 * W;
    for (int64_t x = 0; x < W; ++x) {
      d[4 * x] = src[4 * x + 2];
      d[4 * x + 1] = src[4 * x + 1];
      d[4 * x + 2] = src[4 * x];
      d[4 * x + 3] = src[4 * x + 3];
    }
  }
  return out;
}

std::shared_ptr<Image> NewImage(int64_t w, int64_t h) {
  auto img = std::make_shared<Image>();
  img->Resize(w, h);
  return img;
}

// Worker pool -----------------------------------------------------------------------------

namespace {

struct poolState {
  std::mutex mu;
  std::condition_variable notEmpty, notFull;
  std::deque<void*> queue;
  std::atomic<int32_t> hired{0};
  std::mutex hireMu;
};

// Never destroyed: its workers outlive every static destructor.
poolState& pool() {
  static poolState* p = new poolState;
  return *p;
}

void send(void* sh) {
  poolState& p = pool();
  std::unique_lock lock(p.mu);
  p.notFull.wait(lock, [&] { return p.queue.size() < 8; });
  p.queue.push_back(sh);
  p.notEmpty.notify_one();
}

void* receive() {
  poolState& p = pool();
  std::unique_lock lock(p.mu);
  p.notEmpty.wait(lock, [&] { return !p.queue.empty(); });
  void* sh = p.queue.front();
  p.queue.pop_front();
  p.notFull.notify_one();
  return sh;
}

}  // namespace

void help();

void hire(int n) {
  poolState& p = pool();
  if (p.hired.load() >= n) return;
  std::lock_guard lock(p.hireMu);
  while (p.hired.load() < n) {
    p.hired.fetch_add(1);
    std::thread(help).detach();
  }
}

void help() {
  for (;;) {
    auto* sh = static_cast<team::share*>(receive());
    team* t = sh->t;
    t->work(sh->member);
    t->wg_.Done();
  }
}

void team::work(int member) {
  for (;;) {
    int64_t part = next_.fetch_add(1);
    if (part >= parts_) return;
    fn(member, part);
  }
}

void team::run(int m, int64_t p) {
  parts_ = p;
  next_.store(0);
  int members = int(std::clamp<int64_t>(std::min<int64_t>(p, m), 1, 8));
  hire(members - 1);
  wg_.Add(members - 1);
  for (int i = 1; i < members; ++i) {
    shares_[size_t(i)] = {this, i};
    send(&shares_[size_t(i)]);
  }
  work(0);
  wg_.Wait();
}

// Drawer ----------------------------------------------------------------------------------

void drawer::draw(Image& img, const scene::Scene& in, const IRect& r,
                  std::span<const IRect> bounds) {
  const scene::Scene& s = fold.Fold(in);
  IRect area = r.Intersect(IRect{0, 0, img.W, img.H});
  if (area.Empty()) return;
  restorePixels(s, area, bounds);
  blurred = blurImages(s, area, bounds);
  // Effects with a CPU implementation split the ops into segments, so that each effect sees
  // (and may blur) everything drawn before it.
  int64_t g = 0;
  scene::EffectPixels* cur = nullptr;
  const scene::BackdropImage* curB = nullptr;
  int64_t n = int64_t(s.Ops.size());
  for (int64_t i = 0; i < n; ++i) {
    const scene::Op& op = s.Ops[size_t(i)];
    if (op.Kind != Kind::Effect || op.Start < 0 || size_t(op.Start) >= s.Effects.size() ||
        size_t(i) >= bounds.size() || bounds[size_t(i)].Empty() || !bounds[size_t(i)].Overlaps(area)) {
      continue;
    }
    const scene::EffectOp& eo = s.Effects[size_t(op.Start)];
    scene::EffectPixels* impl = pixels(eo.Effect);
    if (!impl) continue;
    drawOps(img, s, area, g, i, bounds, cur, curB);
    curB = nullptr;
    if (eo.Effect->Backdrop) {
      Rect box = op.Transform.Set ? op.Transform.Bounds(op.Rect) : op.Rect;
      bd.read(img, s.BackdropOf(img.W, img.H, box, saneBlur(eo.Blur)));
      bd.img.Transform = op.Transform;
      curB = &bd.img;
    }
    Rect box = op.Rect;
    if (eo.Masked()) {
      box.X = eo.Origin[0];
      box.Y = eo.Origin[1];
    }
    impl->Begin(eo, box, scene::FitRadii(op.Rect, op.Radii));
    cur = impl;
    g = i;
  }
  drawOps(img, s, area, g, n, bounds, cur, curB);
  blurred.clear();
}

void drawer::drawOps(Image& img, const scene::Scene& s, const IRect& area, int64_t from,
                     int64_t to, std::span<const IRect> bounds, scene::EffectPixels* px,
                     const scene::BackdropImage* b) {
  if (to <= from && from > 0) return;
  int64_t rows = px ? 16 : 64;
  int64_t bandCount = (area.Dy() + rows - 1) / rows;
  int64_t workers = std::min<int64_t>({processors(), area.Dx() * area.Dy() / 131072, bandCount, 8});
  workers = std::max<int64_t>(workers, 1);
  if (maxWorkers > 0) workers = std::min<int64_t>(workers, maxWorkers);
  if (rs.size() < size_t(workers)) rs.resize(size_t(workers));
  for (auto& e : rs) e.blurred = &blurred;
  if (workers == 1) {
    rs[0].render(img, s, area, from, to, bounds, px, b);
    return;
  }
  job = {&img, &s, area, bounds, from, to, rows, px, b};
  if (!bands.fn) bands.fn = [this](int member, int64_t part) { band(member, part); };
  bands.run(int(workers), bandCount);
  job = {};
}

void drawer::band(int member, int64_t part) {
  int64_t top = job.area.MinY + part * job.rows;
  IRect a{job.area.MinX, top, job.area.MaxX, std::min(job.area.MaxY, top + job.rows)};
  rs[size_t(member)].render(*job.dst, *job.s, a, job.from, job.to, job.bounds, job.px, job.b);
}

scene::EffectPixels* drawer::pixels(const std::shared_ptr<const scene::Effect>& e) {
  if (!e || !e->Pixels) return nullptr;
  auto it = fx.find(e.get());
  if (it != fx.end() && it->second) return it->second.get();
  auto made = e->Pixels();
  if (!made) return nullptr;
  auto* p = made.get();
  fx[e.get()] = std::move(made);
  return p;
}

void restorePixels(const scene::Scene& s, const IRect& area, std::span<const IRect> bounds) {
  for (size_t i = 0; i < s.Ops.size() && i < bounds.size(); ++i) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind == Kind::Image && op.Image && !bounds[i].Empty() && bounds[i].Overlaps(area)) {
      op.Image->Pixels();
    }
  }
}

// Renderer --------------------------------------------------------------------------------

Renderer::Renderer() : d_(std::make_unique<drawer>()) {}
Renderer::~Renderer() = default;

void Renderer::Invalidate() { diff_.Invalidate(); }

void Renderer::Release() {
  mem_.reset();
  Image = raster::Image();
  d_ = std::make_unique<drawer>();
  diff_.Release();
  diff_.Invalidate();
  damage_ = {};
}

void Renderer::resize(int64_t w, int64_t h) {
  size_t n = size_t(std::max<int64_t>(0, 4 * w * h));
  if (!mem_ || mem_->size() < n) {
    mem_.reset();
    mem_ = std::make_unique<pixels>(n);
  }
  Image.W = w;
  Image.H = h;
  Image.Stride = 4 * w;
  Image.Pix = std::span<uint8_t>(mem_->data(), n);
}

bool Renderer::whole(const scene::Scene& s) {
  diff_.Reach = 1;
  auto d = diff_.Diff(s);
  if (!d) return true;
  damage_ = diff_.AddBackdrops(s, std::vector<IRect>(d->begin(), d->end()));
  int64_t sum = 0;
  for (const IRect& r : damage_) sum += r.Dx() * r.Dy();
  return 2 * sum >= s.Width * s.Height;
}

std::span<const IRect> Renderer::opBounds(const scene::Scene& s) {
  diff_.Reach = 1;
  diff_.Diff(s);
  return diff_.Bounds();
}

std::span<const IRect> Renderer::Render(const scene::Scene& s) {
  drawCanvases(s);
  damage_.clear();
  bool all = whole(s);
  if (all || Image.W != s.Width || Image.H != s.Height) {
    resize(s.Width, s.Height);
    damage_.assign(1, IRect{0, 0, s.Width, s.Height});
  }
  for (const IRect& r : damage_) d_->draw(Image, s, r, diff_.Bounds());
  diff_.Remember(s);
  return damage_;
}

void setMaxWorkers(Renderer& r, int n) { r.d_->maxWorkers = n; }

void Render(Image& img, const scene::Scene& s) {
  drawCanvases(s);
  Renderer r;
  auto bounds = r.opBounds(s);
  r.d_->draw(img, s, IRect{0, 0, img.W, img.H}, bounds);
}

void drawCanvases(const scene::Scene& s) {
  s.EachCanvas([](const std::shared_ptr<scene::Image>& img) {
    size_t n = size_t(std::max<int64_t>(0, 4 * img->W * img->H));
    if (img->PixVersion == img->Version() && img->Pix && img->Pix->size() == n) return;
    img->Scene->Width = img->W;
    img->Scene->Height = img->H;
    auto target = NewImage(img->W, img->H);
    Renderer r;
    auto bounds = r.opBounds(*img->Scene);
    r.d_->draw(*target, *img->Scene, IRect{0, 0, img->W, img->H}, bounds);
    if (!img->Pix || img->Pix->size() != n) img->Pix = std::make_shared<std::vector<uint8_t>>(n);
    uint8_t* d = img->Pix->data();
    const uint8_t* src = target->Pix.data();
    for (size_t i = 0; i < n; i += 4) {
      d[i] = src[i + 2];
      d[i + 1] = src[i + 1];
      d[i + 2] = src[i];
      d[i + 3] = src[i + 3];
    }
    img->PixVersion = img->Version();
  });
}

}  // namespace vexo::raster
