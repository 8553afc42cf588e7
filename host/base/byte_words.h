// Tests over eight text bytes at once, packed in a 64-bit word, for the
// scans that look for bytes needing an escape.
//
// Each test returns the high bit of every byte that matches. A borrow can
// also mark a byte above a true match, never one below it, so a result is
// exact as "any" and at its lowest mark.
#ifndef HOST_BASE_BYTE_WORDS_H_
#define HOST_BASE_BYTE_WORDS_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace host_bytes {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Bytes equal to `c`.
constexpr std::uint64_t equalTo(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

// Bytes below `n` (n at most 0x80).
constexpr std::uint64_t below(std::uint64_t w, unsigned char n) {
  return (w - kOnes * n) & ~w & kHighs;
}

// Bytes at or above `n` (n from 1 to 0x80); exact for every byte.
constexpr std::uint64_t atLeast(std::uint64_t w, unsigned char n) {
  return (((w & ~kHighs) + kOnes * (0x80 - n)) | w) & kHighs;
}

// Whether every byte of `text` is ASCII, eight bytes at a time.
inline bool allAscii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & kHighs) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace host_bytes

#endif  // HOST_BASE_BYTE_WORDS_H_
