// Dynamically typed, immutable values: what a notification's user-info
// dictionary and its argument lists are made of.
//
// A HostValue is one of: null, boolean, number, text (UTF-8), list,
// dictionary (text keys, insertion order kept), absent text, or an opaque
// other kind. Lists and dictionaries are shared and immutable: copying a
// value copies a reference, and nothing edits a list in place, so a list
// handed on can never change the payload it came from.
//
// Booleans are not numbers: JSON `true` is a boolean and passes through
// number localization unchanged.
//
// A text that number localization made from a number remembers the number
// as it was displayed (HostFormattedNumber), so that the body can choose a
// plural form for it. It is a text in every other respect: its kind is
// text, asText() gives the text, and it equals any text of the same
// characters.
//
// The absent text is the optional text without a value that number
// localization leaves where a formatter gives no text. It is distinct from
// null, which only ever comes from the payload.
//
// Values are safe to read from several threads; none changes once made (a
// dictionary read from text decodes a member once, safely, when first read).
#ifndef HOST_BASE_HOST_VALUE_H_
#define HOST_BASE_HOST_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "host/base/recycled_blocks.h"

class HostValue;

// A number as it arrives in the payload: a signed 64-bit integer, an
// unsigned one beyond INT64_MAX, or a floating-point value (which is also
// what integers beyond 64 bits become). `literal()` keeps the JSON text the
// number came as, so it can be written back exactly; it is empty for numbers
// made in code.
class HostNumber {
 public:
  enum class Form : std::uint8_t { integer, unsignedInteger, floating };

  static HostNumber integer(std::int64_t value, std::string_view literal = {});
  static HostNumber unsignedInteger(std::uint64_t value, std::string_view literal = {});
  static HostNumber floating(double value, std::string_view literal = {});

  Form form() const { return form_; }
  // The value in its form; 0 when asked in another.
  std::int64_t integerValue() const { return form_ == Form::integer ? integer_ : 0; }
  std::uint64_t unsignedValue() const { return form_ == Form::unsignedInteger ? unsigned_ : 0; }
  double floatingValue() const { return form_ == Form::floating ? floating_ : 0; }
  // The view lives as long as this number or a copy of it.
  std::string_view literal() const {
    return longLiteral_ ? std::string_view(*longLiteral_)
                        : std::string_view(shortLiteral_, shortSize_);
  }

  // The number as JSON text: the literal when there is one, else the
  // shortest text that reads back as the same value ("null" for NaN and
  // infinities, which JSON cannot hold).
  std::string jsonText() const;

  friend bool operator==(const HostNumber& a, const HostNumber& b);

 private:
  void setLiteral(std::string_view literal) {
    if (literal.size() <= kShortLiteral) {
      // Mostly a few bytes: copied as they are, without a call.
      for (std::size_t i = 0; i < literal.size(); ++i) shortLiteral_[i] = literal[i];
      shortSize_ = static_cast<std::uint8_t>(literal.size());
    } else {
      setLongLiteral(literal);
    }
  }
  void setLongLiteral(std::string_view literal);

  // A request may hold hundreds of thousands of numbers, so a number is
  // kept small (32 bytes): the value in one word, and a literal of a few
  // characters inline; a longer one is shared.
  union {
    std::int64_t integer_ = 0;
    std::uint64_t unsigned_;
    double floating_;
  };
  std::shared_ptr<const std::string> longLiteral_;
  static constexpr std::size_t kShortLiteral = 6;
  char shortLiteral_[kShortLiteral] = {};
  std::uint8_t shortSize_ = 0;
  Form form_ = Form::integer;
};

// A number as a formatter rendered it: the text shown, and the displayed
// value as ASCII decimal text ("2", "1.5", "1E+2"), after rounding.
struct HostFormattedNumber {
  std::string text;
  std::string decimal;

  friend bool operator==(const HostFormattedNumber&, const HostFormattedNumber&) = default;
  // Compares the text alone.
  friend bool operator==(const HostFormattedNumber& a, std::string_view text) {
    return a.text == text;
  }
};

// An immutable, shared, ordered list of values. Copies share the elements.
class HostList {
 public:
  HostList() = default;  // empty: holds no block, so making one never allocates
  explicit HostList(std::vector<HostValue> elements);
  // A list of `size` elements, the i-th made by `make(i)` (called in order),
  // held in one block with its shared count.
  template <typename Make>
  static HostList generate(std::size_t size, Make&& make);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const HostValue& operator[](std::size_t i) const;
  const HostValue* begin() const;
  const HostValue* end() const;

