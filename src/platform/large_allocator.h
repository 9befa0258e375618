#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "platform/large_memory.h"

// An allocator for standard containers that takes blocks of a megabyte and
// more from allocateLargeMemory, and smaller ones from the usual heap.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  // Below this, the heap is as good and wastes less.
  static constexpr size_t kLargeBytes = size_t{1} << 20;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kLargeBytes) return static_cast<T*>(::operator new(bytes));
    void* memory = allocateLargeMemory(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kLargeBytes) {
      ::operator delete(memory);
    } else {
      freeLargeMemory(memory, bytes);
    }
  }
  // Items made without arguments are left uninitialized (plain numbers are
  // not zeroed first): resize() before a bulk read writes each byte once.
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(at)) U;
    } else {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

// A vector whose large buffers come from allocateLargeMemory.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
