#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

HostValue parse(std::string_view text, std::size_t maxDepth = kHostDefaultJsonMaxDepth) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(text, error, maxDepth);
  EXPECT_TRUE(value.has_value()) << text << ": " << error;
  return value.value_or(HostValue::other("parse failed"));
}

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

TEST(JsonReaderTest, NumbersKeepTheirForm) {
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
    const double actual = number->form() == HostNumber::Form::integer
                              ? static_cast<double>(number->integerValue())
                              : number->form() == HostNumber::Form::unsignedInteger
                                    ? static_cast<double>(number->unsignedValue())
                                    : number->floatingValue();
    EXPECT_DOUBLE_EQ(actual, c.approximately);
    EXPECT_EQ(write(value), "[\"1\\\"2\"," + std::string(c.literal) + ",{\"-3\":4}]");
  }
  EXPECT_TRUE(std::signbit(parse("-0.0").asNumber()->floatingValue()));
}

TEST(JsonReaderTest, ObjectsKeepOrderAndLastDuplicate) {
  const HostValue value = parse(R"({"b": 1, "a": [true, null, "x"], "b": 2})");
  EXPECT_EQ(write(value), R"({"b":2,"a":[true,null,"x"]})");
}

TEST(JsonReaderTest, Errors) {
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

TEST(JsonReaderTest, NestingLimit) {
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
  EXPECT_EQ(parseError(nested(65, "1")), "nested deeper than 64 levels");
  // Far past any limit: an error, not a crash.
  EXPECT_EQ(parseError(std::string(100000, '[') + std::string(100000, ']')),
            "nested deeper than 64 levels");
  EXPECT_EQ(parseError(nested(100000, "1"), 1'000'000), "nested deeper than 1024 levels");
}

TEST(JsonReaderTest, TextsDecodeEscapes) {
  const HostValue value = parse(R"(["a\u0000b", "\u00e9\ud83d\ude00", "\n\"\\/"])");
  const HostList& list = *value.asList();
  EXPECT_EQ(*list[0].asText(), std::string("a\0b", 3));
  EXPECT_EQ(*list[1].asText(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(*list[2].asText(), "\n\"\\/");
}

// A document read in parts gives each part as the whole-document parse
// would, whichever parts are taken and in whatever order, so numbers keep
// their own literals.
TEST(JsonReaderTest, PartsConvertLikeTheWholeDocument) {
  const std::string text =
      R"({"a":[1.50,-0],"b":{"x":2e1,"y":{"z":-0.0},"x":"3"},"c":{"n":0.10},"b":7})";
  std::string error;
  const std::optional<HostJsonDocument> document = HostJsonDocument::parse(text, error);
  ASSERT_TRUE(document) << error;
  const std::string_view keys[] = {"c", "b", "absent"};
  std::optional<HostJsonPart> members[3];
  document->root().findMembers(keys, members);
  ASSERT_TRUE(members[0] && members[1]);
  EXPECT_FALSE(members[2]);
  EXPECT_EQ(members[1]->integer(), 7);  // the last "b"
  EXPECT_EQ(write(document->convert(*members[0])), R"({"n":0.10})");

  // The first "b", through the members as written.
  std::vector<std::string> seen;
  std::optional<HostJsonPart> firstB;
  document->root().forEachMember([&](std::string_view key, const HostJsonPart& value) {
    seen.emplace_back(key);
    if (key == "b" && !firstB) firstB = value;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "b"}));
  ASSERT_TRUE(firstB && firstB->isObject());
  const std::string_view innerKeys[] = {"y", "x"};
  std::optional<HostJsonPart> inner[2];
  firstB->findMembers(innerKeys, inner);
  ASSERT_TRUE(inner[0] && inner[1]);
  EXPECT_EQ(inner[1]->text(), "3");
  EXPECT_EQ(write(document->convert(*inner[0])), R"({"z":-0.0})");
  EXPECT_EQ(write(document->convert(*firstB)), R"({"x":"3","y":{"z":-0.0}})");
  EXPECT_EQ(write(document->convert(document->root())),
            R"({"a":[1.50,-0],"b":7,"c":{"n":0.10}})");
}

TEST(JsonReaderTest, LongDocumentsGiveTheirBuffersBackWithoutHarmingALaterOne) {
  // Long enough that the parser grows past what it keeps between documents.
  std::string longText = "[";
  for (int i = 0; i < 20000; ++i) longText += "\"abcdefgh\",";
  longText += "0]";
  const std::string shortText = R"({"a":"kept","b":[1,2.50]})";
  std::string error;

  // A long document read in parts, then a short one: both read whole.
  for (int round = 0; round < 2; ++round) {
    const std::optional<HostJsonDocument> document = HostJsonDocument::parse(longText, error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(write(document->convert(document->root())).size(), longText.size());
  }
  EXPECT_EQ(write(parse(longText)).size(), longText.size());
  EXPECT_EQ(write(parse(shortText)), shortText);

  // A long document that outlives a later parse must leave that parse's
  // buffers alone when it goes.
  std::optional<HostJsonDocument> earlier = HostJsonDocument::parse(longText, error);
  ASSERT_TRUE(earlier) << error;
  const std::optional<HostJsonDocument> later = HostJsonDocument::parse(shortText, error);
  ASSERT_TRUE(later) << error;
  earlier.reset();
  EXPECT_EQ(write(later->convert(later->root())), shortText);
}

TEST(JsonReaderTest, DocumentErrorsAreTheParseErrors) {
  for (std::string_view text : {"[1,]", "\"\xff\"", "[[[1]]]"}) {
    SCOPED_TRACE(text);
    std::string error;
    std::string detail;
    EXPECT_FALSE(HostJsonDocument::parse(text, error, 2, &detail));
    EXPECT_EQ(error, parseError(text, 2));
    if (error == "not valid JSON") {
      EXPECT_FALSE(detail.empty());
    }
  }
}

}  // namespace

// Numbers at any depth of lists have the same form (integer, unsigned or
// floating point) in both values.
void expectSameForms(const HostValue& got, const HostValue& want) {
  ASSERT_EQ(got.kind(), want.kind());
  if (want.asNumber() != nullptr) {
    EXPECT_EQ(got.asNumber()->form(), want.asNumber()->form()) << want.asNumber()->literal();
  }
  if (want.asList() != nullptr) {
    ASSERT_EQ(got.asList()->size(), want.asList()->size());
    for (std::size_t i = 0; i < want.asList()->size(); ++i) {
      expectSameForms((*got.asList())[i], (*want.asList())[i]);
    }
  }
}

// A dictionary read on demand must be the dictionary convert() gives in
// every respect (lookups, kinds, literals, order, equality), whatever the
// object's text, and must offer its text for writing back exactly when the
// writer would write those very bytes.
TEST(JsonReaderTest, DictionariesReadOnDemandMatchConvertedOnes) {
  const struct {
    const char* object;
    bool exact;  // the text is what the writer writes
  } kCases[] = {
      {R"({"k":"v","n":-0,"f":1.50,"w":123456789012345678901234,"u":18446744073709551615})", true},
      {R"({"l":[1,"a",true,null,[2]],"d":{"x":{"y":[]}},"e":{}})", true},
      {R"({"t":"a\"b\\c\nd\u001fe\u00e9"})", false},  // \u00e9 is written raw
      {R"({"t":"a\/b"})", false},
      {R"({"t":"\u001F"})", false},  // upper-case hex
      {R"({"t":"\u000a"})", false},  // the writer writes \n
      {R"({"t":"\t\u0001"})", true},
      {R"({ "k" : 1 })", false},
      {R"({"d":{"a":1,"a":2}})", false},  // a key twice, nested
      {R"({"a":1,"a":2})", false},        // a key twice: converted at once
      {R"({"k\u0041":1})", false},        // an escaped key: converted at once
      {R"({"a":"\ud83d\ude00","b":[1.0e3,-2]})", false},
      {R"({"z":-0,"f":-0.0,"g":1E+2,"h":0.1,"i":-9223372036854775809,"j":9223372036854775808})",
       true},
      {R"({"l":[[1,-0],[2.5,"x"],[[3]],[{"a":1}],[-18446744073709551616]]})", true},
      {R"({"l":[ 1 , "a" ]})", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.object);
    const std::string text = std::string(R"({"pad":[1,{"q":"}"}],"obj":)") + c.object + "}";
    std::string error;
    const std::optional<HostJsonDocument> document = HostJsonDocument::parse(text, error);
    ASSERT_TRUE(document) << error;
    std::optional<HostJsonPart> part[1];
    const std::string_view keys[] = {"obj"};
    document->root().findMembers(keys, part);
    ASSERT_TRUE(part[0]);
    const HostDictionary read = document->dictionary(*part[0]);
    const HostValue converted = document->convert(*part[0]);
    const HostDictionary& want = *converted.asDictionary();

    // Lookups first, before anything decodes the whole dictionary.
    for (const auto& [key, value] : want) {
      const HostValue* got = read.find(key);
      ASSERT_NE(got, nullptr) << key;
      EXPECT_EQ(got->kind(), value.kind());
      EXPECT_TRUE(*got == value);
      std::string gotJson, wantJson;
      hostAppendJson(*got, gotJson);
      hostAppendJson(value, wantJson);
      EXPECT_EQ(gotJson, wantJson);
      expectSameForms(*got, value);
      EXPECT_EQ(got, read.find(key));  // decoded once, kept
    }
    EXPECT_EQ(read.find("absent"), nullptr);
    EXPECT_EQ(read.size(), want.size());
    EXPECT_TRUE(read == want);
    std::string written, wantWritten;
    hostAppendJson(HostValue::dictionary(read), written);
    hostAppendJson(converted, wantWritten);
    EXPECT_EQ(written, wantWritten);
    EXPECT_EQ(read.exactJson().empty(), !c.exact);
    if (c.exact) {
      EXPECT_EQ(read.exactJson(), c.object);
    }
  }
}
