// The rich-text editor in a real window: keys typed by the X server, bold switched on through
// the editor's command (Ctrl+B), and the bold run and the caret found in the picture.
#include "vexo/internal/windows/toolkit_fixture_test.h"

#include <cstring>
#include <optional>
#include <string>

namespace vexo::windows::detail {
namespace {

using RichTextWindowTest = ToolkitWindowTest;

TEST_F(RichTextWindowTest, TypesAppliesBoldAndShowsTheCaret) {
  auto doc = ui::richtext::NewDocument({});
  ui::Theme theme;
  run([&] {
    ASSERT_TRUE(open([&](ui::Context& c) {
      theme = c.Theme();
      ui::Box(c).Size(500, 240).Background(theme.Background).Children([&] {
        ui::richtext::EditorBase(c, doc.get()).Grow(1);
      });
    }, 500, 240));
    click(200, 20);
    // A plain line, then bold through the command, and a second line that takes it.
    type("mmmm");
    ASSERT_TRUE(pump([&] { return doc->Text().PlainText() == "mmmm"; })) << doc->Text().PlainText();
    xdo("key ctrl+b Return");
    type("mmmm");
    ASSERT_TRUE(pump([&] { return doc->Text().PlainText() == "mmmm\nmmmm"; }))
        << doc->Text().PlainText();
    const ui::richtext::Text text = doc->Text();
    EXPECT_FALSE(text.AttributesAt(1).Bold());
    EXPECT_TRUE(text.AttributesAt(6).Bold());
    EXPECT_EQ(doc->Selection(), (ui::richtext::detail::selection{9, 9}));

    // The second line's word has heavier strokes (its advances alone would not show bold:
    // Wine's own bold Tahoma had wider ones and the regular's strokes), and the caret stands
    // right after it.
    const auto ink = inkOn(theme.Background);
    const auto caret = closeTo(ui::richtext::DefaultTheme(&theme).Caret, 40);
    std::string why;
    EXPECT_TRUE(probe([&](const Shot& s) {
      auto fail = [&](std::string w) { return why = std::move(w), false; };
      auto lines = s.runs(true, 0, 0, s.Width, s.Height, ink);
      if (lines.size() != 2) return fail(fmt::format("{} lines", lines.size()));
      auto word = [&](size_t i) {
        auto all = s.runs(false, 0, lines[i].first, s.Width, lines[i].second + 1, [&](const Rgb& p) {
          return ink(p) && !caret(p);
        }, s.Width);
        return all.empty() ? std::pair<int64_t, int64_t>{0, -1} : all[0];
      };
      auto plain = word(0), bold = word(1);
      auto weight = [&](size_t i, std::pair<int64_t, int64_t> w) {
        return s.count(w.first, lines[i].first, w.second + 1, lines[i].second + 1,
                       [&](const Rgb& p) { return ink(p) && !caret(p); });
      };
      const int64_t plainInk = weight(0, plain), boldInk = weight(1, bold);
      if (boldInk * 5 < plainInk * 6)
        return fail(fmt::format("plain word {}–{} of {} inked pixels, bold {}–{} of {}",
                                plain.first, plain.second, plainInk, bold.first, bold.second,
                                boldInk));
      auto bar = s.columns(bold.second + 1, lines[1].first, bold.second + 8, lines[1].second + 1, caret);
      if (bar.first < 0) return fail("no caret after the bold word");
      if (s.count(bar.first, lines[1].first, bar.first + 1, lines[1].second + 1, caret) <
          (lines[1].second - lines[1].first) / 2)
        return fail("the caret is no bar");
      return true;
    })) << why;
  });
}

// Puts text on the system clipboard as another program would, as CF_UNICODETEXT alone.
bool putOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool ok = false;
  if (mem != nullptr) {
    std::memcpy(GlobalLock(mem), text.c_str(), bytes);
    GlobalUnlock(mem);
    ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
    if (!ok) GlobalFree(mem);
  }
  CloseClipboard();
  return ok;
}

// The system clipboard's CF_UNICODETEXT; none when it has none.
std::optional<std::wstring> clipboardText(HWND owner) {
  if (!OpenClipboard(owner)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = std::wstring(p);
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

// Text another program put on the clipboard is pasted with Ctrl+V, and what the editor copies
// with Ctrl+C reaches the clipboard as plain text for other programs.
TEST_F(RichTextWindowTest, PastesAndCopiesPlainTextThroughTheSystemClipboard) {
  auto doc = ui::richtext::NewDocument({});
  run([&] {
    ASSERT_TRUE(open([&](ui::Context& c) {
      ui::Box(c).Size(500, 240).Background(c.Theme().Background).Children([&] {
        ui::richtext::EditorBase(c, doc.get()).Grow(1);
      });
    }, 500, 240));
    click(200, 20);
    type("ab");
    ASSERT_TRUE(pump([&] { return doc->Text().PlainText() == "ab"; })) << doc->Text().PlainText();
    ASSERT_TRUE(putOnClipboard(hwnd, L"pasted \u00e9\r\nline"));
    xdo("key ctrl+v");
    ASSERT_TRUE(pump([&] { return doc->Text().PlainText() == "abpasted \u00e9\nline"; }))
        << doc->Text().PlainText();
    // The caret after the pasted text, counted in characters.
    EXPECT_EQ(doc->Selection(), (ui::richtext::detail::selection{15, 15}));

    ASSERT_TRUE(putOnClipboard(hwnd, L"stale"));
    xdo("key ctrl+a ctrl+c");
    std::optional<std::wstring> copied;
    EXPECT_TRUE(pump([&] {
      copied = clipboardText(hwnd);
      return copied && *copied != L"stale";
    }));
    ASSERT_TRUE(copied);
    // Paragraphs leave as Windows lines.
    EXPECT_EQ(*copied, L"abpasted \u00e9\r\nline");
  });
}

}  // namespace
}  // namespace vexo::windows::detail
