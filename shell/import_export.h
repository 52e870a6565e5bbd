// How outside files enter the library and how canvases and annotated PDFs leave it. Every file
// an export writes is first written whole into a hidden temporary file beside its target, then
// moved over it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/library/library.h"
#include "vexo/base/error.h"
#include "vexo/dialog/dialog.h"

namespace vexo::window {
class Window;
}

namespace plenith {

// The temporary files of exports: hidden from the library's listings.
inline constexpr std::string_view kExportPrefix = ".vellumor-export-";

// A file with that name already exists (an annotated PDF's destination).
inline const vexo::base::Error& ErrFileExists =
    vexo::base::NewSentinel("a file with that name already exists");

// The import dialog's filter and title for a document kind.
struct importChoice {
  vexo::dialog::FileFilter filter;
  std::string title;  // untranslated
};
importChoice importChoiceOf(std::string_view kind);

// The first path chosen in the open dialog; empty when nothing was chosen.
vexo::base::Result<std::string> pickLibraryImport(std::shared_ptr<vexo::window::Window> parent,
                                                  const std::string& title,
                                                  const vexo::dialog::FileFilter& filter);
// Imports source into folder as a new library canvas under its name (numbered on a clash): a
// PDF or Markdown file into a canvas of that kind, a canvas file (empty kind) unchanged. A
// source larger than a canvas may be is refused before it is read.
vexo::base::Result<std::string> importLibraryDocument(const std::string& folder,
                                                      const std::string& source,
                                                      std::string_view kind);

// The suggested file name of an exported canvas.
std::string canvasExportName(std::string_view path);
// Asks where to export the canvas at path and exports it; a cancelled dialog is no error.
vexo::base::Result<> exportLibraryCanvas(std::shared_ptr<vexo::window::Window> parent,
                                         const std::string& path);
// Writes the canvas at source to destination: the open document's content, unsaved changes
// included (copied on the UI thread), else the file's bytes.
vexo::base::Result<> writeLibraryExport(const std::string& source, const std::string& destination);

// Writes write's bytes into a new temporary file in folder, created exclusively, flushed and
// closed; its path. A failure leaves no file.
vexo::base::Result<std::string> stageExport(const std::string& folder,
                                            const library::WriteFn& write);
// Stages the bytes beside destination and moves them over it (an existing destination is
// replaced); a failure leaves the destination as it was and no temporary file.
vexo::base::Result<> saveExport(const std::string& destination, const library::WriteFn& write);

// The suggested file name of an annotated PDF of the asset name.
std::string annotatedPDFName(std::string_view assetName);
// The annotated-PDF export of a document window: on a background task asks for a destination
// (the asset name's stem + "-annotated.pdf" in the home folder) and saves write's PDF there; an
// error shows in a box over parent.
void exportAnnotatedPDF(std::shared_ptr<vexo::window::Window> parent, const std::string& name,
                        library::WriteFn write);
// Saves an annotated PDF at path (".pdf" appended when missing, never over a file of the
// extended name).
vexo::base::Result<> saveAnnotatedPDF(const std::string& path, const library::WriteFn& write);

}  // namespace plenith
