/*
 * Runs the program's check command as a separate process on fixture bundles and asserts on its
 * exit status, its output lines and its JSON form. check() builds the argument list and wraps the
 * run in a CheckRun, whose findings() keeps only the error and warning lines. Coverage and summary
 * lines are matched directly against the full list of lines. Tests that need a broken bundle copy
 * a fixture into a temporary directory named with the process id, alter it there and remove it at
 * the end.
 */
#include "runner/check_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// The fixture root macro is a string literal, so it is joined with "/check" before it becomes a
// std::string.
const std::string kFixtures = ZVK_TEST_FIXTURES "/check";

// The result of one run: exit status, standard output split into lines, and the error output.
struct CheckRun {
  int status;
  std::vector<std::string> lines;
  std::string error;

  // The lines that are findings: "<file>: [<key>: ]<level>: <sentence>".
  std::vector<std::string> findings() const {
    // Coverage lines and the "N errors, M warnings" summary contain neither marker, so they are
    // left out; only finding lines pass.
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

// The options come after the command word, so check(b, {"--strict"}) runs "--bundle b check
// --strict".
CheckRun check(const std::string& bundle, std::vector<std::string> options = {}) {
  std::vector<std::string> arguments = {"--bundle", bundle, "check"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const ProgramRun ran = runProgram(std::move(arguments));
  return {ran.status, ran.outputLines(), ran.error};
}

// Each fixture fault gives one finding, at the line and column of what it
// is about (a placeholder's own place where it is about a placeholder).
// Lines are "<file>:<line>:<column>: <level>: <key>: <sentence>", the file
// as opened, here relative to the bundle given.
TEST(CheckCommandTest, EachFaultGivesItsLine) {
  // Each case is a description for the trace, the fixture bundle it lives in, and the expected
  // line with its file relative to that bundle.
  const struct {
    const char* fault;
    const char* bundle;
    const char* line;
  } kCases[] = {
      {"Info.json without a version", "bad_info",
       "Info.json:1:1: error: ShortVersionString: missing"},
      {"Info.json's class not a text", "bad_info",
       "Info.json:1:20: error: PrincipalClass: not a text, or empty"},
      {"no table for the development language", "bad_info",
       "strings/es.json: error: no table for the development language \"es\", which every other "
       "table falls back to"},
      {"not valid JSON: the text ends too soon", "faults",
       "strings/ja.json:3:1: error: not valid JSON (The JSON document has an improper structure: "
       "missing or superfluous commas, braces, missing keys, etc.)"},
      {"not a flat object", "faults",
       "strings/pt.json:2:15: error: Greeting: the value is neither a text nor a plural entry, so "
       "the whole table is treated as empty"},
      {"argument the development text does not take, at the placeholder", "faults",
       "strings/de.json:2:31: error: Greeting: the text takes argument 2, which the text of "
       "BUNDLE/strings/en.json does not take"},
      {"mixed placeholders", "faults",
       "strings/en.json:4:21: error: Mixed: the text mixes %s and %N$s placeholders; use one kind"},
      {"dropped conversion", "faults",
       "strings/en.json:5:22: error: Items: the text uses %d, which the renderer drops together "
       "with its argument; use %s or %N$s"},
      {"width, a lone %", "faults",
       "strings/en.json:6:21: error: Discount: the text has a '%' that starts no placeholder "
       "(\"%5s\"); write %% for a percent sign"},
      {"malformed plural entry", "faults",
       "strings/en.json:9:13: error: Broken: malformed plural entry: \"other\" is missing; the key "
       "is left out"},
      {"the sentinel, with a Kelvin sign", "faults",
       "strings/en.json:7:15: error: Sentinel: the text is canonically equivalent to the lookups' "
       "default \"ZVKNotificationLocalizationUnrecognizedFormatStringKey\", so the key counts as "
       "unsupported in every language"},
      {"an argument left out", "faults",
       "strings/de.json:3:14: error: Meeting: leaves out argument 2, which the text of "
       "BUNDLE/strings/en.json takes; the body would lose it"},
      {"a category the language never uses", "faults",
       "strings/de.json:4:12: warning: Likes: the plural entry has a \"few\" form, which de never "
       "uses"},
      {"a category the language uses, missing", "faults",
       "strings/fr.json:3:12: warning: Likes: the plural entry has no \"many\" form, which fr "
       "uses; such numbers get the \"other\" form"},
      {"a key the development table lacks", "faults",
       "strings/de.json:5:3: warning: OnlyHere: not in the development language's table "
       "(BUNDLE/strings/en.json), so other languages do not know the key"},
      {"a file name that is no language tag", "faults",
       "strings/de_DE.json:1:1: warning: the file name is not a well-formed language tag, so no "
       "locale chooses this table"},
      {"a file name that is not canonical", "faults",
       "strings/pt-br.json:1:1: warning: the file name is not the canonical language tag; the "
       "bundle looks for strings/pt-BR.json"},
      {"a class this program cannot make", "grammar",
       "Info.json:1:49: error: PrincipalClass: \"Nowhere.Extension\" names no class this program "
       "can make; serving this bundle exits with status 1"},
      {"a string never closed, at its opening quote", "grammar",
       "strings/de.json:2:10: error: not valid JSON (A string is opened, but never closed.)"},
      {"a byte-order mark", "grammar",
       "strings/fr.json:1:1: error: the file starts with a byte-order mark (U+FEFF), which JSON "
       "does not allow; save it as UTF-8 without one; the extension treats the table as empty"},
      {"a duplicate key, at its second key", "grammar",
       "strings/en.json:6:3: error: New: the key is given again (first on line 2); only this last "
       "value is used"},
      {"over the length budget", "grammar",
       "strings/en.json:5:11: warning: Long: the text has 173 characters besides its "
       "placeholders, more than the length budget of 150; a notification may cut it"},
      {"a plain text where the other table has a plural entry", "grammar",
       "strings/en.json:4:12: error: Plain: a plain text, but a plural entry in "
       "BUNDLE/strings/ru.json; en has 2 plural categories, so one text cannot be right for "
       "every count"},
      {"a translation dropping the only argument", "grammar",
       "strings/ru.json:2:10: error: New: leaves out argument 1, which the text of "
       "BUNDLE/strings/en.json takes; the body would lose it"},
      {"ru \"one\" without the count", "grammar",
       "strings/ru.json:3:32: error: Likes: the \"one\" form does not show the count (argument "
       "2), but in ru \"one\" covers 1, 21, 31, 41, ...; write %2$s where the number goes"},
  };
  // Each fixture is checked once, and its findings must be exactly the cases listed for it.
  for (const char* bundle : {"faults", "bad_info", "grammar"}) {
    SCOPED_TRACE(bundle);
    const std::string directory = kFixtures + "/" + bundle + ".bundle";
    const CheckRun run = check(directory);
    // Every one of these fixtures has at least one error, so the run exits with status 1.
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> findings = run.findings();
    std::size_t expected = 0;
    for (const auto& c : kCases) {
      if (std::string(c.bundle) != bundle) continue;
      SCOPED_TRACE(c.fault);
      ++expected;
      // Findings name the file as it was opened, so the expected line gets the bundle directory in
      // front of it.
      std::string line = directory + "/" + c.line;
      // Every "BUNDLE" in a message is replaced by the directory; 6 is the length of "BUNDLE".
      for (std::size_t at; (at = line.find("BUNDLE")) != std::string::npos;) {
        line.replace(at, 6, directory);
      }
      // The line is also streamed into the failure message, so a mismatch shows the full expected
      // text.
      EXPECT_NE(std::find(findings.begin(), findings.end(), line), findings.end()) << line;
    }
    // Nothing else is found.
    EXPECT_EQ(findings.size(), expected);
  }
}

// The folder translators edit, without Info.json or a build: the source
// tree's tables pass, and a finding names the file in that folder.
TEST(CheckCommandTest, SourceTreeTablesPassWithoutInfo) {
  // The examples folder has no Info.json, so the development language is given on the command
  // line, and --strict makes any warning fail the run.
  const CheckRun run = check(ZVK_SOURCE_DIR "/examples", {"--development-language", "en",
                                                          "--strict"});
  EXPECT_EQ(run.status, 0) << (run.lines.empty() ? "" : run.lines.front());
  EXPECT_TRUE(run.findings().empty());
  // pt.json has 11 of the 13 keys; 11 / 13 is 84.6%, and the two missing keys are named as coming
  // from the development language.
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                      "coverage: " ZVK_SOURCE_DIR "/examples/strings/pt.json: 11 of 13 keys "
                      "(84.6%); from the development language: NotificationCourierAssignedFormat, "
                      "NotificationStreakFormat"),
            run.lines.end());
  // Without the option, a folder without Info.json is a broken bundle.
  const CheckRun bare = check(ZVK_SOURCE_DIR "/examples");
  // Without --development-language, the missing Info.json alone makes the bundle an error.
  EXPECT_EQ(bare.status, 1);
  // The Info.json finding has no line or column, only the file and "error: missing".
  EXPECT_EQ(bare.findings().front(), ZVK_SOURCE_DIR "/examples/Info.json: error: missing");
}

TEST(CheckCommandTest, CoverageAndCounts) {
  // The faults fixture is the one whose nine errors and five warnings are listed in the first
  // test.
  const CheckRun run = check(kFixtures + "/faults.bundle");
  // fr.json has 2 of 7 keys, which is 28.6%, so the other 5 keys, listed in sorted order, come
  // from the development language.
  const std::vector<std::string> expected = {
      "coverage: " + kFixtures +
          "/faults.bundle/strings/fr.json: 2 of 7 keys (28.6%); from the development language: "
          "Discount, Items, Meeting, Mixed, Sentinel",
      "9 errors, 5 warnings",
  };
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), line), run.lines.end()) << line;
  }
}

