// The cover cache: see previews.h.
//
// Index: keys and file names · placeholder pages · making a cover · the cache on the UI thread
#include "internal/library/previews.h"

#include <gcrypt.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "internal/cards/paper.h"
#include "internal/cards/pictures.h"
#include "internal/doc/file.h"
#include "vexo/base/file.h"
#include "vexo/base/scope.h"
#include "vexo/base/task.h"
#include "vexo/pdf/pdf.h"
#include "vexo/ui/api.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/headless.h"

namespace plenith::library {

namespace {

// One cover is drawn at a time in the whole process.
std::mutex& coverLock() {
  static std::mutex mu;
  return mu;
}

int64_t roundAway(double v) { return int64_t(v < 0 ? v - 0.5 : v + 0.5); }

// The largest 600 : 660 window at the top of the first page, centred across, scaled so that
// the page fits 600 × 660; none for a missing asset or a PDF that does not open or render.
std::optional<vexo::image::RGBA> drawPDFCover(const doc::Asset* a) {
  if (a == nullptr) return std::nullopt;
  auto bytes = cards::decodeDataURL(a->Src);
  if (!bytes) return std::nullopt;
  auto d = vexo::pdf::Open(std::make_shared<const std::string>(std::move(*bytes)));
  if (!d) return std::nullopt;
  vexo::base::ScopeExit closing([&] { (*d)->Close(); });
  const vexo::pdf::Size s = (*d)->PageSize(0);
  if (!(s.W > 0) || !(s.H > 0)) return std::nullopt;
  const double k = std::min({double(kCoverW) / s.W, double(kCoverH) / s.H, 4096 / std::max(s.W, s.H)});
  const int64_t pw = std::max<int64_t>(1, roundAway(s.W * k));
  const auto [cw, ch] = pdfCoverSize(s.W, s.H);
  const int64_t x0 = (pw - cw) / 2;
  auto im = (*d)->Render(0, k, {x0, 0, x0 + cw, ch});
  if (!im) return std::nullopt;
  vexo::image::RGBA img;
  img.Width = im->Width;
  img.Height = im->Height;
  img.Pix.reserve(size_t(im->Width * im->Height * 4));
  for (int64_t y = 0; y < im->Height; ++y) {
    const uint8_t* row = im->Pix.data() + y * im->Stride;
    img.Pix.insert(img.Pix.end(), row, row + im->Width * 4);
  }
  return img;
}

// The top of the first sheet, 600 wide, painted as every sheet is: paper, ruling and ink in
// the notebook's style; a sheet taller than the cover is cut off.
vexo::image::RGBA drawNotebookCover(const doc::Node& n) {
  const auto [pw, ph] = cards::paperSize(n.Paper());
  const double s = double(kCoverW) / pw;
  std::shared_ptr<const doc::Sheet> sheet = n.Sheets().empty() ? nullptr : n.Sheets().front();
  const doc::PaperStyle style = n.NotebookStyle();
  ink::notebookInkCache sheets;
  ink::inkShapeCache shapes;
  ink::inkPaintBuffers buffers;
  vexo::ui::RGBAImage img = vexo::ui::coreRender(
      [&](vexo::ui::Context& c) {
        c.Key("notebook-cover");
        vexo::ui::Box(c).Fill().Clip().Draw([&](vexo::ui::Painter& p, vexo::ui::Rect r) {
          cards::paintSheet(p, {sheets, shapes, buffers}, sheet,
                            {r.X, r.Y, float(kCoverW), float(ph * s)}, style, s, r);
        });
      },
      kCoverW, kCoverH, 1);
  vexo::image::RGBA out{.Width = img.W, .Height = img.H};
  out.Pix.reserve(size_t(img.W * img.H * 4));
  for (int64_t y = 0; y < img.H; ++y) {
    auto row = img.Pix.begin() + y * img.Stride;
    out.Pix.insert(out.Pix.end(), row, row + img.W * 4);
  }
  return out;
}

// The cover of a read canvas: the top of a PDF's first page, the top of a notebook's first sheet,
// else the shell's.
std::optional<vexo::image::RGBA> drawPreview(const doc::Canvas& c, const CoverDraw& draw,
                                             bool dark, const Prefs& prefs) {
  doc::Presentation p = c.Presentation();
  if (p.Kind == doc::Kind::PDF) {
    const doc::Node* n = c.Node(p.Node);
    return n == nullptr ? std::nullopt : drawPDFCover(c.Asset(n->AssetID()));
  }
  if (p.Kind == doc::Kind::Notebook) {
    const doc::Node* n = c.Node(p.Node);
    if (n == nullptr) return std::nullopt;
    return drawNotebookCover(*n);
  }
  if (!draw) return std::nullopt;
  return draw(c, dark, prefs);
}

bool isHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

}  // namespace

// ---- keys and file names ----

std::string coverKey(const Entry& e, bool dark) {
  auto ns = e.Modified.time_since_epoch().count();
  std::string stamp = fmt::format("{:x}-{:x}", uint64_t(ns), uint64_t(e.Size));
  const doc::Kind& k = e.Presentation.Kind;
  if (k == doc::Kind::PDF) return fmt::format("cover-{}x{}-pdf-top-{}", kCoverW, kCoverH, stamp);
  if (k == doc::Kind::Markdown) {
    return fmt::format("cover-{}x{}-markdown-{}-{}", kCoverW, kCoverH, dark, stamp);
  }
  if (k == doc::Kind::Notebook) {
    return fmt::format("cover-{}x{}-notebook-ruling-{}", kCoverW, kCoverH, stamp);
  }
  return fmt::format("cover-{}x{}-{}", kCoverW, kCoverH, stamp);
}

std::string coverPrefix(std::string_view path) {
  static const bool ready = gcry_check_version(nullptr) != nullptr;
  (void)ready;
  std::array<unsigned char, 20> digest{};
  gcry_md_hash_buffer(GCRY_MD_SHA1, digest.data(), path.data(), path.size());
  std::string out;
  for (size_t i = 0; i < 8; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::pair<int64_t, int64_t> pdfCoverSize(double w, double h) {
  double k = std::min({double(kCoverW) / w, double(kCoverH) / h, 4096 / std::max(w, h)});
  int64_t pw = std::max<int64_t>(1, roundAway(w * k)), ph = std::max<int64_t>(1, roundAway(h * k));
  double o = std::min({1.0, double(pw) / kCoverW, double(ph) / kCoverH});
  return {std::max<int64_t>(1, roundAway(kCoverW * o)), std::max<int64_t>(1, roundAway(kCoverH * o))};
}

std::pair<std::string, std::string> Previews::file(std::string_view path,
                                                   std::string_view key) const {
  std::string prefix = coverPrefix(path) + "-";
  return {prefix, vexo::base::JoinPath(dir_, prefix + std::string(key) + ".png")};
}

// ---- making a cover ----

Previews::made Previews::make(const std::string& dir, const CoverDraw& draw,
                              const std::string& path, const std::string& key, bool dark,
                              const Prefs& p) {
  std::string prefix = coverPrefix(path) + "-";
  std::string name = vexo::base::JoinPath(dir, prefix + key + ".png");
  if (auto bytes = vexo::base::ReadFile(name, kCoverFileMax)) {
    if (auto img = vexo::image::DecodePNG(*bytes)) return {std::move(*img), false};
  }
  std::lock_guard lock(coverLock());
  auto data = vexo::base::ReadFile(path, kCoverDocMax);
  if (!data) return {};
  auto canvas = doc::Read(*data);
  data->clear();
  data->shrink_to_fit();
  if (!canvas) return {};
  if (canvas->Nodes.empty()) return {std::nullopt, true};
  std::optional<vexo::image::RGBA> img = drawPreview(*canvas, draw, dark, p);
  if (!img) return {};
  // The older covers of the document go before the new one is written.
  if (auto names = vexo::base::ReadDir(dir)) {
    for (const auto& n : *names) {
      if (n.starts_with(prefix) && n.ends_with(".png")) (void)vexo::base::Remove(vexo::base::JoinPath(dir, n));
    }
  }
  if (auto png = vexo::image::EncodePNG(*img)) {
    std::string tmp = name + ".tmp";
    if (vexo::base::WriteFileAtomic(tmp, *png)) {
      if (!vexo::base::Rename(tmp, name)) (void)vexo::base::Remove(tmp);
    }
  }
  return {std::move(img), false};
}

// ---- the cache on the UI thread ----

// Whether the cache is gone, for its renders in flight, and how many there are. The cache
// waits for them as it goes: a render still drawing while the process exits would use the
// toolkit's static tables after their destruction. The wait is bounded, since a cache left to
// the end of the process may find the threads already gone.
struct Previews::inflight {
  std::atomic<bool> closed = false;
  vexo::base::WaitGroup running;
};

Previews::~Previews() {
  if (!tasks_) return;
  tasks_->closed = true;
  (void)tasks_->running.WaitFor(std::chrono::seconds(10));
}

std::shared_ptr<Previews> Previews::New(const std::string& folder, UpdateFn update,
                                        CoverDraw draw) {
  (void)vexo::base::MkdirAll(folder, 0755);
  auto p = std::make_shared<Previews>();
  p->dir_ = folder;
  p->update_ = std::move(update);
  p->draw_ = std::move(draw);
  p->self_ = p;
  p->tasks_ = std::make_shared<inflight>();
  return p;
}

Previews::cover Previews::Get(bool dark, const Entry& e) {
  bool md = dark && e.Presentation.Kind == doc::Kind::Markdown;
  auto found = got_.find(e.Path);
  if (found == got_.end()) {
    if (active_ >= kCoverRenders) return {};
    recent_.push_front(std::make_shared<preview>(preview{.path = e.Path}));
    found = got_.emplace(e.Path, recent_.begin()).first;
  } else if (found->second != recent_.begin()) {
    recent_.splice(recent_.begin(), recent_, found->second);
  }
  std::shared_ptr<preview> p = *found->second;
  p->used = frame_;
  std::string key = coverKey(e, md);
  if (p->stamp != key && !p->busy && active_ < kCoverRenders) {
    p->busy = true;
    ++active_;
    std::weak_ptr<Previews> self = self_;
    UpdateFn update = update_;
    // The render reads the preferences as they are now, never the record the UI thread
    // changes meanwhile.
    tasks_->running.Add();
    bool started = vexo::base::Go([self, update, p, key, md, dir = dir_, draw = draw_, tasks = tasks_,
                                   prefs = prefs::Snapshot()] {
      vexo::base::ScopeExit finished([&] { tasks->running.Done(); });
      if (tasks->closed) return;  // queued behind others until the cache went
      made m = make(dir, draw, p->path, key, md, prefs);
      if (!tasks->closed) {
        update([self, p, key, md, m = std::move(m)]() mutable {
          if (auto s = self.lock()) s->done(p, key, md, std::move(m));
        });
      }
    });
    if (!started) {
      tasks_->running.Done();
      p->busy = false;
      --active_;
    }
  }
  if (p->dark != md) return {};
  return {p->bm, p->empty};
}

void Previews::done(const std::shared_ptr<preview>& p, const std::string& key, bool dark,
                    made m) {
  --active_;
  auto it = got_.find(p->path);
  if (it == got_.end() || *it->second != p) return;
  p->busy = false;
  p->stamp = key;
  p->empty = m.empty;
  p->dark = dark;
  bytes_ -= p->bytes;
  p->bytes = 0;
  p->bm.reset();
  if (!m.img) return;
  auto bm = std::make_shared<vexo::ui::Bitmap>();
  bm->Update(*m.img);
  p->bytes = m.img->Width * m.img->Height * 4;
  bytes_ += p->bytes;
  p->bm = std::move(bm);
}

void Previews::remove(list::iterator it) {
  bytes_ -= (*it)->bytes;
  got_.erase((*it)->path);
  recent_.erase(it);
}

void Previews::trim() {
  while (!recent_.empty() && (bytes_ > kCoverBytes || got_.size() > kCoverEntries)) {
    auto last = std::prev(recent_.end());
    if ((*last)->used == frame_) break;
    remove(last);
  }
  ++frame_;
}

void Previews::Forget(const std::unordered_set<std::string>& paths) {
  drop(paths);
  std::unordered_set<std::string> keep;
  keep.reserve(paths.size() + got_.size());
  for (const auto& path : paths) keep.insert(coverPrefix(path));
  for (const auto& [path, it] : got_) keep.insert(coverPrefix(path));
  sweep(dir_, keep);
}

void Previews::drop(const std::unordered_set<std::string>& paths) {
  for (auto it = recent_.begin(); it != recent_.end();) {
    auto next = std::next(it);
    if (!(*it)->busy && !paths.contains((*it)->path)) remove(it);
    it = next;
  }
}

void Previews::sweep(const std::string& dir, const std::unordered_set<std::string>& keep) {
  // Every cover file whose document is gone, cached or not; temporary files of renders in
  // flight stay.
  auto names = vexo::base::ReadDir(dir);
  if (!names) return;
  for (const auto& n : *names) {
    if (n.size() < 18 || n[16] != '-' || !n.ends_with(".png") || !isHex(n.substr(0, 16))) continue;
    if (!keep.contains(n.substr(0, 16))) (void)vexo::base::Remove(vexo::base::JoinPath(dir, n));
  }
}

}  // namespace plenith::library
