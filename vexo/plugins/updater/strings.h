// The updater's texts: one record of every word its dialog shows, English defaults and the
// built-in translations, the choice of a language for a locale tag, host overrides per
// language (checked when the plug-in starts) and the download sizes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/plugins/updater/frontend/frontend.h"

namespace vexo::updater {

// An empty field is a text not given.
struct Strings {
  std::string Title, MenuItem, Checking, Cancel, OK, UpToDate, UpToDateMessage, Unavailable,
      UnavailableMessage, DevelopmentBuild, Error, CheckError, InstallError, Available, AvailableMessage,
      ReleaseNotes, AutomaticDownloads, Skip, RemindLater, Install, Downloading, Progress, Megabytes,
      Installing, Ready, ReadyMessage, Later, Relaunch;

  // Every empty field takes other's value.
  void merge(const Strings& other);
  // The first field whose format does not take its number of string arguments.
  base::Result<> check() const;

  bool operator==(const Strings&) const = default;
};

inline constexpr size_t kStringFields = 28;

struct stringField {
  std::string_view name;
  std::string Strings::*member;
  int arguments;  // of its format; 0 for a plain text
};
// The fields in their declared order.
const std::array<stringField, kStringFields>& stringFields();

// The English texts, and the built-in translations by language key (each complete).
const Strings& english();
const std::map<std::string, Strings>& translations();

// Host texts by language key; may give as few fields as they like.
using HostStrings = std::map<std::string, Strings>;

// The format filled with string arguments: "%s" takes the next one, "%[2]s" the second (from 1),
// "%%" is a percent sign. A mismatch shows as a marker beginning "%!", never as an error.
std::string formatStrings(std::string_view format, const std::vector<std::string_view>& args);

// The best key for a locale tag among the built-in and host languages, as spelled there, or "en".
std::string matchLanguage(std::string_view tag, const HostStrings& host);
std::string matchLanguage(std::string_view tag, std::vector<std::string> keys);
// The key before its first "-", lower-cased.
std::string baseLanguage(std::string_view key);

// Every failing host entry, one a line.
base::Result<> checkStrings(const HostStrings& host);

// The texts resolved for one language: every field filled. Immutable once built.
struct text {
  Strings s;
  std::string lang;   // the matched key, or "en"
  bool comma = false; // numbers take a decimal comma
  bool rtl = false;   // written right to left

  // A byte count in decimal megabytes with one digit after the point.
  std::string megabytes(int64_t bytes) const;
  frontend::Texts texts() const;
};

std::shared_ptr<const text> newText(std::string_view tag, const HostStrings& host);

}  // namespace vexo::updater
