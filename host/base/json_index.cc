#include "host/base/json_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "host/base/escaping.h"
#include "host/base/json_reader.h"
#include "host/base/seeded_hash.h"

namespace {

namespace ondemand = simdjson::ondemand;

enum class Kind : std::uint8_t {
  object, array, string, integer, unsignedInteger, floating, trueValue, falseValue, null
};

// One value as the pass met it, in document order: a container is followed
// by its members (each a key, itself a string, then the value) or elements.
struct Node {
  std::uint32_t begin = 0;  // its first byte in the text
  std::uint32_t size = 0;   // its bytes, without the white space after it
  std::uint32_t end = 0;    // the index past its last descendant
  std::uint32_t count = 0;  // an object's members, a list's elements
  // A string's text: in the text when it has no escape, else in the
  // arena. A container: the arena's part that its strings' texts fill.
  std::uint32_t textBegin = 0;
  std::uint32_t textSize = 0;
  Kind kind = Kind::null;
  bool escaped = false;
  // Written exactly as the JSON writer writes it, duplicate keys aside
  // (they are looked for when a dictionary needs to know).
  bool exact = true;
  union {
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger;
    double floating;
  };
};
static_assert(std::is_trivially_copyable_v<Node>);

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The thread's pass: simdjson's On Demand parser, the padded copy of the
// text it reads, and what the pass records.
struct Pass {
  ondemand::parser parser{kHostJsonIndexMaxBytes};
  std::unique_ptr<char[]> padded =
      std::make_unique<char[]>(kHostJsonIndexMaxBytes + simdjson::SIMDJSON_PADDING);
  std::size_t size = 0;
  std::vector<Node> nodes;
  std::string arena;    // the texts of strings with escapes, read
  std::string escaped;  // scratch for the writer's form of one string
  std::uint64_t reads = 0;

  const char* text() const { return padded.get(); }
  std::uint32_t offset(const char* p) const { return static_cast<std::uint32_t>(p - text()); }
  std::string_view textOf(const Node& node) const {
    return node.escaped ? std::string_view(arena).substr(node.textBegin, node.textSize)
                        : std::string_view(text() + node.textBegin, node.textSize);
  }
};

Pass& threadPass() {
  thread_local Pass pass;
  return pass;
}

// Walks every value of the document, recording each; false at the first
// thing it cannot vouch for.
class Walker {
 public:
  Walker(Pass& pass, ondemand::document& document, std::size_t maxDepth)
      : pass_(pass), document_(document), maxDepth_(maxDepth) {}

  bool object(ondemand::object object, const char* begin, std::size_t depth);

 private:
  bool value(ondemand::value value, std::size_t depth);
  bool array(ondemand::array array, const char* begin, std::size_t depth);
  // Records a string whose literal starts `token` and reads as `text`.
  void string(std::string_view token, std::string_view text);
  // Where the container just read ends: past its closing bracket.
  const char* containerEnd();
  std::size_t add(Kind kind, const char* begin, std::size_t size) {
    Node node;
    node.kind = kind;
    node.begin = pass_.offset(begin);
    node.size = static_cast<std::uint32_t>(size);
    node.end = static_cast<std::uint32_t>(pass_.nodes.size() + 1);
    pass_.nodes.push_back(node);
    return pass_.nodes.size() - 1;
  }
  static std::size_t trimmed(std::string_view token) {
    std::size_t size = token.size();
    while (size > 0 && isJsonSpace(token[size - 1])) --size;
    return size;
  }

