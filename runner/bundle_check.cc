#include "runner/bundle_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "host/base/canonical_equivalence.h"
#include "host/strings/printf_text.h"
#include "host/base/json_reader.h"
#include "host/base/json_writer.h"
#include "host/base/locale.h"
#include "host/strings/plural_entry.h"
#include "host/strings/plural_rules.h"
#include "host/base/regular_file.h"
#include "host/resource_bundle.h"
#include "host/strings/string_table.h"

namespace fs = std::filesystem;

namespace {

// A '%' that starts no placeholder is quoted with at most this many bytes
// of what follows it.
constexpr std::size_t kQuotedDirectiveBytes = 6;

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
  std::string label;
  std::string_view text;
};

std::string exactName(double value) {
  std::array<char, 32> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  std::string name(1, '=');
  name.append(digits.data(), ec == std::errc() ? end : digits.data());
  return name;
}

std::vector<NamedText> textsOf(const HostStringTableEntry& entry) {
  if (!entry.plural) return {{"", entry.text}};
  std::vector<NamedText> texts;
  for (const auto& [value, form] : entry.plural->exactForms()) {
    texts.push_back({"the " + hostJsonQuoted(exactName(value)) + " form ", form.text});
  }
  for (HostPluralCategory category : kCategories) {
    if (const std::string* form = entry.plural->form(category)) {
      texts.push_back(
          {"the " + hostJsonQuoted(hostPluralCategoryName(category)) + " form ", *form});
    }
  }
  return texts;
}

// The 1-based argument positions a text takes, shown or dropped.
std::set<std::size_t> positionsOf(std::string_view text) {
  std::set<std::size_t> positions;
  HostFormatParser parser(text);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    const bool takes = piece.kind == HostFormatPiece::Kind::argument ||
                       piece.kind == HostFormatPiece::Kind::dropped;
    if (takes && piece.index != kHostNoArgument) positions.insert(piece.index + 1);
  }
  return positions;
}

// Every position an entry takes: those of its texts, and the one whose
// number chooses a plural form.
std::set<std::size_t> positionsOf(const HostStringTableEntry& entry) {
  std::set<std::size_t> positions;
  for (const NamedText& text : textsOf(entry)) positions.merge(positionsOf(text.text));
  if (entry.plural) positions.insert(entry.plural->countPosition());
  return positions;
}

std::string positionList(const std::vector<std::size_t>& positions) {
  std::string out = positions.size() == 1 ? "argument " : "arguments ";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) out.append(i + 1 == positions.size() ? " and " : ", ");
    out.append(std::to_string(positions[i]));
  }
  return out;
}

// A table as read: its file, its tag (the file name without ".json") and
// what the parser made of it.
struct ReadTable {
  std::string file;
  std::string tag;
  std::optional<std::string> bytes;
  std::string problem;  // why there are no bytes
  HostStringTableParse parsed;
};

class Checker {
 public:
  Checker(const fs::path& directory, std::size_t maxTableBytes)
      : directory_(directory), maxTableBytes_(maxTableBytes) {}

  RunnerBundleCheck run() {
    std::error_code ec;
    if (!fs::is_directory(directory_, ec)) {
      add(directory_.string(), std::nullopt, RunnerFindingLevel::error,
          "no such bundle directory");
      return std::move(result_);
    }
    checkInfo();
    readTables();
    const ReadTable* development = nullptr;
    for (const ReadTable& table : tables_) {
      if (table.tag == developmentTag_) development = &table;
    }
    if (development == nullptr) {
      add("strings/" + developmentTag_ + ".json", std::nullopt, RunnerFindingLevel::error,
          "no table for the development language " + hostJsonQuoted(developmentTag_) +
              ", which every other table falls back to");
    }
    developmentFile_ = development ? development->file : std::string();
    developmentTable_ =
        development && development->parsed.table ? &*development->parsed.table : nullptr;
    for (const ReadTable& table : tables_) checkTable(table, &table == development);
    return std::move(result_);
  }

 private:
  void add(std::string file, std::optional<std::string> key, RunnerFindingLevel level,
           std::string message) {
    result_.findings.push_back({std::move(file), std::move(key), level, std::move(message)});
  }

  void checkInfo() {
    const std::string file = "Info.json";
    std::string problem;
    const std::optional<std::string> bytes =
        readBundleFile(directory_ / file, kHostMaxInfoBytes, problem);
    if (!bytes) {
      add(file, std::nullopt, RunnerFindingLevel::error, problem);
      return;
    }
    std::string error;
    const std::optional<HostValue> info = hostParseJson(*bytes, error);
    if (!info) {
      add(file, std::nullopt, RunnerFindingLevel::error, error);
      return;
    }
    const HostDictionary* dictionary = info->asDictionary();
    if (dictionary == nullptr) {
      add(file, std::nullopt, RunnerFindingLevel::error, "not a JSON object");
      return;
    }
    for (std::string_view key :
         {kHostShortVersionStringKey, kHostPrincipalClassKey, kHostDevelopmentLanguageKey}) {
      const HostValue* value = dictionary->find(key);
      const std::string* text = value ? value->asText() : nullptr;
      if (text == nullptr || text->empty()) {
        add(file, std::string(key), RunnerFindingLevel::error,
            value == nullptr ? "missing" : "not a text, or empty");
        continue;
      }
      if (key != kHostDevelopmentLanguageKey) continue;
      if (const std::optional<HostLocale> locale = HostLocale::fromTag(*text)) {
        developmentTag_ = locale->tag();
      } else {
        add(file, std::string(key), RunnerFindingLevel::error,
            hostJsonQuoted(*text) + " is not a well-formed language tag; " +
                std::string(kHostDefaultLanguage) + " is used");
      }
    }
  }

