// The command palette: matching and ranking, and the dialog with its keys.
#include "internal/chrome/palette.h"

#include <algorithm>
#include <cmath>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/locale/locale.h"
#include "vexo/base/unicode.h"
#include "vexo/ui/api.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/text_field.h"

namespace plenith::chrome {

using vexo::platform::Key;
using vexo::ui::Context;
using vexo::ui::Element;

namespace {

// Only ASCII white space counts. The bytes of a multi-byte UTF-8 character all lie above that
// range, so a split never cuts a character in two.
bool spaceRune(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words of a text split at runs of white space.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && spaceRune(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !spaceRune(s[i])) ++i;
    // After trailing white space start equals the size of s, so no empty word is added.
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace

// fn must be callable: the wrapper itself is never empty, so begin would pass its check of pending
// and then call an empty fn.
std::function<void(Context&)> paletteAction(std::function<void()> fn) {
  return [fn = std::move(fn)](Context&) { fn(); };
}

bool allCommandWords(const std::vector<std::string>& ws, std::string_view title,
                     std::string_view name) {
  // Each word may be found in either text, at any position, so one query can mix both languages.
  // An empty word list matches everything, which is how an empty query lists the whole table.
  return std::all_of(ws.begin(), ws.end(), [&](const std::string& w) {
    return title.find(w) != std::string_view::npos || name.find(w) != std::string_view::npos;
  });
}

std::vector<paletteMatch> paletteMatches(
    const std::function<std::string(const std::string&)>& translate,
    const std::vector<paletteCommand>& commands, std::string_view query) {
  std::vector<std::string> ws = words(vexo::base::ToLower(query));
  // The words joined again by single spaces, so "  New\tNote " is compared as "new note".
  std::string q;
  for (const std::string& w : ws) q += (q.empty() ? "" : " ") + w;
  std::vector<paletteMatch> out;
  for (const paletteCommand& cmd : commands) {
    std::string title = translate(cmd.name);
    std::string a = vexo::base::ToLower(title), b = vexo::base::ToLower(cmd.name);
    if (!allCommandWords(ws, a, b)) continue;
    // Rank 3 stays when all words occur but not as the typed phrase: "note new" finds "New Note"
    // this way. The whole text gives 0, its beginning 1, a place further in 2.
    int rank = 3;
    if (q.empty() || q == a || q == b) {
      rank = 0;
    } else if (a.starts_with(q) || b.starts_with(q)) {
      rank = 1;
    } else if (a.find(q) != std::string::npos || b.find(q) != std::string::npos) {
      rank = 2;
    }
    out.push_back({cmd, std::move(title), rank});
  }
  // The sort has to be stable, as the rank is all it compares and equal ranks keep table order.
  std::stable_sort(out.begin(), out.end(),
                   [](const paletteMatch& x, const paletteMatch& y) { return x.rank < y.rank; });
  return out;
}

std::string shortcutLabel(std::string_view keys) {
  std::string out(keys);
  for (std::string_view from : {"CmdOrCtrl+", "Cmd+"}) {
    // Each search starts again at the front. It ends because "Ctrl+" contains neither of the texts
    // looked for.
    for (size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, from.size(), "Ctrl+");
  }
  return out;
}

void commandPalette::begin(Context& c) {
  if (!open && !closing &&
      c.Shortcut(vexo::platform::ModCtrl | vexo::platform::ModShift, vexo::platform::KeyLetter('P'))) {
    show();
  }
  // pending is emptied before the call, so a command runs once even if it changes the palette's
  // state. closing is still set from the last frame's view at this point, so a show() made by the
  // command returns without opening.
  if (pending) {
    auto run = std::move(pending);
    pending = nullptr;
    run(c);
  }
}

void commandPalette::show() {
  if (open || closing) return;
  open = true;
  query.clear();
  active = 0;
  reveal = false;
  scroll.Y = 0;
}

void commandPalette::move(int64_t n, int by) {
  if (n <= 0) return;
  // active may be stale after the list shrank, so it is capped first. The remainder of a negative
  // number is negative in C++, hence the added n: with n = 5, going up from 0 gives (-1 % 5 + 5) %
  // 5 = 4, and going down from 4 gives 0.
  active = ((std::min(active, n - 1) + by) % n + n) % n;
  reveal = true;
}

void commandPalette::view(Context& c, const std::vector<paletteCommand>& commands) {
  if (!open) {
    // The frame after the dialog closed: takingFocus stayed true up to here, which kept the
    // window's own shortcuts from running. The flag drops now and another frame is requested.
    if (closing) {
      closing = false;
      c.Invalidate();
    }
    return;
  }
  auto [w, h] = c.Size();
  // In a window 400 wide and 600 high the panel is 368 wide with its top at 90, and the list may
  // take 288, which is eight rows. The lower bounds keep a tiny window from giving a negative
  // width or less than one row.
  float panelW = std::min(std::max(w - 32, 1.0f), 560.0f);
  float top = std::min(std::max(0.15f * h, 12.0f), 110.0f);
  float limit = std::min(std::max(h - top - 72, 36.0f), 288.0f);
  const vexo::ui::Theme& t = c.Theme();
  // The tag is captured by value, so translate and the key handler that copies it do not refer to
  // c.
  std::string tag = c.Locale();
  auto translate = [tag](const std::string& s) { return locale::In(tag, s); };
  std::string typed = query;
  bool submitted = false;

  vexo::ui::DialogBase(c, open, [&](Element backdrop, Element panel) {
    vexo::ui::Color shade{0, 0, 0, 255};
    shade.A = uint8_t(std::lround(0.16 * shade.A));
    backdrop.Background(shade);
    glass(panel.Absolute().Top(top).Left((w - panelW) / 2).Width(panelW).Padding(8).Gap(5).Radius(16),
          t)
        .Border(1, t.Border)
        .Label(locale::tr(c, "Command Palette"));
    panel.Children([&] {
      c.Key("search-row");
      vexo::ui::Box(c).Row().Height(42).Padding(0, 10).Gap(9).AlignItems(vexo::ui::AlignCenter).Children([&] {
        if (auto svg = icon("search")) {
          vexo::ui::Icon(c, svg).Width(16).Height(16).TextColor(t.TextMuted);
        }
        c.Key("command-query");
        Element field = vexo::ui::TextInputBase(c, query);
        field.Label(locale::tr(c, "Search commands…"))
            .Placeholder(locale::tr(c, "Search commands…"))
            .Grow(1)
            .MinWidth(0)
            .Height(40)
            .FontSize(chrome::textSize(c, 15))
            .FocusRing(false)
            .AutoFocus()
            .OnTextKey([this, commands, translate](const vexo::ui::TextKey& k) {
              if (k.Mods != 0 || (k.Key != Key::Up && k.Key != Key::Down)) return false;
              std::string text = k.Text();
              // The key event's text can differ from query. The highlight then restarts at the top
              // of the list for the new text before it moves, and the matches are counted for that
              // text.
              if (text != query) active = 0;
              move(int64_t(paletteMatches(translate, commands, text).size()), k.Key == Key::Up ? -1 : 1);
              return true;
            });
        // The field may have changed query since typed was taken. New text puts the highlight on
        // the first row, unless an arrow key has already moved it within the new list, which
        // reveal tells.
        if (query != typed) {
          if (!reveal) active = 0;
          scroll.Y = 0;
        }
        submitted = field.Submitted();
      });
      std::vector<paletteMatch> matches = paletteMatches(translate, commands, query);
      int64_t n = int64_t(matches.size());
      // Returning here also drops a submit, so Enter without a match leaves the dialog open.
      if (n == 0) {
        active = 0;
        reveal = false;
        c.Key("no-results");
        vexo::ui::Text(c, locale::tr(c, "No results")).FontSize(chrome::textSize(c, 13)).TextColor(t.TextMuted).Padding(10, 12);
        return;
      }
      if (panel.OverlayShortcut(0, Key::Down)) move(n, 1);
      if (panel.OverlayShortcut(0, Key::Up)) move(n, -1);
      // Typing may have shortened the list since active was set, and it indexes matches below.
      active = std::min(active, n - 1);
      if (submitted) {
        open = false;
        // The action is only stored here; begin runs it in the next frame, outside the building of
        // the dialog.
        pending = matches[size_t(active)].command.run;
        return;
      }
      float listH = std::min(float(n) * kPaletteRow, limit);
      if (reveal) {
        float at = float(active) * kPaletteRow;
        // Scrolls just far enough to show the whole row. With listH 288 and row 9, at is 324 and
        // an offset of 0 becomes 324 + 36 - 288 = 72; going back to row 1 then gives 36.
        scroll.Y = std::max(std::min(scroll.Y, at), at + kPaletteRow - listH);
        reveal = false;
      }
      c.Key("command-results");
      vexo::ui::Scroll(c).Height(listH).WidthPercent(100).TrackScroll(&scroll).Children([&] {
        // A click clears open, which ends the loop, so no later row can replace the chosen
        // command.
        for (int64_t i = 0; i < n && open; ++i) {
          const paletteMatch& m = matches[size_t(i)];
          bool on = i == active;
          c.Key(m.command.name);
          Element row = vexo::ui::ButtonBase(c);
          vexo::ui::Color bg{};
          if (on) {
            bg = t.Accent;
            bg.A = uint8_t(std::lround(0.13 * bg.A));
          } else if (row.Hovered()) {
            bg = t.Text;
            bg.A = uint8_t(std::lround(0.07 * bg.A));
          }
          row.Row().Height(kPaletteRow).WidthPercent(100).Padding(0, 10).Radius(8).Gap(10)
              .AlignItems(vexo::ui::AlignCenter).Label(m.title).Selected(on).TextColor(t.Text)
              .Background(bg)
              .Children([&] {
                vexo::ui::Text(c, m.title).FontSize(chrome::textSize(c, 13)).Grow(1).MinWidth(0).SingleLine().Ellipsis("…");
                if (!m.command.keys.empty()) {
                  vexo::ui::Text(c, shortcutLabel(m.command.keys)).FontSize(chrome::textSize(c, 11)).TextColor(t.TextMuted).SingleLine();
                }
              });
          if (row.Clicked()) {
            open = false;
            pending = m.command.run;
          }
        }
      });
    });
  });
  // Reached with open false when the dialog was closed during this call, by a submit or a click
  // for example. closing then covers the next frame.
  if (!open) {
    closing = true;
    c.Invalidate();
  }
}

}  // namespace plenith::chrome
