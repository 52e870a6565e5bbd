// A second process for the clipboard and drag-and-drop tests: another program on the same
// desktop, written on plain Win32 and OLE. Each command is one run:
//   cliphelper get <out> <format>...   writes "<format> <hex bytes>" lines of what it reads
//                                      through OleGetClipboard ("-" for an unavailable format)
//   cliphelper put <format> <hex>...   places the bytes with SetClipboardData
//   cliphelper putflush <format> <hex>...  places them through an OLE data object and
//                                      OleFlushClipboard, then exits
//   cliphelper hold <ready> <ms>       keeps the clipboard open for ms milliseconds, writing
//                                      the ready file once it has it
//   cliphelper drag <out> <x> <y> <format> <hex>...
//                                      shows a window at (x, y); a left-button press there
//                                      starts DoDragDrop of the bytes (copy, move and link
//                                      allowed), whose result and effect go to the out file
//   cliphelper target <out> <x> <y> <accept|refuse> <format>...
//                                      shows a window at (x, y), titled "ready" once it is a
//                                      drop target answering copy (or nothing); at the drop
//                                      it writes the formats as get does, then "effect <n>"
// A format is a number (a standard id) or a name that is registered.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

UINT formatOf(const char* s) {
  char* end = nullptr;
  unsigned long n = strtoul(s, &end, 10);
  if (end && *end == 0 && end != s) return static_cast<UINT>(n);
  int len = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), len);
  return RegisterClipboardFormatW(w.c_str());
}

std::string unhex(const char* s) {
  std::string out;
  for (size_t i = 0; s[i] && s[i + 1]; i += 2) {
    char b[3] = {s[i], s[i + 1], 0};
    out.push_back(static_cast<char>(strtoul(b, nullptr, 16)));
  }
  return out;
}

