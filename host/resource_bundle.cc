#include "host/resource_bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

#include "host/base/json_reader.h"
#include "host/base/json_writer.h"
#include "host/base/locale.h"
#include "host/base/published_value.h"
#include "host/base/time_zone.h"
#include "host/base/regular_file.h"
#include "host/strings/string_catalog.h"

namespace fs = std::filesystem;

namespace {

std::string developmentLanguageOf(const HostDictionary& info) {
  const HostValue* value = info.find(kHostDevelopmentLanguageKey);
  if (value && value->asText()) {
    if (auto locale = HostLocale::fromTag(*value->asText())) return locale->tag();
  }
  return std::string(kHostDefaultLanguage);
}

// Arguments are isolated unless Info.json turns it off.
bool isolatesArguments(const HostDictionary& info) {
  const HostValue* value = info.find(kHostIsolateArgumentsKey);
  return !(value && value->asBoolean() && !*value->asBoolean());
}

HostTextSyntax textSyntaxOf(const HostDictionary& info) {
  const HostValue* value = info.find(kHostTextSyntaxKey);
  const std::string* text = value ? value->asText() : nullptr;
  return text && *text == "icu" ? HostTextSyntax::icu : HostTextSyntax::printf;
}

}  // namespace

// The running extension's bundle: read for every request, set at start.
HostPublished<std::shared_ptr<HostResourceBundle>>& HostResourceBundle::bundleState() {
  static auto* state =  // never destroyed
      new HostPublished<std::shared_ptr<HostResourceBundle>>(nullptr);
  return *state;
}

// The bundle's side of its tables: the files, and telling the diagnostics
// once of what the catalog finds wrong.
struct HostResourceBundle::Tables {
  // Empty for an in-memory bundle, whose tables are all in the catalog.
  fs::path directory;
  HostBundleDiagnostics diagnostics;
  // Whether the strings folder has been looked at, and whether it is
  // unusable (reported once; then no table is read).
  bool folderChecked = false;
  bool folderUnusable = false;
  // Tables that resolve outside `directory` are not read (setConfined).
  bool confined = false;
  // The tables and keys whose body has been reported cut, and those whose
  // text has been reported as not fitting its arguments (each once).
  std::set<std::string, std::less<>> cutKeys;
  std::set<std::string, std::less<>> reportedFallbacks;
  // The tables, keys and problems of bad typed arguments reported (each
  // once; problems do not quote the payload, so these stay bounded by the
  // keys and the kinds of problem).
  std::set<std::string, std::less<>> reportedArgumentProblems;
  std::unique_ptr<HostStringCatalog> catalog;
  HostBundleRenderObserver renderObserver;

  HostTableSource read(std::string_view tag);
  bool folderUsable();
  static fs::path tableFile(std::string_view tag) {
    return fs::path("strings") / (std::string(tag) + ".json");
  }
  std::string fileName(std::string_view tag) const {
    const fs::path file = tableFile(tag);
    return directory.empty() ? file.string() : (directory / file).string();
  }
  // Tells the diagnostics what the catalog found since it was last asked.
  void reportProblems() {
    if (!catalog->hasProblems()) return;
    for (const HostCatalogProblem& problem : catalog->takeProblems()) {
      if (diagnostics) diagnostics(fileName(problem.tag), problem.what);
    }
  }
  // renderFormat for a tool that observes each render (setRenderObserver):
  // the same body and reports, and the observer told where it came from and
  // which ICU cases it took.
  std::optional<std::string> renderObserved(std::string_view key,
                                            const std::optional<HostList>& arguments);
  // Reports, each once, what a render of `key` found: a text that did not
  // fit, bad typed arguments, a cut body. Out of line: most renders find
  // nothing and skip it.
  [[gnu::noinline]] void reportRendered(std::string_view key, const HostCatalogRender& rendered);
  // Reports a bad typed argument of a body of `key` from `file` (a table,
  // or the strings folder for a key no table holds) the first time this
  // file, key and problem meet.
  void reportArgumentProblem(const std::string& file, std::string_view key,
                             std::string_view problem) {
    std::string once(file);
    once += '\n';
    once += key;
    once += '\n';
    once += problem;
    if (!reportedArgumentProblems.insert(std::move(once)).second || !diagnostics) return;
    std::string message = "a body of ";
    hostAppendJsonString(key, message);
    message += ": ";
    message += problem;
    message += "; shown as the empty text";
    diagnostics(file, message);
  }
  // Reports what `describe()` gives about `key` of the table of `tag` ("the
  // text of \"K\"" and that) the first time this table and key meet it; the
  // text is built only then, not on every request that meets it again.
  template <typename Describe>
  void reportOnce(std::set<std::string, std::less<>>& reported, std::string_view tag,
                  std::string_view key, const Describe& describe) {
    std::string once(tag);
    once += '\n';
    once += key;
    if (!reported.insert(std::move(once)).second || !diagnostics) return;
    std::string message = "the text of ";
    hostAppendJsonString(key, message);
    message.append(describe());
    diagnostics(fileName(tag), message);
  }
};

