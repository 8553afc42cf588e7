// The catalog of a bundle's string tables: which table answers a key for a
// locale, and the body a key renders for its arguments.
//
// Tables are keyed by language tag. For a locale the chain is the table of
// the exact tag, else of its language alone (pt-BR, then pt), else the
// development language's; a key missing from the chosen table is then
// looked for in the development language's table. A table is asked of the
// catalog's source the first time a tag is met, parsed
// (host/strings/string_table.h), prepared for rendering and kept; tags
// without a table are remembered too, up to a bound, since requests name
// any tag they like.
//
// A pseudo-locale (en-XA, ar-XB: host/strings/pseudo_locale.h) chooses the
// development language's table; find() gives its texts as they are, and
// render() renders them rewritten for the pseudo-locale.
//
// Pure: the catalog reads no file and reports nothing itself. What it finds
// wrong (a table that cannot be used, an entry left out) waits in
// takeProblems() for the caller to report; what recurs with each request (a
// text that does not fit, a cut body) comes back with the render, so the
// caller can report it once. Use a catalog from one thread at a time.
#ifndef HOST_STRINGS_STRING_CATALOG_H_
#define HOST_STRINGS_STRING_CATALOG_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/host_value.h"
#include "host/base/locale.h"
#include "host/base/time_zone.h"
#include "host/strings/icu_text.h"
#include "host/strings/pseudo_locale.h"

// How a bundle's texts are written: the `%` syntax (host/strings/printf_text.h)
// or ICU MessageFormat (host/strings/icu_text.h), for every table alike.
enum class HostTextSyntax : std::uint8_t { printf, icu };

// The bounds on what a bundle's content can cost. The defaults are far
// beyond any real string table or notification.
inline constexpr std::size_t kHostDefaultMaxTableBytes = std::size_t{4} << 20;  // 4 MiB
inline constexpr std::size_t kHostDefaultMaxBodyBytes = std::size_t{64} << 10;  // 64 KiB

struct HostBundleLimits {
  // A larger string table file is reported and counts as empty.
  std::size_t maxTableBytes = kHostDefaultMaxTableBytes;
  // A rendered body is cut to at most this many bytes, at a character
  // boundary, and reported once per key.
  std::size_t maxBodyBytes = kHostDefaultMaxBodyBytes;
};

// What the catalog's source gives for a tag: no table, the table's bytes, or
// why the table cannot be used ("larger than 4194304 bytes").
struct HostTableSource {
  enum class Kind { missing, bytes, unusable };
  Kind kind = Kind::missing;
  std::string content;  // the bytes, or what is wrong
};

// One fault in a table, for the caller to report: the table's tag and what
// is wrong and what came of it ("not a JSON object; treated as empty").
struct HostCatalogProblem {
  std::string tag;
  std::string what;
};

// A rendered body and how it came about.
struct HostCatalogRender {
  std::string body;
  // The table the locale's chain chose for the key, and the table whose
  // text was rendered; views that live as long as the catalog.
  std::string_view chosenTag;
  std::string_view usedTag;
  bool fellBack = false;  // the chosen text did not fit; usedTag's did
  bool cut = false;       // the body was cut to the body limit
  // The pseudo-locale the body was rewritten for, when the locale is one.
  std::optional<HostPseudoLocale> pseudo;
  // What was wrong with typed arguments (host/strings/render_context.h),
  // in the order met; each rendered as the empty text.
  std::vector<std::string> argumentProblems;
};

class HostStringCatalog {
 public:
  using Source = std::function<HostTableSource(std::string_view tag)>;

  // `developmentTag` must be a canonical tag; `source` is asked once per tag.
  HostStringCatalog(std::string developmentTag, bool isolateArguments, Source source);
  ~HostStringCatalog();
  HostStringCatalog(const HostStringCatalog&) = delete;
  HostStringCatalog& operator=(const HostStringCatalog&) = delete;

  // Adds a table of plain texts under `tag` (made canonical), replacing any.
  void addTable(std::string_view tag, std::map<std::string, std::string> texts);

  // The syntax of every table's texts; `%` until set. Set it before the
  // first table is asked for. In the ICU syntax a pattern ICU refuses is
  // noted once when its table loads and never fits its arguments.
  void setTextSyntax(HostTextSyntax syntax);

  void setLimits(const HostBundleLimits& limits);
  [[nodiscard]] const HostBundleLimits& limits() const;
  [[nodiscard]] const std::string& developmentTag() const;

  // The text of `key` along `locale`'s chain (a plural entry's `other`
  // form), or nullptr. Lives as long as the catalog.
  [[nodiscard]] const std::string* find(const HostLocale& locale, std::string_view key);

  // The body of `key` for `arguments` (host/strings/format_chain.h), or
  // std::nullopt when no table of the chain holds the key. Typed arguments
  // render in `locale` and the zone `zone()` gives (asked only when a
  // typed argument needs it), through ICU formatters the catalog keeps
  // (host/base/argument_formatters.h). With `taken`, the case each ICU
  // plural, selectordinal and select took is added to it (a tool's view;
  // serving passes none and pays nothing for it).
  [[nodiscard]] std::optional<HostCatalogRender> render(
      const HostLocale& locale, std::string_view key, const std::optional<HostList>& arguments,
      HostTimeZone (*zone)() = &HostTimeZone::utc,
      std::vector<HostIcuTakenCase>* taken = nullptr);

  // The body of `key` used as its own format, for a key no table holds:
  // expanded as a table's `%` text is (the body limit and cut, typed
  // arguments in `locale` and the zone `zone()` gives, through the same
  // formatters), without isolation. Its tags are empty.
  [[nodiscard]] HostCatalogRender renderKeyAsFormat(
      const HostLocale& locale, std::string_view key, const std::optional<HostList>& arguments,
      HostTimeZone (*zone)() = &HostTimeZone::utc);

  // Whether faults wait to be taken, and the faults found since the last
  // take, in the order found.
  [[nodiscard]] bool hasProblems() const;
  [[nodiscard]] std::vector<HostCatalogProblem> takeProblems();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

#endif  // HOST_STRINGS_STRING_CATALOG_H_
