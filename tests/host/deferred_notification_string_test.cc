/*
 * Tests deferredNotificationString, which looks a key up in the installed resource bundle for the
 * current locale, formats the found text with the argument list, and uses the key itself as the
 * format when no table or no bundle holds it. A HostEnvironment member installs the bundle,
 * locale, time zone and call observer; RenderedBodyTest instead writes a bundle to a temporary
 * folder, installs it as the extension bundle and restores the user locale afterwards. Diagnostics
 * go to a callback each test collects, so reports can be counted per key and problem.
 */
#include "host/deferred_notification_string.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/base/json_reader.h"
#include "host/base/locale.h"
#include "host/resource_bundle.h"
#include "tests/support/host_environment.h"

namespace {

HostValue t(const char* s) { return HostValue::text(s); }
HostList args(std::vector<HostValue> values) { return HostList(std::move(values)); }


class DeferredNotificationStringTest : public ::testing::Test {
 protected:
  DeferredNotificationStringTest() {
    // Only photo has a German text, so a German lookup of onlyEnglish must fall through to the en
    // table.
    std::map<std::string, HostResourceBundle::Table> tables = {
        {"en", {{"photo", "%1$@ sent you %2$@"}, {"onlyEnglish", "English: %@"}}},
        {"de", {{"photo", "%2$@ von %1$@"}}},
    };
    // The positional %1$@ and %2$@ let the German text put the second argument first.
    environment_.setBundle(
        std::make_shared<HostResourceBundle>(HostDictionary(), std::move(tables)));
  }

  HostEnvironment environment_;
};

TEST_F(DeferredNotificationStringTest, ResolvesThroughTheBundleChain) {
  const struct {
    const char* locale;
    const char* key;
    const char* want;
  } kCases[] = {
      {"de-DE", "photo", "Foto von Ann"},
      {"ja", "photo", "Ann sent you Foto"},
      {"de", "onlyEnglish", "English: Ann"},
      {"de", "Unknown %@ key", "Unknown Ann key"},  // the key is the format
  };
  // de-DE reaches the de table, ja has no table and falls to en, and a key held nowhere is
  // formatted as itself.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.key);
    environment_.setLocale(c.locale);
    EXPECT_EQ(deferredNotificationString(c.key, args({t("Ann"), t("Foto")})), c.want);
  }
}

// The bundle's body limit applies, and each cut key is reported once,
// naming the table its text came from.
TEST_F(DeferredNotificationStringTest, BodiesAreCutAtTheBundleLimitAndReportedOncePerKey) {
  std::map<std::string, HostResourceBundle::Table> tables = {
      {"en", {{"photo", "%1$@ sent you %2$@"}, {"short", "Hi %@"}}},
      {"de", {{"photo", "%2$@ von %1$@"}}},
  };
  auto bundle = std::make_shared<HostResourceBundle>(HostDictionary(), std::move(tables));
  // The second field is the body limit in bytes; the table limit keeps its default.
  bundle->setLimits(HostBundleLimits{kHostDefaultMaxTableBytes, 10});
  std::vector<std::string> reports;
  bundle->setDiagnostics([&](const std::filesystem::path& file, std::string_view what) {
    reports.push_back(file.string() + ": " + std::string(what));
  });
  environment_.setBundle(bundle);
  environment_.setLocale("de");
  const HostList long_ = args({t("Annabelle"), t("Fotoalbum")});
  // Fotoalbum von Annabelle cut at 10 bytes leaves Fotoalbum and its space; the repeated call must
  // add no second report.
  EXPECT_EQ(deferredNotificationString("photo", long_), "Fotoalbum ");
  EXPECT_EQ(deferredNotificationString("photo", long_), "Fotoalbum ");
  EXPECT_EQ(deferredNotificationString("short", args({t("Ann")})), "Hi Ann");
  // Hi Ann is 6 bytes and passes; Hi Annabelle is 12 and is cut to 10, and its report names
  // en.json, where short was found.
  EXPECT_EQ(deferredNotificationString("short", args({t("Annabelle")})), "Hi Annabel");
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "strings/de.json: the text of \"photo\" gives a body longer than 10 bytes; cut there",
                         "strings/en.json: the text of \"short\" gives a body longer than 10 bytes; cut there"}));
}

TEST_F(DeferredNotificationStringTest, WithoutABundleTheKeyIsTheFormat) {
  environment_.setBundle(nullptr);
  // The key photo has no placeholder, so the argument is dropped.
  EXPECT_EQ(deferredNotificationString("photo", args({t("Ann")})), "photo");
  EXPECT_EQ(deferredNotificationString("Hi %@!", args({t("Ann")})), "Hi Ann!");
}