  friend bool operator==(const HostList& a, const HostList& b);

 private:
  std::shared_ptr<const HostValue[]> elements_;  // null when empty
  std::size_t size_ = 0;
};

class HostDictionarySource;

// An immutable, shared dictionary with text keys in insertion order. Keys
// are unique: a builder that meets a key twice keeps the last value at the
// first key's position. Keys compare exactly, byte for byte.
//
// A dictionary is either built from values, or read from a source that
// keeps its members undecoded (HostDictionarySource, say the JSON text a
// request came as) and decodes each the first time it is looked up. The
// two behave the same in every respect: sizes, lookups, order, kinds and
// equality; reading a source's dictionary is safe from several threads.
class HostDictionary {
 public:
  using Entry = std::pair<std::string, HostValue>;

  HostDictionary() = default;  // empty: holds no block
  // `entries` must not hold a key twice (see HostDictionaryBuilder).
  explicit HostDictionary(std::vector<Entry> entries);
  // The dictionary `source` holds; `source` must not hold a key twice.
  explicit HostDictionary(std::shared_ptr<const HostDictionarySource> source);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The value under `key`, or nullptr. The pointer lives as long as any
  // copy of this dictionary.
  [[nodiscard]] const HostValue* find(std::string_view key) const;
  // Every entry in order (a source's dictionary decodes them all once).
  const Entry* begin() const;
  const Entry* end() const;

  // The JSON text this dictionary was read from, when that text is what the
  // JSON writer would write for it (no insignificant white space, only the
  // writer's escapes, no key twice at any level); empty otherwise. Lives as
  // long as any copy of this dictionary.
  [[nodiscard]] std::string_view exactJson() const;

  friend bool operator==(const HostDictionary& a, const HostDictionary& b);

 private:
  friend class HostDictionaryBuilder;
  HostDictionary(std::shared_ptr<const Entry[]> entries, std::size_t size);

  const HostDictionarySource* source() const {
    return fromSource_ ? static_cast<const HostDictionarySource*>(block_.get()) : nullptr;
  }
  // find() in a dictionary built from values.
  const HostValue* findEntry(std::string_view key) const;

  // The entry array (built from values) or the source; null when empty.
  std::shared_ptr<const void> block_;
  std::size_t size_ = 0;
  bool fromSource_ = false;
};

// Members kept undecoded, for a dictionary to decode on demand. Every call
// must be safe from several threads at once, and every pointer returned must
// live as long as this object.
class HostDictionarySource {
 public:
  virtual ~HostDictionarySource() = default;
  virtual std::size_t size() const = 0;
  // The value under `key`, decoded on the first call, or nullptr.
  virtual const HostValue* find(std::string_view key) const = 0;
  // All `size()` entries in order, decoded on the first call.
  virtual const std::pair<std::string, HostValue>* entries() const = 0;
  // As HostDictionary::exactJson.
  virtual std::string_view exactJson() const = 0;
};

// Collects entries, replacing the value of a key seen before. The entries
// are collected in the block the dictionary keeps, so a builder reserved
// for its size allocates once.
class HostDictionaryBuilder {
 public:
  // Makes room for `entries` entries, so that adding them does not grow the
  // builder step by step.
  void reserve(std::size_t entries);
  void set(std::string key, HostValue value);
  HostDictionary build() &&;

 private:
  std::shared_ptr<HostDictionary::Entry[]> entries_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class HostNumberText;

class HostValue {
 public:
  enum class Kind : std::uint8_t {
    null, boolean, number, text, list, dictionary, absentText, other
  };
  struct AbsentText {
    friend bool operator==(AbsentText, AbsentText) { return true; }
  };
  // A value of a kind this seam does not model; `description` is for
  // diagnostics only.
  struct Other {
    std::string description;
    friend bool operator==(const Other&, const Other&) = default;
  };