  Pass& pass_;
  ondemand::document& document_;
  std::size_t maxDepth_;
};

const char* Walker::containerEnd() {
  const char* next = nullptr;
  const char* p = nullptr;
  if (document_.current_location().get(next) == simdjson::SUCCESS && next != nullptr) {
    p = next;  // the token after the container
  } else {
    p = pass_.text() + pass_.size;  // the document's end
  }
  while (p > pass_.text() && isJsonSpace(p[-1])) --p;
  return p;
}

void Walker::string(std::string_view token, std::string_view text) {
  const std::size_t index = add(Kind::string, token.data(), token.size());
  Node& node = pass_.nodes[index];
  node.textSize = static_cast<std::uint32_t>(text.size());
  // Escapes always shorten the text, so a literal as long as its text
  // plus its quotes has none.
  if (token.size() != text.size() + 2) node.size = static_cast<std::uint32_t>(trimmed(token));
  if (node.size == text.size() + 2) {
    node.textBegin = node.begin + 1;
    return;
  }
  node.escaped = true;
  node.textBegin = static_cast<std::uint32_t>(pass_.arena.size());
  pass_.arena.append(text);
  pass_.escaped.clear();
  hostAppendJsonString(text, pass_.escaped);
  node.exact = pass_.escaped == token.substr(0, node.size);
}

bool Walker::value(ondemand::value value, std::size_t depth) {
  const std::string_view token = value.raw_json_token();
  ondemand::json_type type;
  if (value.type().get(type) != simdjson::SUCCESS) return false;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      if (depth >= maxDepth_ || value.get_object().get(object) != simdjson::SUCCESS) return false;
      return this->object(object, token.data(), depth);
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      if (depth >= maxDepth_ || value.get_array().get(array) != simdjson::SUCCESS) return false;
      return this->array(array, token.data(), depth);
    }
    case ondemand::json_type::string: {
      std::string_view text;
      if (value.get_string().get(text) != simdjson::SUCCESS) return false;
      string(token, text);
      return true;
    }
    case ondemand::json_type::number: {
      // Integers beyond 64 bits fail here, and the JSON reader takes them.
      ondemand::number number;
      if (value.get_number().get(number) != simdjson::SUCCESS) return false;
      const std::size_t index = add(Kind::integer, token.data(), trimmed(token));
      Node& node = pass_.nodes[index];
      switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
          node.integer = number.get_int64();
          break;
        case ondemand::number_type::unsigned_integer:
          node.kind = Kind::unsignedInteger;
          node.unsignedInteger = number.get_uint64();
          break;
        case ondemand::number_type::floating_point_number:
          node.kind = Kind::floating;
          node.floating = number.get_double();
          break;
      }
      return true;
    }
    case ondemand::json_type::boolean: {
      bool flag = false;
      if (value.get_bool().get(flag) != simdjson::SUCCESS) return false;
      add(flag ? Kind::trueValue : Kind::falseValue, token.data(), trimmed(token));
      return true;
    }
    case ondemand::json_type::null: {
      bool null = false;
      if (value.is_null().get(null) != simdjson::SUCCESS || !null) return false;
      add(Kind::null, token.data(), trimmed(token));
      return true;
    }
  }
  return false;
}

bool Walker::object(ondemand::object object, const char* begin, std::size_t depth) {
  const std::size_t index = add(Kind::object, begin, 0);
  const std::size_t arenaBegin = pass_.arena.size();
  std::size_t count = 0;
  std::size_t written = 0;  // what the members take, each from its key to its value's end
  bool exact = true;
  for (auto member : object) {
    ondemand::field field;
    if (std::move(member).get(field) != simdjson::SUCCESS) return false;
    const char* raw = field.key().raw();  // past the key's opening quote
    std::string_view key;  // reading it consumes the raw key
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) return false;
    ondemand::value value = field.value();
    const char* valueBegin = value.raw_json_token().data();
    const std::size_t keyIndex = add(Kind::string, raw - 1, key.size() + 2);
    {
      Node& node = pass_.nodes[keyIndex];
      node.textSize = static_cast<std::uint32_t>(key.size());
      // A value right after the key's text, its quote and a colon proves
      // the key has no escape and no space around its colon.
      const bool adjacent = valueBegin == raw + key.size() + 2;
      if (adjacent || (raw[key.size()] == '"' && std::memchr(raw, '\\', key.size()) == nullptr)) {
        node.textBegin = node.begin + 1;
      } else {
        node.escaped = true;
        node.textBegin = static_cast<std::uint32_t>(pass_.arena.size());
        pass_.arena.append(key);
      }
      // Keys with escapes are written from values, which costs nothing
      // in bytes: the writer's form is then the value's.
      exact = exact && adjacent;
    }
    const std::size_t valueIndex = pass_.nodes.size();
    if (!this->value(value, depth + 1)) return false;
    const Node& valueNode = pass_.nodes[valueIndex];
    exact = exact && valueNode.exact;
    written += valueNode.begin + valueNode.size - pass_.nodes[keyIndex].begin;
    ++count;
  }
  Node& node = pass_.nodes[index];
  node.size = static_cast<std::uint32_t>(containerEnd() - begin);
  node.end = static_cast<std::uint32_t>(pass_.nodes.size());
  node.count = static_cast<std::uint32_t>(count);
  node.textBegin = static_cast<std::uint32_t>(arenaBegin);
  node.textSize = static_cast<std::uint32_t>(pass_.arena.size() - arenaBegin);
  node.exact = exact && node.size == 2 + written + (count > 0 ? count - 1 : 0);
  return true;
}

