#include "host/base/recycled_blocks.h"

thread_local constinit HostRecycledSpares hostRecycledSpares{};

namespace {

using Spares = HostRecycledSpares;

// Frees the thread's spares when it ends, after which every block goes
// straight back to the allocator.
struct Reaper {
  ~Reaper() {
    hostRecycledSpares.state = Spares::State::closed;
    for (Spares::List& list : hostRecycledSpares.lists) {
      while (list.head != nullptr) {
        Spares::Spare* next = list.head->next;
        ::operator delete(list.head);
        list.head = next;
      }
      list.count = 0;
    }
  }
};

// Registered with the first spare a thread keeps, so that a thread which
// keeps none pays nothing at its end.
void armReaper() {
  thread_local Reaper reaper;
  (void)reaper;
  hostRecycledSpares.state = Spares::State::keeping;
}

}  // namespace

// Blocks come in sizes of 16-byte steps, the allocator's own alignment, so
// that one spare fits every request of its step.
void* hostAllocateFreshBlock(std::size_t bytes) {
  if (kHostRecyclesBlocks && bytes <= kHostRecycledBlockMaxBytes &&
      hostRecycledSpares.state != Spares::State::closed) {
    return ::operator new((Spares::classOf(bytes) + 1) * Spares::kStep);
  }
  return ::operator new(bytes);
}

void hostFreeBlockSlowly(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (kHostRecyclesBlocks && bytes <= kHostRecycledBlockMaxBytes &&
      hostRecycledSpares.state == Spares::State::unarmed) {
    armReaper();
    Spares::List& list = hostRecycledSpares.lists[Spares::classOf(bytes)];
    list.head = ::new (block) Spares::Spare{list.head};
    ++list.count;
    return;
  }
  ::operator delete(block);
}
