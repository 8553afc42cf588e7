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

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// arguments yet (HostLogArgument is trivially destructible).
[[nodiscard]] bool hostDecodeLogArguments(std::span<const std::uint8_t> bytes,
                                          std::span<HostLogArgument, kHostLogMaxArguments> out,
                                          std::size_t& count);

#endif  // HOST_LOG_LOG_ARGUMENTS_H_
