// The file actions of a document: duplicate, rename, move and revert.

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "vexo/base/format.h"
#include "vexo/base/fspath.h"
#include "vexo/document/document.h"
#include "vexo/document/service.h"

namespace vexo::document::detail {

namespace {

// Whether an item (a dangling link included) is at path.
bool itemExists(const std::string& path) {
  // The call does not follow links, so a dangling link counts as an item. An error, such as a
  // folder that may not be searched, answers false, so a false is only advice.
  std::error_code ec;
  auto st = std::filesystem::symlink_status(base::FSPath(path), ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

// Folds A to Z only and compares other bytes exactly, whatever the locale: "con" equals "CON",
// while accented letters differ by case.
bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<base::Error> invalidFileName(std::string_view name) {
  auto bad = [&] { return base::Errorf("vexo: invalid file name {}", base::Quote(name)); };
  if (name.empty() || name == "." || name == "..") return bad();
  // Unsigned, because the bytes of UTF-8 text from 0x80 up would be negative in a signed char and
  // fall below 0x20.
  for (unsigned char c : name) {
    if (c < 0x20 || std::string_view("/\\<>:\"|?*").find(char(c)) != std::string_view::npos) {
      return bad();
    }
  }
  if (name.back() == '.' || name.back() == ' ') return bad();
  // A device name stays one with any extension: "CON.txt" opens the console.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  // The whole stem must match, cut at the first dot and trimmed: "aux.tar.gz" gives "aux" and "CON
  // .txt" gives "CON", both refused, while "CONSOLE.txt" passes.
  for (std::string_view dev : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (asciiEqualFold(stem, dev)) return bad();
  }
  // "lpt1.txt" has the stem "lpt1" and is refused; "COMB" has no digit and passes.
  if (stem.size() == 4 && (asciiEqualFold(stem.substr(0, 3), "COM") ||
                           asciiEqualFold(stem.substr(0, 3), "LPT"))) {
    char d = stem[3];
    if (d >= '0' && d <= '9') return bad();
  }
  // Superscript digits 1–3 make device names too.
  if (stem.size() == 5 && (asciiEqualFold(stem.substr(0, 3), "COM") ||
                           asciiEqualFold(stem.substr(0, 3), "LPT"))) {
    // Each superscript digit takes two bytes in UTF-8, hence the stem size of 5. "COM10" is also
    // five bytes long, but its tail "10" matches none of them and passes.
    std::string_view tail = stem.substr(3);
    if (tail == "\xc2\xb9" || tail == "\xc2\xb2" || tail == "\xc2\xb3") return bad();
  }
  return std::nullopt;
}

bool isCrossVolume(const base::Error& err) {
  const auto* sys = base::As<base::SystemError>(err);
  if (!sys) return false;
#ifdef _WIN32
  return sys->Code == 17;  // ERROR_NOT_SAME_DEVICE
#else
  return sys->Code == EXDEV;
#endif
}

base::Result<> copyFile(const std::string& from, const std::string& to, bool replace) {
  // The C runtime opens with full sharing on Windows, so other programs keep their access.
  std::ifstream in(base::FSPath(from), std::ios::binary);
  // A missing source gets ErrNotExist, which callers can test for; one that is there but cannot be
  // opened gets a plain error.
  if (!in) {
    if (!itemExists(from)) {
      return base::Fail(base::Wrap(base::ErrNotExist, "vexo: opening {}", from));
    }
    return base::Fail(base::Errorf("vexo: opening {}: cannot read", from));
  }
  auto r = writeFileSafely(
      to,
      [&](const std::function<base::Result<>(std::string_view)>& sink) -> base::Result<> {
        std::string buf(1 << 16, '\0');
        // A short last read sets the stream's end and fail flags yet still delivers bytes, so
        // gcount is passed on before the loop tests the stream. 150,000 bytes arrive as 65,536,
        // 65,536 and 18,928. An empty file reads zero bytes once and never calls the sink.
        while (in) {
          in.read(buf.data(), std::streamsize(buf.size()));
          auto n = in.gcount();
          if (n > 0) TRY(sink(std::string_view(buf.data(), size_t(n))));
        }
        // Tests bad, not fail: reaching the end of the file sets the fail flag as well.
        if (in.bad()) return base::Fail(base::Errorf("vexo: reading {}", from));
        return {};
      },
      {.NoReplace = !replace});
  if (!r) return base::Fail(r.error());
  return {};
}

std::shared_ptr<docBase> docBase::duplicate() {
  // Runs before the lock below, since capture takes mu itself and the mutex is not recursive.
  docSnapshot snap = capture();
  std::string newName;
  {
    std::lock_guard lock(mu);
    newName = nameLocked();
    if (!path.empty()) {
      // Only the last extension goes: "notes.tar.gz" becomes "notes.tar copy". An untitled name is
      // left whole, as a dot in it starts no extension.
      auto cut = newName.rfind('.');
      if (cut != std::string::npos && newName.find_first_of("/\\", cut) == std::string::npos) {
        newName.resize(cut);
      }
    }
  }
  newName += " copy";
  // The capture has no value when the UI loop has stopped; the copy then starts from the kind's
  // empty content.
  std::any value = snap.value.has_value() ? snap.value : kind->empty();
  auto d = kind->create(value, newName);
  d->kind = kind;
  d->id = newDocumentID();
  {
    std::lock_guard lock(d->mu);
    // create leaves a document that counts as saved. restore marks it edited with no known saved
    // content, and dirtySince starts the clock for its unsaved work.
    d->restore(value);
    d->dirtySince = host().Clock().Now();
  }
  kind->show(d);
  return d;
}

base::Result<> docBase::rename(const std::string& newName) {
  std::string p = Path();
  if (p.empty()) return saveInteractive(true);
  Host& h = host();
  if (newName.empty()) {
    // The save dialog has asked about a file already there.
    std::string to = TRY(askPath(DocumentText(h, "rename"), DocumentText(h, "rename"),
                                 DocumentText(h, "renameTo")));
    return relocate(to, true);
  }
  if (auto bad = invalidFileName(newName)) return base::Fail(*bad);
  // The new name is taken as given, extension included: "b" for "/docs/a.txt" leads to "/docs/b",
  // not "/docs/b.txt".
  std::string to = base::JoinPath(folderOf(p), newName);
  if (itemExists(to)) return base::Fail(base::Errorf("vexo: {} already exists", to));
  return relocate(to, false);
}

base::Result<> docBase::moveTo(const std::string& given) {
  Host& h = host();
  std::string folder = given;
  if (folder.empty()) {
    auto chosen = TRY(h.Open({.Parent = parent(),
                              .Multiple = false,
                              .Title = DocumentText(h, "moveTo"),
                              .ButtonLabel = DocumentText(h, "move"),
                              .Folders = true,
                              .CreateFolders = true}));
    if (chosen.empty()) return base::Fail(ErrCanceled);
    folder = chosen.front();
  }
  // Whether the user agreed to replace a file at target; false when none was there.
  auto askReplace = [&](const std::string& target) -> base::Result<bool> {
    if (!itemExists(target)) return false;
    auto answer = h.Message({.Parent = parent(),
                             .Type = "warning",
                             .Message = DocumentText(h, "alreadyExists", {{"name", lastElement(target)}}),
                             .Detail = DocumentText(h, "alreadyExistsDetail"),
                             .Buttons = {DocumentText(h, "replaceFile"), DocumentText(h, "cancel")},
                             .DefaultButton = 0,
                             .CancelButton = 1});
    // A question that could not be shown counts as a refusal, so nothing is replaced without a
    // yes.
    if (!answer || *answer != 0) return base::Fail(ErrCanceled);
    return true;
  };
  std::string p, display;
  {
    // Read together under one lock so that path and name belong to the same state, and only after
    // the panel, which may stay open for long.
    std::lock_guard lock(mu);
    p = path;
    display = nameLocked();
  }
  if (p.empty()) {
    std::string target =
        base::JoinPath(folder, display + "." + kind->types.front().Extensions.front());
    // Only a cancel matters here: writeSaveAs writes over a file at the target. "Untitled 2" with
    // a first extension "txt" goes to "Untitled 2.txt".
    TRY(askReplace(target));
    TRY(write(target, writeSaveAs));
    return {};
  }
  std::string target = base::JoinPath(folder, lastElement(p));
  // Must come before the question, which would otherwise ask to replace the document's own file.
  if (target == p) return {};
  bool replace = TRY(askReplace(target));
  return relocate(target, replace);
}

base::Result<> docBase::relocate(const std::string& to, bool replace) {
  {
    // io is held from the move until path is updated, so no other holder of io sees the file gone
    // from a path the document still names. mu is taken later, as the lock order demands.
    std::lock_guard ioLock(io);
    std::string from = Path();
    // The look for a file at `to` was advice: one made since then is never replaced unasked.
    auto moved = replace ? base::Rename(from, to) : base::RenameNoReplace(from, to);
    if (!moved) {
      if (base::Is(moved.error(), base::ErrExist)) {
        return base::Fail(base::Errorf("vexo: {} already exists", to));
      }
      // Only a move between volumes falls back to copy and remove; other failures leave the file
      // and the document as they were.
      if (!isCrossVolume(moved.error())) return base::Fail(moved.error());
      auto copied = copyFile(from, to, replace);
      if (!copied) {
        if (base::Is(copied.error(), base::ErrExist)) {
          return base::Fail(base::Errorf("vexo: {} already exists", to));
        }
        return base::Fail(copied.error());
      }
      // The source goes only once the copy is complete. If removing it fails, the document keeps
      // its old path.
      TRY(base::Remove(from));
    }
    // The disk is asked before mu is taken, so a slow volume does not hold up those who need the
    // document's state.
    auto st = statStamp(to);
    bool writable = fileWritable(to);
    std::lock_guard lock(mu);
    path = to;
    // The outer test is for a failed look, the inner for a missing file; in both cases the old
    // stamp stays.
    if (st && *st) stamp = **st;
    readOnly = !writable;
  }
  host().AddRecent(to);
  // watch follows the document's path, so it has to run after path is set.
  watch();
  notify();
  return {};
}

base::Result<> docBase::revert() {
  std::string p, display;
  bool isEdited;
  {
    std::lock_guard lock(mu);
    p = path;
    isEdited = edited;
    display = nameLocked();
  }
  // With no changes or no file there is nothing to go back to; this succeeds without a question or
  // a read.
  if (!isEdited || p.empty()) return {};
  Host& h = host();
  auto answer = h.Message({.Parent = parent(),
                           .Type = "warning",
                           .Message = DocumentText(h, "revertQuestion", {{"name", display}}),
                           .Detail = DocumentText(h, "revertDetail"),
                           .Buttons = {DocumentText(h, "revertDocument"), DocumentText(h, "cancel")},
                           .DefaultButton = 0,
                           .CancelButton = 1});
  if (!answer || *answer != 0) return base::Fail(ErrCanceled);
  // No change count is passed, so edits made while the question was open do not stop the reload.
  return reload(p);
}

}  // namespace vexo::document::detail
