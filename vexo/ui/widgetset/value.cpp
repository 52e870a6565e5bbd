// Value controls: registration as constructors run, application as they return, change and
// submit notices, and the toggle, radio and slider inputs with the slider's arithmetic.
#include "vexo/ui/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "vexo/base/scope.h"
#include "vexo/ui/access.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/local.h"

namespace vexo::ui {

using namespace detail;
using platform::Key;

// ---- Slider arithmetic -------------------------------------------------------------------

// Above this many steps from lo a double no longer holds whole step counts exactly.
constexpr double maxSteps = 9007199254740992.0;  // 2^53

// For 0.25 the text is 2.5e-01: one digit after the point less an exponent of -1 gives 2 decimals.
// For 100 it is 1e+02, which gives -2 and is raised to 0.
int detail::decimals(double x) {
  // The shortest exponent form that reads back exactly: digits after the point less the
  // exponent.
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  if (ec != std::errc()) return 0;
  std::string_view t(buf, size_t(end - buf));
  size_t e = t.find('e');
  if (e == std::string_view::npos) return 0;  // inf or nan
  size_t dot = t.find('.');
  int m = dot == std::string_view::npos || dot > e ? 0 : int(e - dot - 1);
  int exp = 0;
  std::string_view es = t.substr(e + 1);
  // from_chars does not accept a leading plus. Left in, the exponent would stay 0 and 25, printed
  // as 2.5e+01, would count one decimal.
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  return std::max(m - exp, 0);
}

// Steps count from lo, not from zero: with lo 1 and step 2, 4.2 is 1.6 steps away, rounds to 2 and
// becomes 5. The range is not enforced for a v outside it; callers clamp first.
double detail::snapValue(double v, double lo, double hi, double step) {
  // Written as a negation so that a NaN step is caught too; without a usable step the value stays
  // as it is.
  if (!(step > 0) || !std::isfinite(step)) return v;
  double t = std::round((v - lo) / step);
  if (!std::isfinite(t) || std::fabs(t) > maxSteps) return v;
  double r = lo + t * step;
  // From 0 to 10 in steps of 4, the value 10 is 2.5 steps, rounds to 3 and gives 12, so it falls
  // back to 8.
  if (r > hi) r -= step;  // the last whole step inside the range
  // Print with the step's (or the minimum's) decimals and read back: 0.1 + 0.2 lands on 0.3.
  int g = std::max(decimals(step), decimals(lo));
  // With 15 or more decimals the text would no longer remove the rounding noise of a double, so r
  // is kept as computed.
  if (g < 15) {
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, g);
    double back;
    if (ec == std::errc() && std::from_chars(buf, end, back).ec == std::errc()) r = back;
  }
  return r;
}

std::optional<double> detail::sliderKey(Key key, double v, double lo, double hi, double step,
                                        bool backwards) {
  // Without a step the keys move by a hundredth of the range. A page is a tenth of it but at least
  // one step: 10 for 0 to 100 without a step, 25 with a step of 25.
  double k = step > 0 && std::isfinite(step) ? step : (hi - lo) / 100;
  double page = std::max(k, (hi - lo) / 10);
  double to;
  switch (key) {
    case Key::Left: to = backwards ? v + k : v - k; break;
    case Key::Right: to = backwards ? v - k : v + k; break;
    case Key::Down: to = v - k; break;
    case Key::Up: to = v + k; break;
    case Key::PageDown: to = v - page; break;
    case Key::PageUp: to = v + page; break;
    case Key::Home: to = lo; break;
    case Key::End: to = hi; break;
    default: return std::nullopt;
  }
  // Snaps to k, so keys round even a slider without a step: from 0.503 on 0 to 1, Right gives
  // 0.51. End can stop short of hi when the last whole step does.
  return snapValue(std::clamp(to, lo, hi), lo, hi, k);
}

// ---- Notices and application -------------------------------------------------------------

namespace {

// Raises a notice inside a frame; between frames it waits for the control's next application.
void raise(engine& e, state* st, bool& flag, bool& delivered, std::set<uint64_t>& pending) {
  // Only the ID is kept, in a set, so several notices between frames become one. apply raises it
  // when the control is built again.
  if (!e.inFrame) {
    pending.insert(st->id);
    return;
  }
  flag = true;
  delivered = false;
  // A change and a submission share one place in the queue; the second only sets its own flag.
  if (!st->noticeQueued) {
    st->noticeQueued = true;
    e.notices.push_back(st->self);
  }
}

}  // namespace

void engine::markChanged(state* st) {
  raise(*this, st, st->changed, st->changeDelivered, in.pendingChange);
}

void engine::markSubmitted(state* st) {
  raise(*this, st, st->submitted, st->submitDelivered, in.pendingSubmit);
}

