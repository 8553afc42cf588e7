#include "host/base/recycled_blocks.h"

#include <array>
#include <cstdint>

namespace {

// Blocks come in sizes of 16-byte steps, the allocator's own alignment, so
// that one spare fits every request of its step.
constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = kHostRecycledBlockMaxBytes / kStep;
// Enough for the few objects of each size that a request holds at once
// (and those the extension keeps from the request before).
constexpr std::uint32_t kSparesPerClass = 16;

constexpr bool kRecycle = kHostRecyclesBlocks;

// A spare block holds the link to the next spare of its size.
struct Spare {
  Spare* next;
};

struct SpareList {
  Spare* head = nullptr;
  std::uint32_t count = 0;
};

// Plain data, so that it stays usable while the thread's other objects are
// destroyed: the spares are freed by `reaper` below, after which `open` is
// false and every block goes straight back to the allocator.
struct ThreadSpares {
  std::array<SpareList, kClasses> lists;
  bool open = true;
  bool reaperArmed = false;
};
thread_local constinit ThreadSpares spares{};

struct Reaper {
  ~Reaper() {
    spares.open = false;
    for (SpareList& list : spares.lists) {
      while (list.head != nullptr) {
        Spare* next = list.head->next;
        ::operator delete(list.head);
        list.head = next;
      }
      list.count = 0;
    }
  }
};

// Registered with the first spare a thread keeps, so that a thread which
// keeps none pays nothing at its end; the flag spares the later frees the
// registered object's guard.
void armReaper() {
  thread_local Reaper reaper;
  (void)reaper;
  spares.reaperArmed = true;
}

std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kStep; }

}  // namespace

void* hostAllocateRecycledBlock(std::size_t bytes) {
  if (kRecycle && bytes <= kHostRecycledBlockMaxBytes && spares.open) {
    SpareList& list = spares.lists[classOf(bytes)];
    if (list.head != nullptr) {
      Spare* block = list.head;
      list.head = block->next;
      --list.count;
      return block;
    }
    return ::operator new((classOf(bytes) + 1) * kStep);
  }
  return ::operator new(bytes);
}

void hostFreeRecycledBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (kRecycle && bytes <= kHostRecycledBlockMaxBytes && spares.open) {
    SpareList& list = spares.lists[classOf(bytes)];
    if (list.count < kSparesPerClass) {
      if (!spares.reaperArmed) armReaper();
      list.head = new (block) Spare{list.head};
      ++list.count;
      return;
    }
  }
  ::operator delete(block);
}
