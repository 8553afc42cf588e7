#include "host/base/canonical_equivalence.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "host/base/byte_words.h"

namespace {

bool fitsIcuIndex(std::string_view s) {
  return s.size() <= static_cast<std::size_t>(INT32_MAX);
}

// The kit compares every looked-up text with its sentinel, and most of
// those texts are not ASCII from their first byte while the sentinel is
// ASCII throughout: a scan of eight bytes at a time tells them apart.
bool isAscii(std::string_view s) { return host_bytes::allAscii(s); }

// The UTF-8 form of a text, decomposed; invalid sequences become U+FFFD.
icu::UnicodeString decomposed(const icu::Normalizer2& nfd, std::string_view text,
                              UErrorCode& status) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (nfd.isNormalized(s, status) || U_FAILURE(status)) return s;
  return nfd.normalize(s, status);
}

// Whether the decomposition of `text` can be all ASCII: true when each of
// its non-ASCII code points has a full canonical decomposition made of ASCII
// only. Reordering only permutes what the code points decompose into, so a
// code point without such a decomposition (an invalid sequence, which stands
// for U+FFFD, is one) leaves a non-ASCII character in the result.
bool mayDecomposeToAscii(const icu::Normalizer2& nfd, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  icu::UnicodeString decomposition;
  std::int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !nfd.getDecomposition(c, decomposition)) return false;
    for (std::int32_t k = 0; k < decomposition.length(); ++k) {
      if (decomposition.charAt(k) >= 0x80) return false;
    }
  }
  return true;
}

}  // namespace

bool hostCanonicallyEquivalent(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // The canonical decomposition of any code point (and the U+FFFD that
  // stands for an invalid sequence) takes between a third of and three times
  // its UTF-8 length, so texts more than nine times apart in length cannot
  // be equivalent. The tests check the bound against ICU's data.
  const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
  const std::size_t longer = a.size() < b.size() ? b.size() : a.size();
  if (longer / 9 > shorter || (longer > 0 && shorter == 0)) return false;
  // An ASCII character is a starter that nothing decomposes into and that
  // canonical reordering never moves past, so it splits a text's
  // decomposition in two: NFD(p + c + r) = NFD(p) + c + NFD(r). Two texts
  // that first differ where both hold an ASCII character therefore differ
  // in their decompositions at that character too.
  std::size_t first = 0;
  const std::size_t common = shorter;
  while (first < common && a[first] == b[first]) ++first;
  if (first < common && static_cast<unsigned char>(a[first]) < 0x80 &&
      static_cast<unsigned char>(b[first]) < 0x80) {
    return false;
  }
  // ASCII is its own decomposition: two different ASCII texts differ. (This
  // scan comes after the one above, which settles most texts at their first
  // bytes.)
  const bool asciiA = isAscii(a);
  const bool asciiB = isAscii(b);
  if (asciiA && asciiB) return false;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  // An ASCII text is its own decomposition, so the other text can match it
  // only if all of it decomposes into ASCII. Most texts fail that at their
  // first non-ASCII code point, which saves normalizing both. (A text
  // longer than ICU's macros index is left to the normalizer.)
  if (asciiA != asciiB && fitsIcuIndex(asciiA ? b : a) &&
      !mayDecomposeToAscii(*nfd, asciiA ? b : a)) {
    return false;
  }
  const icu::UnicodeString da = decomposed(*nfd, a, status);
  const icu::UnicodeString db = decomposed(*nfd, b, status);
  return U_SUCCESS(status) && da == db;
}
