#include "host/base/json_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "host/base/decoded_once.h"
#include "host/base/escaping.h"
#include "host/base/json_reader.h"
#include "host/base/recycled_blocks.h"
#include "host/base/seeded_hash.h"

namespace {

enum class Kind : std::uint8_t {
  object, array, string, integer, unsignedInteger, floating, trueValue, falseValue, null
};

// One value as the pass met it, in document order: a container is followed
// by its members (each a key, itself a string, then the value) or elements.
struct Node {
  std::uint32_t begin;  // its first byte in the text
  std::uint32_t size;   // its bytes, without the white space after it
  std::uint32_t end;    // the index past its last descendant
  std::uint32_t count;  // an object's members, a list's elements
  // A string's text: in the text when it has no escape, else in the
  // arena. A container: the arena's part that its strings' texts fill.
  std::uint32_t textBegin;
  std::uint32_t textSize;
  Kind kind;
  bool escaped;
  // Written exactly as the JSON writer writes it, duplicate keys aside
  // (they are looked for when a dictionary needs to know).
  bool exact;
  union {
    std::int64_t integer;
    std::uint64_t unsignedInteger;
    double floating;
  };
};
static_assert(std::is_trivially_copyable_v<Node> && std::is_trivially_default_constructible_v<Node>);

// Between the tokens of a document the parse accepted, a byte up to the
// space is white space: control characters are refused everywhere else.
bool isSpaceBetweenTokens(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Where one member's key of a compact object is: its structural (counted
// from the object's opener's) and its word on the tape.
struct MemberKey {
  std::uint32_t structural;
  std::uint32_t word;
};

// A container the walk is in.
struct Open {
  std::uint32_t node;
  std::uint32_t count;      // values so far, keys included
  std::uint32_t written;    // what they take, each member from its key to its value's end
  std::uint32_t arenaBegin;
  bool exact;
  bool isObject;
};

// The thread's pass: simdjson's DOM parser, the padded copy of the text it
// reads, and what the pass records.
struct Pass {
  simdjson::dom::parser parser{kHostJsonIndexMaxBytes};
  std::unique_ptr<char[]> padded =
      std::make_unique<char[]>(kHostJsonIndexMaxBytes + simdjson::SIMDJSON_PADDING);
  std::size_t size = 0;
  // One node at most per word of simdjson's tape, so sized from it.
  std::unique_ptr<Node[]> nodes;
  std::size_t nodeCapacity = 0;
  std::size_t nodeCount = 0;
  std::string arena;    // the texts of strings with escapes, read
  std::string escaped;  // scratch for the writer's form of one string
  std::vector<Open> open;  // the walk's containers, kept for the next walk
  // The objects of two members or more inside the one walked: where a key
  // given twice would make the writer's form differ.
  std::vector<std::uint32_t> innerObjects;
  // Where a compact object's keys are, kept for the next object.
  std::vector<MemberKey> memberKeys;
  // Where each structural of an object with white space between its tokens
  // lands once that white space is left out, kept for the next object.
  std::vector<std::uint32_t> packedPlaces;
  std::vector<std::string_view> innerKeys;  // one inner object's keys, compared
  std::uint64_t reads = 0;

  const char* text() const { return padded.get(); }
};

Pass& threadPass() {
  thread_local Pass pass;
  return pass;
}

// simdjson's tape: one word per value and key in document order (two for a
// number), a container's opening word giving the index past its closing one.
std::uint8_t typeAt(const std::uint64_t* tape, std::uint32_t at) {
  return static_cast<std::uint8_t>(tape[at] >> 56);
}
std::uint64_t payloadAt(const std::uint64_t* tape, std::uint32_t at) {
  return tape[at] & simdjson::internal::JSON_VALUE_MASK;
}
// For a container's opening word: the index past its closing word (the
// words above the low 32 bits count its members).
std::uint32_t containerEnd(const std::uint64_t* tape, std::uint32_t at) {
  return static_cast<std::uint32_t>(tape[at]);
}
// The words a scalar of tape type `type` takes: a number two, else one.
constexpr std::uint32_t scalarWords(std::uint8_t type) {
  return (type == 'l' || type == 'u' || type == 'd') ? 2 : 1;
}
// The index of the word after the value at `at`.
std::uint32_t skipValue(const std::uint64_t* tape, std::uint32_t at) {
  switch (typeAt(tape, at)) {
    case '{':
    case '[':
      return containerEnd(tape, at);
    case 'l':
    case 'u':
    case 'd':
      return at + 2;
    default:
      return at + 1;
  }
}
// A string as the parse wrote it in a string buffer (or a copy of one):
// its length, then its text with escapes read.
std::string_view bufferedString(const void* at) {
  std::uint32_t length;
  std::memcpy(&length, at, sizeof length);
  return std::string_view(static_cast<const char*>(at) + sizeof length, length);
}
// The text of the string at `at`, escapes read, in the parser's string buffer.
std::string_view stringAt(const simdjson::dom::parser& parser, std::uint32_t at) {
  return bufferedString(parser.doc.string_buf.get() + payloadAt(parser.doc.tape.get(), at));
}
// Whether `written` (quotes included) is how the writer writes `text`;
// `scratch` holds the writer's form.
bool isWritersForm(std::string_view text, std::string_view written, std::string& scratch) {
  scratch.clear();
  hostAppendJsonString(text, scratch);
  return scratch == written;
}

// How many structurals lie from the token of tape word `from` to that of
// word `to` (a later word of the same document). Tokens and their tape
// words come in the same order (a number takes two words), and a separator
// (a comma, or the colon after a key) stands between two tokens unless the
// first opens a container or the second closes one: so the tape alone
// counts them, without reading the text.
std::uint32_t structuralsBetween(const std::uint64_t* tape, std::uint32_t from, std::uint32_t to) {
  std::uint32_t structurals = 0;
  std::uint8_t type = typeAt(tape, from);
  for (std::uint32_t at = from; at < to;) {
    at += scalarWords(type);
    const std::uint8_t next = typeAt(tape, at);
    structurals += (type == '{' || type == '[' || next == '}' || next == ']') ? 1 : 2;
    type = next;
  }
  return structurals;
}

// The structural where the token of tape word `target` starts; the root's
// opener, word 1, is structural 0.
std::uint32_t structuralOf(const std::uint64_t* tape, std::uint32_t target) {
  return structuralsBetween(tape, 1, target);
}

// Records one parsed value and everything it holds as nodes, reading
// simdjson's tape beside the first stage's structural indexes (where each
// token starts): every value and key has one tape entry and one structural,
// and colons and commas a structural alone. So each value's place comes
// from where its token starts and where the next one does, and nothing
// reads the text again. Only what a dictionary is made from is recorded:
// the members a request reads are found on the tape alone.
class TapeWalker {
 public:
  explicit TapeWalker(Pass& pass) : pass_(pass), open_(pass.open) {
    open_.clear();
    pass.innerObjects.clear();
    const auto& implementation = *pass.parser.implementation;
    indexes_ = implementation.structural_indexes.get();
    indexCount_ = implementation.n_structural_indexes;
    tape_ = pass.parser.doc.tape.get();
    strings_ = pass.parser.doc.string_buf.get();
    text_ = pass.text();
  }

  // Records the container at tape word `at`, whose opener is structural
  // `opener`, as node 0, its contents after it.
  void walk(std::uint32_t at, std::uint32_t opener);

 private:
  // Where the next token starts: a value or key after the first in its
  // container has a comma before it, an object's value a colon.
  std::uint32_t nextToken() {
    if (top_ != nullptr && top_->count > 0) ++at_;
    return at_ < indexCount_ ? indexes_[at_++] : static_cast<std::uint32_t>(pass_.size);
  }
  // The bytes of the token that starts at `begin`, up to the next
  // structural, white space after it excluded.
  std::uint32_t tokenSize(std::uint32_t begin) const {
    std::uint32_t end = at_ < indexCount_ ? indexes_[at_] : static_cast<std::uint32_t>(pass_.size);
    while (end > begin && isSpaceBetweenTokens(text_[end - 1])) --end;
    return end - begin;
  }
  Node& add(Kind kind, std::uint32_t begin, std::uint32_t size) {
    Node& node = pass_.nodes[pass_.nodeCount++];
    node.begin = begin;
    node.size = size;
    node.end = static_cast<std::uint32_t>(pass_.nodeCount);
    node.count = 0;
    node.textBegin = 0;
    node.textSize = 0;
    node.kind = kind;
    node.escaped = false;
    node.exact = true;
    node.integer = 0;
    return node;
  }
  void string(std::uint64_t payload);
  void close();
  // Counts `node`, just recorded, into the container open.
  void counted(const Node& node);

  Pass& pass_;
  const std::uint32_t* indexes_;
  std::uint32_t indexCount_;
  std::uint32_t at_ = 0;
  const std::uint64_t* tape_;
  const std::uint8_t* strings_;
  const char* text_;
  std::vector<Open>& open_;
  Open* top_ = nullptr;  // open_'s last, if any
};

void TapeWalker::string(std::uint64_t payload) {
  const std::string_view text = bufferedString(strings_ + payload);
  const auto length = static_cast<std::uint32_t>(text.size());
  const std::uint32_t begin = nextToken();
  const std::uint32_t size = tokenSize(begin);
  Node& node = add(Kind::string, begin, size);
  node.textSize = length;
  // Escapes always shorten the text, so a literal as long as its text
  // plus its quotes has none.
  if (size == length + 2) {
    node.textBegin = begin + 1;
  } else {
    node.escaped = true;
    node.textBegin = static_cast<std::uint32_t>(pass_.arena.size());
    pass_.arena.append(text);
    node.exact = isWritersForm(text, std::string_view(text_ + begin, size), pass_.escaped);
  }
  counted(node);
}

void TapeWalker::counted(const Node& node) {
  if (top_ == nullptr) return;
  Open& open = *top_;
  if (!open.isObject) {
    open.exact = open.exact && node.exact;
    open.written += node.size;
  } else if (open.count % 2 == 0) {
    // A key: keys with escapes are written from values, which costs nothing
    // in bytes, the writer's form being then the value's.
    open.exact = open.exact && !node.escaped;
  } else {
    const Node& key = (&node)[-1];
    // No space around the colon.
    open.exact = open.exact && node.exact && node.begin == key.begin + key.size + 1;
    open.written += node.begin + node.size - key.begin;
  }
  ++open.count;
}

void TapeWalker::close() {
  const Open open = *top_;
  open_.pop_back();
  top_ = open_.empty() ? nullptr : &open_.back();
  const std::uint32_t closer = at_ < indexCount_ ? indexes_[at_++] : 0;
  Node& node = pass_.nodes[open.node];
  node.size = closer + 1 - node.begin;
  node.end = static_cast<std::uint32_t>(pass_.nodeCount);
  const std::uint32_t members = open.isObject ? open.count / 2 : open.count;
  node.count = members;
  node.textBegin = open.arenaBegin;
  node.textSize = static_cast<std::uint32_t>(pass_.arena.size() - open.arenaBegin);
  node.exact = open.exact && node.size == 2 + open.written + (members > 0 ? members - 1 : 0);
  if (open.isObject && members > 1 && top_ != nullptr) pass_.innerObjects.push_back(open.node);
  counted(node);
}

void TapeWalker::walk(std::uint32_t first, std::uint32_t opener) {
  const std::uint32_t last = containerEnd(tape_, first);
  if (pass_.nodeCapacity < last - first) {
    pass_.nodes = std::make_unique_for_overwrite<Node[]>(last - first);
    pass_.nodeCapacity = last - first;
  }
  at_ = opener;
  for (std::uint32_t i = first; i < last; ++i) {
    const std::uint64_t word = tape_[i];
    const auto type = static_cast<char>(word >> 56);
    switch (type) {
      case '{':
      case '[': {
        const std::uint32_t begin = nextToken();
        const Node& node = add(type == '{' ? Kind::object : Kind::array, begin, 0);
        open_.push_back(Open{static_cast<std::uint32_t>(&node - pass_.nodes.get()), 0, 0,
                             static_cast<std::uint32_t>(pass_.arena.size()), true, type == '{'});
        top_ = &open_.back();
        break;
      }
      case '}':
      case ']':
        close();
        break;
      case '"':
        string(word & simdjson::internal::JSON_VALUE_MASK);
        break;
      case 'l':
      case 'u':
      case 'd': {
        const std::uint32_t begin = nextToken();
        Node& node =
            add(type == 'l' ? Kind::integer : type == 'u' ? Kind::unsignedInteger : Kind::floating,
                begin, tokenSize(begin));
        std::memcpy(&node.integer, &tape_[++i], sizeof(std::uint64_t));
        counted(node);
        break;
      }
      default: {  // true, false, null
        const std::uint32_t begin = nextToken();
        counted(add(type == 't' ? Kind::trueValue : type == 'f' ? Kind::falseValue : Kind::null,
                    begin, tokenSize(begin)));
        break;
      }
    }
  }
}

// True when the value at tape word `first` nests containers deeper than
// `maxDepth`, itself included.
bool nestsDeeper(const std::uint64_t* tape, std::uint32_t first, std::size_t maxDepth) {
  const std::uint32_t last = containerEnd(tape, first);
  // Each container takes two words.
  if (last - first < 2 * (maxDepth + 1)) return false;
  std::size_t depth = 0;
  for (std::uint32_t at = first; at < last; ++at) {
    switch (typeAt(tape, at)) {
      case '{':
      case '[':
        if (++depth > maxDepth) return true;
        break;
      case '}':
      case ']':
        --depth;
        break;
      case 'l':
      case 'u':
      case 'd':
        ++at;
        break;
      default:
        break;
    }
  }
  return false;
}

// ---- A dictionary over recorded places ------------------------------------

// Recorded nodes and the bytes their places point into, where they now are:
// the pass's own, or a dictionary's copy of them.
struct NodeView {
  const Node* nodes;          // the object's node, then the rest
  std::uint32_t first;        // the index the object's node had in the pass
  const char* text;           // the pass's text from byte `textShift` on
  std::uint32_t textShift;
  const char* escaped;        // the pass's arena from byte `escapedShift` on
  std::uint32_t escapedShift;

  std::string_view textOf(const Node& node) const {
    return node.escaped
               ? std::string_view(escaped + (node.textBegin - escapedShift), node.textSize)
               : std::string_view(text + (node.textBegin - textShift), node.textSize);
  }
  std::string_view literalOf(const Node& node) const {
    return std::string_view(text + (node.begin - textShift), node.size);
  }
  // The index past node `at`'s last descendant.
  std::uint32_t endOf(std::uint32_t at) const { return nodes[at].end - first; }
  // Node `at` as the JSON reader's value.
  HostValue decode(std::uint32_t at) const;
};

HostValue NodeView::decode(std::uint32_t at) const {
  const Node& node = nodes[at];
  switch (node.kind) {
    case Kind::string:
      return HostValue::textCopy(textOf(node));
    case Kind::integer:
      return HostValue::number(HostNumber::integer(node.integer, literalOf(node)));
    case Kind::unsignedInteger:
      return HostValue::number(HostNumber::unsignedInteger(node.unsignedInteger, literalOf(node)));
    case Kind::floating:
      return HostValue::number(HostNumber::floating(node.floating, literalOf(node)));
    case Kind::trueValue:
      return HostValue::boolean(true);
    case Kind::falseValue:
      return HostValue::boolean(false);
    case Kind::null:
      return HostValue::null();
    case Kind::array: {
      std::uint32_t element = at + 1;
      return HostValue::list(HostList::generate(node.count, [&](std::size_t) {
        HostValue value = decode(element);
        element = endOf(element);
        return value;
      }));
    }
    case Kind::object: {
      const std::uint32_t nodeEnd = endOf(at);
      HostDictionaryBuilder builder;
      builder.reserve(node.count);
      for (std::uint32_t key = at + 1; key < nodeEnd; key = endOf(key + 1)) {
        builder.set(std::string(textOf(nodes[key])), decode(key + 1));
      }
      return HostValue::dictionary(std::move(builder).build());
    }
  }
  return HostValue();
}

// The block of the last dictionary this thread dropped, kept for the next
// one: a request's user-info dictionary is made and dropped once per
// request, so its block is taken again rather than asked of the allocator.
// Plain data, so that it stays usable while the thread's other objects are
// destroyed; `open` is false once the thread's reaper has freed the spare.
struct SpareBlock {
  void* block = nullptr;
  std::size_t capacity = 0;
  bool open = true;
};
thread_local constinit SpareBlock spareBlock{};

struct SpareReaper {
  ~SpareReaper() {
    spareBlock.open = false;
    ::operator delete(spareBlock.block);
    spareBlock.block = nullptr;
  }
};

// Each block starts with its capacity, in a header that keeps what follows
// aligned as ::operator new aligns; capacities come in steps, so that a
// spare fits the next object of about the same size. Larger blocks are
// never kept, so that a thread holds little when idle.
constexpr std::size_t kBlockHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kBlockStep = 512;
constexpr std::size_t kSpareMaxBytes = 8 * kBlockStep;

void* allocateBlock(std::size_t bytes) {
  const std::size_t capacity = (bytes + kBlockStep - 1) / kBlockStep * kBlockStep;
  if (kHostRecyclesBlocks && spareBlock.block != nullptr && spareBlock.capacity >= capacity) {
    void* block = std::exchange(spareBlock.block, nullptr);
    return static_cast<char*>(block) + kBlockHeader;
  }
  char* raw = static_cast<char*>(::operator new(kBlockHeader + capacity));
  std::memcpy(raw, &capacity, sizeof capacity);
  return raw + kBlockHeader;
}

void freeBlock(void* block) noexcept {
  char* raw = static_cast<char*>(block) - kBlockHeader;
  std::size_t capacity;
  std::memcpy(&capacity, raw, sizeof capacity);
  if (kHostRecyclesBlocks && spareBlock.open && capacity <= kSpareMaxBytes &&
      (spareBlock.block == nullptr || spareBlock.capacity < capacity)) {
    if (spareBlock.block == nullptr) {
      thread_local SpareReaper reaper;
      (void)reaper;
    }
    if (void* smaller = std::exchange(spareBlock.block, raw)) ::operator delete(smaller);
    spareBlock.capacity = capacity;
    return;
  }
  ::operator delete(raw);
}

// Allocates a shared object's block with `extra` bytes after it, so that
// the object and what it keeps come in one allocation; `*tail` learns where
// those bytes start (before the object is made, which reads it).
template <typename T>
struct TailAllocator {
  using value_type = T;
  TailAllocator(std::size_t extraBytes, void** tailStart) : extra(extraBytes), tail(tailStart) {}
  template <typename U>
  TailAllocator(const TailAllocator<U>& other) : extra(other.extra), tail(other.tail) {}
  T* allocate(std::size_t n) {
    constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    const std::size_t head = (n * sizeof(T) + kAlign - 1) / kAlign * kAlign;
    char* block = static_cast<char*>(allocateBlock(head + extra));
    *tail = block + head;
    return reinterpret_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { freeBlock(block); }
  friend bool operator==(const TailAllocator&, const TailAllocator&) { return true; }

  std::size_t extra;
  void** tail;
};

// Whether two keys are the same: most differ in length or in their first
// bytes, which are looked at first. Keys are mostly short, so they are
// compared a word at a time, the last word overlapping the one before,
// rather than by a call.
bool sameKey(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    std::uint64_t u, v;
    for (std::size_t at = 0; at + 8 < n; at += 8) {
      std::memcpy(&u, x + at, 8);
      std::memcpy(&v, y + at, 8);
      if (u != v) return false;
    }
    // The last word, which may overlap the one before.
    std::memcpy(&u, x + n - 8, 8);
    std::memcpy(&v, y + n - 8, 8);
    return u == v;
  }
  if (n >= 4) {
    std::uint32_t u, v, s, t;
    std::memcpy(&u, x, 4);
    std::memcpy(&v, y, 4);
    std::memcpy(&s, x + n - 4, 4);
    std::memcpy(&t, y + n - 4, 4);
    return u == v && s == t;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// A key's mark: one of 64 bits, hashed from its length and its last eight
// bytes (where keys that share a prefix differ). Keys of different marks
// differ.
unsigned keyMarkBit(std::string_view key) {
  const std::size_t n = key.size();
  const char* bytes = key.data();
  std::uint64_t word = 0;
  if (n >= 8) {
    std::memcpy(&word, bytes + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, bytes, 4);
    std::memcpy(&tail, bytes + n - 4, 4);
    word = head | (std::uint64_t{tail} << 32);
  } else if (n > 0) {
    word = static_cast<unsigned char>(bytes[0]) |
           (static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[n / 2])) << 8) |
           (static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[n - 1])) << 16);
  }
  return static_cast<unsigned>(((word ^ n) * 0x9E3779B97F4A7C15ull) >> 58);
}
// A cheaper mark, from the length and first byte alone, for checks made
// once per key.
std::uint64_t quickKeyMark(std::string_view key) {
  const unsigned firstByte = key.empty() ? 0u : static_cast<unsigned char>(key[0]);
  return std::uint64_t{1} << ((key.size() * 8 + firstByte) & 63);
}

