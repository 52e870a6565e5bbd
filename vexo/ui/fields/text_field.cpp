// Text fields in the element tree: the constructors, the value step that applies queued input
// and writes the user's text into the bound string, the text-key hook and its TextKey, the key
// routing the engine hands the focused field, pointer presses, and the seams through which
// layout measures and places a field and the painter draws it.
//
// Sections: surroundings; value step; constructors; TextKey and the key hook; keys and
// presses; layout and painting.
#include "vexo/ui/text_field.h"

#include <algorithm>

#include "vexo/base/error.h"
#include "vexo/base/scope.h"
#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/field_seams.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/engine/widget_seams.h"
#include "vexo/ui/fields/internal.h"
#include "vexo/ui/fields/text_field_paint.h"
#include "vexo/ui/fields/text_select.h"
#include "vexo/ui/ime.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui {

using namespace detail;

// ---- Surroundings ------------------------------------------------------------------------

// The clipboard, the submit notice, the consumed flag, the element's height and the held
// pointer, for the field of state st.
editorEnv detail::fieldEnv(engine& e, state& st) {
  // The environment is a snapshot for one use: height, press state and pointer position are read
  // here and do not follow later changes, while the callbacks reach the host and engine when
  // called.
  editorEnv env;
  Host* h = e.host;
  env.readClipboard = [h] { return h->readClipboard(); };
  env.writeClipboard = [h](const std::string& s) { h->writeClipboard(s); };
  // Submit holds a reference and not the state's address, so a call that comes after the state has
  // left the pool finds nothing and does nothing.
  stateRef ref = st.self;
  env.submit = [&e, ref](platform::Modifiers) {
    if (state* s = e.pool.get(ref)) e.markSubmitted(s);
  };
  env.consume = [&e] { e.consumed = true; };
  // A content height of zero or less falls back to the element's own height.
  env.height = st.ch > 0 ? st.ch : st.h;
  // Only a press of button 0 on this element counts as held; a press with another button leaves
  // this false.
  env.pressed = e.pressed == st.id && e.in.pressButton == 0;
  Point p = st.local(e.pointerX, e.pointerY);
  env.pointerX = p.X;
  env.pointerY = p.Y;
  return env;
}

