#include "host/resource_bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "host/deferred_notification_string.h"
#include "host/format_chain.h"
#include "host/json_reader.h"
#include "host/json_writer.h"
#include "host/locale.h"
#include "host/plural_entry.h"
#include "host/plural_rules.h"
#include "host/regular_file.h"
#include "host/seeded_hash.h"
#include "host/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultDevelopmentLanguage = "en";
// How many tags without a table a bundle remembers (see Tables::missingTags).
constexpr std::size_t kMaxMissingTags = 64;
// How many resolved chains a bundle remembers (see Tables::chains).
constexpr std::size_t kMaxChains = 64;

// A key's entry: its text, or for a plural entry its `other` form and the
// entry.
struct TableEntry {
  std::string text;
  std::shared_ptr<const HostPluralEntry> plural;
  HostPreparedText prepared;  // of `text`, once its table's language is known
};

// A loaded string table, hashed for lookups by key, with what rendering
// needs of its language.
struct LookupTable {
  std::string tag;
  HostTextDirection direction = HostTextDirection::leftToRight;
  std::unordered_map<std::string, TableEntry, HostSeededTextHash, std::equal_to<>> entries;
};

// A tag as tables are keyed: canonical when it is a well-formed tag, else as
// given.
std::string tableTag(std::string_view tag) {
  if (auto locale = HostLocale::fromTag(tag)) return locale->tag();
  return std::string(tag);
}

// Gives a table its language and prepares its texts for rendering.
void prepare(LookupTable& table, std::string_view tag) {
  table.tag = std::string(tag);
  table.direction = hostLanguageDirection(tag);
  for (auto& [key, entry] : table.entries) {
    if (!entry.plural) entry.prepared = hostPrepareText(entry.text, table.direction);
  }
}

std::string developmentLanguageOf(const HostDictionary& info) {
  const HostValue* value = info.find(kHostDevelopmentLanguageKey);
  if (value && value->asText()) {
    if (auto locale = HostLocale::fromTag(*value->asText())) return locale->tag();
  }
  return std::string(kDefaultDevelopmentLanguage);
}

// Arguments are isolated unless Info.json turns it off.
bool isolatesArguments(const HostDictionary& info) {
  const HostValue* value = info.find(kHostIsolateArgumentsKey);
  return !(value && value->asBoolean() && !*value->asBoolean());
}

struct BundleState {
  std::mutex mutex;
  std::shared_ptr<HostResourceBundle> bundle;
};

BundleState& bundleState() {
  static auto* state = new BundleState;  // never destroyed
  return *state;
}

}  // namespace

struct HostResourceBundle::Tables {
  // Empty for an in-memory bundle, whose tables are all in `loaded`.
  fs::path directory;
  std::string developmentTag;
  // The tags asked for so far; std::nullopt records that it has no table.
  // Tables are never dropped, so pointers to them stay valid.
  std::map<std::string, std::optional<LookupTable>, std::less<>> loaded;
  // Entries in `loaded` without a table. Requests name any tag they like,
  // so these are bounded: past kMaxMissingTags they are forgotten.
  std::size_t missingTags = 0;
  HostBundleDiagnostics diagnostics;
  HostBundleLimits limits;
  // Whether the strings folder has been looked at, and whether it is
  // unusable (reported once; then no table is read).
  bool folderChecked = false;
  bool folderUnusable = false;
  // The tables and keys whose body has been reported cut (each once).
  std::set<std::string, std::less<>> cutKeys;
  // Rendering: Info.json's IsolateArguments, the plural rules of the
  // tables' languages, and the tables and keys whose text has been reported
  // as not fitting its arguments (each once).
  bool isolateArguments = true;
  HostPluralRules pluralRules;
  std::set<std::string, std::less<>> reportedFallbacks;

