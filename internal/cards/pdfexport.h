// The annotated PDF export: a PDF whose marked pages carry their highlights and ink as one
// transparent picture each, drawn over the page's own content in the page's own coordinates
// whatever its boxes and rotation. Pages without marks, and a PDF without any, stay as they
// were. Any thread: the marks are painted offscreen with buffers and caches of the call's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/pdffile/document.h"
#include "vexo/base/error.h"
#include "vexo/internal/image/image.h"

namespace plenith::cards {

// The marks of one page in canvas order, and those of one asset by page (from 0).
using pdfMarkList = std::vector<std::shared_ptr<const doc::Mark>>;
using pdfMarksByPage = std::map<int64_t, pdfMarkList>;

// The marks of a page painted offscreen: straight RGBA pixels with a transparent background,
// placed at (Left, Top) of the displayed page and measuring Width × Height points there.
struct pdfOverlay {
  vexo::image::RGBA Image;
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

// A PDF transformation matrix [a b c d e f].
struct pdfMatrix {
  double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
  bool operator==(const pdfMatrix&) const = default;
};

// The overlay's name among a page's XObjects.
inline constexpr std::string_view kPDFMarksName = "VellumorMarks";

// The PDF with every marked page overlaid, written to w; the bytes unchanged without marks.
vexo::base::Result<> writeAnnotatedPDF(const pdffile::Sink& w, std::string_view pdf,
                                       const pdfMarksByPage& marks);
// The same for the pages listed (from 0, ascending) once the file is known to be a PDF.
vexo::base::Result<> writeAnnotatedPDFPages(const pdffile::Sink& w, std::string_view pdf,
                                            const pdfMarksByPage& marks,
                                            const std::vector<int64_t>& pages);
// Draws the page's marks over it: an image XObject in resources of the page's own and the
// page's content wrapped in q … Q before the overlay. A page whose marks paint nothing stays.
vexo::base::Result<> addPDFMarks(pdffile::Document& d, pdffile::Dict& page,
                                 const pdffile::Inherited& attrs,
                                 const pdfMarkList& marks);
// The overlay of a page of that rotation and box (llx, lly, urx, ury, points, y upwards), and
// the matrix that maps the image's unit square onto its place in the page's own coordinates.
vexo::base::Result<std::optional<std::pair<pdfOverlay, pdfMatrix>>> renderPDFPageMarks(
    int64_t rotation, const pdfMarkList& marks, double llx, double lly, double urx,
    double ury);
// The marks of a displayed page W × H points painted into an image covering what they paint
// plus 2 points, at most 4 pixels a point, 4,096 pixels a side and about 8 million pixels;
// none when they paint nothing on the page.
std::optional<pdfOverlay> renderPDFMarks(const pdfMarkList& marks, double W, double H);
// Makes content the page's last content stream, its own content before it inside q … Q.
vexo::base::Result<> appendPDFOverlay(pdffile::Document& d, pdffile::Dict& page,
                                      std::string content);

// The rotation r as 0, 90, 180 or 270 (anything but a quarter turn is 0).
int64_t pdfRotation(int64_t r);

}  // namespace plenith::cards
