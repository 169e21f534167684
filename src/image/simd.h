#pragma once
// The vector instructions the image and matching kernels may use. The build targets plain x86-64 (SSE2),
// so a processor with AVX2 is told apart at run time: once, from cpuid and from whether the system saves
// the 256-bit registers, and each kernel then calls through the path of that level. Every path gives the
// scalar path's result to the bit; the scalar path is kept for other processors and for the tests that
// hold the fast ones to it.

#include <vector>

namespace quorvel {

enum class SimdLevel { scalar, sse2, avx2 };

// The widest level this processor and system run.
SimdLevel simd_level();
// Every level this processor runs, scalar first.
std::vector<SimdLevel> simd_levels();
const char* simd_name(SimdLevel level);

}  // namespace quorvel
