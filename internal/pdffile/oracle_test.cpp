// Against what qpdf and poppler read from the same files (tools/pdffile-oracle/make.py):
// every object, the pages and their boxes, and the rewrite that qpdf checked and poppler
// rendered as the input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "internal/pdffile/document.h"
#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/digest/digest.h"

namespace plenith::pdffile {
namespace {

namespace json = vexo::base::json;
namespace fs = std::filesystem;

// Empty when the file is missing: the cases skip or fail on its digest.
std::string oracleFile(const fs::path& p) { return vexo::base::ReadFile(p.string()).value_or(""); }

fs::path oracleDir() { return vexo::base::SourcePath("internal/pdffile/testdata"); }

// The first n hex digits of the digest; 64 is a whole SHA-256, and shorter prefixes keep the
// expected answers small.
std::string sha256Hex(std::string_view data, size_t n = 64) {
  return vexo::digest::Hex(vexo::digest::Sum256(data)).substr(0, n);
}

// Goes through uint8_t because a negative char would otherwise print with a sign.
std::string hexBytes(std::string_view s) {
  std::string out;
  for (char c : s) out += fmt::format("{:02x}", uint8_t(c));
  return out;
}

// The canonical text of the oracle script, where a string counts only as printable ASCII.
std::string canonString(std::string_view s) {
  std::string text;
  // A byte order mark selects UTF-16, big or little endian. The bytes fe ff 00 41 give "u:A", the
  // same text as the plain string "A", so the encoding makes no difference to the comparison. An
  // odd last byte is ignored.
  bool be = s.size() >= 2 && uint8_t(s[0]) == 0xfe && uint8_t(s[1]) == 0xff;
  bool le = s.size() >= 2 && uint8_t(s[0]) == 0xff && uint8_t(s[1]) == 0xfe;
  if (be || le) {
    for (size_t i = 2; i + 1 < s.size(); i += 2) {
      unsigned u = be ? unsigned(uint8_t(s[i])) << 8 | uint8_t(s[i + 1])
                      : unsigned(uint8_t(s[i + 1])) << 8 | uint8_t(s[i]);
      // One character outside printable ASCII turns the whole string into "S", so two such strings
      // compare equal whatever they hold.
      if (u < 0x20 || u > 0x7e) return "S";
      text.push_back(char(u));
    }
    return "u:" + text;
  }
  for (char c : s) {
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7e) return "S";
  }
  return "u:" + std::string(s);
}

// Turns an object into text that depends only on its value. The kinds carry different prefixes, so
// the integer 1 ("i1") and the real 1 ("r1.00000") stay apart. References are written as numbers
// and not followed, which keeps the recursion finite.
std::string canon(const Object& o) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return "n";
        else if constexpr (std::is_same_v<T, bool>) return v ? "t" : "f";
        else if constexpr (std::is_same_v<T, int64_t>) return fmt::format("i{}", v);
        else if constexpr (std::is_same_v<T, double>) return fmt::format("r{:.5f}", v);
        else if constexpr (std::is_same_v<T, String>) return canonString(v.Value);
        else if constexpr (std::is_same_v<T, Name>) return "N" + hexBytes(v.Value);
        else if constexpr (std::is_same_v<T, Ref>) return fmt::format("R{},{}", v.Num, v.Gen);
        else if constexpr (std::is_same_v<T, Array>) {
          std::string out = "[";
          for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + canon(v[i]);
          return out + "]";
        } else if constexpr (std::is_same_v<T, Dict>) {
          // Dict holds its keys in byte order, so the order in the file has no effect. Keys are
          // written in hex, so a comma or colon inside a name cannot be mistaken for a separator.
          std::string out = "{";
          bool first = true;
          for (size_t i = 0; i < v.Size(); ++i) {
            // An entry whose value is null counts as absent. The separator depends on first and
            // not on i, because the skipped entry may be the leading one.
            if (v.Values()[i].IsNull()) continue;
            out += (first ? "" : ",") + hexBytes(v.Keys()[i]) + ":" + canon(v.Values()[i]);
            first = false;
          }
          return out + "}";
        } else {
          // Works on a copy, as the visited object is const. /Length is left out because the
          // parser replaces it with the size it found, which can differ from what the file states.
          // The data is hashed as stored, without undoing its filters.
          Dict head = v.Head;
          head.Erase("Length");
          return "S" + canon(Object(head)) + sha256Hex(v.Data, 16);
        }
      },
      o.V());
}

