// Hostile input through the whole program in-process: runner, principal
// class, kit and host, on fixture bundles whose string tables hold hostile
// format texts or are broken. Whatever a line holds, it gets exactly one
// answer line (a clear error or the documented answer), every answer is
// valid UTF-8 JSON, the next request is still served, and every log message
// stays one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/json_reader.h"
#include "runner/runner.h"
#include "tests/support/program_run.h"

namespace {

const std::string kFixtures = ZVK_TEST_FIXTURES "/bad_input";
const std::string kHostileBundle = kFixtures + "/hostile.bundle";
const std::string kLogSource =
    " com.orvane.notification-service-extension ZVKNotificationExtensionCat: ";

// The runner's records: the program's name as subsystem, a category of its
// own.
const std::string kRunnerSource = " program ZVKRunnerCat: ";

struct RunResult {
  int status = -1;
  std::vector<std::string> answers;   // output lines, without their newlines
  std::vector<std::string> messages;  // the extension's log messages
  std::vector<std::string> runner;    // the runner's own records, "<level> <message>"
  std::vector<std::string> others;    // error stream lines that are not log lines
};

RunResult run(const std::string& input, std::vector<std::string> options = {},
              const std::string& bundle = kHostileBundle) {
  std::vector<std::string> arguments{"--bundle", bundle, "--locale", "en"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  RunResult result;
  const ProgramRun ran = runProgram(std::move(arguments), input);
  result.status = ran.status;
  const std::string& output = ran.output;
  EXPECT_TRUE(output.empty() || output.back() == '\n');
  result.answers = ran.outputLines();
  // "<time> <level> <subsystem> <category>: <message>"
  for (const std::string& line : ran.errorLines()) {
    const std::size_t at = line.find(kLogSource);
    const std::size_t runnerAt = line.find(kRunnerSource);
    if (at != std::string::npos) {
      result.messages.push_back(line.substr(at + kLogSource.size()));
    } else if (const std::size_t level = line.find(' '); runnerAt != std::string::npos) {
      result.runner.push_back(line.substr(level + 1, runnerAt - level - 1) + " " +
                              line.substr(runnerAt + kRunnerSource.size()));
    } else {
      result.others.push_back(line);
    }
  }
  return result;
}

// Every answer must be a JSON object our parser reads back, which also
// proves it valid UTF-8.
void expectValidAnswers(const RunResult& result, std::size_t inputLines) {
  ASSERT_EQ(result.answers.size(), inputLines);
  for (const std::string& answer : result.answers) {
    std::string error;
    const std::optional<HostValue> value = hostParseJson(answer, error, kHostJsonMaxDepthLimit);
    ASSERT_TRUE(value) << error << ": " << answer.substr(0, 200);
    EXPECT_TRUE(value->asDictionary()) << answer.substr(0, 200);
  }
}

std::string payload(const std::string& key, const std::string& arguments) {
  return R"({"ZVKUserNotificationFormatStringKey":")" + key +
         R"(","ZVKUserNotificationFormatStringArgsKey":)" + arguments + "}";
}

// A request whose userInfo is `userInfo`, and the answer that carries `body`
// and echoes that userInfo (written compactly, it comes back unchanged).
std::string request(const std::string& identifier, const std::string& userInfo) {
  return R"({"identifier":")" + identifier + R"(","content":{"userInfo":)" + userInfo + "}}";
}
std::string answer(const std::string& identifier, const std::string& body,
                   const std::string& userInfo) {
  return R"({"identifier":")" + identifier + R"(","content":{"body":")" + body +
         R"(","userInfo":)" + userInfo + "}}";
}
std::string localized(const std::string& identifier, const std::string& key,
                      const std::string& arguments, const std::string& body) {
  return answer(identifier, body, payload(key, arguments));
}

