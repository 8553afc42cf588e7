#include "host/base/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "host/base/json_reader.h"

namespace {

// Writes one value into an empty string, so the result holds only that value's text.
std::string write(const HostValue& value) {
  std::string out;
  hostAppendJson(value, out);
  return out;
}

TEST(JsonWriterTest, Escapes) {
  const struct {
    std::string text;
    const char* want;
  } kCases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xC3\xA9/\xE2\x80\xA8", "\"\xC3\xA9/\xE2\x80\xA8\""},
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},                  // truncated sequence: one U+FFFD
      {"\xC0\xAF\n", "\"\xEF\xBF\xBD\xEF\xBF\xBD\\n\""},  // overlong: each byte
      {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    // Starting from "prefix:" checks that the writer appends and leaves earlier text alone;
    // substr(7) strips those seven bytes before parsing.
    std::string out = "prefix:";
    hostAppendJsonString(c.text, out);
    EXPECT_EQ(out, std::string("prefix:") + c.want);
    // What the writer makes is always valid JSON.
    std::string error;
    EXPECT_TRUE(hostParseJson(out.substr(7), error).has_value()) << error;
  }
}

TEST(JsonWriterTest, Kinds) {
  HostDictionaryBuilder builder;
  builder.set("n", HostValue::number(HostNumber::floating(0.5)));
  builder.set("i", HostValue::number(HostNumber::integer(-7)));
  builder.set("absent", HostValue::absentText());
  builder.set("other", HostValue::other("date"));
  builder.set("list", HostValue::list(HostList({HostValue::boolean(false), HostValue()})));
  builder.set("empty", HostValue::dictionary(HostDictionary()));
  // The expected text requires keys in the order they were set, and writes both absent text and
  // other values as null.
  EXPECT_EQ(write(HostValue::dictionary(std::move(builder).build())),
            R"({"n":0.5,"i":-7,"absent":null,"other":null,"list":[false,null],"empty":{}})");
}

}  // namespace
