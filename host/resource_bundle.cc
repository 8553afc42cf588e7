#include "host/resource_bundle.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>

#include "host/json_reader.h"
#include "host/locale.h"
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

  const LookupTable* table(std::string_view tag);
  LookupTable load(const fs::path& file);
  void useLocale(const HostLocale& locale);
  const std::string* find(std::string_view key);
};

const LookupTable* HostResourceBundle::Tables::table(std::string_view tag) {
  auto it = loaded.find(tag);
  if (it == loaded.end()) {
    std::optional<LookupTable> table;
    if (!directory.empty()) {
      const fs::path file = directory / "strings" / (std::string(tag) + ".json");
      std::error_code ec;
      if (fs::exists(file, ec)) table = load(file);
    }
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

// Reads one table file. A file that cannot be used is reported here, once,
// and gives an empty table.
LookupTable HostResourceBundle::Tables::load(const fs::path& file) {
  auto fail = [&](std::string_view what) {
    if (diagnostics) diagnostics(file, what);
    return LookupTable();
  };
  std::error_code ec;
  std::string bytes;
  std::ifstream in(file, std::ios::binary);
  if (fs::is_regular_file(file, ec) && in) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!fs::is_regular_file(file, ec) || !in || in.bad()) return fail("cannot be read");
  HostStringTableParse parsed = hostParseStringTable(bytes);
  // One report per file: the first fault says that the table is unusable.
  if (!parsed.table) return fail(parsed.errors.front().message);
  return std::move(*parsed.table);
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

const std::string* HostResourceBundle::Tables::find(std::string_view key) {
  useLocale(HostLocale::userLocale());
  const LookupTable* chosen = chain->chosen;
  const LookupTable* development = chain->development;
  if (chosen) {
    if (auto it = chosen->find(key); it != chosen->end()) return &it->second;
  }
  if (development && development != chosen) {
    if (auto it = development->find(key); it != development->end()) return &it->second;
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
  if (!fs::exists(infoFile, ec)) {
    error = infoName + ": missing";
    return nullptr;
  }
  std::string text;
  std::ifstream in(infoFile, std::ios::binary);
  if (fs::is_regular_file(infoFile, ec) && in) {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!fs::is_regular_file(infoFile, ec) || !in || in.bad()) {
    error = infoName + ": cannot be read";
    return nullptr;
  }
  std::string parseError;
  std::optional<HostValue> info = hostParseJson(text, parseError);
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