// A key that no table holds is its own format, and its typed arguments
// render as they would from a table's text: in the user's locale and zone,
// with a bundle and without; a bad one shows as the empty text and is
// reported once per key and problem, under the strings folder.
TEST_F(DeferredNotificationStringTest, AKeyUsedAsItsFormatRendersTypedArguments) {
  // A parse error or a value that is not an array gives an empty list.
  auto parsed = [](const char* json) {
    std::string error;
    const std::optional<HostValue> value = hostParseJson(json, error);
    return value && value->asList() ? *value->asList() : HostList();
  };
  // An en table with no entries, so every key below is used as its own format.
  auto bundle = std::make_shared<HostResourceBundle>(
      HostDictionary(), std::map<std::string, HostResourceBundle::Table>{{"en", {}}});
  std::vector<std::string> reports;
  bundle->setDiagnostics([&](const std::filesystem::path& file, std::string_view what) {
    reports.push_back(file.string() + ": " + std::string(what));
  });
  // The time argument 15:00Z renders at the zone's -6 hour offset as 9:00 AM, with a narrow
  // no-break space before AM.
  environment_.setLocale("en-US").setTimeZone("America/Mexico_City");
  const HostList typed = parsed(R"([{"amount": 50, "currency": "BRL"},
                                    {"time": "2023-07-17T15:00:00Z"}])");
  // The empty pointer uninstalls the bundle for the second pass, and the result must not change.
  for (const std::shared_ptr<HostResourceBundle>& installed : {bundle, {}}) {
    SCOPED_TRACE(installed ? "with a bundle" : "without a bundle");
    environment_.setBundle(installed);
    EXPECT_EQ(deferredNotificationString("Paid %@ at %@", typed), "Paid R$50.00 at 9:00\u202fAM");
  }
  environment_.setBundle(bundle);
  const HostList bad = parsed(R"([{"amount": 1, "currency": "XXQ"}])");
  // XXQ is no currency code, so the argument renders empty and the report is filed under the
  // strings folder rather than a table file.
  EXPECT_EQ(deferredNotificationString("Paid %@.", bad), "Paid .");
  EXPECT_EQ(deferredNotificationString("Paid %@.", bad), "Paid .");
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "strings: a body of \"Paid %@.\": argument 1 (amount): the currency is "
                         "not an ISO 4217 code ICU lists; shown as the empty text"}));
}

TEST_F(DeferredNotificationStringTest, ObserverSeesEveryCallAndIsPutBack) {
  {
    // Each recording environment takes over the observer and puts the previous one back when it is
    // destroyed.
    HostEnvironment inner;
    inner.recordDeferredCalls();
    deferredNotificationString("photo", args({t("Ann")}));
    {
      HostEnvironment nested;
      nested.recordDeferredCalls();
      deferredNotificationString("other", std::nullopt);
      ASSERT_EQ(nested.deferredCalls.size(), 1u);
      EXPECT_EQ(nested.deferredCalls[0].key, "other");
      EXPECT_EQ(nested.deferredCalls[0].arguments, std::nullopt);
    }
    // nested is gone, so this call reaches inner, which records photo and again but not other.
    deferredNotificationString("again", std::nullopt);  // the outer observer is back

    ASSERT_EQ(inner.deferredCalls.size(), 2u);
    EXPECT_EQ(inner.deferredCalls[0].key, "photo");
    EXPECT_EQ(inner.deferredCalls[0].arguments, args({t("Ann")}));
    EXPECT_EQ(inner.deferredCalls[1].key, "again");
  }
  // None is left installed.
  const HostDeferredStringObserver left = hostExchangeDeferredStringObserver(nullptr);
  // Exchanging in null returns what was installed; null shows no environment left its observer
  // behind.
  EXPECT_EQ(left, nullptr);
}

// A bundle on disk with plural entries, a broken translation and texts of
// both directions.
class RenderedBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern becomes the created folder's path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rendered_body_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    std::filesystem::create_directories(directory_ / "strings");
    // count gives the position of the counted argument; the other keys are plural categories, with
    // =0 matching zero exactly. The de entry lacks other and is treated as absent.
    write("strings/en.json", R"({
      "Likes": {"count": 2, "=0": "%1$s liked your post",
                "one": "%1$s and %2$s other liked your post",
                "other": "%1$s and %2$s others liked your post"},
      "Hello": "Hello %1$s"})");
    write("strings/ar.json", R"({
      "Likes": {"count": 2, "zero": "صفر %1$s %2$s", "one": "واحد %1$s %2$s",
                "two": "اثنان %1$s %2$s", "few": "قليل %1$s %2$s",
                "many": "كثير %1$s %2$s", "other": "آخر %1$s %2$s"},
      "Hello": "مرحبا %1$s %3$s"})");
    write("strings/de.json", R"({"Likes": {"count": 2, "one": "ohne other"}, "Hello": "Hallo %1$s"})");
  }
  void TearDown() override {
    HostResourceBundle::setExtensionBundle(nullptr);
    HostLocale::setUserLocale(previousLocale_);
    std::filesystem::remove_all(directory_);
  }
  void write(const char* name, const std::string& text) {
    std::ofstream(directory_ / name, std::ios::binary) << text;
  }
  // Info.json is written before open reads the folder; the bundle then becomes the extension
  // bundle that deferredNotificationString consults.
  void open(const std::string& info) {
    write("Info.json", info);
    std::string error;
    std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(directory_, error);
    ASSERT_TRUE(bundle) << error;
    bundle->setDiagnostics([this](const std::filesystem::path& file, std::string_view what) {
      diagnostics_ += file.string() + ": " + std::string(what) + "\n";
    });
    HostResourceBundle::setExtensionBundle(std::move(bundle));
  }
  // The plural category comes from the decimal form, while the shown text is what appears: shown 2
  // with decimal 1.5 picks other in English.
  static HostValue shown(const char* text, const char* decimal) {
    return HostValue::text(HostFormattedNumber{text, decimal});
  }

  std::filesystem::path directory_;
  std::string diagnostics_;  // what the bundle reported, one line each
  HostLocale previousLocale_ = HostLocale::userLocale();
};