// Finds an object's members by key: a scan while it has few, a hash index
// of their keys beyond. Members are added in order; `keyAt(i)` gives
// member i's key, which stays where it is while this lives.
class MemberKeys {
 public:
  // Beyond this many members, lookups go through the index.
  static constexpr std::size_t kScanLimit = 16;

  bool indexed() const { return index_ != nullptr; }

  // The member under `key`, among the first `size`.
  template <typename KeyAt>
  std::optional<std::size_t> find(std::string_view key, std::size_t size, KeyAt&& keyAt) const {
    if (index_) {
      const auto it = index_->find(key);
      return it == index_->end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (sameKey(keyAt(i), key)) return i;
    }
    return std::nullopt;
  }

  // Member `size - 1` has just been added.
  template <typename KeyAt>
  void added(std::size_t size, KeyAt&& keyAt) {
    if (size == kScanLimit + 1) {
      index_ = std::make_unique<
          std::unordered_map<std::string_view, std::size_t, HostSeededTextHash>>();
      for (std::size_t i = 0; i < size; ++i) index_->emplace(keyAt(i), i);
    } else if (index_) {
      index_->emplace(keyAt(size - 1), size - 1);
    }
  }

 private:
  std::unique_ptr<std::unordered_map<std::string_view, std::size_t, HostSeededTextHash>> index_;
};

