// The extension's resource bundle: its information dictionary and its
// default string tables.
//
// On disk a bundle is a directory:
//   Info.json             {"ShortVersionString": "1.4.0",
//                          "PrincipalClass": "Module.Class",
//                          "DevelopmentLanguage": "en"}
//   strings/<tag>.json    one flat JSON object from format key to format text
//
// Lookups use the user's current locale (HostLocale::userLocale()) and the
// chain of tables that the bundle's catalog resolves for it
// (host/strings/string_catalog.h); only when no table of the chain holds a
// key does the default come back. `formatText` resolves through exactly the
// same chain. Tables load on first use and stay cached. A table that cannot be read,
// is not a regular file, is larger than the table limit or is not a flat
// object of texts and plural entries (see host/strings/string_table.h) is reported
// once to the bundle's diagnostics, naming the file, and treated as empty;
// a malformed plural entry is reported and left out alone; a `strings`
// folder that cannot be read is reported once, and every table counts as
// empty. Files are opened without waiting and checked once open
// (host/base/regular_file.h), so a FIFO or a device in the bundle cannot hold
// the process. For a plural entry, lookups give its `other` form.
//
// The process has one extension bundle, owned by the host and installed by
// the runner (or by a test). Use a bundle from one thread at a time.
#ifndef HOST_RESOURCE_BUNDLE_H_
#define HOST_RESOURCE_BUNDLE_H_

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/host_value.h"
#include "host/base/published_value.h"
#include "host/strings/string_catalog.h"

// The short version string's key in Info.json.
inline constexpr std::string_view kHostShortVersionStringKey = "ShortVersionString";
inline constexpr std::string_view kHostPrincipalClassKey = "PrincipalClass";
inline constexpr std::string_view kHostDevelopmentLanguageKey = "DevelopmentLanguage";

// "icu" makes every text of every table an ICU MessageFormat pattern
// (host/strings/icu_text.h); anything else, or none, the `%` syntax.
inline constexpr std::string_view kHostTextSyntaxKey = "TextSyntax";

// false turns off the isolation of arguments in rendered bodies.
inline constexpr std::string_view kHostIsolateArgumentsKey = "IsolateArguments";

// Told about string-table content that cannot be used: the file, and what
// is wrong with it and what came of it ("not a JSON object; treated as
// empty", "the plural entry \"K\": ...; left out", "the text of \"K\" does
// not fit its arguments; the text of strings/en.json is used", "the text of
// \"K\" gives a body longer than 65536 bytes; cut there"). Each is told
// once. Called on the thread that asked for the string.
using HostBundleDiagnostics =
    std::function<void(const std::filesystem::path& file, std::string_view what)>;

// What one body was rendered from, told to a bundle's render observer
// (a tool's view: preview shows where each text came from). The views live
// until the observer returns.
struct HostBundleRenderReport {
  std::string_view key;
  // The table whose text was rendered ("strings/en.json", relative to the
  // bundle's folder) and its tag ("en"); both empty when no table holds the
  // key and the key is its own format.
  std::string table;
  std::string_view tableTag;
  // The tag of the table the user's locale chose, when its text did not fit
  // and `tableTag`'s was rendered instead; else empty.
  std::string_view fellBackFrom;
  // The pseudo-locale the body was rewritten for (host/strings/pseudo_locale.h).
  std::optional<HostPseudoLocale> pseudo;
  // The case each ICU plural, selectordinal and select took, in the order
  // met (empty for `%` texts).
  const std::vector<HostIcuTakenCase>& cases;
};
using HostBundleRenderObserver = std::function<void(const HostBundleRenderReport& report)>;

// Info.json is read whole when the bundle opens; no real one comes near.
inline constexpr std::size_t kHostMaxInfoBytes = std::size_t{1} << 20;

class HostResourceBundle {
 public:
  // One string table: format key to format text.
  using Table = std::map<std::string, std::string, std::less<>>;

