#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/tool_test.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace vexo::windows::detail {
namespace {

// Answers every dialog box the thread activates while it lives, so that a modal
// call returns.
class Answer {
public:
  explicit Answer(std::function<void(HWND)> fn) {
    fn_ = std::move(fn);
    hook_ = SetWindowsHookExW(WH_CBT, proc, nullptr, GetCurrentThreadId());
  }
  ~Answer() {
    UnhookWindowsHookEx(hook_);
    fn_ = nullptr;
  }
  static inline std::vector<HWND> seen;

private:
  static LRESULT CALLBACK proc(int code, WPARAM w, LPARAM l) {
    HWND h = reinterpret_cast<HWND>(w);
    wchar_t cls[16] = {};
    if (code == HCBT_ACTIVATE && GetClassNameW(h, cls, 16) &&
        std::wstring(cls) == L"#32770" &&
        std::find(seen.begin(), seen.end(), h) == seen.end()) {
      seen.push_back(h);
      fn_(h);
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  static inline std::function<void(HWND)> fn_;
  HHOOK hook_;
};

std::wstring dialogClassOf(HWND h) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  return cls;
}

std::string text(HWND h) {
  wchar_t buf[256] = {};
  GetWindowTextW(h, buf, 256);
  return wstr(buf);
}

// The push buttons of a box, by their text, and its check box.
struct Controls {
  std::vector<std::string> buttons;
  HWND check = nullptr;
};
Controls controlsOf(HWND dlg) {
  Controls c;
  EnumChildWindows(
      dlg,
      [](HWND h, LPARAM p) -> BOOL {
        auto &c = *reinterpret_cast<Controls *>(p);
        wchar_t cls[32] = {};
        GetClassNameW(h, cls, 32);
        if (_wcsicmp(cls, L"Button") != 0)
          return TRUE;
        LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
          c.check = h;
        } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
          if (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE)
            c.buttons.push_back(text(h));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&c));
  return c;
}

void press(HWND dlg, int id) {
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}
// The close box.
void dismiss(HWND dlg) { PostMessageW(dlg, WM_CLOSE, 0, 0); }

std::string tempDir(const std::string &leaf) {
  wchar_t buf[MAX_PATH];
  GetTempPathW(MAX_PATH, buf);
  std::string dir = wstr(buf) + leaf;
  CreateDirectoryW(u16(dir).c_str(), nullptr);
  return dir;
}

// The dialogs of the UI thread, driven from a thread of its own as a user would: each step
// waits for the enabled dialog of its kind (a file dialog has a name field, a box has none)
// and acts on it. Whatever is still open once the steps are done is cancelled and counted,
// so that a dialog the test did not expect cannot hang it.
class DialogDriver {
public:
  enum class Kind { File, Box };
  struct Step {
    Kind kind;
    std::function<void(HWND)> act;
  };
  explicit DialogDriver(std::vector<Step> steps)
      : ui_(GetCurrentThreadId()), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, steps = std::move(steps)] { run(steps); });
  }
  ~DialogDriver() { finish(); }
  // Once the dialog call returned: the steps that found no dialog and the dialogs left open.
  std::string finish() {
    if (thread_.joinable()) {
      SetEvent(done_);
      thread_.join();
      CloseHandle(done_);
    }
    return problems_;
  }

  // The dialog's first visible control of a class, in tab order.
  static HWND control(HWND dlg, const wchar_t *cls) {
    struct Find {
      const wchar_t *cls;
      HWND found = nullptr;
    } f{cls};
    EnumChildWindows(
        dlg,
        [](HWND h, LPARAM p) -> BOOL {
          auto &f = *reinterpret_cast<Find *>(p);
          if (_wcsicmp(dialogClassOf(h).c_str(), f.cls) != 0 || !IsWindowVisible(h)) return TRUE;
          f.found = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
  }
  static void type(HWND dlg, const std::string &name) {
    DWORD_PTR unused;
    SendMessageTimeoutW(control(dlg, L"Edit"), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(u16(name).c_str()), SMTO_ABORTIFHUNG, 5000,
                        &unused);
  }
  static void click(HWND dlg, int id) {
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
  }
  // A name typed into the name field, then OK.
  static std::function<void(HWND)> typeAndConfirm(std::string name) {
    return [name](HWND d) {
      type(d, name);
      click(d, IDOK);
    };
  }

private:
  static bool waitTick(HANDLE done) { return WaitForSingleObject(done, 10) == WAIT_OBJECT_0; }

  void cancelAll() const {
    EnumThreadWindows(
        ui_,
        [](HWND h, LPARAM) -> BOOL {
          if (dialogClassOf(h) == L"#32770") {
            click(h, IDCANCEL);
            PostMessageW(h, WM_CLOSE, 0, 0);
          }
          return TRUE;
        },
        0);
  }

  HWND find(Kind kind) const {
    struct Find {
      Kind kind;
      HWND found = nullptr;
    } f{kind};
    EnumThreadWindows(
        ui_,
        [](HWND h, LPARAM p) -> BOOL {
          auto &f = *reinterpret_cast<Find *>(p);
          if (dialogClassOf(h) != L"#32770" || !IsWindowVisible(h) || !IsWindowEnabled(h))
            return TRUE;
          if ((control(h, L"Edit") != nullptr) != (f.kind == Kind::File)) return TRUE;
          f.found = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
  }

  void run(const std::vector<Step> &steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      HWND h = nullptr;
      for (auto until = GetTickCount64() + 20000; !(h = find(steps[i].kind));) {
        if (GetTickCount64() > until || waitTick(done_)) {
          problems_ += "step " + std::to_string(i) + " found no dialog; ";
          break;
        }
      }
      if (!h) break;
      steps[i].act(h);
      // The next step waits for the dialog to go or to give way to another.
      for (auto until = GetTickCount64() + 20000; find(steps[i].kind) == h;) {
        if (GetTickCount64() > until || waitTick(done_)) break;
      }
    }
    // Until the call returns, a dialog still open is one too many. Only one that stays: when a
    // confirmation box closes, the file dialog under it is enabled again for a moment before it
    // ends itself.
    HWND seen[2] = {nullptr, nullptr};
    ULONGLONG since[2] = {0, 0};
    // A dialog that never shows as one to act on (hidden, or disabled for good) would keep the
    // call, and the test, from ending: past a limit every dialog of the thread is cancelled.
    ULONGLONG stuck = GetTickCount64() + 30000;
    while (!waitTick(done_)) {
      if (GetTickCount64() > stuck) {
        if (problems_.find("a dialog call did not end") == std::string::npos)
          problems_ += "a dialog call did not end; ";
        cancelAll();
        stuck = GetTickCount64() + 5000;
      }
      for (Kind k : {Kind::Box, Kind::File}) {
        int i = k == Kind::Box ? 0 : 1;
        HWND h = find(k);
        if (h != seen[i]) {
          seen[i] = h;
          since[i] = GetTickCount64();
        }
        if (h && GetTickCount64() - since[i] >= 1000) {
          seen[i] = nullptr;
          problems_ += "a dialog was left open: " + text(h) + "; ";
          click(h, IDCANCEL);
          PostMessageW(h, WM_CLOSE, 0, 0); // Wine's task dialog ignores IDCANCEL
          for (auto until = GetTickCount64() + 5000; find(k) == h && GetTickCount64() < until;)
            waitTick(done_);
        }
      }
    }
  }

  DWORD ui_;
  HANDLE done_;
  std::string problems_;
  std::thread thread_;
};

class DialogTest : public WinTest {
protected:
  void SetUp() override {
    WinTest::SetUp();
    hooks().Wine = false;  // the task dialog, also under Wine, unless a test says otherwise
    Answer::seen.clear();
  }
  platform::MessageBoxResult
  box(const platform::MessageBoxOptions &o,
      std::shared_ptr<platform::Window> owner = nullptr) {
    platform::MessageBoxResult got{.Response = -100};
    int calls = 0;
    backend->Dialogs().ShowMessageBox(
        owner, o, [&](base::Result<platform::MessageBoxResult> r) {
          ++calls;
          EXPECT_TRUE(r);
          if (r)
            got = *r;
        });
    EXPECT_EQ(calls, 1); // before it returns, once
    return got;
  }
  // What a file dialog gives back (a save dialog one path or none) while a driver acts on it;
  // the driver must have found every dialog it expected and no other.
  std::vector<std::string> saved(const platform::SaveDialogOptions &o,
                                 std::vector<DialogDriver::Step> steps) {
    std::vector<std::string> got = {"?"};
    DialogDriver driver(std::move(steps));
    backend->Dialogs().ShowSaveDialog(nullptr, o, [&](base::Result<std::string> r) {
      ASSERT_TRUE(r) << r.error().Message();
      got = r->empty() ? std::vector<std::string>{} : std::vector{*r};
    });
    EXPECT_EQ(driver.finish(), "");
    return got;
  }
  std::vector<std::string> opened(const platform::OpenDialogOptions &o,
                                  std::vector<DialogDriver::Step> steps) {
    std::vector<std::string> got = {"?"};
    DialogDriver driver(std::move(steps));
    backend->Dialogs().ShowOpenDialog(nullptr, o,
                                      [&](base::Result<std::vector<std::string>> r) {
                                        ASSERT_TRUE(r) << r.error().Message();
                                        got = *r;
                                      });
    EXPECT_EQ(driver.finish(), "");
    std::sort(got.begin(), got.end());
    return got;
  }
};

TEST(DialogFormsTest, FilterPatternsAndStartPlaces) {
  struct Case {
    std::vector<std::string> exts;
    std::wstring want;
  } cases[] = {
      {{"*", "txt"}, L"*.*;*.txt"},
      {{"pdf", ".png"}, L"*.pdf;*.png"},
      {{"..x"}, L"*..x"}, // one dot only
      {{}, L""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(filterPatterns({.Name = "n", .Extensions = c.exts}), c.want)
        << c.want.size();

  std::string dir = tempDir("vexo-start");
  std::ofstream(dir + "\\a.txt") << "x";
  EXPECT_EQ(startPlace(dir).folder, dir);
  EXPECT_EQ(startPlace(dir).name, "");
  for (const char *leaf :
       {"a.txt", "report.pdf"}) { // a file, and a name that is not there
    StartPlace p = startPlace(dir + "\\" + leaf);
    EXPECT_EQ(p.folder, dir);
    EXPECT_EQ(p.name, leaf);
  }
  EXPECT_EQ(startPlace("report.pdf").name, "report.pdf");
  EXPECT_EQ(startPlace("C:/a/b/report.pdf").folder, "C:\\a\\b");
}

// The plain box shows its own buttons, not the labels: OK and Cancel for two,
// Yes, No and Cancel for three, OK alone otherwise.
TEST(DialogFormsTest, LegacyBoxButtonsAndAnswers) {
  struct Case {
    size_t labels;
    UINT set;
    int answer;
    int64_t response;
  } cases[] = {
      {2, MB_OKCANCEL, IDOK, 0},        {2, MB_OKCANCEL, IDCANCEL, 1},
      {3, MB_YESNOCANCEL, IDYES, 0},    {3, MB_YESNOCANCEL, IDNO, 1},
      {3, MB_YESNOCANCEL, IDCANCEL, 2}, {1, MB_OK, IDOK, 0},
      {1, MB_OK, IDCANCEL, 7},          {4, MB_OK, IDOK, 0},
      {4, MB_OK, IDABORT, 7},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(legacyBoxStyle({}, c.labels) & MB_TYPEMASK, c.set) << c.labels;
    EXPECT_EQ(legacyResponse(c.answer, c.labels, 7), c.response)
        << c.labels << " " << c.answer;
  }
  using T = platform::MessageBoxType;
  EXPECT_EQ(legacyBoxStyle({.Type = T::Question}, 1) & MB_ICONMASK,
            UINT(MB_ICONINFORMATION));
  EXPECT_EQ(legacyBoxStyle({.Type = T::Error}, 1) & MB_ICONMASK,
            UINT(MB_ICONERROR));
  EXPECT_EQ(legacyBoxStyle({.Type = T::Warning}, 1) & MB_ICONMASK,
            UINT(MB_ICONWARNING));
  EXPECT_EQ(legacyBoxStyle({.Type = T{"other"}}, 1) & MB_ICONMASK, 0u);
}

// No buttons: one "OK", which answers 0; a dismissal answers the cancel index
// whatever it is.
TEST_F(DialogTest, ABoxWithoutButtonsShowsOKAndADismissalGivesTheCancelIndex) {
  Controls seen;
  {
    Answer a([&](HWND d) {
      seen = controlsOf(d);
      PostMessageW(d, TDM_CLICK_BUTTON, 100, 0);
    });
    EXPECT_EQ(box({.Message = "Saved", .CancelID = 5}).Response, 0);
  }
  EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
  Answer a(dismiss);
  EXPECT_EQ(box({.Message = "Saved", .CancelID = 5}).Response, 5);
}

// The labels as given (underscores too), the default button, and the check
// box's start and end.
TEST_F(DialogTest, TheBoxShowsItsTextsDefaultAndCheckBox) {
  std::string title;
  Controls seen;
  LRESULT checkedAtStart = 0;
  Answer a([&](HWND d) {
    title = text(d);
    seen = controlsOf(d);
    if (seen.check) {
      checkedAtStart = SendMessageW(seen.check, BM_GETCHECK, 0, 0);
      PostMessageW(d, TDM_CLICK_VERIFICATION, FALSE, FALSE);
    }
    // Enter takes the default button.
    PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0);
  });
  auto r = box({.Type = platform::MessageBoxType::Question,
                .Message = "Close?",
                .Buttons = {"Save", "Don't _Save", "Cancel"},
                .DefaultID = 1,
                .DestructiveIDs = {1},
                .CheckboxLabel = "Always",
                .CheckboxChecked = true});
  EXPECT_EQ(r.Response, 1);
  EXPECT_FALSE(r.CheckboxChecked);
  EXPECT_EQ(title, "test"); // no title: the application's name
  EXPECT_EQ(seen.buttons,
            (std::vector<std::string>{"Save", "Don't _Save", "Cancel"}));
  EXPECT_EQ(checkedAtStart, BST_CHECKED);
}

// A live window of the back end owns the box; a closed one does not.
TEST_F(DialogTest, OnlyALiveWindowOwnsTheBox) {
  auto w = open().window;
  ASSERT_TRUE(w);
  HWND owner = HWND(1);
  Answer a([&](HWND d) {
    owner = GetWindow(d, GW_OWNER);
    dismiss(d);
  });
  box({}, w);
  EXPECT_EQ(owner, w->hwnd);
  w->Close();
  box({}, w);
  EXPECT_EQ(owner, nullptr);
}

TEST_F(DialogTest, WithoutTheTaskDialogThePlainBoxAnswers) {
  hooks().NoTaskDialog = true;
  struct Case {
    std::vector<std::string> labels;
    int id;
    int64_t want;
  } cases[] = {{{"Save", "Discard", "Cancel"}, IDNO, 1},
               {{"Keep", "Discard"}, IDCANCEL, 1},
               {{}, IDOK, 0}};
  for (const auto &c : cases) {
    std::string caption, body;
    Answer a([&](HWND d) {
      caption = text(d);
      body = text(GetDlgItem(d, 0xFFFF));
      press(d, c.id);
    });
    auto r = box({.Title = "T",
                  .Message = "M",
                  .Detail = "D",
                  .Buttons = c.labels,
                  .CheckboxLabel = "x",
                  .CheckboxChecked = true});
    EXPECT_EQ(r.Response, c.want) << c.id;
    EXPECT_FALSE(r.CheckboxChecked);
    EXPECT_EQ(caption, "T");
    EXPECT_EQ(body, "M\n\nD");
  }
}

// Wine's task dialog cannot be cancelled by Escape: a plain box asks instead, with the
// caller's labels on buttons wide enough for them and the caller's default.
TEST_F(DialogTest, UnderWineAPlainBoxAsksWithTheCallersButtons) {
  hooks().Wine = true;
  struct Case {
    std::vector<std::string> labels;
    std::vector<int> ids;  // the plain box's buttons, label by label
    int64_t def;
    int id;  // the button pressed; 0: Enter, which takes the default
    int64_t want;
  } cases[] = {{{"Delete", "Cancel"}, {IDOK, IDCANCEL}, 1, 0, 1},
               {{"Save", "Don't Save", "Cancel"}, {IDYES, IDNO, IDCANCEL}, 1, 0, 1},
               {{"Save", "Don't Save", "Cancel"}, {IDYES, IDNO, IDCANCEL}, 2, IDYES, 0},
               {{"Keep both versions of the file", "Replace it"}, {IDOK, IDCANCEL}, 0, IDCANCEL, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.labels[0]);
    std::vector<std::string> shown;
    std::string body;
    bool fits = true;
    Answer a([&](HWND d) {
      body = text(GetDlgItem(d, 0xFFFF));
      for (int id : c.ids) {
        HWND b = GetDlgItem(d, id);
        shown.push_back(b ? text(b) : "?");
        if (!b)
          continue;
        std::wstring t = u16(text(b));
        HDC dc = GetDC(b);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(b, WM_GETFONT, 0, 0)));
        SIZE sz{};
        GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(b, dc);
        RECT r;
        GetClientRect(b, &r);
        if (sz.cx > r.right)
          fits = false;
      }
      if (c.id)
        press(d, c.id);
      else
        PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0);
    });
    auto r = box({.Title = "T", .Message = "M", .Buttons = c.labels, .DefaultID = c.def});
    EXPECT_EQ(r.Response, c.want);
    EXPECT_EQ(body, "M");  // the plain box's text, not a task dialog's
    EXPECT_EQ(shown, c.labels);
    EXPECT_TRUE(fits);
  }
}

