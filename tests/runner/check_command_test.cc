#include "runner/check_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/json_reader.h"
#include "kit/notification_localization.h"
#include "runner/bundle_check.h"
#include "runner/runner.h"
#include "tests/support/host_environment.h"
#include "tests/support/program_run.h"

namespace {

const std::string kFixtures = ZVK_TEST_FIXTURES "/check";

struct CheckRun {
  int status;
  std::vector<std::string> lines;
  std::string error;

  // The lines that are findings: "<file>: [<key>: ]<level>: <sentence>".
  std::vector<std::string> findings() const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.find(": error: ") != std::string::npos ||
          line.find(": warning: ") != std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  }
};

CheckRun check(const std::string& bundle, std::vector<std::string> options = {}) {
  std::vector<std::string> arguments = {"--bundle", bundle, "check"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const ProgramRun ran = runProgram(std::move(arguments));
  return {ran.status, ran.outputLines(), ran.error};
}

TEST(CheckCommandTest, EachFaultGivesItsLine) {
  const struct {
    const char* fault;
    const char* bundle;
    const char* line;
  } kCases[] = {
      {"Info.json without a version", "bad_info",
       "Info.json: ShortVersionString: error: missing"},
      {"Info.json's class not a text", "bad_info",
       "Info.json: PrincipalClass: error: not a text, or empty"},
      {"no table for the development language", "bad_info",
       "strings/es.json: error: no table for the development language \"es\", which every other "
       "table falls back to"},
      {"not valid JSON", "faults",
       "strings/ja.json: error: not valid JSON (The JSON document has an improper structure: "
       "missing or superfluous commas, braces, missing keys, etc.)"},
      {"not a flat object", "faults",
       "strings/pt.json: Greeting: error: the value is neither a text nor a plural entry, so the "
       "whole table is treated as empty"},
      {"argument the development text does not take", "faults",
       "strings/de.json: Greeting: error: the text takes argument 2, which the text of "
       "strings/en.json does not take"},
      {"mixed placeholders", "faults",
       "strings/en.json: Mixed: error: the text mixes %s and %N$s placeholders; use one kind"},
      {"dropped conversion", "faults",
       "strings/en.json: Items: error: the text uses %d, which the renderer drops together with "
       "its argument; use %s or %N$s"},
      {"width, a lone %", "faults",
       "strings/en.json: Discount: error: the text has a '%' that starts no placeholder "
       "(\"%5s\"); write %% for a percent sign"},
      {"malformed plural entry", "faults",
       "strings/en.json: Broken: error: malformed plural entry: \"other\" is missing; the key is "
       "left out"},
      {"the sentinel, with a Kelvin sign", "faults",
       "strings/en.json: Sentinel: error: the text is canonically equivalent to the lookups' "
       "default \"ZVKNotificationLocalizationUnrecognizedFormatStringKey\", so the key counts as "
       "unsupported in every language"},
      {"fewer arguments", "faults",
       "strings/de.json: Meeting: warning: takes fewer arguments than the text of strings/en.json "
       "(not argument 2)"},
      {"a category the language never uses", "faults",
       "strings/de.json: Likes: warning: the plural entry has a \"few\" form, which de never uses"},
      {"a category the language uses, missing", "faults",
       "strings/fr.json: Likes: warning: the plural entry has no \"many\" form, which fr uses; "
       "such numbers get the \"other\" form"},
      {"a key the development table lacks", "faults",
       "strings/de.json: OnlyHere: warning: not in the development language's table "
       "(strings/en.json), so other languages do not know the key"},
      {"a file name that is no language tag", "faults",
       "strings/de_DE.json: warning: the file name is not a well-formed language tag, so no "
       "locale chooses this table"},
      {"a file name that is not canonical", "faults",
       "strings/pt-br.json: warning: the file name is not the canonical language tag; the bundle "
       "looks for strings/pt-BR.json"},
  };
  for (const char* bundle : {"faults", "bad_info"}) {
    SCOPED_TRACE(bundle);
    const CheckRun run = check(kFixtures + "/" + bundle + ".bundle");
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> expected;
    for (const auto& c : kCases) {
      if (std::string(c.bundle) == bundle) expected.push_back(c.line);
    }
    for (const auto& c : kCases) {
      if (std::string(c.bundle) != bundle) continue;
      SCOPED_TRACE(c.fault);
      const std::vector<std::string> findings = run.findings();
      EXPECT_NE(std::find(findings.begin(), findings.end(), c.line), findings.end());
    }
    // Nothing else is found.
    EXPECT_EQ(run.findings().size(), expected.size());
  }
}

TEST(CheckCommandTest, CoverageAndCounts) {
  const CheckRun run = check(kFixtures + "/faults.bundle");
  const std::vector<std::string> expected = {
      "coverage: strings/fr.json: 2 of 7 keys (28.6%); from the development language: Discount, "
      "Items, Meeting, Mixed, Sentinel",
      "8 errors, 6 warnings",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), line), run.lines.end()) << line;
  }
}

