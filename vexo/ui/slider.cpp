#include "vexo/ui/slider.h"

#include "vexo/ui/access.h"
#include "vexo/ui/internal.h"
#include "vexo/ui/value.h"

namespace vexo::ui {

Element SliderBase(Context& c, double& value, double lo, double hi) {
  Element el = Slider(c, value, lo, hi);
  detail::node* n = el.resolve();
  if (n == nullptr) return el;
  n->widget = "SliderBase";
  // Assistive technology steps by hundredths until a step is given; set here without Step,
  // which would make the drag snap.
  if ((hi - lo) / 100 > 0) n->step = (hi - lo) / 100;
  return el.Role(RoleSlider).Range(lo, hi, value);
}

}  // namespace vexo::ui
