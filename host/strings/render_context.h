// What rendering a body needs beyond its text and arguments: the user's
// locale and time zone, the formatters typed arguments render through, and
// where the problems found while rendering go.
//
// Every kind of text passes one context down to the argument entry points
// (hostAppendArgumentText, hostAppendArgumentAt in
// host/strings/argument_text.h, and hostPluralNumberOf in
// host/strings/plural_entry.h); without one (nullptr) a typed argument
// renders as the empty text and chooses the `other` plural form, as any
// object does. The caller owns the context and reads `problems` after the
// render: the engine reports nothing itself.
//
// A context is used by one render at a time, on one thread; `locale` and
// `formatters` are borrowed and must outlive it.
#ifndef HOST_STRINGS_RENDER_CONTEXT_H_
#define HOST_STRINGS_RENDER_CONTEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/base/argument_formatters.h"
#include "host/base/locale.h"
#include "host/base/time_zone.h"

struct HostRenderContext {
  // Where the zone comes from when a typed argument first needs it, so that
  // a body without dates does not ask for the user's zone at all.
  using ZoneSource = HostTimeZone (*)();

  HostRenderContext(const HostLocale& userLocale, ZoneSource userZone,
                    HostArgumentFormatters& argumentFormatters)
      : locale(userLocale), formatters(argumentFormatters), zoneSource_(userZone) {}
  HostRenderContext(const HostLocale& userLocale, const HostTimeZone& userZone,
                    HostArgumentFormatters& argumentFormatters)
      : locale(userLocale), formatters(argumentFormatters), zone_(userZone) {}

  const HostLocale& locale;
  HostArgumentFormatters& formatters;

  // The user's time zone, asked of the source on first use.
  const HostTimeZone& zone() {
    if (!zone_) zone_ = zoneSource_();
    return *zone_;
  }

  // What was wrong with typed arguments, in the order met, each a short
  // description without the payload's values ("argument 2 (money): the
  // currency is not an ISO 4217 code"), so that reporting each once stays
  // bounded whatever payloads come.
  std::vector<std::string> problems;

  // The 1-based position of the argument being rendered (0: not known);
  // set by hostAppendArgumentAt for the problems' descriptions.
  std::size_t argumentPosition = 0;
  // Where hostPluralNumberOf keeps the displayed decimal of a typed
  // argument; the view it gives lives until its next call.
  std::string pluralDecimal;

 private:
  ZoneSource zoneSource_ = &HostTimeZone::utc;
  std::optional<HostTimeZone> zone_;
};

#endif  // HOST_STRINGS_RENDER_CONTEXT_H_
