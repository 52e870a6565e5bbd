// The canvas file: one JSON document that carries everything a canvas shows, the bytes of its
// PDFs and pictures included. Reading normalises what it reads; writing follows one fixed
// member order and omission rule per record, so that equal documents give equal bytes.
#pragma once

#include <istream>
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

// Tags typed as one text: split at commas, full-width commas and line feeds, trimmed, one
// leading "#" removed, empty ones and repeats (without regard to case) dropped.
std::vector<std::string> SourceTags(std::string_view text);

}  // namespace plenith::doc
