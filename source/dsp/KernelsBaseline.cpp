// The kernels for every x86-64 CPU: SSE2, products rounded before they are added.
#include <xsimd/xsimd.hpp>

namespace kernels::baseline
{
using WideArch = xsimd::sse2;
using FrameArch = xsimd::sse2;
} // namespace kernels::baseline

#define TOVRIN_KERNEL_TARGET baseline
#define TOVRIN_KERNEL_FMA 0
#include "KernelBodies.h"
