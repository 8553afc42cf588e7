// A list as a typed argument (see host/strings/typed_argument.h):
//
//   {"list": ["Ann", "Bob", "Cy"], "type": "and"}   "Ann, Bob, and Cy"
//
// "type" is "and" (the default), "or" or "unit". Elements are texts,
// numbers (shown as {"number": n}) or typed arguments other than lists; at
// most kHostMaxListElements of them. The list is joined as ICU joins one in
// the user's locale. Gives the text, or std::nullopt with `problem` set
// (a bad element spoils the whole list).
#ifndef HOST_STRINGS_LIST_ARGUMENT_H_
#define HOST_STRINGS_LIST_ARGUMENT_H_

#include <cstddef>
#include <optional>
#include <string>

#include "host/base/host_value.h"
#include "host/strings/render_context.h"

inline constexpr std::size_t kHostMaxListElements = 64;

std::optional<std::string> hostRenderListArgument(const HostDictionary& object,
                                                  HostRenderContext& context,
                                                  std::string& problem);

#endif  // HOST_STRINGS_LIST_ARGUMENT_H_
