// Package-private pieces that the back ends share: page geometry in user space, the conversion of
// user-space rectangles to the displayed page, the rules for a page's character codes and link
// addresses, and each back end's opener.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/base/clock.h"
#include "vexo/base/error.h"
#include "vexo/pdf/engine.h"
#include "vexo/pdf/pdf.h"

namespace vexo::pdf::detail {

// The bytes a back end keeps of the document it opens: the caller's shared bytes when Open was
// handed them for this very data, else a copy of its own.
std::shared_ptr<const std::string> keepBytes(std::string_view data);

// A page's geometry in PDF user space (y up): the smaller corner of its bounding box, its width
// and height, and its clockwise rotation (0, 90, 180 or 270).
struct box {
  double x = 0, y = 0, w = 0, h = 0;
  int rotation = 0;

  // The rectangle with user-space corners (x0, y0) and (x1, y1) on the displayed page.
  Rect rect(double x0, double y0, double x1, double y1) const;
};

// A box from any two corners and a rotation in degrees (normalised, rounded down to a quarter).
box makeBox(double left, double bottom, double right, double top, int64_t degrees);

// Builds a page's Text from its UTF-16 units in character order: CR LF is one "\n", a lone CR is
// "\n", both with a zero box; a surrogate pair is one rune with the first unit's box; 0, a lone
// surrogate and anything past U+10FFFF are U+FFFD. Stops at kMaxRunes.
class textBuilder {
 public:
  // charBox(i) gives the box of character i; generated(i) whether the engine made it up (its box
  // is then zero).
  template <typename Unit, typename BoxOf, typename Generated>
  void walk(int64_t n, Unit unit, BoxOf charBox, Generated generated) {
    for (int64_t i = 0; i < n && full() == false; i++) {
      uint32_t c = unit(i);
      if (c == 13 && i + 1 < n && unit(i + 1) == 10) continue;
      if (c == 13 || c == 10) {
        add(U'\n', {});
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
        uint32_t lo = unit(i + 1);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          add(static_cast<char32_t>((c - 0xD800) * 1024 + (lo - 0xDC00) + 0x10000), charBox(i));
          i++;
          continue;
        }
      }
      if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
      add(static_cast<char32_t>(c), generated(i) ? Rect{} : charBox(i));
    }
  }
  void add(char32_t r, Rect b) {
    if (full()) return;
    text.Runes.push_back(r);
    text.Boxes.push_back(b);
  }
  bool full() const { return static_cast<int64_t>(text.Runes.size()) >= kMaxRunes; }

  pdf::Text text;
};

// A link address of `len` bytes (without a terminator) is kept only from 1 to 65,535 bytes.
inline constexpr int64_t kMaxURL = 65535;
// Trailing zero bytes dropped.
std::string trimURL(std::string_view bytes);

// The stand-in over Poppler's core, where the build has it.
struct standInOptions {
  const base::Clock* clock = nullptr;  // the system clock when null
  std::chrono::nanoseconds deadline = std::chrono::seconds(10);
};
base::Result<std::unique_ptr<engine>> openStandIn(std::string_view data,
                                                  const standInOptions& o = {});

// A stand-in call that ran past its deadline.
inline const base::Error& ErrDeadline = base::NewSentinel("pdf: the page took too long");

// ---- Loading libraries (library_posix.cpp, library_windows.cpp) ----

// A shared library loaded by its path, freed when the object goes.
class nativeLibrary {
 public:
  // Only from an absolute path; on Windows the library's own dependencies are searched for
  // beside it and in the system folder only. system: a library of the system folder, by name.
  static base::Result<std::unique_ptr<nativeLibrary>> load(const std::string& path,
                                                            bool system = false);
  ~nativeLibrary();
  nativeLibrary(const nativeLibrary&) = delete;
  nativeLibrary& operator=(const nativeLibrary&) = delete;
  void* symbol(const char* name) const;

 private:
  explicit nativeLibrary(void* h) : handle_(h) {}
  void* handle_;
};

// Whether the library of that path is loaded in the process now (for tests).
bool libraryLoaded(const std::string& path);
// Whether a regular file exists there, links followed.
bool regularFile(const std::string& path);
// Whether the path is absolute on this platform.
bool absolutePath(std::string_view path);

// ---- Finding and binding PDFium (pdfium.cpp) ----

