// Reading JSON text: a whole document into a HostValue, or a document
// parsed once and read in parts, for readers that want a few members.
//
// Parsing validates UTF-8. Numbers keep their literal text: integers that
// fit become signed (or unsigned beyond INT64_MAX) 64-bit integers, all
// others (fractions, exponents, integers beyond 64 bits) floating point. A
// key seen twice in one object keeps the last value at the first key's
// position. Nesting deeper than `maxDepth` is an error, not a crash.
//
// One parser per thread is reused, so a HostJsonDocument and its parts live
// until the next parse on the same thread (hostParseJson included). Safe
// from any thread, each on its own documents.
#ifndef HOST_BASE_JSON_READER_H_
#define HOST_BASE_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/base/host_value.h"

inline constexpr std::size_t kHostDefaultJsonMaxDepth = 64;
// The deepest nesting any parse allows, whatever `maxDepth` asks for: the
// conversion recurses once per level and must stay far from the stack's end.
inline constexpr std::size_t kHostJsonMaxDepthLimit = 1024;

// Parses one JSON document. On failure returns std::nullopt and sets
// `error` to a short English description ("not valid JSON", "not valid
// UTF-8", "nested deeper than 64 levels", ...). A `maxDepth` above
// kHostJsonMaxDepthLimit counts as that limit.
[[nodiscard]] std::optional<HostValue> hostParseJson(
    std::string_view text, std::string& error, std::size_t maxDepth = kHostDefaultJsonMaxDepth);

// True when `text` is well-formed UTF-8, by the check every parse applies.
[[nodiscard]] bool hostIsValidUtf8(std::string_view text);

// One value inside a HostJsonDocument. A borrowed view: valid while its
// document is, and while the part it was found in (which it refers back
// to, to know its place in the document) stays where it is.
class HostJsonPart {
 public:
  [[nodiscard]] bool isObject() const;
  // The text, when this value is one; the view lives as long as the document.
  [[nodiscard]] std::optional<std::string_view> text() const;
  // The value, when this is an integer that fits 64 bits signed.
  [[nodiscard]] std::optional<std::int64_t> integer() const;

  // For an object: sets `members[i]` to the member under `keys[i]` (its
  // last occurrence), or to std::nullopt when there is none. `members` must
  // be as long as `keys`. For any other value every member is std::nullopt.
  void findMembers(std::span<const std::string_view> keys,
                   std::span<std::optional<HostJsonPart>> members) const;

  // For an object: calls `visit` with each member's key and value, in
  // document order, a key given twice included. Nothing for other values.
  void forEachMember(
      const std::function<void(std::string_view key, const HostJsonPart& value)>& visit) const;

  // Known to the reader's implementation only.
  struct Access;

 private:
  HostJsonPart() = default;

  // The parser's handle on the value (a document pointer and an index),
  // held without its header.
  alignas(void*) unsigned char element_[2 * sizeof(void*)] = {};
  const HostJsonPart* parent_ = nullptr;  // the object it was found in; none for the root
  std::size_t position_ = 0;              // its place among the parent's members
};

// A document parsed once and read in parts: the members a reader wants are
// found in place, and only the parts it needs as values are converted.
class HostJsonDocument {
 public:
  // Parses `text`, which must outlive the document, with hostParseJson's
  // errors and depth rule (applied to the whole document). On failure
  // returns std::nullopt and sets `error`; when `detail` is given, also sets
  // it to the parser's own account of the fault (empty when it has none).
  [[nodiscard]] static std::optional<HostJsonDocument> parse(
      std::string_view text, std::string& error, std::size_t maxDepth = kHostDefaultJsonMaxDepth,
      std::string* detail = nullptr);

  // Movable, not copyable: the document's end is when a parser grown for a
  // long text gives its memory back, unless a later parse on the same
  // thread has taken the parser over.
  HostJsonDocument(HostJsonDocument&& other) noexcept;
  HostJsonDocument& operator=(HostJsonDocument&&) = delete;
  ~HostJsonDocument();

  // The document's value; it lives in the document, which must stay where
  // it is while parts found through it are used.
  [[nodiscard]] const HostJsonPart& root() const { return root_; }

  // `part` (of this document) as it would be inside hostParseJson's result,
  // each number with its literal text. Parts may be converted in any order.
  [[nodiscard]] HostValue convert(const HostJsonPart& part) const;

  // The object `part` as a dictionary equal in every respect to the one
  // convert() gives, but holding a copy of the object's JSON text and
  // decoding each member the first time it is looked up (see
  // HostDictionary), so that members nobody reads cost no conversion, and
  // the text can be written back as it came when it is in the writer's
  // form. Objects that do not suit that (a key with an escape or given
  // twice, more than a few dozen members, a document over 64 KiB) are
  // converted at once. A lookup
  // that cannot decode its member for want of memory throws std::bad_alloc.
  // An empty dictionary when `part` is not an object.
  [[nodiscard]] HostDictionary dictionary(const HostJsonPart& part) const;

 private:
  HostJsonDocument(std::string_view text, const HostJsonPart& root, std::uint64_t parse)
      : text_(text), root_(root), parse_(parse) {}

  std::string_view text_;
  HostJsonPart root_;
  std::uint64_t parse_;  // which of its thread's parses made it; 0 once moved from
};

#endif  // HOST_BASE_JSON_READER_H_
