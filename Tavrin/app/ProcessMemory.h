#pragma once

#include <malloc.h>

namespace ferrow::ProcessMemory {

// Megabyte texts pass through capture, storage and the recent list on several threads.
// glibc raises its mmap threshold to the largest block freed so far (up to 32 MiB), so
// after the first large text every later one is carved from a thread's heap, and those
// heaps keep what they once held: a busy day grew anonymous memory by tens of megabytes.
// A fixed threshold keeps large buffers mapped on their own and returned when freed.
// Process-wide: called once at start, before any thread allocates.
inline void keepLargeBuffersReturnable()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

} // namespace ferrow::ProcessMemory