// What pdfiumPath looks at; each empty when the platform cannot tell.
struct pdfiumPlaces {
  std::optional<std::string> env;         // VEXO_PDFIUM
  std::optional<std::string> executable;  // the running program's path
  std::optional<std::string> cacheDir;    // the user's cache folder
  std::string record;                     // the native-library record (JSON)
  std::function<bool(const std::string&)> isFile = regularFile;
};
pdfiumPlaces systemPlaces();
// The path of pdfium.dll, or empty when none of the places has it.
std::string pdfiumPath(const pdfiumPlaces& p);
// The digest naming the cache folder from the record, or empty.
std::string recordDigest(std::string_view record);
// The record that ships with the program.
extern const std::string_view kNativeLibraries;

// The 27 functions the engine binds, in the order it looks them up; their types are in pdfium.cpp.
inline constexpr const char* kPDFiumNames[] = {
    "FPDF_InitLibrary", "FPDF_LoadMemDocument", "FPDF_CloseDocument", "FPDF_GetPageCount",
    "FPDF_GetPageSizeByIndexF", "FPDF_LoadPage", "FPDF_ClosePage", "FPDF_GetPageBoundingBox",
    "FPDFPage_GetRotation", "FPDFBitmap_CreateEx", "FPDFBitmap_FillRect", "FPDFBitmap_Destroy",
    "FPDF_RenderPageBitmap", "FPDFText_LoadPage", "FPDFText_ClosePage", "FPDFText_CountChars",
    "FPDFText_GetUnicode", "FPDFText_IsGenerated", "FPDFText_GetLooseCharBox",
    "FPDFLink_Enumerate", "FPDFLink_GetAnnotRect", "FPDFLink_GetAction", "FPDFLink_GetDest",
    "FPDFAction_GetType", "FPDFAction_GetURIPath", "FPDFAction_GetDest",
    "FPDFDest_GetDestPageIndex"};

struct pdfiumAPI;

// A bound and initialised PDFium.
class pdfiumLib {
 public:
  // Loads and binds the library at path; a missing function frees it again (ErrNoEngine).
  static base::Result<std::unique_ptr<pdfiumLib>> bind(const std::string& path);
  ~pdfiumLib();
  const pdfiumAPI& api() const { return *api_; }

 private:
  pdfiumLib() = default;
  std::unique_ptr<nativeLibrary> lib_;
  std::unique_ptr<pdfiumAPI> api_;
};

// The process's PDFium, tried once (from systemPlaces) on first use; null when unavailable.
pdfiumLib* processPDFium();
// PDFium must never be entered by two tasks at once: held around every sequence of its calls.
std::mutex& pdfiumMu();

// Opens with the process's PDFium (ErrNoEngine without one), or with the one given.
base::Result<std::unique_ptr<engine>> openPDFium(std::string_view data);
base::Result<std::unique_ptr<engine>> openPDFiumWith(pdfiumLib& lib, std::string_view data);

// ---- The system engine (system_pdf.cpp, system_pdf_windows.cpp) ----

inline const base::Error& errWindowsPdf = base::NewSentinel("pdf: Windows.Data.Pdf failed");

// Asynchronous status values of the Windows runtime.
enum class asyncStatus { started = 0, completed = 1, canceled = 2, error = 3 };

// Polls status until it leaves started, sleeping 100 us, then twice as long each time up to 5 ms.
// true when it completed; false when it ended otherwise or status failed; errWindowsPdf after
// limit of waiting (the runtime's own wait has none).
inline constexpr std::chrono::seconds kSystemWaitLimit{30};
base::Result<bool> awaitStatus(const std::function<std::optional<asyncStatus>()>& status,
                               const base::Clock& clock,
                               const std::function<void(std::chrono::nanoseconds)>& sleep,
                               std::chrono::nanoseconds limit = kSystemWaitLimit);

// A page size in the runtime's device-independent pixels (96 an inch) in points.
Size dipsToPoints(float w, float h);
// The source rectangle of a partial render in device-independent pixels: each corner and side
// times (4/3) / scale, made in 32-bit floats.
struct dipRect {
  float x = 0, y = 0, w = 0, h = 0;
};
dipRect sourceRect(base::IRect r, double scale);

base::Result<std::unique_ptr<engine>> openWinRT(std::string_view data);

}  // namespace vexo::pdf::detail
