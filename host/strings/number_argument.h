// The number-like typed arguments: a number in a style, an amount of money
// and a measure (see host/strings/typed_argument.h for typed arguments).
//
//   {"number": 1234.5}                 style "decimal" (grouping, up to 3
//                                      fraction digits), "integer",
//                                      "percent" (0.25 is 25%), "compact"
//   {"number": 1234.5, "skeleton": "precision-integer"}   an ICU number skeleton
//   {"amount": "50.00", "currency": "BRL"}  a JSON number or decimal text,
//                                      and an ISO 4217 code ICU lists
//   {"measure": 12.5, "unit": "kilometer", "width": "short"}  a CLDR unit
//                                      identifier; width "short", "long" or
//                                      "narrow"; an optional "skeleton"
//
// Each gives the text and the displayed decimal (for plural choice), or
// std::nullopt with `problem` set to what is wrong ("the currency is not an
// ISO 4217 code ICU lists"). Pure functions over the context.
#ifndef HOST_STRINGS_NUMBER_ARGUMENT_H_
#define HOST_STRINGS_NUMBER_ARGUMENT_H_

#include <optional>
#include <string>

#include "host/base/host_value.h"
#include "host/strings/render_context.h"

std::optional<HostFormattedNumber> hostRenderNumberArgument(const HostDictionary& object,
                                                            HostRenderContext& context,
                                                            std::string& problem);
std::optional<HostFormattedNumber> hostRenderMoneyArgument(const HostDictionary& object,
                                                           HostRenderContext& context,
                                                           std::string& problem);
std::optional<HostFormattedNumber> hostRenderMeasureArgument(const HostDictionary& object,
                                                             HostRenderContext& context,
                                                             std::string& problem);

#endif  // HOST_STRINGS_NUMBER_ARGUMENT_H_
