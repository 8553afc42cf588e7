/*
 * Renders date, time and datetime typed arguments, and reads their instant for patterns that
 * format it in their own style. Both paths check the same things: no member but the kind member
 * and "skeleton", a text value hostParseInstant accepts, and a skeleton of 1 to 32 ASCII letters.
 * Rendering then takes the user's zone offset at that instant. It hands locale, skeleton, instant
 * and offset to the context's kept formatters.
 */
#include "host/strings/date_argument.h"

#include <cstdint>

#include "host/base/time_zone.h"
#include "host/strings/typed_argument.h"

namespace {

// Date skeletons are fields of letters; the longest real one is a few
// dozen. Anything else is refused before ICU sees it.
bool plausibleDateSkeleton(std::string_view skeleton) {
  // For example, "EEEE" passes, while "yyyy-MM" fails on '-' and an empty skeleton fails.
  if (skeleton.empty() || skeleton.size() > 32) return false;
  for (char c : skeleton) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

std::string_view defaultSkeleton(std::string_view member) {
  // Any member other than "date" and "time" gets the combined skeleton.
  if (member == "date") return "yMMMd";
  if (member == "time") return "jmm";
  return "yMMMdjmm";
}

// The kind member of a date, time or datetime argument, or empty when
// `object` is none of them or carries members those kinds do not take.
std::string_view dateMemberOf(const HostDictionary& object) {
  std::string_view member;
  for (std::string_view each : {"date", "time", "datetime"}) {
    if (object.find(each) == nullptr) continue;
    // An object that carries two kind members, such as both "date" and "time", is no date
    // argument, so it yields an empty member.
    if (!member.empty()) return {};
    member = each;
  }
  if (member.empty() || !hostHasOnlyMembers(object, {member, "skeleton"})) return {};
  return member;
}

}  // namespace

std::optional<std::string> hostRenderDateArgument(const HostDictionary& object,
                                                  std::string_view member,
                                                  HostRenderContext& context,
                                                  std::string& problem) {
  if (!hostHasOnlyMembers(object, {member, "skeleton"})) {
    problem = "a member other than \"" + std::string(member) + "\", \"skeleton\"";
    return std::nullopt;
  }
  // The caller passes the object's own kind member, so find does not return null here. A value
  // that is not text is reported like an unparsable one.
  const std::string* text = object.find(member)->asText();
  const std::optional<std::int64_t> instant = text ? hostParseInstant(*text) : std::nullopt;
  if (!instant) {
    problem = "the value is not an ISO 8601 date and time with an offset";
    return std::nullopt;
  }
  std::string_view skeleton = defaultSkeleton(member);
  if (const HostValue* given = object.find("skeleton")) {
    const std::string* skeletonText = given->asText();
    // A skeleton that is not text, or not plausible, gets the same problem text ICU's own refusal
    // gets, and ICU never sees it.
    if (skeletonText == nullptr || !plausibleDateSkeleton(*skeletonText)) {
      problem = "ICU refuses the skeleton";
      return std::nullopt;
    }
    skeleton = *skeletonText;
  }
  // The offset is looked up for the argument's own instant, not for now, so a daylight-saving
  // change between the two is honoured.
  const std::int32_t offset = context.zone().offsetAtMillis(*instant);
  HostFormatFault fault = HostFormatFault::none;
  std::optional<std::string> out =
      context.formatters.dateTime(context.locale, skeleton, *instant, offset, fault);
  if (!out) {
    // The formatter's fault tells a refused skeleton from any other failure, so the problem names
    // the right cause.
    problem = fault == HostFormatFault::badSkeleton ? "ICU refuses the skeleton"
                                                    : "ICU cannot format the value";
  }
  return out;
}

std::optional<std::int64_t> hostDateArgumentInstant(const HostDictionary& object) {
  const std::string_view member = dateMemberOf(object);
  if (member.empty()) return std::nullopt;
  if (const HostValue* given = object.find("skeleton")) {
    const std::string* skeleton = given->asText();
    if (skeleton == nullptr || !plausibleDateSkeleton(*skeleton)) return std::nullopt;
  }
  const std::string* text = object.find(member)->asText();
  return text ? hostParseInstant(*text) : std::nullopt;
}
