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
// Warnings: a translation that takes fewer arguments than the development
// text; a plural entry lacking a category its table's language uses (ICU's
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/resource_bundle.h"
#include "kit/notification_contract.h"

enum class RunnerFindingLevel { error, warning };

// One finding, shown as "<file>: <key>: <level>: <message>" (without the
// key when it is about the whole file).
struct RunnerFinding {
  std::string file;                // relative to the bundle: "Info.json", "strings/de.json"
  std::optional<std::string> key;  // the format key or Info.json key it is about
  RunnerFindingLevel level = RunnerFindingLevel::error;
  std::string message;             // one sentence, without a final period
};

// How much of the development table one translation covers.
struct RunnerCoverage {
  std::string tag;                   // "de"
  std::string file;                  // "strings/de.json"
  std::size_t translated = 0;        // development keys the table has
  std::size_t total = 0;             // keys of the development table
  std::vector<std::string> missing;  // development keys it lacks, sorted
};

struct RunnerBundleCheck {
  std::vector<RunnerFinding> findings;  // Info.json first, then the tables by file name
  std::vector<RunnerCoverage> coverage;  // by file name; none for the development table
};

// Files are read as the extension reads them: Info.json of at most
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