// Reads the table file of `tag` for the catalog.
HostTableSource HostResourceBundle::Tables::read(std::string_view tag) {
  if (directory.empty() || !folderUsable()) return {};
  const fs::path path = directory / "strings" / (std::string(tag) + ".json");
  if (confined) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    const fs::path root = fs::weakly_canonical(directory, ec);
    const fs::path relative = resolved.lexically_relative(root);
    if (!ec && fs::exists(fs::symlink_status(path, ec)) &&
        (relative.empty() || *relative.begin() == "..")) {
      return {HostTableSource::Kind::unusable, "resolves outside the bundle; not read"};
    }
  }
  HostRegularFile file = hostReadRegularFile(path, catalog->limits().maxTableBytes);
  switch (file.problem) {
    case HostRegularFile::Problem::none:
      return {HostTableSource::Kind::bytes, std::move(file.bytes)};
    case HostRegularFile::Problem::missing:
      return {};
    default:
      return {HostTableSource::Kind::unusable, file.describe(catalog->limits().maxTableBytes)};
  }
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
  if (diagnostics) diagnostics(folder, problem + "; every string table treated as empty");
  return false;
}

HostResourceBundle::HostResourceBundle(HostDictionary info, std::map<std::string, Table> tables)
    : HostResourceBundle(fs::path(), std::move(info)) {
  for (auto& [tag, table] : tables) {
    tables_->catalog->addTable(tag, std::map<std::string, std::string>(table.begin(), table.end()));
  }
}

