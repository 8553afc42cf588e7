// Immutable texts shared by reference, for the texts of a notification that
// several objects hold at once (the content as received, its editable copy,
// the request's identifier).
//
// A HostSharedText views bytes in a counted block: a copy shares the block
// and adds one to its count, never copying the bytes; the block is freed
// with its last text. Several texts may share one block: the texts that one
// request line carries are copied into a single block as the line is read
// (HostSharedTextBlock), which costs one allocation for all of them, and
// none when the block is one of the thread's spares (recycled_blocks.h).
//
// The count is atomic, so copies may live on different threads (with no
// locked step while the process has one: lone_thread.h); one object is not
// written from two threads at once. The empty text holds no block.
#ifndef HOST_BASE_SHARED_TEXT_H_
#define HOST_BASE_SHARED_TEXT_H_

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

#include "host/base/lone_thread.h"

class HostSharedText {
 public:
  // The empty text.
  HostSharedText() noexcept = default;
  // A copy of `text` in a block of its own (none for the empty text);
  // throws std::bad_alloc. Implicit, so that a field is set from a string
  // as it would be if it held one.
  HostSharedText(std::string_view text);     // NOLINT
  HostSharedText(const std::string& text)    // NOLINT
      : HostSharedText(std::string_view(text)) {}
  HostSharedText(const char* text)           // NOLINT
      : HostSharedText(std::string_view(text)) {}

  HostSharedText(const HostSharedText& other) noexcept
      : block_(other.block_),
        data_(other.data_),
        size_(other.size_),
        wellFormed_(other.wellFormed_) {
    retain();
  }
  HostSharedText(HostSharedText&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        data_(std::exchange(other.data_, "")),
        size_(std::exchange(other.size_, 0)),
        wellFormed_(std::exchange(other.wellFormed_, true)) {}
  HostSharedText& operator=(const HostSharedText& other) noexcept {
    HostSharedText(other).swap(*this);
    return *this;
  }
  HostSharedText& operator=(HostSharedText&& other) noexcept {
    HostSharedText(std::move(other)).swap(*this);
    return *this;
  }
  ~HostSharedText() { release(); }

  void swap(HostSharedText& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(wellFormed_, other.wellFormed_);
  }

  // The bytes, valid as long as this text (or a copy of it) lives.
  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  // A std::string of its own, for code that keeps one.
  operator std::string() const { return std::string(view()); }  // NOLINT
  [[nodiscard]] const char* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  // True when the text is known to be well-formed UTF-8 (it came from a
  // parse that checks it), so that a writer need not check it again; false
  // says nothing.
  [[nodiscard]] bool isKnownWellFormed() const noexcept { return wellFormed_; }

  // Texts compare by their bytes, with each other and with strings.
  friend bool operator==(const HostSharedText& a, const HostSharedText& b) noexcept {
    return a.view() == b.view();
  }
  template <typename Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const HostSharedText& a, const Text& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const HostSharedText& text);

 private:
  friend class HostSharedTextBlock;

  // The block's head; its bytes follow it.
  struct Block {
    std::atomic<std::size_t> count;
    std::size_t bytes;  // the whole block's size, head included
  };

  HostSharedText(Block* block, const char* data, std::size_t size, bool wellFormed) noexcept
      : block_(block), data_(data), size_(size), wellFormed_(wellFormed) {}

  void retain() const noexcept {
    if (block_ != nullptr) hostFetchAdd<std::size_t>(block_->count, 1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ != nullptr &&
        hostFetchSub<std::size_t>(block_->count, 1, std::memory_order_acq_rel) == 1) {
      freeBlock(block_);
    }
  }
  static Block* allocateBlock(std::size_t textBytes);
  static void freeBlock(Block* block) noexcept;

  Block* block_ = nullptr;
  const char* data_ = "";
  std::size_t size_ = 0;
  bool wellFormed_ = true;  // the empty text is
};

// One block filled with several texts: each `add` copies a text in and
// gives it as a HostSharedText that shares the block. The block lives as
// long as the filler or any text from it.
class HostSharedTextBlock {
 public:
  // Room for texts of `bytes` bytes in all; throws std::bad_alloc.
  // `wellFormed`: the caller vouches that every text added is well-formed
  // UTF-8 (see HostSharedText::isKnownWellFormed).
  explicit HostSharedTextBlock(std::size_t bytes, bool wellFormed = false);
  ~HostSharedTextBlock();
  HostSharedTextBlock(const HostSharedTextBlock&) = delete;
  HostSharedTextBlock& operator=(const HostSharedTextBlock&) = delete;

  // `text` copied into the block; the texts added must fit in the room
  // asked for. The empty text takes no room and no share of the block.
  [[nodiscard]] HostSharedText add(std::string_view text) noexcept {
    if (text.empty()) return HostSharedText();
    // Past the room asked for is a caller's fault: the text is cut rather
    // than written beyond the block.
    const std::size_t size = text.size() <= left_ ? text.size() : left_;
    std::memcpy(next_, text.data(), size);
    HostSharedText shared(block_, next_, size, wellFormed_ && size == text.size());
    shared.retain();
    next_ += size;
    left_ -= size;
    return shared;
  }

 private:
  HostSharedText::Block* block_ = nullptr;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  bool wellFormed_;
};

#endif  // HOST_BASE_SHARED_TEXT_H_
