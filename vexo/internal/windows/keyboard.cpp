// The keyboard half of the content surface: key, modifier and text events, and the input
// method, attached only while the UI has a text input that takes its text.
#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {

using platform::Key;
using platform::SurfaceEventKind;

// Keys without an entry give Key::None, for example VK_MULTIPLY. Keypad keys fold into their main
// counterparts: VK_NUMPAD7 and '7' both give digit 7. The VK_OEM codes are named by what those
// keys print on a US layout.
Key vkKey(WPARAM vk) {
  switch (vk) {
    case VK_RETURN: return Key::Enter;
    case VK_ESCAPE: return Key::Escape;
    case VK_BACK: return Key::Backspace;
    case VK_TAB: return Key::Tab;
    case VK_SPACE: return Key::Space;
    case VK_DELETE: return Key::Delete;
    case VK_INSERT: return Key::Insert;
    case VK_HOME: return Key::Home;
    case VK_END: return Key::End;
    case VK_PRIOR: return Key::PageUp;
    case VK_NEXT: return Key::PageDown;
    case VK_LEFT: return Key::Left;
    case VK_RIGHT: return Key::Right;
    case VK_UP: return Key::Up;
    case VK_DOWN: return Key::Down;
    case VK_SUBTRACT: case VK_OEM_MINUS: return Key::Minus;
    case VK_OEM_PLUS: return Key::Equals;
    case VK_OEM_COMMA: return Key::Comma;
    case VK_DECIMAL: case VK_OEM_PERIOD: return Key::Period;
    case VK_DIVIDE: case VK_OEM_2: return Key::Slash;
    case VK_OEM_1: return Key::Semicolon;
    case VK_OEM_7: return Key::Apostrophe;
    case VK_OEM_4: return Key::LeftBracket;
    case VK_OEM_6: return Key::RightBracket;
    case VK_OEM_5: return Key::Backslash;
    case VK_OEM_3: return Key::Grave;
    case VK_APPS: return Key::ContextMenu;
    case VK_BROWSER_BACK: return Key::BrowserBack;
    case VK_BROWSER_FORWARD: return Key::BrowserForward;
  }
  // These codes are contiguous, so the offset gives the number: VK_F12 - VK_F1 + 1 is 12.
  if (vk >= VK_F1 && vk <= VK_F12) return platform::KeyF(static_cast<int>(vk - VK_F1 + 1));
  if (vk >= '0' && vk <= '9') return platform::KeyDigit(static_cast<int>(vk - '0'));
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return platform::KeyDigit(static_cast<int>(vk - VK_NUMPAD0));
  if (vk >= 'A' && vk <= 'Z') return platform::KeyLetter(static_cast<char>(vk));
  return Key::None;
}

// Finds the key by its meaning in the layout and by its position on the keyboard. ok tells
// keyEvent whether to send an event at all.
KeyCodes keyAndPosition(WPARAM vk, LPARAM lp, bool up, platform::Modifiers m) {
  KeyCodes k;
  k.key = vkKey(vk);
  if (vk == VK_PROCESSKEY || vk == VK_PACKET) {
    k.ok = false;  // the input method or a typed character, not a key
    return k;
  }
  // Bits 16 to 23 of lp hold the scan code and bit 24 marks an extended key. Extended keys share
  // the low byte with other keys, so their position is left unset instead of naming the wrong one.
  if (!(lp & (1 << 24))) k.physical = platform::KeyForScancode((static_cast<uint32_t>(lp) >> 16) & 0xFF);
  bool shortcut = (m & (platform::ModCtrl | platform::ModAlt | platform::ModSuper)) != 0;
  // A key known only by position is sent on release or with Ctrl, Alt or Super held. A plain press
  // of it is not, as its text arrives through character(). So 0xE2 alone is dropped on the way
  // down but passes as Ctrl+0xE2.
  k.ok = k.key != Key::None || (k.physical != Key::None && (up || shortcut));
  return k;
}

namespace {

// Windows has general codes for Shift, Ctrl and Alt and separate left and right ones; both ranges
// count.
bool modifierKey(WPARAM vk) {
  return (vk >= VK_SHIFT && vk <= VK_MENU) || vk == VK_LWIN || vk == VK_RWIN ||
         (vk >= VK_LSHIFT && vk <= VK_RMENU);
}

}  // namespace

