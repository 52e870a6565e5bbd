// Clipboard and drag formats: tables and byte conversions (no Windows header).
#include "vexo/internal/windows/clipformats.h"

#include <fmt/format.h>

#include <climits>
#include <cstring>

#include "vexo/base/utf16.h"

namespace vexo::windows::detail {

// Maps clipboard and drag format ids to MIME names and converts the bytes both ways. For writing,
// offeredFormats plans which ids to offer and tags each with a Produce kind, and produce later
// reads the data and builds the bytes for one entry. For reading, clipboardListing or offerFormat
// records which id serves each name, and readConversion or hdropRead turns that id's bytes into
// the form the name promises. The functions keep no state between calls; the ids of registered
// formats come in through FormatNames.
const base::Error& ErrInvalidHTML() {
  static const base::Error& e = base::NewSentinel("vexo: invalid CF_HTML clipboard data");
  return e;
}

const base::Error& ErrBitmap() {
  static const base::Error& e = base::NewSentinel("vexo: cannot convert clipboard bitmap");
  return e;
}

namespace {

const transfer::Format htmlMime{"text/html"};
const transfer::Format pngMime{"image/png"};

// The caller must make sure that at + 4 bytes exist. The cast to uint8_t keeps a byte of 0x80 or
// more from being sign-extended over the higher bytes.
uint32_t le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// The explicit length 3 matters: without it the literal would end at its leading NUL and the
// search set would be empty.
bool hasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\0\r\n", 3)) != s.npos; }

}  // namespace

// ----- Names -----

bool privateClipboardFormat(std::string_view name) {
  return name == transfer::Format::DragSession.str() || name == "DataObject" ||
         name == "Ole Private Data" || name.starts_with(lengthPrefix);
}

bool listableFormat(std::string_view name) {
  return !name.empty() && !hasLineBreakOrNul(name) && !name.starts_with(lengthPrefix);
}

std::string lengthCompanion(std::string_view mime) {
  return std::string(lengthPrefix) + std::string(mime);
}

// The fixed ids are tested first, so the registry is asked only about ids not known yet. An empty
// result makes listableFormat refuse the format.
std::string oleFormat(uint16_t id, FormatNames& names, bool clipboard) {
  if (id == cfUnicodeText) return transfer::Format::Text.str();
  if (id == cfHDrop) return transfer::Format::FileList.str();
  if (id == cfDIB || id == cfDIBV5) return clipboard ? pngMime.str() : std::string();
  // HTML and PNG stay 0 when they have no id, so the test against 0 keeps an id of 0 from matching
  // them.
  if (id != 0 && id == names.HTML) return htmlMime.str();
  if (id != 0 && id == names.PNG) return pngMime.str();
  std::string name = names.Name ? names.Name(id) : std::string();
  if (name == "Rich Text Format") return "text/rtf";
  if (name == urlFormatName) return transfer::Format::URIList.str();
  return name;
}

// The first id seen for a name normally holds it, and a later one takes over only under the rules
// below. A takeover changes the id in IDs but leaves the name's place in Names.
FormatListing clipboardListing(std::span<const uint16_t> ids, FormatNames& names) {
  FormatListing l;
  auto isBitmap = [](uint16_t id) { return id == cfDIB || id == cfDIBV5; };
  for (uint16_t id : ids) {
    std::string mime = oleFormat(id, names, true);
    if (!listableFormat(mime) || privateClipboardFormat(mime)) continue;
    auto it = l.IDs.find(mime);
    if (it == l.IDs.end()) {
      l.Names.push_back(mime);
      l.IDs[mime] = id;
    } else if (it->second != id) {
      // An id registered under the MIME name itself beats one that was merely translated to it.
      bool exact = names.Name && names.Name(id) == mime;
      bool heldExact = names.Name && names.Name(it->second) == mime;
      // With CF_DIB, then PNG, then an id registered as "image/png", the name moves from 8 to the
      // PNG id and then to the exact one. heldExact stops PNG from taking the name back when the
      // order is reversed.
      if (exact || (id == names.PNG && isBitmap(it->second) && !heldExact)) it->second = id;
    }
    // A file list can also be read as URIs, so it fills that name too, but only if no earlier
    // format has. A later id registered under exactly that name still replaces it.
    if (mime == transfer::Format::FileList.str()) {
      const std::string& uris = transfer::Format::URIList.str();
      if (!l.IDs.contains(uris)) {
        l.Names.push_back(uris);
        l.IDs[uris] = id;
      }
    }
  }
  return l;
}

// Unlike clipboardListing, this does not filter private names, so a drag session format is listed
// here. Length companions are still refused by listableFormat.
std::string offerFormat(FormatListing& l, uint16_t id, FormatNames& names) {
  std::string mime = oleFormat(id, names, false);
  if (!listableFormat(mime)) return {};
  auto add = [&](const std::string& name) {
    if (!l.IDs.contains(name)) l.Names.push_back(name);
    l.IDs[name] = id;
  };
  add(mime);
  if (mime == transfer::Format::FileList.str()) add(transfer::Format::URIList.str());
  return mime;
}

// ----- Writing -----

base::Result<std::vector<Offered>> offeredFormats(const transfer::Data& data,
                                                  std::string_view session, bool clipboard,
                                                  FormatNames& names) {
  std::vector<Offered> out;
  // An id of 0 becomes an error, and TRY passes it on, so one refused name fails the whole offer
  // instead of giving a partial list.
  auto registered = [&](std::string_view name) -> base::Result<uint16_t> {
    uint16_t id = names.Register ? names.Register(name) : 0;
    if (id == 0) return base::Fail(base::NewError("vexo: cannot register clipboard format"));
    return id;
  };
  for (const transfer::Format& f : data.Formats()) {
    // The exact MIME name goes out first with unchanged bytes; the converted forms that other
    // programs understand follow it.
    out.push_back({TRY(registered(f.str())), Produce::Raw, f});
    if (clipboard) out.push_back({TRY(registered(lengthCompanion(f.str()))), Produce::Length, f});
    if (f == transfer::Format::Text) {
      out.push_back({cfUnicodeText, Produce::Text, f});
    } else if (f == htmlMime) {
      // A zero HTML or PNG id just skips that extra form, while a name refused by registered ends
      // the offer.
      if (names.HTML) out.push_back({names.HTML, Produce::HTML, f});
    } else if (f == pngMime) {
      if (names.PNG) out.push_back({names.PNG, Produce::PNG, f});
      if (clipboard) out.push_back({cfDIB, Produce::DIB, f});
    } else if (f == transfer::Format::URIList) {
      out.push_back({TRY(registered(urlFormatName)), Produce::URL, f});
    } else if (f == transfer::Format::FileList) {
      out.push_back({cfHDrop, Produce::Files, f});
    }
  }
  if (!session.empty())
    out.push_back({TRY(registered(transfer::Format::DragSession.str())), Produce::Session,
                   transfer::Format::DragSession});
  return out;
}

base::Result<std::string> produce(const transfer::Data& data, const Offered& o,
                                  std::string_view session) {
  switch (o.Kind) {
    case Produce::Raw:
    case Produce::PNG:
      return data.Read(o.Format);
    case Produce::Length: {
      // The whole representation is read just to count it. A size of 300 is written as 2C 01
      // followed by six zero bytes, the layout cutToCompanion reads.
      uint64_t n = TRY(data.Read(o.Format)).size();
      std::string out;
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(n >> (8 * i) & 0xFF));
      return out;
    }
    case Produce::Text:
      return utf16Bytes(windowsLineEnds(TRY(data.Read(o.Format))));
    case Produce::HTML:
      return htmlData(TRY(data.Read(o.Format)));
    case Produce::DIB:
      return imageToDIB(TRY(image::DecodePNG(TRY(data.Read(o.Format)))));
    case Produce::URL: {
      auto urls = data.URLs();
      // This format holds a single URL, so only the first is written. A failed read and an empty
      // list both end as ErrUnavailable.
      if (!urls || urls->empty()) return base::Fail(transfer::ErrUnavailable());
      return utf16Bytes(urls->front());
    }
    case Produce::Files:
      return dropFiles(TRY(data.Files()));
    case Produce::Session:
      return std::string(session);
  }
  // Reached only if Kind holds a value outside the enum.
  return base::Fail(transfer::ErrUnavailable());
}

