// The heap's bound and return of freed memory on Linux: glibc's mallopt and malloc_trim.
#include "core/heap.h"

// Any C library header says which C library this is; without one __GLIBC__ is never defined.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace core {

void BoundHeapArenas() noexcept {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void ReturnFreedHeapMemory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace core
