#include "host/resource_bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "host/json_reader.h"
#include "host/json_writer.h"
#include "host/locale.h"
#include "host/regular_file.h"
#include "host/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultDevelopmentLanguage = "en";
// How many tags without a table a bundle remembers (see Tables::missingTags).
constexpr std::size_t kMaxMissingTags = 64;
// How many resolved chains a bundle remembers (see Tables::chains).
constexpr std::size_t kMaxChains = 64;

using LookupTable = HostStringTable;

// A tag as tables are keyed: canonical when it is a well-formed tag, else as
// given.
std::string tableTag(std::string_view tag) {
  if (auto locale = HostLocale::fromTag(tag)) return locale->tag();
  return std::string(tag);
}

std::string developmentLanguageOf(const HostDictionary& info) {
  const HostValue* value = info.find(kHostDevelopmentLanguageKey);
  if (value && value->asText()) {
    if (auto locale = HostLocale::fromTag(*value->asText())) return locale->tag();
  }
  return std::string(kDefaultDevelopmentLanguage);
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
  // The keys whose body has been reported cut. Only keys that a table holds
  // are reported, so this is bounded by the tables.
  std::set<std::string, std::less<>> cutKeys;

  // The chosen table and the development language's, per locale tag seen
  // (null when there is none). Requests switch between a few locales, so
  // each tag's chain is resolved once; the chains are forgotten whenever
  // tags without a table are, so that such a tag is looked for again.
  struct Chain {
    const LookupTable* chosen = nullptr;
    const LookupTable* development = nullptr;
    // The tags of those tables (keys of `loaded`, which stay put).
    const std::string* chosenTag = nullptr;
    const std::string* developmentTag = nullptr;
  };
  std::map<std::string, Chain, std::less<>> chains;
  // The chain of the last locale seen, and its tag.
  std::string chainTag;
  const Chain* chain = nullptr;

  // The table of `tag` (its tag in `loaded` through `storedTag`), or null.
  const LookupTable* table(std::string_view tag, const std::string** storedTag = nullptr);
  std::optional<LookupTable> load(const fs::path& file);
  bool folderUsable();
  void report(const fs::path& file, std::string_view what) const {
    if (diagnostics) diagnostics(file, what);
  }
  void useLocale(const HostLocale& locale);
  // The key's text, and the tag of the table it came from.
  const std::string* find(std::string_view key, const std::string** tag = nullptr);
};

const LookupTable* HostResourceBundle::Tables::table(std::string_view tag,
                                                     const std::string** storedTag) {
  auto it = loaded.find(tag);
  if (it == loaded.end()) {
    std::optional<LookupTable> table;
    if (!directory.empty() && folderUsable()) {
      table = load(directory / "strings" / (std::string(tag) + ".json"));
    }
    if (!table && ++missingTags > kMaxMissingTags) {
      std::erase_if(loaded, [](const auto& entry) { return !entry.second; });
      missingTags = 1;
      chains.clear();
      chain = nullptr;
    }
    it = loaded.emplace(std::string(tag), std::move(table)).first;
  }
  if (storedTag) *storedTag = &it->first;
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
// used is reported here, once, and gives an empty table.
std::optional<LookupTable> HostResourceBundle::Tables::load(const fs::path& file) {
  auto fail = [&](std::string_view what) {
    report(file, std::string(what) + "; treated as empty");
    return LookupTable();
  };
  const HostRegularFile read = hostReadRegularFile(file, limits.maxTableBytes);
  if (read.problem == HostRegularFile::Problem::missing) return std::nullopt;
  if (read.problem != HostRegularFile::Problem::none) {
    return fail(read.describe(limits.maxTableBytes));
  }
  HostStringTableParse parsed = hostParseStringTable(read.bytes);
  // One report per file: the first fault says that the table is unusable.
  if (!parsed.table) return fail(parsed.errors.front().message);
  return std::move(*parsed.table);
}

void HostResourceBundle::Tables::useLocale(const HostLocale& locale) {
  if (chain != nullptr && chainTag == locale.tag()) return;
  auto it = chains.find(locale.tag());
  if (it == chains.end()) {
    Chain resolved;
    resolved.development = table(developmentTag, &resolved.developmentTag);
    resolved.chosen = table(locale.tag(), &resolved.chosenTag);
    if (!resolved.chosen && locale.language() != locale.tag()) {
      resolved.chosen = table(locale.language(), &resolved.chosenTag);
    }
    if (!resolved.chosen) {
      resolved.chosen = resolved.development;
      resolved.chosenTag = resolved.developmentTag;
    }
    // Bounded like the tags without a table: requests name any tag.
    if (chains.size() >= kMaxChains) chains.clear();
    it = chains.emplace(locale.tag(), resolved).first;
  }
  chainTag = locale.tag();
  chain = &it->second;
}

const std::string* HostResourceBundle::Tables::find(std::string_view key,
                                                    const std::string** tag) {
  useLocale(HostLocale::userLocale());
  const LookupTable* chosen = chain->chosen;
  const LookupTable* development = chain->development;
  if (chosen) {
    if (auto it = chosen->find(key); it != chosen->end()) {
      if (tag) *tag = chain->chosenTag;
      return &it->second;
    }
  }
  if (development && development != chosen) {
    if (auto it = development->find(key); it != development->end()) {
      if (tag) *tag = chain->developmentTag;
      return &it->second;
    }
  }
  return nullptr;
}

HostResourceBundle::HostResourceBundle(HostDictionary info, std::map<std::string, Table> tables)
    : tables_(std::make_unique<Tables>()), info_(std::move(info)) {
  tables_->developmentTag = developmentLanguageOf(info_);
  for (auto& [tag, table] : tables) {
    LookupTable lookup;
    lookup.reserve(table.size());
    for (auto& [key, text] : table) lookup.emplace(key, std::move(text));
    tables_->loaded.insert_or_assign(tableTag(tag), std::move(lookup));
  }
}

HostResourceBundle::HostResourceBundle(fs::path directory, HostDictionary info)
    : tables_(std::make_unique<Tables>()), info_(std::move(info)) {
  tables_->directory = std::move(directory);
  tables_->developmentTag = developmentLanguageOf(info_);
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

void HostResourceBundle::reportCutBody(std::string_view key) const {
  const std::string* tag = nullptr;
  if (tables_->find(key, &tag) == nullptr || tag == nullptr) return;
  if (!tables_->cutKeys.emplace(key).second) return;
  std::string what;
  hostAppendJsonString(key, what);
  what.append(" gives a body longer than ");
  what.append(std::to_string(tables_->limits.maxBodyBytes));
  what.append(" bytes; cut there");
  tables_->report(fs::path(tables_->directory) / "strings" / (*tag + ".json"), what);
}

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
