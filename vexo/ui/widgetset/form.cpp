// Forms and fields.
//
// Index: forms and their labels · field texts · the text-field frame · the search field ·
// calendar browsing · baseline rows.
#include "vexo/ui/form.h"

#include <algorithm>
#include <memory>

#include "vexo/internal/l10n/catalog.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/field_seams.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/fields/internal.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/local.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/path.h"
#include "vexo/ui/text_field.h"
#include "vexo/ui/widgetset/internal.h"

namespace vexo::ui {

using namespace detail;

// ---- forms and their labels -------------------------------------------------------------

Element Form(Context& c, FuncRef build) {
  // Each build attaches a new formBuild to the column, so the label list starts empty and the
  // labels are aligned afresh.
  return controlScope(c, [&](engine& e) {
    Element el = Column(c).Gap(e.c.theme->Space(3));
    // Must come before Children(): the fields made by build look for this record on their
    // ancestors while they are being built.
    if (node* n = el.resolve()) n->more.edit().form = std::make_shared<formBuild>();
    return el.Children(build);
  });
}

// Builds a row of a label and a column, calls control inside the column, and leaves pointers to
// the three nodes on the row. Error() and Description() chained on the returned row find them
// there through fieldText().
Element FormField(Context& c, std::string_view label, const std::function<Element()>& control) {
  return controlScope(c, [&](engine& e) {
    float s = e.c.theme->Space(1);
    formBuild* form = nullptr;
    // The nearest enclosing form wins. Outside a form the pointer stays null and the label keeps
    // its natural width.
    for (node* a = e.c.parent; a != nullptr && form == nullptr; a = a->parent) {
      form = a->more->form.get();
    }
    Element row = BaselineRow(c).Gap(3 * s).AlignItems(AlignStart);
    node* n = row.resolve();
    // Without a row node the control function is not called at all.
    if (n == nullptr) return row;
    n->behave.edit().widget = "FormField";
    auto parts = std::make_shared<fieldParts>();
    Element ctl;
    row.Children([&] {
      Element l = Text(c, label).Shrink(0);
      Element content = Column(c).Grow(1).Gap(s).Children([&] {
        // Without a control function ctl stays empty; the field still has its label and a place
        // for texts, so later uses test parts->control first.
        if (control) ctl = control();
      });
      parts->label = l.resolve();
      parts->content = content.resolve();
      parts->control = ctl.resolve();
    });
    if (parts->control && parts->label) ctl.LabelledBy(wrapElement(parts->label));
    // Hidden labels are registered as well, since Hidden() may be chained only after this function
    // has returned; alignLabels() sorts them out.
    if (form && parts->label) form->labels.push_back(parts->label);
    // Moves parts away, so it has to be the last use of them here.
    n->more.edit().field = std::move(parts);
    return row;
  });
}

// Gives all labels of the form the width of the widest shown one. With shown labels of 28, 70 and
// 42 and a hidden one of 84, all four get 70; once the long one is shown, they get 84.
void detail::alignLabels(layouter& l, node* form) {
  formBuild& f = *form->more->form;
  // Layout may come here more than once for the same build; only the first call measures, as the
  // labels then have a fixed width.
  if (f.aligned) return;
  f.aligned = true;
  // A label counts as hidden when it or any node between it and the form is hidden, such as its
  // whole field row.
  auto shown = [form](const node* n) {
    for (; n != nullptr && n != form; n = n->parent) {
      if (n->hidden) return false;
    }
    return true;
  };
  float w = 0;
  for (node* label : f.labels) {
    if (shown(label)) w = std::max(w, l.intrinsic(label, true));
  }
  // Hidden labels did not take part in the maximum but still get the width.
  for (node* label : f.labels) {
    label->editLs(&layoutStyle::width) = {w, unitPx};
    // Measures taken before the width was fixed are stale up to the form.
    for (node* a = label; a != nullptr && a->ms.intrOK != 0; a = a->parent) {
      // Measures are cached in two places, on the node and in the layout record of its retained
      // state; both are dropped, or the old width could be used again. The climb ends at the first
      // node that holds no measure.
      a->ms = {};
      if (a->st && a->st->lay) a->st->lay->measuredOK = false;
    }
  }
}

// ---- field texts ------------------------------------------------------------------------

void detail::fieldText(node& n, const std::string& text, bool error) {
  // Puts a text below the control and into its accessible description. Empty text does nothing, so
  // Error("") does not mark the control invalid.
  if (text.empty()) return;
  const Theme* th = nullptr;
  // The nearest ancestor with its own theme decides the colours; the context's theme is only the
  // fallback.
  for (const node* a = &n; a != nullptr && th == nullptr; a = a->parent) th = a->behave->themed;
  if (th == nullptr) th = n.c->theme;
  node* target = &n;
  if (n.more->field) {
    fieldParts& f = *n.more->field;
    // On a form field the description belongs to the control inside it; on a bare control n itself
    // is the target and no line is drawn.
    if (f.control) target = f.control;
    if (error) f.errors.push_back(text);
    if (f.content && th) {
      Context c(n.c->rt);
      Color color = error ? th->Danger : th->TextMuted;
      float size = th->Rem(1) - 1;
      // Children() on the finished column appends, so the lines stand under the control in the
      // order of the calls.
      wrapElement(f.content).Children([&] { Text(c, text).TextColor(color).FontSize(size); });
    }
  }
  accessRec& a = target->acc.edit();
  std::string& d = a.description;
  if (error) {
    a.invalid = true;
    // Errors go in front and descriptions at the end: "D" then error "E", or the reverse, both
    // give "E", line break, "D". Of two errors the later one comes first.
    d = d.empty() ? text : text + '\n' + d;
  } else {
    if (!d.empty()) d += '\n';
    d += text;
  }
}

// ---- the text-field frame ---------------------------------------------------------------

std::function<void(node&)> detail::inputBorder(const Theme& th, node* control) {
  // The colours are copied, so the returned function holds no reference to the theme. It does hold
  // the control's node and must not be used beyond the build that made it.
  Color danger = th.Danger, accent = th.Accent, hover = th.Border.Mix(th.Text, 0.25f);
  return [danger, accent, hover, control](node& frame) {
    const engine& e = *frame.c->rt;
    // Tested in order of rank: error, focus, hover. When none applies, the border keeps the colour
    // the build gave it.
    if (control && control->acc->invalid) {
      frame.borderC = danger;
    } else if (control && control->id != 0 && e.focused == control->id) {
      // The test for id 0 keeps a control without an id from looking focused when e.focused is 0.
      frame.borderC = accent;
    } else if (hoveredNow(frame)) {
      frame.borderC = hover;
    }
  };
}

namespace {

// The frame with a further after-input action of its owner: an element has one.
FieldFrame field(Context& c, const std::function<Element()>& build,
                 std::function<void(node*)> after) {
  // Filled from inside the scope: Control by the build call, Frame by the scope's result. If the
  // frame has no node, build is not called and Control stays empty.
  FieldFrame out;
  out.Frame = controlScope(c, [&](engine& e) {
    const Theme& th = *e.c.theme;
    float s = th.Space(1);
    Element frame = Row(c)
                        .AlignItems(AlignCenter)
                        .Gap(1.5f * s)
                        .Padding(1.5f * s, 2.5f * s)
                        .Radius(th.Radius)
                        .Background(th.Surface)
                        .Border(1, th.Border)
                        .Role(RoleNone)
                        .Cursor(platform::Cursor(platform::SystemCursor::IBeam));
    node* f = frame.resolve();
    if (f == nullptr) return frame;
    // Clicks let a press on the frame's edge reach the control, and hover lets the border follow
    // the pointer.
    f->flags |= flagClicks | flagHover;
    frame.Children([&] {
      if (build) out.Control = build();
    });
    node* ctl = out.Control.resolve();
    if (ctl) {
      // Links both ways: nameFrom leads from the control to its frame, focusTo from the frame to
      // the control. SearchField() finds its input again through focusTo.
      ctl->behave.edit().am.nameFrom = f;
      f->more.edit().focusTo = ctl;
    }
    // Run at painting and not here, so an error chained on the control after this function returns
    // still colours the frame.
    f->paint.edit().styleFn = inputBorder(th, ctl);
    Element control = out.Control;
    // The focus step and the owner's action share one registration, since a second one for the
    // frame is not available.
    registerInput(e, f, [control, after = std::move(after)](node* f) {
      if (wrapElement(f).Clicked()) control.Focus();
      if (after) after(f);
    });
    return frame;
  });
  return out;
}

}  // namespace

FieldFrame Field(Context& c, const std::function<Element()>& build) {
  return field(c, build, nullptr);
}

// ---- the search field -------------------------------------------------------------------

namespace {

const std::shared_ptr<const SVG>& magnifierPicture() {
  // Parsed on first use and then shared by all search fields. The stroke is currentColor, so the
  // text colour set in magnifier() paints it.
  static const std::shared_ptr<const SVG> svg = MustParseSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
      R"(fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round">)"
      R"(<circle cx="10" cy="10" r="6"/><line x1="14.5" y1="14.5" x2="20" y2="20"/></svg>)");
  return svg;
}