namespace {

bool enabled(const node* n) { return inputEnabled(n); }

void apply(engine& e, valueInput& v) {
  node* n = v.n;
  if (!v.apply || n->st == nullptr) return;
  uint64_t id = n->st->id;
  // The erase comes first in the condition, so a submission pending for a disabled control is
  // dropped, not kept until it is enabled. A pending change is raised even when disabled.
  if (e.in.pendingSubmit.erase(id) && enabled(n)) e.markSubmitted(n->st);
  if (e.in.pendingChange.erase(id)) e.markChanged(n->st);
  v.apply(n);
}

}  // namespace

// False without a state, so input functions may use n->st once this has returned true.
bool detail::inputEnabled(const node* n) {
  return n->st != nullptr && !disabledUp(n) && !(n->st->flags & flagDisabled);
}

void detail::registerInput(engine& e, node* n, std::function<void(node*)> fn) {
  // A node has one input. Registering again swaps the function but keeps its place in the order
  // and its build depth.
  for (valueInput& v : e.in.inputs) {
    if (v.n == n) {
      v.apply = std::move(fn);
      return;
    }
  }
  e.in.inputs.push_back({n, e.building, std::move(fn)});
}

void engine::endBuild() {
  building = std::max(0, building - 1);
  if (!in.waitingInputs.empty() || in.inputAt < in.inputs.size()) finalizeInputs(false);
}

void engine::finalizeInputs(bool final) {
  // Applying an input can lead back here; the nested call returns, since the outer one is still
  // walking these lists.
  if (in.applyingInputs) return;
  in.applyingInputs = true;
  base::ScopeExit done([this] { in.applyingInputs = false; });
  auto ready = [&](size_t i) {
    // An input registered at depth 2 is ready once the depth is 1 or less; one registered at depth
    // 0 is ready at once. The final call takes everything.
    return final || in.inputs[i].building == 0 || building < in.inputs[i].building;
  };
  // Inputs passed over earlier go first, in the order they were registered.
  std::erase_if(in.waitingInputs, [&](size_t i) {
    if (!ready(i)) return false;
    apply(*this, in.inputs[i]);
    return true;
  });
  // inputAt passes each input once and is not moved back here: the input is applied now or its
  // index is put on the waiting list.
  for (; in.inputAt < in.inputs.size(); ++in.inputAt) {
    if (ready(in.inputAt)) {
      apply(*this, in.inputs[in.inputAt]);
    } else {
      in.waitingInputs.push_back(in.inputAt);
    }
  }
  if (!notices.empty()) consumed = true;
}

// ---- List rows -----------------------------------------------------------------------------

void detail::registerListRow(engine& e, node* row, node* list, listChooser* chooser,
                             int64_t index) {
  if (row == nullptr || list == nullptr || chooser == nullptr) return;
  row->flags |= flagClicks;
  registerInput(e, row, [&e, list, chooser, index](node* row) {
    if (!inputEnabled(row) || !inputEnabled(list)) return;
    state& st = *row->st;
    Element el = wrapElement(row);
    if (st.pressPending) {
      // Remembers that the coming click began with a press here, which gives it a position.
      st.rowPressed = true;
      st.pressChose = false;
      if (e.pressed == st.id && e.in.pressButton == 0 && chooser->choosesOnPress()) {
        Point at = toWindowPoint(st, e.in.pressX, e.in.pressY);
        // A press on something already chosen changes nothing yet. pressChose stays false, so the
        // click on release does the choosing.
        if (!chooser->chosenAt(at)) {
          chooser->clickAt(at, e.in.pressMods);
          st.pressChose = true;
        }
      }
    }
    // Skipped after a press that chose, or one gesture would be applied twice.
    if (el.Clicked() && !st.pressChose) {
      auto mods = platform::Modifiers(st.clickMods);
      if (st.rowPressed) {
        chooser->clickAt(toWindowPoint(st, e.in.pressX, e.in.pressY), mods);
      } else {
        // A click without a press on the row has no position to look up, so the row's index is
        // used.
        chooser->click(index, mods);
      }
      if (e.focused == 0 || !within(e, e.focused, list->id)) e.setFocus(list->id);
    }
    if (el.DoubleClicked()) e.markSubmitted(list->st);
    // Must follow the click check: on release the row is no longer pressed, but the click still
    // needs both flags.
    if (e.pressed != st.id) st.rowPressed = st.pressChose = false;
  });
}

void detail::registerList(engine& e, node* list, listChooser* chooser) {
  if (list == nullptr || chooser == nullptr) return;
  registerInput(e, list, [chooser](node* list) {
    if (inputEnabled(list)) chooser->input();
  });
}

// ---- Controls ----------------------------------------------------------------------------

Element Toggle(Context& c, bool& value) {
  return buildControl(c, [&](engine& e) {
    node* n = e.c.newElement(kindBox);
    n->flags |= flagClicks | flagFocusable | flagHover | flagToggle;
    // value is held by reference and written when the input is applied, after this function has
    // set up the node, so it must still be alive then.
    registerInput(e, n, [&e, &value](node* n) {
      if (!enabled(n) || !wrapElement(n).Clicked()) return;
      value = !value;
      e.markChanged(n->st);
    });
    return n;
  });
}