// A dictionary's members in order as entries, made from its lookups the
// first time they are asked for (a writer or a walk over every member),
// once even when threads ask together.
class DecodedEntries {
 public:
  // `keyAt(i)` and `valueAt(i)` give member i's key and value.
  template <typename KeyAt, typename ValueAt>
  const HostDictionary::Entry* get(std::size_t size, KeyAt&& keyAt, ValueAt&& valueAt) const {
    std::call_once(once_, [&] {
      auto entries = std::make_unique<HostDictionary::Entry[]>(size);
      for (std::size_t i = 0; i < size; ++i) {
        entries[i].first = std::string(keyAt(i));
        entries[i].second = valueAt(i);
      }
      entries_ = std::move(entries);
    });
    return entries_.get();
  }

 private:
  mutable std::once_flag once_;
  mutable std::unique_ptr<HostDictionary::Entry[]> entries_;
};

// The members of one object, kept as the pass recorded them (its nodes and
// the bytes they point into), decoded as they are looked up.
class IndexedObject final : public HostDictionarySource {
 public:
  // The bytes of the block that keeps the object at `pass.nodes[first]`.
  static std::size_t blockSize(const Pass& pass, std::size_t first);
  // Copies the object at `pass.nodes[first]` and everything it holds into
  // `*block`, of blockSize() bytes, which lives as long as this object.
  IndexedObject(const Pass& pass, std::size_t first, void* const* block);
  ~IndexedObject() override {
    for (std::size_t i = 0; i < memberCapacity_; ++i) members_[i].~Member();
  }
  IndexedObject(const IndexedObject&) = delete;
  IndexedObject& operator=(const IndexedObject&) = delete;

