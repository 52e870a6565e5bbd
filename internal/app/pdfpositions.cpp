// Reading positions: the reader's camera stored per PDF card in the settings, restored when the
// card opens again, written 500 ms after the reader stops moving, when it is left and when the
// window closes.
#include <chrono>
#include <cmath>

#include "internal/app/app.h"
#include "internal/prefs/prefs.h"
#include "vexo/base/log.h"

namespace plenith::app {

using namespace std::chrono_literals;

namespace {

constexpr auto kPositionWait = 500ms;

}  // namespace

bool App::restorePDFPosition() {
  const auto& m = preferences().PDFPositions;
  auto it = m.find(std::string(pdf.full.id.str()));
  if (it == m.end()) return false;
  const prefs::PDFPosition& p = it->second;
  if (!std::isfinite(p.X + p.Y + p.Zoom) || p.Zoom < 0.1 || p.Zoom > 8) return false;
  chrome::SheetCam& cam = pdf.full.view.cam;
  cam.x = p.X;
  cam.y = p.Y;
  cam.k = p.Zoom;
  cam.placed = true;
  pdf.full.view.fit.clear();
  return true;
}

bool App::savePDFPosition(bool write) {
  pdfFullState& f = pdf.full;
  // A preview's settings are a fixed copy: nothing of it is stored.
  if (!pdfFullOpen() || !f.view.cam.placed || fixedPrefs || pdfNode(f.id) == nullptr) return false;
  prefs::Preferences& p = prefs::Current();
  const prefs::PDFPosition now{f.view.cam.x, f.view.cam.y, f.view.cam.k};
  const std::string key(f.id.str());
  auto it = p.PDFPositions.find(key);
  const prefs::PDFPosition was = it == p.PDFPositions.end() ? prefs::PDFPosition{} : it->second;
  const bool changed = now != was;
  if (changed) {
    prefs::StorePDFPosition(p, key, now);
    f.positionDirty = true;
  }
  if (write && f.positionDirty) {
    f.positionDirty = false;
    if (writePreferences) {
      writePreferences();
    } else if (auto r = prefs::SavePreferences(); !r) {
      vexo::base::Log("plenith: {}", r.error().Message());
    }
  }
  return changed;
}

void App::keepPDFPosition(vexo::ui::Context& c) {
  const std::chrono::nanoseconds now = c.Valid() ? c.Now() : std::chrono::nanoseconds{};
  if (savePDFPosition(false)) pdf.full.positionAt = now;
  if (!pdf.full.positionDirty) return;
  const auto wait = kPositionWait - (now - pdf.full.positionAt);
  if (wait > std::chrono::nanoseconds{0}) {
    c.After(wait);
  } else {
    savePDFPosition(true);
  }
}

void App::SaveReadingState() { savePDFPosition(true); }

}  // namespace plenith::app
