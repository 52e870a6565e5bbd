// File dialogs (the system's common item dialogs) and message boxes (the task
// dialog, or the plain message box where comctl32 has none).
#include "vexo/internal/windows/internal.h"

#include <commctrl.h>

#include <algorithm>
#include <mutex>

#include "vexo/internal/platform/errors.h"

namespace vexo::windows::detail {

namespace {

// One reference to a COM object, released when it goes.
template <typename T> class Com {
public:
  Com() = default;
  // A copy would release the same single reference twice.
  Com(const Com &) = delete;
  Com &operator=(const Com &) = delete;
  ~Com() {
    if (p_)
      p_->Release();
  }
  T *operator->() const { return p_; }
  T *get() const { return p_; }
  // Does not release a pointer already held, so it is meant for an empty Com, as every use here
  // passes.
  T **out() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T *p_ = nullptr;
};

// An item with no place in the file system, such as the Computer folder, makes the call fail and
// yields an empty string; both callers turn that into an error.
std::string itemPath(IShellItem *item) {
  wchar_t *path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)))
    return {};
  return takeWstr(path);
}

}  // namespace

base::Result<bool> dialogShown(HRESULT hr) {
  // Must come before the FAILED test: the cancellation code is itself a failing HRESULT, and would
  // be reported as an error.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return false;
  if (FAILED(hr)) return base::Fail(hresultError("IFileDialog.Show", hr));
  return true;
}

// All or nothing: the first item that cannot be read discards the paths gathered so far. The order
// is that of the array.
base::Result<std::vector<std::string>> chosenPaths(IShellItemArray *items) {
  DWORD n = 0;
  if (HRESULT hr = items->GetCount(&n); FAILED(hr)) {
    return base::Fail(hresultError("IShellItemArray.GetCount", hr));
  }
  std::vector<std::string> paths;
  for (DWORD i = 0; i < n; ++i) {
    // Declared inside the loop so that each item is released before the next is fetched.
    Com<IShellItem> item;
    // A success code other than S_OK, or a null item, still counts as failure. It is reported as
    // E_FAIL because hr itself would then describe no error.
    if (HRESULT hr = items->GetItemAt(i, item.out()); hr != S_OK || !item) {
      return base::Fail(hresultError("IShellItemArray.GetItemAt", FAILED(hr) ? hr : E_FAIL));
    }
    std::string p = itemPath(item.get());
    // Quietly leaving it out would act on fewer files than the user chose.
    if (p.empty()) return base::Fail(base::NewError("vexo: a chosen item has no path on disk"));
    paths.push_back(std::move(p));
  }
  return paths;
}

