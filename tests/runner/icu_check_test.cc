// `check` on bundles whose Info.json says "TextSyntax": "icu".
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/bundle_check.h"

namespace {

// Formats each finding like the check command's text output, but with only the file's name. A
// finding without a key gets an empty key, which leaves ": : " between the level and the message.
std::vector<std::string> lines(const RunnerBundleCheck& check) {
  std::vector<std::string> out;
  for (const RunnerFinding& finding : check.findings) {
    out.push_back(std::filesystem::path(finding.file).filename().string() + ":" +
                  std::to_string(finding.line) + ":" + std::to_string(finding.column) + ": " +
                  std::string(runnerFindingLevelName(finding.level)) + ": " +
                  finding.key.value_or("") + ": " + finding.message);
  }
  return out;
}

// The whole list is compared in order, so the findings must be reported in exactly this order.
// Several findings can share one place, such as en.json:6:17 for the two missing selectordinal
// cases. Findings within one pattern point at different columns, such as 3:12, 3:13 and 3:66 in
// fr.json.
TEST(IcuCheckTest, FindsBrokenPatternsWithTheirPlaceInTheFile) {
  // The ICU fixture is checked directly through runnerCheckBundle, without running the program.
  const std::vector<std::string> found =
      lines(runnerCheckBundle(ZVK_TEST_FIXTURES "/check-icu"));
  const std::vector<std::string> want = {
      "en.json:4:14: error: Gender: not a valid ICU MessageFormat pattern: a plural, "
      "selectordinal or select has no \"other\" case",
      "en.json:5:19: error: Named: the named argument {user} cannot be fed from the payload's "
      "list of arguments; number it: {0} is the first argument",
      "en.json:6:17: warning: Rank: the selectordinal has no \"two\" case, which en uses; such "
      "numbers get the \"other\" case",
      "en.json:6:17: warning: Rank: the selectordinal has no \"few\" case, which en uses; such "
      "numbers get the \"other\" case",
      "fr.json:2:24: error: Greeting: not a valid ICU MessageFormat pattern: unmatched braces",
      "fr.json:3:12: error: Likes: takes {2}, which the development language's text does not "
      "take",
      "fr.json:3:12: error: Likes: chooses a plural case on {0}, which the development "
      "language shows as text",
      "fr.json:3:13: warning: Likes: the plural has no \"many\" case, which fr uses; such "
      "numbers get the \"other\" case",
      "fr.json:3:66: warning: Likes: the plural has no \"one\" case, which fr uses; such numbers "
      "get the \"other\" case",
      "fr.json:3:66: warning: Likes: the plural has no \"many\" case, which fr uses; such "
      "numbers get the \"other\" case",
      "fr.json:5:33: warning: Rank: a quote makes \"{0}\" literal text, not a placeholder; an "
      "apostrophe before '{' starts quoted text (write '' for an apostrophe)",
      "fr.json:5:46: warning: Rank: the selectordinal has a \"two\" case, which fr never uses",
  };
  EXPECT_EQ(found, want);
}

// The shipped ICU example must give no findings at all, warnings included.
TEST(IcuCheckTest, TheIcuExampleBundleIsClean) {
  const RunnerBundleCheck check = runnerCheckBundle(ZVK_EXAMPLES "/icu");
  EXPECT_EQ(lines(check), std::vector<std::string>{});
}

}  // namespace
