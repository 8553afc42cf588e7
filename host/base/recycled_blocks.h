// Small heap blocks kept per thread and handed out again, for the objects
// that each request makes and drops (the answer slot and its request, the
// content and its editable copy, the block of its texts): reusing them
// spares the allocator a call and a free per object.
//
// A block freed on another thread joins that thread's spare blocks. Each
// thread keeps at most a few spare blocks of each size and frees the rest;
// its spares are freed when it ends, and a block freed after that goes
// straight back to the allocator. Blocks larger than
// kHostRecycledBlockMaxBytes, and every block in a build with
// AddressSanitizer (so that it still sees each use after a free), always
// come from the allocator.
#ifndef HOST_BASE_RECYCLED_BLOCKS_H_
#define HOST_BASE_RECYCLED_BLOCKS_H_

#include <cstddef>
#include <new>

inline constexpr std::size_t kHostRecycledBlockMaxBytes = 512;

// Whether this build keeps spare blocks at all.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHostRecyclesBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kHostRecyclesBlocks = false;
#else
inline constexpr bool kHostRecyclesBlocks = true;
#endif
#else
inline constexpr bool kHostRecyclesBlocks = true;
#endif

// A block of at least `bytes` bytes, aligned as ::operator new aligns;
// throws std::bad_alloc when there is no memory.
[[nodiscard]] void* hostAllocateRecycledBlock(std::size_t bytes);
// Gives back a block from hostAllocateRecycledBlock with the same `bytes`.
void hostFreeRecycledBlock(void* block, std::size_t bytes) noexcept;

// An allocator over the recycled blocks, for std::allocate_shared.
template <typename T>
struct HostRecyclingAllocator {
  using value_type = T;

  HostRecyclingAllocator() = default;
  template <typename U>
  HostRecyclingAllocator(const HostRecyclingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > kHostRecycledBlockMaxBytes / sizeof(T)) {
      return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    return static_cast<T*>(hostAllocateRecycledBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n > kHostRecycledBlockMaxBytes / sizeof(T)) {
      ::operator delete(p);
      return;
    }
    hostFreeRecycledBlock(p, n * sizeof(T));
  }

  template <typename U>
  friend bool operator==(const HostRecyclingAllocator&, const HostRecyclingAllocator<U>&) {
    return true;
  }
};

#endif  // HOST_BASE_RECYCLED_BLOCKS_H_