  HostValue() = default;  // null
  HostValue(const HostValue&) = default;
  HostValue(HostValue&&) noexcept = default;
  HostValue& operator=(const HostValue&) = default;
  // Most values assigned to fill a null that was made a moment before (an
  // element or a member being decoded): a null holds nothing, so its
  // storage is simply reused, which spares a visit of both values.
  HostValue& operator=(HostValue&& other) noexcept {
    static_assert(std::is_nothrow_move_constructible_v<Storage>);
    if (storage_.index() == 0 && this != &other) {
      std::construct_at(&storage_, std::move(other.storage_));
    } else {
      storage_ = std::move(other.storage_);
    }
    return *this;
  }
  static HostValue null();
  static HostValue boolean(bool value);
  static HostValue number(HostNumber value);
  static HostValue text(std::string value);
  // A text of a copy of `value`'s bytes, made in its place: no string made
  // first and then moved in.
  static HostValue textCopy(std::string_view value);
  // A text that remembers the number it shows (see above).
  static HostValue text(HostFormattedNumber value);
  // The same, sharing the formatter's text; the absent text when the
  // formatter gave none.
  static HostValue text(const HostNumberText& value);
  static HostValue text(HostNumberText&& value);
  static HostValue list(HostList value);
  static HostValue dictionary(HostDictionary value);
  static HostValue absentText();
  static HostValue other(std::string description);

  [[nodiscard]] Kind kind() const;

  // The three type tests the payload reader needs.
  [[nodiscard]] bool isText() const { return kind() == Kind::text; }
  [[nodiscard]] bool isList() const { return kind() == Kind::list; }
  [[nodiscard]] bool isTextList() const;  // a list whose every element is a text

  [[nodiscard]] bool isNumber() const { return kind() == Kind::number; }

  // Each returns nullptr when the value is of another kind.
  [[nodiscard]] const bool* asBoolean() const;
  [[nodiscard]] const HostNumber* asNumber() const;
  [[nodiscard]] const std::string* asText() const;
  // The displayed decimal of a text made from a number, else nullptr.
  [[nodiscard]] const std::string* displayedDecimal() const;
  [[nodiscard]] const HostList* asList() const;
  [[nodiscard]] const HostDictionary* asDictionary() const;
  [[nodiscard]] const Other* asOther() const;

  friend bool operator==(const HostValue& a, const HostValue& b);

 private:
  // The first alternatives are in the order of Kind; a formatted number,
  // last, is of kind text. It is no larger than a HostNumber, so plain
  // values do not grow for it.
  using Storage = std::variant<std::monostate, bool, HostNumber, std::string, HostList,
                               HostDictionary, AbsentText, Other,
                               std::shared_ptr<const HostFormattedNumber>>;
  // Builds the alternative `T` in place, so that making a value moves its
  // payload once.
  template <typename T, typename... Args>
  explicit HostValue(std::in_place_type_t<T> type, Args&&... args)
      : storage_(type, std::forward<Args>(args)...) {}
  Storage storage_;
};

// A formatter's answer: a number's text, or none. Copies share the text,
// so a list that repeats a number can hold its text once. Compares and
// converts like std::optional<HostFormattedNumber>.
class HostNumberText {
 public:
  HostNumberText() = default;  // none
  HostNumberText(std::nullopt_t) {}  // NOLINT: none, as an optional
  explicit HostNumberText(HostFormattedNumber text)
      : text_(std::make_shared<HostFormattedNumber>(std::move(text))) {}

  // The block to write this one's next text into, in place: its own when
  // nothing else shares it (the strings keep their room, so a holder that
  // replaces its texts one after another allocates no block for each),
  // else a new, empty one that this now holds, the shared one left as it
  // is. Only the holder that made the block writes it, before handing out
  // copies.
  HostFormattedNumber& refill() {
    if (text_ == nullptr || text_.use_count() != 1) {
      text_ = std::make_shared<HostFormattedNumber>();
    }
    // Every block is made without const (above), so writing it is sound.
    return const_cast<HostFormattedNumber&>(*text_);
  }

  explicit operator bool() const { return text_ != nullptr; }
  const HostFormattedNumber& operator*() const { return *text_; }
  const HostFormattedNumber* operator->() const { return text_.get(); }
  operator std::optional<HostFormattedNumber>() const {  // NOLINT: a copy
    return text_ ? std::optional<HostFormattedNumber>(*text_) : std::nullopt;
  }
  // Whether both are the same shared text (not merely equal ones).
  bool shares(const HostNumberText& other) const { return text_ == other.text_; }

  friend bool operator==(const HostNumberText& a, std::nullopt_t) { return !a; }
  friend bool operator==(const HostNumberText& a, std::string_view text) {
    return a && *a == text;
  }
  template <typename T>
  friend bool operator==(const HostNumberText& a, const std::optional<T>& b) {
    return b ? a && *a == *b : !a;
  }

