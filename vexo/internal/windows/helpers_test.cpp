/*
 * Checks the back end's helpers through their results: unit conversion, text, COM callback objects
 * and streams, system libraries and the retry delay. The COM tests act as an outside caller, going
 * through the object's function table and watching reference counts. The count of live handlers is
 * taken before and compared after, so a leaked object shows even if other tests left some behind.
 */
#include <gtest/gtest.h>

#include "vexo/internal/windows/internal.h"

namespace vexo::windows::detail {
namespace {

// Halves go up, also below zero: at 144 DPI 1 is 1.5 pixels and gives 2, while -1 is -1.5 and
// gives -1. The round trip holds because a pixel is smaller than a unit at these scales: rounding
// is off by at most half a pixel, 0.4 units at 120 DPI, which rounds back to the start.
TEST(UnitsTest, ConversionsRoundHalfUpAndFloorNegativeValues) {
  struct Case {
    // px and dip are separate results for the same v, not a round trip.
    int64_t v, dpi, px, dip;
  };
  for (Case c : {Case{100, 144, 150, 67}, Case{1, 144, 2, 1}, Case{0, 144, 0, 0},
                 Case{-1, 144, -1, -1}, Case{-100, 144, -150, -67}, Case{-101, 96, -101, -101},
                 Case{7, 120, 9, 6}}) {
    EXPECT_EQ(toPx(c.v, c.dpi), c.px) << c.v << " at " << c.dpi;
    EXPECT_EQ(toDIP(c.v, c.dpi), c.dip) << c.v << " at " << c.dpi;
  }
  // Saved geometry on a monitor left of or above the primary one does not creep.
  for (int64_t dpi : {120, 144, 168, 192})
    for (int64_t v = -500; v <= 500; ++v) ASSERT_EQ(toDIP(toPx(v, dpi), dpi), v) << v << " at " << dpi;
}

TEST(TextTest, UTF16BothWays) {
  // The explicit length keeps the NUL and the "b"; a plain literal would end at the NUL.
  EXPECT_EQ(u16(std::string("a\0b", 3)), L"ab");
  EXPECT_EQ(u16("\xF0\x9F\x98\x80"), std::wstring(L"\xD83D\xDE00"));
  EXPECT_EQ(u16(""), L"");
  EXPECT_EQ(u16("\xFF"), L"\xFFFD");
  EXPECT_EQ(wstr(nullptr), "");
  // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD.
  const wchar_t lone[] = {L'a', 0xD800, 0};
  EXPECT_EQ(wstr(lone), "a\xEF\xBF\xBD");
}

TEST(COMTest, HResultErrorsAndIdentifiers) {
  EXPECT_EQ(hresultError("OleSetClipboard", static_cast<HRESULT>(0x800401D0)).Message(),
            "vexo: OleSetClipboard failed (HRESULT 0x800401d0)");
  EXPECT_EQ(hresultError("X", 5).Message(), "vexo: X failed (HRESULT 0x000005)");
  EXPECT_TRUE(IsEqualGUID(guid("00000000-0000-0000-C000-000000000046"), IID_IUnknown));
  EXPECT_TRUE(IsEqualGUID(guid("c37ea93a-e7aa-450d-b16f-9746cb0407f3"),
                          __uuidof(IDCompositionDevice)));
}

// The object must not claim interfaces it does not implement: a caller would call methods
// through a table that has only four entries.
TEST(COMTest, CallbackObjectsAnswerOnlyTheirOwnInterfaces) {
  const GUID mine = guid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
  int invoked = 0;
  size_t before = liveHandlers();
  IUnknown* h = newHandler([&](uintptr_t a, uintptr_t b) { invoked += static_cast<int>(a + b); }, {mine});
  // Starts as a non-null value so that the checks below prove a refused query clears it.
  void* out = reinterpret_cast<void*>(1);
  for (const GUID& no : {IID_IAgileObject, IID_IMarshal, IID_IDispatch, __uuidof(IStream)}) {
    EXPECT_EQ(h->QueryInterface(no, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  for (const GUID& yes : {IID_IUnknown, mine}) {
    ASSERT_EQ(h->QueryInterface(yes, &out), S_OK);
    EXPECT_EQ(out, h);
  }
  // One reference from creation and two from the successful queries make three, so the releases
  // leave 2, 1 and, further down, 0.
  EXPECT_EQ(h->Release(), 2u);
  EXPECT_EQ(h->Release(), 1u);

  using invoke = HRESULT(STDMETHODCALLTYPE*)(void*, uintptr_t, uintptr_t);
  // Takes the fourth table entry by position, as a COM caller would.
  auto call = (*reinterpret_cast<invoke**>(h))[3];
  EXPECT_EQ(call(h, 2, 3), S_OK);
  EXPECT_EQ(invoked, 5);
  EXPECT_EQ(h->Release(), 0u);
  EXPECT_EQ(liveHandlers(), before);
  // After the last release the address is unknown: nothing runs, nothing fails.
  EXPECT_EQ(call(h, 2, 3), S_OK);
  EXPECT_EQ(invoked, 5);
  EXPECT_EQ(h->AddRef(), 0u);

  // A registering call that keeps no reference leaves nothing behind.
  EXPECT_EQ(withHandler([](uintptr_t, uintptr_t) {}, {}, [](IUnknown*) { return S_OK; }), S_OK);
  EXPECT_EQ(liveHandlers(), before);
}

// Delivers its bytes together with S_FALSE and does so again at each Read. It lives on the stack,
// so the reference counts are constants. Read ignores the size it is given and needs room for ten
// bytes.
class TenBytes final : public ISequentialStream {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void* buf, ULONG, ULONG* n) override {
    ++reads;
    std::memcpy(buf, "0123456789", 10);
    *n = 10;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  int reads = 0;
};

TEST(COMTest, Streams) {
  TenBytes ten;
  EXPECT_EQ(readStream(&ten), "0123456789");
  // One read shows that S_FALSE ended the loop; this stream does not return 0 bytes, so waiting
  // for that would not end.
  EXPECT_EQ(ten.reads, 1);
  // Larger than readStream's buffer of 65536, so it takes several reads. The "y" lies in the
  // second piece, so a lost or swapped piece changes the result.
  std::string big(200000, 'x');
  big[123456] = 'y';
  IStream* s = memStream(big);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(readStream(s), big);
  s->Release();
}

TEST(SystemTest, LibrariesComeFromTheSystemDirectory) {
  HMODULE m = systemDLL(L"imm32.dll");
  ASSERT_NE(m, nullptr);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
  // Compared without case, since Windows may report the path in another spelling.
  EXPECT_EQ(_wcsicmp(std::wstring(path, n).c_str(), (systemDirectory() + L"\\imm32.dll").c_str()), 0);
  EXPECT_EQ(systemFunction(L"imm32.dll", "NoSuchFunction"), nullptr);
  EXPECT_EQ(systemFunction(L"no-such-library.dll", "F"), nullptr);
  EXPECT_NE(systemImm().GetContext, nullptr);
}

// The delay is 2 to the power n seconds: n = 5 gives 32, and n = 6 would give 64 but is held at
// 60.
TEST(SystemTest, BackoffDoublesUpToAMinute) {
  std::vector<int64_t> secs;
  for (int n = 0; n < 9; ++n)
    secs.push_back(std::chrono::duration_cast<std::chrono::seconds>(backoff(n)).count());
  EXPECT_EQ(secs, (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

}  // namespace
}  // namespace vexo::windows::detail
