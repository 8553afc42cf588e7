// How one argument of a body shows: the one place that turns an argument
// value into text, for every kind of text (the `%` syntax and plural forms
// alike), so a new kind of argument is rendered in one place.
//
// A text shows as it is; null and the absent text as the empty text; a
// boolean as "true" or "false"; a number as its JSON text; a typed argument
// (an object with one kind member, host/strings/typed_argument.h) as the
// host renders it in the render context's locale and time zone; lists,
// other dictionaries and other kinds as the empty text (no payload
// structure ever reaches the user). With a text direction, an argument of
// the opposite direction is isolated (host/strings/bidi_isolation.h), a
// typed argument's text by the same rule as any text.
//
// `context` (host/strings/render_context.h) carries the user's locale and
// time zone and collects the problems of bad typed arguments; without one
// a typed argument shows as the empty text.
//
// Pure functions over the context; safe from any thread that owns it.
#ifndef HOST_STRINGS_ARGUMENT_TEXT_H_
#define HOST_STRINGS_ARGUMENT_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>

#include "host/base/host_value.h"
#include "host/strings/bidi_isolation.h"
#include "host/strings/render_context.h"

// Appends the text of `value` to `out`, isolated against `isolateIn` when
// it is given and the text needs it.
void hostAppendArgumentText(const HostValue& value, std::optional<HostTextDirection> isolateIn,
                            std::string& out, HostRenderContext* context = nullptr);

// Appends argument `index` of `arguments` as above; a missing list or an
// index out of range appends nothing. Problems name the argument's position.
// Inline: every placeholder of every body comes through here.
inline void hostAppendArgumentAt(const std::optional<HostList>& arguments, std::size_t index,
                                 std::optional<HostTextDirection> isolateIn, std::string& out,
                                 HostRenderContext* context = nullptr) {
  if (!arguments || index >= arguments->size()) return;
  if (context != nullptr) context->argumentPosition = index + 1;
  hostAppendArgumentText((*arguments)[index], isolateIn, out, context);
}

#endif  // HOST_STRINGS_ARGUMENT_TEXT_H_