bool Walker::array(ondemand::array array, const char* begin, std::size_t depth) {
  const std::size_t index = add(Kind::array, begin, 0);
  const std::size_t arenaBegin = pass_.arena.size();
  std::size_t count = 0;
  std::size_t written = 0;
  bool exact = true;
  for (auto element : array) {
    ondemand::value value;
    if (element.get(value) != simdjson::SUCCESS) return false;
    const std::size_t valueIndex = pass_.nodes.size();
    if (!this->value(value, depth + 1)) return false;
    exact = exact && pass_.nodes[valueIndex].exact;
    written += pass_.nodes[valueIndex].size;
    ++count;
  }
  Node& node = pass_.nodes[index];
  node.size = static_cast<std::uint32_t>(containerEnd() - begin);
  node.end = static_cast<std::uint32_t>(pass_.nodes.size());
  node.count = static_cast<std::uint32_t>(count);
  node.textBegin = static_cast<std::uint32_t>(arenaBegin);
  node.textSize = static_cast<std::uint32_t>(pass_.arena.size() - arenaBegin);
  node.exact = exact && node.size == 2 + written + (count > 0 ? count - 1 : 0);
  return true;
}

// ---- A dictionary over recorded places ------------------------------------

// The members of one object, kept as the pass recorded them (its nodes and
// the bytes they point into), decoded as they are looked up.
class IndexedObject final : public HostDictionarySource {
 public:
  // Copies the object at `pass.nodes[first]` and everything it holds.
  IndexedObject(const Pass& pass, std::size_t first);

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
    // kUndecoded, kDecoding (by one thread) or kDecoded.
    mutable std::atomic<std::uint8_t> state{0};
    mutable HostValue decoded;
  };
  static constexpr std::uint8_t kUndecoded = 0, kDecoding = 1, kDecoded = 2;
  // Beyond this many members, lookups go through an index.
  static constexpr std::size_t kScanLimit = 16;

  std::string_view textOf(const Node& node) const {
    return std::string_view(bytes_.get(), bytesSize_).substr(node.textBegin, node.textSize);
  }
  std::string_view literalOf(const Node& node) const {
    return std::string_view(bytes_.get(), bytesSize_).substr(node.begin, node.size);
  }
  HostValue decode(std::uint32_t node) const;
  bool keysDiffer(const Node& object, std::uint32_t at) const;

  // Decodes the member once: the first thread to ask decodes it, others
  // wait for it (a wait that the one thread serving requests never meets).
  const HostValue& valueOf(const Member& m) const {
    std::uint8_t state = m.state.load(std::memory_order_acquire);
    while (state != kDecoded) {
      if (state == kUndecoded &&
          m.state.compare_exchange_weak(state, kDecoding, std::memory_order_acquire)) {
        try {
          m.decoded = decode(m.value);
        } catch (...) {
          m.state.store(kUndecoded, std::memory_order_release);
          throw;
        }
        m.state.store(kDecoded, std::memory_order_release);
        return m.decoded;
      }
      std::this_thread::yield();
      state = m.state.load(std::memory_order_acquire);
    }
    return m.decoded;
  }

  // The object's text, then the texts of its strings with escapes; the
  // nodes' places are rebased onto it.
  std::unique_ptr<char[]> bytes_;
  std::size_t bytesSize_ = 0;
  std::unique_ptr<Node[]> nodes_;
  std::unique_ptr<Member[]> members_;
  std::size_t size_ = 0;
  std::unique_ptr<std::unordered_map<std::string_view, std::size_t, HostSeededTextHash>> index_;
  std::string_view json_;
  bool exact_ = false;
  mutable std::once_flag allDecoded_;
  mutable std::unique_ptr<HostDictionary::Entry[]> entries_;
};