  std::size_t size() const override { return size_; }

  const HostValue* find(std::string_view key) const override {
    const std::optional<std::size_t> at = keys_.find(key, size_, keyAt());
    return at ? &valueOf(members_[*at]) : nullptr;
  }

  const HostDictionary::Entry* entries() const override {
    return entries_.get(size_, keyAt(),
                        [this](std::size_t i) -> const HostValue& { return valueOf(members_[i]); });
  }

  std::string_view exactJson() const override { return exact_ ? json_ : std::string_view(); }

 private:
  struct Member {
    std::string_view key;
    std::uint32_t value = 0;  // its value's node (the last, for a key given twice)
    HostDecodedOnce decoded;
  };
  // Member i's key, for the lookups.
  struct KeyAt {
    const Member* members;
    std::string_view operator()(std::size_t i) const { return members[i].key; }
  };
  KeyAt keyAt() const { return KeyAt{members_}; }

  std::string_view textOf(const Node& node) const { return view_.textOf(node); }
  std::uint32_t endOf(std::uint32_t at) const { return view_.endOf(at); }
  HostValue decode(std::uint32_t at) const { return view_.decode(at); }
  bool keysDiffer(const Node& object, std::uint32_t at) const;

  const HostValue& valueOf(const Member& m) const {
    return m.decoded.get([&] { return decode(m.value); });
  }


  // One block, after this object in its shared allocation, holds the
  // members, the nodes and the bytes: the object's text, then the texts of
  // its strings with escapes.
  Node* nodes_ = nullptr;
  char* bytes_ = nullptr;
  std::size_t bytesSize_ = 0;
  NodeView view_{};  // the nodes, kept as the pass recorded them, over the bytes kept
  Member* members_ = nullptr;
  std::size_t memberCapacity_ = 0;
  std::size_t size_ = 0;
  MemberKeys keys_;
  std::string_view json_;
  bool exact_ = false;
  DecodedEntries entries_;
};

std::size_t IndexedObject::blockSize(const Pass& pass, std::size_t first) {
  const Node& object = pass.nodes[first];
  return object.count * sizeof(Member) + (object.end - first) * sizeof(Node) + object.size +
         object.textSize;
}

IndexedObject::IndexedObject(const Pass& pass, std::size_t first, void* const* block) {
  const Node& object = pass.nodes[first];
  const std::size_t count = object.end - first;
  const std::size_t textSize = object.size;
  // One block: the members, the nodes, then the bytes.
  static_assert(sizeof(Member) % alignof(Node) == 0 && alignof(Member) >= alignof(Node));
  memberCapacity_ = object.count;
  bytesSize_ = textSize + object.textSize;
  static_assert(alignof(Member) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  members_ = static_cast<Member*>(*block);
  for (std::size_t i = 0; i < memberCapacity_; ++i) new (members_ + i) Member();
  nodes_ = reinterpret_cast<Node*>(members_ + memberCapacity_);
  bytes_ = reinterpret_cast<char*>(nodes_ + count);
  std::memcpy(bytes_, pass.text() + object.begin, textSize);
  std::memcpy(bytes_ + textSize, pass.arena.data() + object.textBegin, object.textSize);
  std::memcpy(nodes_, pass.nodes.get() + first, count * sizeof(Node));
  view_ = NodeView{nodes_, static_cast<std::uint32_t>(first), bytes_, object.begin,
                   bytes_ + textSize, object.textBegin};
  json_ = std::string_view(bytes_, textSize);

  // Members in order, a key given twice keeping its first place and its
  // last value.
  bool duplicates = false;
  for (std::uint32_t at = 1; at < count; at = endOf(at + 1)) {
    const std::string_view key = textOf(nodes_[at]);
    if (const std::optional<std::size_t> found = keys_.find(key, size_, keyAt())) {
      members_[*found].value = at + 1;
      duplicates = true;
      continue;
    }
    members_[size_].key = key;
    members_[size_].value = at + 1;
    ++size_;
    keys_.added(size_, keyAt());
  }
  exact_ = nodes_[0].exact && !duplicates;
  // A key given twice in an object inside is written once by the writer.
  for (std::size_t i = 0; exact_ && i < pass.innerObjects.size(); ++i) {
    const std::uint32_t at = pass.innerObjects[i] - static_cast<std::uint32_t>(first);
    exact_ = keysDiffer(nodes_[at], at);
  }
}

bool IndexedObject::keysDiffer(const Node& object, std::uint32_t at) const {
  const std::uint32_t objectEnd = endOf(at);
  if (object.count <= MemberKeys::kScanLimit) {
    for (std::uint32_t key = at + 1; key < objectEnd; key = endOf(key + 1)) {
      for (std::uint32_t other = endOf(key + 1); other < objectEnd; other = endOf(other + 1)) {
        if (textOf(nodes_[key]) == textOf(nodes_[other])) return false;
      }
    }
    return true;
  }
  std::vector<std::string_view> keys;
  keys.reserve(object.count);
  for (std::uint32_t key = at + 1; key < objectEnd; key = endOf(key + 1)) {
    keys.push_back(textOf(nodes_[key]));
  }
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// ---- A dictionary over a compact object's own text ------------------------
//
// Requests mostly write their user-info without escapes, often compactly,
// else with white space after colons and commas. Such an object is kept as
// its text with any white space between tokens left out (the writer's
// form, when no key is given twice), its members found by their places in
// that text alone, nothing nested recorded, and a member's value read from
// the object's slice of the tape and its text when it is first looked up.

// The strings of an object with escapes, as the parse read them: a copy of
// the part of the parser's string buffer that they fill. `shift` is where
// that part began in the buffer. Empty (null) for an object without escapes.
struct CompactStrings {
  const char* bytes = nullptr;
  std::uint64_t shift = 0;

  // The text, escapes read, of the string at tape word `word`.
  std::string_view at(std::uint64_t word) const {
    return bufferedString(bytes + ((word & simdjson::internal::JSON_VALUE_MASK) - shift));
  }
};

// In a string the parse accepted, the quote that closes it, from the first
// quote after its opening one: a quote after an odd run of backslashes is
// escaped, and the next one is looked at. `end` is the text's end.
const char* closingQuote(const char* quote, const char* end) {
  for (;;) {
    const char* run = quote;
    while (run[-1] == '\\') --run;  // the opening quote ends any run
    if (((quote - run) & 1) == 0) return quote;
    quote = static_cast<const char*>(std::memchr(quote + 1, '"', end - quote - 1));
  }
}

// Reads values from an object's slice of the tape beside its compact text.
// Each token starts where the one before it ended, past one separator, so
// the tape tells what each value is, and the text is read only to find
// where a string or a number's literal ends.
class CompactReader {
 public:
  // `tape` is the slice (`shift` the index its first word had on the
  // parser's tape); `text` the object's text, ending with its closer;
  // `strings` its strings with escapes read, when it has escapes.
  CompactReader(const std::uint64_t* tape, std::uint32_t shift, std::string_view text,
                CompactStrings strings, std::uint32_t word, std::uint32_t at)
      : tape_(tape), shift_(shift), text_(text.data()),
        textSize_(static_cast<std::uint32_t>(text.size())), strings_(strings), word_(word),
        at_(at) {}

  // The value at the reader's place, which then moves past it.
  HostValue value();

 private:
  // The same for a value that is no container, of tape type `type`: made
  // in the loop over a list's elements, with no call per element.
  [[gnu::always_inline]] inline HostValue scalar(char type);
  [[gnu::noinline]] HostValue list();
  [[gnu::noinline]] HostValue object();
  // The string at the reader's place, escapes read, moving past it.
  std::string_view string() {
    const char* open = text_ + at_;
    const char* end = text_ + textSize_;
    const auto* close = static_cast<const char*>(std::memchr(open + 1, '"', end - open - 1));
    std::string_view text(open + 1, static_cast<std::size_t>(close - open - 1));
    if (strings_.bytes != nullptr) {
      close = closingQuote(close, end);
      text = std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));
      if (std::memchr(text.data(), '\\', text.size()) != nullptr) text = strings_.at(tape_[word_]);
    }
    at_ += static_cast<std::uint32_t>(close + 1 - open);
    ++word_;
    return text;
  }
  // How many values the container at the reader's place holds: the
  // parser's count, or counted when the count saturated.
  std::size_t countOf() const {
    const auto count = static_cast<std::uint32_t>(tape_[word_] >> 32) & 0xFFFFFF;
    if (count < 0xFFFFFF) return count;
    std::size_t counted = 0;
    const std::uint32_t end = containerEnd(tape_, word_) - shift_ - 1;
    for (std::uint32_t at = word_ + 1; at < end; ++counted) {
      at = skipValue(tape_, at);
      if (typeAt(tape_, word_) == '{') at = skipValue(tape_, at);
    }
    return counted;
  }
  std::uint32_t skipValue(const std::uint64_t* tape, std::uint32_t at) const {
    const std::uint8_t type = typeAt(tape, at);
    if (type == '{' || type == '[') return containerEnd(tape, at) - shift_;
    return at + scalarWords(type);
  }

  const std::uint64_t* tape_;
  std::uint32_t shift_;
  const char* text_;
  std::uint32_t textSize_;
  CompactStrings strings_;
  std::uint32_t word_;  // in the slice
  std::uint32_t at_;    // in the text
};

