// The welcome canvas in the library: installed in the interface language the first time the
// program runs with a library, and replaced in a new language while the user has neither changed
// nor deleted it, and never while it is open. A marker beside it remembers what was installed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace plenith {

// The welcome file and the marker beside it in the library folder.
inline constexpr std::string_view kWelcomeFile = "Welcome to Vellumor.vellumor";
inline constexpr std::string_view kWelcomeMarker = ".seeded";

// "<byte length>:<SHA-256 in lower-case hex>" of data.
std::string welcomeSignature(std::string_view data);

// Makes to a second name of the file from (a hard link).
using linkFn = std::function<vexo::base::Result<>(const std::string& from, const std::string& to)>;

// Installs the welcome canvas in dir in the language of tag, or replaces it: whether it did.
// Failures are logged and change nothing.
bool seed(const std::string& dir, std::string_view tag, const linkFn& link = {});

// Writes bytes as the welcome file and the marker of its signature and language. A first
// install never replaces a welcome file: it links a staged copy under the name (or, where the
// file system has no links, creates the file exclusively); a replacement moves the staged copy
// over the old one.
vexo::base::Result<> installWelcome(const std::string& welcomePath, const std::string& markerPath,
                                    std::string_view bytes, std::string_view language,
                                    bool firstInstall, const linkFn& link = {});

// seed for the library, unless there is none or the welcome canvas is open. UI thread.
bool seedLibraryWelcome(std::string_view tag);
// seedLibraryWelcome, and a refresh of the listing when it installed something. UI thread.
void refreshLibraryWelcome(std::string_view tag);
// The language the interface shows; empty before the application is ready.
std::string shownLanguage();

}  // namespace plenith
