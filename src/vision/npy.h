#pragma once
// Reader of the published NPY array format (header versions 1 to 3): little- or big-endian floats
// (4 and 8 bytes) and signed or unsigned integers (1 to 8 bytes), C order. Anything else, a truncated
// or oversized file, or a value that is not finite fails with NpyError; the reader never reads past the
// bytes it is given.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vision/matrix.h"

namespace quorvel {

class NpyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NpyArray {
  std::vector<std::size_t> shape;  // empty for a 0-d array (one value)
  std::vector<double> values;      // C order
};

NpyArray read_npy(std::string_view bytes);

// A 2-D array as a matrix; fails with NpyError for any other number of dimensions.
Matrix npy_matrix(const NpyArray& array);

// The bytes of a little-endian float32 NPY file of a matrix, with the 128-byte version-1 header that
// numpy itself writes for small shapes.
std::string write_npy_f4(const Matrix& matrix);

}  // namespace quorvel
