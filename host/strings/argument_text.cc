/*
 * Appends one argument's text to a rendered body. With a render context, a dictionary is rendered
 * by hostAppendTypedArgument; otherwise texts, booleans and numbers are written as they are, and
 * other kinds add nothing. When `isolateIn` is set, the appended text is wrapped by
 * hostAppendIsolated.
 */
#include "host/strings/argument_text.h"

#include "host/strings/typed_argument.h"

void hostAppendArgumentText(const HostValue& value, std::optional<HostTextDirection> isolateIn,
                            std::string& out, HostRenderContext* context) {
  if (context != nullptr) {
    if (const HostDictionary* object = value.asDictionary()) {
      if (!isolateIn) {
        hostAppendTypedArgument(*object, *context, out);
        return;
      }
      // The typed output goes into a scratch string first so that it is isolated as one piece.
      std::string rendered;
      hostAppendTypedArgument(*object, *context, rendered);
      hostAppendIsolated(rendered, *isolateIn, out);
      return;
    }
  }
  if (isolateIn) {
    if (const std::string* text = value.asText()) {
      hostAppendIsolated(*text, *isolateIn, out);
      return;
    }
    // Other kinds render as ASCII, which only a right-to-left text can
    // need to isolate.
    if (*isolateIn == HostTextDirection::rightToLeft) {
      std::string rendered;
      // Renders without isolation, then wraps that result once.
      hostAppendArgumentText(value, std::nullopt, rendered);
      hostAppendIsolated(rendered, *isolateIn, out);
      return;
    }
  }
  switch (value.kind()) {
    case HostValue::Kind::text:
      out += *value.asText();
      break;
    case HostValue::Kind::boolean:
      out += *value.asBoolean() ? "true" : "false";
      break;
    case HostValue::Kind::number:
      out += value.asNumber()->jsonText();
      break;
    // These kinds append nothing, so their placeholder comes out empty.
    case HostValue::Kind::null:
    case HostValue::Kind::absentText:
    case HostValue::Kind::list:
    case HostValue::Kind::dictionary:
    case HostValue::Kind::other:
      break;
  }
}
