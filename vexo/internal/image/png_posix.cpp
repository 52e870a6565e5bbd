/*
 * Implements the PNG encoder and decoder with libpng, on pixels and bytes held in memory. encode
 * and decode own the libpng structs and the C++ objects, while writeAll, readHeader and readRows
 * make the calls that can fail. Errors travel by longjmp: onError stores the message in the
 * caller's pngError and jumps to the helper that is running, which returns false. Each helper
 * therefore sets its own jump point before its first libpng call, as the one set by an earlier
 * helper dies with that helper's frame.
 */
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "vexo/internal/image/image.h"

namespace vexo::image {

namespace {

// Far above any profile or text a picture carries.
constexpr png_alloc_size_t kMaxChunkBytes = 16 << 20;

// The decoder's own buffers are rows and chunks; a hostile header can still ask it for
// gigabytes, which it is refused (the library then fails the decode).
constexpr png_alloc_size_t kMaxLibraryAlloc = 64 << 20;
png_voidp boundedMalloc(png_structp, png_alloc_size_t size) {
  return size > kMaxLibraryAlloc ? nullptr : std::malloc(size);
}
void boundedFree(png_structp, png_voidp ptr) { std::free(ptr); }

struct pngReader {
  std::string_view data;
  size_t pos = 0;
};

struct pngError {
  std::string message;
};

// libpng requires that an error handler does not return. The text is copied before the jump
// because msg may not outlive the call that raised it.
void onError(png_structp p, png_const_charp msg) {
  auto* e = static_cast<pngError*>(png_get_error_ptr(p));
  if (e) e->message = msg ? msg : "unknown error";
  png_longjmp(p, 1);
}
void onWarning(png_structp, png_const_charp) {}

void readData(png_structp p, png_bytep out, png_size_t n) {
  auto* r = static_cast<pngReader*>(png_get_io_ptr(p));
  // pos never passes the end, so the subtraction cannot wrap. png_error does not return, so a
  // short read copies nothing.
  if (r->data.size() - r->pos < n) png_error(p, "truncated data");
  std::memcpy(out, r->data.data() + r->pos, n);
  r->pos += n;
}

void writeData(png_structp p, png_bytep in, png_size_t n) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(p));
  out->append(reinterpret_cast<const char*>(in), n);
}
void flushData(png_structp) {}

// The steps that may jump back from libpng's error handler: their only locals are plain
// values, so the jump skips no destructor.
bool writeAll(png_structp p, png_infop info, const RGBA* img, std::string* out) {
  if (setjmp(png_jmpbuf(p))) return false;
  png_set_write_fn(p, out, writeData, flushData);
  png_set_IHDR(p, info, static_cast<png_uint_32>(img->Width),
               static_cast<png_uint_32>(img->Height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  size_t stride = static_cast<size_t>(img->Width) * 4;
  for (int64_t y = 0; y < img->Height; ++y) {
    png_write_row(p, const_cast<png_bytep>(img->Pix.data() + static_cast<size_t>(y) * stride));
  }
  png_write_end(p, info);
  return true;
}

bool readHeader(png_structp p, png_infop info, pngReader* r, png_uint_32* w, png_uint_32* h) {
  if (setjmp(png_jmpbuf(p))) return false;
  png_set_read_fn(p, r, readData);
  // This bounds each side only; the product of the two is checked in decode.
  png_set_user_limits(p, kMaxSide, kMaxSide);
  // An ancillary chunk (a profile, text) is read whole: its stated length must not decide
  // what is allocated.
  png_set_chunk_malloc_max(p, kMaxChunkBytes);
  png_read_info(p, info);
  *w = png_get_image_width(p, info);
  *h = png_get_image_height(p, info);
  // From here every colour type is brought to 8-bit RGBA: palettes, low bit depths and
  // transparency chunks are expanded, 16-bit samples cut to 8, grey turned into RGB, and an opaque
  // alpha added where there is none.
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_set_add_alpha(p, 0xff, PNG_FILLER_AFTER);
  (void)png_set_interlace_handling(p);
  // Needed before png_get_rowbytes, which otherwise reports the row size of the stored format. The
  // comparison then guards the row buffers, which decode lays out at four bytes a pixel.
  png_read_update_info(p, info);
  return png_get_rowbytes(p, info) == static_cast<size_t>(*w) * 4;
}

bool readRows(png_structp p, png_bytepp rows) {
  if (setjmp(png_jmpbuf(p))) return false;
  png_read_image(p, rows);
  // Reads on to the end chunk, so a file broken after its last row fails as well.
  png_read_end(p, nullptr);
  return true;
}

}  // namespace

namespace detail {

base::Result<std::string> encode(const RGBA& img) {
  pngError err;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, onError, onWarning);
  if (!p) return base::Fail(base::NewError("image: cannot start a PNG encoder"));
  png_infop info = png_create_info_struct(p);
  std::string out;
  bool ok = info != nullptr && writeAll(p, info, &img, &out);
  // Runs on success and failure alike, and before err, which the struct points to, goes out of
  // scope.
  png_destroy_write_struct(&p, info ? &info : nullptr);
  if (!ok) return base::Fail(base::Errorf("image: encoding PNG: {}", err.message));
  return out;
}

}  // namespace detail

namespace detail {

base::Result<RGBA> decode(std::string_view data) {
  pngError err;
  png_structp p = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &err, onError, onWarning,
                                           nullptr, boundedMalloc, boundedFree);
  if (!p) return base::Fail(base::NewError("image: cannot start a PNG decoder"));
  png_infop info = png_create_info_struct(p);
  auto done = [&] { png_destroy_read_struct(&p, info ? &info : nullptr, nullptr); };
  pngReader r{data};
  png_uint_32 w = 0, h = 0;
  if (!info || !readHeader(p, info, &r, &w, &h)) {
    done();
    // The message is empty when no libpng error was raised, as when the row size does not match.
    return base::Fail(base::Errorf("image: decoding PNG: {}", err.message.empty() ? "bad header" : err.message));
  }
  if (auto ok = CheckSize(w, h); !ok) {
    done();
    return base::Fail(ok.error());
  }
  RGBA img;
  img.Width = w;
  img.Height = h;
  // The cast comes first so that the product is formed in size_t and not in 32 bits.
  img.Pix.resize(static_cast<size_t>(w) * h * 4);
  std::vector<png_bytep> rows(h);
  // The row pointers aim into img.Pix, which must not be resized until readRows has returned.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.Pix.data() + static_cast<size_t>(y) * w * 4;
  bool ok = readRows(p, rows.data());
  done();
  if (!ok) return base::Fail(base::Errorf("image: decoding PNG: {}", err.message));
  return img;
}

}  // namespace detail

}  // namespace vexo::image