TEST_F(DialogTest, TheAboutPanelIsABoxWithoutOwner) {
  std::string title = "?";
  HWND owner = HWND(1);
  open();
  Answer a([&](HWND d) {
    title = text(d);
    owner = GetWindow(d, GW_OWNER);
    dismiss(d);
  });
  backend->App().ShowAboutPanel(
      {.ApplicationName = "Vellumor", .ApplicationVersion = "1.2"});
  EXPECT_EQ(title, "About Vellumor");
  EXPECT_EQ(owner, nullptr);
}

// The dialog opens where the default path says; OK takes the file named there,
// Cancel nothing.
TEST_F(DialogTest, OpenAndSaveDialogsStartAtTheDefaultPath) {
  std::string dir = tempDir("vexo-dialogs");
  std::ofstream(dir + "\\a.txt") << "x";
  std::vector<std::string> titles;
  int answer = IDOK;
  Answer a([&](HWND d) {
    titles.push_back(text(d));
    press(d, answer);
  });
  auto openWith = [&](platform::OpenDialogOptions o) {
    std::vector<std::string> got = {"?"};
    backend->Dialogs().ShowOpenDialog(
        nullptr, o, [&](base::Result<std::vector<std::string>> r) {
          ASSERT_TRUE(r);
          got = *r;
        });
    return got;
  };
  auto saveWith = [&](platform::SaveDialogOptions o) {
    std::string got = "?";
    backend->Dialogs().ShowSaveDialog(nullptr, o,
                                      [&](base::Result<std::string> r) {
                                        ASSERT_TRUE(r);
                                        got = *r;
                                      });
    return got;
  };
  std::vector<platform::FileFilter> filters = {
      {"Text", {"txt"}}, {"None", {}}, {"All", {"*"}}};
  EXPECT_EQ(openWith({.Title = "Pick",
                      .DefaultPath = dir + "\\a.txt",
                      .Filters = filters}),
            std::vector<std::string>{dir + "\\a.txt"});
  EXPECT_EQ(saveWith({.Title = "Put",
                      .DefaultPath = dir + "\\new.txt",
                      .Filters = filters}),
            dir + "\\new.txt");
  answer = IDCANCEL;
  EXPECT_EQ(openWith({.DefaultPath = dir + "\\a.txt", .Multiple = true}),
            std::vector<std::string>{});
  EXPECT_EQ(saveWith({.DefaultPath = dir + "\\new.txt"}), "");
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles[0], "Pick");
  EXPECT_EQ(titles[1], "Put");
}

