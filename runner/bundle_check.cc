#include "runner/bundle_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "host/base/canonical_equivalence.h"
#include "host/strings/icu_text.h"
#include "host/strings/printf_text.h"
#include "host/base/json_positions.h"
#include "host/base/json_reader.h"
#include "host/base/json_writer.h"
#include "host/base/locale.h"
#include "host/strings/plural_entry.h"
#include "host/strings/plural_rules.h"
#include "host/base/regular_file.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"
#include "host/strings/character_boundary.h"
#include "host/strings/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kByteOrderMarkMessage =
    "the file starts with a byte-order mark (U+FEFF), which JSON does not allow; save it as "
    "UTF-8 without one";

// The order in which a plural entry's category forms are listed, after its exact forms.
constexpr std::array<HostPluralCategory, 6> kCategories = {
    HostPluralCategory::zero, HostPluralCategory::one,  HostPluralCategory::two,
    HostPluralCategory::few,  HostPluralCategory::many, HostPluralCategory::other};

// A bundle file read the way the extension reads it, with the same limit:
// its bytes, or else what is wrong with it ("missing", "not a regular
// file", "larger than N bytes", "cannot be read (...)") in `problem`.
std::optional<std::string> readBundleFile(const fs::path& file, std::size_t maxBytes,
                                          std::string& problem) {
  HostRegularFile read = hostReadRegularFile(file, maxBytes);
  if (read.problem != HostRegularFile::Problem::none) {
    problem = read.describe(maxBytes);
    return std::nullopt;
  }
  return std::move(read.bytes);
}

// One text of an entry, with how a message names it: nothing for a plain
// text, "the \"one\" form " for a plural form.
struct NamedText {
  // Prefix for messages, ending in a space; empty for a plain text.
  std::string label;
  // A view into the entry, so a NamedText must not outlive the entry it came from.
  std::string_view text;
  std::string form;  // the member's name in the entry ("one", "=0"); empty for a plain text
};

// Writes an exact form's member name: 0.0 gives "=0" and 1.5 gives "=1.5". If to_chars fails, the
// name is just "=".
std::string exactName(double value) {
  std::array<char, 32> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  std::string name(1, '=');
  name.append(digits.data(), ec == std::errc() ? end : digits.data());
  return name;
}

std::vector<NamedText> textsOf(const HostStringTableEntry& entry) {
  // A plain text is one unnamed text; a plural entry gives its exact forms first, then each
  // category it has, in kCategories order.
  if (!entry.plural) return {{"", entry.text, ""}};
  std::vector<NamedText> texts;
  for (const auto& [value, form] : entry.plural->exactForms()) {
    texts.push_back({"the " + hostJsonQuoted(exactName(value)) + " form ", form.text,
                     exactName(value)});
  }
  for (HostPluralCategory category : kCategories) {
    if (const std::string* form = entry.plural->form(category)) {
      texts.push_back({"the " + hostJsonQuoted(hostPluralCategoryName(category)) + " form ",
                       *form, std::string(hostPluralCategoryName(category))});
    }
  }
  return texts;
}

// Every position an entry takes: those of its texts, and the one whose
// number chooses a plural form.
std::set<std::size_t> positionsOf(const HostStringTableEntry& entry) {
  return entry.plural ? hostPluralEntryPositions(*entry.plural) : hostPrintfPositions(entry.text);
}

// Where each line of a text starts, for turning byte offsets into lines
// and columns without counting from the start each time.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') starts_.push_back(i + 1);
    }
  }

  // `text` is the one the index was made of.
  HostTextPosition at(std::string_view text, std::size_t offset) const {
    // An offset past the end is clamped to the end.
    if (offset > text.size()) offset = text.size();
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
    const std::size_t start = *it;
    HostTextPosition position = hostTextPositionOf(text.substr(start), offset - start);
    position.line = static_cast<std::size_t>(it - starts_.begin()) + 1;
    return position;
  }

 private:
  std::vector<std::size_t> starts_;
};

