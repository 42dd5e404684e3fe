#pragma once
// The process's heap: how many separate heaps its threads allocate from, and what its allocator
// keeps of freed memory given back to the system. Memory freed on another thread than the one that
// allocated it stays with that thread's heap until then, so every further heap holds freed memory
// that the others cannot use. Any thread; never fails (a no-op where the allocator cannot do it).
namespace core {

// The most heaps the threads of a program share: a sign-in's lists are read on helper threads and
// their photos kept by the job thread, and with a heap per thread each would keep at its peak what
// another has freed.
inline constexpr int kHeapArenas = 2;

// Bounds the process's heaps at kHeapArenas; called first in main, before any thread starts.
void BoundHeapArenas() noexcept;

// Gives the free pages of every heap of the process back to the system.
void ReturnFreedHeapMemory() noexcept;

}  // namespace core
