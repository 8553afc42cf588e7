// What `check` finds in a bundle before it ships: every fault of Info.json
// and the string tables that the extension would stumble over at run time,
// and how much of the development language's table each language covers.
//
// Errors: Info.json or a table that is missing, not a regular file, larger
// than the extension reads or unreadable; Info.json not a JSON object or
// without a text ShortVersionString, PrincipalClass or DevelopmentLanguage;
// no table for the development language; a table that is not a flat
// object of texts and plural entries; a malformed plural entry; a text
// mixing %s and %N$s, using a conversion the renderer drops (%d, %n), a '%'
// that starts no placeholder, or taking an argument position that the
// development language's text for the key does not take; a value
// canonically equivalent to the key lookups' default (the key would count
// as unsupported everywhere).
// Also errors: a byte-order mark before the JSON; a key given twice in one
// object; a table that resolves outside the bundle (a link elsewhere),
// which is then not read at all; a PrincipalClass that this program has no
// class for; a translation that leaves out an argument the development
// language's text takes (a plural entry: one that none of its forms and
// not its count takes); a key that is a plural entry in one of the two
// tables and a plain text in the other, where the plain text's language
// has more than one plural category; a "zero", "one" or "two" form that
// does not show the count although its category covers more than one
// number in the table's language (ICU's rules: ru "one" covers 1, 21, 31).
// Warnings: a text whose characters outside placeholders (grapheme
// clusters) are more than the length budget; a plural entry lacking a category its table's language uses (ICU's
// CLDR rules) or having one it never uses; a key missing from the
// development table; a table file whose name is not a (canonical) language
// tag.
//
// Reads files only; prints nothing. Safe from one thread at a time (the
// JSON reader's parser is per thread).
#ifndef RUNNER_BUNDLE_CHECK_H_
#define RUNNER_BUNDLE_CHECK_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/locale.h"
#include "host/resource_bundle.h"
#include "kit/notification_contract.h"

enum class RunnerFindingLevel { error, warning };

// How many characters of a text outside its placeholders check lets pass
// without a warning: a notification banner shows some four lines of about
// 40 characters before it cuts the body, less room for the app's name.
inline constexpr std::size_t kRunnerDefaultLengthBudget = 150;

// One finding, shown as "<file>:<line>:<column>: <level>: <key>: <message>"
// (without the key when it is about the whole file, without the place when
// it has none in the file).
struct RunnerFinding {
  std::string file;                // as opened from the current folder: "<bundle>/strings/de.json"
  std::optional<std::string> key;  // the format key or Info.json key it is about
  RunnerFindingLevel level = RunnerFindingLevel::error;
  std::string message;             // one sentence, without a final period
  std::size_t line = 0;            // from 1; 0 when the finding has no place in the file
  std::size_t column = 0;          // from 1, in characters (code points)
};

// How much of the development table one translation covers.
struct RunnerCoverage {
  std::string tag;                   // "de"
  std::string file;                  // "strings/de.json"
  std::size_t translated = 0;        // development keys the table has
  std::size_t total = 0;             // keys of the development table
  std::vector<std::string> missing;  // development keys it lacks, sorted
};

// What check is asked to do besides the bundle's folder.
struct RunnerCheckSettings {
  std::size_t maxTableBytes = kHostDefaultMaxTableBytes;
  // Given: the folder may be a source folder of tables without Info.json
  // (one is still checked when present), and this is its development
  // language whatever Info.json says.
  std::optional<HostLocale> developmentLanguage;
  std::size_t lengthBudget = kRunnerDefaultLengthBudget;
};

// Told each finding and each translation's coverage as it is found: Info.json
// first, then the tables by file name, a table's coverage after its
// findings. Only one table is held at a time besides the development
// language's.
struct RunnerCheckSink {
  std::function<void(const RunnerFinding&)> finding;
  std::function<void(const RunnerCoverage&)> coverage;
};

void runnerCheckBundle(const std::filesystem::path& directory, const RunnerCheckSettings& settings,
                       const RunnerCheckSink& sink);

struct RunnerBundleCheck {
  std::vector<RunnerFinding> findings;  // Info.json first, then the tables by file name
  std::vector<RunnerCoverage> coverage;  // by file name; none for the development table
};

// The same, gathered. Files are read as the extension reads them: Info.json of at most
// kHostMaxInfoBytes, tables of at most `maxTableBytes` (a larger one is an
// error, since the extension treats it as empty), only regular files.
[[nodiscard]] RunnerBundleCheck runnerCheckBundle(
    const std::filesystem::path& directory,
    std::size_t maxTableBytes = kHostDefaultMaxTableBytes);

// The bundle's string tables: the ".json" files of its "strings" folder,
// sorted by file name; none when the folder cannot be listed, those found
// so far when listing stops early.
[[nodiscard]] std::vector<std::filesystem::path> runnerTableFiles(
    const std::filesystem::path& bundle);

// "error" or "warning".
[[nodiscard]] std::string_view runnerFindingLevelName(RunnerFindingLevel level);

#endif  // RUNNER_BUNDLE_CHECK_H_
