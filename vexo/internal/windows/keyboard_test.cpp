/*
 * Drives a real surface with window messages and compares what reaches the window's handler or a
 * text client. The input method is replaced by functions that read composition strings from a
 * FakeIme and log the surface's requests there. A test sets those strings, sends the message that
 * announces them, and then looks at the recorded events or calls. Key decoding is also tested
 * directly, without messages. The fixture must install the fakes before it opens the window,
 * because opening already makes a call to them.
 */
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using platform::Key;
using platform::SurfaceEventKind;

// A stand-in for the input-method calls: one context, composition strings set by the test, and
// a record of what the surface asked for.
struct FakeIme {
  // Served in answer to GCS_COMPSTR and GCS_RESULTSTR. They stay set until a test changes them, so
  // the flags of a message decide which one is read.
  std::u16string comp, result;
  LONG cursor = 0;
  std::vector<std::string> calls;
  COMPOSITIONFORM cf{};
  CANDIDATEFORM cand{};
};
// The functions in fakeImm capture nothing and reach the running test's state through this
// pointer, which is valid from SetUp to TearDown.
FakeIme* fake = nullptr;

Imm fakeImm() {
  Imm m;
  // Nothing dereferences the handle; it just has to be non-null, or the surface would treat the
  // context as missing.
  m.GetContext = [](HWND) -> HIMC { return reinterpret_cast<HIMC>(1); };
  m.ReleaseContext = [](HWND, HIMC) -> BOOL { return TRUE; };
  m.GetCompositionStringW = [](HIMC, DWORD which, void* buf, DWORD len) -> LONG {
    if (which == GCS_CURSORPOS) return fake->cursor;
    const std::u16string& s = which == GCS_COMPSTR ? fake->comp : fake->result;
    auto bytes = static_cast<LONG>(s.size() * 2);
    // Follows the system's protocol: a null buffer asks for the size in bytes, and a second call
    // copies no more than the buffer holds.
    if (!buf) return bytes;
    LONG n = std::min<LONG>(bytes, static_cast<LONG>(len));
    std::memcpy(buf, s.data(), static_cast<size_t>(n));
    return n;
  };
  m.SetCompositionWindow = [](HIMC, COMPOSITIONFORM* f) -> BOOL {
    fake->cf = *f;
    return TRUE;
  };
  m.SetCandidateWindow = [](HIMC, CANDIDATEFORM* f) -> BOOL {
    fake->cand = *f;
    return TRUE;
  };
  m.AssociateContextEx = [](HWND, HIMC, DWORD flags) -> BOOL {
    // Attaching passes IACE_DEFAULT and detaching passes 0, so the flags alone tell them apart.
    fake->calls.push_back(flags ? "attach" : "detach");
    return TRUE;
  };
  m.NotifyIME = [](HIMC, DWORD, DWORD action, DWORD) -> BOOL {
    fake->calls.push_back(action == CPS_CANCEL ? "cancel" : action == CPS_COMPLETE ? "complete" : "?");
    return TRUE;
  };
  return m;
}

// A text element's client that records its edits.
class Client final : public platform::TextInputClient {
 public:
  Bounds BoundsForRange(platform::TextRange) override { return {}; }
  std::optional<int64_t> IndexForPoint(double, double) override { return {}; }
  std::optional<platform::TextRange> MarkedRange() override { return marked; }
  void ReplaceText(const platform::TextRange* r, std::string_view text) override {
    // A missing range is logged as "-", so "replace - r" means the client was told no place and
    // "replace 0-2 r" names one.
    calls.push_back(fmt::format("replace {} {}", r ? fmt::format("{}-{}", r->Start, r->End) : "-", text));
    marked.reset();
  }
  platform::TextSelection Selection() override { return {}; }
  void SetMarkedText(const platform::TextRange* r, std::string_view text,
                     platform::TextRange sel) override {
    calls.push_back(fmt::format("mark {} {} {}", r ? fmt::format("{}-{}", r->Start, r->End) : "-",
                                text, sel.Start));
    // Marked text is taken to begin at 0, so an emoji marks 0 to 2 in UTF-16 units. The surface
    // can learn that range through MarkedRange.
    marked = platform::TextRange{0, platform::UTF16Len(text)};
  }
  TextResult TextForRange(platform::TextRange) override { return {}; }
  void UnmarkText() override { marked.reset(); }
  std::optional<platform::TextRange> marked;
  std::vector<std::string> calls;
};

class KeyboardTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    fake = &ime;
    // Set after the base fixture's own setup and before open(), whose detach call is expected
    // below.
    hooks().Imm = fakeImm();
    auto o = open();
    w = o.window;
    h = o.handler;
    s = &surfaceOf(*w);
    EXPECT_EQ(ime.calls, (std::vector<std::string>{"detach"}));  // none until a text input
    // Calls and events from opening are dropped, so each test starts from empty records.
    ime.calls.clear();
    h->Events.clear();
  }
  void TearDown() override {
    // The window goes first, while the fakes that its teardown may call still have their state;
    // the pointer is cleared last.
    w.reset();
    WinTest::TearDown();
    fake = nullptr;
  }
  // SendMessageW returns after the window has handled the message, so the results can be checked
  // at once.
  LRESULT msg(UINT m, WPARAM wp, LPARAM lp = 0) { return SendMessageW(s->hwnd, m, wp, lp); }

  FakeIme ime;
  std::shared_ptr<Window> w;
  std::shared_ptr<headless::RecordingWindowHandler> h;
  Surface* s = nullptr;
};

// The separators show how many events came: a surrogate pair must give one, not two. A lone second
// half gives U+FFFD, and control characters give no event.
TEST_F(KeyboardTest, CharactersBecomeTextEvents) {
  struct Case {
    std::vector<WPARAM> units;
    std::string text;  // one event per character, joined by |
  };
  for (const Case& c : {Case{{'a'}, "a|"}, Case{{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80|"},
                        Case{{0xDE00}, "\xEF\xBF\xBD|"}, Case{{0x1F, 0x7F, 0x0D, 0x08}, ""},
                        Case{{0xE9}, "\xC3\xA9|"}}) {
    h->Events.clear();
    for (WPARAM u : c.units) msg(WM_CHAR, u);
    std::string got;
    for (auto& e : h->Events) got += e.Text + "|";
    EXPECT_EQ(got, c.text);
  }
}

// The 0xE2 rows cover a key known by position alone: refused on a plain press, accepted with Ctrl
// or on release, and refused again once the extended bit removes its position.
TEST_F(KeyboardTest, KeyCodesAndPositions) {
  const LPARAM q = 0x10 << 16;  // the scan code of Q's position
  struct Case {
    WPARAM vk;
    LPARAM lp;
    bool up;
    platform::Modifiers mods;
    bool ok;
    Key key, physical;
  };
  for (Case c : {Case{VK_PROCESSKEY, q, false, 0, false, Key::None, Key::None},
                 Case{VK_PACKET, 0, false, 0, false, Key::None, Key::None},
                 Case{'Q', q, false, 0, true, Key::None, Key::None},
                 Case{0xE2, q, false, 0, false, Key::None, Key::None},
                 Case{0xE2, q, false, platform::ModCtrl, true, Key::None, Key::None},
                 Case{0xE2, q, true, 0, true, Key::None, Key::None},
                 Case{0xE2, q | (1 << 24), true, 0, false, Key::None, Key::None},
                 Case{VK_NUMPAD7, 0, false, 0, true, platform::KeyDigit(7), Key::None},
                 Case{VK_F12, 0, false, 0, true, Key::F12, Key::None},
                 Case{VK_MULTIPLY, 0, false, 0, false, Key::None, Key::None}}) {
    KeyCodes k = keyAndPosition(c.vk, c.lp, c.up, c.mods);
    EXPECT_EQ(k.ok, c.ok) << c.vk;
    // A refused key sends no event, so its other fields do not matter.
    if (!k.ok) continue;
    EXPECT_EQ(k.key, c.vk == 'Q' ? platform::KeyLetter('Q') : c.key) << c.vk;
    bool extended = (c.lp & (1 << 24)) != 0;
    if (c.lp && !extended) {
      EXPECT_EQ(k.physical, platform::KeyForScancode(0x10)) << c.vk;
    }
  }
  // A modifier gives a modifiers event and no key event.
  msg(WM_KEYDOWN, VK_SHIFT, 0x2A << 16);
  msg(WM_KEYUP, VK_SHIFT, 0x2A << 16);
  ASSERT_EQ(h->Events.size(), 2u);
  EXPECT_EQ(h->Events[0].Kind, SurfaceEventKind::ModifiersChanged);
  EXPECT_EQ(h->Events[1].Kind, SurfaceEventKind::ModifiersChanged);
  // Repeats are marked.
  h->Events.clear();
  // Bit 30 marks the key as already down, which makes this press a repeat.
  msg(WM_KEYDOWN, VK_DOWN, (1 << 30) | 1);
  ASSERT_EQ(h->Events.size(), 1u);
  EXPECT_EQ(h->Events[0].Key, Key::Down);
  EXPECT_TRUE(h->Events[0].Repeat);
}

TEST_F(KeyboardTest, TheInputContextFollowsTheTextInput) {
  // Set before the first SetTextInput, which places the windows at once; 144 dpi scales by 1.5.
  hooks().Dpi = [](HWND) { return 144u; };
  platform::TextInputState st{.Active = true, .Caret = {10.7, 20.2, 1, 15.6}};
  s->SetTextInput(st);
  EXPECT_EQ(ime.calls, (std::vector<std::string>{"attach"}));
  // The caret in pixels; the candidates open below it and never cover it.
  EXPECT_EQ(ime.cf.dwStyle, static_cast<DWORD>(CFS_POINT));
  EXPECT_EQ(ime.cf.ptCurrentPos.x, 15);
  EXPECT_EQ(ime.cf.ptCurrentPos.y, 30);
  EXPECT_EQ(ime.cand.dwStyle, static_cast<DWORD>(CFS_EXCLUDE));
  // The height 15.6 rounds to 16 and becomes 24 pixels, and 30 + 24 is 54.
  EXPECT_EQ(ime.cand.ptCurrentPos.y, 54);
  EXPECT_EQ(ime.cand.rcArea.right, 16);
  EXPECT_EQ(ime.cand.rcArea.bottom, 54);

  // A password field keeps the text input but no input method; what was composed is kept.
  st.NoInputMethod = true;
  s->SetTextInput(st);
  // The order matters: the composition is completed while the context is still attached.
  EXPECT_EQ(ime.calls, (std::vector<std::string>{"attach", "complete", "detach"}));

  // Another client, or a client where there was none, cancels the running composition.
  ime.calls.clear();
  st = {.Active = true, .Client = std::make_shared<Client>()};
  // The first call brings a client where there was none and lifts NoInputMethod, giving "cancel"
  // and then "attach". Repeating the same state adds nothing. A different client with the input
  // method still wanted adds just a "cancel".
  s->SetTextInput(st);
  s->SetTextInput(st);
  st.Client = std::make_shared<Client>();
  s->SetTextInput(st);
  EXPECT_EQ(ime.calls, (std::vector<std::string>{"cancel", "attach", "cancel"}));
}

TEST_F(KeyboardTest, CompositionsWithoutAClientGoToTheUI) {
  s->SetTextInput({.Active = true, .Text = "ab", .Start = 2, .End = 2});
  ime.comp = u"\U0001F600x";
  ime.cursor = 3;  // after the pair and x, in UTF-16 units
  msg(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  ime.result = u"done";
  msg(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  // The end of the composition is the third event, with empty text, which clears what the UI
  // showed as marked.
  msg(WM_IME_ENDCOMPOSITION, 0);
  ASSERT_EQ(h->Events.size(), 3u);
  EXPECT_EQ(h->Events[0].Kind, SurfaceEventKind::Composition);
  EXPECT_EQ(h->Events[0].Text, "\xF0\x9F\x98\x80x");
  EXPECT_EQ(h->Events[0].Caret, 2);  // in characters
  EXPECT_EQ(h->Events[1].Kind, SurfaceEventKind::Text);
  EXPECT_EQ(h->Events[1].Text, "done");
  EXPECT_EQ(h->Events[2].Kind, SurfaceEventKind::Composition);
  EXPECT_EQ(h->Events[2].Text, "");
}

// Some input methods send the result after the end message. The first half expects it to replace
// the marked range 0 to 2.
TEST_F(KeyboardTest, AResultAfterTheEndReplacesWhatWasMarkedUnlessAClickCameBetween) {
  auto client = std::make_shared<Client>();
  s->SetTextInput({.Active = true, .Client = client});
  ime.comp = u"\U0001F600";
  ime.cursor = 2;
  msg(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  msg(WM_IME_ENDCOMPOSITION, 0);
  ime.result = u"r";
  msg(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  EXPECT_EQ(client->calls, (std::vector<std::string>{"mark - \xF0\x9F\x98\x80 2", "replace 0-2 r"}));
  EXPECT_TRUE(h->Events.empty());  // a client is driven directly

  client->calls.clear();
  msg(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  msg(WM_IME_ENDCOMPOSITION, 0);
  // The click may have moved the caret, so the old range must be forgotten and the late result
  // must arrive without one.
  msg(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  msg(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  msg(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  EXPECT_EQ(client->calls.back(), "replace - r");
}

// Walks through the exchange in order: ask for the size, fetch the text, confirm a range, then
// deliver the result.
TEST_F(KeyboardTest, Reconversion) {
  // Without a client the context is the state's text; "日本" is selected.
  s->SetTextInput({.Active = true, .Text = "abc\xE6\x97\xA5\xE6\x9C\xAC", .Start = 3, .End = 5});
  EXPECT_EQ(msg(WM_IME_REQUEST, IMR_RECONVERTSTRING, 0), 32 + 2 * 5);
  std::vector<uint8_t> buf(64);
  auto* rs = reinterpret_cast<RECONVERTSTRING*>(buf.data());
  // One byte less than the 42 needed, so the request is refused.
  rs->dwSize = 41;  // too small
  EXPECT_EQ(msg(WM_IME_REQUEST, IMR_RECONVERTSTRING, reinterpret_cast<LPARAM>(rs)), 0);
  rs->dwSize = 64;
  EXPECT_EQ(msg(WM_IME_REQUEST, IMR_RECONVERTSTRING, reinterpret_cast<LPARAM>(rs)), 42);
  EXPECT_EQ(rs->dwStrLen, 5u);
  EXPECT_EQ(rs->dwCompStrOffset, 6u);
  EXPECT_EQ(rs->dwCompStrLen, 2u);
  // The text begins after the 32-byte header, and unit 3 is the first selected character, matching
  // the byte offset 6.
  EXPECT_EQ(reinterpret_cast<const char16_t*>(buf.data() + 32)[3], u'\u65E5');

  rs->dwCompStrOffset = 2;  // "bc" is what the input method reconverts
  rs->dwCompStrLen = 2;
  EXPECT_EQ(msg(WM_IME_REQUEST, IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(rs)), 1);
  ime.result = u"X";
  msg(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
  ASSERT_EQ(h->Events.size(), 1u);
  // The confirmed units 1 to 3 come back as the range to replace. In this text each character is
  // one unit, so the numbers do not change.
  EXPECT_TRUE(h->Events[0].Replace);
  EXPECT_EQ(h->Events[0].From, 1);
  EXPECT_EQ(h->Events[0].To, 3);

  // Byte 8 is unit 4, and with the length still 2 the range ends at 6, past the five units.
  rs->dwCompStrOffset = 8;  // beyond the text
  EXPECT_EQ(msg(WM_IME_REQUEST, IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(rs)), 0);
  // With no active text input even the size question is answered with 0.
  s->SetTextInput({});
  EXPECT_EQ(msg(WM_IME_REQUEST, IMR_RECONVERTSTRING, 0), 0);
}

}  // namespace
}  // namespace vexo::windows::detail