namespace {

// The user changed the text between frames: the value step writes it back, unless the
// application replaced the string meanwhile.
void markNative(editor& ed) {
  // Nothing is owed to the bound string when there is none or when the buffer already equals it,
  // so callers may call this after any action, edit or not.
  if (ed.value == nullptr || ed.buf.holds(*ed.value)) return;
  // Only the first divergence records a baseline; later edits before the value step leave it
  // alone, since the value step has to compare the string with what it was when the two parted.
  if (!ed.nativeDirty) {
    // Between frames the string is still as it was: the one edit since it was in sync says
    // what that was, without a copy of it.
    ed.nativeByEdit = ed.beforeLastEdit(*ed.value);
    // The full copy is taken only when the last edit cannot account for the string.
    if (!ed.nativeByEdit) ed.nativeValue = *ed.value;
  }
  ed.nativeDirty = true;
}

// The options of the build the user saw, in force while f runs.
template <typename F>
void underShown(editor& ed, F&& f) {
  // The constructor has already moved the previous options into shown and reset the live ones, so
  // the live set is put aside here and shown is copied in, which keeps shown intact for another
  // call.
  editorOptions now{ed.readOnly, ed.password, std::move(ed.onPaste), std::move(ed.onTextKey)};
  ed.readOnly = ed.shown.readOnly;
  ed.password = ed.shown.password;
  ed.onPaste = ed.shown.onPaste;
  ed.onTextKey = ed.shown.onTextKey;
  // The scope guard puts the live options back on every way out of f, an exception included.
  // Changes f makes to these four fields do not last.
  base::ScopeExit back([&] {
    ed.readOnly = now.readOnly;
    ed.password = now.password;
    ed.onPaste = std::move(now.onPaste);
    ed.onTextKey = std::move(now.onTextKey);
  });
  f();
}

// ---- Value step --------------------------------------------------------------------------

void applyString(engine& e, node* n) {
  state* st = n->st;
  editor& ed = *st->editor;
  std::string& value = *ed.value;
  bool live = !e.closed;
  bool on = live && inputEnabled(n);
  // Edits made between frames are settled before the queue runs. Say the string was "ab" and the
  // user typed "c": if it is still "ab", the buffer's "abc" is written to it; if the application
  // has set "xy", then "xy" is adopted.
  if (ed.nativeDirty) {
    ed.nativeDirty = false;
    std::string before = std::move(ed.nativeValue);
    ed.nativeValue.clear();
    // This is asked while the string is still unwritten; the answer both decides whether the
    // application left it alone and tells writeValue how the new text arose.
    const bool byEdit = ed.nativeByEdit && ed.beforeLastEdit(value);
    const bool same = ed.nativeByEdit ? byEdit : value == before;
    ed.nativeByEdit = false;
    if (same) {
      // A disabled or read-only field, or a closed engine, may not change the string, so the
      // buffer goes back to the string's text.
      if (on && !ed.readOnly) {
        if (!ed.buf.holds(value)) {
          ed.writeValue(value, byEdit);
          e.markChanged(st);
        }
      } else {
        ed.adoptValue(value, false);
      }
    } else {
      // The application's value wins; the user's text stays one undo away.
      ed.adoptValue(value, true);
    }
  }
  // Input that arrives while the field cannot take it is discarded, so it does not replay once the
  // field is enabled again.
  if (!on) {
    ed.queue.clear();
    ed.dropComposition();
    return;
  }
  bool focused = e.focused == st->id;
  // An unfocused field is still processed if it has queued input or a drag under way, so keys
  // queued just before focus moved are not lost.
  if (focused || !ed.queue.empty() || ed.dragging) {
    uint64_t version = ed.buf.version;
    editorEnv env = fieldEnv(e, *st);
    ed.process(env);
    // The version shows that something was edited, and the comparison then filters out edits that
    // cancel out, such as a letter typed and deleted in one step: no write, no change reported.
    if (ed.buf.version != version && !ed.buf.holds(value)) {
      ed.writeValue(value);
      e.markChanged(st);
    }
  }
  // This comes after processing, so queued input is applied before an unfocused field gives up its
  // composition.
  if (!focused) ed.dropComposition();
}

// What the field's last paste or layout could not do, said as the field's error.
void showNotice(engine& e, node& n, editor& ed) {
  fieldNotice k = ed.noticeShown();
  if (k == fieldNotice::none) return;
  l10n::Messages msg{e.lang};
  std::string text = k == fieldNotice::pasteCut        ? msg.PasteCut(ed.notice.kept)
                     : k == fieldNotice::pasteNoMemory ? msg.PasteNoMemory()
                                                       : msg.TextNoMemory();
  // The error text is set on every call while the notice lasts, but the announcement below is
  // queued once per notice.
  fieldText(n, text, true);
  if (!ed.notice.announced) {
    ed.notice.announced = true;
    e.announcements.push_back(text);
  }
}

// The guards cover elements without an editor and editors with no bound string. The edit runs
// under the shown options, the notice after they are restored.
void stringInput(engine& e, node* n) {
  if (n->st == nullptr || !n->st->editor || n->st->editor->value == nullptr) return;
  editor& ed = *n->st->editor;
  underShown(ed, [&] { applyString(e, n); });
  showNotice(e, *n, ed);
}

// ---- Constructors ------------------------------------------------------------------------

class engineFieldKeys;
// Declared ahead because textInputBase installs the key hooks before their class is defined.
fieldKeys* theFieldKeys();

// The client is shared and can outlive the state, so each callback looks the state up again and
// answers with an empty environment or zero size when it is gone.
std::shared_ptr<platform::TextInputClient> newFieldClient(engine& e, state& st, editor* ed) {
  stateRef ref = st.self;
  widgetTextInput::link l;
  l.live = [&e, ref, ed] {
    state* s = e.pool.get(ref);
    // The editor's address is compared too, because the same state can be given a new editor; a
    // client made for the old one then reports itself dead.
    return s != nullptr && s->editor.get() == ed && !e.closed;
  };
  l.env = [&e, ref] {
    state* s = e.pool.get(ref);
    return s ? fieldEnv(e, *s) : editorEnv{};
  };
  l.size = [&e, ref] {
    state* s = e.pool.get(ref);
    return s ? std::pair<float, float>{s->w, s->h} : std::pair<float, float>{0, 0};
  };
  l.restartBlink = [&e] { e.in.blinkStart = e.now(); };
  return std::make_shared<widgetTextInput>(ed, std::move(l));
}

// Runs on each build. The editor stays in the state across builds, while the options are reset
// here so that the calls chained after the constructor set them afresh.
node* textInputBase(engine& e, std::string& value, bool multiline) {
  node* n = e.c.newElement(kindTextField);
  n->flags |= flagFocusable | flagTextField | flagHover;
  n->behave.edit().widget = multiline ? "TextArea" : "TextInput";
  if (multiline) n->flags |= flagScrollY;
  if (e.in.textKeys == nullptr) e.in.textKeys = theFieldKeys();
  state* st = n->st;
  // An editor bound to a document is not reused for a string; a new one starts with the string's
  // text and the caret at its end.
  if (!st->editor || st->editor->document) {
    st->editor = std::make_unique<editor>();
    editor& ed = *st->editor;
    ed.now = [&e] { return e.now(); };
    ed.setText(value);
    ed.sel.caret = ed.sel.anchor = ed.len();
  }
  editor& ed = *st->editor;
  ed.sys = e.text;
  // The address is kept, not a copy, so the string must still exist when the value step reads and
  // writes it.
  ed.value = &value;
  if (!ed.client) ed.client = newFieldClient(e, *st, &ed);
  n->more.edit().textClient = ed.client;
  ed.multiline = multiline;
  if (multiline && !ed.area) {
    ed.area = std::make_unique<textArea>();
    ed.area->reveal = true;
  }
  // With a user edit pending the buffer is left as it is; adopting the string here would wipe that
  // edit before the value step could weigh the two.
  if (!ed.nativeDirty) {
    if (!ed.buf.holds(value)) ed.adoptValue(value, false);
    ed.syncedNow();
  }
  ed.shown = {ed.readOnly, ed.password, std::move(ed.onPaste), std::move(ed.onTextKey)};
  ed.readOnly = ed.password = false;
  // A field that stopped being a password one builds ago gives its storage back to plain text.
  if (!ed.shown.password) ed.buf.secret = false;
  // A moved-from std::function has an unspecified value, so both hooks are cleared explicitly;
  // otherwise an old one might survive a build that sets none.
  ed.onPaste = nullptr;
  ed.onTextKey = nullptr;
  ed.lines = {0, 0};
  ed.placeholderColorSet = false;
  ed.caretWidth = 1;
  ed.ranges.clear();
  ed.apart = true;
  registerInput(e, n, [&e](node* m) { stringInput(e, m); });
  return n;
}

void styleField(engine& e, node* n, bool multiline) {
  const Theme& th = e.c.theme ? *e.c.theme : e.defaultTheme();
  // With no positive spacing in the theme 4 is used, which gives padding of 6 and 10 and, for a
  // multiline field, a minimum height of 80.
  float sp = th.Spacing > 0 ? th.Spacing : 4;
  Element el = wrapElement(n);
  el.Padding(sp * 1.5f, sp * 2.5f).Radius(th.Radius).Background(th.Surface).Border(1, th.Border);
  // At paint time: an Error chained after the constructor, the focus and the hover all show.
  n->paint.edit().styleFn = inputBorder(th, n);
  if (multiline) el.MinHeight(sp * 20);
}

}  // namespace

