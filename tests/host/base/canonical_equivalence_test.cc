#include "host/base/canonical_equivalence.h"

#include <string>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace {

TEST(CanonicalEquivalenceTest, Cases) {
  const std::string kelvins = "\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A";
  const struct {
    std::string a;
    std::string b;
    bool equivalent;
  } kCases[] = {
      {"Kelvin", "\u212Aelvin", true},                   // Kelvin sign
      {"caf\u00E9", "cafe\u0301", true},                 // precomposed é
      {"\u212B", "A\u030A", true},                       // Angstrom sign
      {"a\u0301\u0323", "a\u0323\u0301", true},          // marks in canonical order
      {kelvins, "KKKKKKKKK", true},                      // a third of the length
      {"\xFF", "\xEF\xBF\xBD", true},                    // invalid byte as U+FFFD
      {"abc", "abc", true},
      {"", "", true},
      {"K", "k", false},
      {"caf\u00E9", "cafe", false},
      {"abc", "abd", false},
      {"", "a", false},
      {"\u212A", std::string(40, 'K'), false},
      // Texts that first differ at an ASCII character on both sides are
      // answered without normalizing; those that differ elsewhere are not.
      {"caf\u00E9 x", "caf\u00E9 y", false},
      {"\u00E9x\u212A", "\u00E9xK", true},
      {"e\u0301x", "\u00E9x", true},
      {"e\u0301x", "\u00E9y", false},
      // An ASCII text against one that is not: rejected at the first code
      // point that cannot decompose into ASCII, wherever it is.
      {"%@ [x]", "%@ [\u30C6]", false},
      {"abc\u212A", "abcK", true},
      {"abcK", "abc\u212A\u00E9", false},
      {"abc\u212A\xFF", "abcK\xFF", true},
      {"abcKA", "abc\u212A\xFF", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(hostCanonicallyEquivalent(c.a, c.b), c.equivalent);
    EXPECT_EQ(hostCanonicallyEquivalent(c.b, c.a), c.equivalent);
  }
}

// The comparison skips normalizing texts whose lengths are more than nine
// times apart, assuming each code point's canonical decomposition takes a
// third to three times its UTF-8 length. Holds that against ICU's data.
TEST(CanonicalEquivalenceTest, DecompositionLengthBoundHolds) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const icu::UnicodeString original(c);
    std::string before, after;
    original.toUTF8String(before);
    nfd->normalize(original, status).toUTF8String(after);
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_LE(after.size(), 3 * before.size()) << "U+" << std::hex << c;
    ASSERT_GE(3 * after.size(), before.size()) << "U+" << std::hex << c;
  }
}

// Each code point next to the ASCII text its decomposition would have to
// equal, were it all ASCII: the answer agrees with normalizing both.
TEST(CanonicalEquivalenceTest, AgreesWithNormalizingAgainstAscii) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const icu::UnicodeString original(c);
    const icu::UnicodeString decomposition = nfd->normalize(original, status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::string text, ascii;
    original.toUTF8String(text);
    for (int32_t k = 0; k < decomposition.length(); ++k) {
      const char16_t unit = decomposition.charAt(k);
      ascii.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    const bool allAscii = ascii.find('?') == std::string::npos;
    ASSERT_EQ(hostCanonicallyEquivalent("x" + text, "x" + ascii), allAscii)
        << "U+" << std::hex << c;
  }
}

}  // namespace
