#include "host/base/locale.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

#include "host/base/formatting_locale.h"
#include "host/base/published_value.h"
#include "host/base/seeded_hash.h"

struct HostLocale::Data {
  std::string tag;
  std::string language;
  icu::Locale icuLocale;
  icu::Locale formattingLocale;
};

HostLocale::HostLocale(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

namespace {

// Request lines name a few tags over and over, and parsing one through ICU
// costs more than serving the request, so each thread keeps the results of
// the short tags it parsed (a HostLocale is immutable, so sharing one is the
// same as parsing again). Enough for a stream that rotates through every
// numbering system ICU offers for "-u-nu-" in every language of a bundle
// (hundreds of tags) to parse each once; past that many the memory starts
// over, so a stream of ever new tags costs a bounded amount (a few hundred
// bytes a tag). Keyed by the seeded hash: tags come from outside.
constexpr std::size_t kRememberedTags = 1024;
constexpr std::size_t kLongestRememberedTag = 64;

// A short tag's bytes are also kept in a few slots, chosen by the bytes
// themselves and asked before the map: requests switch between a handful
// of short tags, and comparing two words costs less than hashing a tag.
// A slot holds one tag at a time, so no choice of tags makes it slower
// than the map alone. Each tag has two slots to be in, so that two of the
// handful a stream uses rarely take turns in one.
constexpr std::size_t kRecentSlots = 64;
constexpr std::size_t kRecentTagBytes = 16;

// A short tag's bytes (1 to kRecentTagBytes of them) as two words and a
// size, read with fixed-size loads rather than a copy of the tag's size:
// the first and the last eight bytes (overlapping for a tag under 16), of
// a tag under eight the first and last four, of one under four its first,
// middle and last byte. With the size they cover every byte, so two tags
// have the same key exactly when they are the same.
struct TagKey {
  std::uint64_t words[2] = {0, 0};
  std::size_t size = 0;  // 0: no tag (an empty slot; the empty tag is never kept)

  static std::uint64_t load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static std::uint32_t load4(const char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static TagKey of(std::string_view tag) {
    TagKey key;
    const char* const p = tag.data();
    const std::size_t n = tag.size();
    key.size = n;
    if (n >= 8) {
      key.words[0] = load8(p);
      key.words[1] = load8(p + n - 8);
    } else if (n >= 4) {
      key.words[0] = load4(p) | (std::uint64_t{load4(p + n - 4)} << 32);
    } else {
      key.words[0] = static_cast<unsigned char>(p[0]) |
                     (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
                     (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    }
    return key;
  }
  friend bool operator==(const TagKey&, const TagKey&) = default;
  // The key's two slots, from different bits of one hash.
  std::uint64_t hash() const {
    const std::uint64_t mixed = (words[0] * 0x9E3779B97F4A7C15u) ^ (words[1] * 0xC2B2AE3D27D4EB4Fu);
    return ((mixed ^ (mixed >> 29)) + size) * 0xFF51AFD7ED558CCDu;
  }
  static std::size_t firstSlot(std::uint64_t hash) { return (hash >> 58) % kRecentSlots; }
  static std::size_t secondSlot(std::uint64_t hash) { return (hash >> 52) % kRecentSlots; }
};

struct RecentTag {
  TagKey key;
  std::optional<HostLocale> locale;
};

struct RememberedTags {
  std::unordered_map<std::string, std::optional<HostLocale>, HostSeededTextHash, std::equal_to<>>
      parsed;
  RecentTag recent[kRecentSlots];
};

RememberedTags& rememberedTags() {
  thread_local RememberedTags remembered;
  return remembered;
}

// A tag of at most kLongestRememberedTag bytes, from the map or parsed and
// remembered.
std::optional<HostLocale> rememberedOrParsed(
    std::string_view tag, std::optional<HostLocale> (*parse)(std::string_view)) {
  RememberedTags& remembered = rememberedTags();
  if (const auto it = remembered.parsed.find(tag); it != remembered.parsed.end()) {
    return it->second;
  }
  std::optional<HostLocale> locale = parse(tag);
  if (remembered.parsed.size() >= kRememberedTags) remembered.parsed.clear();
  remembered.parsed.emplace(std::string(tag), locale);
  return locale;
}

}  // namespace

std::optional<HostLocale> HostLocale::fromTag(std::string_view tag) {
  // A short tag (1 to kRecentTagBytes bytes) is asked of its slot first.
  if (tag.size() - 1 < kRecentTagBytes) {
    const TagKey key = TagKey::of(tag);
    const std::uint64_t hash = key.hash();
    RecentTag* const recent = rememberedTags().recent;
    RecentTag& first = recent[TagKey::firstSlot(hash)];
    if (first.key == key) return first.locale;
    RecentTag& second = recent[TagKey::secondSlot(hash)];
    if (second.key == key) return second.locale;
    // A new tag takes its first slot while that is free, else its second,
    // so that it does not push out the tag that holds its first.
    RecentTag& slot = first.key.size == 0 ? first : second;
    slot.locale = rememberedOrParsed(tag, &HostLocale::parse);
    slot.key = key;
    return slot.locale;
  }
  if (tag.size() > kLongestRememberedTag) return parse(tag);
  return rememberedOrParsed(tag, &HostLocale::parse);
}

std::optional<HostLocale> HostLocale::parse(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxTagBytes) return std::nullopt;
  if (std::count(tag.begin(), tag.end(), '-') >= static_cast<std::ptrdiff_t>(kMaxSubtags)) {
    return std::nullopt;
  }
  // ICU parses the longest well-formed prefix; when it stops short of the
  // end, forLanguageTag reports U_ILLEGAL_ARGUMENT_ERROR ("en-US@x", "en--US",
  // "pt-BR-"). An embedded NUL also stops the parse short.
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(
      icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
  if (U_FAILURE(status) || locale.isBogus()) return std::nullopt;
  // ICU gives "und" and "root" no language; they stand for no particular
  // one, which the bundle answers with its development language. A tag of
  // private-use subtags only ("x-foo") names nothing at all.
  std::string language = locale.getLanguage();
  const bool rootLanguage = language == "root";  // "root-DE"; plain "root" gives ""
  if (language.empty() || rootLanguage) {
    if (tag.size() >= 2 && (tag[0] == 'x' || tag[0] == 'X') && tag[1] == '-') return std::nullopt;
    language = "und";
  }
  std::string canonical = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || canonical.empty()) return std::nullopt;
  if (rootLanguage) canonical.replace(0, 4, "und");
  icu::Locale formatting = hostFormattingLocale(locale);
  return HostLocale(std::make_shared<const Data>(Data{
      std::move(canonical), std::move(language), std::move(locale), std::move(formatting)}));
}

std::optional<HostLocale> HostLocale::fromPosixName(std::string_view name) {
  // language[_territory][.codeset][@modifier]: codeset and modifier carry no
  // language information we use.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return fromTag(tag);
}

// Read for every request, set at start and when a request names a locale.
HostPublished<HostLocale>& HostLocale::userLocaleState() {
  static auto* state =  // never destroyed
      new HostPublished<HostLocale>(*HostLocale::fromTag(kHostDefaultLanguage));
  return *state;
}

HostLocale HostLocale::userLocale() { return userLocaleState().get(); }

void HostLocale::setUserLocale(HostLocale locale) { userLocaleState().set(std::move(locale)); }

const std::string& HostLocale::tag() const { return data_->tag; }
const std::string& HostLocale::language() const { return data_->language; }
const icu::Locale& HostLocale::icuLocale() const { return data_->icuLocale; }
const icu::Locale& HostLocale::formattingLocale() const { return data_->formattingLocale; }