Element TextInputBase(Context& c, std::string& value) {
  return buildControl(c, [&](engine& e) { return textInputBase(e, value, false); });
}
Element TextAreaBase(Context& c, std::string& value) {
  return buildControl(c, [&](engine& e) { return textInputBase(e, value, true); });
}
Element TextInput(Context& c, std::string& value) {
  return buildControl(c, [&](engine& e) {
    node* n = textInputBase(e, value, false);
    styleField(e, n, false);
    return n;
  });
}
Element TextArea(Context& c, std::string& value) {
  return buildControl(c, [&](engine& e) {
    node* n = textInputBase(e, value, true);
    styleField(e, n, true);
    return n;
  });
}

// Replaces the whole text as if the user had edited it: the bound string is not touched here, and
// the frame requested at the end lets the value step write it.
void detail::setFieldValue(engine& e, state& st, std::string_view text) {
  if (!st.editor || st.editor->readOnly) return;
  editor& ed = *st.editor;
  // The composition is committed first, so the length taken for the replacement covers its text as
  // well.
  ed.commitCompose();
  ed.record(false);
  ed.replace(0, ed.len(), text);
  markNative(ed);
  e.requestFrame();
}

void detail::fieldPress(engine& e, state& st, int64_t button, int64_t clicks,
                        platform::Modifiers mods) {
  if (!st.editor || (st.flags & flagDisabled)) return;
  editor& ed = *st.editor;
  Point p = st.local(e.pointerX, e.pointerY);
  ed.pressMods = mods;
  ed.press(clicks, button, p.X, p.Y);
  markNative(ed);  // a press commits a pending composition
  e.in.blinkStart = e.now();
}

