// The canvas file: one JSON document that carries everything a canvas shows, the bytes of its
// PDFs and pictures included. Reading normalises what it reads; writing follows one fixed
// member order and omission rule per record, so that equal documents give equal bytes.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/doc/canvas.h"
#include "vexo/base/error.h"

namespace plenith::doc {

using vexo::base::Result;

// The version of the format that this program reads and writes.
inline constexpr int64_t FormatVersion = 8;

// How many bytes at the head of a file ReadPresentation looks at.
inline constexpr size_t PresentationHeadBytes = 4096;

// The memory that reading one document may take: a quarter of the machine's physical memory,
// at least 2 GiB. A valid document is never refused below it and is refused past it.
size_t ReadBudget();

// Decodes and normalises the first JSON value of data; whatever follows it is ignored. On
// failure no canvas is returned.
Result<Canvas> Read(std::string_view data);
Result<Canvas> Read(std::istream& in);
// The same within a budget of the caller's instead of ReadBudget().
Result<Canvas> Read(std::string_view data, size_t budget);
Result<Canvas> Read(std::istream& in, size_t budget);

// The document as file bytes: version 8 and the primary form that the canvas names (its
// Presentation), whatever the record holds. The canvas is not changed, so a snapshot that
// other threads share may be written. Fails when a number is not finite.
Result<std::string> Write(const Canvas& c);
Result<> Write(std::ostream& out, const Canvas& c);

// The primary form named at the head of a file (its first 4,096 bytes), or the zero value.
Presentation ReadPresentation(std::string_view data);
Presentation ReadPresentation(std::istream& in);

// The cards of one clipboard item in the card format, with every asset, mark and connection
// they need; a copy writes it and a paste reads it back, into this or another document.
struct Clip {
  std::vector<std::shared_ptr<Node>> Nodes;
  std::vector<std::shared_ptr<const Asset>> Assets;
  std::vector<std::shared_ptr<const Mark>> Marks;
  std::vector<std::shared_ptr<Connection>> Connections;
};

// The most bytes of card format that ReadClip reads.
inline constexpr size_t MaxClipBytes = size_t{256} << 20;

// Reads a clip written by any program, keeping only what a canvas file could hold: no null
// records, no card of a kind this program does not know, no asset whose ID is not one of
// ours, whose bytes are not a Base64 data URL of its own MIME type (decoding to bytes of that
// type) or whose ID came before, no picture or PDF card whose asset came and was refused,
// and no mark off its asset's pages. Cards are normalised as the canvas reader normalises
// them, and strokes get fresh IDs, since a pasted notebook is a new one. A clip
// that is too large, not of the format, holds a number that is not finite or keeps no card
// is refused whole.
Result<Clip> ReadClip(std::string_view data);
// The clip as compact JSON, members in the canvas file's order and omission rules; a clip
// without cards writes its "nodes" as null. Fails when a number is not finite.
Result<std::string> WriteClip(const Clip& c);

// Tags typed as one text: split at commas, full-width commas and line feeds, trimmed, one
// leading "#" removed, empty ones and repeats (without regard to case) dropped.
std::vector<std::string> SourceTags(std::string_view text);

}  // namespace plenith::doc
