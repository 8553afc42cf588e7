// The byte layout of a log message's arguments:
//   summary byte  2 when any argument is text, else 0
//   count byte    number of arguments
//   per argument  descriptor byte (high nibble: 0 integer, 2 text; low
//                 nibble: privacy, 0 = the default), size byte (8), and the
//                 8-byte value: a signed 64-bit integer, or the address of a
//                 NUL-terminated UTF-8 text valid until the write returns.
// A message without arguments is the two bytes 0, 0.
//
// HostLogArguments builds that layout in a fixed buffer, without allocating.
// hostDecodeLogArguments reads it back, refusing anything malformed.
#ifndef HOST_LOG_LOG_ARGUMENTS_H_
#define HOST_LOG_LOG_ARGUMENTS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

// One decoded argument: a signed integer or a text (up to its first NUL).
using HostLogArgument = std::variant<std::int64_t, std::string_view>;

inline constexpr std::uint8_t kHostLogDescriptorInteger = 0x00;
inline constexpr std::uint8_t kHostLogDescriptorText = 0x20;
inline constexpr std::size_t kHostLogMaxArguments = 8;

class HostLogArguments {
 public:
  // Only the header is set: an item's bytes are written as it is added,
  // and bytes() shows no more than that.
  HostLogArguments() {
    bytes_[0] = 0;
    bytes_[1] = 0;
  }

  // Appends a signed 64-bit integer. Arguments beyond kHostLogMaxArguments
  // are ignored.
  HostLogArguments& addInteger(std::int64_t value) {
    return add(kHostLogDescriptorInteger, &value);
  }
  // Appends a text; `text` must be NUL-terminated and outlive the write.
  HostLogArguments& addText(const char* text) {
    // Only a text that is kept marks the summary: an ignored one would leave
    // a summary that the decoder refuses.
    if (bytes_[1] < kHostLogMaxArguments) bytes_[0] = 2;
    return add(kHostLogDescriptorText, &text);
  }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

 private:
  template <typename T>
  HostLogArguments& add(std::uint8_t descriptor, const T* value) {
    static_assert(sizeof(T) == 8);
    if (bytes_[1] == kHostLogMaxArguments) return *this;
    bytes_[size_] = descriptor;
    bytes_[size_ + 1] = 8;
    std::memcpy(&bytes_[size_ + 2], value, 8);
    size_ += 10;
    ++bytes_[1];
    return *this;
  }

  std::array<std::uint8_t, 2 + 10 * kHostLogMaxArguments> bytes_;
  std::size_t size_ = 2;
};

// Decodes `bytes` into `out` (texts as views up to their NUL). Returns false
// when the layout is malformed (short, wrong size byte, unknown descriptor,
// a count that does not match, a null text address); `out` then holds the
// arguments decoded before the fault. Only privacy 0 is known: a descriptor
// other than 0x00 or 0x20 is refused.
[[nodiscard]] bool hostDecodeLogArguments(std::span<const std::uint8_t> bytes,
                                          std::vector<HostLogArgument>& out);
// The same into a fixed buffer, without allocating: `count` is set to the
// number of arguments decoded (all of them, or those before the fault). Each
// is constructed in its place, so `out` may be storage that holds no
// arguments yet (HostLogArgument is trivially destructible). Inline: the log
// handle decodes every message it writes.
[[nodiscard]] inline bool hostDecodeLogArguments(
    std::span<const std::uint8_t> bytes, std::span<HostLogArgument, kHostLogMaxArguments> out,
    std::size_t& count) {
  // The layout is read strictly: our own encoder is the only writer, so any
  // deviation means a bug or stray bytes, and guessing would risk following
  // a bad address. Texts travel as raw addresses in 8-byte slots.
  static_assert(sizeof(const char*) == 8, "the log argument layout assumes 64-bit pointers");
  constexpr std::size_t kHeaderSize = 2;
  constexpr std::size_t kItemSize = 10;  // descriptor, size, 8-byte value
  constexpr std::uint8_t kSummaryNoText = 0;
  constexpr std::uint8_t kSummaryHasText = 2;

  count = 0;
  if (bytes.size() < kHeaderSize) return false;
  const std::uint8_t summary = bytes[0];
  const std::size_t declared = bytes[1];
  if (summary != kSummaryNoText && summary != kSummaryHasText) return false;
  if (declared > kHostLogMaxArguments) return false;

  // The items that the bytes hold whole; a count beyond them is refused
  // after those are decoded, as are bytes left over.
  const std::size_t whole = std::min(declared, (bytes.size() - kHeaderSize) / kItemSize);
  const std::uint8_t* item = bytes.data() + kHeaderSize;
  bool sawText = false;
  for (std::size_t i = 0; i < whole; ++i, item += kItemSize) {
    if (item[1] != 8) return false;
    if (item[0] == kHostLogDescriptorInteger) {
      std::int64_t integer;
      std::memcpy(&integer, item + 2, sizeof integer);
      std::construct_at(&out[count++], integer);
    } else if (item[0] == kHostLogDescriptorText) {
      if (summary != kSummaryHasText) return false;
      const char* text;
      std::memcpy(&text, item + 2, sizeof text);
      if (text == nullptr) return false;
      std::construct_at(&out[count++], std::string_view(text));
      sawText = true;
    } else {
      return false;
    }
  }
  if (whole != declared || bytes.size() != kHeaderSize + declared * kItemSize) return false;
  return sawText == (summary == kSummaryHasText);
}

#endif  // HOST_LOG_LOG_ARGUMENTS_H_
