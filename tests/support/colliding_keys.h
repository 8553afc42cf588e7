// Keys that all have one hash value under the 64-bit std::hash of
// libstdc++ (a MurmurHash2 variant), whatever its seed: what a sender
// flooding a hash table would send.
//
// The hash mixes each 8-byte block b into its state h as
// h = (h ^ mix(b)) * m with m odd. Flipping the top bit of mix(b) flips
// only the top bit of the product, and flipping the top bit of the next
// block's mix flips it back; so the 16-byte chunks AA and BB, where
// mix(B) = mix(A) ^ 2^63, leave the same state, and every key made of n
// such chunks collides with the 2^n - 1 others. A and B are searched for
// among blocks of ASCII bytes 0x01-0x7f, so the keys are valid UTF-8.
#ifndef TESTS_SUPPORT_COLLIDING_KEYS_H_
#define TESTS_SUPPORT_COLLIDING_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace colliding_keys_detail {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;

constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // Newton's iteration doubles the correct low bits
  for (int i = 0; i < 6; ++i) x *= 2 - odd * x;
  return x;
}

constexpr std::uint64_t mix(std::uint64_t b) {
  b *= kMul;
  b ^= b >> 47;
  return b * kMul;
}

constexpr std::uint64_t unmix(std::uint64_t d) {
  d *= inverse(kMul);
  d ^= d >> 47;
  return d * inverse(kMul);
}

inline bool isAsciiBlock(std::uint64_t b) {
  for (int i = 0; i < 8; ++i) {
    const unsigned byte = (b >> (8 * i)) & 0xff;
    if (byte == 0 || byte > 0x7f) return false;
  }
  return true;
}

inline std::string blockText(std::uint64_t b) {
  std::string text;
  for (int i = 0; i < 8; ++i) text += static_cast<char>((b >> (8 * i)) & 0xff);
  return text;
}

}  // namespace colliding_keys_detail

// `count` distinct keys of equal length and equal std::hash value.
inline std::vector<std::string> collidingKeys(std::size_t count) {
  using namespace colliding_keys_detail;
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;  // splitmix64, fixed seed
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  for (;;) {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    a = (z ^ (z >> 31)) & 0x7f7f7f7f7f7f7f7fULL;
    b = unmix(mix(a) ^ (std::uint64_t{1} << 63));
    if (isAsciiBlock(a) && isAsciiBlock(b)) break;
  }
  const std::string chunks[2] = {blockText(a) + blockText(a), blockText(b) + blockText(b)};
  std::size_t bits = 1;
  while ((std::size_t{1} << bits) < count) ++bits;
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string key;
    for (std::size_t bit = 0; bit < bits; ++bit) key += chunks[(i >> bit) & 1];
    keys.push_back(std::move(key));
  }
  return keys;
}

#endif  // TESTS_SUPPORT_COLLIDING_KEYS_H_
