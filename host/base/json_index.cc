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
// The text of the string at `at`, escapes read, in the parser's string buffer.
std::string_view stringAt(const simdjson::dom::parser& parser, std::uint32_t at) {
  const std::uint8_t* strings = parser.doc.string_buf.get() + payloadAt(parser.doc.tape.get(), at);
  std::uint32_t length;
  std::memcpy(&length, strings, sizeof length);
  return std::string_view(reinterpret_cast<const char*>(strings + sizeof length), length);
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

  // Records the container at tape word `at` as node 0, its contents after
  // it.
  void walk(std::uint32_t at);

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

  // The structural where the token of tape word `target` starts: tokens
  // and their tape words come in the same order, separators aside.
  std::uint32_t structuralOf(std::uint32_t target) const;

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
  std::uint32_t length;
  std::memcpy(&length, strings_ + payload, sizeof length);
  const std::uint32_t begin = nextToken();
  const std::uint32_t size = tokenSize(begin);
  Node& node = add(Kind::string, begin, size);
  node.textSize = length;
  // Escapes always shorten the text, so a literal as long as its text
  // plus its quotes has none.
  if (size == length + 2) {
    node.textBegin = begin + 1;
  } else {
    const std::string_view text(reinterpret_cast<const char*>(strings_ + payload + sizeof length),
                                length);
    node.escaped = true;
    node.textBegin = static_cast<std::uint32_t>(pass_.arena.size());
    pass_.arena.append(text);
    pass_.escaped.clear();
    hostAppendJsonString(text, pass_.escaped);
    node.exact = pass_.escaped == std::string_view(text_ + begin, size);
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

std::uint32_t TapeWalker::structuralOf(std::uint32_t target) const {
  std::uint32_t structural = 0;
  for (std::uint32_t at = 1;; ++structural) {
    for (char c = text_[indexes_[structural]]; c == ',' || c == ':';) {
      c = text_[indexes_[++structural]];
    }
    if (at == target) return structural;
    const std::uint8_t type = typeAt(tape_, at);
    at += (type == 'l' || type == 'u' || type == 'd') ? 2 : 1;
  }
}

void TapeWalker::walk(std::uint32_t first) {
  const std::uint32_t last = containerEnd(tape_, first);
  if (pass_.nodeCapacity < last - first) {
    pass_.nodes = std::make_unique_for_overwrite<Node[]>(last - first);
    pass_.nodeCapacity = last - first;
  }
  at_ = structuralOf(first);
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
      return HostValue::text(std::string(textOf(node)));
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
    char* block = static_cast<char*>(::operator new(head + extra));
    *tail = block + head;
    return reinterpret_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { ::operator delete(block); }
  friend bool operator==(const TailAllocator&, const TailAllocator&) { return true; }

  std::size_t extra;
  void** tail;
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
    if (index_) {
      const auto it = index_->find(key);
      return it == index_->end() ? nullptr : &valueOf(members_[it->second]);
    }
    for (std::size_t i = 0; i < size_; ++i) {
      if (members_[i].key == key) return &valueOf(members_[i]);
    }
    return nullptr;
  }

  const HostDictionary::Entry* entries() const override {
    std::call_once(allDecoded_, [this] {
      auto entries = std::make_unique<HostDictionary::Entry[]>(size_);
      for (std::size_t i = 0; i < size_; ++i) {
        entries[i].first = std::string(members_[i].key);
        entries[i].second = valueOf(members_[i]);
      }
      entries_ = std::move(entries);
    });
    return entries_.get();
  }

  std::string_view exactJson() const override { return exact_ ? json_ : std::string_view(); }

 private:
  struct Member {
    std::string_view key;
    std::uint32_t value = 0;  // its value's node (the last, for a key given twice)
    HostDecodedOnce decoded;
  };
  // Beyond this many members, lookups go through an index.
  static constexpr std::size_t kScanLimit = 16;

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
  std::unique_ptr<std::unordered_map<std::string_view, std::size_t, HostSeededTextHash>> index_;
  std::string_view json_;
  bool exact_ = false;
  mutable std::once_flag allDecoded_;
  mutable std::unique_ptr<HostDictionary::Entry[]> entries_;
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
    Member* found = nullptr;
    if (index_) {
      if (const auto it = index_->find(key); it != index_->end()) found = &members_[it->second];
    } else {
      for (std::size_t i = 0; i < size_ && found == nullptr; ++i) {
        if (members_[i].key == key) found = &members_[i];
      }
    }
    if (found != nullptr) {
      found->value = at + 1;
      duplicates = true;
      continue;
    }
    members_[size_].key = key;
    members_[size_].value = at + 1;
    ++size_;
    if (size_ == kScanLimit + 1) {
      index_ = std::make_unique<
          std::unordered_map<std::string_view, std::size_t, HostSeededTextHash>>();
      for (std::size_t i = 0; i < size_; ++i) index_->emplace(members_[i].key, i);
    } else if (index_) {
      index_->emplace(key, size_ - 1);
    }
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
  if (object.count <= kScanLimit) {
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

const simdjson::dom::parser& parserOf() { return threadPass().parser; }
const std::uint64_t* tape() { return parserOf().doc.tape.get(); }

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
  for (std::optional<HostJsonIndexPart>& member : members) member.reset();
  const simdjson::dom::parser& parser = parserOf();
  const std::uint64_t* words = parser.doc.tape.get();
  if (typeAt(words, node_) != '{') return;
  const std::uint32_t end = containerEnd(words, node_) - 1;
  for (std::uint32_t key = node_ + 1; key < end; key = skipValue(words, key + 1)) {
    const std::string_view name = stringAt(parser, key);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Most keys differ in length or in their first byte: looked at first.
      if (name.size() == keys[i].size() &&
          (name.empty() || (name[0] == keys[i][0] &&
                            std::memcmp(name.data(), keys[i].data(), name.size()) == 0))) {
        members[i] = HostJsonIndexPart(index_, key + 1);
        break;
      }
    }
  }
}

std::optional<HostJsonIndex> HostJsonIndex::read(std::string_view text, std::size_t maxDepth) {
  maxDepth = std::min(maxDepth, kHostJsonMaxDepthLimit);
  if (text.size() > kHostJsonIndexMaxBytes || maxDepth == 0) return std::nullopt;
  Pass& pass = threadPass();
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
  Pass& pass = threadPass();
  const std::uint64_t* words = pass.parser.doc.tape.get();
  // Not an object, or one without members.
  if (typeAt(words, part.node_) != '{' || typeAt(words, part.node_ + 1) == '}') {
    return HostDictionary();
  }
  // What a long object grew is given back before the next one.
  constexpr std::size_t kKeptNodes = 4096;
  pass.nodeCount = 0;
  if (pass.nodeCapacity > kKeptNodes) {
    pass.nodes.reset();
    pass.nodeCapacity = 0;
  }
  pass.arena.clear();
  TapeWalker(pass).walk(part.node_);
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
