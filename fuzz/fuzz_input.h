#pragma once
// The fuzz input read as a stream of big-endian numbers; past its end every byte reads as 0, so a short
// input still makes a whole run.

#include <cstddef>
#include <cstdint>

namespace quorvel {

struct FuzzInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint32_t next(int bytes = 1) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | (at < size ? data[at++] : 0u);
    return v;
  }
  bool done() const { return at >= size; }
};

}  // namespace quorvel
