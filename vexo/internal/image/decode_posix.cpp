// JPEG, GIF, TIFF and WebP through the Debian libraries. Each decoder reads the size again from
// its own header and checks it before it allocates pixels; errors come back as values, never
// as a library's message on standard error.
#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "vexo/internal/image/image.h"

namespace vexo::image::detail {

namespace {

base::Error broken(std::string_view what, std::string_view why) {
  return base::Errorf("image: decoding {}: {}", what, why);
}

// JPEG ----------------------------------------------------------------------------------------

struct jpegError {
  // mgr has to stay the first member: libjpeg hands back a pointer to it, and jpegFail casts that
  // to the whole struct.
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg does not expect error_exit to return, so this saves the text and jumps to the setjmp of
// the step that is running.
void jpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<jpegError*>(c->err);
  c->err->format_message(c, e->message);
  longjmp(e->jump, 1);
}
// Replaces the handler that prints warnings. Damage that libjpeg merely warns about therefore does
// not fail the decode.
void jpegQuiet(j_common_ptr, int) {}

// The steps that may jump back: only plain locals, so the jump skips no destructor.
bool jpegHeader(jpeg_decompress_struct* c, jpegError* e, std::string_view b) {
  // A jump target is valid only while the function that set it is still running, so jpegHeader and
  // jpegRows each set their own before calling the library.
  if (setjmp(e->jump)) return false;
  jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned long>(b.size()));
  jpeg_read_header(c, TRUE);
  // libjpeg does not convert CMYK to RGB; it can turn YCCK into CMYK, and jpeg() does the rest.
  // Both output layouts take four bytes a pixel, which the buffer size and the stride rely on.
  bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(c);
  return true;
}

// pix must hold output_width * output_height * 4 bytes. The library advances output_scanline
// itself, so the loop moves on without a counter.
bool jpegRows(jpeg_decompress_struct* c, jpegError* e, uint8_t* pix) {
  if (setjmp(e->jump)) return false;
  size_t stride = size_t(c->output_width) * 4;
  while (c->output_scanline < c->output_height) {
    JSAMPROW row = pix + size_t(c->output_scanline) * stride;
    jpeg_read_scanlines(c, &row, 1);
  }
  jpeg_finish_decompress(c);
  return true;
}

base::Result<RGBA> jpeg(std::string_view b) {
  jpeg_decompress_struct c{};
  jpegError e{};
  c.err = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = jpegFail;
  e.mgr.emit_message = jpegQuiet;
  jpeg_create_decompress(&c);
  // Progressive pictures keep every coefficient; that memory is bounded by the checked size.
  c.mem->max_memory_to_use = 1l << 30;
  RGBA img;
  bool ok = jpegHeader(&c, &e, b);
  if (ok) {
    // The output size is known once jpegHeader has started decompression, and the pixels are not
    // allocated yet. The C struct has no destructor, so each early return has to destroy it.
    if (auto sized = CheckSize(c.output_width, c.output_height); !sized) {
      jpeg_destroy_decompress(&c);
      return base::Fail(sized.error());
    }
    if (c.output_components != 4) {
      jpeg_destroy_decompress(&c);
      return base::Fail(broken("JPEG", "unexpected colour layout"));
    }
    img.Width = c.output_width, img.Height = c.output_height;
    img.Pix.resize(size_t(img.Width * img.Height * 4));
    ok = jpegRows(&c, &e, img.Pix.data());
  }
  // Both values are taken out of the struct before it is destroyed.
  bool cmyk = c.out_color_space == JCS_CMYK;
  bool inverted = c.saw_Adobe_marker;
  jpeg_destroy_decompress(&c);
  // message is empty unless jpegFail filled it in.
  if (!ok) return base::Fail(broken("JPEG", e.message[0] ? e.message : "bad data"));
  if (cmyk) {
    for (size_t i = 0; i + 3 < img.Pix.size(); i += 4) {
      // Files with an Adobe marker are read as storing inverted inks, where 255 means no ink;
      // others are complemented first. Each colour is then scaled by black with rounding: stored
      // 255, 128, 0 with black 128 gives 128, 64, 0.
      uint32_t k = inverted ? img.Pix[i + 3] : 255u - img.Pix[i + 3];
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t v = inverted ? img.Pix[i + ch] : 255u - img.Pix[i + ch];
        img.Pix[i + size_t(ch)] = uint8_t((v * k + 127) / 255);
      }
      // This byte held black until now; the finished pixel is opaque.
      img.Pix[i + 3] = 255;
    }
  }
  return img;
}

