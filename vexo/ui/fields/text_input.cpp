// The text-input link: typed text, compositions and edit commands from the platform to the
// focused element (its text-input client, a text field's edit queue, or its raw handler);
// whether a command is enabled; the text-input state the platform's input method is told after
// every event and frame; and the adapters through which the platform reaches an element's
// client in window coordinates.
//
// Sections: adapters; routing; enabled commands; the published state.
#include <algorithm>

#include "vexo/base/utf8.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/fields/internal.h"
#include "vexo/ui/fields/text_select.h"

namespace vexo::ui {

using namespace detail;
using PRange = platform::TextRange;

namespace {

// Puts the smaller end first and raises negative ends to 0, so {5, -2} becomes {0, 5}. Ranges that
// leave a client, and those given to TextForRange, pass through here.
PRange ordered(PRange r) {
  return {std::max<int64_t>(std::min(r.Start, r.End), 0),
          std::max<int64_t>(std::max(r.Start, r.End), 0)};
}

// A zoom of 0 counts as 1, which keeps the divisions in IndexForPoint from dividing by zero.
float zoomOf(const engine& e) { return e.contentZoom == 0 ? 1 : e.contentZoom; }

}  // namespace

// ---- Adapters ----------------------------------------------------------------------------

// What the platform holds for one element's client. It looks the client up at every call, so
// a stale adapter (focus moved, element gone, engine closed) answers nothing and changes
// nothing.
class detail::textInputAdapter final : public platform::TextInputClient {
 public:
  textInputAdapter(std::weak_ptr<engineLife> life, uint64_t id)
      : life_(std::move(life)), id_(id) {}

  Bounds BoundsForRange(PRange r) override {
    engine* e = nullptr;
    state* st = nullptr;
    platform::TextInputClient* c = client(e, st);
    if (c == nullptr) return {};
    Bounds b = c->BoundsForRange(r);
    // The client answers relative to its element: the element's position is added first, then the
    // transform applies, then the zoom. With no transform, an element at (100, 50) and zoom 1.5,
    // {10, 0, 1, 20} becomes {110, 50, 1, 20} and then {165, 75, 1.5, 30}.
    Rect box = transformRect(st->world, {float(b.Rect.X) + st->x, float(b.Rect.Y) + st->y,
                                         float(b.Rect.W), float(b.Rect.H)});
    double z = zoomOf(*e);
    b.Rect = {box.X * z, box.Y * z, box.W * z, box.H * z};
    return b;
  }
  std::optional<int64_t> IndexForPoint(double x, double y) override {
    engine* e = nullptr;
    state* st = nullptr;
    platform::TextInputClient* c = client(e, st);
    if (c == nullptr) return std::nullopt;
    double z = zoomOf(*e);
    // The way back from BoundsForRange: the zoom is divided out before the transform is undone.
    // When the point has no local counterpart, there is no index either.
    std::optional<Point> p = toLocalPoint(*st, float(x / z), float(y / z));
    if (!p) return std::nullopt;
    return c->IndexForPoint(p->X, p->Y);
  }
  std::optional<PRange> MarkedRange() override {
    engine* e = nullptr;
    state* st = nullptr;
    platform::TextInputClient* c = client(e, st);
    if (c == nullptr) return std::nullopt;
    std::optional<PRange> r = c->MarkedRange();
    if (r) *r = ordered(*r);
    return r;
  }
  void ReplaceText(const PRange* r, std::string_view text) override {
    engine* e = nullptr;
    state* st = nullptr;
    if (platform::TextInputClient* c = client(e, st)) {
      c->ReplaceText(r, text);
      changed(*e);
    }
  }
  platform::TextSelection Selection() override {
    engine* e = nullptr;
    state* st = nullptr;
    platform::TextInputClient* c = client(e, st);
    if (c == nullptr) return {};
    platform::TextSelection s = c->Selection();
    s.Range = ordered(s.Range);
    return s;
  }
  void SetMarkedText(const PRange* r, std::string_view text, PRange selected) override {
    engine* e = nullptr;
    state* st = nullptr;
    if (platform::TextInputClient* c = client(e, st)) {
      c->SetMarkedText(r, text, selected);
      changed(*e);
    }
  }
  TextResult TextForRange(PRange r) override {
    engine* e = nullptr;
    state* st = nullptr;
    platform::TextInputClient* c = client(e, st);
    if (c == nullptr) return {};
    return c->TextForRange(ordered(r));
  }
  void UnmarkText() override {
    engine* e = nullptr;
    state* st = nullptr;
    if (platform::TextInputClient* c = client(e, st)) {
      c->UnmarkText();
      changed(*e);
    }
  }