Element magnifier(Context& c, const Theme& th) {
  float side = th.Space(3.75f);
  return Icon(c, magnifierPicture()).Size(side, side).Shrink(0).TextColor(th.TextMuted);
}

}  // namespace

Element SearchField(Context& c, std::string& text) {
  // Composes a frame from field() with the magnifier, the input and, while there is text, a clear
  // button. The caller's string must outlive the build, because the button's input action keeps a
  // reference to it.
  return controlScope(c, [&](engine& e) {
    const Theme& th = *e.c.theme;
    float s = th.Space(1);
    l10n::Messages msg{e.lang};
    Element input;
    // Callers hold the frame, not the input, so changes and submissions are passed on to it;
    // otherwise Changed() on the returned element would stay false.
    auto notices = [&e](node* f) {
      Element in = wrapElement(f->more->focusTo);
      if (in.Changed()) e.markChanged(f->st);
      if (in.Submitted()) e.markSubmitted(f->st);
    };
    FieldFrame ff = field(c, [&] {
      magnifier(c, th);
      input = TextInputBase(c, text).Grow(1).MinWidth(15 * s).Placeholder(msg.Search());
      if (node* in = input.resolve()) in->behave.edit().am.search = true;
      // With no text there is no button and no Escape shortcut here, so Escape is left to the
      // window.
      if (!text.empty()) {
        Element clear = ButtonBase(c)
                            .Size(4 * s, 4 * s)
                            .Radius(2 * s)
                            .Background(th.TextMuted.Alpha(0.5f))
                            .Label(msg.Clear())
                            .Role(RoleButton)
                            .KeepFocus();
        node* b = clear.resolve();
        if (b != nullptr) {
          // Together with KeepFocus() this leaves the focus in the input when the button is
          // clicked.
          b->flags &= ~uint32_t(flagFocusable);
          Color mark = th.Background;
          clear.Draw([mark](Painter& p, Rect r) {
            // The cross is inset by 0.3 of the width: on a button 16 wide, its strokes run from
            // 4.8 to 11.2.
            float a = 0.3f * r.W;
            Path x;
            x.MoveTo(r.X + a, r.Y + a).LineTo(r.X + r.W - a, r.Y + r.H - a);
            x.MoveTo(r.X + r.W - a, r.Y + a).LineTo(r.X + a, r.Y + r.H - a);
            p.StrokePath(x, 1.5f, mark);
          });
          // One action serves the click and Escape. The shortcut is asked on the input, so Escape
          // clears only on its behalf.
          registerInput(e, b, [&e, &text, input](node* b) {
            bool escape = input.Shortcut(0, platform::Key::Escape);
            if (!wrapElement(b).Clicked() && !escape) return;
            node* in = input.resolve();
            if (in == nullptr || in->st == nullptr) return;
            // The caller's string and the field's retained value are separate copies and are
            // emptied together, or the editor would still hold the old text.
            text.clear();
            setFieldValue(e, *in->st, "");
            e.markChanged(in->st);
            input.Focus();
            // Asks for another pass, in which the field is built without its clear button.
            e.consumed = true;
          });
        }
      }
      return input;
    }, notices);
    // Replaces the padding set in field(): the sides get 2 units here instead of 2.5.
    return ff.Frame.Padding(1.5f * s, 2 * s);
  });
}

// ---- calendar browsing ------------------------------------------------------------------

calendarSettings* detail::calendarOf(node& n) {
  return Local<calendarSettings>(wrapElement(&n), "ui.calendar", [] { return calendarSettings{}; });
}

void detail::shiftCalendar(node& n) {
  // Browse() in the first of three builds makes shown false, true, false. The order matters: the
  // request is moved to shown before it is cleared for this build.
  if (calendarSettings* s = calendarOf(n)) {
    s->shown = s->now;
    s->now = false;
  }
}

// ---- baseline rows ----------------------------------------------------------------------

Element BaselineRow(Context& c) {
  Element row = Row(c);
  // The row differs from a plain one only by this mark, which layout reads to line up the
  // baselines.
  if (node* n = row.resolve()) n->more.edit().baselines = true;
  return row;
}

}  // namespace vexo::ui
