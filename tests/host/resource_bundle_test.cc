#include "host/resource_bundle.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/base/json_reader.h"
#include "host/base/locale.h"
#include "tests/support/host_environment.h"

namespace fs = std::filesystem;

namespace {

const std::string kBundles = ZVK_TEST_FIXTURES "/bundle";

// The valid tables of the "app" fixture bundle, for the in-memory twin.
std::map<std::string, HostResourceBundle::Table> appTables() {
  return {
      {"en",
       {{"greeting", "Hello"},
        {"farewell", "Goodbye"},
        {"onlyEnglish", "English only"},
        {"photo", "%1$@ sent you %2$@"}}},
      {"de", {{"greeting", "Hallo"}, {"farewell", "Tschüss"}, {"photo", "%2$@ von %1$@"}}},
      {"pt", {{"greeting", "Olá"}, {"farewell", "Tchau"}}},
      {"pt-br", {{"greeting", "Oi"}}},  // keys are canonicalized
  };
}

class ResourceBundleTest : public ::testing::Test {
 protected:
  void setLocale(const char* tag) { environment_.setLocale(tag); }

  static std::shared_ptr<HostResourceBundle> openFixture(const std::string& name) {
    std::string error;
    std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(kBundles + "/" + name, error);
    EXPECT_NE(bundle, nullptr) << error;
    return bundle;
  }

 private:
  HostEnvironment environment_;
};

TEST_F(ResourceBundleTest, LookupChain) {
  const struct {
    const char* locale;
    const char* key;
    std::optional<std::string> want;  // none: the default comes back
  } kCases[] = {
      {"de", "greeting", "Hallo"},                // the exact tag
      {"de-AT", "greeting", "Hallo"},             // its language alone
      {"pt-BR", "greeting", "Oi"},                // exact before language
      {"pt-PT", "farewell", "Tchau"},
      {"ja", "greeting", "Hello"},                // the development language
      {"en-GB", "farewell", "Goodbye"},
      {"und", "greeting", "Hello"},               // no particular language
      {"und-DE", "greeting", "Hello"},
      {"root", "farewell", "Goodbye"},
      {"de-AT", "onlyEnglish", "English only"},   // missing key: development table
      {"pt-BR", "farewell", "Goodbye"},           // ... not the language's table
      {"de", "missing", std::nullopt},
      {"ja", "missing", std::nullopt},
  };
  const std::shared_ptr<HostResourceBundle> bundles[] = {
      openFixture("app"),
      std::make_shared<HostResourceBundle>(HostDictionary(), appTables()),
  };
  const std::string_view fallback = "DEFAULT";
  for (const auto& bundle : bundles) {
    ASSERT_NE(bundle, nullptr);
    // One bundle for all rows: the cached chain must follow locale changes.
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.locale) + " " + c.key);
      setLocale(c.locale);
      const std::string_view text = bundle->lookUpString(c.key, fallback);
      const std::optional<std::string_view> format = bundle->formatText(c.key);
      if (c.want) {
        EXPECT_EQ(text, *c.want);
        EXPECT_EQ(format, *c.want);
      } else {
        EXPECT_EQ(text.data(), fallback.data());  // the default itself
        EXPECT_EQ(text.size(), fallback.size());
        EXPECT_EQ(format, std::nullopt);
      }
    }
  }
}

// A bundle remembers the keys looked up lately, and what each of its tables
// gave for them, in slots that many keys share: many keys in turn, across
// locale changes, must each keep their own text, the chain's fallback and
// their misses.
TEST_F(ResourceBundleTest, ManyKeysInTurnAcrossLocalesKeepTheirOwnTexts) {
  constexpr int kKeys = 300;
  std::map<std::string, HostResourceBundle::Table> tables;
  for (int i = 0; i < kKeys; ++i) {
    const std::string key = "Key" + std::to_string(i) + (i % 2 ? "WithALongerNameThanAWord" : "");
    tables["en"][key] = "en " + std::to_string(i);
    if (i % 3 != 0) tables["de"][key] = "de " + std::to_string(i);  // else en's
  }
  const auto bundle = std::make_shared<HostResourceBundle>(HostDictionary(), std::move(tables));
  for (int round = 0; round < 3; ++round) {
    for (const char* locale : {"de", "en", "de-AT", "ja"}) {
      setLocale(locale);
      const bool german = std::string_view(locale).starts_with("de");
      for (int n = 0; n < kKeys + 1; ++n) {
        const int i = (n * (2 * round + 1)) % (kKeys + 1);  // kKeys itself: no such key
        const std::string key =
            "Key" + std::to_string(i) + (i % 2 ? "WithALongerNameThanAWord" : "");
        SCOPED_TRACE(std::string(locale) + " " + key);
        std::optional<std::string> want;
        if (i < kKeys) want = (german && i % 3 != 0 ? "de " : "en ") + std::to_string(i);
        EXPECT_EQ(bundle->formatText(key), want);
        EXPECT_EQ(bundle->renderFormat(key, std::nullopt), want);
      }
    }
  }
}

