#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "internal/locale/locale.h"
#include "vexo/internal/l10n/catalog.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::locale {
namespace {

using vexo::ui::Context;

TEST(Languages, NineTagsSourceFirst) {
  EXPECT_EQ(Languages(), (std::vector<std::string>{"en", "de", "es", "fr", "ja", "ko", "pt",
                                                   "zh-Hans", "zh-Hant"}));
}

TEST(In, FindsTheTranslationAlongTheTagsFallbacks) {
  struct Case {
    std::string_view tag, text, want;
  };
  const Case cases[] = {
      {"de", "Settings", "Einstellungen"},
      {"de-AT", "Settings", "Einstellungen"},  // German as used in Austria
      {"de-CH-u-hc-h23", "Settings", "Einstellungen"},
      {"fr-CA", "Canvas", "Toile"},
      {"pt-BR", "Settings", "Configurações"},
      {"zh-TW", "Settings", "設定"},
      {"zh-Hant-HK", "Canvas", "畫布"},
      {"zh-CN", "Canvas", "画布"},
      {"ja-JP", "Canvas", "キャンバス"},
      // No language set: the text itself, even for a key written in Chinese.
      {"", "Settings", "Settings"},
      {"", "笔型: %s", "笔型: %s"},
      // The Chinese keys read in English where a language lacks them, and as they are in
      // Simplified Chinese.
      {"en", "笔型: %s", "Pen type: %s"},
      {"nl", "笔型: %s", "Pen type: %s"},
      {"zh-Hans", "笔型: %s", "笔型: %s"},
      {"nl", "Settings", "Settings"},
      {"not a tag!", "Settings", "Settings"},
      // A translation is returned as stored: no formatting of verbs or MessageFormat.
      {"de", "%[1]s · %[2]d files", "%[1]s · %[2]d Dateien"},
      {"de", "vexo.untitledNumbered", "Unbenannt {n, number, ::group-off}"},
  };
  // Twice: the second round is answered from the lookup cache.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(In(c.tag, c.text), c.want) << c.tag << " " << c.text;
  }
  // A text that no catalog has is itself in every language.
  for (const std::string& tag : Languages()) {
    EXPECT_EQ(In(tag, "No catalog has this"), "No catalog has this") << tag;
  }
}

TEST(Text, BeforeTheApplicationIsReadyGivesTheSourceText) {
  EXPECT_EQ(Text("Settings"), "Settings");
  EXPECT_EQ(tr("Settings"), "Settings");
  EXPECT_EQ(trf("%[1]s · %[2]d files", "Notes", 3), "Notes · 3 files");
}

TEST(Catalog, ReplacesTheToolkitsTexts) {
  // The toolkit's own Portuguese says "Encerrar"; the application's catalog is asked first.
  EXPECT_EQ(vexo::l10n::Messages{"pt"}.MenuQuitApp("Vellumor"), "Sair do Vellumor");
  EXPECT_EQ(vexo::l10n::Messages{"de"}.UntitledNumbered(12345), "Unbenannt 12345");
}

// The texts of one frame of a window shown in a language, and of a context kept after it.
struct Frame {
  std::string settings, missing, files, date, dateOutside;
  std::string settingsOutside, filesOutside;
};

Frame frameIn(std::string lang, vexo::platform::Region region = {}) {
  Frame f;
  Context kept;
  // 2024-03-05 14:05:09 UTC, a Tuesday.
  vexo::i18n::ZonedTime t{std::chrono::sys_seconds(std::chrono::seconds(1709647509)), 0,
                          {0, "UTC", true}};
  auto tester = vexo::ui::NewTester(
      [&](Context& c) {
        f.settings = tr(c, "Settings");
        f.missing = tr(c, "No catalog has this");
        f.files = trf(c, "%[1]s · %[2]d files", "Notes", 3);
        f.date = localDate(c, t, "jm", "%H.%M");
        kept = c;
      },
      200, 100);
  tester->Host().lang = std::move(lang);
  tester->Host().reg = std::move(region);
  tester->Frame();
  // As a click handler after the frame would ask.
  f.settingsOutside = tr(kept, "Settings");
  f.filesOutside = trf(kept, "%[1]s · %[2]d files", "Notes", 3);
  f.dateOutside = localDate(kept, t, "jm", "%Y-%m-%d %H:%M");
  return f;
}

TEST(Tr, UsesTheLanguageOfTheWindowBeingBuilt) {
  Frame de = frameIn("de");
  EXPECT_EQ(de.settings, "Einstellungen");
  EXPECT_EQ(de.missing, "No catalog has this");
  EXPECT_EQ(de.files, "Notes · 3 Dateien");
  EXPECT_EQ(de.settingsOutside, "Settings");
  EXPECT_EQ(de.filesOutside, "Notes · 3 files");
  Frame ko = frameIn("ko");
  EXPECT_EQ(ko.settings, "설정");
  EXPECT_EQ(ko.files, "Notes · 파일 3개");
  Frame none = frameIn("");
  EXPECT_EQ(none.settings, "Settings");
}

TEST(LocalDate, RegionalSettingsInAFrameAndTheFixedLayoutOtherwise) {
  Frame en24 = frameIn("en", {.Locale = "en-US", .FirstWeekday = 0, .HourCycle = 24});
  EXPECT_EQ(en24.date, "14:05");
  Frame en12 = frameIn("en", {.Locale = "en-GB", .FirstWeekday = 1, .HourCycle = 12});
  EXPECT_TRUE(en12.date.starts_with("2:05") && en12.date.ends_with("pm")) << en12.date;
  Frame de = frameIn("de", {.Locale = "de-DE"});
  EXPECT_EQ(de.date, "14:05");
  EXPECT_EQ(de.dateOutside, "2024-03-05 14:05");
  // No language: the layout.
  Frame none = frameIn("");
  EXPECT_EQ(none.date, "14.05");
  vexo::i18n::ZonedTime t{std::chrono::sys_seconds(std::chrono::seconds(1709647509)), 0,
                          {3600, "CET", false}};
  EXPECT_EQ(localDate(t, "yMdjms", "%Y-%m-%d %H:%M:%S"), "2024-03-05 15:05:09");
  EXPECT_EQ(localDate(t, "EEEE", "%A"), "Tuesday");
  EXPECT_EQ(localDate(t, "MMMd", "%b %e"), "Mar  5");
  EXPECT_EQ(localDate(t, "yMMMd", "%b %d, %Y; 100%%; %q"), "Mar 05, 2024; 100%; %q");
}

}  // namespace
}  // namespace plenith::locale