// After the dialog closed, a failure to read what was chosen is an error, never the empty
// answer of a cancellation.
TEST(DialogFormsTest, ChosenItemsOrAnError) {
  EXPECT_EQ(dialogShown(S_OK), true);
  EXPECT_EQ(dialogShown(HRESULT_FROM_WIN32(ERROR_CANCELLED)), false);
  auto failed = dialogShown(E_OUTOFMEMORY);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("IFileDialog.Show"), std::string::npos);

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  IShellItem* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHCreateItemFromParsingName(temp, nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(&file))));
  IShellItemArray* items = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHCreateShellItemArrayFromShellItem(file, IID_IShellItemArray,
                                                            reinterpret_cast<void**>(&items))));
  auto paths = chosenPaths(items);
  ASSERT_TRUE(paths) << paths.error().Message();
  ASSERT_EQ(paths->size(), 1u);
  EXPECT_FALSE(paths->front().empty());
  items->Release();
  file->Release();

  IShellItem* virtualFolder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderItem(FOLDERID_ComputerFolder, KF_FLAG_DEFAULT, nullptr,
                                     IID_IShellItem, reinterpret_cast<void**>(&virtualFolder)))) {
    ASSERT_TRUE(SUCCEEDED(SHCreateShellItemArrayFromShellItem(virtualFolder, IID_IShellItemArray,
                                                              reinterpret_cast<void**>(&items))));
    EXPECT_FALSE(chosenPaths(items));
    items->Release();
    virtualFolder->Release();
  }
  CoUninitialize();
}

