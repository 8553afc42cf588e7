#include "host/base/host_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include "host/base/seeded_hash.h"

namespace {

// Numbers compare by value, across forms, and never by their literal: "1.0"
// and "1" from the payload are the same number. Integers and floating-point
// values are compared exactly, without rounding the integer to a double.
bool sameIntegerAndDouble(std::int64_t i, double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  if (std::trunc(d) != d) return false;
  return static_cast<std::int64_t>(d) == i;
}

bool sameUnsignedAndDouble(std::uint64_t u, double d) {
  if (!(d >= 0 && d < 18446744073709551616.0)) return false;
  if (std::trunc(d) != d) return false;
  return static_cast<std::uint64_t>(d) == u;
}

}  // namespace

void HostNumber::setLongLiteral(std::string_view literal) {
  longLiteral_ = std::make_shared<const std::string>(literal);
}

std::string HostNumber::jsonText() const {
  if (const std::string_view text = literal(); !text.empty()) return std::string(text);
  char buffer[32];
  std::to_chars_result r{};
  switch (form_) {
    case Form::integer:
      r = std::to_chars(buffer, buffer + sizeof buffer, integer_);
      break;
    case Form::unsignedInteger:
      r = std::to_chars(buffer, buffer + sizeof buffer, unsigned_);
      break;
    case Form::floating:
      if (!std::isfinite(floating_)) return "null";
      r = std::to_chars(buffer, buffer + sizeof buffer, floating_);
      break;
  }
  return std::string(buffer, r.ptr);
}

bool operator==(const HostNumber& a, const HostNumber& b) {
  using Form = HostNumber::Form;
  if (a.form_ == Form::floating && b.form_ == Form::floating) return a.floating_ == b.floating_;
  if (a.form_ == Form::integer && b.form_ == Form::integer) return a.integer_ == b.integer_;
  if (a.form_ == Form::unsignedInteger && b.form_ == Form::unsignedInteger) {
    return a.unsigned_ == b.unsigned_;
  }
  if (a.form_ == Form::floating || b.form_ == Form::floating) {
    const HostNumber& f = a.form_ == Form::floating ? a : b;
    const HostNumber& i = a.form_ == Form::floating ? b : a;
    return i.form_ == Form::integer ? sameIntegerAndDouble(i.integer_, f.floating_)
                                    : sameUnsignedAndDouble(i.unsigned_, f.floating_);
  }
  const HostNumber& s = a.form_ == Form::integer ? a : b;
  const HostNumber& u = a.form_ == Form::integer ? b : a;
  return s.integer_ >= 0 && static_cast<std::uint64_t>(s.integer_) == u.unsigned_;
}

HostList::HostList(std::vector<HostValue> elements)
    : HostList(generate(elements.size(), [&](std::size_t i) { return std::move(elements[i]); })) {}


bool operator==(const HostList& a, const HostList& b) {
  if (a.elements_ == b.elements_) return a.size_ == b.size_;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

HostDictionary::HostDictionary(std::vector<Entry> entries) {
  if (entries.empty()) return;
  std::shared_ptr<Entry[]> block = std::make_shared<Entry[]>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) block[i] = std::move(entries[i]);
  block_ = std::shared_ptr<const Entry[]>(std::move(block));
  size_ = entries.size();
}

HostDictionary::HostDictionary(std::shared_ptr<const Entry[]> entries, std::size_t size)
    : block_(size > 0 ? std::shared_ptr<const void>(std::move(entries)) : nullptr), size_(size) {}

HostDictionary::HostDictionary(std::shared_ptr<const HostDictionarySource> source) {
  if (source == nullptr || source->size() == 0) return;
  size_ = source->size();
  block_ = std::move(source);
  fromSource_ = true;
}

std::size_t HostDictionary::size() const { return size_; }

// A linear search: user-info dictionaries are small and read a few keys at a
// time, so an index would cost more to build than it saves.
const HostValue* HostDictionary::findEntry(std::string_view key) const {
  for (const Entry& e : *this) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

const HostDictionary::Entry* HostDictionary::begin() const {
  if (const HostDictionarySource* s = source()) return s->entries();
  return static_cast<const Entry*>(block_.get());
}
const HostDictionary::Entry* HostDictionary::end() const {
  const Entry* first = begin();
  return first == nullptr ? nullptr : first + size_;
}

std::string_view HostDictionary::exactJson() const {
  const HostDictionarySource* s = source();
  return s != nullptr ? s->exactJson() : std::string_view();
}

// Dictionaries are equal when they hold the same keys with equal values; the
// order of insertion does not matter.
bool operator==(const HostDictionary& a, const HostDictionary& b) {
  if (a.block_ == b.block_ && a.size_ == b.size_) return true;
  if (a.size() != b.size()) return false;
  const HostDictionary::Entry* ea = a.begin();
  const HostDictionary::Entry* eb = b.begin();
  bool sameOrder = true;
  for (std::size_t i = 0; i < a.size() && sameOrder; ++i) {
    sameOrder = ea[i].first == eb[i].first;
  }
  if (sameOrder) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(ea[i].second == eb[i].second)) return false;
    }
    return true;
  }
  for (const auto& [key, value] : a) {
    const HostValue* other = b.find(key);
    if (other == nullptr || !(value == *other)) return false;
  }
  return true;
}

