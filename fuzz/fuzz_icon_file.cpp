// Icon files: any bytes give nothing or an image of at least a header's length lying wholly inside them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "display/icon_file.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int want : {16, 32, 256}) {
    if (auto image = pick_icon_image(input, want)) {
      if (image->size() < 40 || image->data() < input.data() ||
          image->data() + image->size() > input.data() + input.size()) {
        std::abort();
      }
    }
  }
  return 0;
}
