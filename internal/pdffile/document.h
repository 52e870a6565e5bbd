// A PDF file read whole into memory as an editable set of objects, and written back as a
// complete new file: every object under its own number, streams copied as they were, a classic
// cross-reference table, and the file's encryption (the standard handler with an empty user
// password) kept. Hostile files are bounded in nesting, object count and inflated bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pdffile/object.h"
#include "vexo/base/error.h"

namespace plenith::pdffile {

namespace reading {
class Reader;
}

using vexo::base::Error;
using vexo::base::Result;

// What reading one file may cost.
struct Limits {
  // Arrays and dictionaries inside one another.
  int64_t MaxDepth = 100;
  // Objects of the file.
  int64_t MaxObjects = 2'000'000;
  // Bytes one cross-reference or object stream inflates to, and all of them together.
  size_t MaxStreamBytes = size_t{256} << 20;
  size_t MaxInflatedBytes = size_t{1} << 30;
};

// The largest object number a file may use.
inline constexpr int64_t MaxObjectNumber = 8'388'607;

// A file encrypted so that it opens only with a password.
extern const Error& ErrPassword;

// A rectangle of PDF points, lower-left and upper-right (normalised: Llx <= Urx, Lly <= Ury).
struct Rect {
  double Llx = 0, Lly = 0, Urx = 0, Ury = 0;
  bool operator==(const Rect&) const = default;
};

// The attributes a page has from itself or from the nearest node of the page tree above it.
struct Inherited {
  // Possibly shared with other pages: a copy, so changing it changes no page.
  std::optional<Dict> Resources;
  std::optional<Rect> MediaBox;
  std::optional<Rect> CropBox;
  int64_t Rotate = 0;
};

// One page: its object and its dictionary, which belongs to the document (changes are
// written), valid until the page's object is replaced.
struct PageObject {
  Ref Where;
  Dict* Own = nullptr;
  Inherited Attrs;
};

// An indirect object of the file.
struct Indirect {
  int64_t Gen = 0;
  Object Value;
  bool operator==(const Indirect&) const = default;
};

// Receives the written file in pieces.
using Sink = std::function<Result<>(std::string_view bytes)>;

class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Reads the whole file. A file whose cross-reference data is missing or wrong is read by
  // scanning it for its objects.
  friend Result<std::unique_ptr<Document>> Read(std::string_view bytes, const Limits& limits);
  friend class reading::Reader;

  // The number of pages, from a walk of the page tree (once; a page met twice counts once).
  Result<int64_t> PageCount();
  // Page n, counted from 1, with what it inherits.
  Result<PageObject> Page(int64_t n);

  // The object that o refers to, o itself when it is direct, or null for null and for a
  // reference to nothing.
  Result<const Object*> Resolve(const Object& o) const;
  // The dictionary o is or refers to, or null for nothing; an error for another object.
  Result<const Dict*> ResolveDict(const Object& o) const;

  // An image XObject of the PNG's pixels, its transparency as a soft mask; a reference to it.
  Result<Object> AddImagePNG(std::string_view png);
  // A new stream object holding content as it is; a reference to it.
  Result<Object> AddStream(std::string content);
  // A new object under the next free number.
  Ref Add(Object value);

  // The whole document as a new file.
  Result<> Write(const Sink& sink) const;
  Result<std::string> Write() const;

  // The object of a reference (null when there is none).
  const Object* Get(Ref r) const;
  Object* Get(Ref r);
  // Every object, by number.
  const std::map<int64_t, Indirect>& Objects() const { return objects_; }
  // The trailer's /Root, /Info, /ID and /Encrypt.
  const Dict& Trailer() const { return trailer_; }
  // The header's version, for example 17 for "%PDF-1.7".
  int Version() const { return version_; }
  bool Encrypted() const;
  // Whether the cross-reference data had to be rebuilt by scanning the file.
  bool Rebuilt() const { return rebuilt_; }

  ~Document();

  // The file's encryption; defined in the package's private header.
  struct Crypt;

 private:
  struct PageSlot {
    Ref Where;
    Inherited Attrs;
  };
  Result<> walkPages();

  std::map<int64_t, Indirect> objects_;
  Dict trailer_;
  int version_ = 14;
  int64_t nextNum_ = 1;
  bool rebuilt_ = false;
  int64_t maxDepth_ = 100;
  std::optional<Ref> encryptRef_;
  std::shared_ptr<const Crypt> crypt_;
  std::optional<std::vector<PageSlot>> pages_;
};

Result<std::unique_ptr<Document>> Read(std::string_view bytes, const Limits& limits = {});

}  // namespace plenith::pdffile
