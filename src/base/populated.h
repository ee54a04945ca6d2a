#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

#include "base/platform.h"

/// An allocator for containers that are filled at once after one reserve:
/// large blocks come mapped with their pages in place (MapPopulated), small
/// ones from the heap.
namespace plix {

template <typename T>
class PopulatedAllocator {
 public:
  using value_type = T;
  // Below this, the heap's own pages serve better than a mapping.
  static constexpr size_t kMappedSize = size_t{64} << 10;

  PopulatedAllocator() = default;
  template <typename U>
  PopulatedAllocator(const PopulatedAllocator<U>& /*other*/) noexcept {}  // NOLINT: rebinding, as allocators convert

  T* allocate(size_t count) {
    size_t size = count * sizeof(T);
    if (size < kMappedSize) return static_cast<T*>(::operator new(size));
    void* memory = MapPopulated(size);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }

  void deallocate(T* memory, size_t count) noexcept {
    size_t size = count * sizeof(T);
    if (size < kMappedSize) {
      ::operator delete(memory);
    } else {
      munmap(memory, size);
    }
  }

  friend bool operator==(const PopulatedAllocator& /*a*/, const PopulatedAllocator& /*b*/) { return true; }
};

}  // namespace plix
