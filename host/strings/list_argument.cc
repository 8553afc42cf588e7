/*
 * Joins a list typed argument into one text through context.formatters.list in context.locale,
 * after checking its members, its element count and its "type". Each element becomes a text first:
 * a text is taken as written, and a number or dictionary goes through hostAppendTypedArgument. Any
 * failure gives std::nullopt with `problem` set.
 */
#include "host/strings/list_argument.h"

#include <utility>
#include <vector>

#include "host/strings/typed_argument.h"

std::optional<std::string> hostRenderListArgument(const HostDictionary& object,
                                                  HostRenderContext& context,
                                                  std::string& problem) {
  using Formatters = HostArgumentFormatters;
  if (!hostHasOnlyMembers(object, {"list", "type"})) {
    problem = "a member other than \"list\", \"type\"";
    return std::nullopt;
  }
  const HostList* elements = object.find("list")->asList();
  if (elements == nullptr) {
    problem = "\"list\" is not an array";
    return std::nullopt;
  }
  if (elements->size() > kHostMaxListElements) {
    problem = "more than " + std::to_string(kHostMaxListElements) + " elements";
    return std::nullopt;
  }
  // An absent "type" keeps the and-list. A present "type" that is not a text, or is a text other
  // than the three names, is refused.
  Formatters::ListType type = Formatters::ListType::andList;
  if (const HostValue* given = object.find("type")) {
    const std::string* name = given->asText();
    if (name != nullptr && *name == "or") {
      type = Formatters::ListType::orList;
    } else if (name != nullptr && *name == "unit") {
      type = Formatters::ListType::unitList;
    } else if (name == nullptr || *name != "and") {
      problem = "\"type\" is not \"and\", \"or\" or \"unit\"";
      return std::nullopt;
    }
  }
  std::vector<std::string> texts;
  texts.reserve(elements->size());
  // Elements report their problems by appending to context.problems, so a size past this count
  // after an element means that element failed.
  const std::size_t problemsBefore = context.problems.size();
  for (const HostValue& element : *elements) {
    std::string& text = texts.emplace_back();
    if (const std::string* plain = element.asText()) {
      text = *plain;
    } else if (const HostNumber* number = element.asNumber()) {
      // A bare number is wrapped as {"number": n} so it renders exactly as a number typed argument
      // would.
      HostDictionaryBuilder builder;
      builder.set("number", HostValue::number(*number));
      hostAppendTypedArgument(std::move(builder).build(), context, text, true);
    } else if (const HostDictionary* typed = element.asDictionary()) {
      hostAppendTypedArgument(*typed, context, text, true);
    } else {
      problem = "an element is not a text, a number or a typed argument";
      return std::nullopt;
    }
    if (context.problems.size() != problemsBefore) {
      // The element's own problem says what; the list shows nothing.
      problem = "an element: " + context.problems.back();
      // Cutting back to the earlier size removes the element's entry, so that problem is reported
      // once, through `problem`.
      context.problems.resize(problemsBefore);
      return std::nullopt;
    }
  }
  HostFormatFault fault = HostFormatFault::none;
  std::optional<std::string> out = context.formatters.list(context.locale, type, texts, fault);
  if (!out) problem = "ICU cannot format the value";
  return out;
}