// What a user does in the dialogs and what comes back, with a thread acting on the dialog as
// the call waits in it. No default extension is set, yet Wine's save dialog gives a typed name
// without one the chosen type's first extension. Saving over a file asks first: No keeps the
// dialog open.
TEST_F(DialogTest, WhatTheUserDoesInTheFileDialogsComesBack) {
  std::string dir = tempDir("vexo-dialog-table");
  for (const char *leaf : {"a.txt", "b.txt", "c.png"}) std::ofstream(dir + "\\" + leaf) << "x";
  CreateDirectoryW(u16(dir + "\\sub").c_str(), nullptr);
  using K = DialogDriver::Kind;
  auto confirm = DialogDriver::typeAndConfirm;
  auto cancel = [](HWND d) { DialogDriver::click(d, IDCANCEL); };
  auto answer = [](int id) { return [id](HWND d) { DialogDriver::click(d, id); }; };
  std::vector<std::string> types;
  auto chooseType = [&](int index, std::string name) {
    return [&types, index, name](HWND d) {
      HWND combo = DialogDriver::control(d, L"ComboBox");
      DWORD_PTR n = 0;
      SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &n);
      for (DWORD_PTR i = 0; i < n; ++i) {
        wchar_t buf[64] = {};
        DWORD_PTR unused;
        SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf),
                            SMTO_ABORTIFHUNG, 5000, &unused);
        types.push_back(wstr(buf));
      }
      DWORD_PTR unused;
      SendMessageTimeoutW(combo, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, 5000, &unused);
      PostMessageW(d, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(combo));
      DialogDriver::typeAndConfirm(name)(d);
    };
  };
  struct Case {
    const char *what;
    bool save = false, multiple = false, folders = false;
    std::vector<DialogDriver::Step> steps;
    std::vector<std::string> want;
  } cases[] = {
      {"a typed name is saved", true, false, false,
       {{K::File, confirm("typed.txt")}}, {dir + "\\typed.txt"}},
      {"cancel saves nothing", true, false, false, {{K::File, cancel}}, {}},
      {"a name without extension takes the first type's", true, false, false,
       {{K::File, confirm("memo")}}, {dir + "\\memo.txt"}},
      {"a name without extension takes the chosen type's", true, false, false,
       {{K::File, chooseType(1, "notes")}}, {dir + "\\notes.png"}},
      {"saving over a file asks; yes takes it", true, false, false,
       {{K::File, confirm("a.txt")}, {K::Box, answer(IDYES)}}, {dir + "\\a.txt"}},
      {"saving over a file asks; no keeps the dialog", true, false, false,
       {{K::File, confirm("a.txt")}, {K::Box, answer(IDNO)}, {K::File, confirm("fresh.txt")}},
       {dir + "\\fresh.txt"}},
      {"one file opens", false, false, false, {{K::File, confirm("b.txt")}}, {dir + "\\b.txt"}},
      {"two files open at once", false, true, false,
       {{K::File, confirm("\"a.txt\" \"b.txt\"")}}, {dir + "\\a.txt", dir + "\\b.txt"}},
      {"cancel opens nothing", false, true, false, {{K::File, cancel}}, {}},
      {"a folder is chosen", false, false, true, {{K::File, confirm("sub")}}, {dir + "\\sub"}},
  };
  std::vector<platform::FileFilter> filters = {
      {"Text", {"txt"}}, {"None", {}}, {"Pictures", {".png", "jpg"}}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    types.clear();
    std::vector<std::string> got =
        c.save ? saved({.DefaultPath = dir, .Filters = filters}, std::move(c.steps))
               : opened({.DefaultPath = dir,
                         .Filters = c.folders ? std::vector<platform::FileFilter>{} : filters,
                         .OpenDirectories = c.folders,
                         .Multiple = c.multiple},
                        std::move(c.steps));
    EXPECT_EQ(got, c.want);
    if (!types.empty()) {
      EXPECT_EQ(types, (std::vector<std::string>{"Text", "Pictures"}));
    }
  }
}