 private:
  friend class HostValue;
  std::shared_ptr<const HostFormattedNumber> text_;
};

// Defined here, where HostValue is complete.
template <typename Make>
HostList HostList::generate(std::size_t size, Make&& make) {
  HostList list;
  if (size == 0) return list;
  // A short list (most argument lists a request makes) takes a recycled
  // block (host/base/recycled_blocks.h) rather than a new one.
  std::shared_ptr<HostValue[]> elements =
      std::allocate_shared<HostValue[]>(HostRecyclingAllocator<HostValue>(), size);
  // Each element is made in its place rather than assigned over the null
  // it starts as: a null holds nothing, so its storage is simply reused,
  // and an assignment would cost a visit of both values per element.
  HostValue* const first = elements.get();
  for (std::size_t i = 0; i < size; ++i) {
    try {
      ::new (static_cast<void*>(first + i)) HostValue(make(i));
    } catch (...) {
      ::new (static_cast<void*>(first + i)) HostValue();  // the block still destroys it
      throw;
    }
  }
  list.elements_ = std::move(elements);
  list.size_ = size;
  return list;
}

// Read for every key of the payload that the kit looks up: defined here, so
// that a source's lookup is one call.
inline const HostValue* HostDictionary::find(std::string_view key) const {
  if (const HostDictionarySource* s = source()) return s->find(key);
  return findEntry(key);
}

// Made for every number a request decodes: defined here, so that making
// one and moving it into its value are inlined.
inline HostNumber HostNumber::integer(std::int64_t value, std::string_view literal) {
  HostNumber n;
  n.form_ = Form::integer;
  n.integer_ = value;
  n.setLiteral(literal);
  return n;
}
inline HostNumber HostNumber::unsignedInteger(std::uint64_t value, std::string_view literal) {
  HostNumber n;
  n.form_ = Form::unsignedInteger;
  n.unsigned_ = value;
  n.setLiteral(literal);
  return n;
}
inline HostNumber HostNumber::floating(double value, std::string_view literal) {
  HostNumber n;
  n.form_ = Form::floating;
  n.floating_ = value;
  n.setLiteral(literal);
  return n;
}

// Made for every value a request decodes: defined here, so that each builds
// its payload in place.
inline HostValue HostValue::null() { return HostValue(); }
inline HostValue HostValue::boolean(bool value) {
  return HostValue(std::in_place_type<bool>, value);
}
inline HostValue HostValue::number(HostNumber value) {
  return HostValue(std::in_place_type<HostNumber>, std::move(value));
}
inline HostValue HostValue::text(std::string value) {
  return HostValue(std::in_place_type<std::string>, std::move(value));
}
inline HostValue HostValue::textCopy(std::string_view value) {
  return HostValue(std::in_place_type<std::string>, value);
}
inline HostValue HostValue::list(HostList value) {
  return HostValue(std::in_place_type<HostList>, std::move(value));
}
inline HostValue HostValue::dictionary(HostDictionary value) {
  return HostValue(std::in_place_type<HostDictionary>, std::move(value));
}
inline HostValue HostValue::absentText() { return HostValue(std::in_place_type<AbsentText>); }

// Read on every argument of every render: defined here, so that they inline.
inline std::size_t HostList::size() const { return size_; }
inline const HostValue& HostList::operator[](std::size_t i) const { return elements_[i]; }
inline const HostValue* HostList::begin() const { return elements_.get(); }
inline const HostValue* HostList::end() const { return elements_.get() + size_; }

// The storage's alternatives are declared in the order of Kind, and a
// formatted number after them.
inline HostValue::Kind HostValue::kind() const {
  static_assert(std::is_same_v<
                std::variant_alternative_t<static_cast<std::size_t>(Kind::other), Storage>, Other>);
  const std::size_t index = storage_.index();
  return index > static_cast<std::size_t>(Kind::other) ? Kind::text : static_cast<Kind>(index);
}
inline const HostNumber* HostValue::asNumber() const { return std::get_if<HostNumber>(&storage_); }
inline const std::string* HostValue::asText() const {
  if (const std::string* text = std::get_if<std::string>(&storage_)) return text;
  if (const auto* number = std::get_if<std::shared_ptr<const HostFormattedNumber>>(&storage_)) {
    return &(*number)->text;
  }
  return nullptr;
}
inline const HostList* HostValue::asList() const { return std::get_if<HostList>(&storage_); }
inline const HostDictionary* HostValue::asDictionary() const {
  return std::get_if<HostDictionary>(&storage_);
}

#endif  // HOST_BASE_HOST_VALUE_H_