  // Retired: a composition still open in the client is committed as it stands.
  void release(engine& e) {
    // The lookup does not go through client(), which requires focus: by the time an adapter is
    // retired, the focus or the window's focus may already be gone, and the composition must still
    // be committed.
    state* st = e.existing(id_);
    if (st == nullptr || st->textAdapter.get() != this || !st->textClient) return;
    // This talks to the element's client directly, so changed() does not run and updateTextInput,
    // which calls release, is not entered again. A second release finds no marked range and does
    // nothing.
    if (st->textClient->MarkedRange()) st->textClient->UnmarkText();
  }

 private:
  // Returns null unless the engine is open, the window and this element have focus, the element is
  // enabled and this is still its current adapter. e and st may be used only when the result is
  // not null. The pointer is borrowed from st->textClient, so it is for the current call and not
  // for keeping.
  platform::TextInputClient* client(engine*& e, state*& st) {
    std::shared_ptr<engineLife> l = life_.lock();
    if (!l || l->rt == nullptr) return nullptr;
    e = l->rt;
    if (e->ime.closed || e->closed || !e->in.windowFocused) return nullptr;
    e->in.focusRead = true;
    if (e->focused != id_) return nullptr;
    st = e->existing(id_);
    if (st == nullptr || st->textAdapter.get() != this || !st->textClient ||
        (st->flags & flagDisabled)) {
      return nullptr;
    }
    return st->textClient.get();
  }
  // Every edit through the adapter ends here: a frame is requested for the new text, and the caret
  // is published at once without waiting for that frame.
  static void changed(engine& e) {
    e.requestFrame();
    e.updateTextInput();
  }

