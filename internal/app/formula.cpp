/*
 * Passes formula drawing to the cards functions, adding the zoom of the editor's camera. bindMath
 * gives a callback instead, which reads the zoom when called and so needs this App alive.
 */
#include "internal/app/app.h"

namespace plenith::app {

void App::formula(vexo::ui::Context& c, std::string_view src, float size, double maxWidth) {
  cards::formula(c, src, size, maxWidth, ed->Cam().Z);
}

void App::formulaIn(vexo::ui::Context& c, const cards::MathRenderer& r, std::string_view src, float size,
                    double maxWidth) {
  cards::formulaIn(c, r, src, size, maxWidth, ed->Cam().Z);
}

void App::bindMath(vexo::ui::markdown::Options& o, float size, double maxWidth, vexo::ui::Color colour) {
  cards::bindMath(o, size, maxWidth, colour, [this] { return ed->Cam().Z; });
}

}  // namespace plenith::app