TEST_F(ResourceBundleTest, DevelopmentLanguageComesFromInfo) {
  HostDictionaryBuilder info;
  info.set(std::string(kHostDevelopmentLanguageKey), HostValue::text("de"));
  HostResourceBundle german(std::move(info).build(), appTables());
  setLocale("ja");
  EXPECT_EQ(german.lookUpString("farewell", ""), "Tschüss");
  setLocale("pt-BR");
  EXPECT_EQ(german.lookUpString("farewell", ""), "Tschüss");
  EXPECT_EQ(german.lookUpString("onlyEnglish", "none"), "none");
}

TEST_F(ResourceBundleTest, InfoValues) {
  const std::shared_ptr<HostResourceBundle> bundle = openFixture("app");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->infoValue(kHostShortVersionStringKey), HostValue::text("1.4.0"));
  EXPECT_EQ(bundle->infoValue(kHostPrincipalClassKey), HostValue::text("Fixture.Extension"));
  EXPECT_EQ(bundle->infoValue("NoSuchKey"), std::nullopt);
}

TEST_F(ResourceBundleTest, MalformedTableIsReportedOnceAndEmpty) {
  const struct {
    const char* locale;
    const char* file;
    const char* complaint;
  } kCases[] = {
      {"fr", "fr.json", "not valid JSON ("},
      {"it", "it.json", "not a JSON object"},
      {"es", "es.json", "the value of \"count\" is not a text"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    const std::shared_ptr<HostResourceBundle> bundle = openFixture("app");
    ASSERT_NE(bundle, nullptr);
    std::vector<std::string> reports;
    bundle->setDiagnostics([&](const fs::path& file, std::string_view what) {
      reports.push_back(file.string() + ": " + std::string(what));
    });
    setLocale("de");
    EXPECT_EQ(bundle->lookUpString("greeting", ""), "Hallo");
    EXPECT_TRUE(reports.empty());  // tables load on first use only

    setLocale(c.locale);
    // Empty, not partly read: every key comes from the development table.
    EXPECT_EQ(bundle->lookUpString("greeting", ""), "Hello");
    setLocale("en");
    EXPECT_EQ(bundle->lookUpString("greeting", ""), "Hello");
    setLocale(c.locale);
    EXPECT_EQ(bundle->formatText("farewell"), "Goodbye");
    ASSERT_EQ(reports.size(), 1u);
    const std::string want = kBundles + "/app/strings/" + c.file + ": " + c.complaint;
    EXPECT_EQ(reports[0].substr(0, want.size()), want);  // a detail may follow
  }
}

TEST_F(ResourceBundleTest, OpenFailuresNameTheFile) {
  const struct {
    const char* directory;
    std::string want;
  } kCases[] = {
      {"absent", kBundles + "/absent: no such bundle directory"},
      {"app/Info.json", kBundles + "/app/Info.json: no such bundle directory"},
      {"no_info", kBundles + "/no_info/Info.json: missing"},
      {"info_not_json", kBundles + "/info_not_json/Info.json: not valid JSON"},
      {"info_not_object", kBundles + "/info_not_object/Info.json: not a JSON object"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.directory);
    std::string error;
    EXPECT_EQ(HostResourceBundle::open(kBundles + "/" + c.directory, error), nullptr);
    EXPECT_EQ(error.substr(0, c.want.size()), c.want);  // a detail may follow
  }
}

TEST_F(ResourceBundleTest, ExtensionBundleIsProcessWide) {
  EXPECT_EQ(HostResourceBundle::extensionBundle(), nullptr);
  auto bundle = std::make_shared<HostResourceBundle>(HostDictionary(), appTables());
  HostResourceBundle::setExtensionBundle(bundle);
  EXPECT_EQ(HostResourceBundle::extensionBundle(), bundle);
  HostResourceBundle::setExtensionBundle(nullptr);
  EXPECT_EQ(HostResourceBundle::extensionBundle(), nullptr);
}

void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Requests may name any locale, so a bundle must not remember every tag that
// has no string table: it keeps a bounded number and looks again for the
// others. Seen from outside, a table that appears after its tag was asked
// for is found once enough other tags have been asked for.
TEST(ResourceBundleMissingTagsTest, TagsWithoutATableAreNotAllKept) {
  std::string pattern = (fs::temp_directory_path() / "missing_tags_test.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  fs::create_directories(directory / "strings");
  writeFile(directory / "Info.json", R"({"DevelopmentLanguage": "en"})");
  writeFile(directory / "strings" / "en.json", R"({"Greeting": "Hello"})");
  HostEnvironment environment;

  std::string error;
  const auto bundle = HostResourceBundle::open(directory, error);
  ASSERT_TRUE(bundle) << error;
  environment.setLocale("fy");
  EXPECT_EQ(bundle->formatText("Greeting"), "Hello");  // no fy table yet

  writeFile(directory / "strings" / "fy.json", R"({"Greeting": "Hallo"})");
  // More tags without a table than a catalog remembers (a thousand and some).
  for (int i = 0; i < 2000; ++i) {
    environment.setLocale("en-x-t" + std::to_string(i));
    EXPECT_EQ(bundle->formatText("Greeting"), "Hello");
  }
  environment.setLocale("fy");
  EXPECT_EQ(bundle->formatText("Greeting"), "Hallo");

  fs::remove_all(directory);
}

}  // namespace

// Files that are no tables to read: each is reported once when its locale
// is first used, without waiting on it, and counts as empty.
TEST(ResourceBundleFilesTest, TablesThatAreNoRegularFilesOrTooLargeAreReportedOnceAndEmpty) {
  std::string pattern = (fs::temp_directory_path() / "bundle_files_test.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  fs::create_directories(directory / "strings" / "it.json");
  writeFile(directory / "Info.json", R"({"DevelopmentLanguage": "en"})");
  writeFile(directory / "strings" / "en.json", R"({"Greeting": "Hello"})");
  writeFile(directory / "strings" / "es.json", R"({"Greeting": ")" + std::string(100, 'x') + "\"}");
  ASSERT_EQ(mkfifo((directory / "strings" / "fr.json").c_str(), 0600), 0);
  HostEnvironment environment;

  std::string error;
  const auto bundle = HostResourceBundle::open(directory, error);
  ASSERT_TRUE(bundle) << error;
  bundle->setLimits(HostBundleLimits{64, kHostDefaultMaxBodyBytes});
  std::vector<std::string> reports;
  bundle->setDiagnostics([&](const fs::path& file, std::string_view what) {
    reports.push_back(file.filename().string() + ": " + std::string(what));
  });
  for (int round = 0; round < 2; ++round) {
    for (const char* locale : {"fr", "it", "es"}) {
      SCOPED_TRACE(locale);
      environment.setLocale(locale);
      EXPECT_EQ(bundle->lookUpString("Greeting", ""), "Hello");
    }
  }
  EXPECT_EQ(reports, (std::vector<std::string>{"fr.json: not a regular file; treated as empty",
                                               "it.json: not a regular file; treated as empty",
                                               "es.json: larger than 64 bytes; treated as empty"}));

  // A strings folder that is not one: reported once, and no table is read.
  fs::remove_all(directory / "strings");
  writeFile(directory / "strings", "{}");
  const auto broken = HostResourceBundle::open(directory, error);
  ASSERT_TRUE(broken) << error;
  reports.clear();
  broken->setDiagnostics([&](const fs::path& file, std::string_view what) {
    reports.push_back(file.filename().string() + ": " + std::string(what));
  });
  for (const char* locale : {"en", "fr"}) {
    environment.setLocale(locale);
    EXPECT_EQ(broken->lookUpString("Greeting", "none"), "none");
  }
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "strings: not a folder; every string table treated as empty"}));
  fs::remove_all(directory);
}

