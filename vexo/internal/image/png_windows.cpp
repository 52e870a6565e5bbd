/*
 * Implements the PNG codec, and the decoding of other formats, with the Windows Imaging Component.
 * encode writes through a memory stream and copies the result out; decode and decodeOther share
 * decodeWith, which reads the caller's bytes in place and converts the first frame to 32-bit
 * colour. WIC is used with BGRA pixels, so swapRB runs on the way in and on the way out. The com
 * holders and comScope release everything when a CHECK or TRY returns early.
 */
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "vexo/internal/image/image.h"

namespace vexo::image {

namespace {

// Holds one COM reference and releases it at the end of the scope. Copying is deleted because two
// holders would release the same reference twice. put hands out the raw slot without releasing
// what is in it, so use it on an empty holder only.
template <typename T>
struct com {
  T* p = nullptr;
  com() = default;
  com(const com&) = delete;
  com& operator=(const com&) = delete;
  ~com() {
    if (p) p->Release();
  }
  T** put() { return &p; }
  T* operator->() const { return p; }
};

// COM for the calling thread: joins whatever apartment the thread already has.
struct comScope {
  bool owned = false;
  comScope() {
    // On a thread already in a single-threaded apartment this fails with RPC_E_CHANGED_MODE. COM
    // is still usable there, and owned stays false so that the thread's own initialisation is not
    // undone.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    owned = SUCCEEDED(hr);  // S_FALSE too: balanced by CoUninitialize
  }
  ~comScope() {
    if (owned) CoUninitialize();
  }
};

base::Error fail(std::string_view what, HRESULT hr) {
  return base::Errorf("image: {}: error 0x{:08x}", what, static_cast<uint32_t>(hr));
}

// Returns from the enclosing function on failure, so it fits only functions returning a
// base::Result. The expression is evaluated once.
#define CHECK(what, expr)                            \
  do {                                               \
    HRESULT hr_ = (expr);                            \
    if (FAILED(hr_)) return base::Fail(fail(what, hr_)); \
  } while (0)

base::Result<> factory(com<IWICImagingFactory>& f) {
  CHECK("starting the imaging component",
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, reinterpret_cast<void**>(f.put())));
  return {};
}

// RGBA and BGRA differ by the order of red and blue.
void swapRB(std::vector<uint8_t>& pix) {
  for (size_t i = 0; i + 3 < pix.size(); i += 4) std::swap(pix[i], pix[i + 2]);
}

}  // namespace

namespace detail {

base::Result<std::string> encode(const RGBA& img) {
  // Declared before the com holders so that it is destroyed after them: interfaces must be
  // released before CoUninitialize.
  comScope scope;
  com<IWICImagingFactory> f;
  TRY(factory(f));
  com<IStream> stream;
  // TRUE lets the stream free its memory block on the last release, so the handle fetched below
  // must not be freed here.
  CHECK("making a memory stream", CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
  com<IWICBitmapEncoder> enc;
  CHECK("starting a PNG encoder", f->CreateEncoder(GUID_ContainerFormatPng, nullptr, enc.put()));
  CHECK("starting a PNG encoder", enc->Initialize(stream.p, WICBitmapEncoderNoCache));
  com<IWICBitmapFrameEncode> frame;
  com<IPropertyBag2> props;
  CHECK("encoding PNG", enc->CreateNewFrame(frame.put(), props.put()));
  CHECK("encoding PNG", frame->Initialize(props.p));
  CHECK("encoding PNG", frame->SetSize(static_cast<UINT>(img.Width), static_cast<UINT>(img.Height)));
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  CHECK("encoding PNG", frame->SetPixelFormat(&format));
  // SetPixelFormat may replace the format with the nearest one it supports. Writing BGRA rows
  // regardless would then garble the picture.
  if (!IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    return base::Fail(base::NewError("image: encoding PNG: the encoder refuses 32-bit colour"));
  }
  std::vector<uint8_t> bgra = img.Pix;
  swapRB(bgra);
  UINT stride = static_cast<UINT>(img.Width) * 4;
  CHECK("encoding PNG", frame->WritePixels(static_cast<UINT>(img.Height), stride,
                                           static_cast<UINT>(bgra.size()), bgra.data()));
  // The frame has to be committed before its encoder; the stream holds a complete PNG only after
  // both.
  CHECK("encoding PNG", frame->Commit());
  CHECK("encoding PNG", enc->Commit());
  // The length is taken from the stream because the memory block behind it can be larger than what
  // was written.
  STATSTG st{};
  CHECK("encoding PNG", stream->Stat(&st, STATFLAG_NONAME));
  HGLOBAL mem = nullptr;
  CHECK("encoding PNG", GetHGlobalFromStream(stream.p, &mem));
  const void* bytes = GlobalLock(mem);
  if (!bytes) return base::Fail(base::NewError("image: encoding PNG: cannot read the stream"));
  std::string out(static_cast<const char*>(bytes), static_cast<size_t>(st.cbSize.QuadPart));
  GlobalUnlock(mem);
  return out;
}

namespace {

// Decodes the first frame: with a container format, of that format only; without, of whatever
// format the bytes are.
base::Result<RGBA> decodeWith(std::string_view b, const GUID* container, std::string_view what) {
  std::string step = fmt::format("decoding {}", what);
  comScope scope;
  com<IWICImagingFactory> f;
  TRY(factory(f));
  com<IWICStream> stream;
  CHECK(step, f->CreateStream(stream.put()));
  // The stream refers to the caller's bytes without copying them, so b must stay alive until
  // decoding is finished.
  CHECK(step, stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(b.data())),
                                           static_cast<DWORD>(b.size())));
  com<IWICBitmapDecoder> dec;
  if (container) {
    CHECK(step, f->CreateDecoder(*container, nullptr, dec.put()));
    CHECK(step, dec->Initialize(stream.p, WICDecodeMetadataCacheOnDemand));
  } else {
    CHECK(step, f->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                           dec.put()));
  }
  com<IWICBitmapFrameDecode> frame;
  CHECK(step, dec->GetFrame(0, frame.put()));
  UINT w = 0, h = 0;
  CHECK(step, frame->GetSize(&w, &h));
  // Comes before the resize below, so the size stated by the file cannot decide the allocation
  // unchecked.
  TRY(CheckSize(w, h));
  com<IWICFormatConverter> conv;
  CHECK(step, f->CreateFormatConverter(conv.put()));
  // This target format has straight alpha, which is why Premultiplied keeps its default of false.
  CHECK(step, conv->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                               nullptr, 0, WICBitmapPaletteTypeCustom));
  RGBA img;
  img.Width = w;
  img.Height = h;
  img.Pix.resize(static_cast<size_t>(w) * h * 4);
  CHECK(step, conv->CopyPixels(nullptr, w * 4, static_cast<UINT>(img.Pix.size()), img.Pix.data()));
  swapRB(img.Pix);
  return img;
}

}  // namespace

base::Result<RGBA> decode(std::string_view png) { return decodeWith(png, &GUID_ContainerFormatPng, "PNG"); }

base::Result<RGBA> decodeOther(Format f, std::string_view b) {
  // The name appears only in error messages. With a null container WIC picks the decoder from the
  // bytes themselves.
  const char* what = f == Format::JPEG ? "JPEG" : f == Format::GIF ? "GIF" : f == Format::TIFF ? "TIFF" : "WebP";
  return decodeWith(b, nullptr, what);
}

}  // namespace detail

}  // namespace vexo::image
