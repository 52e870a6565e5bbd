// A PDF file read whole into memory as an editable set of objects, and written back as a
// complete new file: every object under its own number, streams copied as they were, a classic
// cross-reference table, and the file's encryption (the standard handler with an empty user
// password) kept. Hostile files are bounded in nesting, object count and inflated bytes.
// The document keeps a copy of the file and parses an object when it is first asked for: an
// unchanged rewrite parses each object only while writing it, so it holds little more than the
// file. Reading calls parse and keep what they parse, so one thread at a time uses a document.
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
  // Every object, by number; parses all that are not parsed yet.
  const std::map<int64_t, Indirect>& Objects() const;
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
  // An object of the file not parsed yet, by where the file holds it.
  struct Lazy {
    enum class Kind : uint8_t { Gone, Null, Plain, Stream, Packed };
    int32_t Num = 0;
    Kind What = Kind::Gone;  // Gone: parsed into objects_, or never there
    // The reader's: the cross-reference entry's type (0 free, 1 at offset A, 2 number B in
    // the object stream A) and how far loading it has come.
    uint8_t Type = 0, Loading = 0;
    int64_t Gen = 0;
    // Plain and Null: the object's offset. Stream: its offset and its index in extents_.
    // Packed: the index of its object stream in packed_ and its offset in the decoded bytes.
    size_t A = 0, B = 0;
  };
  static_assert(sizeof(Lazy) == 32, "one entry per object of the file");
  // An object stream: its dictionary and where its bytes lie.
  struct Packed {
    Ref Where;
    Dict Head;
    size_t Start = 0, End = 0;
    bool Encrypted = false;
  };
  Result<> walkPages();
  Lazy* lazy(int64_t num) const;
  // The object as its first reading makes it.
  Object parse(const Lazy& l) const;
  // A stream's dictionary and its bytes as the file holds them (still encrypted).
  Dict streamHead(const Lazy& l) const;
  std::string_view rawData(const Lazy& l) const;
  // The decoded bytes of the object stream packed_[i], valid until the next call.
  std::string_view unpacked(size_t i) const;
  // Keeps data as the latest decoded object stream, packed_[i].
  std::string_view remember(size_t i, std::string data) const;
  // Calls f(num, gen, object, lazy) for every object in number order, one of the two set.
  template <typename F>
  Result<> eachObject(F&& f) const;

  std::string source_;  // the file from its header on
  mutable std::vector<Lazy> lazy_;  // by number
  std::vector<std::pair<size_t, size_t>> extents_;
  std::vector<Packed> packed_;
  // The object streams decoded last, the latest last: objects in number order mostly come
  // from a few streams at a time. All of them once decoding them again has cost more than
  // decoding them twice, as objects of streams that take turns would.
  mutable std::vector<std::pair<size_t, std::string>> recent_;
  mutable std::vector<std::optional<std::string>> kept_;
  mutable size_t redecoded_ = 0;
  size_t packedBytes_ = 0;  // all of them decoded
  size_t maxStreamBytes_ = size_t{256} << 20;
  mutable std::map<int64_t, Indirect> objects_;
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
