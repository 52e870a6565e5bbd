// The codec between transfer data and Windows clipboard formats: which Windows formats a
// representation is offered as, which MIME name a Windows format is read as, which format wins
// when several give one name, and the byte conversions (UTF-16 text, CF_HTML, DROPFILES,
// device-independent bitmaps). It includes no Windows header, so the native build tests and
// fuzzes it; the system's format registry comes in through FormatNames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/image/image.h"
#include "vexo/transfer/data.h"

namespace vexo::windows::detail {

// Standard clipboard format ids.
inline constexpr uint16_t cfDIB = 8;
inline constexpr uint16_t cfUnicodeText = 13;
inline constexpr uint16_t cfHDrop = 15;
inline constexpr uint16_t cfDIBV5 = 17;

// The registered name of a MIME format's length companion starts with this.
inline constexpr std::string_view lengthPrefix = "Vexo.Transfer.Length:";
inline constexpr std::string_view urlFormatName = "UniformResourceLocatorW";
// No clipboard or drag representation is read beyond this many bytes.
inline constexpr int64_t maxRepresentation = int64_t{64} << 20;

const base::Error& ErrInvalidHTML();         // "vexo: invalid CF_HTML clipboard data"
const base::Error& ErrBitmap();              // "vexo: cannot convert clipboard bitmap"

// The registry of clipboard format names: the system's on Windows, a table in tests.
struct FormatNames {
  // The id of a registered name; 0 when the registry refuses it.
  std::function<uint16_t(std::string_view)> Register;
  // The registered name of an id; empty for standard formats and unknown ids.
  std::function<std::string(uint16_t)> Name;
  uint16_t HTML = 0;  // "HTML Format"
  uint16_t PNG = 0;   // "PNG"
};

// ----- Names -----

// Reserved names that written data may not hold and that listings never report.
bool privateClipboardFormat(std::string_view name);
// Non-empty, without NUL, CR or LF, and not a length companion.
bool listableFormat(std::string_view name);
std::string lengthCompanion(std::string_view mime);
// The MIME name a Windows format is read as; empty for formats without one. The clipboard
// also reads bitmaps as "image/png".
std::string oleFormat(uint16_t id, FormatNames& names, bool clipboard = false);

// MIME names in the order first listed and the format each is read from.
struct FormatListing {
  std::vector<std::string> Names;
  std::map<std::string, uint16_t> IDs;
};
// The clipboard's listing of the formats in the system's order, with its precedence rules.
FormatListing clipboardListing(std::span<const uint16_t> ids, FormatNames& names);
// A drop offer's rule for one more format seen: the last one seen for a name wins. The MIME
// name added, empty when the format is not listed.
std::string offerFormat(FormatListing& l, uint16_t id, FormatNames& names);

// ----- Writing -----

// How the bytes of an offered Windows format are made from the data.
enum class Produce : uint8_t { Raw, Length, Text, HTML, PNG, DIB, URL, Files, Session };
struct Offered {
  uint16_t ID = 0;
  Produce Kind = Produce::Raw;
  transfer::Format Format;
};
// The Windows formats offered for the data, in offer order: the clipboard adds length
// companions and CF_DIB, and a drag with a session token its session format. A name that does
// not register gives "vexo: cannot register clipboard format".
base::Result<std::vector<Offered>> offeredFormats(const transfer::Data& data,
                                                  std::string_view session, bool clipboard,
                                                  FormatNames& names);
// The bytes of one offered format, read and converted now.
base::Result<std::string> produce(const transfer::Data& data, const Offered& o,
                                  std::string_view session);

// ----- Reading -----

// The bytes of a format as the MIME name reads them (UTF-16 text, the CF_HTML fragment,
// bitmaps as PNG on the clipboard, others unchanged). CF_HDROP goes through hdropRead.
base::Result<std::string> readConversion(uint16_t id, std::string bytes, FormatNames& names,
                                         bool clipboard);
// A file list's bytes read as the MIME name: file URLs joined with CR LF.
base::Result<std::string> hdropRead(std::string_view dropfiles, const transfer::Format& mime);
// Bytes cut to a length companion's value when it holds at least 8 bytes; never lengthened.
std::string cutToCompanion(std::string bytes, std::string_view companion);

// ----- Conversions -----

// UTF-16LE bytes with one terminating NUL unit; NUL characters are left out.
std::string utf16Bytes(std::string_view text);
// Text with each line feed not already after a carriage return made CR LF: plain text on the
// Windows clipboard ends its lines so, and edit controls of other programs show LF alone as
// one line.
std::string windowsLineEnds(std::string_view text);
// UTF-16LE bytes up to the first NUL unit as UTF-8; an odd last byte is ignored.
std::string oleText(std::string_view bytes);
// A CF_HTML block around the fragment, with its terminating NUL byte.
std::string htmlData(std::string_view fragment);
// The number after a header key, -1 when there is none.
int64_t htmlOffset(std::string_view data, std::string_view key);
// The fragment between StartFragment and EndFragment; ErrInvalidHTML for a bad header.
base::Result<std::string> htmlFragment(std::string_view data);
// DROPFILES of the paths in the wide form.
std::string dropFiles(std::span<const std::string> paths);
// The non-empty paths of DROPFILES in the wide or the ANSI form; ansi decodes an ANSI name to
// UTF-8 (Latin-1 when null).
std::vector<std::string> dropFilesPaths(std::string_view bytes,
                                        const std::function<std::string(std::string_view)>& ansi = {});
// Straight RGBA of a 24- or 32-bit DIB; none when the bitmap is not supported.
std::optional<image::RGBA> dibToImage(std::string_view dib);
// A 32-bit top-down DIB with a 40-byte header.
std::string imageToDIB(const image::RGBA& img);

}  // namespace vexo::windows::detail
