// One pass over a JSON object's text that validates it, so that a reader
// finds its members, and a dictionary decodes them, without reading the
// text again.
//
// The pass is the JSON reader's own parse (simdjson's, with the reader's
// limits); members are found on the parser's tape, and a dictionary takes
// its members' places from the parser's record of where every token starts,
// for that object alone. It vouches only for what it is sure the reader
// (host/base/json_reader.h) accepts and reads the same way: an object at
// the root, of at most kHostJsonIndexMaxBytes, nested no deeper than asked.
// For anything else (invalid JSON, integers beyond 64 bits, which the reader
// reads from a rewritten copy, too deep, a root of another kind, a long
// text) read() gives std::nullopt and the reader decides, with its own
// error texts: the pass never words a refusal.
//
// One pass per thread is reused, so a HostJsonIndex and its parts (the
// texts they give included) live until the next read() on the same thread;
// dictionaries made from it own what they keep. Safe from any thread, each
// on its own texts.
#ifndef HOST_BASE_JSON_INDEX_H_
#define HOST_BASE_JSON_INDEX_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/base/host_value.h"

// Longer texts are left to the JSON reader: they are rare, and their places
// would not fit the index's 32-bit offsets cheaply.
inline constexpr std::size_t kHostJsonIndexMaxBytes = 64 * 1024;

class HostJsonIndex;

// The keys a reader looks for in objects, chained by their length and first
// byte so that each member is mostly compared with one key or none, each
// key's first, second and last eight bytes kept as words to compare with:
// made once for a fixed list (at compile time, for a constexpr one) rather
// than at each lookup. At most kMaxKeys keys; `keys` must outlive it.
class HostJsonKeys {
 public:
  static constexpr std::size_t kMaxKeys = 32;
  static constexpr std::uint8_t kNone = 0xFF;

  constexpr explicit HostJsonKeys(std::span<const std::string_view> keys) : keys_(keys) {
    for (std::uint8_t& slot : first_) slot = kNone;
    // Chained backwards, so that each chain runs in the keys' order.
    for (std::size_t i = keys.size(); i-- > 0;) {
      const std::string_view key = keys[i];
      const std::size_t slot =
          chainOf(key.size(), key.empty() ? 0 : static_cast<unsigned char>(key[0]));
      next_[i] = first_[slot];
      first_[slot] = static_cast<std::uint8_t>(i);
      head_[i] = bytesAt(key, 0, 8);
      headMask_[i] = bytesAt(kOnes, 0, key.size());
      tail_[i] = key.size() > 8 ? bytesAt(key, key.size() - 8, 8) : 0;
      middle_[i] = key.size() > 16 ? bytesAt(key, 8, 8) : 0;
    }
  }

  [[nodiscard]] constexpr std::span<const std::string_view> keys() const { return keys_; }
  // The first key that may be one `length` bytes long starting with byte
  // `firstByte` (0 for an empty one), kNone when none.
  [[nodiscard]] constexpr std::uint8_t first(std::size_t length, unsigned char firstByte) const {
    return first_[chainOf(length, firstByte)];
  }
  // The key after key `i` in its chain, kNone past the last.
  [[nodiscard]] constexpr std::uint8_t next(std::uint8_t i) const { return next_[i]; }
  // Key i's first eight bytes as a word read from memory would hold them
  // (zero past its end), and the mask of those within it; its last eight,
  // when it is longer than eight; its bytes 8 to 16, when it is longer
  // than sixteen.
  [[nodiscard]] constexpr std::uint64_t head(std::uint8_t i) const { return head_[i]; }
  [[nodiscard]] constexpr std::uint64_t headMask(std::uint8_t i) const { return headMask_[i]; }
  [[nodiscard]] constexpr std::uint64_t tail(std::uint8_t i) const { return tail_[i]; }
  [[nodiscard]] constexpr std::uint64_t middle(std::uint8_t i) const { return middle_[i]; }