// Both the clean fixture and the shipped bundle must pass even under --strict.
TEST(CheckCommandTest, CleanBundlesPassStrict) {
  for (const std::string& bundle : {kFixtures + "/clean.bundle", std::string(ZVK_SHIPPED_BUNDLE)}) {
    SCOPED_TRACE(bundle);
    const CheckRun run = check(bundle, {"--strict"});
    // On failure, the last line, which is the summary, is shown.
    EXPECT_EQ(run.status, 0) << run.lines.back();
    EXPECT_TRUE(run.findings().empty());
    // A passing run still prints the summary, with zero counts.
    EXPECT_EQ(run.lines.back(), "0 errors, 0 warnings");
  }
}

// Files are read as the extension reads them: a table it would find too
// large or not a regular file, or an Info.json it could not use, is an
// error, and a FIFO holds nothing up.
TEST(CheckCommandTest, FilesTheExtensionCannotReadAreErrors) {
  namespace fs = std::filesystem;
  // The process id in the name keeps parallel test runs from sharing a directory.
  const fs::path bundle =
      fs::temp_directory_path() / ("check-test-" + std::to_string(::getpid()) + ".bundle");
  // Any directory left over from an earlier run is removed before the fixture is copied.
  fs::remove_all(bundle);
  fs::copy(kFixtures + "/clean.bundle", bundle, fs::copy_options::recursive);

  // The size of one real table gives a limit to test on both sides.
  const std::size_t arSize = fs::file_size(bundle / "strings/ar.json");
  // A limit one byte below the table's size makes that table an error, and the check reports that
  // the extension would treat it as empty.
  CheckRun run = check(bundle.string(), {"--max-table-bytes", std::to_string(arSize - 1)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                      bundle.string() + "/strings/ar.json: error: larger than " +
                          std::to_string(arSize - 1) +
                          " bytes; the extension treats it as empty"),
            run.lines.end());
  // At exactly the table's size the table is read, so the limit is inclusive.
  EXPECT_EQ(check(bundle.string(), {"--max-table-bytes", std::to_string(arSize)}).status, 0)
      << "a table of exactly the limit is read";

  // ja.json is replaced by a FIFO with no writer; opening and reading it would block, so the run
  // finishing shows that it is refused before it is read.
  fs::remove(bundle / "strings/ja.json");
  ASSERT_EQ(::mkfifo((bundle / "strings/ja.json").c_str(), 0600), 0);
  // Info.json becomes a directory, which is not a regular file.
  fs::remove(bundle / "Info.json");
  fs::create_directory(bundle / "Info.json");
  run = check(bundle.string());
  EXPECT_EQ(run.status, 1);
  // The Info.json finding comes first among the findings.
  EXPECT_EQ(run.findings().front(), bundle.string() + "/Info.json: error: not a regular file");
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(),
                      bundle.string() +
                          "/strings/ja.json: error: not a regular file; the extension treats it "
                          "as empty"),
            run.lines.end());
  // The copied bundle is removed so that later runs start from a fresh copy.
  fs::remove_all(bundle);
}