void detail::fieldMenuPress(engine& e, state& st) {
  if (!st.editor || (st.flags & flagDisabled)) return;
  if (e.focused != st.id) {
    e.setFocus(st.id);
    e.focusVisible = false;
  }
  e.in.blinkStart = e.now();
  editor& ed = *st.editor;
  // Without a layout there is no position to hit, so the press only moves the focus.
  if (!ed.laidOut()) return;
  Point p = st.local(e.pointerX, e.pointerY);
  text::CaretPosition hit = ed.hitPosition(p.X, p.Y);
  auto [a, b] = ed.selection();
  // The menu is about the selection the press landed in.
  if (a != b && hit.Index >= a && hit.Index <= b) return;
  ed.commitCompose();
  markNative(ed);
  ed.sel.visualSelection = false;
  ed.sel.selected.clear();
  ed.coalesce = false;
  ed.movePosition(hit.Index, hit.Affinity, false);
  ed.reveal();
}

std::optional<Point> detail::caretCorner(const state& st) {
  if (!st.textClient) return std::nullopt;
  // An empty range at the caret asks the client for the caret's own rectangle.
  int64_t at = st.textClient->Selection().Caret();
  platform::RectF r = st.textClient->BoundsForRange({at, at}).Rect;
  // An all-zero rectangle is taken to mean that the caret has no place yet.
  if (r.X == 0 && r.Y == 0 && r.W == 0 && r.H == 0) return std::nullopt;
  // The client's rectangle is relative to the element, so its position is added before the world
  // transform. With no transform, a caret at 10, 4 that is 18 high, in an element at 100, 50,
  // gives the corner 110, 72.
  Rect w = transformRect(st.world, {float(r.X) + st.x, float(r.Y) + st.y, float(r.W),
                                    float(r.H)});
  return Point{w.X, w.Y + w.H};
}

// ---- TextKey and the key hook ------------------------------------------------------------

struct textKeyAccess {
  static TextKey make(editor* ed, engine* rt, platform::Modifiers mods, platform::Key key) {
    TextKey k;
    k.Key = key;
    k.Mods = mods;
    k.ed_ = ed;
    k.rt_ = rt;
    k.seq_ = ed->keySeq;
    return k;
  }
  static editor& check(const TextKey& k) {
    // The sequence number catches a key kept from an earlier call: one made in call 7 and used
    // during call 8 finds keying set, yet its number no longer matches.
    if (k.ed_ == nullptr || !k.ed_->keying || k.ed_->keySeq != k.seq_) {
      base::fatal("ui: a TextKey is valid only while its OnTextKey fn runs");
    }
    return *k.ed_;
  }
  static engine& rt(const TextKey& k) { return *k.rt_; }
};