Element Radio(Context& c, int64_t& choice, int64_t value) {
  return buildControl(c, [&](engine& e) {
    node* n = e.c.newElement(kindBox);
    n->flags |= flagClicks | flagFocusable | flagHover | flagToggle;
    registerInput(e, n, [&e, &choice, value](node* n) {
      // Clicking the radio that is already chosen writes nothing and raises no notice.
      if (!enabled(n) || !wrapElement(n).Clicked() || choice == value) return;
      choice = value;
      e.markChanged(n->st);
    });
    return n;
  });
}

namespace {

constexpr const char* sliderKey_ = "ui.slider";

sliderSettings* settingsOf(node& n, bool make) {
  // Without make, only a record that a slider created is found, so the slider options do nothing
  // on other elements.
  if (n.st == nullptr || (!make && (!n.st->locals || !n.st->locals->count(sliderKey_)))) {
    return nullptr;
  }
  return Local<sliderSettings>(wrapElement(&n), sliderKey_, [] { return sliderSettings{}; });
}

}  // namespace

void detail::sliderStep(node& n, double step) {
  if (sliderSettings* s = settingsOf(n, false); s && step > 0 && std::isfinite(step)) {
    // Written to now, which sliderBase reads on its next build: a new step takes effect one build
    // later.
    s->now.step = step;
  }
}

void detail::sliderVertical(node& n) {
  // The styled slider is always horizontal.
  if (n.behave->widget == nullptr || std::string_view(n.behave->widget) != "SliderBase") return;
  if (sliderSettings* s = settingsOf(n, false)) s->now.vertical = true;
}

Element sliderBase(Context& c, double& value, double lo, double hi, double binding,
                   bool verticalSlider) {
  Element el = buildControl(c, [&](engine& e) {
    node* n = e.c.newElement(kindBox);
    n->flags |= flagFocusable | flagHover | flagDrag;
    n->behave.edit().widget = "Slider";
    sliderOptions shown;
    if (sliderSettings* s = settingsOf(*n, true)) {
      s->shown = s->now;
      // Options are called after the constructor, so the last build's are taken over here and now
      // starts empty. An option no longer called is thus gone a build later.
      s->now = {};
      shown = s->shown;
    }
    // A step set as an option wins over the one passed in.
    double step = shown.step > 0 ? shown.step : binding;
    bool vertical = verticalSlider || shown.vertical;
    registerInput(e, n, [&e, &value, lo, hi, step, vertical](node* n) {
      // A range or value that is not finite, or an inverted range, takes no input.
      if (!enabled(n) || !std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi) ||
          !std::isfinite(value) || !std::isfinite(hi - lo)) {
        // The distance is checked as well: -1e308 and 1e308 are finite, but their difference
        // overflows.
        return;
      }
      state* st = n->st;
      // The input runs before this build's options: the direction is the last commit's.
      bool rtl = e.in.rtlInputs.count(st->id) != 0;
      auto set = [&](double v) {
        // Holding the pointer still gives the same value each frame and must not raise a change
        // each time.
        if (v == value) return;
        value = v;
        e.markChanged(st);
        e.consumed = true;
      };
      if (e.pressed == st->id) {
        // The content box the pointer was over: the last commit's, since the padding of a
        // styled slider is set after this input runs.
        float left = st->cx, top = st->cy, w = st->cw, h = st->ch;
        double f = -1;
        if (vertical && h > 0) {
          // The bottom is lo: in a box of height 200 whose top is at 50, a pointer at 100 gives
          // 0.75.
          f = 1 - double(e.pointerY - top) / h;
        } else if (!vertical && w > 0) {
          f = double(e.pointerX - left) / w;
          if (rtl) f = 1 - f;
        }
        if (f != -1) {
          // A drag beyond the box holds at the end of the range. The outer clamp catches rounding
          // in the product.
          double v = std::clamp(lo + std::clamp(f, 0.0, 1.0) * (hi - lo), lo, hi);
          set(snapValue(v, lo, hi, step));
        }
      }
      bool backwards = !vertical && rtl;
      bool matched = false;
      for (Key k : {Key::Left, Key::Right, Key::Down, Key::Up, Key::PageDown, Key::PageUp,
                    Key::Home, Key::End}) {
        if (matched) {
          // One key is handled per pass. The others skip shortcut but are still registered by
          // hand, so that they keep working in the next frame.
          e.in.nextRegs.push_back({st->id, 0, k, false, n->serial, false});
        } else if (e.shortcut(st->id, 0, k, false, n->serial)) {
          matched = true;
          if (auto v = sliderKey(k, value, lo, hi, step, backwards)) set(*v);
        }
      }
    });
    return n;
  });
  node* n = el.resolve();
  if (n == nullptr) return el;
  // Assistive technology steps by the body's step, else by hundredths; set here without
  // Step, which would make the drag snap.
  if (binding > 0) n->acc.edit().step = binding;
  else if ((hi - lo) / 100 > 0) n->acc.edit().step = (hi - lo) / 100;
  return el.Role(RoleSlider).Range(lo, hi, value);
}

}  // namespace vexo::ui