// A table as read: its file, its tag (the file name without ".json"), what
// the parser made of it and where its members stand.
struct ReadTable {
  std::string file;  // as opened from the current folder
  std::string tag;
  std::optional<std::string> bytes;
  std::string problem;  // why there are no bytes
  HostStringTableParse parsed;
  // Every member place in file order, duplicates included; lastPlace points into this vector.
  std::vector<HostJsonMemberPlace> places;
  // Each key's last member, whose value the table keeps.
  std::unordered_map<std::string_view, const HostJsonMemberPlace*> lastPlace;
  std::optional<LineIndex> lines;
};

// The place of the text of `named` in an entry's member.
std::optional<std::size_t> quoteOf(const HostJsonMemberPlace* place, std::string_view formName) {
  // With no member place there is no offset. A plain text points at its string value. A plural
  // form points at the last member named formName when that member is a string, and otherwise at
  // the entry's value as a whole.
  if (place == nullptr) return std::nullopt;
  if (formName.empty()) {
    return place->valueIsString ? std::optional(place->valueOffset) : std::nullopt;
  }
  const HostJsonMemberPlace* found = nullptr;
  for (const HostJsonMemberPlace& member : place->members) {
    if (member.key == formName) found = &member;
  }
  if (found && found->valueIsString) return found->valueOffset;
  return place->valueOffset;
}

// The largest size_t, which addAt reads as "no offset".
constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

class Checker {
 public:
  // Settings and sink are held by reference and must outlive the Checker.
  Checker(const fs::path& directory, const RunnerCheckSettings& settings,
          const RunnerCheckSink& sink)
      : directory_(directory), settings_(settings), sink_(sink) {}

  void run() {
    std::error_code ec;
    // Without the folder nothing else is checked.
    if (!fs::is_directory(directory_, ec)) {
      add(directory_.string(), std::nullopt, RunnerFindingLevel::error,
          "no such bundle directory");
      return;
    }
    // The resolved folder that resolvesOutside compares each table's path against.
    bundleRoot_ = fs::weakly_canonical(directory_, ec);
    // A language given in the settings wins; checkInfo then leaves the tag as it is.
    if (settings_.developmentLanguage) developmentTag_ = settings_.developmentLanguage->tag();
    checkInfo();
    // Info.json's findings go out before any table's.
    flush();
    const std::vector<fs::path> files = runnerTableFiles(directory_);
    for (const fs::path& path : files) {
      // The development table is read before the checking loop, so every other table can be
      // compared with it.
      if (path.stem().string() == developmentTag_) development_ = readTable(path);
    }
    if (!development_) {
      add(display("strings/" + developmentTag_ + ".json"), std::nullopt,
          RunnerFindingLevel::error,
          "no table for the development language " + hostJsonQuoted(developmentTag_) +
              ", which every other table falls back to");
      // Flushed at once, so this finding comes ahead of every table's findings.
      flush();
    }
    developmentFile_ = development_ ? development_->file : std::string();
    // There is no development table when that table is outside the bundle or did not parse;
    // cross-table checks and coverage are then skipped.
    developmentTable_ = development_ && development_->parsed.table && !development_->outside
                            ? &*development_->parsed.table
                            : nullptr;
    for (const fs::path& path : files) {
      // The development table is checked in its sorted place but is not read again.
      if (development_ && path.stem().string() == developmentTag_) {
        checkTable(*development_, true);
      } else {
        const Read table = readTable(path);
        checkTable(table, false);
      }
    }
  }

 private:
  struct Read : ReadTable {
    // Set by readTable; such a table is never opened.
    bool outside = false;  // the file resolves outside the bundle
    std::string target;    // where it resolves to
  };

  // For display only, built from the folder as given: "b" and "strings/fr.json" give
  // "b/strings/fr.json".
  std::string display(const std::string& relative) const {
    return (directory_ / relative).lexically_normal().string();
  }

  // Findings wait until their file is done, then go out in the file's order.
  void add(std::string file, std::optional<std::string> key, RunnerFindingLevel level,
           std::string message, HostTextPosition position = {0, 0}) {
    pending_.push_back({std::move(file), std::move(key), level, std::move(message), position.line,
                        position.column});
  }

