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
#include <cstdint>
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

// The thread's spare blocks, one list per 16-byte size step. Plain data,
// so that it stays usable while the thread's other objects are destroyed.
// Read by the inline paths below; only recycled_blocks.cc changes `state`.
struct HostRecycledSpares {
  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kClasses = kHostRecycledBlockMaxBytes / kStep;
  // Enough for the few objects of each size that a request holds at once
  // (and those the extension keeps from the request before).
  static constexpr std::uint32_t kPerClass = 16;
  // `unarmed` until the thread keeps its first spare (which registers the
  // spares' release at the thread's end), `keeping` from then on, `closed`
  // once released: every block then goes straight back to the allocator.
  enum class State : std::uint8_t { unarmed, keeping, closed };

  struct Spare {
    Spare* next;
  };
  struct List {
    Spare* head;
    std::uint32_t count;
  };

  static constexpr std::size_t classOf(std::size_t bytes) {
    return bytes == 0 ? 0 : (bytes - 1) / kStep;
  }

  List lists[kClasses];
  State state;
};
extern thread_local constinit HostRecycledSpares hostRecycledSpares;

// What the inline paths leave to the allocator or to the first spare kept.
[[nodiscard]] void* hostAllocateFreshBlock(std::size_t bytes);
void hostFreeBlockSlowly(void* block, std::size_t bytes) noexcept;

// A block of at least `bytes` bytes, aligned as ::operator new aligns;
// throws std::bad_alloc when there is no memory. Inline, so that taking a
// spare (most calls) costs no call.
[[nodiscard]] inline void* hostAllocateRecycledBlock(std::size_t bytes) {
  if (kHostRecyclesBlocks && bytes <= kHostRecycledBlockMaxBytes) {
    // A closed thread keeps no spares, so a spare found is always usable.
    HostRecycledSpares::List& list =
        hostRecycledSpares.lists[HostRecycledSpares::classOf(bytes)];
    if (HostRecycledSpares::Spare* block = list.head) {
      list.head = block->next;
      --list.count;
      return block;
    }
  }
  return hostAllocateFreshBlock(bytes);
}

// Gives back a block from hostAllocateRecycledBlock with the same `bytes`.
inline void hostFreeRecycledBlock(void* block, std::size_t bytes) noexcept {
  if (kHostRecyclesBlocks && bytes <= kHostRecycledBlockMaxBytes && block != nullptr &&
      hostRecycledSpares.state == HostRecycledSpares::State::keeping) {
    HostRecycledSpares::List& list =
        hostRecycledSpares.lists[HostRecycledSpares::classOf(bytes)];
    if (list.count < HostRecycledSpares::kPerClass) {
      list.head = ::new (block) HostRecycledSpares::Spare{list.head};
      ++list.count;
      return;
    }
  }
  hostFreeBlockSlowly(block, bytes);
}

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