namespace {

// A bad typed argument shows as the empty text and is reported once per
// table, key and problem; times show in the user's time zone.
TEST(ResourceBundleTypedArgumentsTest, RenderedInTheUsersZoneAndReportedOnce) {
  HostEnvironment environment;
  environment.setLocale("en-US").setTimeZone("America/Mexico_City");
  HostResourceBundle bundle(HostDictionary(), {{"en", {{"paid", "%1$@ paid at %2$@"}}}});
  std::vector<std::string> reports;
  bundle.setDiagnostics([&](const fs::path& file, std::string_view what) {
    reports.push_back(file.string() + ": " + std::string(what));
  });
  auto arguments = [](const char* json) {
    std::string error;
    const std::optional<HostValue> value = hostParseJson(json, error);
    return value && value->asList() ? *value->asList() : HostList();
  };
  EXPECT_EQ(bundle.renderFormat("paid", arguments(R"(["Ann", {"time": "2023-07-17T15:00:00Z"}])")),
            "Ann paid at 9:00\u202fAM");
  EXPECT_TRUE(reports.empty());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(bundle.renderFormat("paid", arguments(R"([{"amount": 1, "currency": "XXQ"}, {}])")),
              " paid at ");
  }
  EXPECT_EQ(bundle.renderFormat("paid", arguments(R"([{"amount": 2, "currency": "XYQ"}, "x"])")),
            " paid at x");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0],
            "strings/en.json: a body of \"paid\": argument 1 (amount): the currency is not an "
            "ISO 4217 code ICU lists; shown as the empty text");
  EXPECT_EQ(reports[1],
            "strings/en.json: a body of \"paid\": argument 2 (object): an object without a kind "
            "member; shown as the empty text");
}

}  // namespace

