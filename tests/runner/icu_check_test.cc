// `check` on bundles whose Info.json says "TextSyntax": "icu".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/bundle_check.h"

namespace {

std::vector<std::string> lines(const RunnerBundleCheck& check) {
  std::vector<std::string> out;
  for (const RunnerFinding& finding : check.findings) {
    out.push_back(finding.file + ": " + finding.key.value_or("") + ": " +
                  std::string(runnerFindingLevelName(finding.level)) + ": " + finding.message);
  }
  return out;
}

TEST(IcuCheckTest, FindsBrokenPatternsWithTheirPlaceInTheFile) {
  const std::vector<std::string> found =
      lines(runnerCheckBundle(ZVK_TEST_FIXTURES "/check-icu"));
  const std::vector<std::string> want = {
      "strings/en.json: Gender: error: line 4, column 14: not a valid ICU MessageFormat "
      "pattern: a plural, selectordinal or select has no \"other\" case",
      "strings/en.json: Named: error: line 5, column 19: the named argument {user} cannot be "
      "fed from the payload's list of arguments; number it: {0} is the first argument",
      "strings/en.json: Rank: warning: line 6, column 17: the selectordinal has no \"two\" "
      "case, which en uses; such numbers get the \"other\" case",
      "strings/en.json: Rank: warning: line 6, column 17: the selectordinal has no \"few\" "
      "case, which en uses; such numbers get the \"other\" case",
      "strings/fr.json: Greeting: error: line 2, column 24: not a valid ICU MessageFormat "
      "pattern: unmatched braces",
      "strings/fr.json: Likes: warning: line 3, column 13: the plural has no \"many\" case, "
      "which fr uses; such numbers get the \"other\" case",
      "strings/fr.json: Likes: warning: line 3, column 66: the plural has no \"one\" case, "
      "which fr uses; such numbers get the \"other\" case",
      "strings/fr.json: Likes: warning: line 3, column 66: the plural has no \"many\" case, "
      "which fr uses; such numbers get the \"other\" case",
      "strings/fr.json: Likes: error: takes {2}, which the development language's text does "
      "not take",
      "strings/fr.json: Likes: error: chooses a plural case on {0}, which the development "
      "language shows as text",
      "strings/fr.json: Rank: warning: line 5, column 33: a quote makes \"{0}\" literal text, "
      "not a placeholder; an apostrophe before '{' starts quoted text (write '' for an "
      "apostrophe)",
      "strings/fr.json: Rank: warning: line 5, column 46: the selectordinal has a \"two\" case, "
      "which fr never uses",
  };
  EXPECT_EQ(found, want);
}

TEST(IcuCheckTest, TheIcuExampleBundleIsClean) {
  const RunnerBundleCheck check = runnerCheckBundle(ZVK_EXAMPLES "/icu");
  EXPECT_EQ(lines(check), std::vector<std::string>{});
}

}  // namespace
