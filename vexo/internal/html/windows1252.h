// Windows-1252: the code page that numeric character references in 0x80–0x9F and most
// clipboard RTF use for bytes above 127.
#pragma once

#include <cstdint>

namespace vexo::html {

// The code point of a Windows-1252 byte; the five unassigned bytes keep their value.
char32_t Windows1252(uint8_t b);

}  // namespace vexo::html
