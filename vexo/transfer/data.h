// The one model of clipboard and drag contents: Data is an ordered list of items, each offered
// in several representations keyed by a MIME-like format name. Data is immutable once built;
// copies share their storage.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::transfer {

// A representation's name, compared byte for byte. Valid formats are non-empty and contain no
// NUL, CR or LF.
class Format {
 public:
  Format() = default;
  explicit Format(std::string name) : name_(std::move(name)) {}
  explicit Format(const char* name) : name_(name) {}

  const std::string& str() const { return name_; }
  friend bool operator==(const Format&, const Format&) = default;
  friend auto operator<=>(const Format&, const Format&) = default;

  static const Format Text;         // "text/plain": UTF-8 text
  static const Format URIList;      // "text/uri-list": URLs, one a line
  static const Format FileList;     // "application/x-vexo-file-list": file URLs, one a line
  static const Format DragSession;  // "application/x-vexo-drag-session": reserved for drags

 private:
  std::string name_;
};
inline const Format Format::Text{"text/plain"};
inline const Format Format::URIList{"text/uri-list"};
inline const Format Format::FileList{"application/x-vexo-file-list"};
inline const Format Format::DragSession{"application/x-vexo-drag-session"};

// "transfer: representation unavailable": the data has no representation of that format.
const base::Error& ErrUnavailable();
// "transfer: provider panicked": a provider failed without returning; the failure's text follows.
const base::Error& ErrProviderPanicked();

// Produces a representation's bytes on first read.
using Provider = std::function<base::Result<std::string>()>;

// One format of an item with its bytes, or the provider that will produce them. The zero
// representation is invalid; Bytes and Provide make valid ones.
class Representation {
 public:
  Representation() = default;
  const Format& format() const { return format_; }
  bool valid() const { return value_ != nullptr; }

 private:
  struct value;
  friend Representation Bytes(const Format& format, std::string_view bytes);
  friend Representation Provide(const Format& format, Provider provider);
  friend class Item;
  friend class Data;
  Representation(Format format, std::shared_ptr<value> v);
  base::Result<std::string> read() const;
  Representation fresh() const;

  Format format_;
  std::shared_ptr<value> value_;
};

// A representation holding a copy of bytes. An invalid format stops the program.
Representation Bytes(const Format& format, std::string_view bytes);

// A representation whose provider runs once, on the first read; its outcome (bytes, error, or
// the ErrProviderPanicked error when it throws) is what every read sees.
Representation Provide(const Format& format, Provider provider);

class Item {
 public:
  Item() = default;
  std::vector<Format> Formats() const;
  bool Has(const Format& format) const;
  // A fresh copy of the representation's bytes, with the value's error.
  base::Result<std::string> Read(const Format& format) const;

 private:
  friend Item NewItem(std::vector<Representation> reps);
  friend class Data;
  const Representation* find(const Format& format) const;
  std::vector<Representation> reps_;
};

// An item of the representations; a missing value or a repeated format stops the program.
Item NewItem(std::vector<Representation> reps);
inline Item NewItem(std::initializer_list<Representation> reps) {
  return NewItem(std::vector<Representation>(reps));
}

class Data {
 public:
  Data() = default;

  std::vector<Item> Items() const;
  bool Empty() const { return items_.empty(); }
  // Distinct formats in order of first appearance.
  std::vector<Format> Formats() const;
  std::optional<Format> Preferred(std::span<const Format> formats) const;
  std::optional<Format> Preferred(std::initializer_list<Format> formats) const {
    return Preferred(std::span<const Format>(formats.begin(), formats.size()));
  }
  // The format's bytes; text and list formats collect every item's part, others take the
  // first item that has it.
  base::Result<std::string> Read(const Format& format) const;
  // The same items with fresh values: providers run again, once, for the snapshot.
  Data Snapshot() const;
  // Byte-only data of the listed formats, read now; it never calls a provider again.
  base::Result<Data> Materialize(std::span<const Format> formats) const;
  base::Result<Data> Materialize(std::initializer_list<Format> formats) const {
    return Materialize(std::span<const Format>(formats.begin(), formats.size()));
  }
  // The URLs of the URI list, without comments and blank lines.
  base::Result<std::vector<std::string>> URLs() const;
  // The absolute Windows paths of the file list (or, without one, of the URI list).
  base::Result<std::vector<std::string>> Files() const;

 private:
  friend Data New(std::vector<Item> items);
  std::vector<Item> items_;
};

Data New(std::vector<Item> items);
inline Data New(std::initializer_list<Item> items) { return New(std::vector<Item>(items)); }

// One item with the text as "text/plain".
Data TextData(std::string_view text);

// One item per absolute path, each as a file list and a URI list of the path's file URL.
base::Result<Data> FileData(std::span<const std::string> paths);
inline base::Result<Data> FileData(std::initializer_list<std::string> paths) {
  return FileData(std::span<const std::string>(paths.begin(), paths.size()));
}

// The first preferred format that is available.
std::optional<Format> PreferredFormat(std::span<const Format> available,
                                      std::span<const Format> preferred);

}  // namespace vexo::transfer

template <>
struct std::hash<vexo::transfer::Format> {
  size_t operator()(const vexo::transfer::Format& f) const {
    return std::hash<std::string>()(f.str());
  }
};
