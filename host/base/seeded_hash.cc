#include "host/base/seeded_hash.h"

#include <sys/random.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace {

std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

std::uint64_t fromLittleEndian(std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(value);
  return value;
}

// The eight bytes at `p` as one little-endian word, in one load.
std::uint64_t loadWord(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return fromLittleEndian(value);
}

std::uint32_t loadHalfWord(const char* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(value);
  return value;
}

// The last `n` (< 8) bytes of a text of `size` bytes ending at `p + n`, as
// a little-endian word: a text of eight bytes or more gives them from one
// word that overlaps the bytes before; a shorter one from two overlapping
// loads, so that no byte outside the text is read and no byte is read one
// at a time.
std::uint64_t loadTail(const char* p, std::size_t n, std::size_t size) {
  if (n == 0) return 0;
  if (size >= 8) return loadWord(p + n - 8) >> (8 * (8 - n));
  if (n >= 4) {
    return loadHalfWord(p) | (static_cast<std::uint64_t>(loadHalfWord(p + n - 4)) << (8 * (n - 4)));
  }
  const auto byte = [p](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
  };
  return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1; v1 = rotate(v1, 13); v1 ^= v0; v0 = rotate(v0, 32);
    v2 += v3; v3 = rotate(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotate(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotate(v1, 17); v1 ^= v2; v2 = rotate(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Drawn once; getrandom blocks only until the kernel's pool is first
// initialised, long before any service starts. Should it fail, time and
// process id still make the key differ from run to run.
HostHashKey drawProcessKey() {
  HostHashKey key;
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == sizeof bytes) {
    const char* raw = reinterpret_cast<const char*>(bytes);
    key.k0 = loadWord(raw);
    key.k1 = loadWord(raw + 8);
  } else {
    key.k0 = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    key.k1 = static_cast<std::uint64_t>(getpid()) ^ reinterpret_cast<std::uintptr_t>(&key);
  }
  return key;
}

}  // namespace

std::uint64_t hostSipHash13(const HostHashKey& key, std::string_view bytes) {
  SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
             key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t whole = n & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) s.compress(loadWord(p + i));
  s.compress((static_cast<std::uint64_t>(n) << 56) | loadTail(p + whole, n - whole, n));
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t hostSeededHash(std::string_view bytes) {
  static const HostHashKey key = drawProcessKey();
  return hostSipHash13(key, bytes);
}
