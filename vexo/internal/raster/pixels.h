// Frame memory: whole pages outside the ordinary heap where the system gives them, an ordinary
// zeroed array otherwise. Released exactly once, by free or by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexo::raster {

class pixels {
 public:
  // At least n zeroed bytes.
  explicit pixels(size_t n);
  ~pixels() { free(); }
  pixels(const pixels&) = delete;
  pixels& operator=(const pixels&) = delete;

  uint8_t* data() const { return b_; }
  size_t size() const { return n_; }
  bool mapped() const { return mapped_; }
  void free();

 private:
  uint8_t* b_ = nullptr;
  size_t n_ = 0;
  bool mapped_ = false;
  std::unique_ptr<uint8_t[]> heap_;
};

// Mappings of at least this many bytes ask the system for huge pages where it has them.
constexpr size_t hugePageBytes = size_t(2) << 20;

// The system's page allocator; null on failure.
uint8_t* mapPages(size_t n);
void unmapPages(uint8_t* p, size_t n);

}  // namespace vexo::raster