std::string TextKey::Text() const { return textKeyAccess::check(*this).String(); }

// Takes effect at once, not in the value step, so the hook's caller sees the new text in the
// document or the bound string as soon as this returns.
void TextKey::SetText(std::string_view text) const {
  editor& ed = textKeyAccess::check(*this);
  engine& e = textKeyAccess::rt(*this);
  if (ed.document) {
    ed.document->Set(text);
    ed.loadBuffer(ed.document->Snapshot());
    ed.bufferDirty = false;
  } else {
    ed.setText(text);
    ed.dropComposition();
    // The string is filled from the buffer and not from the argument, so the two agree whatever
    // setText stored. The pending-edit marks are then cleared, or the value step would settle an
    // edit that no longer stands.
    if (ed.value != nullptr) *ed.value = ed.String();
    ed.nativeDirty = false;
    ed.nativeValue.clear();
  }
  e.consumed = true;
  // Inside a frame no further one is requested.
  if (!e.inFrame) e.requestFrame();
}

namespace {

// The field side of key routing, for the engine's focused element.
class engineFieldKeys final : public fieldKeys {
 public:
  // An empty result means that the field has no hook, which differs from a hook that ran and
  // returned false.
  std::optional<bool> hook(engine& e, state& st, platform::Modifiers mods,
                           platform::Key key) override {
    editor* ed = st.editor.get();
    if (ed == nullptr || !ed->onTextKey) return std::nullopt;
    if (auto* c = dynamic_cast<widgetTextInput*>(ed->client.get())) c->prepare();
    // A new number for each call invalidates every TextKey made before, and the guard below ends
    // keying even if the hook throws.
    ed->keySeq += 1;
    ed->keying = true;
    base::ScopeExit done([ed] { ed->keying = false; });
    // A copy: the hook may replace the field's options.
    std::function<bool(const TextKey&)> fn = ed->onTextKey;
    return fn(textKeyAccess::make(ed, &e, mods, key));
  }
  bool wants(engine&, state& st, platform::Modifiers mods, platform::Key key) override {
    return st.editor && st.editor->wants(mods, key);
  }
  bool selectionKey(engine& e, platform::Modifiers mods, platform::Key key) override {
    state* st = e.focused != 0 ? e.existing(e.focused) : nullptr;
    return st != nullptr && textSelectionKey(e, *st, mods, key);
  }
  // The key is only stored here; the value step processes it later, or drops it if the field
  // cannot take input by then.
  void queue(engine&, state& st, platform::Modifiers mods, platform::Key key) override {
    if (!st.editor) return;
    st.editor->queue.push_back({.kind = editKey, .mods = mods, .key = key});
  }
};

fieldKeys* theFieldKeys() {
  // The object has no data of its own, so one instance serves every engine and its address stays
  // valid while the program runs.
  static engineFieldKeys keys;
  return &keys;
}

}  // namespace

fieldKeys* detail::editorKeys() { return theFieldKeys(); }

// ---- Layout and painting -----------------------------------------------------------------

namespace {

// The field's text parameters: the element's font, size and direction.
text::Params fieldParams(const node* n) {
  text::Params p;
  p.Style.Size = n->fontSize > 0 ? n->fontSize : 14;
  if (n->useFamily) p.Style.Family = *n->useFamily;
  p.RTL = (n->dir & dirRTL) != 0;
  return p;
}

// Null stands for both no editor and no text system, and the callers then measure zero, place
// nothing and paint nothing.
editor* fieldEditor(engine& e, node* n) {
  if (n->st == nullptr || !n->st->editor) return nullptr;
  editor* ed = n->st->editor.get();
  if (ed->sys == nullptr) ed->sys = e.text;
  return ed->sys ? ed : nullptr;
}

float emptyLine(engine& e, const text::Params& p) {
  text::Params q = p;
  q.Text.clear();
  auto l = e.text->Layout(q);
  return l && !l->Lines.empty() ? l->Lines[0].Height : 0;
}

}  // namespace