HostResourceBundle::HostResourceBundle(fs::path directory, HostDictionary info)
    : tables_(std::make_unique<Tables>()), info_(std::move(info)) {
  tables_->directory = std::move(directory);
  Tables* tables = tables_.get();
  tables_->catalog = std::make_unique<HostStringCatalog>(
      developmentLanguageOf(info_), isolatesArguments(info_),
      [tables](std::string_view tag) { return tables->read(tag); });
  tables_->catalog->setTextSyntax(textSyntaxOf(info_));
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

void HostResourceBundle::setConfined(bool confined) { tables_->confined = confined; }

void HostResourceBundle::setRenderObserver(HostBundleRenderObserver observer) {
  tables_->renderObserver = std::move(observer);
}

void HostResourceBundle::setDiagnostics(HostBundleDiagnostics diagnostics) {
  tables_->diagnostics = std::move(diagnostics);
}

void HostResourceBundle::setLimits(const HostBundleLimits& limits) {
  tables_->catalog->setLimits(limits);
}

const HostBundleLimits& HostResourceBundle::limits() const { return tables_->catalog->limits(); }

std::shared_ptr<HostResourceBundle> HostResourceBundle::extensionBundle() {
  return bundleState().get();
}

void HostResourceBundle::setExtensionBundle(std::shared_ptr<HostResourceBundle> bundle) {
  bundleState().set(std::move(bundle));
}

std::optional<HostValue> HostResourceBundle::infoValue(std::string_view key) const {
  if (const HostValue* value = info_.find(key)) return *value;
  return std::nullopt;
}

std::string_view HostResourceBundle::lookUpString(std::string_view key,
                                                  std::string_view defaultValue) const {
  if (std::optional<std::string_view> text = formatText(key)) return *text;
  return defaultValue;
}

std::optional<std::string_view> HostResourceBundle::formatText(std::string_view key) const {
  const std::string* text = HostLocale::withUserLocale(
      [&](const HostLocale& locale) { return tables_->catalog->find(locale, key); });
  if (tables_->catalog->hasProblems()) [[unlikely]] tables_->reportProblems();
  if (text) return std::string_view(*text);
  return std::nullopt;
}

// What a render found that the diagnostics are told, each once: a text
// that did not fit, bad typed arguments, a cut body. Apart from the render
// itself, which for most bodies finds nothing.
void HostResourceBundle::Tables::reportRendered(std::string_view key,
                                               const HostCatalogRender& rendered) {
  Tables& tables = *this;
  const std::size_t maxBodyBytes = catalog->limits().maxBodyBytes;
  if (rendered.fellBack) {
    tables.reportOnce(tables.reportedFallbacks, rendered.chosenTag, key, [&] {
      return " does not fit its arguments; the text of " + tables.fileName(rendered.usedTag) +
             " is used";
    });
  }
  if (!rendered.argumentProblems.empty()) {
    const std::string file = tables.fileName(rendered.usedTag);
    for (const std::string& problem : rendered.argumentProblems) {
      tables.reportArgumentProblem(file, key, problem);
    }
  }
  if (rendered.cut) {
    tables.reportOnce(tables.cutKeys, rendered.usedTag, key, [&] {
      return " gives a body longer than " + std::to_string(maxBodyBytes) + " bytes; cut there";
    });
  }
}

std::optional<std::string> HostResourceBundle::renderFormat(
    std::string_view key, const std::optional<HostList>& arguments) const {
  Tables& tables = *tables_;
  if (tables.renderObserver) [[unlikely]] return tables.renderObserved(key, arguments);
  std::optional<HostCatalogRender> rendered =
      HostLocale::withUserLocale([&](const HostLocale& locale) {
        return tables.catalog->render(locale, key, arguments, &HostTimeZone::userTimeZone);
      });
  if (tables.catalog->hasProblems()) [[unlikely]] tables.reportProblems();
  if (!rendered) return std::nullopt;
  if (rendered->fellBack || rendered->cut || !rendered->argumentProblems.empty()) [[unlikely]] {
    tables.reportRendered(key, *rendered);
  }
  return std::move(rendered->body);
}

std::optional<std::string> HostResourceBundle::Tables::renderObserved(
    std::string_view key, const std::optional<HostList>& arguments) {
  std::vector<HostIcuTakenCase> cases;
  std::optional<HostCatalogRender> rendered = catalog->render(
      HostLocale::userLocale(), key, arguments, &HostTimeZone::userTimeZone, &cases);
  reportProblems();
  HostBundleRenderReport report{key, {}, {}, {}, std::nullopt, cases};
  if (rendered) {
    report.table = tableFile(rendered->usedTag).string();
    report.tableTag = rendered->usedTag;
    if (rendered->fellBack) report.fellBackFrom = rendered->chosenTag;
    report.pseudo = rendered->pseudo;
  }
  renderObserver(report);
  if (!rendered) return std::nullopt;
  reportRendered(key, *rendered);
  return std::move(rendered->body);
}

std::string HostResourceBundle::renderKeyAsFormat(std::string_view key,
                                                  const std::optional<HostList>& arguments) const {
  HostCatalogRender rendered = tables_->catalog->renderKeyAsFormat(
      HostLocale::userLocale(), key, arguments, &HostTimeZone::userTimeZone);
  if (!rendered.argumentProblems.empty()) {
    const std::string folder = (tables_->directory / "strings").string();
    for (const std::string& problem : rendered.argumentProblems) {
      tables_->reportArgumentProblem(folder, key, problem);
    }
  }
  return std::move(rendered.body);
}
