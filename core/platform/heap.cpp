// The heap's bound and return of freed memory on Linux: glibc's mallopt and malloc_trim.
#include "core/heap.h"

// Any C library header says which C library this is; without one __GLIBC__ is never defined.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under the address or thread sanitizer the sanitizer's allocator serves every allocation and
// glibc's heap is never set up: trimming it from several threads at once races on its first set-up.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMIVALE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMIVALE_SANITIZER_HEAP 1
#endif
#endif

namespace core {

void BoundHeapArenas() noexcept {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void ReturnFreedHeapMemory() noexcept {
#if defined(__GLIBC__) && !defined(LUMIVALE_SANITIZER_HEAP)
    malloc_trim(0);
#endif
}

}  // namespace core
