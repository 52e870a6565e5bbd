// The drop target driven as OLE drives it, with the program's own data object and with sources
// that lie; and the drag source's pieces.
#include <ole2.h>

#include "vexo/internal/windows/otherprogram_test.h"

namespace vexo::windows::detail {
namespace {

using platform::SurfaceEventKind;

// A source that lies: it lists many formats, answers QueryGetData for everything and fails
// every GetData, or hands out a stream of fixed bytes.
class LyingSource final : public IDataObject {
 public:
  // How many formats the enumerator hands out before it reports the end; zero ends the list at the
  // first call.
  int64_t listed = 5000;
  std::optional<std::string> stream;  // served for every format when set
  // Counts calls to Next, including one that finds the list at its end, so a test can tell how far
  // the target read.
  int64_t nexts = 0;
  // The out pointer is cleared before the check, because COM wants it null when the interface is
  // refused.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDataObject)) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never deletes: the source lives on the test's stack, and the count is there to be compared
  // afterwards.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // The requested clipboard format is ignored; what matters is that a stream is set and the caller
  // accepts one. A null pUnkForRelease leaves the receiver to release the stream itself through
  // ReleaseStgMedium.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (!stream || !(f->tymed & TYMED_ISTREAM)) return E_UNEXPECTED;
    m->tymed = TYMED_ISTREAM;
    m->pstm = memStream(*stream);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Promises data even when GetData is going to fail, so a target can't take this answer as proof
  // that a format can be read.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** out) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  // Starts at the test's own reference, so reading 1 after a drag means that the target gave back
  // what it took.
  ULONG refs = 1;
};

// Formats 0xC100 onwards with a target device each, and standard formats with other aspects.
class LyingEnum final : public IEnumFORMATETC {
 public:
  // Keeps a plain reference without AddRef, so the source has to outlive its enumerators.
  explicit LyingEnum(LyingSource& s) : s_(s) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because refs is gone once the object has deleted itself.
    ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  // Serves one format a call. The call is counted before the end is checked, so reading a list of
  // n formats to its end costs n + 1 calls.
  HRESULT STDMETHODCALLTYPE Next(ULONG asked, FORMATETC* out, ULONG* fetched) override {
    ++s_.nexts;
    if (asked != 1 || i_ >= s_.listed) return S_FALSE;
    // Under COM's rules the caller owns the target device and frees it with CoTaskMemFree, which
    // is why it comes from that allocator.
    auto* dev = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(sizeof(DVTARGETDEVICE)));
    // Index 0 gives 0xC100 with the icon aspect, 1 gives format 2 with content, 2 gives 0xC102
    // with content and 3 gives format 2 as an icon. The remainder keeps the number at or below
    // 0xF0FF, inside the range of registered formats.
    out[0] = FORMATETC{static_cast<CLIPFORMAT>(i_ % 2 ? 2 : 0xC100 + i_ % 0x3000), dev,
                       static_cast<DWORD>(i_ % 3 ? DVASPECT_CONTENT : DVASPECT_ICON), -1, TYMED_HGLOBAL};
    ++i_;
    if (fetched) *fetched = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }
  ULONG refs = 1;