void HostDictionaryBuilder::reserve(std::size_t entries) {
  if (entries <= capacity_) return;
  std::shared_ptr<HostDictionary::Entry[]> block =
      std::make_shared<HostDictionary::Entry[]>(entries);
  for (std::size_t i = 0; i < size_; ++i) block[i] = std::move(entries_[i]);
  entries_ = std::move(block);
  capacity_ = entries;
}

void HostDictionaryBuilder::set(std::string key, HostValue value) {
  if (size_ == capacity_) reserve(capacity_ < 4 ? 4 : 2 * capacity_);
  entries_[size_].first = std::move(key);
  entries_[size_].second = std::move(value);
  ++size_;
}

// Duplicates are resolved once, at the end, so that building a large object
// stays linear: small dictionaries are scanned, large ones indexed by a hash
// map over the (by then stable) keys. The keys are the sender's, so the map
// hashes with the process's secret key: no choice of keys makes it slow. The entries a duplicate leaves behind
// stay in the block, past the dictionary's end, until it goes.
HostDictionary HostDictionaryBuilder::build() && {
  constexpr std::size_t kScanLimit = 16;
  const std::size_t n = size_;
  HostDictionary::Entry* entries = entries_.get();
  std::vector<bool> dropped;
  bool anyDropped = false;
  auto merge = [&](std::size_t first, std::size_t later) {
    entries[first].second = std::move(entries[later].second);
    if (dropped.empty()) dropped.assign(n, false);
    dropped[later] = true;
    anyDropped = true;
  };
  if (n <= kScanLimit) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if ((dropped.empty() || !dropped[j]) && entries[j].first == entries[i].first) {
          merge(j, i);
          break;
        }
      }
    }
  } else {
    std::unordered_map<std::string_view, std::size_t, HostSeededTextHash> firstIndex;
    firstIndex.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto [it, inserted] = firstIndex.emplace(entries[i].first, i);
      if (!inserted) merge(it->second, i);
    }
  }
  std::size_t kept = n;
  if (anyDropped) {
    kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (dropped[i]) continue;
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
  }
  HostDictionary result(std::move(entries_), kept);
  size_ = 0;
  capacity_ = 0;
  return result;
}

HostValue HostValue::text(HostFormattedNumber value) {
  // Held by pointer: few values are formatted numbers, and every value of a
  // long request stays as small as a number.
  return HostValue(std::in_place_type<std::shared_ptr<const HostFormattedNumber>>,
                   std::make_shared<const HostFormattedNumber>(std::move(value)));
}
HostValue HostValue::text(const HostNumberText& value) {
  if (!value) return absentText();
  return HostValue(std::in_place_type<std::shared_ptr<const HostFormattedNumber>>, value.text_);
}
HostValue HostValue::text(HostNumberText&& value) {
  if (!value) return absentText();
  return HostValue(std::in_place_type<std::shared_ptr<const HostFormattedNumber>>,
                   std::move(value.text_));
}
HostValue HostValue::other(std::string description) {
  return HostValue(std::in_place_type<Other>, Other{std::move(description)});
}


bool HostValue::isTextList() const {
  const HostList* l = asList();
  if (l == nullptr) return false;
  for (const HostValue& v : *l) {
    if (!v.isText()) return false;
  }
  return true;
}

const bool* HostValue::asBoolean() const { return std::get_if<bool>(&storage_); }
const std::string* HostValue::displayedDecimal() const {
  const auto* number = std::get_if<std::shared_ptr<const HostFormattedNumber>>(&storage_);
  return number ? &(*number)->decimal : nullptr;
}
const HostValue::Other* HostValue::asOther() const { return std::get_if<Other>(&storage_); }

// Texts compare by their characters alone, whether or not they came from a
// number.
bool operator==(const HostValue& a, const HostValue& b) {
  if (a.isText() && b.isText()) {
    return *a.asText() == *b.asText();
  }
  return a.storage_ == b.storage_;
}
