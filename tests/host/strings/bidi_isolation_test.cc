#include "host/strings/bidi_isolation.h"

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr HostTextDirection kLtr = HostTextDirection::leftToRight;
constexpr HostTextDirection kRtl = HostTextDirection::rightToLeft;

TEST(BidiIsolationTest, BaseDirectionOfAFormatText) {
  const struct {
    const char* format;
    const char* language;
    HostTextDirection want;
  } kCases[] = {
      {"%1$s liked your post", "en", kLtr},
      {"أعجب %1$s بمنشورك", "ar", kRtl},
      {"أعجب %1$s بمنشورك", "en", kRtl},      // the text decides, not its table
      {"%1$s أعجب بمنشورك", "en", kRtl},      // placeholders are not letters
      {"%1$s: %2$s", "ar", kRtl},              // no strong character: the script
      {"%1$s: %2$s", "en", kLtr},
      {"%1$s: %2$s", "he", kRtl},
      {"%1$s — 12", "ja", kLtr},
      {"", "fa", kRtl},
      {"“Ok” שלום", "ar", kLtr},              // first strong wins
      {"12 — שלום", "en", kRtl},
      {"%1$s: %2$s", "not a tag!", kLtr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.format);
    EXPECT_EQ(hostFirstStrongDirection(c.format).value_or(hostLanguageDirection(c.language)),
              c.want);
  }
}

TEST(BidiIsolationTest, WrapsOnlyArgumentsOfTheOppositeDirection) {
  const struct {
    const char* format;
    const char* language;
    const char* argument;
    bool wrapped;
  } kCases[] = {
      {"%1$s liked your post", "en", "Laila", false},
      {"%1$s liked your post", "en", "ليلى", true},
      {"%1$s liked your post", "en", "Laila ليلى", true},  // mixed
      {"%1$s liked your post", "en", "דני", true},          // Hebrew is R, Arabic AL
      {"%1$s liked your post", "en", "12", false},          // digits only
      {"%1$s liked your post", "en", "١٢", false},          // Arabic-Indic digits are weak
      {"%1$s liked your post", "en", "", false},
      {"%1$s liked your post", "en", "(-) 3.5%!", false},   // neutral only
      {"%1$s liked your post", "en", "Zoë", false},
      {"أعجب %1$s بمنشورك", "ar", "ليلى", false},
      {"أعجب %1$s بمنشورك", "ar", "Laila", true},
      {"أعجب %1$s بمنشورك", "ar", "ليلى Laila", true},     // mixed
      {"أعجب %1$s بمنشورك", "ar", "12", false},
      {"أعجب %1$s بمنشورك", "ar", "", false},
      {"أعجب %1$s بمنشورك", "ar", "?!", false},
      {"%1$s: %2$s", "ar", "Laila", true},  // neutral text in an Arabic table
      {"%1$s: %2$s", "en", "Laila", false},
      {"%1$s liked your post", "en", "\xff\xfeLaila", false},  // invalid UTF-8 passed over
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.format + " <" + c.argument + ">");
    const HostTextDirection base =
        hostFirstStrongDirection(c.format).value_or(hostLanguageDirection(c.language));
    std::string out = "[";
    hostAppendIsolated(c.argument, base, out);
    EXPECT_EQ(out, c.wrapped ? std::string("[\u2068") + c.argument + "\u2069"
                             : std::string("[") + c.argument);
    EXPECT_EQ(hostNeedsIsolation(c.argument, base), c.wrapped);
  }
}

}  // namespace