HGLOBAL global(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (!h) return nullptr;
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

bool openClipboard() {
  for (int i = 0; i < 500; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(10);
  }
  return false;
}

// A data object holding fixed global blocks, for OleSetClipboard.
class Fixed final : public IDataObject {
 public:
  std::vector<std::pair<UINT, std::string>> reps;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDataObject)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    for (auto& [id, b] : reps) {
      if (id != f->cfFormat || !(f->tymed & TYMED_HGLOBAL)) continue;
      m->tymed = TYMED_HGLOBAL;
      m->hGlobal = global(b);
      m->pUnkForRelease = nullptr;
      return S_OK;
    }
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    for (auto& [id, b] : reps)
      if (id == f->cfFormat) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) override {
    if (dir != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> fs;
    for (auto& [id, b] : reps) fs.push_back({static_cast<CLIPFORMAT>(id), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(fs.size()), fs.data(), out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  ULONG refs = 1;
};

// One "<format> <hex bytes>" line, "-" for a format the data object does not give.
void writeFormat(FILE* out, IDataObject* d, const char* name) {
  FORMATETC f{static_cast<CLIPFORMAT>(formatOf(name)), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  fprintf(out, "%s ", name);
  if (FAILED(d->GetData(&f, &m)) || m.tymed != TYMED_HGLOBAL) {
    fprintf(out, "-\n");
    return;
  }
  const unsigned char* p = static_cast<const unsigned char*>(GlobalLock(m.hGlobal));
  SIZE_T n = GlobalSize(m.hGlobal);
  for (SIZE_T k = 0; p && k < n; ++k) fprintf(out, "%02x", p[k]);
  fprintf(out, "\n");
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
}

int get(int argc, char** argv) {
  FILE* out = fopen(argv[2], "wb");
  if (!out) return 2;
  IDataObject* d = nullptr;
  HRESULT hr = E_FAIL;
  for (int i = 0; i < 500 && FAILED(hr); ++i) {
    hr = OleGetClipboard(&d);
    if (FAILED(hr)) Sleep(10);
  }
  if (FAILED(hr)) {
    // Says why, for a driver that finds the clipboard unreadable now and then.
    fprintf(out, "OleGetClipboard %08lx\n", static_cast<unsigned long>(hr));
    fclose(out);
    return 3;
  }
  for (int i = 3; i < argc; ++i) {
    writeFormat(out, d, argv[i]);
    fflush(out);  // a look that hangs in a later format still shows the earlier ones
  }
  d->Release();
  fclose(out);
  return 0;
}

int put(int argc, char** argv) {
  if (!openClipboard()) return 3;
  EmptyClipboard();
  for (int i = 2; i + 1 < argc; i += 2) SetClipboardData(formatOf(argv[i]), global(unhex(argv[i + 1])));
  CloseClipboard();
  return 0;
}

int putFlush(int argc, char** argv) {
  auto* d = new Fixed();
  for (int i = 2; i + 1 < argc; i += 2) d->reps.push_back({formatOf(argv[i]), unhex(argv[i + 1])});
  HRESULT hr = E_FAIL;
  for (int i = 0; i < 500 && hr != S_OK; ++i) {
    hr = OleSetClipboard(d);
    if (hr != S_OK) Sleep(10);
  }
  d->Release();
  if (hr != S_OK) return 3;
  return SUCCEEDED(OleFlushClipboard()) ? 0 : 4;
}

int hold(char** argv) {
  if (!openClipboard()) return 3;
  FILE* ready = fopen(argv[2], "wb");
  if (ready) fclose(ready);
  Sleep(static_cast<DWORD>(atoi(argv[3])));
  CloseClipboard();
  return 0;
}

}  // namespace

// The left button alone drives the drag; Escape cancels.
class Source final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDropSource)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
  ULONG refs = 1;
};

Fixed* dragged = nullptr;
const char* dragOut = nullptr;

LRESULT CALLBACK dragProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN && dragged) {
    Source src;
    DWORD effect = 0;
    HRESULT hr = DoDragDrop(dragged, &src, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
    if (FILE* out = fopen(dragOut, "wb")) {
      fprintf(out, "%08lx %lu\n", static_cast<unsigned long>(hr), static_cast<unsigned long>(effect));
      fclose(out);
    }
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

int drag(int argc, char** argv) {
  dragOut = argv[2];
  dragged = new Fixed();
  for (int i = 5; i + 1 < argc; i += 2) dragged->reps.push_back({formatOf(argv[i]), unhex(argv[i + 1])});
  WNDCLASSW wc{};
  wc.lpfnWndProc = dragProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ClipHelperDrag";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"ClipHelperDrag", L"drag", WS_POPUP | WS_VISIBLE,
                           atoi(argv[3]), atoi(argv[4]), 60, 60, nullptr, nullptr, wc.hInstance, nullptr);
  if (!w) return 3;
  MSG m;
  // Gives up after a minute without a press, so that a failed test leaves nothing behind.
  SetTimer(w, 1, 60000, nullptr);
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  dragged->Release();
  return 0;
}

class Target final : public IDropTarget {
 public:
  bool accept = true;
  std::vector<const char*> formats;
  const char* out = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** o) override {
    *o = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDropTarget)) return E_NOINTERFACE;
    AddRef();
    *o = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* d, DWORD, POINTL, DWORD* effect) override {
    *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (FILE* f = fopen(out, "wb")) {
      for (const char* name : formats) writeFormat(f, d, name);
      fprintf(f, "effect %lu\n", static_cast<unsigned long>(*effect));
      fclose(f);
    }
    // No quitting here: the answer still has to reach the source, which ends this program.
    return S_OK;
  }
  ULONG refs = 1;
};

int target(int argc, char** argv) {
  Target t;
  t.out = argv[2];
  t.accept = std::string(argv[5]) == "accept";
  for (int i = 6; i < argc; ++i) t.formats.push_back(argv[i]);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ClipHelperTarget";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"ClipHelperTarget", L"target", WS_POPUP | WS_VISIBLE,
                           atoi(argv[3]), atoi(argv[4]), 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  if (!w || FAILED(RegisterDragDrop(w, &t))) return 3;
  // The window shows before its target is registered: drags wait for the title.
  SetWindowTextW(w, L"ready");
  SetTimer(w, 1, 60000, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  RevokeDragDrop(w);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  OleInitialize(nullptr);
  std::string cmd = argv[1];
  int r = 1;
  if (cmd == "get" && argc >= 3) r = get(argc, argv);
  else if (cmd == "put") r = put(argc, argv);
  else if (cmd == "putflush") r = putFlush(argc, argv);
  else if (cmd == "hold" && argc == 4) r = hold(argv);
  else if (cmd == "drag" && argc >= 5) r = drag(argc, argv);
  else if (cmd == "target" && argc >= 6) r = target(argc, argv);
  OleUninitialize();
  return r;
}
