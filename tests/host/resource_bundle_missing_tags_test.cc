// Requests may name any locale, so a bundle must not remember every tag that
// has no string table: it keeps a bounded number and looks again for the
// others. Seen from outside, a table that appears after its tag was asked
// for is found once enough other tags have been asked for.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/locale.h"
#include "host/resource_bundle.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(ResourceBundleMissingTagsTest, TagsWithoutATableAreNotAllKept) {
  std::string pattern = (fs::temp_directory_path() / "missing_tags_test.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path directory = pattern;
  fs::create_directories(directory / "strings");
  writeFile(directory / "Info.json", R"({"DevelopmentLanguage": "en"})");
  writeFile(directory / "strings" / "en.json", R"({"Greeting": "Hello"})");
  const HostLocale previous = HostLocale::userLocale();

  std::string error;
  const auto bundle = HostResourceBundle::open(directory, error);
  ASSERT_TRUE(bundle) << error;
  HostLocale::setUserLocale(*HostLocale::fromTag("fy"));
  EXPECT_EQ(bundle->formatText("Greeting"), "Hello");  // no fy table yet

  writeFile(directory / "strings" / "fy.json", R"({"Greeting": "Hallo"})");
  for (int i = 0; i < 1000; ++i) {
    HostLocale::setUserLocale(*HostLocale::fromTag("en-x-t" + std::to_string(i)));
    EXPECT_EQ(bundle->formatText("Greeting"), "Hello");
  }
  HostLocale::setUserLocale(*HostLocale::fromTag("fy"));
  EXPECT_EQ(bundle->formatText("Greeting"), "Hallo");

  HostLocale::setUserLocale(previous);
  fs::remove_all(directory);
}

}  // namespace
