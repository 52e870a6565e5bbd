// A stand-in for the welcome canvas until the issue "Library files" brings the guided canvas in
// nine languages: a first start with an empty library installs a small English canvas of the
// card kinds drawn so far, with a marker that lets the real seeding replace it while unchanged.
#pragma once

#include <string>
#include <string_view>

namespace plenith {

// The welcome file and the marker beside it in the library folder.
inline constexpr std::string_view kWelcomeFile = "Welcome to Vellumor.vellumor";
inline constexpr std::string_view kWelcomeMarker = ".seeded";
// The language recorded for the stand-in canvas: a tag that no welcome language matches, so the
// seeding of any language finds it out of date.
inline constexpr std::string_view kStandinWelcomeLanguage = "und";

// "<byte length>:<SHA-256 in lower-case hex>" of data.
std::string welcomeSignature(std::string_view data);

// The stand-in canvas's bytes.
std::string standinWelcome();

// Installs the welcome canvas in dir when neither it nor its marker exists; a welcome file
// found without a marker gets an empty one (not managed). Whether it installed the canvas.
// Failures are logged and change nothing.
bool seed(const std::string& dir);

}  // namespace plenith