  void readTables() {
    for (const fs::path& path : runnerTableFiles(directory_)) {
      ReadTable table;
      table.file = "strings/" + path.filename().string();
      table.tag = path.stem().string();
      table.bytes = readBundleFile(path, maxTableBytes_, table.problem);
      if (table.bytes) table.parsed = hostParseStringTable(*table.bytes);
      tables_.push_back(std::move(table));
    }
  }

  void checkTable(const ReadTable& table, bool isDevelopment) {
    const std::optional<HostLocale> locale = HostLocale::fromTag(table.tag);
    if (!locale) {
      add(table.file, std::nullopt, RunnerFindingLevel::warning,
          "the file name is not a well-formed language tag, so no locale chooses this table");
    } else if (locale->tag() != table.tag) {
      add(table.file, std::nullopt, RunnerFindingLevel::warning,
          "the file name is not the canonical language tag; the bundle looks for strings/" +
              locale->tag() + ".json");
    }
    if (!table.bytes) {
      // The extension reads such a table as an empty one.
      add(table.file, std::nullopt, RunnerFindingLevel::error,
          table.problem + "; the extension treats it as empty");
      coverage(table, nullptr, isDevelopment);
      return;
    }
    for (const HostStringTableError& error : table.parsed.errors) {
      if (!error.key) {
        add(table.file, std::nullopt, RunnerFindingLevel::error, error.message);
      } else if (error.entryOnly) {
        // The parser names the key; the finding's key field does that here.
        std::string message = error.message;
        const std::string prefix = "the plural entry " + hostJsonQuoted(*error.key) + ": ";
        if (message.starts_with(prefix)) message.erase(0, prefix.size());
        add(table.file, *error.key, RunnerFindingLevel::error,
            "malformed plural entry: " + message + "; the key is left out");
      } else {
        add(table.file, *error.key, RunnerFindingLevel::error,
            "the value is neither a text nor a plural entry, so the whole table is treated as "
            "empty");
      }
    }
    const HostStringTable* entries = table.parsed.table ? &*table.parsed.table : nullptr;
    if (entries != nullptr) {
      for (const std::string& key : keysInOrder(*table.bytes, *entries)) {
        checkEntry(table, locale, key, entries->find(key)->second, isDevelopment);
      }
    }
    coverage(table, entries, isDevelopment);
  }

  // The table's keys in document order, each once.
  static std::vector<std::string> keysInOrder(std::string_view bytes,
                                              const HostStringTable& entries) {
    std::vector<std::string> keys;
    std::set<std::string, std::less<>> seen;
    std::string error;
    if (const auto document = HostJsonDocument::parse(bytes, error, kHostJsonMaxDepthLimit)) {
      document->root().forEachMember([&](std::string_view key, const HostJsonPart&) {
        if (entries.contains(key) && seen.emplace(key).second) keys.emplace_back(key);
      });
    }
    return keys;
  }

  void checkEntry(const ReadTable& table, const std::optional<HostLocale>& locale,
                  const std::string& key, const HostStringTableEntry& entry, bool isDevelopment) {
    const HostStringTableEntry* developmentEntry = nullptr;
    if (!isDevelopment && developmentTable_ != nullptr) {
      auto it = developmentTable_->find(key);
      if (it == developmentTable_->end()) {
        add(table.file, key, RunnerFindingLevel::warning,
            "not in the development language's table (" + developmentFile_ +
                "), so other languages do not know the key");
      } else {
        developmentEntry = &it->second;
      }
    }
    std::set<std::size_t> developmentPositions;
    if (developmentEntry) developmentPositions = positionsOf(*developmentEntry);

    for (const NamedText& text : textsOf(entry)) {
      checkText(table.file, key, text, developmentEntry ? &developmentPositions : nullptr);
    }
    if (hostCanonicallyEquivalent(entry.text, kZVKUnrecognizedFormatStringKeySentinel)) {
      add(table.file, key, RunnerFindingLevel::error,
          "the text is canonically equivalent to the lookups' default " +
              hostJsonQuoted(kZVKUnrecognizedFormatStringKeySentinel) +
              ", so the key counts as unsupported in every language");
    }
    if (developmentEntry) {
      const std::set<std::size_t> positions = positionsOf(entry);
      std::vector<std::size_t> unused;
      std::set_difference(developmentPositions.begin(), developmentPositions.end(),
                          positions.begin(), positions.end(), std::back_inserter(unused));
      if (!unused.empty()) {
        add(table.file, key, RunnerFindingLevel::warning,
            "takes fewer arguments than the text of " + developmentFile_ + " (not " +
                positionList(unused) + ")");
      }
    }
    if (entry.plural && locale) checkCategories(table.file, *locale, key, *entry.plural);
  }