// A default path written with forward slashes starts in its folder too: the shell does not
// parse it, and the dialog used to open elsewhere and save the proposed name there.
TEST_F(DialogTest, ASlashedDefaultPathStartsInItsFolder) {
  std::string dir = tempDir("vexo-dialog-slash");
  CreateDirectoryW(u16(dir + "\\sub").c_str(), nullptr);
  std::string slashed = dir;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  auto ok = [](HWND d) { DialogDriver::click(d, IDOK); };
  EXPECT_EQ(saved({.DefaultPath = slashed + "/x.txt"}, {{DialogDriver::Kind::File, ok}}),
            std::vector{dir + "\\x.txt"});
  EXPECT_EQ(opened({.DefaultPath = slashed + "/", .OpenDirectories = true},
                   {{DialogDriver::Kind::File, DialogDriver::typeAndConfirm("sub")}}),
            std::vector{dir + "\\sub"});
}

// A name that already has one of the chosen type's extensions keeps it.
TEST_F(DialogTest, ANameOfTheChosenTypeKeepsItsExtension) {
  std::string dir = tempDir("vexo-dialog-type");
  auto got = saved({.DefaultPath = dir, .Filters = {{"Pictures", {"png", "jpg"}}}},
                   {{DialogDriver::Kind::File, DialogDriver::typeAndConfirm("photo.jpg")}});
  if (underWine() && got == std::vector{dir + "\\photo.jpg.png"}) {
    GTEST_SKIP() << "Wine's save dialog adds the chosen type's first extension to a name that "
                    "has another of its extensions (photo.jpg became photo.jpg.png)";
  }
  EXPECT_EQ(got, std::vector{dir + "\\photo.jpg"});
}

