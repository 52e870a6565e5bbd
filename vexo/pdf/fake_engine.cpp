/*
 * Answers page calls from a shared, constant script instead of reading the PDF. Each open hands
 * its engine the current script and the opener's counters by shared pointer, so engines may
 * outlive the opener and set() affects only later opens. Text, link and render calls are counted
 * first, so scripted failures count too.
 */
#include "vexo/pdf/fake_engine.h"

namespace vexo::pdf {

void fakeEngine::close() { calls_->closes++; }

base::Result<std::vector<Link>> fakeEngine::links(int64_t page) {
  calls_->links++;
  const fakePage& p = script_->pages[page];
  if (p.linksErr) return Fail(*p.linksErr);
  return p.links;
}

base::Result<Image> fakeEngine::render(int64_t page, double scale, base::IRect r) {
  calls_->renders++;
  {
    // The lock ends before onRender runs, so a hook that blocks does not keep others from the log.
    std::lock_guard l(calls_->mu);
    calls_->renderLog.push_back({page, scale, r});
  }
  if (script_->onRender) script_->onRender(page, scale, r);
  const fakePage& p = script_->pages[page];
  if (p.renderErr) return Fail(*p.renderErr);
  Image img;
  img.Width = r.Dx();
  img.Height = r.Dy();
  img.Stride = img.Width * 4;
  img.Pix.resize(static_cast<size_t>(img.Stride * img.Height));
  // The low byte is dropped: 0x80808001 fills with 80 80 80 FF.
  const uint8_t px[4] = {static_cast<uint8_t>(p.color >> 24), static_cast<uint8_t>(p.color >> 16),
                         static_cast<uint8_t>(p.color >> 8), 0xFF};
  for (size_t i = 0; i < img.Pix.size(); i += 4) std::copy(px, px + 4, img.Pix.data() + i);
  return img;
}

base::Result<pdf::Text> fakeEngine::text(int64_t page) {
  calls_->texts++;
  const fakePage& p = script_->pages[page];
  if (p.textErr) return Fail(*p.textErr);
  return p.text;
}

fakeOpener::fakeOpener(fakeScript s) : script_(std::make_shared<const fakeScript>(std::move(s))) {
  old_ = setOpener([this](std::string_view data) -> base::Result<std::unique_ptr<engine>> {
    std::shared_ptr<const fakeScript> s;
    {
      std::lock_guard l(mu_);
      s = script_;
    }
    // A scripted failure leaves opens and lastData unchanged.
    if (s->openErr) return Fail(*s->openErr);
    calls_->opens++;
    {
      std::lock_guard l(calls_->mu);
      calls_->lastData.assign(data);
    }
    return std::make_unique<fakeEngine>(std::move(s), calls_);
  });
}

// The installed lambda captures this, so it must be replaced before the members go; nested openers
// must end in reverse order.
fakeOpener::~fakeOpener() { setOpener(std::move(old_)); }

void fakeOpener::set(fakeScript s) {
  std::lock_guard l(mu_);
  script_ = std::make_shared<const fakeScript>(std::move(s));
}

pdf::Text fakeText(std::u32string_view s, double x, double y, double w, double h) {
  pdf::Text t;
  double at = x;
  for (char32_t r : s) {
    t.Runes.push_back(r);
    // With 6 by 10 boxes from (10, 10), "a\nb" puts b at (10, 20); the newline's empty box keeps
    // Runes and Boxes paired.
    if (r == U'\n') {
      t.Boxes.push_back({});
      at = x;
      y += h;
      continue;
    }
    t.Boxes.push_back({at, y, w, h});
    at += w;
  }
  return t;
}

}  // namespace vexo::pdf