// Returns what send answers, or false when no key event went out. A modifier is announced first
// and then still passes through keyAndPosition.
bool Surface::keyEvent(SurfaceEventKind kind, WPARAM vk, LPARAM lp) {
  platform::Modifiers m = mods();
  if (modifierKey(vk)) {
    platform::SurfaceEvent ev;
    ev.Kind = SurfaceEventKind::ModifiersChanged;
    ev.Mods = m;
    send(ev);
  }
  KeyCodes k = keyAndPosition(vk, lp, kind == SurfaceEventKind::KeyUp, m);
  if (!k.ok) return false;
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.Key = k.key;
  ev.PhysicalKey = k.physical;
  ev.Mods = m;
  // Bit 30 says the key was down before. It is set on every release as well, hence the test for
  // KeyDown.
  ev.Repeat = kind == SurfaceEventKind::KeyDown && (lp & (1 << 30)) != 0;
  return send(ev);
}

// A press discards what clientComposition_ remembers of an ended composition, so a later result
// does not replace that text. Whether the content took the key is kept in keyTaken_ for sysChar,
// not in the returned pair.
std::pair<LRESULT, bool> Surface::keyDown(UINT msg, WPARAM wp, LPARAM lp) {
  clientComposition_.Reset();
  // Cleared before the content runs, so values left from the previous key cannot swallow this
  // key's characters.
  keyTaken_ = menuRan_ = false;
  keyTaken_ = keyEvent(SurfaceEventKind::KeyDown, wp, lp);
  // Alt and F10 combinations the content leaves alone belong to the system.
  return {0, msg == WM_KEYDOWN};
}

std::pair<LRESULT, bool> Surface::keyUp(UINT msg, WPARAM wp, LPARAM lp) {
  keyEvent(SurfaceEventKind::KeyUp, wp, lp);
  return {0, msg == WM_KEYUP};
}

// Characters beyond U+FFFF arrive as two messages. The first half waits in high_ and the second
// completes it: D83D then DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
void Surface::character(WPARAM wp) {
  if (menuRan_) return;
  auto u = static_cast<uint16_t>(wp & 0xFFFF);
  char32_t r;
  if (u >= 0xD800 && u <= 0xDBFF) {
    high_ = u;
    return;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) {
    // Zero in high_ means no first half is waiting, and a lone second half becomes the replacement
    // character.
    r = high_ ? 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (u - 0xDC00) : 0xFFFD;
    high_ = 0;
  } else {
    if (u < 32 || u == 127) return;  // Enter, Tab, Backspace and Escape come as keys
    r = u;
  }
  platform::SurfaceEvent ev;
  ev.Kind = SurfaceEventKind::Text;
  ev.Text = base::EncodeRune(r);
  send(std::move(ev));
}

