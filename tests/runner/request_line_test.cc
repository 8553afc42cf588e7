/*
 * Checks how decodeRequestLine turns one JSON line into a RequestLine and how appendAnswerLine
 * writes the answer back. A failed decode gives no value and fills RequestLineError with a message
 * and, once it is known, the identifier. The helper userInfoJson rewrites the decoded "userInfo"
 * with hostAppendJson, so a number's original literal can be compared as text. The cases cover
 * several points: number literals survive, a later duplicate member replaces an earlier one,
 * nesting depth is judged over the whole line first, "timeZone" must name a zone, and answers come
 * out the same whether or not a text needs escaping.
 */
#include "runner/request_line.h"

#include <gtest/gtest.h>

#include <string>

#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

namespace {

// The answer's "userInfo" as written back: numbers keep their literals.
std::string userInfoJson(std::string_view line, std::size_t maxDepth = kHostDefaultJsonMaxDepth) {
  // The error's message is prefixed with "error: " so that a failed decode and a decoded userInfo
  // can be compared in a single string per case.
  RequestLineError error;
  std::optional<RequestLine> request = decodeRequestLine(line, maxDepth, error);
  if (!request) return "error: " + error.message;
  // An absent "userInfo" is told apart from an empty one; an empty one writes as "{}".
  if (!request->content.userInfo) return "no userInfo";
  std::string out;
  // The dictionary is wrapped in a HostValue and written compactly. Numbers come out with the
  // literal they were read with, so 1.50 stays 1.50 and -0 stays -0.
  hostAppendJson(HostValue::dictionary(*request->content.userInfo), out);
  return out;
}

// Each case puts numbers where a reader might mishandle them: before "identifier", in ignored
// members, in a "userInfo" or "content" replaced by a later duplicate, and after a string that
// holds commas and quotes. Only the numbers of the last "userInfo" may appear, each spelled as in
// the line. For example, 1e2 stays 1e2, 4E-1 stays 4E-1, and 18446744073709551615 stays whole.
TEST(RequestLineTest, UserInfoNumbersKeepTheirLiteralsWhateverComesBefore) {
  const struct {
    const char* line;
    const char* want;
  } kCases[] = {
      {R"({"identifier":"a","content":{"userInfo":{"n":[0,-0,7,-7,1.50,1e2,100]}}})",
       R"({"n":[0,-0,7,-7,1.50,1e2,100]})"},
      // Numbers in members read as fields, ignored or replaced by a later
      // duplicate come first in the line.
      {R"({"x":[1.0,-0,{"y":2e1}],"identifier":"a","content":{"badge":3,"z":-0.0,)"
       R"("userInfo":{"n":0.5},"userInfo":{"n":[-0,2.50,18446744073709551615]}}})",
       R"({"n":[-0,2.50,18446744073709551615]})"},
      {R"({"identifier":"a","content":{"userInfo":{"n":1.0}},"content":{"title":"t","badge":-0,)"
       R"("userInfo":{"n":123456789012345678901234567890,"m":-0.0}}})",
       R"({"n":123456789012345678901234567890,"m":-0.0})"},
      {R"({"identifier":"a","content":{"userInfo":{"k":"1,2 \"3\"","n":4E-1}},"after":[5.0]})",
       R"({"k":"1,2 \"3\"","n":4E-1})"},
  };
  for (const auto& c : kCases) {
    // The failing line is named in the report, since all cases share one EXPECT.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(userInfoJson(c.line), c.want);
  }
}

