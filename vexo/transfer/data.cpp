/*
 * Builds clipboard and drag contents and reads them back. Bytes and Provide make representations,
 * NewItem groups them under distinct formats, and New puts the items into a Data. Copies of a
 * representation share one value, whose provider runs at most once, so a result or failure seen
 * through one copy is seen through the others. Snapshot breaks that sharing, while Materialize
 * replaces providers with the bytes they give. URLs and Files are parsers on top of Data::Read.
 */
#include "vexo/transfer/data.h"

#include <exception>
#include <mutex>

#include "vexo/base/strings.h"
#include "vexo/base/format.h"
#include "vexo/base/url.h"

namespace vexo::transfer {

const base::Error& ErrUnavailable() {
  static const base::Error& err = base::NewSentinel("transfer: representation unavailable");
  return err;
}

const base::Error& ErrProviderPanicked() {
  static const base::Error& err = base::NewSentinel("transfer: provider panicked");
  return err;
}

// The state shared by copies of a representation. The provider never changes once set; bytes and
// err are written either before the value is shared or inside the once call, so they can be read
// after that call without a lock.
struct Representation::value {
  std::once_flag once;
  Provider provider;
  std::string bytes;
  std::optional<base::Error> err;
};

namespace {

bool validFormat(const Format& f) {
  const std::string& s = f.str();
  // The length 3 is needed because the literal starts with a NUL; without it the set would be
  // empty and no character would be refused.
  return !s.empty() && s.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

bool collects(const Format& f) {
  return f == Format::Text || f == Format::URIList || f == Format::FileList;
}

// Splits at LF after turning CRLF into LF; a lone CR stays in its line. The views point into
// normalized, which must stay alive and unchanged while they are used. "a\r\nb\r\n" gives "a", "b"
// and a last empty line, and empty input gives one empty line.
std::vector<std::string_view> splitLines(std::string_view s, std::string& normalized) {
  normalized.clear();
  normalized.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    normalized.push_back(s[i]);
  }
  std::vector<std::string_view> lines;
  std::string_view rest = normalized;
  while (true) {
    size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

Representation::Representation(Format format, std::shared_ptr<value> v)
    : format_(std::move(format)), value_(std::move(v)) {}

Representation Bytes(const Format& format, std::string_view bytes) {
  if (!validFormat(format)) base::fatal("transfer: invalid format");
  auto v = std::make_shared<Representation::value>();
  v->bytes.assign(bytes);
  return Representation(format, std::move(v));
}

Representation Provide(const Format& format, Provider provider) {
  if (!validFormat(format)) base::fatal("transfer: invalid format");
  auto v = std::make_shared<Representation::value>();
  v->provider = std::move(provider);
  return Representation(format, std::move(v));
}

// Concurrent first readers wait in call_once until the provider is done, then each gets its own
// copy of the bytes or the kept error.
base::Result<std::string> Representation::read() const {
  value& v = *value_;
  std::call_once(v.once, [&v] {
    if (!v.provider) return;
    // Nothing may escape from here: call_once does not count a call that throws as done, so the
    // next read would run the provider again.
    try {
      auto r = v.provider();
      if (r) {
        v.bytes = std::move(*r);
      } else {
        v.err = std::move(r.error());
      }
    } catch (const std::exception& e) {
      v.err = base::WrapWhole(ErrProviderPanicked(),
                              fmt::format("{}: {}", ErrProviderPanicked().Message(), e.what()));
    } catch (...) {
      v.err = base::WrapWhole(ErrProviderPanicked(),
                              fmt::format("{}: unknown failure", ErrProviderPanicked().Message()));
    }
  });
  if (v.err) return base::Fail(*v.err);
  return v.bytes;
}

// Copies the provider, not its outcome, so a value that was already read, even one that failed,
// starts anew. Bytes are touched only when there is no provider, as a provider may be writing them
// on another thread.
Representation Representation::fresh() const {
  auto v = std::make_shared<value>();
  if (value_->provider) {
    v->provider = value_->provider;
  } else {
    v->bytes = value_->bytes;
  }
  return Representation(format_, std::move(v));
}

Item NewItem(std::vector<Representation> reps) {
  for (size_t i = 0; i < reps.size(); ++i) {
    bool bad = !reps[i].valid();
    // Compares with the earlier representations only, which is enough to meet each pair once.
    for (size_t j = 0; j < i && !bad; ++j) bad = reps[j].format() == reps[i].format();
    if (bad) base::fatal("transfer: invalid or duplicate representation");
  }
  Item item;
  item.reps_ = std::move(reps);
  return item;
}

// The pointer leads into reps_ and is good only while the item lives unchanged. NewItem refuses
// repeated formats, so the first match is the only one.
const Representation* Item::find(const Format& format) const {
  for (const auto& r : reps_) {
    if (r.format() == format) return &r;
  }
  return nullptr;
}

std::vector<Format> Item::Formats() const {
  std::vector<Format> out;
  out.reserve(reps_.size());
  for (const auto& r : reps_) out.push_back(r.format());
  return out;
}

bool Item::Has(const Format& format) const { return find(format) != nullptr; }

base::Result<std::string> Item::Read(const Format& format) const {
  const Representation* r = find(format);
  if (r == nullptr) return base::Fail(ErrUnavailable());
  return r->read();
}

Data New(std::vector<Item> items) {
  Data d;
  d.items_ = std::move(items);
  return d;
}

Data TextData(std::string_view text) { return New({NewItem({Bytes(Format::Text, text)})}); }

base::Result<Data> FileData(std::span<const std::string> paths) {
  std::vector<Item> items;
  for (const auto& path : paths) {
    if (!base::IsAbsWindows(path) || path.find('\0') != std::string::npos) {
      return base::Fail(base::Errorf("transfer: file path must be absolute: {}", base::Quote(path)));
    }
    std::string p = path;
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
    // A drive path needs the leading slash; a share path such as "\\srv\share" already has two by
    // now.
    if (!p.starts_with('/')) p.insert(p.begin(), '/');
    std::string url = base::FileURL(p);
    items.push_back(NewItem({Bytes(Format::FileList, url), Bytes(Format::URIList, url)}));
  }
  return New(std::move(items));
}

std::vector<Item> Data::Items() const { return items_; }

std::vector<Format> Data::Formats() const {
  std::vector<Format> out;
  for (const auto& item : items_) {
    for (const auto& r : item.reps_) {
      bool seen = false;
      for (const auto& f : out) seen = seen || f == r.format();
      if (!seen) out.push_back(r.format());
    }
  }
  return out;
}

std::optional<Format> PreferredFormat(std::span<const Format> available,
                                      std::span<const Format> preferred) {
  // The caller's order decides, not the data's, so preferred is the outer loop.
  for (const auto& p : preferred) {
    for (const auto& a : available) {
      if (a == p) return p;
    }
  }
  return std::nullopt;
}

std::optional<Format> Data::Preferred(std::span<const Format> formats) const {
  auto all = Formats();
  return PreferredFormat(all, formats);
}

base::Result<std::string> Data::Read(const Format& format) const {
  std::vector<std::string> parts;
  for (const auto& item : items_) {
    const Representation* r = item.find(format);
    if (r == nullptr) continue;
    // An error ends the read at once, even if a later item could supply the format.
    parts.push_back(TRY(r->read()));
    if (!collects(format)) break;
  }
  // Tests for parts, not for bytes: a representation that holds "" is a successful empty read.
  if (parts.empty()) return base::Fail(ErrUnavailable());
  std::string_view sep = format == Format::URIList || format == Format::FileList ? "\r\n" : "\n";
  std::string out = std::move(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    out += sep;
    out += parts[i];
  }
  return out;
}

Data Data::Snapshot() const {
  Data d;
  d.items_.reserve(items_.size());
  for (const auto& item : items_) {
    Item copy;
    // Skips NewItem's checks, since the formats come from an item that has passed them. No
    // provider runs here.
    for (const auto& r : item.reps_) copy.reps_.push_back(r.fresh());
    d.items_.push_back(std::move(copy));
  }
  return d;
}

// Runs only the providers of listed formats, and one failure fails the whole call. Items and
// representations keep their own order, whatever the order of formats; items left with nothing are
// dropped.
base::Result<Data> Data::Materialize(std::span<const Format> formats) const {
  std::vector<Item> items;
  for (const auto& item : items_) {
    std::vector<Representation> reps;
    for (const auto& r : item.reps_) {
      bool wanted = false;
      for (const auto& f : formats) wanted = wanted || f == r.format();
      if (!wanted) continue;
      std::string bytes = TRY(r.read());
      reps.push_back(Bytes(r.format(), bytes));
    }
    if (!reps.empty()) items.push_back(NewItem(std::move(reps)));
  }
  if (items.empty()) return base::Fail(ErrUnavailable());
  return New(std::move(items));
}

base::Result<std::vector<std::string>> Data::URLs() const {
  std::string list = TRY(Read(Format::URIList));
  std::string normalized;
  std::vector<std::string> out;
  for (std::string_view line : splitLines(list, normalized)) {
    // Trimming comes before the test for "#", so an indented comment is skipped as well.
    line = base::TrimSpace(line);
    if (line.empty() || line.starts_with('#')) continue;
    out.emplace_back(line);
  }
  return out;
}

base::Result<std::vector<std::string>> Data::Files() const {
  std::vector<std::string> lines;
  auto list = Read(Format::FileList);
  if (list) {
    std::string normalized;
    for (std::string_view line : splitLines(*list, normalized)) lines.emplace_back(line);
  } else if (base::Is(list.error(), ErrUnavailable())) {
    lines = TRY(URLs());
  } else {
    return base::Fail(list.error());
  }
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // Lines that name no Windows path are dropped silently, so a list of web addresses alone
    // succeeds with no files.
    if (auto path = base::FileURLPath(line)) out.push_back(std::move(*path));
  }
  return out;
}

}  // namespace vexo::transfer
