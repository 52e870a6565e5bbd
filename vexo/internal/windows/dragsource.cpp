// Drags of transfer data out of a content surface: the program's data object, its drop source,
// the preview through the shell's drag-image manager, and the outcome for the request.
#include <ole2.h>
#include <shlobj.h>

#include "vexo/internal/windows/ole.h"

namespace vexo::windows::detail {

namespace {

// Runs one outgoing drag from start to finish on the calling thread. startDataDrag wraps the
// request's data in a COM object, attaches a preview scaled to the window's DPI, and then blocks
// inside DoDragDrop. While that loop runs, OLE asks the DropSource whether to go on, and
// cancelDataDrag can reach the same object through the surface's dragSource pointer. When the loop
// returns, the HRESULT, the effect and the data object's own error are folded into one result,
// passed to Done before the references are dropped.
const GUID clsidDragImages = guid("4657278a-411b-11d2-839a-00c04fd918d0");
const GUID iidDragSourceHelper = guid("de5bf786-477a-11d2-839d-00c04fd918d0");

}  // namespace

HRESULT dragImage(Surface& s, IDataObject* d, const platform::DragRequest& req) {
  // Width * Height * 4 bytes must be present, as dragImagePixels indexes the preview without
  // checking its length. A 10 by 10 preview needs 400 bytes.
  if (req.Width <= 0 || req.Height <= 0 ||
      static_cast<int64_t>(req.Preview.size()) < req.Width * req.Height * 4)
    return E_INVALIDARG;
  void* p = nullptr;
  HRESULT hr = CoCreateInstance(clsidDragImages, nullptr, CLSCTX_INPROC_SERVER, iidDragSourceHelper, &p);
  if (failed(hr)) return hr;
  auto* helper = static_cast<IDragSourceHelper*>(p);
  DragImageSize size = dragImageSize(req.Width, req.Height, req.HotX, req.HotY, dpiOf(s.hwnd));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = static_cast<LONG>(size.W);
  // A negative height makes the bitmap top-down, so row 0 of the pixel vector lands at the top.
  // Rows of 32-bit pixels need no padding, which lets one memcpy fill it.
  bi.bmiHeader.biHeight = -static_cast<LONG>(size.H);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) {
    helper->Release();
    return E_OUTOFMEMORY;
  }
  std::vector<uint32_t> px = dragImagePixels(req, dpiOf(s.hwnd));
  memcpy(bits, px.data(), px.size() * 4);
  SHDRAGIMAGE img{};
  img.sizeDragImage = {static_cast<LONG>(size.W), static_cast<LONG>(size.H)};
  img.ptOffset = {static_cast<LONG>(size.HotX), static_cast<LONG>(size.HotY)};
  img.hbmpDragImage = bmp;
  img.crColorKey = CLR_NONE;
  // The manager owns the bitmap once it took it.
  hr = helper->InitializeFromBitmap(&img, d);
  // On failure the bitmap still belongs to this function, so it is deleted here and nowhere else.
  if (failed(hr)) DeleteObject(bmp);
  helper->Release();
  return hr;
}

namespace {

// The cursor in device-independent pixels of the monitor under it.
transfer::Point cursorPoint() {
  POINT p{};
  GetCursorPos(&p);
  uint32_t dpi = monitorDPI(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST));
  return {toDIP(p.x, dpi), toDIP(p.y, dpi)};
}

}  // namespace

// Scales by dpi / 96 and truncates: at 144 DPI a 101 by 33 preview becomes 151 by 49. Width and
// height stay at least 1, so a bitmap can be created even when scaling down reaches zero; the hot
// spot has no such floor.
DragImageSize dragImageSize(int64_t w, int64_t h, int64_t hotX, int64_t hotY, uint32_t dpi) {
  const double scale = dpi / 96.0;
  auto scaled = [&](int64_t v) { return static_cast<int64_t>(v * scale); };
  return {std::max<int64_t>(1, scaled(w)), std::max<int64_t>(1, scaled(h)), scaled(hotX),
          scaled(hotY)};
}

