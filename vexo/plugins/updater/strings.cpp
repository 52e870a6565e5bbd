/*
 * Resolves the updater's texts for one language and formats them. newText picks a key with
 * matchLanguage, then layers three sources: the host's texts for that key, the built-in
 * translation and English, each filling only what the ones before left empty. The stringFields
 * table drives both merging and checking, so neither names a field itself. formatStrings never
 * fails but writes "%!" markers into its output, and Strings::check relies on this by formatting
 * with dummy arguments and searching for a marker.
 */
#include "vexo/plugins/updater/strings.h"

#include <algorithm>

#include "vexo/base/format.h"
#include "vexo/base/strings.h"
#include "vexo/base/utf8.h"

namespace vexo::updater {
namespace {

// Looked up by base language, so a key such as "ar-EG" is found through "ar".
const char* const kRightToLeft[] = {"ar", "fa", "he", "ps", "ur", "yi"};
// Looked up by the whole matched key, unlike the list above, which is why a region can appear
// here.
const char* const kDecimalComma[] = {"de", "es", "fr", "it", "nl", "pl", "pt-BR", "ru", "tr", "uk"};

bool equalFold(std::string_view a, std::string_view b) { return base::ASCIILower(a) == base::ASCIILower(b); }

}  // namespace

// Each row ties a field to the number of arguments its format receives, not to how many verbs it
// has: ReadyMessage names %[1]s twice and still counts 2. A new field needs a row here and a
// higher kStringFields. Raising the count without adding the row compiles, but leaves a last entry
// with a null member pointer, which merge and check would dereference.
const std::array<stringField, kStringFields>& stringFields() {
  static const std::array<stringField, kStringFields> fields = {{
      {"Title", &Strings::Title, 0},
      {"MenuItem", &Strings::MenuItem, 0},
      {"Checking", &Strings::Checking, 0},
      {"Cancel", &Strings::Cancel, 0},
      {"OK", &Strings::OK, 0},
      {"UpToDate", &Strings::UpToDate, 0},
      {"UpToDateMessage", &Strings::UpToDateMessage, 2},
      {"Unavailable", &Strings::Unavailable, 0},
      {"UnavailableMessage", &Strings::UnavailableMessage, 1},
      {"DevelopmentBuild", &Strings::DevelopmentBuild, 0},
      {"Error", &Strings::Error, 0},
      {"CheckError", &Strings::CheckError, 0},
      {"InstallError", &Strings::InstallError, 0},
      {"Available", &Strings::Available, 1},
      {"AvailableMessage", &Strings::AvailableMessage, 3},
      {"ReleaseNotes", &Strings::ReleaseNotes, 0},
      {"AutomaticDownloads", &Strings::AutomaticDownloads, 0},
      {"Skip", &Strings::Skip, 0},
      {"RemindLater", &Strings::RemindLater, 0},
      {"Install", &Strings::Install, 0},
      {"Downloading", &Strings::Downloading, 0},
      {"Progress", &Strings::Progress, 2},
      {"Megabytes", &Strings::Megabytes, 1},
      {"Installing", &Strings::Installing, 0},
      {"Ready", &Strings::Ready, 0},
      {"ReadyMessage", &Strings::ReadyMessage, 2},
      {"Later", &Strings::Later, 0},
      {"Relaunch", &Strings::Relaunch, 0},
  }};
  return fields;
}

// The last layer newText merges, so a field left empty here could stay empty in the result.
// Indexed verbs let a translation put the name and versions in another order.
const Strings& english() {
  static const Strings s{
      .Title = "Software Update",
      .MenuItem = "Check for Updates…",
      .Checking = "Checking for updates…",
      .Cancel = "Cancel",
      .OK = "OK",
      .UpToDate = "You’re up to date!",
      .UpToDateMessage = "%[1]s %[2]s is currently the newest version available.",
      .Unavailable = "Updates Unavailable",
      .UnavailableMessage =
          "%[1]s cannot update itself where it is installed. If a package manager installed it, update it there.",
      .DevelopmentBuild = "Development builds do not update themselves.",
      .Error = "Update Error!",
      .CheckError = "An error occurred while checking for updates. Please try again later.",
      .InstallError = "An error occurred while installing the update. Please try again later.",
      .Available = "A new version of %[1]s is available!",
      .AvailableMessage = "%[1]s %[2]s is now available—you have %[3]s. Would you like to install it now?",
      .ReleaseNotes = "Release Notes:",
      .AutomaticDownloads = "Automatically download and install updates in the future",
      .Skip = "Skip This Version",
      .RemindLater = "Remind Me Later",
      .Install = "Install Update",
      .Downloading = "Downloading update…",
      .Progress = "%[1]s of %[2]s",
      .Megabytes = "%s MB",
      .Installing = "Installing update…",
      .Ready = "Ready to Relaunch",
      .ReadyMessage =
          "%[1]s %[2]s is installed and starts the next time you open %[1]s. Relaunch now to start using it.",
      .Later = "Later",
      .Relaunch = "Relaunch Now",
  };
  return s;
}

void Strings::merge(const Strings& other) {
  for (const stringField& f : stringFields()) {
    // A field already set is kept, so when merges are chained the earlier source wins.
    if ((this->*f.member).empty()) this->*f.member = other.*f.member;
  }
}

base::Result<> Strings::check() const {
  for (const stringField& f : stringFields()) {
    const std::string& v = this->*f.member;
    // Empty fields pass because newText fills them later. Texts without arguments are not tried as
    // formats, so a bare "%" in them is accepted.
    if (v.empty() || f.arguments == 0) continue;
    std::vector<std::string_view> args(static_cast<size_t>(f.arguments), "x");
    // For Progress, "%d of %s" yields "%!d(string=x) of x" and is refused, while "%[2]s" alone
    // passes, since an explicit index permits unused arguments.
    if (formatStrings(v, args).find("%!") != std::string::npos) {
      return base::Fail(base::Errorf("{} {} is not a format of {} strings", f.name, base::Quote(v), f.arguments));
    }
  }
  return {};
}

// An index moves the cursor that plain verbs continue from: "%[2]s %s" with a and b gives "b
// %!s(MISSING)", because the cursor stands past b after the first verb.
std::string formatStrings(std::string_view format, const std::vector<std::string_view>& args) {
  std::string out;
  size_t next = 0;        // the argument a verb without an index takes
  bool indexed = false;   // an explicit index was used: unused arguments are no mistake
  std::vector<bool> used(args.size());
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    size_t j = i + 1;
    if (format[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }
    bool badIndex = false;
    if (format[j] == '[') {
      indexed = true;
      size_t close = format.find(']', j);
      std::string_view digits = close == std::string_view::npos ? std::string_view{} : format.substr(j + 1, close - j - 1);
      int64_t n = 0;
      // The limit of nine digits keeps n far from overflow, however long the text between the
      // brackets is.
      bool ok = !digits.empty() && digits.size() <= 9;
      for (char d : digits) {
        if (d < '0' || d > '9') ok = false;
        else n = n * 10 + (d - '0');
      }
      if (!ok || n < 1 || n > static_cast<int64_t>(args.size())) badIndex = true;
      else next = static_cast<size_t>(n - 1);
      // Without a closing bracket the rest of the format is swallowed, and the test below ends the
      // loop with a BADINDEX marker.
      j = close == std::string_view::npos ? format.size() : close + 1;
    }
    if (j >= format.size()) {
      out += badIndex ? "%!(BADINDEX)" : "%!(NOVERB)";
      break;
    }
    // One whole character as the verb.
    size_t len = static_cast<size_t>(base::DecodeRune(format.substr(j)).size);
    std::string_view verb = format.substr(j, len);
    i = j + len;
    // The cursor has not moved, so a bad index uses up no argument and the next plain verb takes
    // the one it would have had anyway.
    if (badIndex) {
      out += fmt::format("%!{}(BADINDEX)", verb);
      continue;
    }
    if (next >= args.size()) {
      out += fmt::format("%!{}(MISSING)", verb);
      continue;
    }
    used[next] = true;
    if (verb == "s") {
      out += args[next];
    } else {
      // An unknown verb still consumes its argument, so the verbs after it stay lined up.
      out += fmt::format("%!{}(string={})", verb, args[next]);
    }
    ++next;
  }
  // "%s" with a and b gives "a%!(EXTRA string=b)".
  if (!indexed) {
    bool first = true;
    for (size_t k = 0; k < args.size(); ++k) {
      if (used[k]) continue;
      out += first ? "%!(EXTRA " : ", ";
      out += fmt::format("string={}", args[k]);
      first = false;
    }
    if (!first) out += ")";
  }
  return out;
}

std::string baseLanguage(std::string_view key) {
  return base::ASCIILower(key.substr(0, key.find('-')));
}

// Tries candidates from most to least specific. "zh_TW.UTF-8" loses its encoding, gains the script
// Hant, and is looked up as zh-Hant-TW, zh-Hant, zh-TW, then zh.
std::string matchLanguage(std::string_view tag, std::vector<std::string> keys) {
  tag = tag.substr(0, tag.find('.'));
  tag = tag.substr(0, tag.find('@'));
  std::vector<std::string_view> fields;
  for (size_t i = 0; i <= tag.size();) {
    size_t j = tag.find_first_of("-_", i);
    if (j == std::string_view::npos) j = tag.size();
    // Empty pieces from doubled or trailing separators are dropped; an empty tag leaves no fields
    // at all.
    if (j > i) fields.push_back(tag.substr(i, j - i));
    i = j + 1;
  }
  if (fields.empty()) return "en";
  std::string language = base::ASCIILower(fields[0]), script, region;
  for (size_t k = 1; k < fields.size(); ++k) {
    std::string_view f = fields[k];
    // Length tells the parts apart: four characters are a script, two characters or three starting
    // with a digit ("419") a region. Other lengths are ignored.
    if (f.size() == 4) {
      script = base::ASCIILower(f);
      script[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(script[0])));
    } else if (f.size() == 2 || (f.size() == 3 && f[0] >= '0' && f[0] <= '9')) {
      region.clear();
      for (char ch : f) region += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
  }
  // The region is upper-cased by now, so "zh-tw" also gets Hant; a bare "zh" gets Hans.
  if (language == "zh" && script.empty()) {
    script = (region == "HK" || region == "MO" || region == "TW") ? "Hant" : "Hans";
  }
  std::vector<std::string> candidates;
  if (!script.empty()) {
    if (!region.empty()) candidates.push_back(language + "-" + script + "-" + region);
    candidates.push_back(language + "-" + script);
  }
  if (!region.empty()) candidates.push_back(language + "-" + region);
  candidates.push_back(language);
  // Sorting makes the choice independent of the order the keys came in, both among spellings
  // differing in case and in the fallback below.
  std::sort(keys.begin(), keys.end());
  for (const std::string& c : candidates) {
    for (const std::string& k : keys) {
      if (equalFold(k, c)) return k;
    }
  }
  // Another region's text beats English: "pt-PT" can settle for "pt-BR". Chinese is left out, as
  // this could return the wrong script.
  if (language != "zh") {
    for (const std::string& k : keys) {
      if (baseLanguage(k) == language) return k;
    }
  }
  return "en";
}

std::string matchLanguage(std::string_view tag, const HostStrings& host) {
  std::vector<std::string> keys;
  // A key found in both sources is listed twice, which is harmless because the search returns at
  // the first match.
  for (const auto& [k, _] : translations()) keys.push_back(k);
  for (const auto& [k, _] : host) keys.push_back(k);
  return matchLanguage(tag, std::move(keys));
}

// Goes through all entries instead of stopping at the first failure, though each one reports just
// its first bad field.
base::Result<> checkStrings(const HostStrings& host) {
  std::string all;
  for (const auto& [key, s] : host) {
    auto ok = s.check();
    if (ok) continue;
    if (!all.empty()) all += '\n';
    all += base::Wrap(ok.error(), "strings of {}", base::Quote(key)).Message();
  }
  if (all.empty()) return {};
  return base::Fail(base::NewError(all));
}

std::shared_ptr<const text> newText(std::string_view tag, const HostStrings& host) {
  auto t = std::make_shared<text>();
  t->lang = matchLanguage(tag, host);
  t->comma = std::ranges::find(kDecimalComma, t->lang) != std::end(kDecimalComma);
  std::string base = baseLanguage(t->lang);
  t->rtl = std::ranges::find(kRightToLeft, base) != std::end(kRightToLeft);
  // Of two host keys that differ only in case, the first in key order wins.
  for (const auto& [key, s] : host) {
    if (equalFold(key, t->lang)) {
      t->s = s;
      break;
    }
  }
  // The host's texts must already be in place here, and English must come last, since merge never
  // replaces a filled field.
  if (auto it = translations().find(t->lang); it != translations().end()) t->s.merge(it->second);
  t->s.merge(english());
  return t;
}

std::string text::megabytes(int64_t bytes) const {
  // Tenths of a megabyte, a tie going to the even tenth: 1,250,000 bytes is 1.2, 1,350,000 is 1.4.
  int64_t b = std::max<int64_t>(bytes, 0);
  int64_t tenths = b / 100000, rest = b % 100000;
  // Rounding up can carry into the whole part: 1,960,000 bytes is 19 tenths with 60,000 left over,
  // becomes 20, and prints as "2.0", or "2,0" with a decimal comma.
  if (rest > 50000 || (rest == 50000 && tenths % 2 == 1)) ++tenths;
  std::string number = fmt::format("{}{}{}", tenths / 10, comma ? ',' : '.', tenths % 10);
  return formatStrings(s.Megabytes, {number});
}

// The three strings passed on take no arguments, so they need no formatting first.
frontend::Texts text::texts() const {
  return {.Title = s.Title, .ReleaseNotes = s.ReleaseNotes, .AutomaticDownloads = s.AutomaticDownloads, .Lang = lang,
          .RTL = rtl};
}

}  // namespace vexo::updater