TEST(BadInputTest, EveryLineGetsOneAnswerAndTheNextRequestIsServed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string huge = R"({"identifier":"huge","content":{"body":")" +
                           std::string(10 << 20, 'x') + "\"}}";
  const struct {
    const char* name;
    std::string line;
    std::string answer;  // with "@" for the line number
  } kCases[] = {
      {"empty line", "", R"({"error":"empty line","line":@})"},
      {"only whitespace", " \t \r", R"({"error":"empty line","line":@})"},
      {"10 MiB line", huge, R"({"error":"line longer than 1048576 bytes","line":@})"},
      {"nested 100000 deep", deep, R"({"error":"nested deeper than 64 levels","line":@})"},
      {"invalid UTF-8 in a key", "{\"identifier\":\"k\",\"content\":{\"userInfo\":{\"k\xff\":1}}}",
       R"({"error":"not valid UTF-8","line":@})"},
      {"invalid UTF-8 in a value", "{\"identifier\":\"v\",\"content\":{\"title\":\"\xc3\x28\"}}",
       R"({"error":"not valid UTF-8","line":@})"},
      {"invalid UTF-8 in the identifier", "{\"identifier\":\"\xed\xa0\x80\",\"content\":{}}",
       R"({"error":"not valid UTF-8","line":@})"},
      {"escaped lone surrogate", R"({"identifier":"\ud800","content":{}})",
       R"({"error":"not valid JSON","line":@})"},
      {"duplicate keys: the last value wins",
       R"({"identifier":"first","identifier":"dup","content":{"userInfo":{"ZVKUserNotificationFormatStringKey":"Nope","ZVKUserNotificationFormatStringKey":"NewMessage","ZVKUserNotificationFormatStringArgsKey":["Ana"]}}})",
       localized("dup", "NewMessage", R"(["Ana"])", "New message from Ana")},
      {"NUL in an argument", request("nul-arg", payload("NewMessage", R"(["A\u0000na"])")),
       localized("nul-arg", "NewMessage", R"(["A\u0000na"])", R"(New message from A\u0000na)")},
      {"NUL in a format text", request("nul-format", payload("Nul", R"(["x"])")),
       localized("nul-format", "Nul", R"(["x"])", R"(a\u0000b x)")},
      {"integer beyond 64 bits",
       request("wide", payload("NewMessage", "[123456789012345678901234567890]")),
       localized("wide", "NewMessage", "[123456789012345678901234567890]",
                 "New message from 123456789012345678901234567890")},
      {"negative zero", request("neg-zero", payload("NewMessage", "[-0]")),
       localized("neg-zero", "NewMessage", "[-0]", "New message from 0")},
      {"1e308", request("big", payload("NewMessage", "[1e308]")),
       localized("big", "NewMessage", "[1e308]", "New message from 1" + std::string(308, '0'))},
      {"number beyond the double range",
       request("too-big", payload("NewMessage", "[1e400]")),
       R"({"error":"not valid JSON","line":@})"},
      {"%999$s", request("far", payload("FarPosition", R"(["x"])")),
       localized("far", "FarPosition", R"(["x"])", "[]")},
      {"position beyond 64 bits", request("huge-position", payload("HugePosition", R"(["x"])")),
       localized("huge-position", "HugePosition", R"(["x"])", "[]")},
      {"%0$s", request("zero", payload("ZeroPosition", R"(["x"])")),
       localized("zero", "ZeroPosition", R"(["x"])", "[]")},
      {"lone % at the end", request("percent", payload("LonePercent", "[]")),
       localized("percent", "LonePercent", "[]", "100%")},
      {"%n takes its argument and shows nothing",
       request("count", payload("WriteCount", R"(["x","y"])")),
       localized("count", "WriteCount", R"(["x","y"])", "[y]")},
      {"unknown conversions dropped, others literal",
       request("mixed", payload("Mixed", R"(["a","b","c","d"])")),
       localized("mixed", "Mixed", R"(["a","b","c","d"])", "|||%5s|%|d|%")},
      {"control characters in a format text",
       request("escapes", payload("Escapes", R"(["x"])")),
       localized("escapes", "Escapes", R"(["x"])", R"(line\nbreak \u001b[31m x)")},
      {"identifier with a newline and an ANSI escape",
       request(R"(r\n\u001b[31mred)", payload("NewMessage", R"(["Ana"])")),
       localized(R"(r\n\u001b[31mred)", "NewMessage", R"(["Ana"])", "New message from Ana")},
  };
  std::string input;
  for (const auto& c : kCases) input += c.line + "\n";
  input += request("next", payload("NewMessage", R"(["Bo"])"));  // no newline at the end

  const RunResult result = run(input);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.others.empty()) << result.others.front();
  expectValidAnswers(result, std::size(kCases) + 1);
  for (std::size_t i = 0; i < std::size(kCases) && i < result.answers.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    std::string want = kCases[i].answer;
    if (const std::size_t at = want.find('@'); at != std::string::npos) {
      want.replace(at, 1, std::to_string(i + 1));
    }
    EXPECT_EQ(result.answers[i], want);
  }
  EXPECT_EQ(result.answers.back(),
            localized("next", "NewMessage", R"(["Bo"])", "New message from Bo"));

  // Every error answer, and only those, has one error record of the
  // runner's: the line's number and the answer's reason, nothing of the
  // line itself.
  std::vector<std::string> wantRefusals;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const std::string& answer = kCases[i].answer;
    if (!answer.starts_with(R"({"error":")")) continue;
    const std::size_t end = answer.find("\",\"", 10);
    std::string reason = answer.substr(10, end - 10);
    // The answer escapes quotes as JSON does; the log line shows them bare.
    for (std::size_t at; (at = reason.find("\\\"")) != std::string::npos;) reason.erase(at, 1);
    wantRefusals.push_back("error Refused input line " + std::to_string(i + 1) + ": " + reason);
  }
  EXPECT_EQ(result.runner, wantRefusals);
}

