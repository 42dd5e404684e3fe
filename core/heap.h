#pragma once
// The process's heap: what its allocator keeps of freed memory is given back to the system.
// Memory freed on another thread than the one that allocated it stays with that thread's heap
// until then. Any thread; never fails (a no-op where the allocator cannot do it).
namespace core {

// Gives the free pages of every heap of the process back to the system.
void ReturnFreedHeapMemory() noexcept;

}  // namespace core