// ----- Reading -----

base::Result<std::string> readConversion(uint16_t id, std::string bytes, FormatNames& names,
                                         bool clipboard) {
  if (id == cfUnicodeText) return oleText(bytes);
  if (id != 0 && id == names.HTML) return htmlFragment(bytes);
  if (clipboard && (id == cfDIB || id == cfDIBV5)) {
    auto img = dibToImage(bytes);
    if (!img) return base::Fail(ErrBitmap());
    return image::EncodePNG(*img);
  }
  // Registered format ids start at 0xC000, so lower ids are never looked up by name.
  if (id >= 0xC000 && names.Name && names.Name(id) == urlFormatName) return oleText(bytes);
  return bytes;
}

// The paths are wrapped in a transfer::Data so that its own Read builds the requested form. No
// ansi decoder is passed, so narrow names are read as Latin-1.
base::Result<std::string> hdropRead(std::string_view dropfiles, const transfer::Format& mime) {
  std::vector<std::string> paths = dropFilesPaths(dropfiles);
  transfer::Data d = TRY(transfer::FileData(paths));
  return d.Read(mime);
}

// A clipboard memory block can be larger than the data stored in it, and the companion tells where
// the real bytes end. The companion can be padded as well, so only its first 8 bytes count.
std::string cutToCompanion(std::string bytes, std::string_view companion) {
  if (companion.size() < 8) return bytes;
  uint64_t n = uint64_t{le32(companion, 0)} | uint64_t{le32(companion, 4)} << 32;
  if (n < bytes.size()) bytes.resize(n);
  return bytes;
}

