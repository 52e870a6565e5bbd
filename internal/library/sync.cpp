// Sync folders in the library: the folder that holds a path, a folder's state as label, detail
// and severity, the title badge and the toolbar's status button. Drawn only when the host
// reports sync folders.
#include <algorithm>

#include "internal/chrome/chrome.h"
#include "internal/chrome/textsize.h"
#include "internal/library/window.h"
#include "internal/locale/locale.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/api.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/menu.h"

namespace plenith::library {

using vexo::ui::Context;
using vexo::ui::Element;

namespace {

// With no context the text goes through the overload of locale::tr that takes none.
std::string trc(const Context* c, std::string_view s) { return c ? locale::tr(*c, s) : locale::tr(s); }

// Path rules of Windows: either separator, letters compared without case.
std::string folded(std::string_view p) {
  // Only A to Z are lowered; the bytes of other letters stay as they are. Trailing separators go,
  // but one character is kept, so a lone "\" survives: "C:/Lib/" becomes "c:\lib".
  std::string out(p);
  for (char& ch : out) {
    if (ch == '/') ch = '\\';
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  }
  while (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

// Whether path is folder or lies below it.
bool within(std::string_view folder, std::string_view path) {
  // folder must not be empty, as f.back() is read below; syncAt skips folders without a path.
  std::string f = folded(folder), p = folded(path);
  if (p == f) return true;
  // The character after the prefix must be a separator, so that a sibling with a longer name does
  // not count. For "c:\lib" the path "c:\lib\a" has "\" at index 6 and is inside, "c:\library" has
  // "r" there and is not. A folder that is just "\" already ends in the separator.
  return p.size() > f.size() && p.starts_with(f) && (f.back() == '\\' || p[f.size()] == '\\');
}

// s cut after n runes, with "…" when it was longer.
std::string cutRunes(const std::string& s, size_t n) {
  // at is a byte offset that moves by whole runes, so the cut never splits a UTF-8 sequence. With
  // n = 2, "añb" reaches at = 3 and gives "añ…", while "añ" comes back unchanged.
  size_t at = 0, count = 0;
  for (auto [rune, size] : vexo::base::Runes(s)) {
    (void)rune;
    if (count == n) return s.substr(0, at) + "…";
    at += size_t(size);
    ++count;
  }
  return s;
}

}  // namespace

// Every provider other than "cloudkit" reads as S3, an empty one too.
std::string_view syncProviderLabel(std::string_view provider) {
  return provider == "cloudkit" ? "iCloud" : "S3";
}

// The first branch that matches wins, so a running folder hides its error and an error hides
// waiting, pending, paused and conflict states. The label stays in English, because syncButton
// compares it and the callers translate it; detail is already translated, except for the text of
// an error.
syncShown syncPresentation(const Context* c, const LibrarySyncFolder& f,
                           const vexo::i18n::Zone& zone) {
  syncShown s;
  s.label = "Not synced";
  s.detail = f.Message.empty() ? std::string() : trc(c, f.Message);
  if (f.Running) {
    // Compared before translation: Message holds the English text, which also serves as the key
    // for trc.
    s.label = f.Message == "Checking changes…" ? "Checking…" : "Syncing…";
    s.severity = 5;
    s.syncing = true;
  } else if (!f.Error.empty()) {
    s.label = "Sync failed";
    s.detail = f.Error + (f.Message.empty() ? "" : "\n" + trc(c, f.Message));
    s.severity = 6;
    s.failed = true;
  } else if (f.Waiting > 0) {
    s.label = "Waiting for canvas";
    s.detail = trc(c, "Close open canvases to receive remote changes");
    s.severity = 4;
  } else if (f.Pending) {
    s.label = "Pending sync";
    s.severity = 3;
  } else if (f.Paused) {
    s.label = "Paused";
    s.severity = 1;
  } else if (f.Conflicts > 0) {
    s.label = "Conflict copy saved";
    s.detail = trc(c, "Both edits were preserved in separate files");
    s.severity = 4;
  } else if (f.LastSync != Time{}) {
    s.label = "Up to date";
    s.severity = 0;
  }
  // Joins whatever detail is there, so a paused folder still tells when it last synced. A default
  // Time means there has been no sync, and no line is added.
  if (!s.syncing && !s.failed && f.LastSync != Time{}) {
    auto zt = vexo::i18n::ZonedTime::At(f.LastSync, zone);
    std::string at = c ? locale::localDate(*c, zt, "yMdjms", "%Y-%m-%d %H:%M:%S")
                       : locale::localDate(zt, "yMdjms", "%Y-%m-%d %H:%M:%S");
    std::string line = c ? locale::trf(*c, "Last synced %s", at) : locale::trf("Last synced %s", at);
    s.detail += (s.detail.empty() ? "" : "\n") + line;
  }
  return s;
}

// Folders may be nested. All that contain path lie on one chain of parents, so the longest path is
// the innermost; on equal length the earlier one stays.
std::optional<LibrarySyncFolder> Library::syncAt(std::string_view path) const {
  const LibrarySyncFolder* best = nullptr;
  for (const auto& f : syncFolders) {
    if (f.Path.empty() || !within(f.Path, path)) continue;
    if (best == nullptr || f.Path.size() > best->Path.size()) best = &f;
  }
  // An innermost folder without an ID ends the search with no result; an outer folder does not
  // take its place.
  if (best == nullptr || best->ID.empty()) return std::nullopt;
  return *best;
}

void Library::syncSettings() {
  // A host that does not implement the settings interface makes this a no-op.
  if (auto* s = dynamic_cast<librarySyncSettingsHost*>(host.get())) s->SettingsSync();
}

void Library::syncTitleBadge(Context& c, const vexo::ui::Theme& t) {
  // titleBar calls this only after it has found room for the badge beside the title.
  auto f = syncAt(Here());
  if (!f) return;
  std::string provider(syncProviderLabel(f->Provider));
  c.Key("sync-badge");
  vexo::ui::Row(c).Gap(3).AlignItems(vexo::ui::AlignCenter).Shrink(0)
      .Label(locale::trf(c, "%s Folder", provider))
      .Children([&] {
        if (auto svg = chrome::icon("cloud")) vexo::ui::Icon(c, svg).FontSize(14).TextColor(t.Accent);
        vexo::ui::Text(c, provider).FontSize(chrome::textSize(c, 10)).FontWeight(600).TextColor(t.TextMuted).NoWrap();
      });
}

void Library::syncButton(Context& c, const vexo::ui::Theme& t) {
  auto* sync = dynamic_cast<librarySyncHost*>(host.get());
  if (syncFolders.empty() || sync == nullptr) return;
  std::vector<LibrarySyncFolder> covered;
  // Inside a sync folder the button speaks for that one, elsewhere for all of them. Either way
  // covered has at least one entry, which covered[0] below relies on.
  if (auto f = syncAt(Here())) {
    covered.push_back(*f);
  } else {
    covered = syncFolders;
  }
  vexo::i18n::Zone z = zone(now());
  std::string provider(syncProviderLabel(covered[0].Provider));
  std::vector<syncShown> shownStates;
  size_t worst = 0;
  std::string tip;
  for (size_t i = 0; i < covered.size(); ++i) {
    // Once two providers differ the name is "Cloud", which matches no label, so it stays that way
    // for the rest of the loop.
    if (syncProviderLabel(covered[i].Provider) != provider) provider = "Cloud";
    shownStates.push_back(syncPresentation(&c, covered[i], z));
    // Strictly greater, so among equal severities the first folder is the one summed up.
    if (shownStates[i].severity > shownStates[worst].severity) worst = i;
    if (!tip.empty()) tip += "\n\n";
    tip += covered[i].Name + " · " + locale::tr(c, shownStates[i].label);
    if (!shownStates[i].detail.empty()) tip += "\n" + shownStates[i].detail;
  }
  syncShown summary = shownStates[worst];
  // Paused ranks low, so it comes out on top only when no folder is in a more severe state; others
  // may well be up to date.
  if (covered.size() > 1 && summary.label == "Paused") summary.label = "Some paused";
  std::string label = locale::tr(c, summary.label);
  std::string text = viewWidth < 520 ? label : locale::tr(c, provider) + " · " + label;
  c.Key("sync-divider");
  chrome::barDivider(c, t, false);
  c.Key("library-sync-status");
  Element b = libraryToolbarButton(c, t, locale::trf(c, "%[1]s Sync: %[2]s", locale::tr(c, provider), label), tip);
  // Keeps a long label from filling the toolbar: at a width of 1000 the button gets at most 440.
  // The text inside may shrink to fit.
  if (viewWidth > 0) b.MaxWidth(0.44f * viewWidth);
  vexo::ui::Color colour = summary.failed ? t.Danger : summary.syncing ? t.Accent : t.TextMuted;
  b.Children([&] {
    vexo::ui::Text(c, text).FontSize(chrome::textSize(c, 13)).FontWeight(600).SingleLine().MinWidth(0).Shrink(1).TextColor(colour);
  });
  // The lists are captured by value, so the menu depends neither on these locals nor on
  // syncFolders, which View refills each frame. sync points into host.
  b.Menu([this, covered, shownStates, sync](vexo::ui::Menu& m) {
    for (size_t i = 0; i < covered.size(); ++i) {
      // Disabled items serve as plain status lines; a folder with an error gets a second one.
      m.Item(covered[i].Name + " · " + locale::tr(shownStates[i].label)).Disabled(true);
      if (covered[i].Error.empty()) continue;
      m.Item(cutRunes(covered[i].Error, 100)).Disabled(true);
    }
    m.Separator();
    // The item is greyed out only when every folder is running. With a mix it stays active, and
    // the loop starts just the idle ones.
    bool all = std::all_of(covered.begin(), covered.end(), [](const LibrarySyncFolder& f) { return f.Running; });
    if (m.Item(locale::tr(covered.size() == 1 ? "Sync Now" : "Sync All")).Disabled(all).Chosen()) {
      for (const auto& f : covered) {
        if (!f.Running) sync->SyncNow(f.ID);
      }
    }
    if (m.Item(locale::tr("Sync Settings…")).Chosen()) syncSettings();
  });
}

}  // namespace plenith::library
