// The naming rules: cleaned names and the search for a free numbered one.
#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/library/internal.h"
#include "internal/library/library.h"
#include "vexo/base/file.h"
#include "vexo/base/format.h"
#include "vexo/base/fspath.h"
#include "vexo/base/strings.h"
#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace plenith::library {

using vexo::base::Fail;
using vexo::base::JoinPath;

namespace {

// Returns a view into s, so the bytes behind s must outlive the result. Whole code points are cut
// from both ends, which keeps a multi-byte space from being split.
std::string_view trimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    auto r = vexo::base::DecodeRune(s);
    if (!vexo::base::IsSpace(r.rune)) break;
    s.remove_prefix(r.size);
  }
  while (!s.empty()) {
    auto r = vexo::base::DecodeLastRune(s);
    if (!vexo::base::IsSpace(r.rune)) break;
    s.remove_suffix(r.size);
  }
  return s;
}

// Windows opens a device instead of a file under these names, whatever follows the first dot.
bool isDeviceName(std::string_view name) {
  // "nul.tar.gz" gives the stem "nul". A name without a dot is taken whole, since find returns
  // npos. Spaces before the dot go next, so "con .txt" is caught too.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string lower = vexo::base::ASCIILower(stem);
  static constexpr std::array<std::string_view, 4> kPlain{"con", "prn", "aux", "nul"};
  for (auto d : kPlain) {
    if (lower == d) return true;
  }
  // "com1" and "LPT9" match, "com0" and "com10" do not. The length test comes first and keeps
  // lower[3] in range.
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) &&
         lower[3] >= '1' && lower[3] <= '9';
}

// Letters and marks that show nothing (the default-ignorable ones); formats, spaces and
// controls are not graphic anyway.
bool blankGraphic(char32_t r) {
  return r == 0x034F || r == 0x115F || r == 0x1160 || r == 0x17B4 || r == 0x17B5 ||
         (r >= 0x180B && r <= 0x180D) || r == 0x180F || r == 0x3164 || (r >= 0xFE00 && r <= 0xFE0F) ||
         r == 0xFFA0 || (r >= 0xE0000 && r <= 0xE0FFF);
}

// Whether some character of the name can be seen: zero-width spaces, joiners, direction marks
// and fillers alone make a name that looks empty.
bool visible(std::string_view s) {
  for (auto d : vexo::base::Runes(s)) {
    if (vexo::base::IsGraphic(d.rune) && !vexo::base::IsSpace(d.rune) && !blankGraphic(d.rune)) {
      return true;
    }
  }
  return false;
}

std::string candidate(std::string_view base, int64_t n) {
  // The first try is the bare base, the next "Plan 2": there is no "Plan 1".
  return n == 1 ? std::string(base) : fmt::format("{} {}", base, n);
}

Error noFreeName(std::string_view base, const std::string& folder) {
  return vexo::base::Errorf("no free name for {} in {} after {} tries", vexo::base::Quote(base),
                            folder, kMaxCandidates);
}

}  // namespace

Result<std::string> cleanName(std::string_view name) {
  std::string_view s = trimUnicodeSpace(name);
  // The rest is not trimmed again once the extension is cut, so a space just before the extension
  // is still there for the last-character check below.
  if (IsCanvas(s)) s.remove_suffix(kCanvasExt.size());
  // Runs after the cut, so a name that was nothing but the extension counts as empty. The front()
  // and back() calls below need a non-empty view.
  if (s.empty() || s == "." || s == ".." || !visible(s)) {
    return Fail(vexo::base::NewError("a canvas needs a name"));
  }
  // Refused here, before the disk answers with the whole path.
  if (s.size() > kMaxNameBytes) return Fail(vexo::base::NewError("a name can't be that long"));
  // Both slashes are refused on every platform, in step with baseOf and dirOf, which split at
  // either.
  if (s.find_first_of("/\\:") != std::string_view::npos || s.front() == '.') {
    return Fail(vexo::base::NewError("a name can't have / \\ or : in it, nor start with a dot"));
  }
  // As a signed char, a UTF-8 byte from 0x80 up would be negative and be refused as a control
  // character.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f || std::string_view("<>\"|?*").find(static_cast<char>(c)) !=
                                     std::string_view::npos) {
      return Fail(vexo::base::NewError(
          "a name can't have < > \" | ? * or control characters in it"));
    }
  }
  // Windows drops dots and spaces at the end of a name, so the file would not get the name that
  // was asked for.
  if (s.back() == '.' || s.back() == ' ') {
    return Fail(vexo::base::NewError("a name can't end with a dot or a space"));
  }
  if (isDeviceName(s)) {
    return Fail(vexo::base::NewError(
        "a name can't be CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, with or without an "
        "extension"));
  }
  return std::string(s);
}

