// The PDF page engine: the bytes of a PDF held in memory become a Document that answers its page
// count and sizes, renders pages or parts of them into RGBA images, and reads a page's text (one
// box per character) and links. It is the only place that talks to a PDF rendering library; the
// back ends stand behind `engine` (engine.h).
//
// Geometry is in points of the page as displayed (its own rotation applied), origin at the top
// left, y downwards. A page rendered at scale s (pixels per point) is max(1, trunc(W*s + 0.5))
// by max(1, trunc(H*s + 0.5)) pixels; Render's rectangle is in those pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/geometry.h"

namespace vexo::pdf {

class engine;

// Page width and height in points.
using Size = base::SizeD;
// A rectangle in page points, top-left origin; a zero Rect is "no box".
using Rect = base::RectD;

// The characters of one page in the engine's order; Boxes[i] belongs to Runes[i] and both always
// have the same length.
struct Text {
  std::vector<char32_t> Runes;
  std::vector<Rect> Boxes;

  // The runes as UTF-8.
  std::string String() const;
};

// A link area of a page: a web address, or a zero-based page of the same document (-1 for none).
// Every listed link has a URL or a Page of 0 or more.
struct Link {
  pdf::Rect Rect;
  std::string URL;
  int64_t Page = -1;
};

// Rows top to bottom, 4 bytes a pixel (R, G, B, A), every pixel opaque. Its bounds start at (0, 0)
// whatever part of the page it shows.
struct Image {
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t Stride = 0;  // bytes from one row to the next
  std::vector<uint8_t> Pix;
};

inline const base::Error& ErrNotPDF = base::NewSentinel("pdf: not a PDF document");
inline const base::Error& ErrClosed = base::NewSentinel("pdf: document closed");
inline const base::Error& ErrNoEngine = base::NewSentinel("pdf: the system has no PDF engine");
inline const base::Error& ErrNoPage = base::NewSentinel("pdf: no such page");
inline const base::Error& ErrNoText = base::NewSentinel("pdf: the system's engine gives no text");
// A render whose image would pass kMaxRenderPixels, or whose whole page passes kMaxRenderSide.
inline const base::Error& ErrTooLarge = base::NewSentinel("pdf: render too large");
// The engine ran out of memory for this document or call (the process goes on).
inline const base::Error& ErrNoMemory = base::NewSentinel("pdf: not enough memory");
// A document with more than kMaxPages pages.
inline const base::Error& ErrTooManyPages = base::NewSentinel("pdf: too many pages");

// Bounds on what one hostile file may make the engine produce.
inline constexpr int64_t kMaxRenderPixels = int64_t{64} << 20;  // 64 Mpx in one image
inline constexpr int64_t kMaxRenderSide = (int64_t{1} << 31) - 1;  // the whole page's pixel side
inline constexpr int64_t kMaxRunes = 1 << 20;  // a page's text; the rest is dropped
inline constexpr int64_t kMaxLinks = 10'000;   // a page's links; the rest are dropped
inline constexpr int64_t kMaxPages = 100'000;

// One open PDF, shared by pointer and safe for use from several tasks: page calls on one
// document run one at a time.
class Document {
 public:
  explicit Document(std::unique_ptr<engine> e);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // At least 1. Takes no lock and still answers after Close.
  int64_t Pages() const { return static_cast<int64_t>(sizes_.size()); }
  // A zero Size for an index outside the document. Takes no lock; answers after Close.
  Size PageSize(int64_t page) const;

  // The part r of the page rendered at scale (pixels per point); an empty r is the whole page, a
  // rectangle reaching past the page is clipped and the image has the clipped size.
  base::Result<Image> Render(int64_t page, double scale, base::IRect r);
  base::Result<pdf::Text> Text(int64_t page);
  // In the order the back end enumerates them.
  base::Result<std::vector<Link>> Links(int64_t page);
  // Releases the back end's document; any number of times, from any task. A call that is running
  // finishes first; later page calls fail with ErrClosed.
  void Close();

 private:
  friend base::Result<std::shared_ptr<Document>> Open(std::string_view data);
  friend base::Result<std::shared_ptr<Document>> Open(std::shared_ptr<const std::string> data);

  template <typename F>
  auto lock(int64_t page, F&& fn) -> decltype(fn());

  std::mutex mu_;
  std::unique_ptr<engine> e_;
  std::vector<Size> sizes_;
  bool closed_ = false;
};

// Opens the bytes of a whole PDF file (which the caller may drop afterwards) with the engine the
// opener chooses (engine.h). Bytes that do not begin with "%PDF-" are ErrNotPDF without a back end
// touching them; so is a document of no pages or with a page whose size is not finite and
// positive.
base::Result<std::shared_ptr<Document>> Open(std::string_view data);
// The same for bytes shared with the caller: the back ends that keep a document's bytes keep
// these instead of a copy, so a large file is held once by the caller and the engine together.
base::Result<std::shared_ptr<Document>> Open(std::shared_ptr<const std::string> data);

}  // namespace vexo::pdf