// ----- Conversions -----

std::string utf16Bytes(std::string_view text) {
  std::u16string units = base::ToUTF16(text);
  std::string out;
  out.reserve(units.size() * 2 + 2);
  for (char16_t c : units) {
    // A NUL inside the text would end it early for readers that stop at the first one, as oleText
    // does.
    if (c == 0) continue;
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  return out;
}

std::string windowsLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looking back at the input leaves existing pairs alone: "a\nb\r\n" becomes "a\r\nb\r\n". A
    // carriage return on its own stays as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

std::string oleText(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // The bytes are joined one pair at a time, so the input needs no alignment for char16_t.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                       static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (c == 0) break;
    units.push_back(c);
  }
  return base::FromUTF16(units);
}

std::string htmlData(std::string_view fragment) {
  static constexpr std::string_view before = "<html><body><!--StartFragment-->";
  static constexpr std::string_view after = "<!--EndFragment--></body></html>";
  const int64_t n = static_cast<int64_t>(fragment.size());
  // 105 is the exact byte length of the header formatted below, which holds because each number is
  // padded to ten digits. Any change to the header text must change it too. For a 5-byte fragment,
  // StartFragment is 105 + 32 = 137, EndFragment 142 and EndHTML 174.
  const int64_t startHTML = 105, startFragment = startHTML + int64_t(before.size());
  const int64_t endFragment = startFragment + n, endHTML = endFragment + int64_t(after.size());
  std::string out = fmt::format(
      "Version:0.9\r\nStartHTML:{:010d}\r\nEndHTML:{:010d}\r\nStartFragment:{:010d}\r\n"
      "EndFragment:{:010d}\r\n",
      startHTML, endHTML, startFragment, endFragment);
  out.reserve(out.size() + before.size() + fragment.size() + after.size() + 1);
  out += before;
  out += fragment;
  out += after;
  // The closing NUL is not counted in EndHTML.
  out.push_back('\0');
  return out;
}