  // The chosen table and the development language's, per locale tag seen
  // (null when there is none). Requests switch between a few locales, so
  // each tag's chain is resolved once; the chains are forgotten whenever
  // tags without a table are, so that such a tag is looked for again.
  struct Chain {
    const LookupTable* chosen = nullptr;
    const LookupTable* development = nullptr;
  };
  std::map<std::string, Chain, std::less<>> chains;
  // The chain of the last locale seen, and its tag.
  std::string chainTag;
  const Chain* chain = nullptr;

  // The last key found in a table, and its entry. The kit looks a key up
  // and then has it rendered, so the second lookup is answered from here.
  // Tables are never dropped or changed once loaded, so the pointers stay
  // valid.
  std::string lastKey;
  const LookupTable* lastTable = nullptr;
  const TableEntry* lastEntry = nullptr;

  const LookupTable* table(std::string_view tag);
  const TableEntry* entry(const LookupTable& table, std::string_view key);
  std::optional<LookupTable> load(const fs::path& file);
  bool folderUsable();
  void report(const fs::path& file, std::string_view what) const {
    if (diagnostics) diagnostics(file, what);
  }
  // Reports what `describe()` gives about `key` of `table` ("the text of
  // \"K\"" and that) the first time this table and key meet it; the text
  // is built only then, not on every request that meets it again.
  template <typename Describe>
  void reportOnce(std::set<std::string, std::less<>>& reported, const LookupTable& table,
                  std::string_view key, const Describe& describe) {
    if (!reported.insert(table.tag + '\n' + std::string(key)).second || !diagnostics) return;
    std::string message = "the text of ";
    hostAppendJsonString(key, message);
    message.append(describe());
    diagnostics(fileName(table), message);
  }
  void useLocale(const HostLocale& locale);
  const std::string* find(std::string_view key);
  std::optional<std::string> render(std::string_view key, const std::optional<HostList>& arguments);
  std::string fileName(const LookupTable& table) const;
};