namespace {

HostList listOf(const char* json) {
  std::string error;
  const std::optional<HostValue> value = hostParseJson(json, error);
  return value && value->asList() ? *value->asList() : HostList();
}

// A pseudo-locale renders the development language's texts rewritten, its
// arguments intact, while lookups (and so the kit's supported-key test)
// see the tables as they are; the render observer tells which table
// supplied each body.
TEST(ResourceBundlePseudoLocaleTest, RendersTheDevelopmentTextsRewritten) {
  HostEnvironment environment;
  std::map<std::string, HostResourceBundle::Table> tables = appTables();
  tables["ar"] = {{"photo", "أرسل %1$@ إليك %2$@"}};
  HostResourceBundle bundle(HostDictionary(), std::move(tables));
  std::vector<std::string> seen;
  bundle.setRenderObserver([&](const HostBundleRenderReport& report) {
    seen.push_back(std::string(report.key) + " " + report.table + (report.pseudo ? " pseudo" : ""));
  });
  const struct {
    const char* locale;
    const char* body;
    const char* seen;
  } kCases[] = {
      {"en-XA", "[Ana šéñţ ýöû Bob one two]", "photo strings/en.json pseudo"},
      {"ar-XB",
       "\u2068Ana\u2069 \u200F\u202Esent\u202C\u200F \u200F\u202Eyou\u202C\u200F \u2068Bob\u2069",
       "photo strings/en.json pseudo"},
      {"de", "Bob von Ana", "photo strings/de.json"},
      {"ar-EG", "أرسل \u2068Ana\u2069 إليك \u2068Bob\u2069", "photo strings/ar.json"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    environment.setLocale(c.locale);
    seen.clear();
    EXPECT_EQ(bundle.lookUpString("photo", "-"),
              std::string_view(c.locale).starts_with("de")   ? "%2$@ von %1$@"
              : std::string_view(c.locale).starts_with("ar-E") ? "أرسل %1$@ إليك %2$@"
                                                              : "%1$@ sent you %2$@");
    EXPECT_EQ(bundle.renderFormat("photo", listOf(R"(["Ana", "Bob"])")), c.body);
    EXPECT_EQ(seen, std::vector<std::string>{c.seen});
  }
  // A key only the development table lacks stays missing for a pseudo-locale.
  environment.setLocale("en-XA");
  EXPECT_EQ(bundle.lookUpString("onlyGerman", "-"), "-");
  EXPECT_EQ(bundle.renderFormat("onlyGerman", std::nullopt), std::nullopt);
}

}  // namespace