IndexedObject::IndexedObject(const Pass& pass, std::size_t first) {
  const Node& object = pass.nodes[first];
  const std::size_t count = object.end - first;
  const std::size_t textSize = object.size;
  bytesSize_ = textSize + object.textSize;
  bytes_ = std::make_unique_for_overwrite<char[]>(bytesSize_);
  std::memcpy(bytes_.get(), pass.text() + object.begin, textSize);
  std::memcpy(bytes_.get() + textSize, pass.arena.data() + object.textBegin, object.textSize);
  nodes_ = std::make_unique_for_overwrite<Node[]>(count);
  for (std::size_t i = 0; i < count; ++i) {
    Node node = pass.nodes[first + i];
    node.begin -= object.begin;
    node.end -= static_cast<std::uint32_t>(first);
    if (node.kind == Kind::string) {
      node.textBegin = node.escaped
                           ? node.textBegin - object.textBegin + static_cast<std::uint32_t>(textSize)
                           : node.textBegin - object.begin;
    }
    nodes_[i] = node;
  }
  json_ = std::string_view(bytes_.get(), textSize);

  // Members in order, a key given twice keeping its first place and its
  // last value.
  members_ = std::make_unique<Member[]>(nodes_[0].count);
  bool duplicates = false;
  for (std::uint32_t at = 1; at < count; at = nodes_[at + 1].end) {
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
  for (std::uint32_t at = 1; exact_ && at < count; ++at) {
    if (nodes_[at].kind == Kind::object && nodes_[at].count > 1) exact_ = keysDiffer(nodes_[at], at);
  }
}

bool IndexedObject::keysDiffer(const Node& object, std::uint32_t at) const {
  std::vector<std::string_view> keys;
  keys.reserve(object.count);
  for (std::uint32_t key = at + 1; key < object.end; key = nodes_[key + 1].end) {
    keys.push_back(textOf(nodes_[key]));
  }
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

HostValue IndexedObject::decode(std::uint32_t at) const {
  const Node& node = nodes_[at];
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
        element = nodes_[element].end;
        return value;
      }));
    }
    case Kind::object: {
      HostDictionaryBuilder builder;
      builder.reserve(node.count);
      for (std::uint32_t key = at + 1; key < node.end; key = nodes_[key + 1].end) {
        builder.set(std::string(textOf(nodes_[key])), decode(key + 1));
      }
      return HostValue::dictionary(std::move(builder).build());
    }
  }
  return HostValue();
}

const Node& nodeOf(std::uint32_t node) { return threadPass().nodes[node]; }

}  // namespace

bool HostJsonIndexPart::isObject() const { return nodeOf(node_).kind == Kind::object; }

std::optional<std::string_view> HostJsonIndexPart::text() const {
  const Node& node = nodeOf(node_);
  if (node.kind != Kind::string) return std::nullopt;
  return threadPass().textOf(node);
}

std::optional<std::int64_t> HostJsonIndexPart::integer() const {
  const Node& node = nodeOf(node_);
  if (node.kind != Kind::integer) return std::nullopt;
  return node.integer;
}

void HostJsonIndexPart::findMembers(std::span<const std::string_view> keys,
                                    std::span<std::optional<HostJsonIndexPart>> members) const {
  for (std::optional<HostJsonIndexPart>& member : members) member.reset();
  const Pass& pass = threadPass();
  const Node& object = pass.nodes[node_];
  if (object.kind != Kind::object) return;
  for (std::uint32_t key = node_ + 1; key < object.end; key = pass.nodes[key + 1].end) {
    const std::string_view name = pass.textOf(pass.nodes[key]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (name == keys[i]) {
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
  // What a long text grew is given back before the next one.
  constexpr std::size_t kKeptNodes = 4096;
  pass.nodes.clear();
  if (pass.nodes.capacity() > kKeptNodes) std::vector<Node>().swap(pass.nodes);
  pass.arena.clear();
  std::memcpy(pass.padded.get(), text.data(), text.size());
  std::memset(pass.padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  pass.size = text.size();

  ondemand::document document;
  if (pass.parser.iterate(pass.text(), text.size(), text.size() + simdjson::SIMDJSON_PADDING)
          .get(document) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  ondemand::object root;
  if (document.get_object().get(root) != simdjson::SUCCESS) return std::nullopt;
  const char* begin = pass.text();
  while (isJsonSpace(*begin)) ++begin;
  Walker walker(pass, document, maxDepth);
  if (!walker.object(root, begin, 0)) return std::nullopt;
  // Anything after the root is not JSON.
  const char* next = nullptr;
  if (document.current_location().get(next) != simdjson::OUT_OF_BOUNDS) return std::nullopt;
  return HostJsonIndex(pass.reads);
}

HostDictionary HostJsonIndex::dictionary(const HostJsonIndexPart& part) const {
  const Node& node = nodeOf(part.node_);
  if (node.kind != Kind::object || node.count == 0) return HostDictionary();
  return HostDictionary(std::make_shared<const IndexedObject>(threadPass(), part.node_));
}