TEST_F(RenderedBodyTest, PluralFormsIsolationAndTheChain) {
  open(R"({"DevelopmentLanguage": "en"})");
  // A name of the opposite direction to the text is wrapped in U+2068 and U+2069; decimal 1E+2 is
  // 100 and picks other in Arabic.
  const struct {
    const char* locale;
    const char* key;
    HostList arguments;
    const char* want;
  } kCases[] = {
      {"en", "Likes", args({t("Laila"), shown("0", "0")}), "Laila liked your post"},
      {"en", "Likes", args({t("Laila"), shown("1", "1")}), "Laila and 1 other liked your post"},
      {"en", "Likes", args({t("Laila"), shown("2", "1.5")}), "Laila and 2 others liked your post"},
      {"en", "Likes", args({t("Laila"), t("1")}), "Laila and 1 other liked your post"},
      {"en", "Likes", args({t("ليلى"), shown("5", "5")}),
       "\u2068ليلى\u2069 and 5 others liked your post"},
      {"ar", "Likes", args({t("ليلى"), shown("٠", "0")}), "صفر ليلى ٠"},
      {"ar", "Likes", args({t("ليلى"), shown("٢", "2")}), "اثنان ليلى ٢"},
      {"ar", "Likes", args({t("ليلى"), shown("١١", "11")}), "كثير ليلى ١١"},
      {"ar", "Likes", args({t("Laila"), shown("١٠٠", "1E+2")}), "آخر \u2068Laila\u2069 ١٠٠"},
      // A malformed plural entry is absent: the English entry, by English rules.
      {"de", "Likes", args({t("Laila"), shown("1", "1")}), "Laila and 1 other liked your post"},
      // The Arabic text takes a third argument: the English one is used.
      {"ar", "Hello", args({t("Laila"), t("x")}), "Hello Laila"},
      {"ar", "Hello", args({t("Laila"), t("x"), t("٣")}), "مرحبا \u2068Laila\u2069 ٣"},
  };
  // A second round shows that results hold and no fault is reported twice.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.locale) + " " + c.want);
      HostLocale::setUserLocale(*HostLocale::fromTag(c.locale));
      EXPECT_EQ(deferredNotificationString(c.key, c.arguments), c.want);
    }
  }
  // Each fault once, however many requests meet it.
  const std::string strings = (directory_ / "strings").string();
  // With two arguments the Arabic Hello, which takes three, is refused and the English text is
  // used.
  EXPECT_EQ(diagnostics_,
            strings + "/de.json: the plural entry \"Likes\": \"other\" is missing; left out\n" +
                strings + "/ar.json: the text of \"Hello\" does not fit its arguments; the text of " +
                strings + "/en.json is used\n");
  // The kit sees a plural entry as present, with its `other` text.
  HostLocale::setUserLocale(*HostLocale::fromTag("ar"));
  // The entry is present, so its other text comes back instead of the second argument.
  EXPECT_EQ(HostResourceBundle::extensionBundle()->lookUpString("Likes", "-"), "آخر %1$s %2$s");
}

TEST_F(RenderedBodyTest, IsolationCanBeTurnedOff) {
  // Info.json turns off the direction wrapping, so the Arabic name is inserted bare.
  open(R"({"DevelopmentLanguage": "en", "IsolateArguments": false})");
  HostLocale::setUserLocale(*HostLocale::fromTag("en"));
  EXPECT_EQ(deferredNotificationString("Hello", args({t("ليلى")})), "Hello ليلى");
  HostLocale::setUserLocale(*HostLocale::fromTag("ar"));
  EXPECT_EQ(deferredNotificationString("Likes", args({t("Laila"), shown("٣", "3")})),
            "قليل Laila ٣");
}

}  // namespace