// GIF -----------------------------------------------------------------------------------------

struct gifReader {
  // A view of the caller's bytes and a read position. at never passes b.size(), so the subtraction
  // in gifRead cannot wrap.
  std::string_view b;
  size_t at = 0;
};

int gifRead(GifFileType* g, GifByteType* out, int n) {
  auto* r = static_cast<gifReader*>(g->UserData);
  // Near the end this returns fewer bytes than asked for, which giflib reports as a read error.
  size_t k = std::min(size_t(n < 0 ? 0 : n), r->b.size() - r->at);
  std::memcpy(out, r->b.data() + r->at, k);
  r->at += k;
  return int(k);
}

// Only the first frame is decoded: later frames cost nothing, however many there are.
base::Result<RGBA> gif(std::string_view b) {
  gifReader r{b};
  int err = 0;
  GifFileType* g = DGifOpen(&r, gifRead, &err);
  if (!g) return base::Fail(broken("GIF", GifErrorString(err) ? GifErrorString(err) : "bad header"));
  // Closes the handle on every return from here on, including those made by TRY.
  struct closer {
    GifFileType* g;
    ~closer() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } close{g};
  // The library's own reason is preferred; `why` is used when it recorded none.
  auto fail = [&](const char* why) {
    const char* m = GifErrorString(g->Error);
    return base::Fail(broken("GIF", m && g->Error ? m : why));
  };
  // The whole canvas is checked before any pixels are allocated, and a frame must later fit inside
  // it.
  TRY(CheckSize(g->SWidth, g->SHeight));
  // -1 matches no colour index, so without a graphic control block no pixel is treated as
  // transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType rec;
    if (DGifGetRecordType(g, &rec) == GIF_ERROR) return fail("bad record");
    if (rec == TERMINATE_RECORD_TYPE) return fail("no frame");
    if (rec == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) return fail("bad extension");
      // ext[0] is the block's length, bit 0 of ext[1] says that a transparent colour is set, and
      // ext[4] is its index. The block 04 01 00 00 00 makes colour 0 transparent.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks must be read through to the null that ends them, or the next
      // record would be looked for in the middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) return fail("bad extension");
      }
      continue;
    }
    if (rec != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g) == GIF_ERROR) return fail("bad frame header");
    const GifImageDesc& d = g->Image;
    // The writes below depend on this: every row and column of the frame has to land inside the
    // canvas buffer.
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 ||
        int64_t(d.Left) + d.Width > g->SWidth || int64_t(d.Top) + d.Height > g->SHeight) {
      return fail("a frame outside the picture");
    }
    // A frame's own colour table takes precedence over the picture's.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map) return fail("no colour table");
    RGBA img;
    img.Width = g->SWidth, img.Height = g->SHeight;
    // Zero bytes are transparent, which is what shows wherever the frame does not reach.
    img.Pix.assign(size_t(img.Width * img.Height * 4), 0);
    std::vector<GifPixelType> line(size_t(d.Width));
    std::vector<int> rows;
    // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4, then 2,
    // 6, then 1, 3, 5, 7, 9.
    if (d.Interlace) {
      for (int start : {0, 4, 2, 1}) {
        int step = start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2;
        for (int y = start; y < d.Height; y += step) rows.push_back(y);
      }
    } else {
      for (int y = 0; y < d.Height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) return fail("bad pixels");
      uint8_t* out = img.Pix.data() + (size_t(d.Top + y) * size_t(img.Width) + size_t(d.Left)) * 4;
      for (int x = 0; x < d.Width; ++x, out += 4) {
        int v = line[size_t(x)];
        // A transparent pixel, or an index beyond the colour table, leaves the canvas as it was.
        if (v == transparent || v >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[v];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue, out[3] = 255;
      }
    }
    return img;
  }
}

// TIFF ----------------------------------------------------------------------------------------

struct tiffReader {
  // Serves both as the file that libtiff reads and as the place its errors go, so it has to
  // outlive the TIFF handle.
  std::string_view b;
  uint64_t at = 0;
  std::string message;
};

tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n) {
  auto* r = static_cast<tiffReader*>(h);
  // A seek may have gone past the end; checking that first keeps the subtraction below from
  // wrapping.
  if (n <= 0 || r->at >= r->b.size()) return 0;
  size_t k = std::min(size_t(n), size_t(r->b.size() - r->at));
  std::memcpy(out, r->b.data() + r->at, k);
  r->at += k;
  return tmsize_t(k);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  auto* r = static_cast<tiffReader*>(h);
  uint64_t base = whence == SEEK_CUR ? r->at : whence == SEEK_END ? r->b.size() : 0;
  // A negative offset arrives as a huge unsigned value, and the wrapping addition still moves back
  // by the right amount. The position is not limited here; tiffRead deals with that.
  r->at = base + off;
  return r->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<tiffReader*>(h)->b.size(); }
// 0 means that no mapping is available, so the library reads through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* r = static_cast<tiffReader*>(user);
  char buf[256];
  vsnprintf(buf, sizeof buf, fmt, ap);
  // The first error is kept, since later ones are often consequences of it. Returning 1 tells
  // libtiff that the message was handled, so nothing is printed.
  if (r->message.empty()) r->message = buf;
  return 1;
}
int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// No single allocation of the library may exceed what the largest accepted picture needs.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t(kMaxPixels) * 4;

base::Result<RGBA> tiff(std::string_view b) {
  tiffReader r{b};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxTiffAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, &r);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, &r);
  TIFF* t = TIFFClientOpenExt("picture", "rm", &r, tiffRead, tiffWrite, tiffSeek, tiffClose,
                              tiffSize, tiffMap, tiffUnmap, opts);
  // The open call has copied the settings into the handle, so the options can go whether it
  // succeeded or not.
  TIFFOpenOptionsFree(opts);
  if (!t) return base::Fail(broken("TIFF", r.message.empty() ? "bad header" : r.message));
  struct closer {
    TIFF* t;
    ~closer() { TIFFClose(t); }
  } close{t};
  // A missing tag leaves its 0 in place for CheckSize to judge.
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TRY(CheckSize(w, h));
  char why[1024] = {};
  // Asks whether the RGBA reader supports this layout, before the buffer is allocated.
  if (!TIFFRGBAImageOK(t, why)) return base::Fail(broken("TIFF", why));
  RGBA img;
  img.Width = w, img.Height = h;
  img.Pix.resize(size_t(w) * h * 4);
  // The orientation puts the top row first, as the other decoders do. The final 0 asks the library
  // to carry on after an error and read what it can.
  if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(img.Pix.data()),
                                 ORIENTATION_TOPLEFT, 0)) {
    return base::Fail(broken("TIFF", r.message.empty() ? "bad pixels" : r.message));
  }
  // The library gives R, G, B, A bytes with the alpha associated.
  img.Premultiplied = true;
  return img;
}

// WebP ----------------------------------------------------------------------------------------

base::Result<RGBA> webp(std::string_view b) {
  auto* data = reinterpret_cast<const uint8_t*>(b.data());
  int w = 0, h = 0;
  if (!WebPGetInfo(data, b.size(), &w, &h)) return base::Fail(broken("WebP", "bad header"));
  TRY(CheckSize(w, h));
  RGBA img;
  img.Width = w, img.Height = h;
  img.Pix.resize(size_t(w) * size_t(h) * 4);
  // The buffer's size and stride go along, so the library can refuse to write past the end. Its
  // alpha is not multiplied into the colours, hence no Premultiplied here.
  if (!WebPDecodeRGBAInto(data, b.size(), img.Pix.data(), img.Pix.size(), w * 4)) {
    return base::Fail(broken("WebP", "bad data"));
  }
  return img;
}

}  // namespace

base::Result<RGBA> decodeOther(Format f, std::string_view b) {
  switch (f) {
    case Format::JPEG:
      return jpeg(b);
    case Format::GIF:
      return gif(b);
    case Format::TIFF:
      return tiff(b);
    case Format::WebP:
      return webp(b);
    // Formats that this function does not handle, PNG and BMP among them, end up here.
    default:
      return base::Fail(base::NewError("image: not a picture in a known format"));
  }
}

}  // namespace vexo::image::detail
