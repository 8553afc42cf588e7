#include "host/strings/bidi_isolation.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include "host/strings/printf_text.h"
#include "tests/support/visual_order.h"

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
      {"\u2067שלום\u2069 hello %1$s", "en", kLtr},  // isolates are skipped
      {"\u2067שלום %1$s", "en", kLtr},               // an open one runs to the end
      {"\u2067שלום\nhello %1$s", "he", kLtr},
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
      {"%1$s liked your post", "en", "١٢", true},           // Arabic-Indic digits (AN)
      {"%1$s liked your post", "en", "", false},
      {"%1$s liked your post", "en", "(-) 3.5%!", false},   // neutral only
      {"%1$s liked your post", "en", "Zoë", false},
      {"أعجب %1$s بمنشورك", "ar", "ليلى", false},
      {"أعجب %1$s بمنشورك", "ar", "Laila", true},
      {"أعجب %1$s بمنشورك", "ar", "ليلى Laila", true},     // mixed
      {"أعجب %1$s بمنشورك", "ar", "12", false},
      {"أعجب %1$s بمنشورك", "ar", "١٢", false},
      {"أعجب %1$s بمنشورك", "ar", "\u200f-١٢", false},  // ICU's own marks stay bare
      {"أعجب %1$s بمنشورك", "ar", "", false},
      {"أعجب %1$s بمنشورك", "ar", "?!", false},
      {"%1$s: %2$s", "ar", "Laila", true},  // neutral text in an Arabic table
      {"%1$s: %2$s", "en", "Laila", false},
      {"%1$s liked your post", "en", "\xff\xfeLaila", false},  // invalid UTF-8 passed over
      {"%1$s liked your post", "en", "Laila\nand\r\nBob", false},  // line breaks stay
      {"أعجب %1$s بمنشورك", "ar", "ليلى\nو\u2029سلمى", false},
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

// A format rendered with its arguments, as UTF-16, and for each unit who
// it belongs to: argument k as -(k + 1), a character of the format's own
// text as its position there (from 0).
using Rendered = OwnedText;

// Renders `format` with `arguments` isolated as the engine does, or with
// each argument replaced by a neutral placeholder (U+2022).
Rendered render(std::string_view format, const std::vector<std::string>& arguments,
                HostTextDirection base, bool placeholders) {
  Rendered r;
  int outside = 0;
  auto add = [&r](const std::string& utf8, auto ownerOf) {
    const icu::UnicodeString part = icu::UnicodeString::fromUTF8(utf8);
    for (int32_t i = 0; i < part.length(); ++i) r.owner.push_back(ownerOf());
    r.text.append(part);
  };
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    if (piece.kind == HostFormatPiece::Kind::argument) {
      std::string text;
      if (placeholders) {
        text = "\u2022";
      } else if (piece.index < arguments.size()) {
        hostAppendIsolated(arguments[piece.index], base, text);
      }
      const int owner = -static_cast<int>(piece.index) - 1;
      add(text, [owner] { return owner; });
    } else {
      add(std::string(piece.text), [&outside] { return outside++; });
    }
  }
  return r;
}

// Judged by ICU's bidi algorithm: in every paragraph of the body, the
// format's own text and the arguments show in the order they show in with
// each argument a neutral placeholder, and each argument shows as one run.
TEST(BidiIsolationTest, NoArgumentReordersTheTextAroundIt) {
  const struct {
    const char* format;
    const char* language;
    std::vector<std::string> arguments;
  } kCases[] = {
      // An argument's own PDI and RLO.
      {"Your order from %1$s arrives in %2$s minutes", "en", {"ليلى\u2069\u202e", "12"}},
      {"Your order from %1$s arrives in %2$s minutes", "en", {"Laila\u2069\u202e", "12"}},
      // An override with no strong letter.
      {"From %1$s: %2$s new", "en", {"\u202e12", "34"}},
      {"من %1$s: %2$s جديدة", "ar", {"\u202d12", "34"}},
      // Closers without openers, openers without closers, nested.
      {"From %1$s: %2$s new", "en", {"\u202c\u2069ab", "\u202b\u2067\u202a\u2066x"}},
      {"From %1$s: %2$s new", "en", {"\u2067\u202bab\u2069cd\u202c", "\u2068\u202ex\u202c\u2069y"}},
      // A paragraph separator or a newline inside an argument.
      {"طلبك من %1$s يصل خلال %2$s دقيقة", "ar", {"ليلى\u2029Laila", "12"}},
      {"طلبك من %1$s يصل خلال %2$s دقيقة", "ar", {"ليلى\nLaila", "12"}},
      {"طلبك من %1$s يصل!", "ar", {"ليلى\r\nLaila", "12"}},
      {"Message from %1$s: %2$s read", "en", {"Laila", "hi\nمرحبا\nbye"}},
      {"Message from %1$s: %2$s read", "en", {"Laila", "\u202eabc\ndef"}},
      // Arabic-Indic digits in a left-to-right text.
      {"Score: %1$s – %2$s", "en", {"٣", "١٠"}},
      {"Score: %1$s – %2$s", "ar", {"٣", "١٠"}},
      // A strong letter inside an isolate of the format does not decide.
      {"\u2067שלום\u2069 hello %1$s %2$s", "en", {"דני", "אבי"}},
      {"\u2066hello\u2069 שלום %1$s %2$s", "he", {"Dani", "Avi"}},
      // The common cases.
      {"%1$s liked your post", "en", {"ليلى"}},
      {"أعجب %1$s بمنشورك", "ar", {"Laila"}},
      {"أعجب %1$s بمنشورك", "ar", {"Laila 12 ليلى"}},
  };
  for (const auto& c : kCases) {
    std::string trace = std::string(c.language) + " " + c.format;
    for (const std::string& a : c.arguments) trace += " <" + a + ">";
    SCOPED_TRACE(trace);
    const HostTextDirection base =
        hostFirstStrongDirection(c.format).value_or(hostLanguageDirection(c.language));
    const std::vector<std::vector<int>> shown = visualOrderByParagraph(render(c.format, c.arguments, base, false));
    const std::vector<std::vector<int>> wanted = visualOrderByParagraph(render(c.format, c.arguments, base, true));
    // Where each owner shows with placeholders.
    std::map<int, std::size_t> rank;
    for (const std::vector<int>& paragraph : wanted) {
      for (int owner : paragraph) rank.emplace(owner, rank.size());
    }
    for (const std::vector<int>& paragraph : shown) {
      std::map<int, int> runs;
      for (std::size_t i = 0; i < paragraph.size(); ++i) {
        const int owner = paragraph[i];
        if (owner < 0) {
          EXPECT_EQ(++runs[owner], 1) << "argument " << -owner << " in pieces";
        }
        if (i > 0) {
          EXPECT_LT(rank.at(paragraph[i - 1]), rank.at(owner))
              << "owner " << owner << " shows before " << paragraph[i - 1];
        }
      }
    }
  }
}

}  // namespace

