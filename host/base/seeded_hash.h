// A keyed hash for tables whose keys come from outside: payload
// dictionaries and string tables.
//
// An unkeyed hash lets a sender pick many keys with one hash value, and a
// hash table of them then takes quadratic time (hash flooding). The keyed
// hash is SipHash-1-3 under a 128-bit key that the process draws once from
// the system's random source, so an outsider can neither predict nor
// reproduce the hash values. Equal bytes hash equal within one process;
// across processes they differ.
//
// Safe to call from any thread.
#ifndef HOST_BASE_SEEDED_HASH_H_
#define HOST_BASE_SEEDED_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

struct HostHashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-1-3 of `bytes` under `key`.
std::uint64_t hostSipHash13(const HostHashKey& key, std::string_view bytes);

// SipHash-1-3 of `bytes` under the process's key.
std::uint64_t hostSeededHash(std::string_view bytes);

// The hasher for unordered containers keyed by text; transparent, so a
// std::string_view finds a std::string key without a copy.
struct HostSeededTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(hostSeededHash(text));
  }
};

#endif  // HOST_BASE_SEEDED_HASH_H_
