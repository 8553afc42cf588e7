// Typed arguments: an argument that is a JSON object with exactly one kind
// member is rendered by the host in the user's locale and time zone.
//
//   number    {"number": 1234.5, "style": "decimal"}      host/strings/number_argument.h
//   money     {"amount": "50.00", "currency": "BRL"}      host/strings/number_argument.h
//   measure   {"measure": 12.5, "unit": "kilometer"}      host/strings/number_argument.h
//   date      {"date": "2026-12-17T14:30:00Z"}            host/strings/date_argument.h
//   time      {"time": "..."}, datetime {"datetime": "..."}
//   relative  {"relative": -3600}                         host/strings/relative_argument.h
//   list      {"list": ["Ann", "Bob"], "type": "and"}     host/strings/list_argument.h
//
// This file picks the kind and gathers the problems; each kind's file reads
// its members and renders through the ICU formatters of
// host/base/argument_formatters.h. A bad typed argument (no kind member or
// two, a member its kind does not take, a value of the wrong shape, what
// ICU refuses) renders as the empty text and adds one problem to the
// context, never the raw object.
//
// Pure functions over the context; safe from any thread that owns it.
#ifndef HOST_STRINGS_TYPED_ARGUMENT_H_
#define HOST_STRINGS_TYPED_ARGUMENT_H_

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/host_value.h"
#include "host/strings/render_context.h"

enum class HostArgumentKind : unsigned char {
  number, money, measure, date, time, datetime, relative, list,
};

// The member that names each kind ("amount" for money).
std::string_view hostArgumentKindMember(HostArgumentKind kind);

// Appends the text of the typed argument `object` to `out`; nothing when it
// is bad, with its problem added to `context.problems`. `inList`: the
// argument is an element of a list, which may not be a list itself.
void hostAppendTypedArgument(const HostDictionary& object, HostRenderContext& context,
                             std::string& out, bool inList = false);

// The displayed decimal of a typed number, amount or measure, after the
// rounding its text shows ({"number": 1.5, "style": "integer"} shows "2" and
// gives "2"), kept in `context.pluralDecimal`; std::nullopt for other kinds and
// bad arguments (no problem is added: rendering the argument reports it).
std::optional<std::string_view> hostTypedPluralNumber(const HostDictionary& object,
                                                      HostRenderContext& context);

// Helpers for the kinds' files.
//
// Whether every member of `object` is one of `allowed`.
bool hostHasOnlyMembers(const HostDictionary& object,
                        std::initializer_list<std::string_view> allowed);
// The decimal text of a numeric member: a JSON number (finite), or with
// `textAllowed` a text of the form -?digits[.digits] of at most
// kHostMaxDecimalBytes. std::nullopt with `problem` set otherwise.
std::optional<std::string> hostArgumentDecimal(const HostValue& value, bool textAllowed,
                                               std::string& problem);
inline constexpr std::size_t kHostMaxDecimalBytes = 40;

#endif  // HOST_STRINGS_TYPED_ARGUMENT_H_