// Looks at a link itself, so a link whose target is gone still takes its name.
Result<bool> existsNoFollow(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(vexo::base::FSPath(path), ec);
  // Tested before ec, which may be set for a plain missing file as well. Other failures become
  // errors, so an unreadable place never passes for a free name.
  if (st.type() == std::filesystem::file_type::not_found) return false;
  if (ec) return Fail(vexo::base::Errorf("lstat {}: {}", path, ec.message()));
  return true;
}

// A base is free only if neither its ext file nor its canvas file exists. A rename passes its own
// file as self, which does not block the name.
Result<bool> canvasNameAvailable(const std::string& folder, std::string_view base,
                                 std::string_view ext, const std::string& self) {
  for (std::string_view e : {ext, kCanvasExt}) {
    std::string path = JoinPath(folder, std::string(base) + std::string(e));
    if (!TRY(existsNoFollow(path)) || path == self) continue;
    // Only the file itself answers to a name that differs in letter case: a case-only rename.
    if (!self.empty() && vexo::base::FoldCase(path) == vexo::base::FoldCase(self)) {
      auto a = vexo::base::IdentityOf(path), b = vexo::base::IdentityOf(self);
      // Where case matters, "plan" and "Plan" can be two files; their identities differ and the
      // name is taken. So it is when either identity can't be read.
      if (a && b && *a == *b) continue;
    }
    return false;
  }
  return true;
}

// With "Plan" and "Plan 2" taken, this gives "Plan 3". Nothing is created, so the name is not
// reserved.
Result<std::string> freeCanvasPath(const std::string& folder, std::string_view base,
                                   std::string_view ext) {
  for (int64_t n = 1; n <= kMaxCandidates; ++n) {
    std::string name = candidate(base, n);
    if (TRY(canvasNameAvailable(folder, name, ext))) return JoinPath(folder, name + std::string(ext));
  }
  return Fail(noFreeName(base, folder));
}

// A file at the path blocks the name just as a folder does.
Result<std::string> freeDir(const std::string& parent, std::string_view name) {
  for (int64_t n = 1; n <= kMaxCandidates; ++n) {
    std::string path = JoinPath(parent, candidate(name, n));
    if (!TRY(existsNoFollow(path))) return path;
  }
  return Fail(noFreeName(name, parent));
}

// Closes the gap between finding a name and creating it. claim has to fail with ErrExist when
// somebody else got there first; pick then runs afresh and sees the new file. Other errors end the
// loop at once.
Result<std::string> claimFree(const std::function<Result<std::string>()>& pick,
                              const std::function<Result<>(const std::string& path)>& claim) {
  for (int attempt = 1;; ++attempt) {
    std::string path = TRY(pick());
    auto r = claim(path);
    if (r) return path;
    if (!vexo::base::Is(r.error(), vexo::base::ErrExist) || attempt == kClaimAttempts) {
      return Fail(r.error());
    }
  }
}

// Gives a view into path, empty when path ends in a slash.
std::string_view baseOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string dirOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return ".";
  // Keeps the root: "/a" gives "/" and not an empty string.
  if (slash == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, slash));
}

// Only the last element is searched, so "v1.2/notes" has no extension. The dot belongs to the
// result: "a.tar.gz" gives ".gz".
std::string_view extOf(std::string_view path) {
  std::string_view last = baseOf(path);
  size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

}  // namespace plenith::library