  // An in-memory bundle, for tests: `tables` maps a tag ("de", "pt-BR") to
  // its table.
  HostResourceBundle(HostDictionary info, std::map<std::string, Table> tables);
  virtual ~HostResourceBundle();

  HostResourceBundle(const HostResourceBundle&) = delete;
  HostResourceBundle& operator=(const HostResourceBundle&) = delete;

  // Opens the bundle in `directory`. Reads Info.json now and the string
  // tables on first use. On failure returns nullptr and sets `error` to a
  // message that names the file and what is wrong (missing directory,
  // missing or malformed Info.json).
  [[nodiscard]] static std::shared_ptr<HostResourceBundle> open(
      const std::filesystem::path& directory, std::string& error);

  // Where this bundle reports string tables it cannot use; without one
  // (the default) the reports are dropped. Set it before the bundle is used.
  void setDiagnostics(HostBundleDiagnostics diagnostics);

  // Told of every body renderFormat makes, after it is made, on the thread
  // that asked (nullptr, the default: nobody, and rendering records nothing
  // for it). Set it before the bundle is used, or between requests.
  void setRenderObserver(HostBundleRenderObserver observer);

  // When true, a table that resolves outside the bundle's folder (a link
  // elsewhere) is not read: it counts as unusable and is reported, so that
  // a tool shown an outside bundle reads nothing beyond it. Serving leaves
  // it false, since a deployer may link tables on purpose. Set it before
  // the bundle is used.
  void setConfined(bool confined);

  // The bundle's limits; the defaults until set. Set them before the
  // bundle is used.
  void setLimits(const HostBundleLimits& limits);
  [[nodiscard]] const HostBundleLimits& limits() const;

  // The running extension's bundle; nullptr until one is installed.
  static std::shared_ptr<HostResourceBundle> extensionBundle();
  static void setExtensionBundle(std::shared_ptr<HostResourceBundle> bundle);
  // Calls `use` with the running extension's bundle (nullptr until one is
  // installed) and returns what it returns, without copying the pointer:
  // for a read on every request. The reference lives until `use` returns;
  // `use` must not install a bundle.
  template <typename Use>
  static decltype(auto) withExtensionBundle(Use&& use) {
    return bundleState().read(std::forward<Use>(use));
  }

  // The Info.json value under `key`, or none.
  virtual std::optional<HostValue> infoValue(std::string_view key) const;

  // The format text of `key` in the user's language, or exactly
  // `defaultValue` when no table in the chain holds the key. The view lives
  // as long as this bundle, or as `defaultValue` when that comes back.
  virtual std::string_view lookUpString(std::string_view key,
                                        std::string_view defaultValue) const;

  // The same chain as lookUpString, without a default. The view lives as
  // long as this bundle.
  virtual std::optional<std::string_view> formatText(std::string_view key) const;

  // The body of `key` for `arguments`, rendered from the key's texts along
  // the same chain (host/strings/format_chain.h): plural forms by the table that
  // supplied them, arguments isolated unless Info.json's IsolateArguments
  // is false, and the development language's text when the chosen one does
  // not fit the arguments, reported once per table and key to the
  // diagnostics. std::nullopt when no table holds the key.
  [[nodiscard]] virtual std::optional<std::string> renderFormat(
      std::string_view key, const std::optional<HostList>& arguments) const;

  // The body of `key` used as its own format, for a key no table holds: the
  // same placeholders, body limit and typed arguments (in the user's locale
  // and zone) as a table's text, without isolation. A bad typed argument is
  // reported once per key and problem to the diagnostics, under the strings
  // folder.
  [[nodiscard]] std::string renderKeyAsFormat(std::string_view key,
                                              const std::optional<HostList>& arguments) const;

 protected:
  HostResourceBundle(std::filesystem::path directory, HostDictionary info);

 private:
  // Where the running extension's bundle is kept.
  static HostPublished<std::shared_ptr<HostResourceBundle>>& bundleState();

  struct Tables;
  std::unique_ptr<Tables> tables_;
  HostDictionary info_;
};

#endif  // HOST_RESOURCE_BUNDLE_H_
