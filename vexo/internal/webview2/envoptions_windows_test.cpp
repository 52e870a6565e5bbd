// The options object called the way the runtime calls it: through its method table.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/internal/webview2/envoptions.h"
#include "vexo/internal/webview2/interfaces.h"

namespace vexo::webview2 {
namespace {

using QueryFn = HRESULT(STDMETHODCALLTYPE*)(void*, REFIID, void**);
using RefFn = ULONG(STDMETHODCALLTYPE*)(void*);
using GetFn = HRESULT(STDMETHODCALLTYPE*)(void*, LPWSTR*);
using PutFn = HRESULT(STDMETHODCALLTYPE*)(void*, LPCWSTR);
using GetBoolFn = HRESULT(STDMETHODCALLTYPE*)(void*, BOOL*);
using PutBoolFn = HRESULT(STDMETHODCALLTYPE*)(void*, BOOL);
using O = ICoreWebView2EnvironmentOptions;

// The object's first word is its method table, so this reads the table pointer, takes entry i and
// casts it to F. F must match the slot's real signature, since nothing checks it.
template <typename F>
F slot(void* object, int i) {
  return reinterpret_cast<F>((*static_cast<void* const* const*>(object))[i]);
}

// IIDFromString wants the braces around the text, which the kIID constants leave out.
GUID iid(const wchar_t* text) {
  GUID g{};
  EXPECT_EQ(IIDFromString(text, &g), S_OK);
  return g;
}

// The string a getter returns, freed; "(null)" for a null string.
std::string take(void* object, int i) {
  // Starts as a non-null dummy, so a getter that returns S_OK without writing its result cannot
  // pass for one that gave a null string.
  LPWSTR s = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(slot<GetFn>(object, i)(object, &s), S_OK);
  if (!s) return "(null)";
  std::string out;
  // Narrowing each unit keeps ASCII intact, which is all the expected values use.
  for (const wchar_t* p = s; *p; ++p) out += static_cast<char>(*p);
  CoTaskMemFree(s);
  return out;
}

TEST(EnvOptions, MethodTable) {
  void* o = newEnvOptions("zh-Hant-HK", "--a --b");
  ASSERT_NE(envOptionsOf(o), nullptr);
  // The script part is dropped on the way in: zh-Hant-HK was given and zh-HK comes back.
  EXPECT_EQ(take(o, O::get_Language), "zh-HK");
  EXPECT_EQ(take(o, O::get_AdditionalBrowserArguments), "--a --b");
  EXPECT_EQ(take(o, O::get_TargetCompatibleBrowserVersion), "86.0.616.0");
  EXPECT_EQ(slot<PutFn>(o, O::put_Language)(o, L"fr"), S_OK);
  EXPECT_EQ(slot<PutFn>(o, O::put_AdditionalBrowserArguments)(o, L"--c"), S_OK);
  EXPECT_EQ(slot<PutFn>(o, O::put_TargetCompatibleBrowserVersion)(o, L"1.0"), S_OK);
  EXPECT_EQ(take(o, O::get_Language), "zh-HK");  // the puts change nothing
  EXPECT_EQ(take(o, O::get_AdditionalBrowserArguments), "--a --b");
  // Starts TRUE so that the FALSE below must have been written by the getter.
  BOOL sso = TRUE;
  EXPECT_EQ(slot<GetBoolFn>(o, O::get_AllowSingleSignOnUsingOSPrimaryAccount)(o, &sso), S_OK);
  EXPECT_EQ(sso, FALSE);
  EXPECT_EQ(slot<PutBoolFn>(o, O::put_AllowSingleSignOnUsingOSPrimaryAccount)(o, TRUE), S_OK);
  for (int i : {O::get_Language, O::get_AdditionalBrowserArguments,
                O::get_TargetCompatibleBrowserVersion}) {
    // A null result pointer has to be refused before anything is written through it.
    EXPECT_EQ(slot<GetFn>(o, i)(o, nullptr), E_POINTER) << i;
  }

  // QueryInterface: IUnknown and the options interface, nothing else.
  void* out = nullptr;
  auto query = slot<QueryFn>(o, IUnknownSlots::QueryInterface);
  EXPECT_EQ(query(o, iid(L"{00000000-0000-0000-C000-000000000046}"), &out), S_OK);
  EXPECT_EQ(out, o);
  EXPECT_EQ(query(o, iid(L"{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}"), &out), S_OK);
  EXPECT_EQ(out, o);
  // This is the environment's identifier, a declared interface that the object does not implement.
  // Since out still holds o from the query before, the null check after it shows that a refusal
  // clears the result.
  EXPECT_EQ(query(o, iid(L"{b96d755e-0319-4e92-a296-23436f46a1fc}"), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(query(o, iid(L"{00000000-0000-0000-C000-000000000046}"), nullptr), E_POINTER);

  // Two references from QueryInterface, one from creation, one more here.
  auto addRef = slot<RefFn>(o, IUnknownSlots::AddRef);
  auto release = slot<RefFn>(o, IUnknownSlots::Release);
  EXPECT_EQ(addRef(o), 4u);
  EXPECT_EQ(release(o), 3u);
  EXPECT_EQ(release(o), 2u);
  EXPECT_EQ(release(o), 1u);
  // The fourth release frees the object, so from here on o is used just as an address to look up,
  // never through slot, which would read freed memory.
  EXPECT_EQ(release(o), 0u);
  EXPECT_EQ(envOptionsOf(o), nullptr);
  EXPECT_EQ(envOptionsRef(o, 1), 0);  // gone: nothing is touched
  EXPECT_EQ(envOptionsRef(o, -1), 0);
}

TEST(EnvOptions, EmptyValuesGiveNullStrings) {
  void* o = newEnvOptions("", "");
  // An empty string is reported as null and not as an empty allocation, yet the getter still
  // succeeds.
  EXPECT_EQ(take(o, O::get_Language), "(null)");
  EXPECT_EQ(take(o, O::get_AdditionalBrowserArguments), "(null)");
  // Drops the creation reference directly, without the method table; 1 - 1 = 0 also frees the
  // object.
  EXPECT_EQ(envOptionsRef(o, -1), 0);
  EXPECT_EQ(coTaskString(u""), nullptr);
}

// References taken and dropped on several threads at once keep one count.
TEST(EnvOptions, CountAcrossThreads) {
  void* o = newEnvOptions("de", "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([o] {
      // Each round takes a reference, reads and releases, so 4 threads make 4000 balanced pairs.
      // The creation reference is held throughout, so no round can bring the count to zero.
      for (int i = 0; i < 1000; ++i) {
        slot<RefFn>(o, IUnknownSlots::AddRef)(o);
        EXPECT_EQ(take(o, O::get_Language), "de");
        slot<RefFn>(o, IUnknownSlots::Release)(o);
      }
    });
  }
  for (auto& t : threads) t.join();
  // With a delta of 0 this reads the count, which must be back at the creation reference alone; a
  // lost update would leave another number.
  EXPECT_EQ(envOptionsRef(o, 0), 1);
  EXPECT_EQ(envOptionsRef(o, -1), 0);
}

}  // namespace
}  // namespace vexo::webview2
