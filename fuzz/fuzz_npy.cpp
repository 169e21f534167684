// NPY files: any bytes either load to an array whose values match its shape and are all finite, or
// fail with NpyError; nothing else may happen.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vision/npy.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const NpyArray array = read_npy(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t count = 1;
    for (const std::size_t d : array.shape) count *= d;
    if (count != array.values.size()) std::abort();
    for (const double v : array.values) {
      if (!std::isfinite(v)) std::abort();
    }
    if (array.shape.size() == 2) {
      const Matrix m = npy_matrix(array);
      if (m.rows * m.cols != m.values.size()) std::abort();
      if (read_npy(write_npy_f4(m)).shape != array.shape) std::abort();
    }
  } catch (const NpyError&) {
  }
  return 0;
}
