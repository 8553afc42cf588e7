#include "host/canonical_equivalence.h"

#include <cstddef>

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace {

bool isAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The UTF-8 form of a text, decomposed; invalid sequences become U+FFFD.
icu::UnicodeString decomposed(const icu::Normalizer2& nfd, std::string_view text,
                              UErrorCode& status) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (nfd.isNormalized(s, status) || U_FAILURE(status)) return s;
  return nfd.normalize(s, status);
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
  if (isAscii(a) && isAscii(b)) return false;

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString da = decomposed(*nfd, a, status);
  const icu::UnicodeString db = decomposed(*nfd, b, status);
  return U_SUCCESS(status) && da == db;
}