// Takes the first occurrence of the key, and the value must be closed by CR or LF. Blanks around
// the number and one sign are accepted. A written "-1" looks the same as a missing key.
int64_t htmlOffset(std::string_view data, std::string_view key) {
  size_t at = data.find(key);
  if (at == data.npos) return -1;
  std::string_view rest = data.substr(at + key.size());
  size_t end = rest.find_first_of("\r\n");
  if (end == rest.npos) return -1;
  std::string_view num = rest.substr(0, end);
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!num.empty() && space(num.front())) num.remove_prefix(1);
  while (!num.empty() && space(num.back())) num.remove_suffix(1);
  bool negative = false;
  if (!num.empty() && (num.front() == '-' || num.front() == '+')) {
    negative = num.front() == '-';
    num.remove_prefix(1);
  }
  // Eighteen digits always fit in int64_t, so the loop below cannot overflow.
  if (num.empty() || num.size() > 18) return -1;
  int64_t v = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

base::Result<std::string> htmlFragment(std::string_view data) {
  int64_t start = htmlOffset(data, "StartFragment:");
  int64_t end = htmlOffset(data, "EndFragment:");
  // A missing end is -1 and so falls under start > end. As end is at most the data size, start is
  // too, and substr stays in range. Equal offsets give an empty fragment.
  if (start < 0 || start > end || end > static_cast<int64_t>(data.size()))
    return base::Fail(ErrInvalidHTML());
  return std::string(data.substr(start, end - start));
}

std::string dropFiles(std::span<const std::string> paths) {
  std::string out;
  // The list starts right after this 20-byte header. One path "a" gives 20 + 4 + 2 = 26 bytes, the
  // last two being the NUL unit that closes the list.
  put32(out, 20);  // pFiles
  put32(out, 0);   // pt.x
  put32(out, 0);   // pt.y
  put32(out, 0);   // fNC
  put32(out, 1);   // fWide
  for (const std::string& p : paths) out += utf16Bytes(p);
  out.append(2, '\0');
  return out;
}