HostValue CompactReader::value() {
  const auto type = static_cast<char>(tape_[word_] >> 56);
  if (type == '[') return list();
  if (type == '{') return object();
  return scalar(type);
}

HostValue CompactReader::scalar(char type) {
  switch (type) {
    case '"':
      return HostValue::textCopy(string());
    case 'l':
    case 'u':
    case 'd': {
      // A number ends where its container's next separator or closer is.
      const char* literal = text_ + at_;
      const char* end = literal + 1;
      while (*end != ',' && *end != ']' && *end != '}') ++end;
      const std::string_view text(literal, static_cast<std::size_t>(end - literal));
      at_ += static_cast<std::uint32_t>(text.size());
      const std::uint64_t bits = tape_[word_ + 1];
      word_ += 2;
      if (type == 'l') {
        return HostValue::number(HostNumber::integer(static_cast<std::int64_t>(bits), text));
      }
      if (type == 'u') return HostValue::number(HostNumber::unsignedInteger(bits, text));
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return HostValue::number(HostNumber::floating(value, text));
    }
    case 't':
      ++word_;
      at_ += 4;
      return HostValue::boolean(true);
    case 'f':
      ++word_;
      at_ += 5;
      return HostValue::boolean(false);
    case 'n':
      ++word_;
      at_ += 4;
      return HostValue::null();
    default:
      return HostValue();
  }
}

HostValue CompactReader::list() {
  const std::size_t count = countOf();
  ++word_;
  ++at_;
  HostList list = HostList::generate(count, [&](std::size_t i) {
    at_ += i > 0 ? 1 : 0;  // the comma before every element but the first
    const auto type = static_cast<char>(tape_[word_] >> 56);
    return type == '[' || type == '{' ? value() : scalar(type);
  });
  ++word_;
  ++at_;
  return HostValue::list(std::move(list));
}

HostValue CompactReader::object() {
  HostDictionaryBuilder builder;
  builder.reserve(countOf());
  ++word_;
  ++at_;
  for (bool first = true; typeAt(tape_, word_) != '}'; first = false) {
    at_ += first ? 0 : 1;
    std::string key(string());
    ++at_;  // the colon
    builder.set(std::move(key), value());
  }
  ++word_;
  ++at_;
  return HostValue::dictionary(std::move(builder).build());
}

// Where one member of a compact object lies; the key's text has no quotes.
struct CompactMember {
  std::uint32_t keyBegin = 0;
  std::uint32_t keySize = 0;
  std::uint32_t valueBegin = 0;  // its value's first byte (the last value, for a key given twice)
  std::uint32_t valueSize = 0;   // its bytes, when a scalar
  std::uint32_t valueWord = 0;   // and its word in the tape's slice
};

// What the walk over a compact object's structurals found.
struct CompactPlaces {
  std::uint32_t first;  // the object's word on the tape
  std::uint32_t last;   // the index past its closer's word
  std::uint32_t begin;  // its first byte and the index past its last
  std::uint32_t end;
  // Its structurals' bytes in the pass's text, from its opener's to its
  // closer's.
  const std::uint32_t* structurals;
  std::uint32_t structuralCount;
  bool spaced;           // white space stands between some of its tokens
  bool innerKeysDiffer;  // no object inside holds a key twice
  // With escapes: the part of the parser's string buffer that its strings
  // fill (empty without), and whether each string with an escape is
  // written as the writer writes its text.
  std::uint64_t stringsBegin = 0;
  std::uint64_t stringsEnd = 0;
  bool escapesExact = true;
};

// Bytes that a copy without white space may write past its end, and that
// its block keeps free for that.
constexpr std::size_t kRunSlack = 16;

// Copies `size` bytes 16 at a time, which for the short runs between white
// space costs less than a call: `out` has kRunSlack bytes of room past them,
// and `in` is the pass's text, padded past its end.
void copyRun(char* out, const char* in, std::size_t size) {
  for (std::size_t at = 0; at < size; at += kRunSlack) std::memcpy(out + at, in + at, kRunSlack);
}

// Copies the object `places` tells of from `text` to `out` without the
// white space between its tokens, and sets `packed[i]` to where its
// structural i lands there; gives the bytes written. White space between
// tokens only ever comes right before a structural, so the bytes between
// two such runs are copied as they are.
std::uint32_t copyWithoutSpace(const char* text, const CompactPlaces& places, char* out,
                               std::uint32_t* packed) {
  const std::uint32_t* structurals = places.structurals;
  std::uint32_t from = structurals[0];  // the first byte not yet copied
  std::uint32_t shift = from;           // the bytes left out so far, and the object's first
  char* written = out;
  packed[0] = 0;
  for (std::uint32_t i = 1; i < places.structuralCount; ++i) {
    const std::uint32_t token = structurals[i];
    if (isSpaceBetweenTokens(text[token - 1])) {
      // The token before ends the run: its last byte is no white space.
      std::uint32_t end = token - 1;
      while (isSpaceBetweenTokens(text[end - 1])) --end;
      copyRun(written, text + from, end - from);
      written += end - from;
      shift += token - end;
      from = token;
    }
    packed[i] = token - shift;
  }
  copyRun(written, text + from, places.end - from);
  return static_cast<std::uint32_t>(written - out) + (places.end - from);
}

// A compact object's members, kept as its text and its slice of the tape.
class CompactObject final : public HostDictionarySource {
 public:
  // The bytes of the block that keeps the object `places` tells of, with
  // `members` members (keys given twice counted twice).
  static std::size_t blockSize(const CompactPlaces& places, std::size_t members) {
    return members * sizeof(Slot) + (places.last - places.first) * sizeof(std::uint64_t) +
           (places.end - places.begin) + kRunSlack + (places.stringsEnd - places.stringsBegin);
  }
  // Copies the object into `*block`, of blockSize() bytes, which lives as
  // long as this object, leaving out any white space between its tokens.
  // `keys` tells where each member's key is.
  CompactObject(Pass& pass, const CompactPlaces& places, std::span<const MemberKey> keys,
                void* const* block);
  ~CompactObject() override {
    for (std::size_t i = 0; i < size_; ++i) slots_[i].~Slot();
  }
  CompactObject(const CompactObject&) = delete;
  CompactObject& operator=(const CompactObject&) = delete;

  std::size_t size() const override { return size_; }