TEST(BadInputTest, LimitsAreOptionsAndPastThemTheAnswerIsAnError) {
  // A 10 MiB line within a raised limit is served like any other.
  const std::string body(10 << 20, 'x');
  const std::string line = R"({"identifier":"huge","content":{"body":")" + body + "\"}}";
  RunResult result = run(line + "\n" + line, {"--max-line-bytes", std::to_string(line.size())});
  expectValidAnswers(result, 2);
  EXPECT_EQ(result.answers[0], R"({"identifier":"huge","content":{},"suppressed":true})");

  result = run(line + "\n", {"--max-line-bytes", std::to_string(line.size() - 1)});
  ASSERT_EQ(result.answers.size(), 1u);
  EXPECT_EQ(result.answers[0],
            "{\"error\":\"line longer than " + std::to_string(line.size() - 1) +
                " bytes\",\"line\":1}");

  // The deepest allowed nesting, 1024, still stops 100000 levels.
  const std::string deep = R"({"identifier":"d","content":{"userInfo":{"a":)" +
                           std::string(100000, '[') + std::string(100000, ']') + "}}}";
  result = run(deep + "\n", {"--max-depth", "1024"});
  ASSERT_EQ(result.answers.size(), 1u);
  EXPECT_EQ(result.answers[0], R"({"error":"nested deeper than 1024 levels","line":1})");
}

TEST(BadInputTest, HostileTextsStayOnOneLogLine) {
  const std::string userInfo = payload("NewMessage", R"(["Ana"])");
  const std::string activity =
      R"({"ZVKUserNotificationFormatStringKey":"NewMessage","ZVKActivityNotificationUniqueIdentifierString":"act\u2028\u0085\u007f\\\u0001"})";
  const RunResult result =
      run(request(R"(r\n\u001b[31mred\r)", userInfo) + "\n" + request("\xe2\x80\xa9z", userInfo) +
              "\n" + request(R"(a\u0000b)", userInfo) + "\n" + request("r-4", activity) + "\n",
          {"--log-level", "default"});
  expectValidAnswers(result, 4);
  EXPECT_TRUE(result.others.empty()) << result.others.front();
  const std::string received = "Notification request received. Extension version: 6.6.6, request identifier: ";
  // A text in the log ends at its first NUL: the third request shows as "a".
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{
                received + R"(r\n\e[31mred\r)",
                R"(Replacing notification body with localized content for r\n\e[31mred\r)",
                received + R"(\u{2029}z)",
                R"(Replacing notification body with localized content for \u{2029}z)",
                received + "a",
                "Replacing notification body with localized content for a",
                received + R"(act\u{2028}\u{85}\x7f\\\x01)",
                R"(Replacing notification body with localized content for act\u{2028}\u{85}\x7f\\\x01)",
            }));
}

TEST(BadInputTest, BrokenStringTablesAreReportedOnceAndTreatedAsEmpty) {
  const std::string userInfo = payload("NewMessage", R"(["Ana"])");
  const std::string twice = request("t-1", userInfo) + "\n" + request("t-2", userInfo) + "\n";
  const std::string strings = kFixtures + "/bad_tables.bundle/strings/";
  const struct {
    const char* locale;
    const char* file;
    const char* reason;
    const char* body = "New message from Ana";
    const char* ending = "; treated as empty";
  } kCases[] = {
      {"de", "de.json", "not a JSON object"},
      {"fr", "fr.json", R"(the value of "Count" is not a text)"},
      // An object is a plural entry; a malformed one is left out alone.
      {"it", "it.json",
       R"(the plural entry "Nested": "a" is neither a plural category nor an exact value such as "=0")",
       "Nuovo messaggio da Ana", "; left out"},
      {"es", "es.json", "not valid JSON"},
      {"ja", "ja.json", "not valid JSON"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.locale);
    const RunResult result =
        run(twice, {"--locale", c.locale}, kFixtures + "/bad_tables.bundle");
    // The key comes from the development language's table instead.
    expectValidAnswers(result, 2);
    EXPECT_EQ(result.answers[0], answer("t-1", c.body, userInfo));
    EXPECT_EQ(result.answers[1], answer("t-2", c.body, userInfo));
    // One report, a diagnostic of the program's like any other.
    ASSERT_EQ(result.others.size(), 1u);
    const std::string report = "program: " + strings + c.file + ": " + c.reason;
    EXPECT_EQ(result.others[0].substr(0, report.size()), report);
    EXPECT_TRUE(result.others[0].ends_with(c.ending)) << result.others[0];
  }

  // A broken development table leaves no key: the notification is suppressed.
  const RunResult result = run(twice, {}, kFixtures + "/broken_development.bundle");
  expectValidAnswers(result, 2);
  EXPECT_EQ(result.answers[0], R"({"identifier":"t-1","content":{},"suppressed":true})");
  ASSERT_EQ(result.others.size(), 1u);
  EXPECT_NE(result.others[0].find("broken_development.bundle/strings/en.json: not valid JSON"),
            std::string::npos)
      << result.others[0];
}

}  // namespace