 private:
  LyingSource& s_;
  int64_t i_ = 0;
};

// Defined here because LyingEnum has to be complete. The enumerator is born with one reference,
// which passes to the caller.
HRESULT LyingSource::EnumFormatEtc(DWORD, IEnumFORMATETC** out) {
  *out = new LyingEnum(*this);
  return S_OK;
}

// Opens one window with a surface and calls its drop target directly, as OLE would, while the
// recording handler plays the content.
class DropTargetTest : public OtherProgramTest {
 protected:
  void SetUp() override {
    OtherProgramTest::SetUp();
    // Taken before the window opens, since opening it creates the surface's drop target; with the
    // window open and no drag left the count is baseline + 1.
    baseline = liveOleObjects();
    opened = open();
    ASSERT_TRUE(opened.window);
    target = surfaceOf(*opened.window).dropTarget;
    ASSERT_NE(target, nullptr);
    // OLE passes screen coordinates, so the point 10, 20 of the client area is converted; the
    // events are expected to report 10, 20 again.
    POINT origin{0, 0};
    ClientToScreen(surfaceOf(*opened.window).hwnd, &origin);
    at = {origin.x + 10, origin.y + 20};
  }
  // The content's answer to each event.
  void answer(std::function<bool(const platform::SurfaceEvent&)> fn) {
    // Replaces the earlier answer, so one test can change how the content behaves between drags.
    opened.handler->OnSurfaceEvent = std::move(fn);
  }
  // The recorded events pile up over a test unless it clears them, so counts taken here are totals
  // so far.
  std::vector<platform::SurfaceEvent> events(SurfaceEventKind k) {
    return ofKind(opened.handler->Events, k);
  }

