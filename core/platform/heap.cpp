// The heap's return of freed memory on Linux: glibc's malloc_trim.
#include "core/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace core {

void ReturnFreedHeapMemory() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace core