float detail::fieldHeight(engine& e, node* n, float innerW) {
  editor* ed = fieldEditor(e, n);
  if (ed == nullptr) return 0;
  text::Params p = fieldParams(n);
  if (!ed->area) return inputHeight(*ed, p);
  float line = emptyLine(e, p);
  int64_t lo = ed->lines[0], hi = ed->lines[1];
  if (hi < 1) return line * float(std::max<int64_t>(ed->buf.paraCount(), 3));
  p.Width = innerW;
  float wrapped = ed->area->wrappedHeight(*ed, p, hi);
  return std::min(std::max(wrapped, float(lo) * line), float(hi) * line);
}

void detail::layoutField(engine& e, node* n, float innerW, float innerH) {
  editor* ed = fieldEditor(e, n);
  if (ed == nullptr) return;
  const layoutStyle& ls = n->ls();
  text::Params p = fieldParams(n);
  inputBox box;
  box.w = innerW;
  box.h = innerH;
  // Borders and padding are indexed top, right, bottom, left, so 3 is the left edge and 0 the top.
  box.originX = ls.border[3] + ls.pad[3];
  box.originY = ls.border[0] + ls.pad[0];
  box.focused = e.focused == n->id;
  box.rtl = p.RTL;
  box.align = n->ts->align;
  layoutInput(*ed, p, box);
  if (ed->area) {
    textArea::placed at = ed->area->layout(*ed, p, innerW, innerH, ls.pad[0], ls.pad[2],
                                           n->st->scrollY);
    // The area gets the old scroll offset and returns the one to use, which is stored for the next
    // layout.
    n->st->scrollY = float(at.scroll);
    n->contentH = at.contentH + double(ls.border[0] + ls.border[2] + ls.pad[0] + ls.pad[2]);
    n->contentW = n->w;
  }
}

void detail::paintField(Painter& p, engine& e, node* n) {
  editor* ed = fieldEditor(e, n);
  if (ed == nullptr) return;
  const Theme& th = e.c.theme ? *e.c.theme : e.defaultTheme();
  const layoutStyle& ls = n->ls();
  fieldPaint in;
  in.box = {n->x, n->y, n->w, n->h};
  in.padBox = {n->x + ls.border[3], n->y + ls.border[0], n->w - ls.border[1] - ls.border[3],
               n->h - ls.border[0] - ls.border[2]};
  in.contentX = ls.border[3] + ls.pad[3];
  // Painting also needs the window to be focused, whereas layout looks only at the element's
  // focus.
  in.focused = e.focused == n->id && e.in.windowFocused;
  in.sinceBlink = e.c.now - e.in.blinkStart;
  in.text = n->textColorSet ? n->textColor : th.Text;
  // A selection colour with zero alpha counts as unset and gives way to the theme's.
  in.selection = n->textDeco.selection.A != 0 ? n->textDeco.selection : th.Selection;
  in.placeholder = ed->placeholderColorSet ? ed->placeholderColor : th.TextMuted;
  in.caret = th.Accent;
  in.style = n->textDeco;
  if (placeholderShown(*ed)) {
    text::Params q = fieldParams(n);
    q.Text = ed->placeholder;
    // Clamped at zero, since borders and padding can exceed the width of a very narrow field.
    q.Width = std::max(0.0f, n->w - ls.border[1] - ls.border[3] - ls.pad[1] - ls.pad[3]);
    q.NoWrap = !ed->multiline;
    in.placeholderLayout = e.text->Layout(q);
  }
  paintInput(p, *ed, in);
}

}  // namespace vexo::ui
