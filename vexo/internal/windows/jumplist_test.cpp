// The jump list under Wine, whose destination list does not implement its calls: fakes take
// them, and the real one fails with an error, never a crash.
#include "vexo/internal/windows/fixture_test.h"
#include "vexo/internal/windows/shell.h"

#include <objectarray.h>
#include <shellapi.h>

namespace vexo::windows::detail {
namespace {

// Checks commandLine by a round trip through the system's own parser, so a case needs no
// hand-written quoting. The two exact strings also pin the form: --new stays bare, and the
// backslash before a closing quote is doubled.
TEST(JumpListArguments, QuotedAsTheSystemReadsThemBack) {
  const std::vector<std::vector<std::string>> cases = {
      {"--new", "a b"},
      {""},
      {"C:\\My Folder\\"},
      {"say \"hi\""},
      {"a\\\\\"b"},
      {"tab\there", "plain", "back\\slash"},
      {"\\\\server\\share\\", "x"},
      {"ünïcödé folder\\"},
  };
  EXPECT_EQ(commandLine({"--new", "a b"}), "--new \"a b\"");
  EXPECT_EQ(commandLine({"C:\\My Folder\\"}), "\"C:\\My Folder\\\\\"");
  for (const auto& args : cases) {
    // The parser reads the first token as the program's name, under other quoting rules, so a
    // placeholder takes that place and the arguments are read from index 1.
    std::wstring line = L"program.exe " + u16(commandLine(args));
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> back;
    for (int i = 1; i < n; ++i) back.push_back(wstr(argv[i]));
    // The array and its strings are one allocation, freed by a single call once they are copied
    // into back.
    LocalFree(argv);
    EXPECT_EQ(back, args) << commandLine(args);
  }
}

// Collects what the list is given.
class fakeCollection final : public IObjectCollection {
 public:
  // Each entry carries the reference AddObject took, which the destructor gives back.
  std::vector<IUnknown*> objects;
  ~fakeCollection() {
    for (IUnknown* o : objects) o->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the fixture owns this object as a member. A Release from the
  // code under test must not destroy it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCount(UINT* n) override {
    *n = static_cast<UINT>(objects.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(UINT, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddObject(IUnknown* o) override {
    // addTasks drops its own reference after each task, so without this one the test would inspect
    // a dead link.
    o->AddRef();
    objects.push_back(o);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddFromArray(IObjectArray*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveObjectAt(UINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
};

// Logs the calls setJumpList makes as short words in their order, so a test can compare the whole
// sequence with one vector.
class fakeDestinations final : public ICustomDestinationList {
 public:
  std::vector<std::string> calls;
  // What CommitList returns. The call is logged in either case, so a failed commit still shows
  // before the abort.
  HRESULT failCommit = S_OK;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SetAppID(LPCWSTR) override { return E_NOTIMPL; }
  // Succeeds with a null array of removed items; the holder in setJumpList skips Release for null.
  HRESULT STDMETHODCALLTYPE BeginList(UINT* slots, REFIID, void** removed) override {
    calls.push_back("begin");
    *slots = 10;
    *removed = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AppendCategory(LPCWSTR, IObjectArray*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AppendKnownCategory(KNOWNDESTCATEGORY c) override {
    calls.push_back(c == KDC_RECENT ? "recent" : "other category");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddUserTasks(IObjectArray* tasks) override {
    UINT n = 0;
    tasks->GetCount(&n);
    // The count is asked from the collection itself, so one task logs "tasks 1".
    calls.push_back("tasks " + std::to_string(n));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CommitList() override {
    calls.push_back("commit");
    return failCommit;
  }
  HRESULT STDMETHODCALLTYPE GetRemovedDestinations(REFIID, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteList(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AbortList() override {
    calls.push_back("abort");
    return S_OK;
  }
};

// Swaps the object factory for one that hands out the two fakes and leaves other classes to the
// previous factory. Shell links are therefore real, while the system's own jump list stays
// untouched.
class JumpListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell links come from CoCreateInstance, which needs COM on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Copied before the replacement, since the new factory calls it and TearDown puts it back.
    saved = jumpListObjects();
    jumpListObjects() = [this](REFCLSID cls, REFIID iid, void** out) -> HRESULT {
      if (IsEqualCLSID(cls, CLSID_DestinationList)) {
        *out = static_cast<ICustomDestinationList*>(&list);
        return S_OK;
      }
      if (IsEqualCLSID(cls, CLSID_EnumerableObjectCollection)) {
        *out = static_cast<IObjectCollection*>(&tasks);
        return S_OK;
      }
      return saved(cls, iid, out);  // the system's shell links
    };
  }
  void TearDown() override {
    // The replacement captured this fixture, so it must not stay installed after the test.
    jumpListObjects() = saved;
    CoUninitialize();
  }
  fakeDestinations list;
  fakeCollection tasks;
  std::function<HRESULT(REFCLSID, REFIID, void**)> saved;
};

// Runs an empty list first, which must not reach AddUserTasks, then a list with one task whose
// link is read back.
TEST_F(JumpListTest, TasksBecomeLinksToThisProgram) {
  platform::JumpList jump;
  ASSERT_TRUE(setJumpList(jump));
  EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "recent", "commit"}));
  // The second comparison should see just the second run.
  list.calls.clear();
  jump.Tasks.push_back({.Title = "New canvas", .Description = "Opens an empty canvas",
                        .Args = {"--new", "a b"}});
  auto set = setJumpList(jump);
  // Recognizes setTitle's error by its text. Another failure still fails the test below.
  if (!set && set.error().Message().find("property store") != std::string::npos) {
    GTEST_SKIP() << "the system's shell links have no property store here";
  }
  ASSERT_TRUE(set) << set.error().Message();
  EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "recent", "tasks 1", "commit"}));
  ASSERT_EQ(tasks.objects.size(), 1u);
  IShellLinkW* link = nullptr;
  // The collection keeps plain IUnknown pointers. This query adds a reference, which the Release
  // at the end returns.
  ASSERT_TRUE(SUCCEEDED(tasks.objects[0]->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  wchar_t text[1024];
  ASSERT_TRUE(SUCCEEDED(link->GetArguments(text, 1024)));
  EXPECT_EQ(wstr(text), "--new \"a b\"");
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The task named no path, so addTasks must have filled in the running program.
  ASSERT_TRUE(SUCCEEDED(link->GetPath(text, 1024, nullptr, 0)));
  EXPECT_EQ(wstr(text), wstr(self));
  link->Release();
}

// The commit is the last step that can fail, so the abort must follow it, and the message must
// name the call that failed.
TEST_F(JumpListTest, AFailedCommitAbortsAndSaysWhy) {
  list.failCommit = E_ACCESSDENIED;
  auto r = setJumpList({});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("ICustomDestinationList::CommitList"), std::string::npos);
  EXPECT_EQ(list.calls.back(), "abort");
}

// Uses the system's objects, without the fixture's fakes. Success and failure both pass, but a
// failure must carry an HRESULT in its message.
TEST(JumpListSystem, MissingClassesAreErrorsNotCrashes) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto set = setJumpList({.Tasks = {{.Title = "x"}}});
  // Wine makes the list but does not implement BeginList (E_NOTIMPL).
  if (!set) {
    EXPECT_NE(set.error().Message().find("failed (HRESULT"), std::string::npos) << set.error().Message();
  }
  (void)clearRecentDocuments();
  EXPECT_TRUE(addRecentDocument("C:\\nowhere\\x.vellumor"));
  CoUninitialize();
}

}  // namespace
}  // namespace vexo::windows::detail
