// A stand-in for pdfium.dll exporting the 27 functions the engine binds, answering from a script.
// Built without FAKE_PDFIUM_COMPLETE it leaves out the last of them.
#include "vexo/pdf/testdata/fake_pdfium.h"

#include <cstring>

#ifdef _WIN32
#define EXPORT extern "C" __declspec(dllexport)
#else
// C linkage keeps the names unmangled, so they can be looked up by name.
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
// The one script and record behind all the functions: a test sets the answers and reads back the
// counters and arguments.
fakePdfium state;
// Only their addresses matter, as non-null handles; the values are never read.
int doc, page, textPage;
struct rectF {
  float left, top, right, bottom;
};
struct sizeF {
  float width, height;
};
// Each handle is the address of something of its kind; links and destinations by index.
fakeLinkAnnot* linkOf(void* l) { return static_cast<fakeLinkAnnot*>(l); }
}  // namespace

EXPORT fakePdfium* fakePdfiumState() { return &state; }

EXPORT void FPDF_InitLibrary() { state.inits++; }
// Ignores the bytes, and counts a load even when it is scripted to fail.
EXPORT void* FPDF_LoadMemDocument(const void*, int, const char*) {
  state.loads++;
  return state.loadFails ? nullptr : &doc;
}
EXPORT void FPDF_CloseDocument(void*) { state.docCloses++; }
EXPORT int FPDF_GetPageCount(void*) { return state.pageCount; }
EXPORT int FPDF_GetPageSizeByIndexF(void*, int i, sizeF* s) {
  // A scripted page index fails and leaves the size unwritten.
  if (i == state.sizeFails) return 0;
  *s = {state.width, state.height};
  return 1;
}
// Every page gets the same handle; loads and closes are counted apart so that a test can compare
// them.
EXPORT void* FPDF_LoadPage(void*, int) {
  state.pageLoads++;
  return &page;
}
EXPORT void FPDF_ClosePage(void*) { state.pageCloses++; }
EXPORT int FPDF_GetPageBoundingBox(void*, rectF* r) {
  *r = {state.boxLeft, state.boxTop, state.boxRight, state.boxBottom};
  return 1;
}
EXPORT int FPDFPage_GetRotation(void*) { return state.rotation; }
// The arguments are recorded even when creation fails. The caller's own buffer serves as the
// bitmap handle, so fills and renders write straight into it.
EXPORT void* FPDFBitmap_CreateEx(int w, int h, int format, void* first, int stride) {
  state.bitmapW = w;
  state.bitmapH = h;
  state.bitmapFormat = format;
  state.bitmapStride = stride;
  if (state.bitmapNull) return nullptr;
  return first;
}
EXPORT int FPDFBitmap_FillRect(void* bm, int, int, int w, int h, uint32_t color) {
  state.fillColor = color;
  auto* p = static_cast<unsigned char*>(bm);
  // Fills from the buffer's first pixel, whatever corner was asked for, using the stride recorded
  // at creation.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) std::memcpy(p + y * state.bitmapStride + x * 4, &color, 4);
  return 1;
}
// The pixels belong to the caller, so there is nothing to free.
EXPORT void FPDFBitmap_Destroy(void*) {}
// Draws each pixel as (page x, page y) in its red and green bytes, so that a test sees where the
// bitmap lies on the page.
EXPORT void FPDF_RenderPageBitmap(void* bm, void*, int x, int y, int w, int h, int rotate,
                                  int flags) {
  state.startX = x;
  state.startY = y;
  state.sizeX = w;
  state.sizeY = h;
  state.rotate = rotate;
  state.flags = flags;
  auto* p = static_cast<unsigned char*>(bm);
  for (int by = 0; by < state.bitmapH; by++)
    for (int bx = 0; bx < state.bitmapW; bx++) {
      unsigned char* q = p + by * state.bitmapStride + bx * 4;
      // The start is subtracted to get the page position: with x = -30, the first column stores
      // 30. Values wrap at 256.
      q[0] = static_cast<unsigned char>(bx - x);
      q[1] = static_cast<unsigned char>(by - y);
      q[2] = 7;
      q[3] = 255;
    }
}
EXPORT void* FPDFText_LoadPage(void*) { return state.textNull ? nullptr : &textPage; }
EXPORT void FPDFText_ClosePage(void*) {}
EXPORT int FPDFText_CountChars(void*) { return state.charCount; }
// The index is not checked, so it must lie within the scripted characters.
EXPORT unsigned int FPDFText_GetUnicode(void*, int i) { return state.chars[i].unit; }
EXPORT int FPDFText_IsGenerated(void*, int i) { return state.chars[i].generated; }
EXPORT int FPDFText_GetLooseCharBox(void*, int i, rectF* r) {
  const fakeChar& c = state.chars[i];
  *r = {c.left, c.top, c.right, c.bottom};
  // The box is written even when the script reports failure.
  return c.boxOK;
}
// The caller keeps the cursor; each success moves it on by one, and 0 ends the list.
EXPORT int FPDFLink_Enumerate(void*, int* pos, void** link) {
  if (*pos >= state.linkCount) return 0;
  *link = &state.links[(*pos)++];
  return 1;
}
EXPORT int FPDFLink_GetAnnotRect(void* l, rectF* r) {
  *r = {linkOf(l)->left, linkOf(l)->top, linkOf(l)->right, linkOf(l)->bottom};
  return linkOf(l)->rectOK;
}
// The link itself serves as its action and destination handle, so later calls find their answers
// through the same pointer.
EXPORT void* FPDFLink_GetAction(void* l) { return linkOf(l)->hasAction ? l : nullptr; }
EXPORT void* FPDFLink_GetDest(void*, void* l) {
  // A direct destination is offered only by a link without an action; -2 means it has none.
  return !linkOf(l)->hasAction && linkOf(l)->destPage != -2 ? l : nullptr;
}
EXPORT unsigned long FPDFAction_GetType(void* a) { return linkOf(a)->actionType; }
EXPORT unsigned long FPDFAction_GetURIPath(void*, void* a, void* buf, unsigned long len) {
  const fakeLinkAnnot* l = linkOf(a);
  // Copies only into a buffer that is large enough, but the needed length is returned either way,
  // so a caller can ask with null first.
  if (buf && len >= l->uriLength && l->uri) std::memcpy(buf, l->uri, l->uriLength);
  return l->uriLength;
}
EXPORT void* FPDFAction_GetDest(void*, void* a) { return linkOf(a)->destPage != -2 ? a : nullptr; }
#ifdef FAKE_PDFIUM_COMPLETE
EXPORT int FPDFDest_GetDestPageIndex(void*, void* d) { return linkOf(d)->destPage; }
#endif
