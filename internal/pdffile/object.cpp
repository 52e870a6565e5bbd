/*
 * Keeps a dictionary as two parallel vectors, sorted keys and their values, where one index serves
 * both. Lookups, inserts and removals share one binary search, while bulk construction sorts once
 * and then fills both vectors. Equality compares the held values, down through nested containers.
 */
#include "internal/pdffile/object.h"

#include <algorithm>
#include <numeric>

namespace plenith::pdffile {

// Gives the first index whose key is not less than the one sought, or keys_.size() when there is
// none. Callers must therefore check the bound and then equality. The search relies on keys_ being
// sorted.
size_t Dict::lowerBound(std::string_view key) const {
  return size_t(std::lower_bound(keys_.begin(), keys_.end(), key,
                                 [](const std::string& a, std::string_view b) { return a < b; }) -
                keys_.begin());
}

const Object* Dict::Get(std::string_view key) const {
  size_t i = lowerBound(key);
  return i < keys_.size() && keys_[i] == key ? &values_[i] : nullptr;
}

Object* Dict::Get(std::string_view key) {
  size_t i = lowerBound(key);
  return i < keys_.size() && keys_[i] == key ? &values_[i] : nullptr;
}

void Dict::Set(std::string_view key, Object value) {
  size_t i = lowerBound(key);
  if (i < keys_.size() && keys_[i] == key) {
    values_[i] = std::move(value);
    return;
  }
  // Both inserts use the same index, or keys and values would drift apart. With keys A and C,
  // setting B gives index 1 and moves C to 2. Pointers from an earlier Get may dangle afterwards.
  keys_.insert(keys_.begin() + ptrdiff_t(i), std::string(key));
  values_.insert(values_.begin() + ptrdiff_t(i), std::move(value));
}

void Dict::Erase(std::string_view key) {
  size_t i = lowerBound(key);
  if (i < keys_.size() && keys_[i] == key) {
    keys_.erase(keys_.begin() + ptrdiff_t(i));
    values_.erase(values_.begin() + ptrdiff_t(i));
  }
}

bool Dict::operator==(const Dict& other) const {
  return keys_ == other.keys_ && values_ == other.values_;
}

Dict Dict::FromEntries(std::vector<std::string> keys, std::vector<Object> values) {
  // Sorting indices rather than entries lets one order serve both vectors, which must have the
  // same length. Keys B, A, B give the order 1, 0, 2; index 0 is skipped, leaving A and the second
  // B.
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  Dict d;
  d.keys_.reserve(keys.size());
  d.values_.reserve(keys.size());
  for (size_t k = 0; k < order.size(); ++k) {
    size_t i = order[k];
    // Of equal keys the stable sort keeps file order: the last one written wins.
    if (k + 1 < order.size() && keys[order[k + 1]] == keys[i]) continue;
    d.keys_.push_back(std::move(keys[i]));
    d.values_.push_back(std::move(values[i]));
  }
  return d;
}

bool Stream::operator==(const Stream& other) const {
  return Head == other.Head && Data == other.Data;
}

std::optional<double> Object::Number() const {
  if (auto* i = As<int64_t>()) return double(*i);
  if (auto* d = As<double>()) return *d;
  return std::nullopt;
}

bool Object::IsName(std::string_view n) const {
  auto* v = As<Name>();
  return v != nullptr && v->Value == n;
}

bool Object::operator==(const Object& other) const { return v_ == other.v_; }

}  // namespace plenith::pdffile