  std::weak_ptr<engineLife> life_;
  uint64_t id_;
};

void engine::adoptTextClient(const node* n, state* st) {
  if (n->more->textClient != st->textClient) {
    // Must come before the new client is stored, because release commits through st->textClient.
    // Dropping the adapter afterwards gives the new client a new adapter, and that different
    // pointer is how updateTextInput notices the change. An unchanged client keeps its adapter.
    releaseTextAdapter(st);
    st->textClient = n->more->textClient;
    st->textAdapter.reset();
  }
  if (st->textClient && !st->textAdapter) {
    st->textAdapter = std::make_shared<textInputAdapter>(life, st->id);
  }
}

void engine::releaseTextAdapter(state* st) {
  if (st != nullptr && st->textAdapter) st->textAdapter->release(*this);
}

// id is the element focus goes to. This has to run while focused still names the old element;
// moving to the same element, or from none, does nothing.
void engine::focusLeaves(uint64_t id) {
  state* st = focused != 0 && focused != id ? existing(focused) : nullptr;
  if (st == nullptr || !st->textAdapter || !st->textClient || !st->textClient->MarkedRange()) {
    return;
  }
  releaseTextAdapter(st);
  // The committed text reaches the bound value in another pass, or the next frame.
  if (inFrame) consumed = true;
  else requestFrame();
}

// ---- Routing -----------------------------------------------------------------------------

namespace {

// A field that is read-only in the build the user saw.
bool readOnlyField(const state& s) {
  return (s.flags & flagTextField) && s.editor && s.editor->readOnly;
}

}  // namespace

// Offers the event in a fixed order: the text selection (commands only), the element's client
// (text and compositions only), the editor's queue, and last the raw handler. The first that
// applies ends the routing, and with no focused element the event is dropped.
void engine::routeEdit(editEvent ev) {
  state* s = focused != 0 ? existing(focused) : nullptr;
  if (s == nullptr) return;
  in.focusRead = true;
  if (ev.replace && !ime.state.Client) {
    // Without a client the platform's range can only refer to the text last sent.
    int64_t n = base::RuneCount(ime.state.Text);
    // Both ends are clamped to the sent text, counted in runes, and put in order: with 5 runes,
    // from 7 and to 2 become 2 and 5 before ime.base is added.
    int64_t a = std::clamp<int64_t>(ev.from, 0, n), b = std::clamp<int64_t>(ev.to, 0, n);
    ev.from = std::min(a, b) + ime.base;
    ev.to = std::max(a, b) + ime.base;
  }
  if (ev.kind == editCommand && textSelectionCommand(*this, *s, ev.text)) {
    requestFrame();
    return;
  }
  bool windowFocus = in.windowFocused;
  bool off = (s->flags & flagDisabled) != 0;
  // Edit commands skip the client and go on to the queue or the handler. So does text for a
  // read-only or disabled field, whose editor then gets it through the queue.
  if (s->textClient && windowFocus && !off && !readOnlyField(*s) && ev.kind != editCommand) {
    // The client sees the platform's range as is; it is not clamped to the text last sent.
    PRange r{ev.from, ev.to};
    // Holding a reference keeps the client alive through the call, even if the call makes the
    // element drop it.
    std::shared_ptr<platform::TextInputClient> c = s->textClient;
    if (ev.kind == editText) {
      c->ReplaceText(ev.replace ? &r : nullptr, ev.text);
    } else {
      int64_t runes = base::RuneCount(ev.text);
      // The event's caret counts runes, while the client wants UTF-16 units, so the prefix is
      // measured in bytes first. For "\U0001F600b" and caret 1 the prefix is 4 bytes and u is 2; a
      // caret of 9 is clamped to 2 runes and gives 3.
      int64_t k = std::clamp<int64_t>(ev.caret, 0, runes);
      size_t byte = 0;
      std::string_view t = ev.text;
      for (int64_t i = 0; i < k; ++i) byte += base::DecodeRune(t.substr(byte)).size;
      int64_t u = platform::UTF16Len(t.substr(0, byte));
      c->SetMarkedText(ev.replace ? &r : nullptr, ev.text, {u, u});
    }
    // Restarting the blink makes the caret show right after input.
    in.blinkStart = now();
    requestFrame();
    return;
  }
  bool raw = in.handlers.count(focused) != 0 && windowFocus;
  if (!raw || s->editor) {
    // An element with an editor uses its queue even when it also has a handler. A text field
    // queues every kind of event, but text that is merely selectable queues commands only.
    bool field = s->editor && ((s->flags & flagTextField) ||
                               ((s->flags & flagSelectable) && ev.kind == editCommand));
    if (!field) return;
    // Nothing is applied here; the event waits in the queue and the requested frame follows. ev is
    // moved from, so it must not be read after this.
    s->editor->queue.push_back(std::move(ev));
    in.blinkStart = now();
    requestFrame();
    return;
  }
  InputEvent ie;
  ie.Text = ev.text;
  ie.Mods = ev.mods;
  if (ev.kind == editText) {
    ie.Kind = InputText;
  } else if (ev.kind == editCompose) {
    ie.Kind = InputComposition;
    ie.Caret = ev.caret;
  } else {
    ie.Kind = InputCommand;
  }
  bool took = deliver(focused, ie);
  // A handler that refuses "pasteAndMatchStyle" is offered a plain "paste" instead. One that
  // accepts the first never sees the second.
  if (!took && ev.kind == editCommand && ev.text == "pasteAndMatchStyle") {
    ie.Text = "paste";
    took = deliver(focused, ie);
  }
  if (took) in.blinkStart = now();
}

// ---- Enabled commands --------------------------------------------------------------------

namespace {

// Names the key chord of a command, with redo as Ctrl+Shift+Z. An unknown name gives Key::None,
// although mods is still set to Ctrl, so callers must check the key.
platform::Key commandKey(std::string_view name, platform::Modifiers& mods) {
  mods = platform::ModCtrl;
  if (name == "copy") return platform::KeyLetter('C');
  if (name == "cut") return platform::KeyLetter('X');
  if (name == "paste") return platform::KeyLetter('V');
  if (name == "selectAll") return platform::KeyLetter('A');
  if (name == "undo") return platform::KeyLetter('Z');
  if (name == "redo") {
    mods |= platform::ModShift;
    return platform::KeyLetter('Z');
  }
  return platform::Key::None;
}

}  // namespace

bool engine::commandEnabled(std::string_view name) {
  state* s = focused != 0 ? existing(focused) : nullptr;
  if (s == nullptr) return false;
  // A raw handler is not asked about single commands: any name counts as enabled while the window
  // has focus.
  if (!s->editor && in.handlers.count(focused)) {
    in.focusRead = true;
    return in.windowFocused;
  }
  // Selected text outside an editor: copy needs a selection that shows, while selectAll needs only
  // an enabled element.
  if (s->textScope != 0 && (name == "copy" || name == "selectAll")) {
    if (s->flags & flagDisabled) return false;
    return name == "copy" ? textSelectionShown(*this, s->textScope) : true;
  }
  if (s->editor && (s->flags & (flagTextField | flagSelectable))) {
    platform::Modifiers mods = 0;
    platform::Key key = commandKey(name, mods);
    // A read-only editor is asked whether it would take the command's key chord. Names without a
    // chord skip this test and are left to editCommandOn.
    if (s->editor->readOnly && key != platform::Key::None && !s->editor->wants(mods, key)) {
      return false;
    }
    return editCommandOn(*s, name);
  }
  return false;
}

// ---- The published state -----------------------------------------------------------------

void engine::updateTextInput() {
  if (ime.closed) return;
  // Starts inactive and without a client. If neither branch below applies, as when the window
  // loses focus, that is what gets published.
  platform::TextInputState next;
  state* s = focused != 0 ? existing(focused) : nullptr;
  float z = contentZoom != 0 && contentZoom != 1 ? contentZoom : 1;
  auto toWindow = [&](const state& st, Rect r) {
    Rect b = transformRect(st.world, {r.X + st.x, r.Y + st.y, r.W, r.H});
    return platform::RectF{b.X * double(z), b.Y * double(z), b.W * double(z), b.H * double(z)};
  };
  if (s != nullptr) in.focusRead = true;
  if (s != nullptr && s->textClient && in.windowFocused && !(s->flags & flagDisabled) &&
      !readOnlyField(*s)) {
    next.Active = true;
    next.Client = s->textAdapter;
    next.NoInputMethod = s->noIME;
    platform::TextSelection sel = s->textClient->Selection();
    int64_t at = sel.Caret();
    platform::TextInputClient::Bounds b = s->textClient->BoundsForRange({at, at});
    // All-zero bounds are taken as no answer, and the caret becomes a bar 1 wide and as tall as
    // the element at its left edge: {0, 0, 1, 20} for a height of 20.
    Rect r = b.Rect.W == 0 && b.Rect.H == 0 && b.Rect.X == 0 && b.Rect.Y == 0
                 ? Rect{0, 0, 1, s->h}
                 : Rect{float(b.Rect.X), float(b.Rect.Y), float(b.Rect.W), float(b.Rect.H)};
    next.Caret = toWindow(*s, r);
  } else if (s != nullptr && !s->editor && in.handlers.count(focused) && s->takesText &&
             in.windowFocused) {
    // A raw handler gets no client here, which is the case where routeEdit has to clamp the
    // platform's range itself.
    next.Active = true;
    next.NoInputMethod = s->noIME;
    next.Caret = toWindow(*s, s->caret);
  }
  const platform::TextInputState& last = ime.state;
  // This runs after every event and frame, so the host is told only when something differs.
  if (next.Active == last.Active && next.Caret == last.Caret && next.Client == last.Client &&
      next.NoInputMethod == last.NoInputMethod && next.Text == last.Text &&
      next.Start == last.Start && next.End == last.End) {
    return;
  }
  if (last.Client && last.Client != next.Client) {
    // Retire the old adapter before ime.state is overwritten: last refers into that state, which
    // also keeps the adapter alive during the call. A composition open when focus moves is
    // committed here.
    if (auto* a = dynamic_cast<textInputAdapter*>(last.Client.get())) a->release(*this);
  }
  ime.state = std::move(next);
  ime.base = 0;
  host->setTextInput(ime.state);
}

}  // namespace vexo::ui