// A translator's bundle is outside input: a table that links out of the
// bundle is an error and nothing of it is read.
TEST(CheckCommandTest, TableLinkedOutsideTheBundleIsNotRead) {
  namespace fs = std::filesystem;
  // A root holding both the bundle and a file outside it, so a link can point out of the bundle.
  const fs::path root =
      fs::temp_directory_path() / ("check-link-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(kFixtures + "/clean.bundle", root / "b.bundle", fs::copy_options::recursive);
  {
    std::ofstream secret(root / "secret.json");
    // The outside file holds a key and a text that must never show up in the output.
    secret << "{\"SecretKey\": \"the secret %d\"}";
  }
  // The bundle's ru.json becomes a symbolic link to the file outside the bundle.
  fs::create_symlink(root / "secret.json", root / "b.bundle/strings/ru.json");
  const CheckRun run = check((root / "b.bundle").string());
  EXPECT_EQ(run.status, 1);
  const std::string expected = (root / "b.bundle/strings/ru.json").string() +
                               ": error: resolves outside the bundle (to \"" +
                               (root / "secret.json").string() + "\"); it is not read";
  // The link is the only finding: the outside table's key and its %d are never checked.
  EXPECT_EQ(run.findings(), std::vector<std::string>{expected});
  // The search is case-sensitive, so the lowercase "secret.json" in the expected path does not
  // match, while "SecretKey" or "the secret" would.
  for (const std::string& line : run.lines) EXPECT_EQ(line.find("Secret"), std::string::npos);
  fs::remove_all(root);
}

// This fixture has warnings but no errors: it passes normally and fails only under --strict.
TEST(CheckCommandTest, WarningsFailOnlyWhenStrict) {
  const std::string bundle = kFixtures + "/warnings_only.bundle";
  EXPECT_EQ(check(bundle).status, 0);
  EXPECT_EQ(check(bundle, {"--strict"}).status, 1);
}

TEST(CheckCommandTest, JsonGivesAnObjectPerFindingThenTheSummary) {
  // The same faults fixture as above, now with one JSON object per output line.
  const CheckRun run = check(kFixtures + "/faults.bundle", {"--format", "json"});
  EXPECT_EQ(run.status, 1);
  // The counts follow the summary below: 9 errors plus 5 warnings are the 14 findings.
  ASSERT_EQ(run.lines.size(), 21u);  // 14 findings, 6 coverages and the summary
  std::string error;
  const auto first = hostParseJson(run.lines.front(), error);
  ASSERT_TRUE(first && first->asDictionary()) << error;
  const HostDictionary& finding = *first->asDictionary();
  EXPECT_EQ(*finding.find("file")->asText(), kFixtures + "/faults.bundle/strings/de.json");
  EXPECT_EQ(finding.find("line")->asNumber()->integerValue(), 2);
  EXPECT_EQ(finding.find("column")->asNumber()->integerValue(), 31);
  EXPECT_EQ(*finding.find("key")->asText(), "Greeting");
  EXPECT_EQ(*finding.find("level")->asText(), "error");
  // A coverage object already sits at index 4, ahead of many of the 14 findings, so findings and
  // coverage objects are not all grouped by kind.
  const auto coverage = hostParseJson(run.lines[4], error);
  ASSERT_TRUE(coverage && coverage->asDictionary()) << run.lines[4];
  ASSERT_NE(coverage->asDictionary()->find("coverage"), nullptr) << run.lines[4];
  const auto last = hostParseJson(run.lines.back(), error);
  ASSERT_TRUE(last && last->asDictionary()) << error;
  // The summary is nested under "summary" and repeats the counts and all six coverage entries.
  const HostDictionary* summary = last->asDictionary()->find("summary")->asDictionary();
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->find("errors")->asNumber()->integerValue(), 9);
  EXPECT_EQ(summary->find("warnings")->asNumber()->integerValue(), 5);
  EXPECT_EQ(summary->find("coverage")->asList()->size(), 6u);
}

// Usage errors exit with status 2, unlike findings, which exit with 1.
TEST(CheckCommandTest, UsageErrors) {
  const std::string bundle = kFixtures + "/clean.bundle";
  // "html" is not an accepted format.
  EXPECT_EQ(check(bundle, {"--format", "html"}).status, 2);
  // A stray positional argument after the command is refused.
  EXPECT_EQ(check(bundle, {"extra"}).status, 2);
  // --bundle given after the command word is refused.
  EXPECT_EQ(check(bundle, {"--bundle", bundle}).status, 2);
}

}  // namespace