  void checkText(const std::string& file, const std::string& key, const NamedText& named,
                 const std::set<std::size_t>* developmentPositions) {
    const std::string_view text = named.text;
    const std::string subject = named.label.empty() ? "the text " : named.label;
    std::vector<std::string_view> dropped;
    std::optional<std::string_view> lonePercent;
    HostFormatParser parser(text);
    HostFormatPiece piece;
    while (parser.next(piece)) {
      if (piece.kind == HostFormatPiece::Kind::dropped) dropped.push_back(piece.text);
      if (piece.kind == HostFormatPiece::Kind::lonePercent && !lonePercent) {
        const std::size_t at = static_cast<std::size_t>(piece.text.data() - text.data());
        // Quoted up to the letter that ends what was meant as a directive.
        std::size_t end = at + 1;
        while (end < text.size() && end - at < kQuotedDirectiveBytes) {
          const auto c = static_cast<unsigned char>(text[end]);
          if (std::isspace(c) || c >= 0x80) break;
          ++end;
          if (std::isalpha(c)) break;
        }
        lonePercent = text.substr(at, end - at);
      }
    }
    const HostFormatSummary summary = hostScanFormat(text);
    if (summary.mixesPositions) {
      add(file, key, RunnerFindingLevel::error,
          subject + "mixes %s and %N$s placeholders; use one kind");
    }
    if (!dropped.empty()) {
      std::string list;
      for (std::string_view directive : dropped) {
        if (!list.empty()) list.append(", ");
        list.append(directive);
      }
      add(file, key, RunnerFindingLevel::error,
          subject + "uses " + list + ", which the renderer drops together with " +
              (dropped.size() == 1 ? "its argument" : "their arguments") + "; use %s or %N$s");
    }
    if (lonePercent) {
      add(file, key, RunnerFindingLevel::error,
          subject + "has a '%' that starts no placeholder (" + hostJsonQuoted(*lonePercent) +
              "); write %% for a percent sign");
    }
    if (developmentPositions) {
      std::vector<std::size_t> extra;
      const std::set<std::size_t> positions = positionsOf(text);
      std::set_difference(positions.begin(), positions.end(), developmentPositions->begin(),
                          developmentPositions->end(), std::back_inserter(extra));
      if (!extra.empty()) {
        add(file, key, RunnerFindingLevel::error,
            subject + "takes " + positionList(extra) + ", which the text of " + developmentFile_ +
                " does not take");
      }
    }
  }

  void checkCategories(const std::string& file, const HostLocale& locale, const std::string& key,
                       const HostPluralEntry& entry) {
    const std::vector<HostPluralCategory> used = hostPluralCategoriesOf(locale.tag());
    for (HostPluralCategory category : kCategories) {
      const bool uses = std::find(used.begin(), used.end(), category) != used.end();
      const bool has = entry.form(category) != nullptr;
      const std::string name = hostJsonQuoted(hostPluralCategoryName(category));
      if (uses && !has) {
        add(file, key, RunnerFindingLevel::warning,
            "the plural entry has no " + name + " form, which " + locale.tag() +
                " uses; such numbers get the \"other\" form");
      } else if (has && !uses) {
        add(file, key, RunnerFindingLevel::warning,
            "the plural entry has a " + name + " form, which " + locale.tag() + " never uses");
      }
    }
  }

  void coverage(const ReadTable& table, const HostStringTable* entries, bool isDevelopment) {
    if (isDevelopment || developmentTable_ == nullptr) return;
    RunnerCoverage coverage;
    coverage.tag = table.tag;
    coverage.file = table.file;
    coverage.total = developmentTable_->size();
    for (const auto& [key, entry] : *developmentTable_) {
      if (entries != nullptr && entries->contains(key)) {
        ++coverage.translated;
      } else {
        coverage.missing.push_back(key);
      }
    }
    std::sort(coverage.missing.begin(), coverage.missing.end());
    result_.coverage.push_back(std::move(coverage));
  }

  fs::path directory_;
  std::size_t maxTableBytes_;
  std::string developmentTag_{kHostDefaultLanguage};
  std::vector<ReadTable> tables_;
  std::string developmentFile_;
  const HostStringTable* developmentTable_ = nullptr;
  RunnerBundleCheck result_;
};

}  // namespace

RunnerBundleCheck runnerCheckBundle(const fs::path& directory, std::size_t maxTableBytes) {
  return Checker(directory, maxTableBytes).run();
}

std::vector<fs::path> runnerTableFiles(const fs::path& bundle) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(bundle / "strings", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string_view runnerFindingLevelName(RunnerFindingLevel level) {
  return level == RunnerFindingLevel::error ? "error" : "warning";
}