  const HostValue* find(std::string_view key) const override {
    // Most keys looked for and missing have a mark no member's key has;
    // most found are the first with their mark.
    const unsigned bit = keyMarkBit(key);
    if (((marks_ >> bit) & 1) == 0) return nullptr;
    if (!keys_.indexed()) {
      const Slot& slot = slots_[firstWithMark_[bit]];
      if (sameKey(keyOf(slot.member), key)) return &valueOf(slot);
    }
    const std::optional<std::size_t> at = keys_.find(key, size_, keyAt());
    return at ? &valueOf(slots_[*at]) : nullptr;
  }

  const HostDictionary::Entry* entries() const override {
    return entries_.get(size_, keyAt(),
                        [this](std::size_t i) -> const HostValue& { return valueOf(slots_[i]); });
  }

  std::string_view exactJson() const override { return exact_ ? json_ : std::string_view(); }

 private:
  struct Slot {
    CompactMember member;
    HostDecodedOnce decoded;
  };

  std::string_view keyOf(const CompactMember& member) const {
    return std::string_view(text_ + member.keyBegin, member.keySize);
  }
  // Slot i's key, for the lookups.
  struct KeyAt {
    const CompactObject* object;
    std::string_view operator()(std::size_t i) const {
      return object->keyOf(object->slots_[i].member);
    }
  };
  KeyAt keyAt() const { return KeyAt{this}; }
  // Out of line, so that a lookup that misses does not pay for what a
  // decode needs.
  [[gnu::noinline]] const HostValue& valueOf(const Slot& slot) const {
    return slot.decoded.get([&] {
      const CompactMember& member = slot.member;
      // Texts, the values most looked up, have their places already.
      if (static_cast<char>(tape_[member.valueWord] >> 56) == '"') {
        const std::string_view text(text_ + member.valueBegin + 1, member.valueSize - 2);
        if (strings_.bytes != nullptr && std::memchr(text.data(), '\\', text.size()) != nullptr) {
          return HostValue::textCopy(strings_.at(tape_[member.valueWord]));
        }
        return HostValue::textCopy(text);
      }
      return CompactReader(tape_, shift_, json_, strings_, member.valueWord, member.valueBegin)
          .value();
    });
  }

  // One block, after this object in its shared allocation, holds the slots,
  // the tape's slice and the text.
  Slot* slots_ = nullptr;
  std::size_t size_ = 0;  // the slots made
  const std::uint64_t* tape_ = nullptr;
  std::uint32_t shift_ = 0;
  const char* text_ = nullptr;
  CompactStrings strings_;
  MemberKeys keys_;
  std::uint64_t marks_ = 0;  // its keys' marks
  // While the keys are not indexed: for each mark set, the first slot
  // whose key has it.
  std::uint8_t firstWithMark_[64];
  std::string_view json_;
  bool exact_ = false;
  DecodedEntries entries_;
};

// True when the object at tape word `at` holds no key twice (the writer
// would write it once). Keys have no escapes here, so their texts compare
// as written. `keys` is scratch.
bool keysDiffer(const simdjson::dom::parser& parser, std::uint32_t at,
                std::vector<std::string_view>& keys) {
  const std::uint64_t* tape = parser.doc.tape.get();
  const std::uint32_t closer = containerEnd(tape, at) - 1;
  // Mostly no two keys share a mark: then none is the same, and none need
  // be compared.
  std::uint64_t marks = 0;
  bool shared = false;
  for (std::uint32_t key = at + 1; key < closer; key = skipValue(tape, key + 1)) {
    const std::uint64_t mark = quickKeyMark(stringAt(parser, key));
    shared = shared || (marks & mark) != 0;
    marks |= mark;
  }
  if (!shared) return true;
  keys.clear();
  for (std::uint32_t key = at + 1; key < closer; key = skipValue(tape, key + 1)) {
    keys.push_back(stringAt(parser, key));
  }
  if (keys.size() <= 8) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      for (std::size_t j = i + 1; j < keys.size(); ++j) {
        if (sameKey(keys[i], keys[j])) return false;
      }
    }
    return true;
  }
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

std::uint32_t countValue(const simdjson::dom::parser& parser, std::uint32_t at,
                         std::uint32_t& structurals, bool& distinct,
                         std::vector<std::string_view>& keys);

// The structurals of the container at tape word `at`, its opener and
// closer included, counted from the members the parse counted into its
// opening word rather than word by word: an object of m members has its m
// keys, m colons and m - 1 commas, an array of n elements its n - 1 commas,
// and each value inside one structural, or as many as it holds when it is
// a container. So only the values inside containers are visited, and each
// object met has its keys compared on the way: `distinct` turns false at
// one that holds a key twice. `keys` is scratch.
std::uint32_t containerStructurals(const simdjson::dom::parser& parser, std::uint32_t at,
                                   bool& distinct, std::vector<std::string_view>& keys) {
  // The parse saturates a count at 0xFFFFFF: no object the index keeps
  // holds that many values.
  static_assert(kHostJsonIndexMaxBytes < 0xFFFFFF);
  const std::uint64_t* tape = parser.doc.tape.get();
  const std::uint32_t closer = containerEnd(tape, at) - 1;
  const auto count = static_cast<std::uint32_t>(tape[at] >> 32) & 0xFFFFFF;
  if (count == 0) return 2;
  if (typeAt(tape, at) == '[') {
    // Elements of one word each hold no container.
    if (closer - at - 1 == count) return 1 + 2 * count;
    std::uint32_t structurals = 1 + count;
    for (std::uint32_t element = at + 1; element < closer;) {
      element = countValue(parser, element, structurals, distinct, keys);
    }
    return structurals;
  }
  // Mostly no two keys share a mark: then none is the same, and none need
  // be compared.
  std::uint32_t structurals = 1 + 3 * count;
  std::uint64_t marks = 0;
  bool shared = false;
  for (std::uint32_t key = at + 1; key < closer;) {
    const std::uint64_t mark = quickKeyMark(stringAt(parser, key));
    shared = shared || (marks & mark) != 0;
    marks |= mark;
    key = countValue(parser, key + 1, structurals, distinct, keys);
  }
  if (shared && distinct) distinct = keysDiffer(parser, at, keys);
  return structurals;
}

// Adds the structurals of the value at tape word `at` to `structurals`, as
// containerStructurals counts them, and gives the word after it.
std::uint32_t countValue(const simdjson::dom::parser& parser, std::uint32_t at,
                         std::uint32_t& structurals, bool& distinct,
                         std::vector<std::string_view>& keys) {
  const std::uint64_t* tape = parser.doc.tape.get();
  const std::uint8_t type = typeAt(tape, at);
  if (type == '{' || type == '[') {
    structurals += containerStructurals(parser, at, distinct, keys);
    return containerEnd(tape, at);
  }
  ++structurals;
  return at + scalarWords(type);
}

