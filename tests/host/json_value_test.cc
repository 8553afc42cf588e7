/*
 * Tests the JSON reader hostParseJson and the writers hostAppendJson and hostAppendJsonString
 * through HostValue. Numbers keep their literal and are classed as signed, unsigned or floating by
 * range. Objects keep first-seen key order with the last duplicate's value, and errors come back
 * as fixed messages through an out-string. Nesting past maxDepth is refused, and the writer
 * replaces invalid UTF-8 with U+FFFD while producing text the reader accepts again.
 */
#include "host/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Returns the parsed value, or a HostValue::other placeholder after recording a failure with the
// error text, so callers never read an empty optional.
HostValue parse(std::string_view text, std::size_t maxDepth = kHostDefaultJsonMaxDepth) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(text, error, maxDepth);
  EXPECT_TRUE(value.has_value()) << text << ": " << error;
  return value.value_or(HostValue::other("parse failed"));
}

// Expects the parse to fail and returns the error text it wrote, for comparison with the fixed
// messages.
std::string parseError(std::string_view text, std::size_t maxDepth = kHostDefaultJsonMaxDepth) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(text, error, maxDepth);
  EXPECT_FALSE(value.has_value()) << text;
  return error;
}

std::string write(const HostValue& value) {
  std::string out;
  hostAppendJson(value, out);
  return out;
}

// Literals in int64 range are integer, and those above it up to UINT64_MAX are unsignedInteger.
// Anything larger, below INT64_MIN, or with a fraction or exponent is floating; -0 stays integer
// while -0.0 is floating.
TEST(JsonValueTest, NumbersKeepTheirForm) {
  const struct {
    const char* literal;
    HostNumber::Form form;
    double approximately;
  } kCases[] = {
      {"0", HostNumber::Form::integer, 0},
      {"-0", HostNumber::Form::integer, 0},
      {"-9223372036854775808", HostNumber::Form::integer, -9223372036854775808.0},
      {"9223372036854775808", HostNumber::Form::unsignedInteger, 9223372036854775808.0},
      {"18446744073709551615", HostNumber::Form::unsignedInteger, 18446744073709551615.0},
      {"18446744073709551616", HostNumber::Form::floating, 18446744073709551616.0},
      {"-9223372036854775809", HostNumber::Form::floating, -9223372036854775809.0},
      {"123456789012345678901234567890", HostNumber::Form::floating, 1.2345678901234568e29},
      {"1e308", HostNumber::Form::floating, 1e308},
      {"-0.0", HostNumber::Form::floating, 0},
      {"2.50", HostNumber::Form::floating, 2.5},
      {"1E-2", HostNumber::Form::floating, 0.01},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.literal);
    // In a list beside texts holding digits and escapes, to check that each
    // number is matched with its own literal.
    const std::string json = std::string("[\"1\\\"2\", ") + c.literal + ", {\"-3\": 4}]";
    const HostValue value = parse(json);
    ASSERT_TRUE(value.isList());
    const HostNumber* number = (*value.asList())[1].asNumber();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->form(), c.form);
    EXPECT_EQ(number->literal(), c.literal);
    // Picks the accessor that matches the form, so each value can be compared as a double.
    const double actual = number->form() == HostNumber::Form::integer
                              ? static_cast<double>(number->integerValue())
                              : number->form() == HostNumber::Form::unsignedInteger
                                    ? static_cast<double>(number->unsignedValue())
                                    : number->floatingValue();
    EXPECT_DOUBLE_EQ(actual, c.approximately);
    // The writer emits the original literal rather than a reformatted double, so 2.50 and 1E-2
    // come back unchanged, while whitespace after commas and colons is dropped.
    EXPECT_EQ(write(value), "[\"1\\\"2\"," + std::string(c.literal) + ",{\"-3\":4}]");
  }
  // The sign of negative zero survives in the floating value.
  EXPECT_TRUE(std::signbit(parse("-0.0").asNumber()->floatingValue()));
}

TEST(JsonValueTest, ObjectsKeepOrderAndLastDuplicate) {
  // The duplicate "b" keeps its first position but takes the last value, 2.
  const HostValue value = parse(R"({"b": 1, "a": [true, null, "x"], "b": 2})");
  EXPECT_EQ(write(value), R"({"b":2,"a":[true,null,"x"]})");
}