// Each button answers its index; the close box the cancel index. The check
// box ends as the user left it. The box has no radio buttons: the options have none to offer.
TEST_F(DialogTest, TheTaskDialogAnswersItsButtonsAndCheckBox) {
  auto button = [](int index) {
    return [index](HWND d) { PostMessageW(d, TDM_CLICK_BUTTON, 100 + index, 0); };
  };
  auto tick = [](BOOL on, int index) {
    return [on, index](HWND d) {
      PostMessageW(d, TDM_CLICK_VERIFICATION, on, FALSE);
      PostMessageW(d, TDM_CLICK_BUTTON, 100 + index, 0);
    };
  };
  struct Case {
    const char *what;
    std::function<void(HWND)> act;
    bool checkedAtStart;
    int64_t response;
    bool checked;
  } cases[] = {
      {"first button", button(0), false, 0, false},
      {"last button", button(2), false, 2, false},
      {"close box", dismiss, true, 7, true},
      {"check box ticked", tick(TRUE, 1), false, 1, true},
      {"check box cleared", tick(FALSE, 0), true, 0, false},
      {"check box left ticked", button(1), true, 1, true},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    int radios = -1;
    DialogDriver driver({{DialogDriver::Kind::Box, [&](HWND d) {
                      radios = 0;
                      EnumChildWindows(
                          d,
                          [](HWND h, LPARAM p) -> BOOL {
                            LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
                            if (_wcsicmp(dialogClassOf(h).c_str(), L"Button") == 0 &&
                                (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON))
                              ++*reinterpret_cast<int *>(p);
                            return TRUE;
                          },
                          reinterpret_cast<LPARAM>(&radios));
                      c.act(d);
                    }}});
    auto r = box({.Type = platform::MessageBoxType::Warning,
                  .Message = "Replace?",
                  .Buttons = {"Replace", "Keep both", "Cancel"},
                  .CancelID = 7,
                  .CheckboxLabel = "For all",
                  .CheckboxChecked = c.checkedAtStart});
    EXPECT_EQ(driver.finish(), "");
    EXPECT_EQ(r.Response, c.response);
    EXPECT_EQ(r.CheckboxChecked, c.checked);
    EXPECT_EQ(radios, 0);
  }
}