CompactObject::CompactObject(Pass& pass, const CompactPlaces& places,
                             std::span<const MemberKey> keys, void* const* block) {
  const std::uint64_t* tape = pass.parser.doc.tape.get();
  const std::size_t words = places.last - places.first;
  const std::size_t textSize = places.end - places.begin;
  static_assert(alignof(Slot) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                sizeof(Slot) % alignof(std::uint64_t) == 0);
  // Room for a slot per key; each is made as its member is met.
  slots_ = static_cast<Slot*>(*block);
  auto* tapeCopy = reinterpret_cast<std::uint64_t*>(slots_ + keys.size());
  std::memcpy(tapeCopy, tape + places.first, words * sizeof(std::uint64_t));
  char* textCopy = reinterpret_cast<char*>(tapeCopy + words);
  // Where each structural's byte is in the copy, less `base`.
  const std::uint32_t* structurals = places.structurals;
  std::uint32_t base = places.begin;
  std::size_t copied = textSize;
  if (places.spaced) {
    std::vector<std::uint32_t>& packed = pass.packedPlaces;
    if (packed.size() < places.structuralCount) packed.resize(places.structuralCount);
    copied = copyWithoutSpace(pass.text(), places, textCopy, packed.data());
    structurals = packed.data();
    base = 0;
  } else {
    std::memcpy(textCopy, pass.text() + places.begin, textSize);
  }
  tape_ = tapeCopy;
  shift_ = places.first;
  text_ = textCopy;
  json_ = std::string_view(textCopy, copied);
  if (places.stringsEnd != places.stringsBegin) {
    char* stringsCopy = textCopy + textSize + kRunSlack;
    std::memcpy(stringsCopy, pass.parser.doc.string_buf.get() + places.stringsBegin,
                places.stringsEnd - places.stringsBegin);
    strings_ = CompactStrings{stringsCopy, places.stringsBegin};
  }

  // Members in order, a key given twice keeping its first place and its
  // last value.
  bool duplicates = false;
  std::uint64_t marks = 0;
  // With few members (the usual case) the keys are never indexed, and
  // every first key of its mark is remembered.
  const bool few = keys.size() <= MemberKeys::kScanLimit;
  for (const auto [key, word] : keys) {
    const std::uint32_t keyStart = structurals[key];
    const std::uint32_t colonAt = structurals[key + 1];
    const std::uint32_t valueAt = structurals[key + 2];
    const std::uint32_t valueEnd = structurals[key + 3];
    CompactMember member;
    member.keyBegin = keyStart + 1 - base;
    // The colon follows the closing quote, a scalar's next structural ends it.
    member.keySize = colonAt - keyStart - 2;
    member.valueBegin = valueAt - base;
    member.valueSize = valueEnd - valueAt;
    member.valueWord = word + 1 - places.first;
    const std::string_view name = keyOf(member);
    // Only a key whose mark another has set is compared with the others.
    const unsigned bit = keyMarkBit(name);
    const std::uint64_t mark = std::uint64_t{1} << bit;
    std::optional<std::size_t> found;
    if ((marks & mark) != 0 || (!few && keys_.indexed())) {
      found = keys_.find(name, size_, keyAt());
    } else if (few || size_ <= MemberKeys::kScanLimit) {
      firstWithMark_[bit] = static_cast<std::uint8_t>(size_);
    }
    marks |= mark;
    if (found) {
      CompactMember& kept = slots_[*found].member;
      kept.valueBegin = member.valueBegin;
      kept.valueSize = member.valueSize;
      kept.valueWord = member.valueWord;
      duplicates = true;
      continue;
    }
    new (slots_ + size_) Slot{member, {}};
    ++size_;
    if (!few) keys_.added(size_, keyAt());
  }
  marks_ = marks;
  exact_ = !duplicates && places.innerKeysDiffer && places.escapesExact;
}

// For an object with escapes, whose structurals from its opener's to its
// closer's are `structurals` (`count` of them): sets the part of the
// parser's string buffer that its strings fill, and whether each string
// with an escape is written as the writer writes its text. False when a
// key has an escape: such an object is read in full. Strings and their
// tape words come in the same order.
bool readEscapes(Pass& pass, std::uint32_t first, const std::uint32_t* structurals,
                 std::uint32_t count, CompactPlaces& places) {
  const std::uint64_t* tape = pass.parser.doc.tape.get();
  const char* text = pass.text();
  places.stringsBegin = payloadAt(tape, first + 1);  // its first key's
  std::uint32_t word = first + 1;
  for (std::uint32_t s = 1; s + 1 < count; ++s) {
    const std::uint32_t at = structurals[s];
    if (text[at] != '"') continue;
    for (std::uint8_t type; (type = typeAt(tape, word)) != '"';) {
      word += scalarWords(type);
    }
    const std::string_view string = stringAt(pass.parser, word);
    std::uint32_t stop = structurals[s + 1];
    while (isSpaceBetweenTokens(text[stop - 1])) --stop;
    const std::string_view written(text + at, stop - at);
    if (written.size() != string.size() + 2) {  // escapes always shorten a text
      if (text[structurals[s + 1]] == ':') return false;
      places.escapesExact = places.escapesExact && isWritersForm(string, written, pass.escaped);
    }
    places.stringsEnd = payloadAt(tape, word) + sizeof(std::uint32_t) + string.size();
    ++word;
  }
  return true;
}

// The object at tape word `first` as a compact object's dictionary, when it
// is one; std::nullopt when a key in it has an escape. Either way `opener`
// is set to the structural of the object's opener, for the walk that then
// records it.
std::optional<HostDictionary> compactDictionary(Pass& pass, std::uint32_t first,
                                               std::uint32_t& opener) {
  const auto& implementation = *pass.parser.implementation;
  const std::uint32_t* indexes = implementation.structural_indexes.get();
  const std::uint64_t* tape = pass.parser.doc.tape.get();
  const char* text = pass.text();

  // The object's place among the structurals, from whichever end of the
  // document is nearer: the root's closer is the last structural.
  const std::uint32_t last = containerEnd(tape, first);
  const std::uint32_t rootCloser = containerEnd(tape, 1) - 1;
  const bool fromStart = first - 1 <= rootCloser - last;
  std::uint32_t closer = 0;
  if (fromStart) {
    opener = structuralOf(tape, first);
  } else {
    closer = static_cast<std::uint32_t>(implementation.n_structural_indexes) - 1 -
             structuralsBetween(tape, last - 1, rootCloser);
    if (closer < 4) {  // never expected: an inner object has its opener and key before
      opener = structuralOf(tape, first);
      return std::nullopt;
    }
  }

  // The object's members on the tape, each key's structural counted from
  // the opener's: a scalar value takes one structural, a container as many
  // as containerStructurals counts (comparing the keys of each object in
  // it on the way); a separator follows each value but the last.
  std::vector<MemberKey>& keys = pass.memberKeys;
  keys.clear();
  bool innerKeysDiffer = true;
  std::uint32_t structural = 0;  // the comma before the member, or the opener
  std::uint32_t closerFromOpener = 0;
  for (std::uint32_t key = first + 1;;) {
    keys.push_back(MemberKey{structural + 1, key});
    const std::uint32_t value = key + 1;
    const std::uint8_t type = typeAt(tape, value);
    std::uint32_t valueEnd = structural + 3;  // its last structural
    if (type == '{' || type == '[') {
      valueEnd += containerStructurals(pass.parser, value, innerKeysDiffer, pass.innerKeys) - 1;
      key = containerEnd(tape, value);
    } else {
      key = value + scalarWords(type);
    }
    if (key + 1 == last) {
      closerFromOpener = valueEnd + 1;
      break;
    }
    structural = valueEnd + 1;  // the comma
  }
  if (fromStart) {
    closer = opener + closerFromOpener;
  } else {
    opener = closer - closerFromOpener;
  }
  // Never expected (the tape is the parse's own), but cheap to make sure of.
  if (text[indexes[opener]] != '{' || text[indexes[closer]] != '}') {
    opener = structuralOf(tape, first);
    return std::nullopt;
  }
  // White space between tokens only ever comes right before a structural,
  // where any other byte ends a token or is a separator or bracket: ASCII
  // above the space. Adding 0x5F sets bit 7 of each such byte and of no
  // byte up to the space, so the bytes are tested together.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const std::uint32_t* token = indexes + opener + 1;
  const std::uint32_t* const closerAt = indexes + closer;
  unsigned unspaced = 0x80;
  for (; (unspaced & 0x80) != 0 && closerAt - token >= 7; token += 8) {
    for (std::size_t k = 0; k < 8; ++k) unspaced &= bytes[std::size_t{token[k]} - 1] + 0x5Fu;
  }
  for (; token <= closerAt; ++token) unspaced &= bytes[std::size_t{*token} - 1] + 0x5Fu;
  const bool spaced = (unspaced & 0x80) == 0;
  CompactPlaces places{first,
                       last,
                       indexes[opener],
                       indexes[closer] + 1,
                       indexes + opener,
                       closerFromOpener + 1,
                       spaced,
                       innerKeysDiffer};
  if (std::memchr(text + places.begin, '\\', places.end - places.begin) != nullptr &&
      !readEscapes(pass, first, places.structurals, places.structuralCount, places)) {
    return std::nullopt;
  }
  // The object and its block in one allocation.
  void* block = nullptr;
  HostDictionary dictionary(std::allocate_shared<CompactObject>(
      TailAllocator<CompactObject>(CompactObject::blockSize(places, keys.size()), &block), pass,
      places, std::span<const MemberKey>(keys), &block));
  // What a long object grew is given back before the next one.
  constexpr std::size_t kKeptPlaces = 4096;
  if (pass.packedPlaces.size() > kKeptPlaces) std::vector<std::uint32_t>().swap(pass.packedPlaces);
  return dictionary;
}