TEST(CheckCommandTest, CleanBundlesPassStrict) {
  for (const std::string& bundle : {kFixtures + "/clean.bundle", std::string(ZVK_SHIPPED_BUNDLE)}) {
    SCOPED_TRACE(bundle);
    const CheckRun run = check(bundle, {"--strict"});
    EXPECT_EQ(run.status, 0) << run.lines.back();
    EXPECT_TRUE(run.findings().empty());
    EXPECT_EQ(run.lines.back(), "0 errors, 0 warnings");
  }
}

// Files are read as the extension reads them: a table it would find too
// large or not a regular file, or an Info.json it could not use, is an
// error, and a FIFO holds nothing up.
TEST(CheckCommandTest, FilesTheExtensionCannotReadAreErrors) {
  namespace fs = std::filesystem;
  const fs::path bundle =
      fs::temp_directory_path() / ("check-test-" + std::to_string(::getpid()) + ".bundle");
  fs::remove_all(bundle);
  fs::copy(kFixtures + "/clean.bundle", bundle, fs::copy_options::recursive);

  const std::size_t arSize = fs::file_size(bundle / "strings/ar.json");
  CheckRun run = check(bundle.string(), {"--max-table-bytes", std::to_string(arSize - 1)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                      "strings/ar.json: error: larger than " + std::to_string(arSize - 1) +
                          " bytes; the extension treats it as empty"),
            run.lines.end());
  EXPECT_EQ(check(bundle.string(), {"--max-table-bytes", std::to_string(arSize)}).status, 0)
      << "a table of exactly the limit is read";

  fs::remove(bundle / "strings/ja.json");
  ASSERT_EQ(::mkfifo((bundle / "strings/ja.json").c_str(), 0600), 0);
  fs::remove(bundle / "Info.json");
  fs::create_directory(bundle / "Info.json");
  run = check(bundle.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.findings().front(), "Info.json: error: not a regular file");
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                      "strings/ja.json: error: not a regular file; the extension treats it as "
                      "empty"),
            run.lines.end());
  fs::remove_all(bundle);
}

TEST(CheckCommandTest, WarningsFailOnlyWhenStrict) {
  const std::string bundle = kFixtures + "/warnings_only.bundle";
  EXPECT_EQ(check(bundle).status, 0);
  EXPECT_EQ(check(bundle, {"--strict"}).status, 1);
}

TEST(CheckCommandTest, JsonGivesAnObjectPerFindingThenTheSummary) {
  const CheckRun run = check(kFixtures + "/faults.bundle", {"--format", "json"});
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), 15u);  // 14 findings and the summary
  std::string error;
  const auto first = hostParseJson(run.lines.front(), error);
  ASSERT_TRUE(first && first->asDictionary()) << error;
  EXPECT_EQ(*first->asDictionary()->find("file")->asText(), "strings/de.json");
  EXPECT_EQ(*first->asDictionary()->find("key")->asText(), "Greeting");
  EXPECT_EQ(*first->asDictionary()->find("level")->asText(), "error");
  const auto last = hostParseJson(run.lines.back(), error);
  ASSERT_TRUE(last && last->asDictionary()) << error;
  const HostDictionary* summary = last->asDictionary()->find("summary")->asDictionary();
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->find("errors")->asNumber()->integerValue(), 8);
  EXPECT_EQ(summary->find("warnings")->asNumber()->integerValue(), 6);
  EXPECT_EQ(summary->find("coverage")->asList()->size(), 6u);
}

TEST(CheckCommandTest, UsageErrors) {
  const std::string bundle = kFixtures + "/clean.bundle";
  EXPECT_EQ(check(bundle, {"--format", "html"}).status, 2);
  EXPECT_EQ(check(bundle, {"extra"}).status, 2);
  EXPECT_EQ(check(bundle, {"--bundle", bundle}).status, 2);
}

}  // namespace
