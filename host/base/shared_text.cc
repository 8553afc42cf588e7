/*
 * Allocates and frees the counted blocks that HostSharedText and HostSharedTextBlock share. A
 * block is a head holding an atomic count and its total size, followed directly by the text bytes.
 * The block comes from the thread's recycled spares, and the last holder to drop its count returns
 * it there.
 */
#include "host/base/shared_text.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>

#include "host/base/recycled_blocks.h"

// A block of a few texts is as small as the request's other objects, so it
// is one of the thread's spares as they are.
HostSharedText::Block* HostSharedText::allocateBlock(std::size_t textBytes) {
  // This check refuses a head plus text size that would overflow size_t.
  if (textBytes > SIZE_MAX - sizeof(Block)) throw std::bad_alloc();
  const std::size_t bytes = sizeof(Block) + textBytes;
  void* memory = hostAllocateRecycledBlock(bytes);
  // The count starts at 1, which is the share of whoever asked for the block.
  return new (memory) Block{{1}, bytes};
}

void HostSharedText::freeBlock(Block* block) noexcept {
  // The size is read before the head is destroyed, because freeing the memory needs it.
  const std::size_t bytes = block->bytes;
  block->~Block();
  hostFreeRecycledBlock(block, bytes);
}

HostSharedText::HostSharedText(std::string_view text) {
  if (text.empty()) return;
  block_ = allocateBlock(text.size());
  char* bytes = reinterpret_cast<char*>(block_ + 1);
  std::memcpy(bytes, text.data(), text.size());
  data_ = bytes;
  size_ = text.size();
  // Bytes copied from an arbitrary view are not known to be well-formed UTF-8.
  wellFormed_ = false;
}

std::ostream& operator<<(std::ostream& out, const HostSharedText& text) {
  return out << text.view();
}

HostSharedTextBlock::HostSharedTextBlock(std::size_t bytes, bool wellFormed)
    : block_(HostSharedText::allocateBlock(bytes)),
      next_(reinterpret_cast<char*>(block_ + 1)),
      left_(bytes),
      wellFormed_(wellFormed) {}

HostSharedTextBlock::~HostSharedTextBlock() {
  // The filler holds its own share from construction. Dropping that share frees the block only
  // when no text added from it is still alive.
  if (hostFetchSub<std::size_t>(block_->count, 1, std::memory_order_acq_rel) == 1) {
    HostSharedText::freeBlock(block_);
  }
}
