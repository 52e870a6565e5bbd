#include "vexo/internal/windows/fixture_test.h"

namespace vexo::windows::detail {
namespace {

using TaskbarTest = WinTest;

// Records what the back end asks of the taskbar.
class FakeTaskbar : public ITaskbarList3 {
 public:
  std::vector<std::string> calls;
  HRESULT init = S_OK;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE HrInit() override { return init; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return add("AddTab"); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return add("DeleteTab"); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG done, ULONGLONG total) override {
    return add("value " + std::to_string(done) + "/" + std::to_string(total));
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG f) override {
    return add("state " + std::to_string(f));
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
  ULONG refs = 1;

 private:
  HRESULT add(std::string c) {
    calls.push_back(std::move(c));
    return S_OK;
  }
};

TEST_F(TaskbarTest, ProgressStatesAndTheButtonGoThroughTheTaskbarList) {
  FakeTaskbar fake;
  int made = 0;
  hooks().NewTaskbar = [&]() -> ITaskbarList3* {
    ++made;
    return &fake;
  };
  auto opened = open();
  auto w = opened.window;
  struct Case {
    const char* state;
    double value;
    std::vector<std::string> calls;
  } cases[] = {
      {"normal", 0.25, {"state 2", "value 2500/10000"}},
      {"indeterminate", 0.5, {"state 1"}},
      {"paused", 1, {"state 8", "value 10000/10000"}},
      {"error", 0.5, {"state 4", "value 5000/10000"}},
      {"", 0.5, {"state 0"}},
  };
  for (const auto& c : cases) {
    fake.calls.clear();
    w->SetProgressBar(c.state, c.value);
    EXPECT_EQ(fake.calls, c.calls) << c.state;
  }
  w->SetProgressBar("normal", 0.5);
  fake.calls.clear();
  w->SetSkipTaskbar(true);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"DeleteTab"});
  fake.calls.clear();
  // A remade button is removed again while skipped ...
  SendMessageW(w->hwnd, backend->taskbarButtonCreated, 0, 0);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"DeleteTab"});
  fake.calls.clear();
  // ... and comes back with its progress.
  w->SetSkipTaskbar(false);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"AddTab", "state 2", "value 5000/10000"}));
  EXPECT_EQ(made, 1);
  w->Close();
  w.reset();
  opened = {};
  backend.reset();  // lets the list go
  EXPECT_EQ(fake.refs, 0u);
}

TEST_F(TaskbarTest, WithoutATaskbarListEverythingIsSkippedAndNotRetried) {
  FakeTaskbar broken;
  broken.init = E_FAIL;
  int made = 0;
  hooks().NewTaskbar = [&]() -> ITaskbarList3* {
    ++made;
    return &broken;
  };
  auto [w, h] = open();
  w->SetProgressBar("normal", 0.5);
  w->SetSkipTaskbar(true);
  w->SetSkipTaskbar(false);
  EXPECT_TRUE(broken.calls.empty());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(broken.refs, 0u);
}

TEST_F(TaskbarTest, TheSystemListOrItsAbsenceIsHandled) {
  // Whether or not the system has a taskbar list, the calls return.
  auto [w, h] = open();
  w->SetProgressBar("normal", 0.5);
  w->SetSkipTaskbar(true);
  w->SetSkipTaskbar(false);
  EXPECT_FALSE(w->closed());
}

TEST_F(TaskbarTest, PackageInfoNeedsAnIdentifier) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The test program carries no version resource.
  EXPECT_FALSE(packageInfo(path).has_value());
  EXPECT_FALSE(packageInfo(L"C:\\no\\such\\file.exe").has_value());
}

}  // namespace
}  // namespace vexo::windows::detail
