#include "vexo/internal/image/image.h"

namespace vexo::image {

namespace detail {
base::Result<std::string> encode(const RGBA&) {
  return base::Fail(base::NewError("image: PNG encoding is not available"));
}
base::Result<RGBA> decode(std::string_view) {
  return base::Fail(base::NewError("image: PNG decoding is not available"));
}
}  // namespace detail

}  // namespace vexo::image