  void flush() {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const RunnerFinding& a, const RunnerFinding& b) {
                       return std::tie(a.file, a.line, a.column) <
                              std::tie(b.file, b.line, b.column);
                     });
    if (sink_.finding) {
      for (const RunnerFinding& finding : pending_) sink_.finding(finding);
    }
    // Cleared even when there is no finding sink, so findings never carry over to the next file.
    pending_.clear();
  }

  // A finding at byte `offset` of the table's file; none at kNoPlace.
  void addAt(const ReadTable& table, std::optional<std::string> key, RunnerFindingLevel level,
             std::string message, std::size_t offset) {
    HostTextPosition position{0, 0};
    // There is no position without an offset, a line index and the bytes; the finding still names
    // the file.
    if (offset != kNoPlace && table.lines && table.bytes) {
      position = table.lines->at(*table.bytes, offset);
    }
    add(table.file, std::move(key), level, std::move(message), position);
  }

  void addAt(const ReadTable& table, std::optional<std::string> key, RunnerFindingLevel level,
             std::string message, const std::optional<std::size_t>& offset) {
    addAt(table, std::move(key), level, std::move(message), offset.value_or(kNoPlace));
  }

  // Whether `path` resolves to a file outside the bundle's folder.
  bool resolvesOutside(const fs::path& path, std::string& target) const {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    // A path that cannot be resolved counts as inside.
    if (ec) return false;
    const fs::path relative = resolved.lexically_relative(bundleRoot_);
    // An empty relative path, as between different roots, or one starting with ".." is outside.
    // Symlinks are followed first, so a link pointing elsewhere is judged by its target.
    if (relative.empty() || *relative.begin() == "..") {
      target = resolved.string();
      return true;
    }
    return false;
  }

  void checkInfo() {
    const std::string file = display("Info.json");
    std::error_code ec;
    // symlink_status is used, so a dangling link still counts as present and is then reported by
    // the read.
    if (settings_.developmentLanguage && !fs::exists(fs::symlink_status(directory_ / "Info.json", ec))) {
      return;  // a folder of tables, as translators edit them
    }
    std::string problem;
    const std::optional<std::string> bytes =
        readBundleFile(directory_ / "Info.json", kHostMaxInfoBytes, problem);
    if (!bytes) {
      add(file, std::nullopt, RunnerFindingLevel::error, problem);
      return;
    }
    ReadTable info;
    info.file = file;
    info.bytes = bytes;
    info.lines.emplace(*bytes);
    // A byte-order mark ends the Info.json check here; no key is looked at.
    if (bytes->starts_with(kByteOrderMark)) {
      addAt(info, std::nullopt, RunnerFindingLevel::error, std::string(kByteOrderMarkMessage), 0);
      return;
    }
    std::string error;
    const std::optional<HostValue> parsed = hostParseJson(*bytes, error);
    if (!parsed) {
      // When the parser gives no offset, the finding goes at the start of the file.
      addAt(info, std::nullopt, RunnerFindingLevel::error, error,
            hostJsonErrorOffset(*bytes).value_or(0));
      return;
    }
    const HostDictionary* dictionary = parsed->asDictionary();
    if (dictionary == nullptr) {
      addAt(info, std::nullopt, RunnerFindingLevel::error, "not a JSON object", 0);
      return;
    }
    const std::vector<HostJsonMemberPlace> places = hostJsonMemberPlaces(*bytes, 1);
    reportDuplicates(info, places, std::nullopt);
    // Returns the last member with the key, whose value the parse keeps.
    auto valueOffset = [&](std::string_view key) -> std::optional<std::size_t> {
      std::optional<std::size_t> offset;
      for (const HostJsonMemberPlace& place : places) {
        if (place.key == key) offset = place.valueOffset;
      }
      return offset;
    };
    if (const HostValue* syntax = dictionary->find(kHostTextSyntaxKey)) {
      const std::string* text = syntax->asText();
      // Any other value, text or not, leaves printf in force and is reported.
      if (text && (*text == "icu" || *text == "printf")) {
        icuSyntax_ = *text == "icu";
      } else {
        addAt(info, std::string(kHostTextSyntaxKey), RunnerFindingLevel::error,
              "neither \"icu\" nor \"printf\"; the tables are read as printf texts",
              valueOffset(kHostTextSyntaxKey));
      }
    }
    for (std::string_view key :
         {kHostShortVersionStringKey, kHostPrincipalClassKey, kHostDevelopmentLanguageKey}) {
      const HostValue* value = dictionary->find(key);
      const std::string* text = value ? value->asText() : nullptr;
      // A missing key is placed at the top of the file; an empty or non-text value is placed at
      // that value.
      if (text == nullptr || text->empty()) {
        addAt(info, std::string(key), RunnerFindingLevel::error,
              value == nullptr ? "missing" : "not a text, or empty",
              value == nullptr ? std::optional<std::size_t>(0) : valueOffset(key));
        continue;
      }
      // Looked up in this program's class registry, which the product's service class joins when
      // it is linked in.
      if (key == kHostPrincipalClassKey && !HostClassRegistry::isRegistered(*text)) {
        addAt(info, std::string(key), RunnerFindingLevel::error,
              hostJsonQuoted(*text) +
                  " names no class this program can make; serving this bundle exits with "
                  "status 1",
              valueOffset(key));
      }
      // Only the development language is examined further, and only when the settings do not fix
      // one.
      if (key != kHostDevelopmentLanguageKey || settings_.developmentLanguage) continue;
      if (const std::optional<HostLocale> locale = HostLocale::fromTag(*text)) {
        // The canonical form is kept, since checkTable compares file names against canonical tags.
        developmentTag_ = locale->tag();
      } else {
        addAt(info, std::string(key), RunnerFindingLevel::error,
              hostJsonQuoted(*text) + " is not a well-formed language tag; " +
                  std::string(kHostDefaultLanguage) + " is used",
              valueOffset(key));
      }
    }
  }

  Read readTable(const fs::path& path) const {
    Read table;
    // The displayed name comes from the folder as given and the file name, not from the resolved
    // path.
    table.file = display("strings/" + path.filename().string());
    table.tag = path.stem().string();
    // An outside file is never opened; only its target is kept, for the finding.
    if (resolvesOutside(path, table.target)) {
      table.outside = true;
      return table;
    }
    table.bytes = readBundleFile(path, settings_.maxTableBytes, table.problem);
    if (!table.bytes) return table;
    table.lines.emplace(*table.bytes);
    // With a byte-order mark the table is left unparsed; checkTable reports it.
    if (table.bytes->starts_with(kByteOrderMark)) return table;
    table.parsed = hostParseStringTable(*table.bytes);
    if (table.parsed.table || !table.parsed.errors.empty()) {
      // When the only error is a keyless "not valid JSON" for the whole file, no member places are
      // taken, since the text cannot be walked.
      const bool valid = !(table.parsed.errors.size() == 1 && !table.parsed.errors[0].key &&
                           table.parsed.errors[0].message.starts_with("not valid JSON"));
      if (valid) table.places = hostJsonMemberPlaces(*table.bytes);
    }
    // Later members overwrite earlier ones, so each key maps to its last member.
    for (const HostJsonMemberPlace& place : table.places) table.lastPlace[place.key] = &place;
    return table;
  }

  // A key (or a plural entry's member) given twice: the extension keeps the
  // last value without a word.
  void reportDuplicates(const ReadTable& table, const std::vector<HostJsonMemberPlace>& places,
                        const std::optional<std::string>& entryKey) {
    // Maps each key to its first place, for the line given in the message.
    std::unordered_map<std::string_view, const HostJsonMemberPlace*> first;
    for (const HostJsonMemberPlace& place : places) {
      auto [it, inserted] = first.emplace(place.key, &place);
      if (!inserted) {
        const std::size_t line =
            table.lines && table.bytes ? table.lines->at(*table.bytes, it->second->keyOffset).line
                                       : 0;
        const std::string what =
            entryKey ? "the plural entry's member " + hostJsonQuoted(place.key) : "the key";
        // A duplicate member of a plural entry is filed under the entry's key; a top-level
        // duplicate is filed under its own key.
        addAt(table, entryKey ? entryKey : std::optional<std::string>(place.key),
              RunnerFindingLevel::error,
              what + " is given again (first on line " + std::to_string(line) +
                  "); only this last value is used",
              place.keyOffset);
      }
      // Members are walked only for top-level places, so the check goes one level deep.
      if (!entryKey) reportDuplicates(table, place.members, place.key);
    }
  }

  void checkTable(const Read& table, bool isDevelopment) {
    if (table.outside) {
      add(table.file, std::nullopt, RunnerFindingLevel::error,
          "resolves outside the bundle (to " + hostJsonQuoted(table.target) +
              "); it is not read");
      flush();
      return;
    }
    const std::optional<HostLocale> locale = HostLocale::fromTag(table.tag);
    // Locale findings go at the top of the file when there are bytes, and have no position
    // otherwise.
    const std::optional<std::size_t> top =
        table.bytes ? std::optional<std::size_t>(0) : std::nullopt;
    if (!locale) {
      addAt(table, std::nullopt, RunnerFindingLevel::warning,
            "the file name is not a well-formed language tag, so no locale chooses this table",
            top);
    } else if (locale->tag() != table.tag) {
      addAt(table, std::nullopt, RunnerFindingLevel::warning,
            "the file name is not the canonical language tag; the bundle looks for strings/" +
                locale->tag() + ".json",
            top);
    }
    if (!table.bytes) {
      // The extension reads such a table as an empty one.
      add(table.file, std::nullopt, RunnerFindingLevel::error,
          table.problem + "; the extension treats it as empty");
      // Such a table still gets its coverage record, with every development key missing.
      coverage(table, nullptr, isDevelopment);
      return;
    }
    if (table.bytes->starts_with(kByteOrderMark)) {
      addAt(table, std::nullopt, RunnerFindingLevel::error,
            std::string(kByteOrderMarkMessage) + "; the extension treats the table as empty", 0);
      coverage(table, nullptr, isDevelopment);
      return;
    }
    for (const HostStringTableError& error : table.parsed.errors) {
      if (!error.key) {
        std::optional<std::size_t> offset = 0;
        // Only a JSON syntax error has a known byte; other keyless errors go at the top.
        if (error.message.starts_with("not valid JSON")) {
          offset = hostJsonErrorOffset(*table.bytes).value_or(0);
        }
        addAt(table, std::nullopt, RunnerFindingLevel::error, error.message, offset);
        continue;
      }
      const auto place = table.lastPlace.find(*error.key);
      // Placed at the key's last member, whose value the parser kept.
      const std::optional<std::size_t> offset =
          place == table.lastPlace.end() ? std::nullopt
                                         : std::optional(place->second->valueOffset);
      if (error.entryOnly) {
        // The parser names the key; the finding's key field does that here.
        std::string message = error.message;
        const std::string prefix = "the plural entry " + hostJsonQuoted(*error.key) + ": ";
        if (message.starts_with(prefix)) message.erase(0, prefix.size());
        addAt(table, *error.key, RunnerFindingLevel::error,
              "malformed plural entry: " + message + "; the key is left out", offset);
      } else {
        addAt(table, *error.key, RunnerFindingLevel::error,
              "the value is neither a text nor a plural entry, so the whole table is treated as "
              "empty",
              offset);
      }
    }
    reportDuplicates(table, table.places, std::nullopt);
    const HostStringTable* entries = table.parsed.table ? &*table.parsed.table : nullptr;
    if (entries != nullptr) {
      // Entries are visited in file order, once per key. checkEntry still places findings at the
      // key's last member.
      std::unordered_set<std::string_view> seen;
      for (const HostJsonMemberPlace& place : table.places) {
        const auto entry = entries->find(place.key);
        // Keys the parser dropped, and keys already seen, are skipped.
        if (entry == entries->end() || !seen.insert(place.key).second) continue;
        // Info.json's syntax picks the check for every entry of every table.
        if (icuSyntax_) {
          checkIcuEntry(table, locale, entry->first, entry->second, isDevelopment);
        } else {
          checkEntry(table, locale, entry->first, entry->second, isDevelopment);
        }
      }
    }
    coverage(table, entries, isDevelopment);
  }

  void checkEntry(const ReadTable& table, const std::optional<HostLocale>& locale,
                  const std::string& key, const HostStringTableEntry& entry, bool isDevelopment) {
    const auto placeIt = table.lastPlace.find(key);
    const HostJsonMemberPlace* place =
        placeIt == table.lastPlace.end() ? nullptr : placeIt->second;
    const std::optional<std::size_t> valueOffset =
        place ? std::optional(place->valueOffset) : std::nullopt;
    const HostStringTableEntry* developmentEntry = nullptr;
    // The development table is only ever compared against other tables, never against itself.
    if (!isDevelopment && developmentTable_ != nullptr) {
      auto it = developmentTable_->find(key);
      if (it == developmentTable_->end()) {
        addAt(table, key, RunnerFindingLevel::warning,
              "not in the development language's table (" + developmentFile_ +
                  "), so other languages do not know the key",
              place ? std::optional(place->keyOffset) : std::nullopt);
      } else {
        developmentEntry = &it->second;
      }
    }
    std::set<std::size_t> developmentPositions;
    // Collected once, then handed to each text's check.
    if (developmentEntry) developmentPositions = positionsOf(*developmentEntry);

    for (const NamedText& text : textsOf(entry)) {
      checkText(table, key, text, quoteOf(place, text.form),
                developmentEntry ? &developmentPositions : nullptr);
    }
    // Compared by canonical equivalence, so the same characters in another Unicode composition
    // also match.
    if (hostCanonicallyEquivalent(entry.text, kZVKUnrecognizedFormatStringKeySentinel)) {
      addAt(table, key, RunnerFindingLevel::error,
            "the text is canonically equivalent to the lookups' default " +
                hostJsonQuoted(kZVKUnrecognizedFormatStringKeySentinel) +
                ", so the key counts as unsupported in every language",
            valueOffset);
    }
    if (developmentEntry) {
      const std::set<std::size_t> positions = positionsOf(entry);
      std::vector<std::size_t> unused;
      // Keeps the positions the development text takes that no text here takes: {1, 2} against {1}
      // leaves {2}.
      std::set_difference(developmentPositions.begin(), developmentPositions.end(),
                          positions.begin(), positions.end(), std::back_inserter(unused));
      if (!unused.empty()) {
        addAt(table, key, RunnerFindingLevel::error,
              std::string(entry.plural ? "no form of the plural entry takes " : "leaves out ") +
                  hostArgumentPositionList(unused) + ", which the text of " + developmentFile_ +
                  " takes; the body would lose it",
              valueOffset);
      }
      checkKinds(table, key, entry, *developmentEntry, valueOffset);
    }
    // Plural rules need a well-formed locale; a table with a badly formed name skips them.
    if (entry.plural && locale) {
      addPluralFindings(table, key, hostCheckPluralCategories(*entry.plural, locale->tag()),
                        place);
      addPluralFindings(table, key, hostCheckPluralCountShown(*entry.plural, locale->tag()),
                        place);
    }
  }

  // An entry of a table in the ICU syntax: each pattern's own findings,
  // placed in the file, and its arguments against the development text's.
  void checkIcuEntry(const ReadTable& table, const std::optional<HostLocale>& locale,
                     const std::string& key, const HostStringTableEntry& entry,
                     bool isDevelopment) {
    const auto placeIt = table.lastPlace.find(key);
    const HostJsonMemberPlace* place =
        placeIt == table.lastPlace.end() ? nullptr : placeIt->second;
    const std::optional<std::size_t> valueOffset =
        place ? std::optional(place->valueOffset) : std::nullopt;
    // Without a well-formed locale, the file's own tag is used as the language.
    const std::string language = locale ? locale->tag() : table.tag;
    for (const NamedText& text : textsOf(entry)) {
      const std::optional<std::size_t> quote = quoteOf(place, text.form);
      for (const HostIcuFinding& found : hostCheckIcuText(text.text, language)) {
        std::optional<std::size_t> offset = quote;
        // The finding's offset lies inside the decoded text; hostJsonTextByteOffset maps it to a
        // byte of the file, counted from the value's quote.
        if (quote && table.bytes) offset = hostJsonTextByteOffset(*table.bytes, *quote, found.offset);
        addAt(table, key,
              found.level == HostIcuFinding::Level::error ? RunnerFindingLevel::error
                                                          : RunnerFindingLevel::warning,
              (text.label.empty() ? std::string() : text.label + ": ") + found.message, offset);
      }
    }
    if (entry.plural && locale) {
      addPluralFindings(table, key, hostCheckPluralCategories(*entry.plural, locale->tag()),
                        place);
    }
    // Arguments are compared only for non-development tables, and only when a development table
    // was parsed.
    if (isDevelopment || developmentTable_ == nullptr) return;
    const auto development = developmentTable_->find(key);
    if (development == developmentTable_->end()) {
      addAt(table, key, RunnerFindingLevel::warning,
            "not in the development language's table (" + developmentFile_ +
                "), so other languages do not know the key",
            place ? std::optional(place->keyOffset) : std::nullopt);
      return;
    }
    const auto prepare = [](const HostStringTableEntry& e) {
      // Both sides are prepared with the same fixed direction.
      return e.plural ? HostIcuText::fromPluralEntry(*e.plural, HostTextDirection::leftToRight)
                      : HostIcuText::parse(e.text, HostTextDirection::leftToRight);
    };
    const auto ours = prepare(entry);
    const auto theirs = prepare(development->second);
    // If either side fails to prepare, no comparison is made.
    if (!ours || !theirs) return;
    for (const HostIcuFinding& found : hostCompareIcuArguments(*ours, *theirs)) {
      addAt(table, key,
            found.level == HostIcuFinding::Level::error ? RunnerFindingLevel::error
                                                        : RunnerFindingLevel::warning,
            found.message, valueOffset);
    }
  }

  // A plural entry in one table and a plain text in the other: the plain
  // text says one thing for every number, which is wrong wherever its
  // language has more than one category.
  void checkKinds(const ReadTable& table, const std::string& key, const HostStringTableEntry& entry,
                  const HostStringTableEntry& developmentEntry,
                  std::optional<std::size_t> valueOffset) {
    // Nothing to report when both entries are plural or both are plain.
    if (static_cast<bool>(entry.plural) == static_cast<bool>(developmentEntry.plural)) return;
    if (!entry.plural) {
      // This table has the plain text and the development entry is plural; that is only a fault
      // for a language with more than one category.
      const std::size_t categories = hostPluralCategoriesOf(table.tag).size();
      if (categories > 1) {
        addAt(table, key, RunnerFindingLevel::error,
              "a plain text, but a plural entry in " + developmentFile_ + "; " + table.tag +
                  " has " + std::to_string(categories) +
                  " plural categories, so one text cannot be right for every count",
              valueOffset);
      }
      return;
    }
    // Here the development entry is the plain one, so the finding goes to the development file,
    // though it is found while checking this table. flush groups it by file.
    const std::size_t categories = hostPluralCategoriesOf(developmentTag_).size();
    if (categories > 1 && development_) {
      const auto place = development_->lastPlace.find(key);
      addAt(*development_, key, RunnerFindingLevel::error,
            "a plain text, but a plural entry in " + table.file + "; " + developmentTag_ +
                " has " + std::to_string(categories) +
                " plural categories, so one text cannot be right for every count",
            place == development_->lastPlace.end()
                ? std::nullopt
                : std::optional(place->second->valueOffset));
    }
  }

  // The engine's findings of a plural entry against the table's language,
  // each at its form's text when it is about one.
  void addPluralFindings(const ReadTable& table, const std::string& key,
                         const std::vector<HostPluralFinding>& findings,
                         const HostJsonMemberPlace* place) {
    for (const HostPluralFinding& found : findings) {
      addAt(table, key,
            found.level == HostPluralFinding::Level::error ? RunnerFindingLevel::error
                                                           : RunnerFindingLevel::warning,
            found.message,
            found.form.empty() ? (place ? std::optional(place->valueOffset) : std::nullopt)
                               : quoteOf(place, found.form));
    }
  }

  // The engine's findings of one `%` text, placed at their bytes in the file.
  void checkText(const ReadTable& table, const std::string& key, const NamedText& named,
                 std::optional<std::size_t> quote,
                 const std::set<std::size_t>* developmentPositions) {
    // Either "the text " or the form's label; both end in a space before the engine's message.
    const std::string subject = named.label.empty() ? "the text " : named.label;
    for (const HostPrintfFinding& found :
         hostCheckPrintfText(named.text, settings_.lengthBudget, developmentPositions,
                             "the text of " + developmentFile_)) {
      std::optional<std::size_t> offset = quote;
      // A finding with no offset inside the text stays at the value's quote.
      if (quote && table.bytes && found.offset) {
        offset = hostJsonTextByteOffset(*table.bytes, *quote, *found.offset);
      }
      addAt(table, key,
            found.level == HostPrintfFinding::Level::error ? RunnerFindingLevel::error
                                                           : RunnerFindingLevel::warning,
            subject + found.message, offset);
    }
  }

  void coverage(const ReadTable& table, const HostStringTable* entries, bool isDevelopment) {
    // The table's findings go out before its coverage.
    flush();
    // There is no coverage for the development table itself, when there is no development table,
    // or when there is no coverage sink.
    if (isDevelopment || developmentTable_ == nullptr || !sink_.coverage) return;
    RunnerCoverage coverage;
    coverage.tag = table.tag;
    coverage.file = table.file;
    // The total counts every development key, including those this table lacks.
    coverage.total = developmentTable_->size();
    for (const auto& [key, entry] : *developmentTable_) {
      // A key the table dropped as malformed counts as missing. So does every key when entries is
      // null.
      if (entries != nullptr && entries->contains(key)) {
        ++coverage.translated;
      } else {
        coverage.missing.push_back(key);
      }
    }
    // Sorted, so the list does not depend on the development table's iteration order.
    std::sort(coverage.missing.begin(), coverage.missing.end());
    sink_.coverage(coverage);
  }

  fs::path directory_;
  const RunnerCheckSettings& settings_;
  const RunnerCheckSink& sink_;
  fs::path bundleRoot_;
  // Replaced by the settings' language or by Info.json's development language.
  std::string developmentTag_{kHostDefaultLanguage};
  bool icuSyntax_ = false;  // Info.json's TextSyntax is "icu"
  std::optional<Read> development_;
  std::string developmentFile_;
  // Points into development_, which lives as long as the Checker.
  const HostStringTable* developmentTable_ = nullptr;
  std::vector<RunnerFinding> pending_;
};

}  // namespace

