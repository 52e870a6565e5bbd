// The shell under Wine: links that may leave the program, the recycle bin's refusal to delete
// for good, file icons and the applications list.
#include "vexo/internal/windows/shell.h"

#include <fstream>

#include "vexo/base/file.h"
#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

TEST(WindowsShellLinks, OnlyWebAndMailLinksLeaveTheProgram) {
  struct Case {
    std::string url;
    bool opens;
  };
  // The refused cases cover local files, drive and network paths, bare names, other schemes, a
  // line break after a valid start and empty text. The upper-case HTTP row shows that case is
  // ignored.
  const std::vector<Case> cases = {
      {"https://example.com/a?b=c", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com", true},
      {"file:///C:/Windows/notepad.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"\\\\server\\share\\run.exe", false},
      {"notepad.exe", false},
      {"javascript:alert(1)", false},
      {"ms-settings:privacy", false},
      {"shell:AppsFolder\\x", false},
      {"https://example.com/\nC:\\x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkExternalLink(c.url).has_value(), c.opens) << c.url;
    // Only refused links are passed to OpenExternal; an accepted one would start a real browser or
    // mail program.
    if (!c.opens) {
      EXPECT_FALSE(windowsShell().OpenExternal(c.url)) << c.url;
    }
  }
}

// A file operation that announces each delete to the sink with the flags it was made with, as
// the shell does for an item it can only delete for good.
class fakeOperation final : public IFileOperation {
 public:
  explicit fakeOperation(DWORD flags) : flags_(flags) {}
  // Both pointers are borrowed without a reference. That is enough because TrashItem keeps the
  // item and the sink alive until the operation has run.
  IShellItem* item = nullptr;
  IFileOperationProgressSink* sink = nullptr;
  bool deleted = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The fakes live on the test's stack, so the release by TrashItem merely lowers the count.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD f) override {
    operationFlags = f;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RenameItem(IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RenameItems(IUnknown*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyItem(IShellItem*, IShellItem*, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* i, IFileOperationProgressSink* s) override {
    item = i;
    sink = s;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NewItem(IShellItem*, DWORD, LPCWSTR, LPCWSTR, IFileOperationProgressSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PerformOperations() override {
    // Makes TrashItem fail if it ever stops passing its sink, instead of letting the delete go
    // through unasked.
    if (sink == nullptr) return E_UNEXPECTED;
    HRESULT hr = sink->PreDeleteItem(flags_, item);
    // Notes the outcome without touching the disk. A veto still ends in S_OK, so TrashItem has to
    // learn of it from the sink or the abort flag.
    if (hr == S_OK) deleted = true;
    else aborted_ = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(WINBOOL* out) override {
    *out = aborted_;
    return S_OK;
  }
  DWORD operationFlags = 0;

 private:
  DWORD flags_;
  ULONG refs_ = 1;
  WINBOOL aborted_ = FALSE;
};

// Gives each test a COM apartment, a temporary folder with one real file, and a saved copy of the
// operation maker.
class WindowsShellTrash : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    dir = base::MkdirTemp("", "trash").value();
    item = base::JoinPath(dir, "Plan 1.vellumor");
    ASSERT_TRUE(base::CreateExclusive(item, "x"));
    saved = fileOperationMaker();
  }
  void TearDown() override {
    // The replaced makers capture fakes that are local to the test and gone by now, so the
    // original has to return before anything else uses it.
    fileOperationMaker() = saved;
    (void)base::RemoveAll(dir);
    CoUninitialize();
  }
  std::string dir, item;
  std::function<HRESULT(IFileOperation**)> saved;
};

TEST_F(WindowsShellTrash, ADeleteThatWouldNotRecycleIsRefusedAndTheItemStays) {
  // One fake announces a permanent delete, the other a recycling one; nothing else differs between
  // them.
  fakeOperation forGood(0), recycled(TSF_DELETE_RECYCLE_IF_POSSIBLE);
  fileOperationMaker() = [&](IFileOperation** out) {
    *out = &forGood;
    return S_OK;
  };
  auto r = windowsShell().TrashItem(item);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "vexo: cannot move " + item + " to the recycle bin: it would be deleted permanently");
  EXPECT_TRUE(base::Exists(item).value_or(false));
  EXPECT_FALSE(forGood.deleted);
  // The sum of the flags TrashItem sets: 0x654 from the five FOF_ values, 0x80000 for recycling on
  // delete and 0x20000000 for the undo record.
  EXPECT_EQ(forGood.operationFlags, 0x20080654u);
  fileOperationMaker() = [&](IFileOperation** out) {
    *out = &recycled;
    return S_OK;
  };
  EXPECT_TRUE(windowsShell().TrashItem(item));
  EXPECT_TRUE(recycled.deleted);
}

TEST_F(WindowsShellTrash, FailuresAreCleanErrors) {
  // A missing file fails while its shell item is being created, before any file operation is made,
  // and the error names that step.
  auto missing = windowsShell().TrashItem(base::JoinPath(dir, "nowhere.vellumor"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Message().find("SHCreateItemFromParsingName"), std::string::npos)
      << missing.error().Message();
  // Wine has no file operation object: the error is clean and nothing moved.
  auto real = windowsShell().TrashItem(item);
  // Both outcomes are accepted: where the system has a working file operation, the item really is
  // recycled and there is nothing more to check.
  if (!real) {
    EXPECT_NE(real.error().Message().find("FileOperation"), std::string::npos) << real.error().Message();
    EXPECT_TRUE(base::Exists(item).value_or(false));
  }
  // Cut at the NUL, this text would name the fixture's file, so it must be refused before it
  // reaches the shell.
  EXPECT_FALSE(windowsShell().TrashItem(item + std::string("\0.exe", 5)));
}

TEST(WindowsShellOther, IconsApplicationsAndOpening) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string dir = base::MkdirTemp("", "shell").value();
  // The ending is meant to have no handler, so OpenPath returns an error instead of starting a
  // program.
  const std::string file = base::JoinPath(dir, "odd.no-handler-here");
  ASSERT_TRUE(base::CreateExclusive(file, "x"));
  auto opened = windowsShell().OpenPath(file);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Message().rfind("vexo: cannot open " + file + " (error ", 0), 0u)
      << opened.error().Message();
  auto icon = windowsShell().FileIcon(file, 32);
  ASSERT_TRUE(icon) << icon.error().Message();
  ASSERT_GT(icon->size(), 8u);
  // The first eight bytes are the fixed PNG signature.
  EXPECT_EQ(icon->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The size asked for, whatever the system gave (Wine gives 1 by 1): IHDR's width and height.
  EXPECT_EQ(icon->substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
  // Left in the test's folder for pngcheck, which the build runs next (fileicon-pngcheck).
  EXPECT_TRUE(base::WriteFileAtomic("fileicon-32.png", *icon));
  auto apps = installedApplications();  // a list or an error, within its time limit
  if (apps) {
    for (const auto& a : *apps) EXPECT_EQ(a.Path, "shell:AppsFolder\\" + a.ID);
  }
  (void)base::RemoveAll(dir);
  // Balances the initialisation at the top of the test, after the last shell call.
  CoUninitialize();
}

}  // namespace
}  // namespace vexo::windows::detail