// Cancel (what Escape sends a dialog) gives the cancel index, as the close box does.
TEST_F(DialogTest, CancellingTheTaskDialogGivesTheCancelIndex) {
  bool ended = false;
  DialogDriver driver({{DialogDriver::Kind::Box, [&](HWND d) {
                    DWORD_PTR unused;
                    SendMessageTimeoutW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0,
                                        SMTO_ABORTIFHUNG, 5000, &unused);
                    ended = !IsWindowVisible(d);
                    if (!ended) dismiss(d);
                  }}});
  auto r = box({.Message = "Replace?", .Buttons = {"Replace", "Keep"}, .CancelID = 7});
  EXPECT_EQ(driver.finish(), "");
  EXPECT_EQ(r.Response, 7);
  if (underWine() && !ended) {
    GTEST_SKIP() << "Wine's task dialog ignores Cancel and Escape (IDCANCEL) when it shows only "
                    "buttons of its caller, though it is told to allow cancellation";
  }
  EXPECT_TRUE(ended);
}

// The window's title, the OK button's label without its mnemonic marks and the name field's
// label are the caller's; a live window owns the dialog.
TEST_F(DialogTest, TheFileDialogShowsTheCallersLabelsAndOwner) {
  auto w = open().window;
  ASSERT_TRUE(w);
  std::string title, ok, nameLabel;
  HWND owner = nullptr;
  DialogDriver driver({{DialogDriver::Kind::File, [&](HWND d) {
                    title = text(d);
                    ok = text(GetDlgItem(d, IDOK));
                    nameLabel = text(GetDlgItem(d, 1090)); // the label before the name field
                    owner = GetWindow(d, GW_OWNER);
                    DialogDriver::click(d, IDCANCEL);
                  }}});
  backend->Dialogs().ShowSaveDialog(w,
                                    {.Title = "Export canvas",
                                     .ButtonLabel = "_Export",
                                     .NameFieldLabel = "Export as:"},
                                    [](base::Result<std::string> r) {
                                      ASSERT_TRUE(r);
                                      EXPECT_EQ(*r, "");
                                    });
  EXPECT_EQ(driver.finish(), "");
  EXPECT_EQ(title, "Export canvas");
  EXPECT_EQ(ok, "Export");
  EXPECT_EQ(nameLabel, "Export as:");
  EXPECT_EQ(owner, w->hwnd);
}

} // namespace
} // namespace vexo::windows::detail
