#pragma once

#include <cstddef>

/** Counts heap allocations made on the calling thread while a ScopedAllocationCount lives.
    The counting operator new is defined in AllocationCounter.cpp, linked into this program only. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t count() const;

private:
    std::size_t start;
};
