#include "Kernels.h"

#include <atomic>

namespace kernels
{
namespace baseline
{
extern const Set set;
}
namespace avx2
{
extern const Set set;
}

namespace
{
const Set& setFor (Target target) noexcept { return target == Target::avx2 ? avx2::set : baseline::set; }

Target widestSupported() noexcept
{
    return isSupported (Target::avx2) ? Target::avx2 : Target::baseline;
}

std::atomic<Target> current { widestSupported() };
} // namespace

const char* name (Target target) noexcept { return target == Target::avx2 ? "avx2" : "baseline"; }

bool isSupported (Target target) noexcept
{
    // The compiler's CPU check also asks the system whether it saves the AVX registers. It
    // must be set up first when called before the constructors have run.
    __builtin_cpu_init();
    return target == Target::baseline || (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"));
}

Target inUse() noexcept { return current.load (std::memory_order_relaxed); }

bool use (Target target) noexcept
{
    if (! isSupported (target))
        return false;
    current.store (target, std::memory_order_relaxed);
    return true;
}

const Set& active() noexcept { return setFor (inUse()); }
} // namespace kernels
