// PDF files as canvas assets: the bytes in a data URL with the size of every page as the
// engine reports it, and the file names a PDF goes by.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/doc/canvas.h"
#include "vexo/base/error.h"

namespace plenith::cards {

// Whether the name's extension (from its last "." after its last "/" or "\") is ".pdf" in
// any letter case.
bool isPDF(std::string_view name);

// The asset of a PDF file: a new ID, the PDF type, the name, the bytes as a data URL, every
// page's size and the first page's rounded as the asset's size. The engine's error when it
// does not open them (ErrNotPDF also for a document without pages); the document is closed
// before this returns. Engine work: call it off the UI thread.
vexo::base::Result<doc::Asset> makePDFAsset(const std::string& name, std::string_view bytes);
// The same for bytes the engine may share instead of copying.
vexo::base::Result<doc::Asset> makePDFAsset(const std::string& name,
                                            std::shared_ptr<const std::string> bytes);

// The name a PDF asset goes by as a file of its own: its name without the extension isPDF
// finds, then ".pdf"; "Document.pdf" without a name.
std::string pdfFileName(std::string_view assetName);

}  // namespace plenith::cards