// A character whose key was already taken is swallowed, or it would also look for a menu.
std::pair<LRESULT, bool> Surface::sysChar(WPARAM wp, LPARAM) {
  if (menuRan_ || keyTaken_) return {0, true};
  // Alt+Space is 32 and falls through to the system. Higher characters go as SC_KEYMENU to the
  // window that holds the surface, which can open the menu with that letter.
  if (wp > 32 && w_) {
    SendMessageW(w_->hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
    return {0, true};
  }
  return {0, false};
}

// ----- Input method -----

namespace {

// The surface's input context for one use.
class Context {
 public:
  // Entries in the hook table can be empty, so they are tested before use. Without a context the
  // object is false and callers do nothing.
  explicit Context(HWND hwnd) : hwnd_(hwnd) {
    if (hooks().Imm.GetContext) himc_ = hooks().Imm.GetContext(hwnd);
  }
  ~Context() {
    if (himc_ && hooks().Imm.ReleaseContext) hooks().Imm.ReleaseContext(hwnd_, himc_);
  }
  HIMC get() const { return himc_; }
  explicit operator bool() const { return himc_ != nullptr; }

 private:
  HWND hwnd_;
  HIMC himc_ = nullptr;
};

// Asks for the size in bytes first, then for the text. Zero means empty and a negative answer
// means an error; both give an empty string.
std::u16string imeUnits(HIMC c, DWORD which) {
  auto get = hooks().Imm.GetCompositionStringW;
  if (!get) return {};
  LONG n = get(c, which, nullptr, 0);
  if (n <= 0) return {};
  std::u16string units(static_cast<size_t>(n) / 2, u'\0');
  LONG got = get(c, which, units.data(), static_cast<DWORD>(units.size() * 2));
  // The second call may return less than announced, or an error, so its answer is held between 0
  // and n before it sets the length.
  units.resize(static_cast<size_t>(std::clamp<LONG>(got, 0, n)) / 2);
  return units;
}

// Compares identity, and two absent clients count as the same.
bool sameClient(const std::shared_ptr<platform::TextInputClient>& a,
                const std::shared_ptr<platform::TextInputClient>& b) {
  return a.get() == b.get();
}

}  // namespace

void Surface::notifyIME(DWORD action) {
  Context c(hwnd);
  if (c && hooks().Imm.NotifyIME) hooks().Imm.NotifyIME(c.get(), NI_COMPOSITIONSTR, action, 0);
}

void Surface::SetTextInput(const platform::TextInputState& state) {
  bool wanted = state.Active && !state.NoInputMethod;
  // The running composition belongs to the old client. It is cancelled before input_ changes, so a
  // message sent during the cancel still finds that client.
  if (input_.Active && !sameClient(input_.Client, state.Client)) {
    clientComposition_.Reset();
    notifyIME(CPS_CANCEL);
    reconvert_.reset();
  }
  input_ = state;
  // Attaching happens on a change only, so a call that just moves the caret leaves the composition
  // running.
  if (wanted != ime_) {
    ime_ = wanted;
    if (wanted) {
      if (hooks().Imm.AssociateContextEx) hooks().Imm.AssociateContextEx(hwnd, nullptr, IACE_DEFAULT);
    } else {
      reconvert_.reset();
      // What was typed so far stays in a client-less input.
      notifyIME(CPS_COMPLETE);
      if (hooks().Imm.AssociateContextEx) hooks().Imm.AssociateContextEx(hwnd, nullptr, 0);
    }
  }
  caret_ = state.Caret;
  if (wanted) placeIME();
}

// Places the composition at the caret and the candidate list below it, in pixels.
void Surface::placeIME() {
  Context c(hwnd);
  if (!c) return;
  int64_t dpi = w_ ? w_->dpi() : 96;
  // Scales from 96 units per inch and rounds halves up. At 144 dpi, 10 becomes (1440 + 48) / 96,
  // which floors to 15.
  auto px = [&](int64_t v) { return static_cast<LONG>(floorDiv(v * dpi + 48, 96)); };
  LONG x = px(static_cast<int64_t>(std::floor(caret_.X)));
  LONG y = px(static_cast<int64_t>(std::floor(caret_.Y)));
  LONG h = px(static_cast<int64_t>(std::floor(caret_.H + 0.5)));
  COMPOSITIONFORM cf{};
  cf.dwStyle = CFS_POINT;
  cf.ptCurrentPos = {x, y};
  if (hooks().Imm.SetCompositionWindow) hooks().Imm.SetCompositionWindow(c.get(), &cf);
  CANDIDATEFORM cand{};
  cand.dwIndex = 0;
  // The excluded area is a strip one pixel wide and as high as the caret, so the list does not
  // cover the line being typed.
  cand.dwStyle = CFS_EXCLUDE;
  cand.ptCurrentPos = {x, y + h};
  cand.rcArea = {x, y, x + 1, y + h};
  if (hooks().Imm.SetCandidateWindow) hooks().Imm.SetCandidateWindow(c.get(), &cand);
}

void Surface::imeComposition(LPARAM lp) {
  {
    Context c(hwnd);
    if (!c) return;
    // One message can carry both a result and the next composition. The result goes first, so
    // finished text lands before the new marked text.
    if (lp & GCS_RESULTSTR) {
      std::u16string result = imeUnits(c.get(), GCS_RESULTSTR);
      if (!result.empty()) {
        platform::SurfaceEvent ev;
        ev.Kind = SurfaceEventKind::Text;
        ev.Text = base::FromUTF16(result);
        composed(std::move(ev));
      }
    }
    if (lp & GCS_COMPSTR) {
      std::u16string text = imeUnits(c.get(), GCS_COMPSTR);
      // For GCS_CURSORPOS the return value is the position itself, in UTF-16 units. It is limited
      // to the text and then turned into characters: 3 after an emoji and x becomes 2.
      LONG cursor = hooks().Imm.GetCompositionStringW
                        ? hooks().Imm.GetCompositionStringW(c.get(), GCS_CURSORPOS, nullptr, 0)
                        : 0;
      size_t upto = std::min<size_t>(static_cast<size_t>(std::max<LONG>(cursor, 0)), text.size());
      platform::SurfaceEvent ev;
      ev.Kind = SurfaceEventKind::Composition;
      ev.Text = base::FromUTF16(text);
      ev.Caret = base::UTF16RuneOffset(ev.Text, static_cast<int64_t>(upto));
      composed(std::move(ev));
    }
  }
  placeIME();
}

// With a client, End lets a result that arrives afterwards still replace the marked text. Without
// one, an empty Composition event tells the UI that it is over.
void Surface::imeEnd() {
  reconvert_.reset();
  if (input_.Client) {
    clientComposition_.End(*input_.Client);
    return;
  }
  platform::SurfaceEvent ev;
  ev.Kind = SurfaceEventKind::Composition;
  send(std::move(ev));
}

void Surface::composed(platform::SurfaceEvent ev) {
  // A confirmed reconversion range applies to the next text or composition and is then used up.
  if (reconvert_) {
    ev.Replace = true;
    ev.From = reconvert_->first;
    ev.To = reconvert_->second;
    reconvert_.reset();
  }
  if (!input_.Client) {
    send(std::move(ev));
    return;
  }
  auto client = input_.Client;  // the client may change the input while it runs
  platform::TextRange range{ev.From, ev.To};
  const platform::TextRange* r = ev.Replace ? &range : nullptr;
  if (ev.Kind == SurfaceEventKind::Text) {
    clientComposition_.Replace(*client, r, ev.Text);
    return;
  }
  clientComposition_.Reset();
  // Events count characters but clients count UTF-16 units, so a caret after one emoji goes from 1
  // to 2.
  int64_t caret = base::RuneUTF16Offset(ev.Text, ev.Caret);
  client->SetMarkedText(r, ev.Text, {caret, caret});
}

// Answers the input method's questions about the text around the caret; 0 refuses. Offsets are
// UTF-16 units within units, whichever source filled it.
LRESULT Surface::imeRequest(WPARAM wp, LPARAM lp) {
  if (!input_.Active) return 0;
  std::u16string units;
  int64_t start = 0, end = 0;
  std::optional<platform::TextContext> ctx;
  if (input_.Client) {
    ctx = platform::ClientTextContext(*input_.Client, 1024, 1024);
    units = base::ToUTF16(ctx->Text);
    start = ctx->SelStart, end = ctx->SelEnd;
  } else {
    units = base::ToUTF16(input_.Text);
    start = base::RuneUTF16Offset(input_.Text, input_.Start);
    end = base::RuneUTF16Offset(input_.Text, input_.End);
  }
  auto n = static_cast<int64_t>(units.size());
  if (wp == IMR_RECONVERTSTRING || wp == IMR_DOCUMENTFEED) {
    // The header of eight DWORDs takes 32 bytes and the text follows it. Five units need 42 bytes,
    // which is also the answer when lp is null and just the size is asked.
    int64_t size = 32 + 2 * n;
    if (lp == 0) return static_cast<LRESULT>(size);
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(lp);
    // dwSize holds the room the caller has, so it is checked before anything is written.
    if (rs->dwSize < size) return 0;
    rs->dwSize = static_cast<DWORD>(size);
    rs->dwVersion = 0;
    rs->dwStrLen = static_cast<DWORD>(n);
    rs->dwStrOffset = 32;
    rs->dwCompStrLen = rs->dwTargetStrLen = static_cast<DWORD>(end - start);
    // Offsets are in bytes but lengths in characters: a selection from 3 to 5 gives offset 6 and
    // length 2.
    rs->dwCompStrOffset = rs->dwTargetStrOffset = static_cast<DWORD>(2 * start);
    std::memcpy(reinterpret_cast<char*>(rs) + 32, units.data(), units.size() * 2);
    return static_cast<LRESULT>(size);
  }
  if (wp == IMR_CONFIRMRECONVERTSTRING) {
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(lp);
    // Byte offset 2 with length 2 means units 1 to 3. A range past the end of the text is refused.
    int64_t from = rs->dwCompStrOffset / 2, to = from + rs->dwCompStrLen;
    if (to > n) return 0;
    if (ctx) {
      // The context may be a part of the client's text, so its offsets are mapped back to the
      // client's own. Without a client they become character offsets, as events use.
      auto d = ctx->Range(from, to);
      reconvert_ = {d.Start, d.End};
    } else {
      reconvert_ = {base::UTF16RuneOffset(input_.Text, from), base::UTF16RuneOffset(input_.Text, to)};
    }
    return 1;
  }
  return 0;
}

}  // namespace vexo::windows::detail
