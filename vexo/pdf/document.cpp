/*
 * Opens PDF data through a replaceable engine and guards each later use of that engine. Open
 * checks the header, lets the current opener build an engine, then stores the size of each page,
 * so that sizes can be answered without the engine. Render, Text and Links go through one locked
 * gate that refuses bad pages and closed documents and turns memory exhaustion into an error.
 * Limits on pages, pixels, runes and links hold whatever engine is in use.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "vexo/base/utf8.h"
#include "vexo/pdf/engine.h"
#include "vexo/pdf/internal.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf {

namespace {

std::mutex openerMu;

opener& openerSlot() {
  static opener fn;
  return fn;
}

// The shared bytes of the Open running on this thread, for keepBytes.
thread_local const std::shared_ptr<const std::string>* openingShared = nullptr;

bool sizeOK(Size s) { return std::isfinite(s.W) && std::isfinite(s.H) && s.W > 0 && s.H > 0; }

}  // namespace

opener currentOpener() {
  std::lock_guard l(openerMu);
  // An empty slot stands for the default engine. The opener is returned by value, so it runs
  // outside the lock.
  return openerSlot() ? openerSlot() : opener(openDefault);
}

opener setOpener(opener fn) {
  std::lock_guard l(openerMu);
  // Hands back the previous opener, so that a caller can restore it.
  return std::exchange(openerSlot(), std::move(fn));
}

std::string Text::String() const {
  std::string out;
  out.reserve(Runes.size());
  for (char32_t r : Runes) base::AppendRune(out, r);
  return out;
}

base::Result<base::ISize> pagePixels(Size s, double scale) {
  auto side = [&](double v) -> base::Result<int64_t> {
    // Rounds halves up: a side of 10.5 at scale 1 gives 11 and 10.4 gives 10. A side of 0.2 gives
    // 0, which is raised to 1 below.
    double px = std::trunc(v * scale + 0.5);
    // NaN needs its own test because it compares false with any bound. Both tests must precede the
    // cast, which is undefined for values outside the integer's range.
    if (std::isnan(px) || px > static_cast<double>(kMaxRenderSide)) return Fail(ErrTooLarge);
    return std::max<int64_t>(1, static_cast<int64_t>(std::max(px, 0.0)));
  };
  int64_t w = TRY(side(s.W));
  int64_t h = TRY(side(s.H));
  return base::ISize{w, h};
}

Document::Document(std::unique_ptr<engine> e) : e_(std::move(e)) {}

Document::~Document() { Close(); }

Size Document::PageSize(int64_t page) const {
  if (page < 0 || page >= Pages()) return {};
  return sizes_[page];
}

template <typename F>
auto Document::lock(int64_t page, F&& fn) -> decltype(fn()) {
  // The page is checked before the lock and before closed_, so a bad page on a closed document
  // reports ErrNoPage.
  if (page < 0 || page >= Pages()) return Fail(ErrNoPage);
  std::lock_guard l(mu_);
  if (closed_) return Fail(ErrClosed);
  // A page of a hostile or huge file may want more memory than there is: that call fails, the
  // program and the document stay.
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return Fail(ErrNoMemory);
  }
}

base::Result<Image> Document::Render(int64_t page, double scale, base::IRect r) {
  // Written as a negation so that NaN is refused too.
  if (!(scale > 0)) return Fail(base::NewError("pdf: render at a scale of 0"));
  base::ISize px{1, 1};
  // A bad page keeps the size of one pixel here; with an empty rectangle it gets as far as lock,
  // which reports ErrNoPage.
  if (page >= 0 && page < Pages()) px = TRY(pagePixels(sizes_[page], scale));
  const base::IRect whole{0, 0, px.Width, px.Height};
  if (r.Empty()) r = whole;
  r = r.Intersect(whole);
  if (r.Empty()) return Fail(base::NewError("pdf: render outside the page"));
  // Checked before any engine allocates: a hostile page size or a caller's zoom must not take
  // gigabytes.
  if (r.Dx() > kMaxRenderPixels / r.Dy()) return Fail(ErrTooLarge);
  return lock(page, [&] { return e_->render(page, scale, r); });
}

base::Result<pdf::Text> Document::Text(int64_t page) {
  auto t = TRY(lock(page, [&] { return e_->text(page); }));
  // The engines stop at the bound themselves; this keeps the contract for any engine.
  size_t n = std::min({t.Runes.size(), t.Boxes.size(), static_cast<size_t>(kMaxRunes)});
  // Both lists are cut to the same length, so each rune keeps a box at its own index.
  t.Runes.resize(n);
  t.Boxes.resize(n);
  return t;
}

base::Result<std::vector<Link>> Document::Links(int64_t page) {
  auto links = TRY(lock(page, [&] { return e_->links(page); }));
  if (links.size() > static_cast<size_t>(kMaxLinks)) links.resize(kMaxLinks);
  return links;
}

void Document::Close() {
  // Waits for a running engine call, so the engine is never closed in the middle of one.
  std::lock_guard l(mu_);
  if (closed_) return;
  closed_ = true;
  if (e_) e_->close();
}

std::shared_ptr<const std::string> detail::keepBytes(std::string_view data) {
  // Shares the bytes only if the view covers exactly the string being opened, by address and
  // length; any other view is copied.
  if (openingShared && *openingShared && (*openingShared)->data() == data.data() &&
      (*openingShared)->size() == data.size()) {
    return *openingShared;
  }
  return std::make_shared<const std::string>(data);
}

base::Result<std::shared_ptr<Document>> Open(std::shared_ptr<const std::string> data) {
  if (!data) return Fail(ErrNotPDF);
  // keepBytes finds the owner through this pointer during the nested call. The earlier value is
  // put back afterwards, as the pointer refers to this call's own parameter.
  const std::shared_ptr<const std::string>* outer = std::exchange(openingShared, &data);
  auto d = Open(std::string_view(*data));
  openingShared = outer;
  return d;
}

base::Result<std::shared_ptr<Document>> Open(std::string_view data) {
  if (data.size() < 5 || data.substr(0, 5) != "%PDF-") return Fail(ErrNotPDF);
  auto e = TRY([&]() -> base::Result<std::unique_ptr<engine>> {
    try {
      return currentOpener()(data);
    } catch (const std::bad_alloc&) {
      return Fail(ErrNoMemory);
    }
  }());
  if (!e) return Fail(ErrNotPDF);
  auto doc = std::make_shared<Document>(std::move(e));
  // The engine is called without the lock here, because no other thread can have the document yet.
  const int64_t n = doc->e_->pages();
  if (n <= 0) {
    doc->Close();
    return Fail(ErrNotPDF);
  }
  if (n > kMaxPages) {
    doc->Close();
    return Fail(ErrTooManyPages);
  }
  doc->sizes_.reserve(n);
  for (int64_t i = 0; i < n; i++) {
    Size s = doc->e_->size(i);
    // A zero or endless side would scale without bound in every caller.
    if (!sizeOK(s)) {
      doc->Close();
      return Fail(ErrNotPDF);
    }
    doc->sizes_.push_back(s);
  }
  return doc;
}

}  // namespace vexo::pdf