const LookupTable* HostResourceBundle::Tables::table(std::string_view tag) {
  auto it = loaded.find(tag);
  if (it == loaded.end()) {
    std::optional<LookupTable> table;
    if (!directory.empty() && folderUsable()) {
      table = load(directory / "strings" / (std::string(tag) + ".json"));
    }
    if (table) prepare(*table, tag);
    if (!table && ++missingTags > kMaxMissingTags) {
      std::erase_if(loaded, [](const auto& entry) { return !entry.second; });
      missingTags = 1;
      chains.clear();
      chain = nullptr;
    }
    it = loaded.emplace(std::string(tag), std::move(table)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Looks at the strings folder once. A folder that is there but cannot be
// searched and read is reported; then no table is read. No folder at all
// is a bundle without tables.
bool HostResourceBundle::Tables::folderUsable() {
  if (folderChecked) return !folderUnusable;
  folderChecked = true;
  const fs::path folder = directory / "strings";
  struct stat status {};
  std::string problem;
  if (::stat(folder.c_str(), &status) != 0) {
    if (errno != ENOENT) problem = std::string("cannot be read (") + std::strerror(errno) + ")";
  } else if (!S_ISDIR(status.st_mode)) {
    problem = "not a folder";
  } else if (::access(folder.c_str(), R_OK | X_OK) != 0) {
    problem = std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  if (problem.empty()) return true;
  folderUnusable = true;
  report(folder, problem + "; every string table treated as empty");
  return false;
}

// Reads one table file: none when there is no file. A file that cannot be
// used is reported here, once, and gives an empty table; so is each
// malformed entry, which is left out.
std::optional<LookupTable> HostResourceBundle::Tables::load(const fs::path& file) {
  const HostRegularFile read = hostReadRegularFile(file, limits.maxTableBytes);
  if (read.problem == HostRegularFile::Problem::missing) return std::nullopt;
  if (read.problem != HostRegularFile::Problem::none) {
    report(file, read.describe(limits.maxTableBytes) + "; treated as empty");
    return LookupTable();
  }
  HostStringTableParse parsed = hostParseStringTable(read.bytes);
  if (!parsed.table) {
    // One report per file: the first fault says that the table is unusable.
    for (const HostStringTableError& error : parsed.errors) {
      if (!error.entryOnly) {
        report(file, error.message + "; treated as empty");
        break;
      }
    }
    return LookupTable();
  }
  for (const HostStringTableError& error : parsed.errors) report(file, error.message + "; left out");
  LookupTable table;
  table.entries.reserve(parsed.table->size());
  for (auto& [key, entry] : *parsed.table) {
    table.entries.emplace(key, TableEntry{std::move(entry.text), std::move(entry.plural), {}});
  }
  return table;
}

void HostResourceBundle::Tables::useLocale(const HostLocale& locale) {
  if (chain != nullptr && chainTag == locale.tag()) return;
  auto it = chains.find(locale.tag());
  if (it == chains.end()) {
    Chain resolved;
    resolved.development = table(developmentTag);
    resolved.chosen = table(locale.tag());
    if (!resolved.chosen && locale.language() != locale.tag()) {
      resolved.chosen = table(locale.language());
    }
    if (!resolved.chosen) resolved.chosen = resolved.development;
    // Bounded like the tags without a table: requests name any tag.
    if (chains.size() >= kMaxChains) chains.clear();
    it = chains.emplace(locale.tag(), resolved).first;
  }
  chainTag = locale.tag();
  chain = &it->second;
}

const TableEntry* HostResourceBundle::Tables::entry(const LookupTable& table,
                                                    std::string_view key) {
  if (lastTable == &table && lastKey == key) return lastEntry;
  auto it = table.entries.find(key);
  if (it == table.entries.end()) return nullptr;
  lastTable = &table;
  lastKey.assign(key);
  lastEntry = &it->second;
  return lastEntry;
}

const std::string* HostResourceBundle::Tables::find(std::string_view key) {
  useLocale(HostLocale::userLocale());
  const LookupTable* chosen = chain->chosen;
  const LookupTable* development = chain->development;
  if (chosen) {
    if (const TableEntry* found = entry(*chosen, key)) return &found->text;
  }
  if (development && development != chosen) {
    if (const TableEntry* found = entry(*development, key)) return &found->text;
  }
  return nullptr;
}

std::string HostResourceBundle::Tables::fileName(const LookupTable& table) const {
  const fs::path file = fs::path("strings") / (table.tag + ".json");
  return directory.empty() ? file.string() : (directory / file).string();
}

std::optional<std::string> HostResourceBundle::Tables::render(
    std::string_view key, const std::optional<HostList>& arguments) {
  useLocale(HostLocale::userLocale());
  HostChainEntry entries[2];
  const LookupTable* from[2] = {};
  std::size_t size = 0;
  auto add = [&](const LookupTable* table) {
    if (table == nullptr || (size > 0 && table == from[0])) return;
    const TableEntry* found = entry(*table, key);
    if (found == nullptr) return;
    entries[size] = HostChainEntry{table->tag, found->text, found->plural.get(), table->direction,
                                   found->plural ? nullptr : &found->prepared};
    from[size++] = table;
  };
  add(chain->chosen);
  // The development language's text is only needed when the chosen one may
  // not fit, which is known in advance for a plain text and for a plural
  // entry all of whose forms fit.
  const std::size_t count = arguments ? arguments->size() : 0;
  if (size == 0 || (entries[0].plural ? !entries[0].plural->allFormsFit(count)
                                      : !entries[0].prepared->summary.fits(count))) {
    add(chain->development);
  }
  if (size == 0) return std::nullopt;
  HostChainResult result = hostRenderFromChain(std::span(entries, size), arguments,
                                               isolateArguments, pluralRules, limits.maxBodyBytes);
  if (result.used > 0) {
    reportOnce(reportedFallbacks, *from[0], key, [&] {
      return " does not fit its arguments; the text of " + fileName(*from[result.used]) +
             " is used";
    });
  }
  if (hostCutAtCharacterBoundary(result.body, limits.maxBodyBytes)) {
    reportOnce(cutKeys, *from[result.used], key, [&] {
      return " gives a body longer than " + std::to_string(limits.maxBodyBytes) +
             " bytes; cut there";
    });
  }
  return std::move(result.body);
}

HostResourceBundle::HostResourceBundle(HostDictionary info, std::map<std::string, Table> tables)
    : tables_(std::make_unique<Tables>()), info_(std::move(info)) {
  tables_->developmentTag = developmentLanguageOf(info_);
  tables_->isolateArguments = isolatesArguments(info_);
  for (auto& [tag, table] : tables) {
    LookupTable lookup;
    lookup.entries.reserve(table.size());
    for (auto& [key, text] : table) lookup.entries.emplace(key, TableEntry{std::move(text), nullptr, {}});
    const std::string canonical = tableTag(tag);
    prepare(lookup, canonical);
    tables_->loaded.insert_or_assign(canonical, std::move(lookup));
  }
}

HostResourceBundle::HostResourceBundle(fs::path directory, HostDictionary info)
    : tables_(std::make_unique<Tables>()), info_(std::move(info)) {
  tables_->directory = std::move(directory);
  tables_->developmentTag = developmentLanguageOf(info_);
  tables_->isolateArguments = isolatesArguments(info_);
}

HostResourceBundle::~HostResourceBundle() = default;

std::shared_ptr<HostResourceBundle> HostResourceBundle::open(const fs::path& directory,
                                                             std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    error = directory.string() + ": no such bundle directory";
    return nullptr;
  }
  const fs::path infoFile = directory / "Info.json";
  const std::string infoName = infoFile.string();
  const HostRegularFile read = hostReadRegularFile(infoFile, kHostMaxInfoBytes);
  if (read.problem != HostRegularFile::Problem::none) {
    error = infoName + ": " + read.describe(kHostMaxInfoBytes);
    return nullptr;
  }
  std::string parseError;
  std::optional<HostValue> info = hostParseJson(read.bytes, parseError);
  if (!info) {
    error = infoName + ": not valid JSON";
    if (!parseError.empty() && parseError != "not valid JSON") error += " (" + parseError + ")";
    return nullptr;
  }
  if (!info->asDictionary()) {
    error = infoName + ": not a JSON object";
    return nullptr;
  }
  return std::shared_ptr<HostResourceBundle>(
      new HostResourceBundle(directory, *info->asDictionary()));
}

void HostResourceBundle::setDiagnostics(HostBundleDiagnostics diagnostics) {
  tables_->diagnostics = std::move(diagnostics);
}

void HostResourceBundle::setLimits(const HostBundleLimits& limits) { tables_->limits = limits; }

const HostBundleLimits& HostResourceBundle::limits() const { return tables_->limits; }

std::shared_ptr<HostResourceBundle> HostResourceBundle::extensionBundle() {
  BundleState& state = bundleState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.bundle;
}

void HostResourceBundle::setExtensionBundle(std::shared_ptr<HostResourceBundle> bundle) {
  BundleState& state = bundleState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.bundle = std::move(bundle);
}

std::optional<HostValue> HostResourceBundle::infoValue(std::string_view key) const {
  if (const HostValue* value = info_.find(key)) return *value;
  return std::nullopt;
}

std::string_view HostResourceBundle::lookUpString(std::string_view key,
                                                  std::string_view defaultValue) const {
  if (const std::string* text = tables_->find(key)) return *text;
  return defaultValue;
}

std::optional<std::string_view> HostResourceBundle::formatText(std::string_view key) const {
  if (const std::string* text = tables_->find(key)) return std::string_view(*text);
  return std::nullopt;
}

std::optional<std::string> HostResourceBundle::renderFormat(
    std::string_view key, const std::optional<HostList>& arguments) const {
  return tables_->render(key, arguments);
}