namespace {

bool isDirectory(const std::string &path) {
  DWORD a = GetFileAttributesW(u16(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path would
  // pass for a directory without the first test.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Holds references to the caller's strings and filters, so it must not outlive them; both callers
// build it inside the call to setupFileDialog.
struct FileDialogSetup {
  FILEOPENDIALOGOPTIONS bits = 0;
  const std::string &title;
  const std::string &buttonLabel;
  const std::string &nameLabel;
  const std::string &defaultPath;
  const std::vector<platform::FileFilter> &filters;
};

// Failures here are ignored: the dialog shows with what was applied.
void setupFileDialog(IFileDialog *d, const FileDialogSetup &s) {
  FILEOPENDIALOGOPTIONS current = 0;
  // SetOptions replaces the whole set, so the dialog's own defaults are read first and kept.
  if (SUCCEEDED(d->GetOptions(&current)))
    d->SetOptions(current | s.bits);
  if (!s.title.empty())
    d->SetTitle(u16(s.title).c_str());
  if (!s.buttonLabel.empty()) {
    // Edits a copy, as s refers to the caller's string. "_Export" becomes "Export".
    std::string label = s.buttonLabel;
    std::erase(label, '_'); // mnemonic marks of the toolkit's labels
    d->SetOkButtonLabel(u16(label).c_str());
  }
  if (!s.nameLabel.empty())
    d->SetFileNameLabel(u16(s.nameLabel).c_str());
  if (!s.defaultPath.empty()) {
    // Either half can be empty: a directory gives only a folder, a bare file name only a name.
    // Each is applied on its own, so the name is still proposed when the folder cannot be
    // resolved.
    StartPlace at = startPlace(s.defaultPath);
    using fn = HRESULT(WINAPI *)(PCWSTR, IBindCtx *, REFIID, void **);
    auto make = bind<fn>(L"shell32.dll", "SHCreateItemFromParsingName");
    Com<IShellItem> folder;
    if (make && !at.folder.empty() &&
        SUCCEEDED(make(u16(at.folder).c_str(), nullptr, IID_IShellItem,
                       reinterpret_cast<void **>(folder.out())))) {
      // SetFolder, unlike SetDefaultFolder, takes precedence over the folder the user last
      // visited.
      d->SetFolder(folder.get());
    }
    if (!at.name.empty())
      d->SetFileName(u16(at.name).c_str());
  }
  std::vector<std::wstring> texts;
  // Two strings per filter at most, so no push_back reallocates. Growth would move the strings,
  // and a short one can keep its characters inside the object, which would leave its spec pointing
  // at freed memory.
  texts.reserve(s.filters.size() * 2); // the specs point into it
  std::vector<COMDLG_FILTERSPEC> specs;
  for (const auto &f : s.filters) {
    std::wstring patterns = filterPatterns(f);
    // A filter without patterns is dropped, so positions in the dialog's type list can differ from
    // those in s.filters: of Text, None and Pictures with None empty, Pictures comes second.
    if (patterns.empty())
      continue;
    texts.push_back(u16(f.Name));
    const wchar_t *name = texts.back().c_str();
    texts.push_back(std::move(patterns));
    specs.push_back({name, texts.back().c_str()});
  }
  if (!specs.empty())
    d->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
}

// The interface asked for follows from T, so cls must be a class that implements it. COM has to be
// initialised on the thread beforehand. On failure d is left null, so its destructor releases
// nothing.
template <typename T> bool createFileDialog(REFCLSID cls, Com<T> &d) {
  if (SUCCEEDED(CoCreateInstance(cls, nullptr, CLSCTX_INPROC_SERVER,
                                 __uuidof(T),
                                 reinterpret_cast<void **>(d.out())))) {
    return true;
  }
  *d.out() = nullptr;
  return false;
}

using TaskDialogFn = HRESULT(WINAPI *)(const TASKDIALOGCONFIG *, int *, int *,
                                       BOOL *);

// Looks the function up once per process; a null result is remembered too and sends messageBox to
// the plain box.
TaskDialogFn taskDialog() {
  static std::once_flag once;
  static TaskDialogFn fn = nullptr;
  std::call_once(once, [] {
    fn = reinterpret_cast<TaskDialogFn>(commonControl("TaskDialogIndirect"));
  });
  // Read on every call, outside the cached lookup, so a change of the hook takes effect at the
  // next box.
  return hooks().NoTaskDialog ? nullptr : fn;
}

PCWSTR taskIcon(const platform::MessageBoxType &t) {
  using T = platform::MessageBoxType;
  if (t == T::Info || t == T::Question)
    return TD_INFORMATION_ICON;
  if (t == T::Error)
    return TD_ERROR_ICON;
  if (t == T::Warning)
    return TD_WARNING_ICON;
  return nullptr;
}

// Label i gets the id 100 + i, well above system ids such as IDOK (1) and IDCANCEL (2), so the id
// that comes back tells a label from a dismissal.
constexpr int firstButton = 100;

// The plain box's buttons, in the order of the labels, for each count of labels it can hold.
std::vector<int> plainButtons(size_t labels) {
  // These sets must agree with the styles in legacyBoxStyle and the answers in legacyResponse;
  // change the three together.
  if (labels == 2)
    return {IDOK, IDCANCEL};
  if (labels == 3)
    return {IDYES, IDNO, IDCANCEL};
  return {IDOK};
}

// Gives the plain box being opened on this thread the caller's button labels, widening the
// buttons (and the box) where a label needs more room than the system's words did.
class PlainBoxLabels {
public:
  // Create it on the thread that calls MessageBoxW, right before the call, and keep it until the
  // call returns: it relabels the first dialog activated meanwhile.
  explicit PlainBoxLabels(const std::vector<std::string> &labels) {
    std::vector<int> ids = plainButtons(labels.size());
    // Stops at the shorter list: four labels give the single id IDOK, so only the first label is
    // paired.
    for (size_t i = 0; i < ids.size() && i < labels.size(); ++i)
      texts_.emplace_back(ids[i], u16(labels[i]));
    outer_ = current();  // a box opened from another box's loop
    current() = this;
    // The hook covers this thread only. Should it fail, the box still opens, with the system's
    // words on its buttons.
    hook_ = SetWindowsHookExW(WH_CBT, proc, nullptr, GetCurrentThreadId());
  }
  ~PlainBoxLabels() {
    if (hook_)
      UnhookWindowsHookEx(hook_);
    current() = outer_;
  }
  PlainBoxLabels(const PlainBoxLabels &) = delete;
  PlainBoxLabels &operator=(const PlainBoxLabels &) = delete;

private:
  // A hook procedure receives no context argument, so this per-thread pointer is how proc finds
  // its object. Nested objects restore it in reverse order.
  static PlainBoxLabels *&current() {
    thread_local PlainBoxLabels *p = nullptr;
    return p;
  }
  static LRESULT CALLBACK proc(int code, WPARAM wp, LPARAM lp) {
    PlainBoxLabels *self = current();
    HWND h = reinterpret_cast<HWND>(wp);
    wchar_t cls[16] = {};
    // The code is tested before h is used, since wp is a window handle only for certain codes. By
    // activation the box's buttons exist; "#32770" is the system's dialog class.
    if (self && !self->done_ && code == HCBT_ACTIVATE && GetClassNameW(h, cls, 16) &&
        std::wstring_view(cls) == L"#32770") {
      // Set before apply, so that a later activation, or one caused by apply itself, does not lay
      // the box out again.
      self->done_ = true;
      self->apply(h);
    }
    // The event is passed on in every case: other hooks on the thread need it, and a nonzero
    // result of our own would block the activation.
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  // Sets and measures all the labels first, then moves things only if the widest does not fit. All
  // buttons get one common width.
  void apply(HWND d) {
    std::vector<HWND> buttons;
    int need = 0;
    HDC dc = GetDC(d);
    for (const auto &[id, text] : texts_) {
      HWND b = GetDlgItem(d, id);
      if (!b)
        continue;
      SetWindowTextW(b, text.c_str());
      // A fresh device context has the system font selected, so the button's own font is needed
      // for a true width. The old font goes back before the context is released.
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(b, WM_GETFONT, 0, 0)));
      SIZE sz{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
      SelectObject(dc, old);
      need = std::max<int>(need, sz.cx);
      buttons.push_back(b);
    }
    ReleaseDC(d, dc);
    if (buttons.empty())
      return;
    auto rectOf = [&](HWND b) {
      RECT r;
      GetWindowRect(b, &r);
      // Screen to client coordinates, which SetWindowPos expects for a child window; the RECT is
      // passed as two points.
      MapWindowPoints(nullptr, d, reinterpret_cast<POINT *>(&r), 2);
      return r;
    };
    // The layout below walks from left to right, so the buttons keep the order the system placed
    // them in.
    std::sort(buttons.begin(), buttons.end(),
              [&](HWND a, HWND b) { return rectOf(a).left < rectOf(b).left; });
    RECT first = rectOf(buttons.front()), last = rectOf(buttons.back());
    // Scaled by the box's resolution: 24 at 96 dpi, 36 at 144 dpi.
    need += MulDiv(24, static_cast<int>(dpiOf(d)), 96);  // the button's own margins
    const int width = first.right - first.left;
    if (need <= width)
      return;
    const int n = static_cast<int>(buttons.size());
    const int gap = n > 1 ? rectOf(buttons[1]).left - first.right : 0;
    RECT client;
    GetClientRect(d, &client);
    const int margin = std::max<int>(0, std::min<int>(first.left, client.right - last.right));
    // With 3 buttons, need 120, gap 8, margin 10 and a client width of 300: row = 360 + 16 = 376
    // and wide = 396. The box grows by 96 and moves left by 48 to stay centred; the buttons start
    // at 10, 138 and 266.
    const int row = n * need + (n - 1) * gap;
    const int wide = std::max<int>(client.right, row + 2 * margin);
    if (wide > client.right) {
      RECT w;
      GetWindowRect(d, &w);
      SetWindowPos(d, nullptr, w.left - (wide - client.right) / 2, w.top,
                   w.right - w.left + (wide - client.right), w.bottom - w.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    int x = (wide - row) / 2;
    for (HWND b : buttons) {
      RECT r = rectOf(b);
      SetWindowPos(b, nullptr, x, r.top, need, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      x += need + gap;
    }
  }

  std::vector<std::pair<int, std::wstring>> texts_;
  PlainBoxLabels *outer_ = nullptr;
  HHOOK hook_ = nullptr;
  bool done_ = false;
};

} // namespace

// {"pdf", ".png"} gives "*.pdf;*.png", and "*" gives "*.*". No extensions give an empty string,
// which makes setupFileDialog skip the filter.
std::wstring filterPatterns(const platform::FileFilter &f) {
  std::wstring out;
  for (const auto &e : f.Extensions) {
    if (!out.empty())
      out += L';';
    if (e == "*") {
      out += L"*.*";
      continue;
    }
    std::wstring ext = u16(e);
    // Removes one leading dot only: "..x" becomes "*..x".
    if (!ext.empty() && ext[0] == L'.')
      ext.erase(0, 1);
    out += L"*." + ext;
  }
  return out;
}

StartPlace startPlace(const std::string &given) {
  // The shell parses no forward slashes: the dialog would start somewhere else.
  std::string path = given;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Asked of the disk first, because the text alone cannot tell a folder from a file name.
  // Otherwise the last part is the name, whether or not it exists: "C:/a/b/report.pdf" gives
  // "C:\a\b" and "report.pdf".
  if (isDirectory(path))
    return {path, {}};
  size_t cut = path.find_last_of('\\');
  if (cut == std::string::npos)
    return {{}, path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

UINT legacyBoxStyle(const platform::MessageBoxOptions &o, size_t labels) {
  using T = platform::MessageBoxType;
  UINT style = labels == 2 ? MB_OKCANCEL : labels == 3 ? MB_YESNOCANCEL : MB_OK;
  if (o.Type == T::Info || o.Type == T::Question)
    style |= MB_ICONINFORMATION;
  if (o.Type == T::Error)
    style |= MB_ICONERROR;
  if (o.Type == T::Warning)
    style |= MB_ICONWARNING;
  return style;
}

int64_t legacyResponse(int answer, size_t labels, int64_t cancel) {
  switch (answer) {
  case IDOK:
  case IDYES:
    return 0;
  case IDNO:
    return 1;
  case IDCANCEL:
    // Cancel stands for the last label: 1 of two, 2 of three. A box with OK alone has no such
    // label, so the caller's cancel index is given.
    return labels >= 2 ? static_cast<int64_t>(labels) - 1 : cancel;
  // Also covers 0, which MessageBoxW returns when it could not show the box.
  default:
    return cancel;
  }
}

// Blocks in a modal loop until the box is answered, so other messages of this thread are handled
// meanwhile.
platform::MessageBoxResult
Backend::messageBox(HWND owner, const platform::MessageBoxOptions &o) {
  std::vector<std::string> labels = o.Buttons;
  if (labels.empty())
    labels = {"OK"};
  TaskDialogFn show = taskDialog();
  // Wine's task dialog ignores Escape when it shows only the caller's buttons: a plain box of
  // the same texts and buttons where it can hold them (its check box is lost).
  if (!show || (wineSystem() && labels.size() <= 3)) {
    // The plain box has a single text, so the detail follows the message after a blank line.
    std::string text = o.Message;
    if (!o.Detail.empty())
      text += "\n\n" + o.Detail;
    UINT style = legacyBoxStyle(o, labels.size());
    // Any other DefaultID, or 2 with fewer than three labels, leaves the first button as the
    // default.
    if (labels.size() <= 3 && o.DefaultID == 1)
      style |= MB_DEFBUTTON2;
    else if (labels.size() == 3 && o.DefaultID == 2)
      style |= MB_DEFBUTTON3;
    std::wstring title = u16(o.Title.empty() ? name_ : o.Title);
    // Must stay alive across MessageBoxW; its destructor takes the hook away.
    PlainBoxLabels own(labels);
    int answer = MessageBoxW(owner, u16(text).c_str(), title.c_str(), style);
    return {.Response = legacyResponse(answer, labels.size(), o.CancelID)};
  }
  std::vector<std::wstring> wide;
  for (const auto &l : labels)
    wide.push_back(u16(l));
  std::vector<TASKDIALOG_BUTTON> buttons;
  // A separate loop, because the pointers are valid only once wide has stopped growing.
  for (size_t i = 0; i < wide.size(); ++i)
    buttons.push_back({firstButton + static_cast<int>(i), wide[i].c_str()});
  // The config stores bare pointers, so these strings, wide and buttons must all live until show
  // returns.
  std::wstring title = u16(o.Title.empty() ? name_ : o.Title);
  std::wstring main = u16(o.Message), detail = u16(o.Detail),
               check = u16(o.CheckboxLabel);

  TASKDIALOGCONFIG c{};
  c.cbSize = sizeof c;
  c.hwndParent = owner;
  c.hInstance = GetModuleHandleW(nullptr);
  // Cancellation has to be allowed explicitly, as none of the caller's buttons has the id
  // IDCANCEL; without it Escape and the close box would do nothing.
  c.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
  if (owner)
    c.dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW;
  if (o.CheckboxChecked)
    c.dwFlags |= TDF_VERIFICATION_FLAG_CHECKED;
  c.pszWindowTitle = title.c_str();
  c.pszMainIcon = taskIcon(o.Type);
  c.pszMainInstruction = main.c_str();
  c.pszContent = o.Detail.empty() ? nullptr : detail.c_str();
  c.cButtons = static_cast<UINT>(buttons.size());
  c.pButtons = buttons.data();
  c.nDefaultButton = firstButton + static_cast<int>(o.DefaultID);
  c.pszVerificationText = o.CheckboxLabel.empty() ? nullptr : check.c_str();

  int pressed = 0, radio = 0;
  BOOL checked = FALSE;
  HRESULT hr = show(&c, &pressed, &radio, &checked);
  // Starts from the cancel index, which stands if show fails or the box is dismissed. Only an id
  // in the range of the labels replaces it: with three labels, 100 to 102 become 0 to 2.
  platform::MessageBoxResult r{.Response = o.CancelID,
                               .CheckboxChecked = checked != FALSE};
  if (SUCCEEDED(hr) && pressed >= firstButton &&
      pressed < firstButton + static_cast<int>(labels.size())) {
    r.Response = pressed - firstButton;
  }
  return r;
}

// Null, and so a dialog without owner, for no window, one of another type, a closed one, or one
// the back end no longer lists.
HWND DialogService::ownerOf(
    const std::shared_ptr<platform::Window> &owner) const {
  auto w = std::dynamic_pointer_cast<Window>(owner);
  if (!w || w->closed() || !b_.windows.count(w->hwnd))
    return nullptr;
  return w->hwnd;
}

void DialogService::ShowMessageBox(
    std::shared_ptr<platform::Window> owner,
    const platform::MessageBoxOptions &options,
    std::function<void(base::Result<platform::MessageBoxResult>)> done) {
  done(b_.messageBox(ownerOf(owner), options));
}

// Calls done exactly once on every path, before returning. Show blocks until the user has
// answered.
void DialogService::ShowOpenDialog(
    std::shared_ptr<platform::Window> owner,
    const platform::OpenDialogOptions &o,
    std::function<void(base::Result<std::vector<std::string>>)> done) {
  Com<IFileOpenDialog> d;
  if (!createFileDialog(CLSID_FileOpenDialog, d))
    return done(base::Fail(platform::ErrUnsupported()));
  FILEOPENDIALOGOPTIONS bits = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  // The two modes exclude each other: either folders are picked, or files that must already exist.
  bits |= o.OpenDirectories ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  if (o.Multiple)
    bits |= FOS_ALLOWMULTISELECT;
  if (o.ShowHiddenFiles)
    bits |= FOS_FORCESHOWHIDDEN;
  std::string none;
  setupFileDialog(
      d.get(), {bits, o.Title, o.ButtonLabel, none, o.DefaultPath, o.Filters});
  auto chosen = dialogShown(d->Show(ownerOf(owner)));
  if (!chosen) return done(base::Fail(chosen.error()));
  // Cancelling is a success with an empty list, not an error.
  if (!*chosen) return done(std::vector<std::string>{});
  Com<IShellItemArray> items;
  // Valid only after Show has succeeded. GetResults serves single and multiple choice alike.
  if (HRESULT hr = d->GetResults(items.out()); FAILED(hr) || !items) {
    return done(base::Fail(hresultError("IFileOpenDialog.GetResults", FAILED(hr) ? hr : E_FAIL)));
  }
  done(chosenPaths(items.get()));
}

void DialogService::ShowSaveDialog(
    std::shared_ptr<platform::Window> owner,
    const platform::SaveDialogOptions &o,
    std::function<void(base::Result<std::string>)> done) {
  Com<IFileSaveDialog> d;
  if (!createFileDialog(CLSID_FileSaveDialog, d))
    return done(base::Fail(platform::ErrUnsupported()));
  // The dialog itself asks before an existing file is chosen; nothing is written here, only the
  // path is handed back.
  FILEOPENDIALOGOPTIONS bits =
      FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  if (o.ShowHiddenFiles)
    bits |= FOS_FORCESHOWHIDDEN;
  setupFileDialog(d.get(), {bits, o.Title, o.ButtonLabel, o.NameFieldLabel,
                            o.DefaultPath, o.Filters});
  auto chosen = dialogShown(d->Show(ownerOf(owner)));
  if (!chosen) return done(base::Fail(chosen.error()));
  if (!*chosen) return done(std::string());
  Com<IShellItem> item;
  if (HRESULT hr = d->GetResult(item.out()); FAILED(hr) || !item) {
    return done(base::Fail(hresultError("IFileSaveDialog.GetResult", FAILED(hr) ? hr : E_FAIL)));
  }
  std::string path = itemPath(item.get());
  // An empty string already means cancelled to the caller, so a missing path has to be an error.
  if (path.empty()) return done(base::Fail(base::NewError("vexo: the chosen item has no path on disk")));
  done(std::move(path));
}

} // namespace vexo::windows::detail