// Nearest-neighbour scaling that maps each output pixel back to a source pixel. At 144 DPI output
// rows 0, 1, 2, 3 read source rows 0, 0, 1, 2. The size must come from the same dragImageSize call
// as in dragImage, because the result is copied whole into that bitmap.
std::vector<uint32_t> dragImagePixels(const platform::DragRequest& req, uint32_t dpi) {
  DragImageSize size = dragImageSize(req.Width, req.Height, req.HotX, req.HotY, dpi);
  const double scale = dpi / 96.0;
  const auto* in = reinterpret_cast<const uint8_t*>(req.Preview.data());
  std::vector<uint32_t> out(static_cast<size_t>(size.W * size.H));
  for (int64_t r = 0; r < size.H; ++r) {
    int64_t sr = std::min(req.Height - 1, static_cast<int64_t>(r / scale));
    for (int64_t c = 0; c < size.W; ++c) {
      int64_t sc = std::min(req.Width - 1, static_cast<int64_t>(c / scale));
      memcpy(&out[r * size.W + c], in + (sr * req.Width + sc) * 4, 4);
    }
  }
  return out;
}

DropSource::DropSource() { countOleObject(+1); }
DropSource::~DropSource() { countOleObject(-1); }

HRESULT DropSource::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDropSource)) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IDropSource*>(this);
  return S_OK;
}

ULONG DropSource::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG DropSource::Release() {
  LONG n = --refs_;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// Cancelling is tested before the buttons, so a cancel wins even if the left button is already up.
// Otherwise releasing the left button means drop, whatever other keys are held.
HRESULT DropSource::QueryContinueDrag(BOOL escape, DWORD keys) {
  if (escape || canceled) {
    escaped = true;
    return DRAGDROP_S_CANCEL;
  }
  return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
}

void startDataDrag(Surface& s, platform::DragRequest req) {
  initOle();
  transfer::Result out;
  auto made = newTransferData(req.Data, req.Session, false);
  if (!made) {
    // Done still runs when the data object can't be built, so the requester gets an answer without
    // a drag having started.
    out.Err = made.error();
    if (req.Done) req.Done(out);
    return;
  }
  DataObject* d = *made;
  auto* src = new DropSource();
  // This plain pointer adds no reference. It is valid only until the Release below, which is why
  // it is cleared first.
  s.dragSource = src;
  // The preview is optional: if it can't be made, the drag goes on without it.
  if (!req.Preview.empty()) (void)dragImage(s, d, req);
  // DoDragDrop captures the mouse for its own loop, so any capture held by this thread is given up
  // first.
  ReleaseCapture();
  DWORD effect = DROPEFFECT_NONE;
  HRESULT hr = DoDragDrop(d, src, static_cast<DWORD>(req.Operations), &effect);
  out.Point = cursorPoint();
  if (hr == DRAGDROP_S_DROP) {
    // The mask keeps copy (1) and move (2) and discards other bits such as link (4), so an effect
    // of 5 is reported as 1.
    out.Operation = static_cast<transfer::Operation>(effect & 3);
  } else {
    out.Canceled = hr == DRAGDROP_S_CANCEL || hr == S_OK;
    out.Escaped = out.Canceled && src->escaped;
    if (failed(hr)) out.Err = hresultError("DoDragDrop", hr);
  }
  // An error recorded by the data object overrides whatever OLE reported, so a drop whose data
  // failed is not reported as a completed or canceled operation.
  if (d->err) {
    out.Operation = 0;
    out.Canceled = out.Escaped = false;
    out.Err = d->err;
  }
  if (req.Done) req.Done(out);
  s.dragSource = nullptr;
  src->Release();
  d->Release();
}

void cancelDataDrag(Surface& s) {
  if (!s.dragSource) return;
  // The flag must be set before the message is posted, since QueryContinueDrag reads it when the
  // loop wakes.
  s.dragSource->canceled = true;
  // A mouse message wakes the drag loop to ask the source again. The loop may hand it on to the
  // surface, so it says where the pointer and its buttons really are.
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(s.hwnd, &p);
  WPARAM keys = 0;
  // A negative GetKeyState value means the key is down.
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  PostMessageW(s.hwnd, WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
}

void Surface::CancelDataDrag() { cancelDataDrag(*this); }

void Surface::StartDataDrag(platform::DragRequest req) { startDataDrag(*this, std::move(req)); }

}  // namespace vexo::windows::detail