  Opened opened;
  // Borrowed from the surface; it must not be used after the window has closed.
  DropTarget* target = nullptr;
  POINTL at{};
  int64_t baseline = 0;
};

// One item in five formats. The file list and the URI list carry the same file, and the plenith
// format stands for one that is not standard.
transfer::Data richData() {
  return transfer::New({transfer::NewItem(
      {transfer::Bytes(transfer::Format::Text, "abc"),
       transfer::Bytes(transfer::Format("text/html"), "<b>x</b>"),
       transfer::Bytes(transfer::Format("application/x-plenith-blocks+json"), "{}"),
       transfer::Bytes(transfer::Format::FileList, "file:///C:/a.txt"),
       transfer::Bytes(transfer::Format::URIList, "file:///C:/a.txt")})});
}

TEST_F(DropTargetTest, OfferAndDrop) {
  DataObject* src = newTransferData(richData(), "tok", false).value();
  platform::DataDragEvent seen;
  answer([&](const platform::SurfaceEvent& ev) {
    if (ev.Kind == SurfaceEventKind::DataDragOver) {
      // Copied before the answer is filled in, so seen holds what the target offered and not what
      // the content chose.
      seen = *ev.Drag;
      // The content answers by writing into the event: the operation it would perform and the
      // formats it wants fetched at the drop.
      ev.Drag->Operation = transfer::OperationCopy;
      ev.Drag->Formats = {transfer::Format::Text, transfer::Format("text/html"),
                          transfer::Format::FileList};
      return true;
    }
    if (ev.Kind == SurfaceEventKind::DataDrop) {
      seen = *ev.Drag;
      return true;
    }
    return false;
  });
  // The effect goes both ways: it brings in what the source allows and carries out what the target
  // chose, so it has to be set again before each call.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  ASSERT_EQ(target->DragEnter(src, MK_LBUTTON | MK_CONTROL, at, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(seen.Session, "tok");
  // Link was allowed as well, but it is not passed on as an operation of the offer.
  EXPECT_EQ(seen.Offer.Operations, transfer::OperationCopy | transfer::OperationMove);
  EXPECT_EQ(seen.Offer.Suggested, transfer::OperationCopy);
  EXPECT_TRUE(seen.HasFiles);
  std::vector<std::string> names;
  for (auto& f : seen.Offer.Formats) names.push_back(f.str());
  for (std::string_view want : {"text/plain", "text/html", "application/x-plenith-blocks+json",
                                "application/x-vexo-file-list", "text/uri-list"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  // The session travels as a format of the data object, yet reaches the content as Session and
  // must stay out of the list.
  EXPECT_EQ(std::find(names.begin(), names.end(), "application/x-vexo-drag-session"), names.end());
  auto over = events(SurfaceEventKind::DataDragOver);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_DOUBLE_EQ(over[0].X, 10);
  EXPECT_DOUBLE_EQ(over[0].Y, 20);

  // Keys decide the suggested operation at every move.
  struct Keys {
    DWORD keys;
    transfer::Operation want;
  } keys[] = {{MK_SHIFT, transfer::OperationMove},
              {MK_SHIFT | MK_CONTROL, transfer::OperationCopy},
              {0, transfer::OperationNone}};
  // Shift suggests a move, Shift with Control a copy, and neither key leaves no suggestion,
  // although the source allows both.
  for (const Keys& k : keys) {
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON | k.keys, at, &effect);
    EXPECT_EQ(seen.Offer.Suggested, k.want) << k.keys;
  }

  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // The drop lies 5 pixels right of the last move, so the 15 below shows that the event uses the
  // drop's own point and not a remembered one.
  ASSERT_EQ(target->Drop(src, 0, POINTL{at.x + 5, at.y}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  auto drops = events(SurfaceEventKind::DataDrop);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_DOUBLE_EQ(drops[0].X, 15);
  // Files holds Windows paths made from the list, while reading the format itself still gives the
  // URI.
  EXPECT_EQ(drops[0].Files, std::vector<std::string>{"C:\\a.txt"});
  // Read after Drop has returned, from the copy of the event, so the data has to stay readable
  // beyond the call.
  EXPECT_EQ(seen.Data.Read(transfer::Format::Text).value(), "abc");
  EXPECT_EQ(seen.Data.Read(transfer::Format("text/html")).value(), "<b>x</b>");
  EXPECT_EQ(seen.Data.Read(transfer::Format::FileList).value(), "file:///C:/a.txt");
  // The drop ends the drag, and the target must keep no state of it for the next one.
  EXPECT_EQ(target->drag(), nullptr);

  // A chosen format the source lacks: no drop event, nothing accepted.
  answer([&](const platform::SurfaceEvent& ev) {
    // A drop would be accepted here, so the missing drop event below is the target's doing and not
    // a refusal by the content.
    if (ev.Kind != SurfaceEventKind::DataDragOver) return ev.Kind == SurfaceEventKind::DataDrop;
    ev.Drag->Operation = transfer::OperationMove;
    ev.Drag->Formats = {transfer::Format::Text, transfer::Format("image/png")};
    return true;
  });
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target->DragEnter(src, MK_LBUTTON, at, &effect);
  // The missing image/png does not show while hovering: the chosen move is reported, and the
  // effect becomes none at the drop.
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  target->Drop(src, 0, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // Still the one event of the first drop.
  EXPECT_EQ(events(SurfaceEventKind::DataDrop).size(), 1u);

  // Leaving: one left event with an empty drag.
  effect = DROPEFFECT_COPY;
  target->DragEnter(src, MK_LBUTTON, at, &effect);
  target->DragLeave();
  EXPECT_EQ(events(SurfaceEventKind::DataDragLeave).size(), 1u);
  // Reaching zero shows that the target holds no reference after two drops and a leave.
  EXPECT_EQ(src->Release(), 0u);
}

TEST_F(DropTargetTest, RefusedDragsAndLinkOnlyFiles) {
  DataObject* src = newTransferData(transfer::FileData({"C:\\f.txt"}).value(), "", false).value();
  // Content that takes no data drag: the effect is none and a drop sends nothing.
  answer([](const platform::SurfaceEvent&) { return false; });
  DWORD effect = DROPEFFECT_COPY;
  target->DragEnter(src, MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  // Set back to copy, because DragEnter has already written none and the check after Drop would
  // otherwise prove nothing.
  effect = DROPEFFECT_COPY;
  target->Drop(src, 0, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(events(SurfaceEventKind::DataDrop).empty());

  // A source that allows only linking files, over content that takes plain file drags.
  answer([](const platform::SurfaceEvent& ev) {
    return ev.Kind == SurfaceEventKind::FileDragOver || ev.Kind == SurfaceEventKind::FileDrop;
  });
  // The content refuses the data events but takes the file ones, so the same object now arrives as
  // a FileDrop with its path.
  effect = DROPEFFECT_LINK;
  target->DragEnter(src, MK_LBUTTON, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_LINK));
  effect = DROPEFFECT_LINK;
  target->Drop(src, 0, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_LINK));
  auto files = events(SurfaceEventKind::FileDrop);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].Files, std::vector<std::string>{"C:\\f.txt"});
  EXPECT_EQ(src->Release(), 0u);
}

TEST_F(DropTargetTest, LyingSourcesAreRefusedCleanly) {
  LyingSource liar;
  size_t offered = 0;
  answer([&](const platform::SurfaceEvent& ev) {
    // Accepts a drop if one is sent, so an empty list of drops below means that the target held it
    // back.
    if (ev.Kind != SurfaceEventKind::DataDragOver) return ev.Kind == SurfaceEventKind::DataDrop;
    offered = ev.Drag->Offer.Formats.size();
    ev.Drag->Operation = transfer::OperationCopy;
    ev.Drag->Formats = {transfer::Format::Text};
    return true;
  });
  DWORD effect = DROPEFFECT_COPY;
  // Reading the whole list would take 5001 calls to Next: one for each of the 5000 formats and one
  // that finds the end.
  target->DragEnter(&liar, MK_LBUTTON, at, &effect);
  // At most 1024 records looked at; only content-aspect ones with a name count, plus the six
  // asked by name.
  EXPECT_LE(liar.nexts, 1024);
  EXPECT_GT(offered, 0u);
  EXPECT_LE(offered, 1024u + 6u);
  effect = DROPEFFECT_COPY;
  target->Drop(&liar, 0, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));  // every GetData fails
  EXPECT_TRUE(events(SurfaceEventKind::DataDrop).empty());
  // Back to the test's own reference, although the drop failed halfway.
  EXPECT_EQ(liar.refs, 1u);

  // A source that serves only a stream of 100,000 bytes.
  liar.listed = 0;
  // With nothing listed, text can be found just by asking for it through QueryGetData, and GetData
  // then serves it as a stream.
  liar.stream = std::string(100000, 'x');
  // The first six bytes are "ab" in UTF-16 followed by a zero character. The length is given
  // because the literal contains zeros. The text must end at that zero and not run on into the
  // x's.
  liar.stream->replace(0, 6, std::string("a\0b\0\0\0", 6));
  std::string got;
  answer([&](const platform::SurfaceEvent& ev) {
    // The fallback "?" keeps a failed read apart from an empty text.
    if (ev.Kind == SurfaceEventKind::DataDrop) got = ev.Drag->Data.Read(transfer::Format::Text).value_or("?");
    if (ev.Kind == SurfaceEventKind::DataDragOver) {
      ev.Drag->Operation = transfer::OperationCopy;
      ev.Drag->Formats = {transfer::Format::Text};
    }
    return true;
  });
  effect = DROPEFFECT_COPY;
  target->DragEnter(&liar, MK_LBUTTON, at, &effect);
  target->Drop(&liar, 0, at, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(got, "ab");
  EXPECT_EQ(liar.refs, 1u);
}

TEST_F(DropTargetTest, InterfacesAndLifetime) {
  void* p = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IDropTarget, &p), S_OK);
  EXPECT_EQ(p, static_cast<IDropTarget*>(target));
  // Gives back the reference QueryInterface added; otherwise the object would outlive the window
  // and the last count would be one too high.
  target->Release();
  EXPECT_EQ(target->QueryInterface(IID_IDataObject, &p), E_NOINTERFACE);
  EXPECT_EQ(target->QueryInterface(IID_IDropSource, &p), E_NOINTERFACE);
  // The one extra object is the surface's drop target.
  EXPECT_EQ(liveOleObjects(), baseline + 1);
  opened.window->Close();
  // Lets the messages queued by closing run before the objects are counted.
  drain();
  EXPECT_EQ(liveOleObjects(), baseline);
}

// The helper drags text from its window at (700, 500) while xdotool moves the pointer: onto
// the surface and releasing there, pressing Escape there, or releasing outside the window.
TEST_F(DropTargetTest, DragsFromAnotherProgram) {
  const transfer::Format png("image/png");
  image::RGBA img{1, 1, {1, 2, 3, 255}, false};
  // Compared byte for byte after the drop, so the picture has to cross unchanged and not be
  // decoded and encoded again.
  std::string picture = image::EncodePNG(img).value();
  std::vector<std::string> dropped;
  platform::DataDragEvent last;
  answer([&](const platform::SurfaceEvent& ev) {
    if (ev.Kind == SurfaceEventKind::DataDragOver) {
      ev.Drag->Operation = transfer::OperationCopy;
      ev.Drag->Formats = {transfer::Format::Text, transfer::Format::FileList, png};
      return true;
    }
    if (ev.Kind == SurfaceEventKind::DataDrop) {
      dropped.push_back(ev.Drag->Data.Read(transfer::Format::Text).value_or("?"));
      last = *ev.Drag;
    }
    return ev.Kind == SurfaceEventKind::DataDrop;
  });
  opened.window->Show();
  // The pointer is moved on the real screen, so the window has to be visible there before it can
  // be a target.
  ASSERT_TRUE(pump([&] { return IsWindowVisible(opened.window->hwnd) != 0; }));
  drain();
  POINT in{100, 80};
  ClientToScreen(surfaceOf(*opened.window).hwnd, &in);
  // The result is the drag's HRESULT in hex and then its effect: 00040100 is DRAGDROP_S_DROP,
  // 00040101 is DRAGDROP_S_CANCEL, and an effect of 1 is copy. A release outside therefore counts
  // as a drop with effect 0.
  struct Case {
    std::string name, moves, result;
    size_t drops, leaves;
  } cases[] = {
      {"dropped", fmt::format("mousemove {} {} sleep 0.3 mousemove {} {} sleep 0.5 mouseup 1", in.x - 5,
                              in.y - 5, in.x, in.y),
       "00040100 1", 1, 0},
      {"escaped", fmt::format("mousemove {} {} sleep 0.5 key Escape sleep 0.3 mouseup 1", in.x, in.y),
       "00040101 0", 0, 1},
      {"dropped outside", "mousemove 1000 900 sleep 0.5 mouseup 1", "00040100 0", 0, 0},
  };
  for (const Case& c : cases) {
    // Cleared so that the counts below belong to this case alone.
    opened.handler->Events.clear();
    dropped.clear();
    std::string out = tempFile("drag");
    // The contents go as hex because they hold zero bytes, which a command line can't carry. 13
    // and 15 are the standard formats CF_UNICODETEXT and CF_HDROP.
    HANDLE p = startHelper({"drag", out, "700", "500", "13", hexOf(utf16Bytes("dragged")), "15",
                            hexOf(dropFiles(std::vector<std::string>{"C:\\d.txt"})), "PNG",
                            hexOf(picture)});
    ASSERT_TRUE(p);
    // The button must not go down before the helper's window is there to take the press.
    ASSERT_TRUE(pump([] { return FindWindowW(L"ClipHelperDrag", nullptr) != nullptr; })) << c.name;
    // Runs in the background: OLE delivers a drag from another process through this thread's
    // messages, so the thread can't sit waiting for the shell.
    ASSERT_TRUE(hostShellAsync("xdotool mousemove 730 530 sleep 0.3 mousedown 1 sleep 0.5 " + c.moves));
    EXPECT_EQ(finish(p), 0) << c.name;
    std::string result = slurp(out);
    while (!result.empty() && result.back() == '\n') result.pop_back();
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(events(SurfaceEventKind::DataDragOver).empty(), c.name == "dropped outside") << c.name;
    // Stops the test on a mismatch, since dropped[0] is read next.
    ASSERT_EQ(dropped.size(), c.drops) << c.name;
    if (c.drops) {
      EXPECT_EQ(dropped[0], "dragged");
      auto drop = events(SurfaceEventKind::DataDrop);
      ASSERT_EQ(drop.size(), 1u);
      EXPECT_DOUBLE_EQ(drop[0].X, 100);
      EXPECT_DOUBLE_EQ(drop[0].Y, 80);
      EXPECT_EQ(drop[0].Files, std::vector<std::string>{"C:\\d.txt"});
      EXPECT_TRUE(last.HasFiles);
      EXPECT_EQ(last.Data.Read(transfer::Format::FileList).value_or("?"), "file:///C:/d.txt");
      EXPECT_EQ(last.Data.Read(png).value_or("?"), picture);
    }
    // Escape over the surface ends in one leave. A drop ends the drag itself and sends none, and a
    // pointer that never came over the surface has nothing to leave.
    EXPECT_EQ(events(SurfaceEventKind::DataDragLeave).size(), c.leaves) << c.name;
    DeleteFileW(u16(out).c_str());
  }
}

// The cancelling case's drag: cancelled from the drag's own state once it runs and the pointer
// is over the helper's window, so that no clock races the button.
struct Cancelling {
  // Kept outside the test because the timer callback is a plain function pointer and can't capture
  // locals.
  Surface* surface = nullptr;
  HWND over = nullptr;
  // Set anew at each tick; after the drag it tells whether the pointer had arrived when the cancel
  // was sent.
  bool wasOver = false;
  // The tick count from which the timer cancels even if the pointer never arrived, so that a lost
  // move can't leave the drag running.
  ULONGLONG giveUp = 0;
} cancelling;

// StartDataDrag from the surface into the helper's drop target while xdotool moves the pointer.
// The escaped and cancelled drags release the button only after they ended, so that no release
// can end them first or reach the next case's drag.
TEST_F(DropTargetTest, DragsIntoAnotherProgram) {
  opened.window->Show();
  ASSERT_TRUE(pump([&] { return IsWindowVisible(opened.window->hwnd) != 0; }));
  drain();
  Surface& s = surfaceOf(*opened.window);
  POINT in{100, 80};
  ClientToScreen(s.hwnd, &in);
  const std::string onto = "mousemove 730 530 sleep 0.3 mousemove 740 540 sleep 0.5 mouseup 1";
  struct Case {
    std::string name, mode, moves;
    bool cancel;
    transfer::Operation op;
    // Cancelling from the program is expected to report escaped too, because the drag source ends
    // both in the same way.
    bool canceled, escaped, delivered;
  } cases[] = {
      {"dropped", "accept", onto, false, transfer::OperationCopy, false, false, true},
      {"refused", "refuse", onto, false, transfer::OperationNone, false, false, false},
      {"escaped", "accept", "mousemove 730 530 sleep 0.5 key Escape", false,
       transfer::OperationNone, true, true, false},
      {"canceled", "accept", "mousemove 730 530", true, transfer::OperationNone, true, true, false},
  };
  for (const Case& c : cases) {
    std::string out = tempFile("target");
    // The last two arguments name the formats the helper is to write out: the text and the
    // session.
    HANDLE p = startHelper({"target", out, "700", "500", c.mode, "13", "application/x-vexo-drag-session"});
    ASSERT_TRUE(p);
    HWND helperWindow = nullptr;
    ASSERT_TRUE(pump([&] {
      // The title is part of the search, so a window of that class that is not yet ready does not
      // count.
      return (helperWindow = FindWindowW(L"ClipHelperTarget", L"ready")) != nullptr;
    })) << c.name;
    // The drag starts only once the surface saw the press: a drag started before it ends at once.
    size_t presses = events(SurfaceEventKind::PointerDown).size();
    ASSERT_EQ(hostShell(fmt::format("xdotool mousemove {} {} mousedown 1", in.x, in.y)), 0);
    ASSERT_TRUE(pump([&] { return events(SurfaceEventKind::PointerDown).size() > presses; })) << c.name;
    drain();
    // Started before the drag, because StartDataDrag does not return until the drag is over. The
    // pause leaves time for it to begin.
    ASSERT_TRUE(hostShellAsync("sleep 0.5; xdotool " + c.moves));
    UINT_PTR timer = 0;
    if (c.cancel) {
      cancelling = {&s, helperWindow, false, GetTickCount64() + 10000};
      // The timer has no window; its messages are dispatched by the drag's own loop, which lets
      // the callback run while StartDataDrag blocks.
      timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        POINT at{};
        GetCursorPos(&at);
        // WindowFromPoint may give a child window, so its root is what gets compared with the
        // helper's window.
        cancelling.wasOver = GetAncestor(WindowFromPoint(at), GA_ROOT) == cancelling.over;
        // Ticks before the drag has begun do nothing, since there is no source to cancel yet.
        if (!cancelling.surface->dragSource) return;
        if (!cancelling.wasOver && GetTickCount64() < cancelling.giveUp) return;
        // Stopped before cancelling, so that no later tick cancels a second time.
        KillTimer(nullptr, id);
        cancelDataDrag(*cancelling.surface);
      });
      ASSERT_NE(timer, 0u);
    }
    std::optional<transfer::Result> res;
    s.StartDataDrag({.Data = transfer::TextData("dragged out"),
                     .Operations = transfer::OperationCopy | transfer::OperationMove,
                     .Session = "tok",
                     .Done = [&](const transfer::Result& r) { res = r; }});
    // The moves of these cases contain no release, so the button is still down here and would
    // spoil the next press.
    if (c.canceled) {
      EXPECT_EQ(hostShell("xdotool mouseup 1"), 0) << c.name;
    }
    if (c.cancel) {
      KillTimer(nullptr, timer);
      // False would mean that the deadline and not the pointer's arrival caused the cancel.
      EXPECT_TRUE(cancelling.wasOver) << c.name;
    }
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->Operation, c.op) << c.name << " at " << res->Point.X << ", " << res->Point.Y;
    EXPECT_EQ(res->Canceled, c.canceled) << c.name;
    EXPECT_EQ(res->Escaped, c.escaped) << c.name;
    // The message is evaluated just when the check fails, so a null Err is not followed on
    // success.
    EXPECT_FALSE(res->Err) << c.name << ": " << res->Err->Message();
    EXPECT_EQ(s.dragSource, nullptr);
    // The helper wrote before it answered the drop.
    TerminateProcess(p, 0);
    finish(p);
    if (c.delivered) {
      std::string got = slurp(out);
      // The newline in the searched text marks the end of the hex, so extra bytes after the
      // expected ones would fail the match.
      EXPECT_NE(got.find("13 " + hexOf(utf16Bytes("dragged out")) + "\n"), got.npos) << got;
      EXPECT_NE(got.find("application/x-vexo-drag-session " + hexOf("tok") + "\n"), got.npos) << got;
      EXPECT_NE(got.find("effect 1"), got.npos) << got;
    }
    DeleteFileW(u16(out).c_str());
  }
  EXPECT_EQ(liveOleObjects(), baseline + 1);  // the surface's own drop target
}

