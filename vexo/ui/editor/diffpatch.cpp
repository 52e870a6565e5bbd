// A unified patch shown by the diff view: reading it (it comes from outside, so every count and
// number is checked against what follows), and the state's side of showing it.
#include <algorithm>
#include <charconv>
#include <optional>

#include "vexo/base/utf8.h"
#include "vexo/ui/editor/diffside.h"

namespace vexo::editor {

namespace {

// Larger patches are refused rather than read into two texts.
constexpr size_t kPatchBytesMax = 64 << 20;
// Line numbers of a hunk header; a file of more lines is not shown as a patch.
constexpr int64_t kPatchLineMax = int64_t{1} << 31;
// A header is shown on one line: longer ones are cut.
constexpr size_t kHeaderBytesMax = 200;

struct patchRange {
  int64_t start = 0, count = 1;
};

// "a,b" or "a" after the sign; nothing when malformed or out of range.
std::optional<patchRange> readRange(std::string_view s) {
  patchRange r;
  size_t comma = s.find(',');
  auto number = [](std::string_view t, int64_t& out) {
    if (t.empty() || t.size() > 12) return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size() && out >= 0 && out <= kPatchLineMax;
  };
  if (!number(s.substr(0, comma), r.start)) return std::nullopt;
  if (comma != std::string_view::npos && !number(s.substr(comma + 1), r.count)) return std::nullopt;
  return r;
}

// "@@ -a,b +c,d @@ section": the two ranges, or nothing.
std::optional<std::pair<patchRange, patchRange>> readHunkHeader(std::string_view line) {
  if (!line.starts_with("@@ -")) return std::nullopt;
  std::string_view rest = line.substr(4);
  size_t sp = rest.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::optional<patchRange> a = readRange(rest.substr(0, sp));
  rest = rest.substr(sp + 1);
  if (!a || !rest.starts_with('+')) return std::nullopt;
  sp = rest.find(' ');
  if (sp == std::string_view::npos || !rest.substr(sp + 1).starts_with("@@")) return std::nullopt;
  std::optional<patchRange> b = readRange(rest.substr(1, sp - 1));
  if (!b) return std::nullopt;
  return std::pair{*a, *b};
}

// A file name of a "---" or "+++" line: without its date and its "a/" or "b/" prefix.
std::string fileName(std::string_view s) {
  s = s.substr(0, s.find('\t'));
  if (s.starts_with("a/") || s.starts_with("b/")) s = s.substr(2);
  return std::string(s);
}

// A text shown on one line: valid UTF-8, no control characters, at most kHeaderBytesMax bytes.
std::string headerText(std::string_view s) {
  std::string out;
  while (!s.empty() && out.size() < kHeaderBytesMax) {
    base::DecodedRune r = base::DecodeRune(s);
    s.remove_prefix(static_cast<size_t>(std::max<int64_t>(r.size, 1)));
    char32_t c = r.rune < 0x20 || r.rune == 0x7F ? U' ' : r.rune;
    base::AppendRune(out, c);
  }
  return out;
}

// The first line of a range in the file, from 0: an empty range sits after line start.
int64_t firstLine(const patchRange& r) { return r.count == 0 ? r.start : std::max<int64_t>(r.start - 1, 0); }

}  // namespace

base::Result<diffPartial> readPatch(std::string_view patch) {
  if (patch.size() > kPatchBytesMax) {
    return base::Fail(base::Errorf("editor: patch: larger than {} MB", kPatchBytesMax >> 20));
  }
  diffPartial p;
  std::string oldText, newText;
  int64_t nOld = 0, nNew = 0;  // lines in each text
  auto add = [](std::string& text, int64_t& n, std::string_view line) {
    if (n > 0) text += '\n';
    text += line;
    n++;
  };
  std::string file;  // the file of the hunks that follow, until its first hunk names it
  int64_t oldLeft = 0, newLeft = 0;  // lines the current hunk still has to give
  int64_t fileEnd = 0;  // the new file's line after the last chunk of the current file
  int64_t lineNo = 0;
  // The patch's own changes: runs of removed and added lines between context lines.
  std::optional<diff::Hunk> run;
  auto endRun = [&] {
    if (run) p.hunks.push_back(*run);
    run.reset();
  };
  auto fail = [&](std::string_view what) {
    return base::Fail(base::Errorf("editor: patch: line {}: {}", lineNo, what));
  };
  size_t at = 0;
  while (at < patch.size()) {
    size_t nl = patch.find('\n', at);
    if (nl == std::string_view::npos) nl = patch.size();
    std::string_view line = patch.substr(at, nl - at);
    at = nl + 1;
    lineNo++;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (oldLeft > 0 || newLeft > 0) {
      char sign = line.empty() ? ' ' : line[0];  // a blank context line may have lost its space
      std::string_view text = line.empty() ? line : line.substr(1);
      if (sign == '\\') continue;  // "\ No newline at end of file"
      if (sign == ' ') {
        if (oldLeft == 0 || newLeft == 0) {
          return fail(fmt::format("a context line, but the hunk's {} lines are complete", oldLeft == 0 ? "old" : "new"));
        }
        endRun();
        add(oldText, nOld, text);
        add(newText, nNew, text);
        oldLeft--, newLeft--;
        continue;
      }
      if (sign == '-' || sign == '+') {
        bool removed = sign == '-';
        if ((removed ? oldLeft : newLeft) == 0) {
          return fail(fmt::format("more {} lines than the hunk header says", removed ? "old" : "new"));
        }
        if (!run) run = diff::Hunk{nOld, nOld, nNew, nNew};
        if (removed) {
          add(oldText, nOld, text);
          run->A1 = nOld, oldLeft--;
        } else {
          add(newText, nNew, text);
          run->B1 = nNew, newLeft--;
        }
        continue;
      }
      return fail(fmt::format("the hunk ends {} old and {} new lines short of its header", oldLeft, newLeft));
    }
    endRun();
    if (line.starts_with("diff --git ")) {
      size_t b = line.rfind(" b/");
      file = b == std::string_view::npos ? std::string() : fileName(line.substr(b + 1));
      continue;
    }
    if (line.starts_with("+++ ")) {
      std::string name = fileName(line.substr(4));
      if (name != "/dev/null") file = std::move(name);
      continue;
    }
    if (line.starts_with("--- ")) {
      std::string name = fileName(line.substr(4));
      if (name != "/dev/null") file = std::move(name);
      continue;
    }
    // A message, an index or mode line, or what follows a hunk's counted lines (an email's
    // "-- " signature): not shown.
    if (!line.starts_with("@@")) continue;
    auto ranges = readHunkHeader(line);
    if (!ranges) return fail("malformed hunk header");
    auto [a, b] = *ranges;
    if (a.start + a.count > kPatchLineMax || b.start + b.count > kPatchLineMax) return fail("line number out of range");
    if (a.count == 0 && b.count == 0) return fail("a hunk of no lines");
    p.oldStarts.push_back(nOld);
    p.newStarts.push_back(nNew);
    p.oldFile.push_back(firstLine(a));
    p.newFile.push_back(firstLine(b));
    std::string header = headerText(line);
    if (!file.empty()) {
      header = headerText(file) + "  " + header;
      fileEnd = 0;
    }
    file.clear();
    p.skipped.push_back(std::max<int64_t>(firstLine(b) - fileEnd, 0));
    fileEnd = firstLine(b) + b.count;
    p.headers.push_back(std::move(header));
    oldLeft = a.count;
    newLeft = b.count;
  }
  if (oldLeft > 0 || newLeft > 0) {
    return fail(fmt::format("the patch ends {} old and {} new lines short of the last hunk header", oldLeft, newLeft));
  }
  endRun();
  if (p.headers.empty()) return base::Fail(base::NewError("editor: patch: no hunks"));
  // A text of one empty line is the empty text, which has no lines: nothing of it is changed.
  if (nOld == 1 && oldText.empty()) {
    std::fill(p.oldStarts.begin(), p.oldStarts.end(), 0);
    for (diff::Hunk& h : p.hunks) h.A0 = h.A1 = 0;
  }
  if (nNew == 1 && newText.empty()) {
    std::fill(p.newStarts.begin(), p.newStarts.end(), 0);
    for (diff::Hunk& h : p.hunks) h.B0 = h.B1 = 0;
  }
  std::erase_if(p.hunks, [](const diff::Hunk& h) { return h.A0 == h.A1 && h.B0 == h.B1; });
  p.old = NewBuffer(oldText);
  p.now = NewBuffer(newText);
  return p;
}

int64_t patchLine(const std::vector<int64_t>& starts, const std::vector<int64_t>& file, int64_t line) {
  // The last chunk that starts at or before the line: of chunks starting on one line, the one
  // that has lines there.
  auto it = std::upper_bound(starts.begin(), starts.end(), line);
  if (it == starts.begin()) return line;
  size_t k = static_cast<size_t>(it - starts.begin()) - 1;
  return file[k] + (line - starts[k]);
}

int64_t DiffState::lineNumber(bool old, int64_t line) const {
  if (!partial) return line;
  return patchLine(old ? partial->oldStarts : partial->newStarts, old ? partial->oldFile : partial->newFile, line);
}

int64_t DiffState::largestNumber(bool old) const {
  const rope::Text& t = old ? model.oldText : model.newText;
  int64_t lines = t.Len() == 0 ? 0 : t.LineCount();
  if (!partial) return lines;
  const std::vector<int64_t>& starts = old ? partial->oldStarts : partial->newStarts;
  const std::vector<int64_t>& file = old ? partial->oldFile : partial->newFile;
  int64_t most = 0;
  for (size_t k = 0; k < starts.size(); k++) {
    int64_t end = k + 1 < starts.size() ? starts[k + 1] : lines;
    most = std::max(most, file[k] + std::max<int64_t>(end - starts[k], 0));
  }
  return most;
}

base::Result<void> DiffState::SetPatch(std::string_view patch) {
  diffPartial p = TRY(readPatch(patch));
  Old = p.old;
  New = p.now;
  // The model takes the patch's own hunks rather than a diff of its texts.
  model.set(Old, New);
  Snapshot os = Old->Snapshot(), ns = New->Snapshot();
  model.take(os.Text(), ns.Text(), os.Version(), ns.Version(), p.hunks);
  partial = std::make_shared<diffPartial>(std::move(p));
  partialVer = {os.Version(), ns.Version()};
  prepared = {};
  ensure();
  return {};
}

}  // namespace vexo::editor