 private:
  static constexpr std::size_t kChains = 64;
  static constexpr std::size_t chainOf(std::size_t length, unsigned char firstByte) {
    return (length + 37 * std::size_t{firstByte}) % kChains;
  }
  static constexpr std::string_view kOnes = "\xff\xff\xff\xff\xff\xff\xff\xff";
  // `size` bytes of `text` from `from` (at most eight, and within it), as
  // a word read from memory holds them.
  static constexpr std::uint64_t bytesAt(std::string_view text, std::size_t from,
                                         std::size_t size) {
    std::array<char, 8> bytes{};
    for (std::size_t k = 0; k < 8 && k < size && from + k < text.size(); ++k) {
      bytes[k] = text[from + k];
    }
    return std::bit_cast<std::uint64_t>(bytes);
  }

  std::span<const std::string_view> keys_;
  std::uint8_t first_[kChains] = {};
  std::uint8_t next_[kMaxKeys] = {};
  std::uint64_t head_[kMaxKeys] = {};
  std::uint64_t headMask_[kMaxKeys] = {};
  std::uint64_t tail_[kMaxKeys] = {};
  std::uint64_t middle_[kMaxKeys] = {};
};

// One value of an index: a borrowed view, valid while its index is.
class HostJsonIndexPart {
 public:
  [[nodiscard]] bool isObject() const;
  // The text, when this value is one (escapes read).
  [[nodiscard]] std::optional<std::string_view> text() const;
  // The value, when this is an integer that fits 64 bits signed.
  [[nodiscard]] std::optional<std::int64_t> integer() const;
  // For an object: sets `members[i]` to the member under `keys[i]` (its
  // last occurrence), or to std::nullopt. `members` is as long as `keys`.
  void findMembers(std::span<const std::string_view> keys,
                   std::span<std::optional<HostJsonIndexPart>> members) const;
  // The same for keys made ready beforehand; `members` is as long as
  // `keys.keys()`.
  void findMembers(const HostJsonKeys& keys,
                   std::span<std::optional<HostJsonIndexPart>> members) const;
  // The same into an array, which its fixed length clears at little cost.
  template <std::size_t N>
  void findMembers(const HostJsonKeys& keys,
                   std::array<std::optional<HostJsonIndexPart>, N>& members) const {
    members.fill(std::nullopt);
    setFound(keys, members.data());
  }

 private:
  // Sets `members[i]` to the member under key i where there is one, and
  // leaves the others.
  void setFound(const HostJsonKeys& keys, std::optional<HostJsonIndexPart>* members) const;
  friend class HostJsonIndex;
  HostJsonIndexPart(const HostJsonIndex* index, std::uint32_t node) : index_(index), node_(node) {}
  const HostJsonIndex* index_;
  std::uint32_t node_;
};

class HostJsonIndex {
 public:
  // Reads `text` (which need not outlive the index) in one pass; see above
  // for when it gives std::nullopt. `maxDepth` as hostParseJson's.
  [[nodiscard]] static std::optional<HostJsonIndex> read(std::string_view text,
                                                         std::size_t maxDepth);

  // The root object.
  [[nodiscard]] HostJsonIndexPart root() const { return HostJsonIndexPart(this, 1); }

  // The object `part` as a dictionary equal in every respect to the one
  // hostParseJson would give for it. When no key in the object has an
  // escape, or it has only the writer's escapes and no white space between
  // its tokens, the dictionary holds one copy of its text (white space
  // between tokens left out) and its recorded places (one block), and
  // decodes each member the first time it is looked up; a lookup that cannot decode its member for
  // want of memory throws std::bad_alloc. Otherwise its values are made at
  // once. Its exactJson() is that copy when it is what the writer writes
  // for the object (no key twice at any level), else empty. An empty
  // dictionary when `part` is not an object or has no members.
  [[nodiscard]] HostDictionary dictionary(const HostJsonIndexPart& part) const;

 private:
  friend class HostJsonIndexPart;
  explicit HostJsonIndex(std::uint64_t read) : read_(read) {}
  std::uint64_t read_;  // which of its thread's reads made it
};

#endif  // HOST_BASE_JSON_INDEX_H_