// Whether `name`, a text in the parse's string buffer, is key `i` of
// `keys`: compared as words with the key's, which the buffer's padding
// lets read eight bytes from any text's start.
bool isKey(std::string_view name, const HostJsonKeys& keys, std::uint8_t i) {
  const std::size_t n = name.size();
  if (n != keys.keys()[i].size()) return false;
  std::uint64_t head;
  std::memcpy(&head, name.data(), sizeof head);
  if (((head ^ keys.head(i)) & keys.headMask(i)) != 0) return false;
  if (n <= 8) return true;
  std::uint64_t tail;
  std::memcpy(&tail, name.data() + n - 8, sizeof tail);
  if (tail != keys.tail(i)) return false;
  if (n <= 16) return true;
  std::uint64_t middle;
  std::memcpy(&middle, name.data() + 8, sizeof middle);
  // Up to 24 bytes, the three words cover the key.
  return middle == keys.middle(i) &&
         (n <= 24 || std::memcmp(name.data() + 16, keys.keys()[i].data() + 16, n - 24) == 0);
}

// The thread's pass once it has read: an index and its parts, which only
// a read on the same thread makes, reach it without the guard that the
// pass's first use on a thread takes.
thread_local constinit Pass* readPass = nullptr;

const simdjson::dom::parser& parserOf() { return readPass->parser; }
const std::uint64_t* tape() { return readPass->parser.doc.tape.get(); }

}  // namespace

bool HostJsonIndexPart::isObject() const { return typeAt(tape(), node_) == '{'; }

std::optional<std::string_view> HostJsonIndexPart::text() const {
  if (typeAt(tape(), node_) != '"') return std::nullopt;
  return stringAt(parserOf(), node_);
}

std::optional<std::int64_t> HostJsonIndexPart::integer() const {
  const std::uint64_t* words = tape();
  if (typeAt(words, node_) != 'l') return std::nullopt;
  std::int64_t value;
  std::memcpy(&value, &words[node_ + 1], sizeof value);
  return value;
}

void HostJsonIndexPart::findMembers(std::span<const std::string_view> keys,
                                    std::span<std::optional<HostJsonIndexPart>> members) const {
  if (keys.size() <= HostJsonKeys::kMaxKeys) {
    findMembers(HostJsonKeys(keys), members);
    return;
  }
  // Never asked by the request reader: each member compared with every key.
  for (std::optional<HostJsonIndexPart>& member : members) member.reset();
  const simdjson::dom::parser& parser = parserOf();
  const std::uint64_t* words = parser.doc.tape.get();
  if (typeAt(words, node_) != '{') return;
  const std::uint32_t end = containerEnd(words, node_) - 1;
  for (std::uint32_t key = node_ + 1; key < end; key = skipValue(words, key + 1)) {
    const std::string_view name = stringAt(parser, key);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (sameKey(name, keys[i])) {
        members[i] = HostJsonIndexPart(index_, key + 1);
        break;
      }
    }
  }
}

void HostJsonIndexPart::findMembers(const HostJsonKeys& keys,
                                    std::span<std::optional<HostJsonIndexPart>> members) const {
  for (std::optional<HostJsonIndexPart>& member : members) member.reset();
  setFound(keys, members.data());
}

void HostJsonIndexPart::setFound(const HostJsonKeys& keys,
                                 std::optional<HostJsonIndexPart>* members) const {
  const simdjson::dom::parser& parser = parserOf();
  const std::uint64_t* words = parser.doc.tape.get();
  if (typeAt(words, node_) != '{') return;
  const std::uint32_t end = containerEnd(words, node_) - 1;
  // Each member is compared with the few keys of its length and first byte
  // (a text in the buffer is followed by a NUL, its first byte when empty),
  // mostly one or none.
  for (std::uint32_t key = node_ + 1; key < end;) {
    const std::string_view name = stringAt(parser, key);
    const auto firstByte = static_cast<unsigned char>(*name.data());
    for (std::uint8_t i = keys.first(name.size(), firstByte); i != HostJsonKeys::kNone;
         i = keys.next(i)) {
      if (isKey(name, keys, i)) {
        members[i] = HostJsonIndexPart(index_, key + 1);
        break;
      }
    }
    // The next key, without a branch on the value's kind: a container's
    // opening word gives the index past its closer, a number takes two
    // words and any other scalar one.
    const std::uint32_t value = key + 1;
    const std::uint64_t word = words[value];
    const auto type = static_cast<std::uint8_t>(word >> 56);
    const std::uint32_t container = 0u - static_cast<std::uint32_t>((type | 0x20) == '{');
    const std::uint32_t afterScalar = value + scalarWords(type);
    key = (static_cast<std::uint32_t>(word) & container) | (afterScalar & ~container);
  }
}

std::optional<HostJsonIndex> HostJsonIndex::read(std::string_view text, std::size_t maxDepth) {
  maxDepth = std::min(maxDepth, kHostJsonMaxDepthLimit);
  if (text.size() > kHostJsonIndexMaxBytes || maxDepth == 0) return std::nullopt;
  Pass& pass = threadPass();
  readPass = &pass;
  ++pass.reads;
  std::memcpy(pass.padded.get(), text.data(), text.size());
  std::memset(pass.padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  pass.size = text.size();

  // The reader's own parser and limits, so that what parses here parses
  // there; its depth limit is kept below. Any failure, an integer beyond 64
  // bits included, is the reader's to handle and word.
  constexpr std::size_t kMinCapacity = 4096;
  const std::size_t capacity = std::max({pass.parser.capacity(), kMinCapacity, text.size()});
  if (pass.parser.capacity() != capacity ||
      pass.parser.max_depth() != kHostJsonMaxDepthLimit + 1) {
    if (pass.parser.allocate(capacity, kHostJsonMaxDepthLimit + 1) != simdjson::SUCCESS) {
      return std::nullopt;
    }
  }
  simdjson::dom::element root;
  if (pass.parser.parse(pass.text(), text.size(), false).get(root) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  // The tape's first word is the root's; the value starts at the second.
  const std::uint64_t* words = pass.parser.doc.tape.get();
  if (typeAt(words, 1) != '{' || nestsDeeper(words, 1, maxDepth)) return std::nullopt;
  return HostJsonIndex(pass.reads);
}

HostDictionary HostJsonIndex::dictionary(const HostJsonIndexPart& part) const {
  Pass& pass = *readPass;
  const std::uint64_t* words = pass.parser.doc.tape.get();
  // Not an object, or one without members.
  if (typeAt(words, part.node_) != '{' || typeAt(words, part.node_ + 1) == '}') {
    return HostDictionary();
  }
  std::uint32_t opener = 0;
  if (std::optional<HostDictionary> compact = compactDictionary(pass, part.node_, opener)) {
    return std::move(*compact);
  }
  // What a long object grew is given back before the next one.
  constexpr std::size_t kKeptNodes = 4096;
  pass.nodeCount = 0;
  if (pass.nodeCapacity > kKeptNodes) {
    pass.nodes.reset();
    pass.nodeCapacity = 0;
  }
  pass.arena.clear();
  TapeWalker(pass).walk(part.node_, opener);
  if (!pass.nodes[0].exact) {
    // Not in the writer's form, it will be written from its values: they
    // are made at once, which costs less than keeping the places for them.
    const NodeView view{pass.nodes.get(), 0, pass.text(), 0, pass.arena.data(), 0};
    return *view.decode(0).asDictionary();
  }
  // The object and its block in one allocation.
  void* block = nullptr;
  return HostDictionary(std::allocate_shared<IndexedObject>(
      TailAllocator<IndexedObject>(IndexedObject::blockSize(pass, 0), &block), pass, 0, &block));
}