// All syntax errors share one message, while bad UTF-8 in a text or a key has its own, including a
// surrogate encoded in three bytes. 1e400, past the double range, is refused.
TEST(JsonValueTest, Errors) {
  const struct {
    std::string text;
    const char* want;
  } kCases[] = {
      {"", "not valid JSON"},
      {"{\"a\": }", "not valid JSON"},
      {"[1,]", "not valid JSON"},
      {"01", "not valid JSON"},
      {"1e400", "not valid JSON"},
      {"[1] 2", "not valid JSON"},
      {"\"a\x01\"", "not valid JSON"},
      {"\"\xff\"", "not valid UTF-8"},
      {"{\"\xc3\x28\": 1}", "not valid UTF-8"},
      {"\"\xed\xa0\x80\"", "not valid UTF-8"},  // an encoded surrogate
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseError(c.text), c.want);
  }
}

// nested opens "[" at even depths and {"k": at odd ones, then closes them in reverse. With
// maxDepth 4, four levels around a scalar pass, but only three around an empty container, which is
// a level itself.
TEST(JsonValueTest, NestingLimit) {
  auto nested = [](std::size_t depth, std::string_view inner) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += (i % 2 ? "{\"k\":" : "[");
    s += inner;
    for (std::size_t i = depth; i-- > 0;) s += (i % 2 ? "}" : "]");
    return s;
  };
  for (std::string_view inner : {"1", "[]", "{}"}) {
    SCOPED_TRACE(inner);
    const std::size_t limit = inner == "1" ? 4 : 3;  // an empty container is a level itself
    parse(nested(limit, inner), 4);
    EXPECT_EQ(parseError(nested(limit + 1, inner), 4), "nested deeper than 4 levels");
  }
  // The default limit is 64 levels, so 65 is refused.
  EXPECT_EQ(parseError(nested(65, "1")), "nested deeper than 64 levels");
  // Far past any limit: an error, not a crash.
  EXPECT_EQ(parseError(std::string(100000, '[') + std::string(100000, ']')),
            "nested deeper than 64 levels");
  // A requested maxDepth above 1024 is capped: asking for a million still reports 1024, and 100000
  // levels fail without a crash.
  EXPECT_EQ(parseError(nested(100000, "1"), 1'000'000), "nested deeper than 1024 levels");
}

TEST(JsonValueTest, TextsDecodeEscapes) {
  const HostValue value = parse(R"(["a\u0000b", "\u00e9\ud83d\ude00", "\n\"\\/"])");
  const HostList& list = *value.asList();
  // Built with an explicit length of 3, so the NUL is kept in the expected string.
  EXPECT_EQ(*list[0].asText(), std::string("a\0b", 3));
  EXPECT_EQ(*list[1].asText(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(*list[2].asText(), "\n\"\\/");
}

// Control bytes below 0x20 are escaped, the named ones by their short forms, while 0x7F, "/" and
// U+2028 pass through. A truncated sequence becomes a single U+FFFD, but an overlong or surrogate
// form gets one per byte.
TEST(JsonValueTest, WriterEscapes) {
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
    // Starts with a prefix to show the writer appends rather than overwrites.
    std::string out = "prefix:";
    hostAppendJsonString(c.text, out);
    EXPECT_EQ(out, std::string("prefix:") + c.want);
    // What the writer makes is always valid JSON.
    std::string error;
    // substr(7) removes "prefix:", so only the written string is reparsed.
    EXPECT_TRUE(hostParseJson(out.substr(7), error).has_value()) << error;
  }
}

// absentText, other and a default-constructed HostValue are all written as null, and the builder's
// keys keep insertion order.
TEST(JsonValueTest, WriterKinds) {
  HostDictionaryBuilder builder;
  builder.set("n", HostValue::number(HostNumber::floating(0.5)));
  builder.set("i", HostValue::number(HostNumber::integer(-7)));
  builder.set("absent", HostValue::absentText());
  builder.set("other", HostValue::other("date"));
  builder.set("list", HostValue::list(HostList({HostValue::boolean(false), HostValue()})));
  builder.set("empty", HostValue::dictionary(HostDictionary()));
  EXPECT_EQ(write(HostValue::dictionary(std::move(builder).build())),
            R"({"n":0.5,"i":-7,"absent":null,"other":null,"list":[false,null],"empty":{}})");
}

}  // namespace
