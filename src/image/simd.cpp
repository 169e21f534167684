#include "image/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace quorvel {
namespace {

SimdLevel detect() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return SimdLevel::scalar;
  const bool sse2 = (d & bit_SSE2) != 0;
  if (!sse2) return SimdLevel::scalar;
  // AVX2 needs the system to save the upper halves of the vector registers (XCR0 bits 1 and 2).
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return SimdLevel::sse2;
  unsigned xcr0_lo = 0, xcr0_hi = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  if ((xcr0_lo & 6u) != 6u) return SimdLevel::sse2;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return SimdLevel::sse2;
  return (b & bit_AVX2) != 0 ? SimdLevel::avx2 : SimdLevel::sse2;
#else
  return SimdLevel::scalar;
#endif
}

}  // namespace

SimdLevel simd_level() {
  static const SimdLevel level = detect();
  return level;
}

std::vector<SimdLevel> simd_levels() {
  std::vector<SimdLevel> out{SimdLevel::scalar};
  if (simd_level() >= SimdLevel::sse2) out.push_back(SimdLevel::sse2);
  if (simd_level() >= SimdLevel::avx2) out.push_back(SimdLevel::avx2);
  return out;
}

const char* simd_name(SimdLevel level) {
  switch (level) {
    case SimdLevel::scalar:
      return "scalar";
    case SimdLevel::sse2:
      return "sse2";
    case SimdLevel::avx2:
      return "avx2";
  }
  return "scalar";
}

}  // namespace quorvel