std::vector<std::string> dropFilesPaths(std::string_view bytes,
                                        const std::function<std::string(std::string_view)>& ansi) {
  std::vector<std::string> out;
  if (bytes.size() < 20) return out;
  uint32_t first = le32(bytes, 0);
  bool wide = le32(bytes, 16) != 0;
  // The offset comes from the data, so it must lie past the header and inside the block before
  // substr uses it.
  if (first < 20 || first >= bytes.size()) return out;
  std::string_view list = bytes.substr(first);
  if (wide) {
    // Names end at a NUL unit; an empty name ends the list.
    size_t i = 0;
    while (i + 1 < list.size()) {
      size_t from = i;
      while (i + 1 < list.size() && (list[i] != 0 || list[i + 1] != 0)) i += 2;
      // Nothing was consumed, so this is the empty name that ends the list. A list without its
      // terminator gives its last name up to the end of the bytes.
      if (i == from) break;
      out.push_back(oleText(list.substr(from, i - from)));
      i += 2;
    }
  } else {
    size_t i = 0;
    while (i < list.size()) {
      size_t end = list.find('\0', i);
      if (end == list.npos) end = list.size();
      if (end == i) break;
      std::string_view name = list.substr(i, end - i);
      if (ansi) {
        out.push_back(ansi(name));
      } else {
        std::u16string units(name.begin(), name.end());
        // Where char is signed, byte 0xE9 was widened to 0xFFE9; the cast brings it back to
        // 0x00E9, its Latin-1 code point.
        for (char16_t& c : units) c = static_cast<uint8_t>(c);
        out.push_back(base::FromUTF16(units));
      }
      i = end + 1;
    }
  }
  // A decoder may return an empty string even for a name that has bytes.
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

std::optional<image::RGBA> dibToImage(std::string_view dib) {
  // Every size is checked in 64 bits: a height of INT_MIN has no magnitude in 32.
  const int64_t size = static_cast<int64_t>(dib.size());
  // The 40 bytes cover every fixed header field read below.
  if (size < 40) return std::nullopt;
  const int64_t headerSize = le32(dib, 0);
  const int64_t width = static_cast<int32_t>(le32(dib, 4));
  const int32_t height = static_cast<int32_t>(le32(dib, 8));
  const int bits = static_cast<uint8_t>(dib[14]) | static_cast<uint8_t>(dib[15]) << 8;
  const uint32_t compression = le32(dib, 16);
  if (width <= 0 || height == 0 || height == INT_MIN) return std::nullopt;
  if (bits != 24 && bits != 32) return std::nullopt;
  if (compression != 0 && compression != 3) return std::nullopt;
  if (headerSize < 40 || headerSize > size) return std::nullopt;
  // With compression 3, a 40-byte header is followed by three 4-byte colour masks, so the pixels
  // start at 52. A longer header is skipped by its own size.
  const int64_t start = compression == 3 && headerSize == 40 ? 52 : headerSize;
  const int64_t rows = height < 0 ? -int64_t{height} : int64_t{height};
  // Limits the output to 64 MiB: a width of 4096 allows 4096 rows. The width test comes first and
  // keeps 4 * width small, and the division avoids multiplying unchecked sizes.
  if (width > 16777216 || rows > 67108864 / (4 * width)) return std::nullopt;
  // DIB rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which gives a stride of 12.
  const int64_t stride = (width * bits + 31) / 32 * 4;
  // start > size is tested first so that the remainder is not negative. Padding counts as part of
  // each row, the last one included.
  if (start > size || (size - start) / stride < rows) return std::nullopt;
  // In a plain 40-byte header the fourth byte of a pixel is not defined as alpha, so such bitmaps
  // are read as opaque.
  const bool alpha = bits == 32 && headerSize > 40;
  const int step = bits / 8;

  image::RGBA img;
  img.Width = width;
  img.Height = rows;
  img.Pix.resize(static_cast<size_t>(width * rows * 4));
  for (int64_t y = 0; y < rows; ++y) {
    // A positive height means the rows are stored bottom-up: with 3 rows, output row 0 is read
    // from stored row 2. A negative height means they are already top-down.
    const int64_t src = start + (height > 0 ? rows - 1 - y : y) * stride;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(dib.data()) + src;
    uint8_t* out = img.Pix.data() + y * width * 4;
    for (int64_t x = 0; x < width; ++x, in += step, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = alpha ? in[3] : 255;
    }
  }
  return img;
}

std::string imageToDIB(const image::RGBA& source) {
  // Works on a copy because Unpremultiply changes the pixels in place and the caller's image must
  // stay as it was.
  image::RGBA img = source;
  if (img.Premultiplied) image::Unpremultiply(img.Pix);
  std::string out;
  out.reserve(40 + img.Pix.size());
  put32(out, 40);
  put32(out, static_cast<uint32_t>(img.Width));
  // The negative height marks the rows as top-down, so the pixels can be written in their stored
  // order. Rows of 32-bit pixels need no padding.
  put32(out, static_cast<uint32_t>(-img.Height));
  out.push_back(1), out.push_back(0);    // planes
  out.push_back(32), out.push_back(0);   // bits
  put32(out, 0);                          // BI_RGB
  put32(out, static_cast<uint32_t>(img.Width * img.Height * 4));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  // Swaps RGBA to the BGRA order of a DIB, the reverse of what dibToImage does. The bound leaves
  // out an incomplete last pixel.
  for (size_t i = 0; i + 3 < img.Pix.size(); i += 4) {
    out.push_back(static_cast<char>(img.Pix[i + 2]));
    out.push_back(static_cast<char>(img.Pix[i + 1]));
    out.push_back(static_cast<char>(img.Pix[i]));
    out.push_back(static_cast<char>(img.Pix[i + 3]));
  }
  return out;
}

}  // namespace vexo::windows::detail
