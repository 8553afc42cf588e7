/*
 * Tests the pseudo locales: which tags select the accented or the bidi pseudo locale, how printf
 * texts and ICU message patterns are rewritten, and how a notification body is framed. Each
 * rewrite is checked twice. It must equal the expected text exactly, and a re-scan or re-parse of
 * the result must show it takes the same arguments as the original.
 */
#include "host/strings/pseudo_locale.h"

#include <gtest/gtest.h>

#include <string>

#include "host/base/locale.h"
#include "host/strings/icu_text.h"
#include "host/strings/printf_text.h"

namespace {

constexpr HostPseudoLocale kAccented = HostPseudoLocale::accented;
constexpr HostPseudoLocale kBidi = HostPseudoLocale::bidi;

// One word of a right-to-left pseudo text.
std::string rtl(const std::string& word) { return "\u200F\u202E" + word + "\u202C\u200F"; }

// Language and region must both match: accented needs en with XA and bidi needs ar with XB, so
// en-XB and de-XA select nothing.
TEST(PseudoLocaleTest, NamedByLanguageAndRegion) {
  const struct {
    const char* tag;
    std::optional<HostPseudoLocale> want;
  } kCases[] = {{"en-XA", kAccented}, {"ar-XB", kBidi},      {"en", std::nullopt},
                {"en-US", std::nullopt}, {"ar-EG", std::nullopt}, {"en-XB", std::nullopt},
                {"de-XA", std::nullopt}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(hostPseudoLocaleOf(*HostLocale::fromTag(c.tag)), c.want);
  }
}

// Only literal text changes: every directive stays as written, so the
// rewritten text takes the same arguments.
TEST(PseudoLocaleTest, PrintfTextKeepsItsDirectives) {
  const struct {
    const char* text;
    HostPseudoLocale pseudo;
    std::string want;
  } kCases[] = {
      {"New message from %1$s", kAccented, "Ñéŵ ɱéššåğé ƒŕöɱ %1$s"},
      {"%@ and %@", kAccented, "%@ åñð %@"},
      {"100%% of %2$s, %d left", kAccented, "100%% öƒ %2$s, %d ļéƒţ"},
      {"%5s at 50%", kAccented, "%5š åţ 50%"},  // a '%' that starts nothing stays literal
      {"New from %1$s!", kBidi, rtl("New") + " " + rtl("from") + " %1$s" + rtl("!")},
      {"100%% done", kBidi, rtl("100%%") + " " + rtl("done")},
  };
  // In the accented cases the "s" of "%5s" becomes "š" because that '%' starts no directive. In
  // the bidi cases each word is wrapped on its own while spaces and directives stay outside, and
  // "100%%" is wrapped as one word.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string rewritten = hostPseudoPrintfText(c.text, c.pseudo);
    EXPECT_EQ(rewritten, c.want);
    // Three fields of the summary are compared: the highest position, whether an argument is
    // dropped, and whether a lone percent is present.
    const HostFormatSummary before = hostScanFormat(c.text);
    const HostFormatSummary after = hostScanFormat(rewritten);
    EXPECT_EQ(after.highestPosition, before.highestPosition);
    EXPECT_EQ(after.dropsArgument, before.dropsArgument);
    EXPECT_EQ(after.lonePercent, before.lonePercent);
  }
}

// ICU syntax, case names, `#` and quoting stay as written; the rewritten
// pattern parses and uses the same arguments the same way.
TEST(PseudoLocaleTest, IcuPatternKeepsItsSyntax) {
  const struct {
    const char* pattern;
    HostPseudoLocale pseudo;
    std::string want;
  } kCases[] = {
      {"{0, plural, one {# photo} other {# photos}} from {1}", kAccented,
       "{0, plural, one {# þĥöţö} other {# þĥöţöš}} ƒŕöɱ {1}"},
      {"{0, select, female {her {1}} other {their {1}}}", kAccented,
       "{0, select, female {ĥéŕ {1}} other {ţĥéîŕ {1}}}"},
      {"It''s '{name}' for {0, number, ::percent}", kAccented,
       "Îţ''š '{ñåɱé}' ƒöŕ {0, number, ::percent}"},
      {"It''s {0}", kBidi, rtl("It''s") + " {0}"},
      {"{0, selectordinal, one {#st} other {#th}} go", kBidi,
       "{0, selectordinal, one {#" + rtl("st") + "} other {#" + rtl("th") + "}} " + rtl("go")},
      {"{0, plural, one {x}", kAccented, "{0, plural, one {x}"},  // refused: as it is
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    // Quoted text such as '{name}' is literal in ICU syntax, so it is accented, while the
    // ::percent skeleton, case keywords and '#' are left alone. The unbalanced last pattern comes
    // back unchanged.
    const std::string rewritten = hostPseudoIcuText(c.pattern, c.pseudo);
    EXPECT_EQ(rewritten, c.want);
    const auto before = HostIcuText::parse(c.pattern, HostTextDirection::leftToRight);
    const auto after = HostIcuText::parse(rewritten, HostTextDirection::leftToRight);
    // Either both patterns parse or neither does; in the refused case both are null and the
    // comparison of uses is skipped.
    ASSERT_EQ(before == nullptr, after == nullptr);
    if (!before) continue;
    ASSERT_EQ(after->uses().size(), before->uses().size());
    // Each use pairs an argument with whether it is used as a number, and both parts must match in
    // the same order.
    for (std::size_t i = 0; i < before->uses().size(); ++i) {
      EXPECT_EQ(after->uses()[i].first, before->uses()[i].first);
      EXPECT_EQ(after->uses()[i].second.asNumber, before->uses()[i].second.asNumber);
    }
  }
}

// The accented frame adds brackets and English filler. "New message from Ana" has 20 characters
// and gains " one two", 8 more, which is the 40 percent; "Hi" gains " one", and the empty body
// gets only its brackets. The bidi pseudo locale leaves the body untouched.
TEST(PseudoLocaleTest, AccentedBodiesAreBracketedAndAbout40PercentLonger) {
  const struct {
    const char* body;
    const char* want;
  } kCases[] = {{"New message from Ana", "[New message from Ana one two]"},
                {"", "[]"},
                {"Hi", "[Hi one]"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    std::string body = c.body;
    hostPseudoFrameBody(body, kAccented);
    EXPECT_EQ(body, c.want);
    std::string bidi = c.body;
    hostPseudoFrameBody(bidi, kBidi);
    EXPECT_EQ(bidi, c.body);
  }
}

}  // namespace
