// The welcome canvas: the guide built into the program, written in Simplified Chinese, and its
// texts in the other welcome languages.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace plenith::welcome {

// The welcome languages, in order; "zh-Hans" is the canvas's own.
inline constexpr std::array<std::string_view, 9> kLanguages = {
    "en", "zh-Hans", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt"};
inline constexpr std::string_view kSourceLanguage = "zh-Hans";
// Cards and connections whose ID begins so are translated; the rest of the ID is the key.
inline constexpr std::string_view kItemPrefix = "n:welcome-";

// The built-in canvas's bytes.
std::string_view Canvas();
// The welcome language for a language tag: its best match, else "en".
std::string Language(std::string_view tag);
// The canvas with its texts in the language of tag. Fails when the language's file lacks a
// text, or the canvas or the file does not decode.
vexo::base::Result<std::string> Localize(std::string_view canvas, std::string_view tag);
// The built-in translation file of a language ("translations/<tag>.json"); empty when none.
std::string_view translationFile(std::string_view language);

}  // namespace plenith::welcome
