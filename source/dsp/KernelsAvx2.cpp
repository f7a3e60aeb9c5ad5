// The kernels for CPUs with AVX2 and FMA, compiled with -mavx2 -mfma: eight lanes for the
// chunk kernels, and fused multiply-adds.
#include <xsimd/xsimd.hpp>

#if ! (defined(__AVX2__) && defined(__FMA__))
    #error "this file must be compiled with -mavx2 -mfma"
#endif

namespace kernels::avx2
{
using WideArch = xsimd::fma3<xsimd::avx2>;
using FrameArch = xsimd::sse4_2;
} // namespace kernels::avx2

#define TOVRIN_KERNEL_TARGET avx2
#define TOVRIN_KERNEL_FMA 1
#include "KernelBodies.h"