// Depth counts each object or array, with the line's own object as level 1. In {"x":[[[1]]]} the
// innermost array is level 4, so with a limit of 3 the line fails on depth. It fails even though
// "identifier" is missing, and even when the innermost array is empty. {"x":[[]]} reaches only
// level 3 and passes. For a repeated "identifier" or "content", only the last one is type-checked:
// a bad earlier value is ignored, and a bad later one fails the line.
TEST(RequestLineTest, WholeLineIsCheckedBeforeItsMembers) {
  const struct {
    const char* line;
    std::size_t maxDepth;
    const char* want;
  } kCases[] = {
      // Too deep in a member nothing reads, which would also be missing its
      // identifier.
      {R"({"x":[[[1]]],"content":{}})", 3, "error: nested deeper than 3 levels"},
      {R"({"x":[[[]]],"identifier":"a","content":{}})", 3, "error: nested deeper than 3 levels"},
      {R"({"x":[[]],"identifier":"a","content":{}})", 3, "no userInfo"},
      {R"([[[[1]]]])", 3, "error: nested deeper than 3 levels"},
      {R"({"identifier":"a","content":{"userInfo":{"l":[]}}})", 4, R"({"l":[]})"},
      {R"({"identifier":"a","content":{"userInfo":{"l":[[]]}}})", 4,
       "error: nested deeper than 4 levels"},
      {R"({"identifier":1,"identifier":"a","content":{}})", 64, "no userInfo"},
      {R"({"identifier":"a","identifier":1,"content":{}})", 64,
       "error: \"identifier\" is not a text"},
      {R"({"identifier":"a","content":{"userInfo":{}},"content":5})", 64,
       "error: \"content\" is not an object"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    // The per-case depth limit is passed through in place of the host default.
    EXPECT_EQ(userInfoJson(c.line, c.maxDepth), c.want);
  }
}

// "timeZone" names a zone of the system's database, or the line is
// answered with an error, as a malformed "locale" is.
TEST(RequestLineTest, TimeZone) {
  const struct {
    const char* member;
    // An empty zone and an empty error together mean the line has no "timeZone" member, and
    // decoding must leave timeZone unset.
    const char* zone;   // the zone read, when the line is good
    const char* error;  // else the error
  } kCases[] = {
      {"", "", ""},
      {R"("timeZone": "America/Mexico_City",)", "America/Mexico_City", ""},
      {R"("timeZone": "UTC",)", "UTC", ""},
      {R"("timeZone": "Mars/Olympus_Mons",)", "", "\"timeZone\" is not a time zone name"},
      {R"("timeZone": "../../etc/passwd",)", "", "\"timeZone\" is not a time zone name"},
      {R"("timeZone": "/etc/localtime",)", "", "\"timeZone\" is not a time zone name"},
      {R"("timeZone": "localtime",)", "", "\"timeZone\" is not a time zone name"},
      {R"("timeZone": -3,)", "", "\"timeZone\" is not a text"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.member);
    // Each member text ends with its own comma, so the empty case still gives a well-formed line
    // of just "identifier" and "content".
    const std::string line =
        std::string(R"({"identifier": "r", )") + c.member + R"( "content": {}})";
    RequestLineError error;
    const std::optional<RequestLine> request = decodeRequestLine(line, 64, error);
    // A nonempty expected error selects the failure branch; the message must match exactly.
    if (*c.error != '\0') {
      ASSERT_FALSE(request);
      EXPECT_EQ(error.message, c.error);
      // The identifier, read before "timeZone", is still reported with the error, so the error
      // answer can name the request.
      EXPECT_EQ(error.identifier, "r");
      continue;
    }
    ASSERT_TRUE(request) << error.message;
    // Without an expected zone the line must decode with no time zone at all.
    if (*c.zone == '\0') {
      EXPECT_FALSE(request->timeZone);
    } else {
      ASSERT_TRUE(request->timeZone);
      EXPECT_EQ(request->timeZone->name(), c.zone);
    }
  }
}

// The answer is written straight when every text can be copied as it is,
// and member by member otherwise; both ways give the same line, whichever
// member (the last one included) holds the text to escape.
TEST(RequestLineTest, AnswerLineWhateverTextNeedsAnEscape) {
  const struct {
    const char* line;
    const char* want;
  } kCases[] = {
      {R"({"identifier":"r-1","content":{"title":"T","subtitle":"日本","body":"b","sound":"s","badge":-3,"categoryIdentifier":"c","threadIdentifier":"t","userInfo":{"k":[1.50,"v"]}}})",
       R"({"identifier":"r-1","content":{"title":"T","subtitle":"日本","body":"b","sound":"s","badge":-3,"categoryIdentifier":"c","threadIdentifier":"t","userInfo":{"k":[1.50,"v"]}}})"},
      {R"({"identifier":"r-2","content":{"title":"T","threadIdentifier":"a \"quoted\" thread name"}})",
       R"({"identifier":"r-2","content":{"title":"T","threadIdentifier":"a \"quoted\" thread name"}})"},
      {R"({"identifier":"r\n3","content":{"badge":0}})",
       R"({"identifier":"r\n3","content":{"badge":0}})"},
      {R"({"identifier":"","content":{"body":"","userInfo":{ "k" : 1 }}})",
       R"({"identifier":"","content":{"body":"","userInfo":{"k":1}}})"},
      {R"({"identifier":"r-5","content":{"body":"\u0001\ud83d\ude00 twenty bytes and more"}})",
       R"({"identifier":"r-5","content":{"body":"\u0001😀 twenty bytes and more"}})"},
      {R"({"identifier":"r-6","content":{}})", R"({"identifier":"r-6","content":{},"suppressed":true})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    RequestLineError error;
    const std::optional<RequestLine> request =
        decodeRequestLine(c.line, kHostDefaultJsonMaxDepth, error);
    ASSERT_TRUE(request) << error.message;
    // The buffer starts non-empty to show that appendAnswerLine appends after what is there and
    // ends its own line with a newline.
    std::string out = "before\n";
    appendAnswerLine(request->identifier.view(), request->content, out);
    EXPECT_EQ(out, std::string("before\n") + c.want + "\n");
  }
}

}  // namespace