TEST_F(DropTargetTest, PreviewReachesTheDragImageManager) {
  DataObject* o = newTransferData(transfer::TextData("x"), "", false).value();
  // Four bytes a pixel: 10 × 10 needs 400 bytes.
  platform::DragRequest req{.Preview = std::string(10 * 10 * 4, '\x80'), .Width = 10, .Height = 10,
                            .HotX = 4, .HotY = 4};
  // Wine's manager exists but does not implement InitializeFromBitmap yet.
  HRESULT hr = dragImage(surfaceOf(*opened.window), o, req);
  EXPECT_TRUE(hr == S_OK || hr == E_NOTIMPL) << std::hex << hr;
  // Leaves 10 bytes where the size calls for 400, which has to be caught before pixels are read
  // past the end.
  req.Preview.resize(10);  // shorter than its size says: no image
  EXPECT_EQ(dragImage(surfaceOf(*opened.window), o, req), E_INVALIDARG);
  // Neither call may leave a reference on the data object, whether the image was taken or refused.
  EXPECT_EQ(o->Release(), 0u);
}

// Sizes and hot spot scale by dpi / 96 and round down: 10 at 144 gives 15, 1 at 120 gives 1.25 and
// so 1, and 3 × 2 at 72 gives 2.25 × 1.5 and so 2 × 1.
TEST(DragSource, ImageSizes) {
  struct Case {
    int64_t w, h, hx, hy;
    uint32_t dpi;
    DragImageSize want;
  } cases[] = {
      {10, 10, 4, 4, 144, {15, 15, 6, 6}},
      {10, 10, 4, 4, 96, {10, 10, 4, 4}},
      {1, 1, 0, 0, 120, {1, 1, 0, 0}},
      {3, 2, 1, 1, 72, {2, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    DragImageSize got = dragImageSize(c.w, c.h, c.hx, c.hy, c.dpi);
    EXPECT_EQ(std::tie(got.W, got.H, got.HotX, got.HotY),
              std::tie(c.want.W, c.want.H, c.want.HotX, c.want.HotY))
        << c.w << "x" << c.h << " at " << c.dpi;
  }
}

TEST(DragSource, PreviewScaledByTheNearestPixel) {
  // 2 × 2 at 144 DPI: 3 × 3, the middle row and column repeating the first.
  platform::DragRequest req{.Preview = std::string("\1\1\1\1\2\2\2\2\3\3\3\3\4\4\4\4", 16),
                            .Width = 2, .Height = 2};
  // The four bytes of a pixel are equal, so the expected values do not depend on byte order.
  uint32_t a = 0x01010101, b = 0x02020202, c = 0x03030303, d = 0x04040404;
  // Columns 0, 1 and 2 read source columns 0 × 2 / 3 = 0, 1 × 2 / 3 = 0 and 2 × 2 / 3 = 1, and
  // rows do the same.
  EXPECT_EQ(dragImagePixels(req, 144), (std::vector<uint32_t>{a, a, b, a, a, b, c, c, d}));
  EXPECT_EQ(dragImagePixels(req, 96), (std::vector<uint32_t>{a, b, c, d}));
}

TEST(DragSource, QueryContinueDragAndInterfaces) {
  int64_t before = liveOleObjects();
  auto* s = new DropSource();
  EXPECT_EQ(s->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
  EXPECT_EQ(s->QueryContinueDrag(FALSE, MK_RBUTTON), DRAGDROP_S_DROP);  // only the left button
  EXPECT_EQ(s->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_FALSE(s->escaped);
  // Escape cancels although the left button is still held, and is remembered in escaped.
  EXPECT_EQ(s->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_TRUE(s->escaped);
  auto* c = new DropSource();
  // The flag has the effect of Escape: the next query cancels with the button held and no key
  // pressed.
  c->canceled = true;
  EXPECT_EQ(c->QueryContinueDrag(FALSE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_TRUE(c->escaped);
  EXPECT_EQ(c->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  void* p = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_IDropSource, &p), S_OK);
  // One reference is left, the one from new; this gave back the one QueryInterface added.
  EXPECT_EQ(s->Release(), 1u);
  EXPECT_EQ(s->QueryInterface(IID_IDropTarget, &p), E_NOINTERFACE);
  EXPECT_EQ(liveOleObjects(), before + 2);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(liveOleObjects(), before);
}

}  // namespace
}  // namespace vexo::windows::detail