void runnerCheckBundle(const fs::path& directory, const RunnerCheckSettings& settings,
                       const RunnerCheckSink& sink) {
  // One Checker per call, so no state carries over from one check to the next.
  Checker(directory, settings, sink).run();
}

RunnerBundleCheck runnerCheckBundle(const fs::path& directory, std::size_t maxTableBytes) {
  RunnerBundleCheck check;
  RunnerCheckSettings settings;
  settings.maxTableBytes = maxTableBytes;
  // Both sinks append in the order findings and coverage records arrive.
  const RunnerCheckSink sink{
      [&](const RunnerFinding& finding) { check.findings.push_back(finding); },
      [&](const RunnerCoverage& coverage) { check.coverage.push_back(coverage); }};
  runnerCheckBundle(directory, settings, sink);
  return check;
}

std::vector<fs::path> runnerTableFiles(const fs::path& bundle) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing strings folder, or a read error, ends the listing with what was found so far.
  for (fs::directory_iterator it(bundle / "strings", ec), end; !ec && it != end;
       it.increment(ec)) {
    // The extension must match exactly, so ".JSON" is not listed.
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  // Sorted, so tables are checked and reported in a fixed order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string_view runnerFindingLevelName(RunnerFindingLevel level) {
  // Any level other than error is named "warning".
  return level == RunnerFindingLevel::error ? "error" : "warning";
}