// Expect points into the parsed JSON, so that value must outlive the cases.
struct Case {
  std::string Name;
  std::string Path;
  const json::Value* Expect = nullptr;
};

// The fixtures and the real PDFs that are here and are the files the answers came from.
std::vector<Case> cases(const json::Value& expect, std::string* missing) {
  std::vector<Case> out;
  for (const auto& m : expect.Members()) {
    Case c{m.key, (oracleDir() / (m.key + ".pdf")).string(), &m.value};
    // An entry with a "path" is a file outside the fixtures. It is used only when its digest
    // matches the recorded one; otherwise its path goes to missing and the case is left out
    // without failing.
    if (const json::Value* p = m.value.Find("path")) {
      c.Path = std::string(p->String().value());
      std::string bytes = oracleFile(c.Path);
      if (bytes.empty() || sha256Hex(bytes) != m.value.Find("sha256")->String().value()) {
        *missing += " " + c.Path;
        continue;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// On a parse failure the test is marked as failed and an empty value is returned, so the caller
// keeps running.
json::Value load(std::string_view name) {
  auto v = json::Parse(oracleFile(oracleDir() / name));
  EXPECT_TRUE(v.has_value()) << name;
  return v ? std::move(*v) : json::Value();
}

// Empty text stands for both a missing entry and one that is not a reference, which matches the
// empty default taken for an absent root in the answers.
std::string refText(const Object* o) {
  const Ref* r = o ? o->As<Ref>() : nullptr;
  return r ? fmt::format("{} {}", r->Num, r->Gen) : "";
}

TEST(PdffileOracleTest, ReadsWhatQpdfAndPopplerRead) {
  json::Value expect = load("expect.json");
  std::string missing;
  for (const Case& c : cases(expect, &missing)) {
    SCOPED_TRACE(c.Name);
    auto doc = Read(oracleFile(c.Path));
    // For these files the right result is the password error itself, and there are no objects to
    // compare.
    if (c.Expect->Find("needs_password")) {
      ASSERT_FALSE(doc.has_value());
      EXPECT_TRUE(vexo::base::Is(doc.error(), ErrPassword)) << doc.error().Message();
      continue;
    }
    ASSERT_TRUE(doc.has_value()) << doc.error().Message();
    const auto& want = c.Expect->Find("objects")->Members();
    std::map<std::string, std::string> wanted, got;
    for (const auto& m : want) wanted[m.key] = std::string(m.value.String().value());
    for (const auto& [num, ind] : (*doc)->Objects()) {
      // Objects are compared by the first 12 hex digits of the digest of their canonical text, so
      // a mismatch names the object but not the differing part.
      got[fmt::format("{} {}", num, ind.Gen)] = sha256Hex(canon(ind.Value), 12);
    }
    size_t differ = 0;
    for (const auto& [k, v] : wanted) {
      // Objects listed under "differs" are known to be read differently from the answers. The test
      // requires the difference to remain, so the list has to be updated once the two agree.
      if (const json::Value* d = c.Expect->Find("differs"); d && d->Find(k)) {
        EXPECT_NE(got[k], v) << "object " << k << " no longer differs";
        continue;
      }
      if (got.count(k) == 0 || got[k] != v) {
        // Only the first five differences are printed, but the count goes on, so the check of
        // differ below still sees the total.
        if (++differ <= 5) ADD_FAILURE() << "object " << k << (got.count(k) ? " differs" : " is missing");
      }
    }
    for (const auto& [k, v] : got) {
      if (wanted.count(k) == 0 && ++differ <= 5) ADD_FAILURE() << "object " << k << " is not qpdf's";
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(refText((*doc)->Trailer().Get("Root")), c.Expect->Find("root")->String().value_or(""));
    if (c.Expect->Find("info")->IsString()) {
      EXPECT_EQ(refText((*doc)->Trailer().Get("Info")), c.Expect->Find("info")->String().value());
    }
    const auto& pages = c.Expect->Find("pages")->Elements();
    const auto& boxes = c.Expect->Find("boxes")->Elements();
    // Must stop here on a mismatch, because the loop indexes pages and boxes by the same number.
    ASSERT_EQ((*doc)->PageCount().value(), int64_t(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
      // Page numbers start at 1, while the JSON arrays start at 0.
      auto p = (*doc)->Page(int64_t(i) + 1);
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(fmt::format("{} {}", p->Where.Num, p->Where.Gen), pages[i].String().value());
      ASSERT_TRUE(p->Attrs.MediaBox.has_value());
      // Poppler's crop box: a side longer than the media box's becomes the media box's, then
      // both are intersected.
      Rect media = *p->Attrs.MediaBox, crop = p->Attrs.CropBox.value_or(media);
      // The two axes are treated separately. With a media box from 0 to 300 and a crop box from 50
      // to 400, the crop side of 350 is longer, so it becomes 0 to 300; intersecting alone would
      // have given 50 to 300.
      if (crop.Urx - crop.Llx > media.Urx - media.Llx) crop.Llx = media.Llx, crop.Urx = media.Urx;
      if (crop.Ury - crop.Lly > media.Ury - media.Lly) crop.Lly = media.Lly, crop.Ury = media.Ury;
      crop = {std::max(media.Llx, crop.Llx), std::max(media.Lly, crop.Lly), std::min(media.Urx, crop.Urx),
              std::min(media.Ury, crop.Ury)};
      auto near = [&](const char* key, const Rect& r) {
        const auto& b = boxes[i].Find(key)->Elements();
        double want[4] = {b[0].Float64().value(), b[1].Float64().value(), b[2].Float64().value(),
                          b[3].Float64().value()};
        double have[4] = {r.Llx, r.Lly, r.Urx, r.Ury};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(have[k], want[k], 0.006) << key << " of page " << i + 1;
      };
      near("media", media);
      near("crop", crop);
      // Brings the angle into 0 to 359, since % keeps the sign in C++: -90 gives -90, then 270,
      // and 450 gives 90.
      int64_t rot = (p->Attrs.Rotate % 360 + 360) % 360;
      EXPECT_EQ(rot, boxes[i].Find("rotate")->Int64().value()) << "page " << i + 1;
    }
  }
  if (!missing.empty()) fmt::print("not here, or not the files the answers came from:{}\n", missing);
}

// The rewrite of every file is the one that qpdf accepted and poppler drew as the input, and
// reads back to the same objects.
TEST(PdffileOracleTest, RewritesAreTheCheckedOnes) {
  json::Value expect = load("expect.json"), rewrites = load("rewrites.json");
  std::string missing;
  for (const Case& c : cases(expect, &missing)) {
    if (c.Expect->Find("needs_password")) continue;
    SCOPED_TRACE(c.Name);
    auto doc = Read(oracleFile(c.Path));
    ASSERT_TRUE(doc.has_value()) << doc.error().Message();
    auto out = (*doc)->Write();
    ASSERT_TRUE(out.has_value());
    const json::Value* r = rewrites.Find(c.Name);
    ASSERT_NE(r, nullptr);
    // These two verdicts were recorded for one particular output. They carry over to this run only
    // because the digest below ties them to the same bytes.
    EXPECT_EQ(r->Find("qpdf_check")->String().value(), "ok");
    EXPECT_TRUE(r->Find("pixels_same")->Bool().value());
    EXPECT_EQ(sha256Hex(*out), r->Find("sha256")->String().value())
        << "the writer changed: run tools/pdffile-oracle/make.py to check its files again";
    auto again = Read(*out);
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    // The written cross-reference data has to be good enough to be read without the scan of the
    // whole file.
    EXPECT_FALSE((*again)->Rebuilt());
    // A second read must give equal objects, trailer and encryption state, which shows a loss even
    // where the recorded digest was updated along with the writer.
    EXPECT_TRUE((*again)->Objects() == (*doc)->Objects());
    EXPECT_EQ((*again)->Trailer(), (*doc)->Trailer());
    EXPECT_EQ((*again)->Encrypted(), (*doc)->Encrypted());
  }
}

// Writes the rewrites for the oracle script when it asks (PDFFILE_REWRITE_OUT=<folder>).
TEST(PdffileOracleTest, WritesRewritesForTheOracle) {
  // Without the variable the test passes and does nothing, so normal runs write no files.
  const char* dir = std::getenv("PDFFILE_REWRITE_OUT");
  if (dir == nullptr) return;
  json::Value expect = load("expect.json");
  std::string missing;
  for (const Case& c : cases(expect, &missing)) {
    if (c.Expect->Find("needs_password")) continue;
    auto doc = Read(oracleFile(c.Path));
    ASSERT_TRUE(doc.has_value()) << c.Name << ": " << doc.error().Message();
    auto out = (*doc)->Write();
    ASSERT_TRUE(out.has_value());
    // Binary mode is needed because the output holds raw stream bytes and byte offsets, which a
    // translation of line ends would spoil.
    std::ofstream(fs::path(dir) / (c.Name + ".pdf"), std::ios::binary) << *out;
  }
}

}  // namespace
}  // namespace plenith::pdffile
