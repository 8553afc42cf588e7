/*
 * Drives the runner's runHost end to end. Most tests start a program run through runProgram with
 * fixture bundles, and others call runHost directly on string streams or on the ScriptedIo double.
 * EchoExtension is registered in the HostEnvironment under "RunnerTest.EchoExtension". It acts on
 * each request as its categoryIdentifier says and records what it did in the shared events() list,
 * which SetUp empties before each test. The checks cover answer order and error lines, line-length
 * and depth limits, the time limit and its expiry call, late or repeated handler calls, locale
 * choice, log routing, and bundle lookup. They also check the exit statuses: 0 served, 1 cannot
 * start, 2 usage, 3 write failed, 4 read failed, 128 plus the signal when stopped.
 */
#include "runner/runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base/locale.h"
#include "host/log/log_arguments.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"
#include "host/log/system_log.h"
#include "runner/runner_io.h"
#include "tests/support/host_environment.h"
#include "tests/support/program_run.h"

namespace {

const std::string kFixtures = ZVK_TEST_FIXTURES "/runner";
// The echo bundle, which runEcho passes with --bundle and the direct runHost tests name
// themselves.
const std::string kEchoBundle = kFixtures + "/echo.bundle";

// What the test extension did, in order, across one run.
std::vector<std::string>& events() {
  // A function-local static, so that every EchoExtension instance and the test body see one list.
  // SetUp clears it, so each test sees only its own run.
  static std::vector<std::string> list;
  return list;
}

// Acts on each request as its categoryIdentifier says:
//   (none)     answers with body looked up in the bundle ("Greeting" is
//              localized), and logs the identifier
//   suppress   answers with empty content
//   silent     does not answer; answers with body "expired" on expiry
//   mute       never answers
//   twice      answers twice, the second time with body "second"
//   keep       answers, and keeps its handler
//   call-kept  calls the kept handler with body "late", then answers
//   elsewhere  answers from another thread, a moment after didReceive returns
class EchoExtension : public HostNotificationServiceBase {
 public:
  // Waits for an "elsewhere" answer thread, so it cannot outlive the extension that started it.
  ~EchoExtension() override {
    if (elsewhere_.joinable()) elsewhere_.join();
  }

  void didReceive(std::shared_ptr<HostNotificationRequest> request,
                  ContentHandler handler) override {
    // A finished "elsewhere" thread must be joined before elsewhere_ is assigned again; assigning
    // to a joinable std::thread terminates the program.
    if (elsewhere_.joinable()) elsewhere_.join();
    const std::string identifier = request->requestIdentifier();
    events().push_back("didReceive " + identifier);
    // With no categoryIdentifier the category is "", which falls through to the plain answering
    // branch.
    const HostContentFields fields = request->notificationContent()->fields();
    const std::string category = fields.categoryIdentifier.value_or("");
    // setBodyText needs the mutable content type, so the editable copy is cast to it. Every branch
    // that answers with content sends this copy or a fresh one.
    auto copy = std::dynamic_pointer_cast<HostMutableNotificationContent>(
        request->notificationContent()->makeEditableCopy());
    if (fields.body) {
      // The body is looked up with itself as the fallback. "Greeting" becomes "Hello" or "Hallo"
      // by locale, while a body such as "b" comes back unchanged in these tests.
      copy->setBodyText(std::string(
          HostResourceBundle::extensionBundle()->lookUpString(*fields.body, *fields.body)));
    }
    // The runs' error streams show this as "default test runner: serving r-1". The tests on
    // logging and on the broken string table look for that text.
    log_.write(HostLogLevel::default_, "serving %s",
               HostLogArguments().addText(identifier.c_str()).bytes());

    if (category == "suppress") {
      // Empty content is answered as "content":{} with "suppressed":true, as r-17 shows.
      handler(HostMutableNotificationContent::makeEmpty());
    } else if (category == "silent") {
      // Handler and copy are held until serviceExtensionTimeWillExpire answers with them.
      pendingHandler_ = handler;
      pendingContent_ = copy;
    } else if (category == "mute") {
    } else if (category == "elsewhere") {
      // Both are captured by value so the thread owns its own references. The 20 ms sleep makes
      // the answer arrive after didReceive has returned and the next line may be read.
      elsewhere_ = std::thread([handler, copy] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handler(copy);
      });
    } else if (category == "twice") {
      handler(copy);
      // The second answer is built fresh from the fields so that its body can differ. The runner
      // keeps the first answer and reports dropping this one.
      copy = std::make_shared<HostMutableNotificationContent>(fields);
      copy->setBodyText("second");
      handler(copy);
    } else if (category == "call-kept") {
      auto late = HostMutableNotificationContent::makeEmpty();
      late->setBodyText("late");
      // keptHandler_ is set only by an earlier "keep" request of the same run.
      // LaterHandlerCallsAreDroppedAndReported sends r-2 "keep" before r-3 "call-kept". The "late"
      // content must be dropped, and the drop reported under r-2.
      keptHandler_(late);
      handler(copy);
    } else {
      // The handler is kept and also answered with, so its later call is the second call for that
      // request.
      if (category == "keep") keptHandler_ = handler;
      handler(copy);
    }
  }

  void serviceExtensionTimeWillExpire() override {
    // Recorded for every expiry, so the events list shows which requests waited out the time
    // limit.
    events().push_back("expire");
    if (pendingHandler_) {
      pendingContent_->setBodyText("expired");
      pendingHandler_(pendingContent_);
      // Cleared so that a later expiry with no pending request answers nothing. A "mute" request
      // leaves nothing pending, so the runner answers it itself.
      pendingHandler_ = nullptr;
    }
  }

 private:
  // The two names appear as "test runner" between the level and the message in log lines.
  HostSystemLog log_{"test", "runner"};
  ContentHandler pendingHandler_;
  ContentHandler keptHandler_;
  std::shared_ptr<HostMutableNotificationContent> pendingContent_;
  std::thread elsewhere_;
};

struct RunResult {
  int status;
  std::string output;
  std::string error;
  // The user locale as the run left it, to show that a request's "locale" persists to the end of
  // the run.
  std::string userLocaleAfter;  // as the run left it

  // getline drops each newline, including the last, so whether the output ends with one is checked
  // separately.
  std::vector<std::string> outputLines() const {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    // A bundle whose class name is not registered here fails to start, as the unknown_class case
    // of StartUpErrors shows.
    environment_.setClass("RunnerTest.EchoExtension",
                          [] { return std::make_shared<EchoExtension>(); });
  }

  // Clears before each test, since a static list keeps its contents across tests.
  void SetUp() override { events().clear(); }

  // Runs the host on `input` with `options` after the program path, which
  // defaults to one whose neighbouring bundle is the echo bundle.
  static RunResult run(std::vector<std::string> options, const std::string& input,
                 std::string program = kFixtures + "/echo") {
    // The bundle, locale and log level that the run sets are put back by environment_.
    ProgramRun ran = runProgram(std::move(options), input, std::move(program));
    return {ran.status, std::move(ran.output), std::move(ran.error),
            std::move(ran.userLocaleAfter)};
  }

  static RunResult runEcho(std::vector<std::string> options, const std::string& input) {
    // Fixing the bundle and the en locale makes "Greeting" answer "Hello" whatever the environment
    // says.
    options.insert(options.begin(), {"--bundle", kEchoBundle, "--locale", "en"});
    return run(std::move(options), input);
  }

  // Also puts back the bundle, locale and log level that each run sets.
  HostEnvironment environment_;
};

// Lines are numbered from 1, counting empty and blank ones. An error answer carries "identifier"
// only once a text identifier has been read, so r-8 to r-13 have it. Invalid UTF-8 (r-14) and
// too-deep nesting (r-15) do not carry it. With --max-depth 4, r-15 reaches level 5: the line,
// content, userInfo, a and b. An unknown member such as "extra" is ignored, and empty content
// answers with "suppressed":true.
TEST_F(RunnerTest, AnswersEveryLineInOrder) {
  const struct {
    std::string request;
    std::string answer;
  } kLines[] = {
      {R"({"identifier":"r-1","content":{"title":"T","body":"Greeting","badge":3,"userInfo":{"n":1.50,"big":123456789012345678901234567890,"z":-0}}})",
       R"({"identifier":"r-1","content":{"title":"T","body":"Hello","badge":3,"userInfo":{"n":1.50,"big":123456789012345678901234567890,"z":-0}}})"},
      {"not json", R"({"error":"not valid JSON","line":2})"},
      {"", R"({"error":"empty line","line":3})"},
      {" \t\r", R"({"error":"empty line","line":4})"},
      {"[1]", R"({"error":"not a JSON object","line":5})"},
      {R"({"content":{}})", R"({"error":"missing \"identifier\"","line":6})"},
      {R"({"identifier":5,"content":{}})", R"({"error":"\"identifier\" is not a text","line":7})"},
      {R"({"identifier":"r-8"})", R"({"error":"missing \"content\"","line":8,"identifier":"r-8"})"},
      {R"({"identifier":"r-9","content":[]})",
       R"({"error":"\"content\" is not an object","line":9,"identifier":"r-9"})"},
      {R"({"identifier":"r-10","content":{"badge":"3"}})",
       R"({"error":"\"content.badge\" is not an integer","line":10,"identifier":"r-10"})"},
      {R"({"identifier":"r-11","content":{"badge":1.5}})",
       R"({"error":"\"content.badge\" is not an integer","line":11,"identifier":"r-11"})"},
      {R"({"identifier":"r-12","content":{"sound":null}})",
       R"({"error":"\"content.sound\" is not a text","line":12,"identifier":"r-12"})"},
      {R"({"identifier":"r-13","content":{"userInfo":[]}})",
       R"({"error":"\"content.userInfo\" is not an object","line":13,"identifier":"r-13"})"},
      {"{\"identifier\":\"r-14\",\"content\":{\"body\":\"\xff\"}}",
       R"({"error":"not valid UTF-8","line":14})"},
      {R"({"identifier":"r-15","content":{"userInfo":{"a":{"b":{"c":1}}}}})",
       R"({"error":"nested deeper than 4 levels","line":15})"},
      {R"({"identifier":"r-16","content":{},"extra":1})",
       R"({"identifier":"r-16","content":{},"suppressed":true})"},
      {R"({"identifier":"r-17","content":{"body":"b","categoryIdentifier":"suppress"}})",
       R"({"identifier":"r-17","content":{},"suppressed":true})"},
      {R"({"identifier":"r\n18","content":{"subtitle":"s","sound":"x","categoryIdentifier":"c","threadIdentifier":"t","userInfo":{}}})",
       R"({"identifier":"r\n18","content":{"subtitle":"s","sound":"x","categoryIdentifier":"c","threadIdentifier":"t","userInfo":{}}})"},
      // The last line has no newline and is still served.
      {R"({"identifier":"r-19","content":{"body":"x"}})",
       R"({"identifier":"r-19","content":{"body":"x"}})"},
  };
  std::string input;
  for (const auto& line : kLines) input += line.request + "\n";
  // Drops the final newline so that the last line reaches the runner without one.
  input.pop_back();

  // A depth limit of 4 makes r-15 too deep while r-1 and the other userInfo lines still fit.
  const RunResult result = runEcho({"--max-depth", "4"}, input);
  EXPECT_EQ(result.status, 0) << result.error;
  const std::vector<std::string> answers = result.outputLines();
  // Every line, good or bad, gets exactly one answer line, in input order.
  ASSERT_EQ(answers.size(), std::size(kLines)) << result.output;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(kLines[i].request);
    EXPECT_EQ(answers[i], kLines[i].answer);
  }
  // The last answer is still terminated even though its request was not.
  EXPECT_EQ(result.output.back(), '\n');
}

TEST_F(RunnerTest, LongLinesAreDiscarded) {
  const std::string longLine = R"({"identifier":"r-1","content":{"body":")" +
                               std::string(200000, 'x') + "\"}}";
  const std::string fits = R"({"identifier":"r-2","content":{}})";
  const RunResult result =
      runEcho({"--max-line-bytes", std::to_string(fits.size())}, longLine + "\n" + fits + "\n" + longLine);
  EXPECT_EQ(result.status, 0);
  const std::string tooLong = "line longer than " + std::to_string(fits.size()) + " bytes";
  EXPECT_EQ(result.output, "{\"error\":\"" + tooLong + "\",\"line\":1}\n" +
                               R"({"identifier":"r-2","content":{},"suppressed":true})" "\n" +
                               "{\"error\":\"" + tooLong + "\",\"line\":3}\n");
}

TEST_F(RunnerTest, UnansweredRequestGetsTheExpiryCall) {
  const auto start = std::chrono::steady_clock::now();
  // With a 0.05 s limit, r-1 ("silent") is answered "expired" at its expiry. r-2 ("mute") never
  // answers, so after its expiry the runner answers with the request's own content. r-3 answers at
  // once and gets no expiry call.
  const RunResult result = runEcho({"--time-limit", "0.05"},
                             R"({"identifier":"r-1","content":{"body":"b","categoryIdentifier":"silent"}})" "\n"
                             R"({"identifier":"r-2","content":{"body":"b","categoryIdentifier":"mute"}})" "\n"
                             R"({"identifier":"r-3","content":{"body":"b"}})" "\n");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            R"({"identifier":"r-1","content":{"body":"expired","categoryIdentifier":"silent"}})" "\n"
            R"({"identifier":"r-2","content":{"body":"b","categoryIdentifier":"mute"}})" "\n"
            R"({"identifier":"r-3","content":{"body":"b"}})" "\n");
  EXPECT_EQ(events(), (std::vector<std::string>{"didReceive r-1", "expire", "didReceive r-2",
                                                "expire", "didReceive r-3"}));
  // Two requests each wait out the 50 ms limit, so the run takes at least 100 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(100));
}

// An answer from another thread lands in its line's place among the
// answers written on the serving thread.
TEST_F(RunnerTest, AnswerFromAnotherThreadKeepsItsPlace) {
  // r-2's answer comes 20 ms after didReceive returns. By then r-3 may already be served, yet
  // r-2's answer must still be written in second place.
  const RunResult result = runEcho({},
                             R"({"identifier":"r-1","content":{"body":"Greeting"}})" "\n"
                             R"({"identifier":"r-2","content":{"body":"Greeting","categoryIdentifier":"elsewhere"}})" "\n"
                             R"({"identifier":"r-3","content":{"body":"Greeting"}})" "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            R"({"identifier":"r-1","content":{"body":"Hello"}})" "\n"
            R"({"identifier":"r-2","content":{"body":"Hello","categoryIdentifier":"elsewhere"}})" "\n"
            R"({"identifier":"r-3","content":{"body":"Hello"}})" "\n");
  EXPECT_EQ(events(), (std::vector<std::string>{"didReceive r-1", "didReceive r-2",
                                                "didReceive r-3"}));
}

// r-1 answers twice, and r-3 calls r-2's kept handler. Only the first answer of each request
// reaches the output; each drop shows up on the error stream under the request it belongs to.
TEST_F(RunnerTest, LaterHandlerCallsAreDroppedAndReported) {
  const RunResult result = runEcho({},
                             R"({"identifier":"r-1","content":{"body":"b","categoryIdentifier":"twice"}})" "\n"
                             R"({"identifier":"r-2","content":{"body":"b","categoryIdentifier":"keep"}})" "\n"
                             R"({"identifier":"r-3","content":{"body":"b","categoryIdentifier":"call-kept"}})" "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            R"({"identifier":"r-1","content":{"body":"b","categoryIdentifier":"twice"}})" "\n"
            R"({"identifier":"r-2","content":{"body":"b","categoryIdentifier":"keep"}})" "\n"
            R"({"identifier":"r-3","content":{"body":"b","categoryIdentifier":"call-kept"}})" "\n");
  EXPECT_NE(result.error.find(R"(request "r-1" was already answered; dropped a later content)"),
            std::string::npos)
      << result.error;
  EXPECT_NE(result.error.find(R"(request "r-2" was already answered)"), std::string::npos)
      << result.error;
}

TEST_F(RunnerTest, RequestLineSwitchesTheLocale) {
  // A request's "locale" switches the locale for that request and every later one, until another
  // line switches it. The malformed tag in r-4 and the number in r-5 are answered with errors and
  // leave "de-DE" in place. That is why r-6 is still answered in German.
  const RunResult result = runEcho({},
                             R"({"identifier":"r-1","content":{"body":"Greeting"}})" "\n"
                             R"({"identifier":"r-2","locale":"de-DE","content":{"body":"Greeting"}})" "\n"
                             R"({"identifier":"r-3","content":{"body":"Greeting"}})" "\n"
                             R"({"identifier":"r-4","locale":"en_US!","content":{"body":"Greeting"}})" "\n"
                             R"({"identifier":"r-5","locale":7,"content":{"body":"Greeting"}})" "\n"
                             R"({"identifier":"r-6","content":{"body":"Greeting"}})" "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            R"({"identifier":"r-1","content":{"body":"Hello"}})" "\n"
            R"({"identifier":"r-2","content":{"body":"Hallo"}})" "\n"
            R"({"identifier":"r-3","content":{"body":"Hallo"}})" "\n"
            R"({"error":"\"locale\" is not a well-formed language tag","line":4,"identifier":"r-4"})" "\n"
            R"({"error":"\"locale\" is not a text","line":5,"identifier":"r-5"})" "\n"
            R"({"identifier":"r-6","content":{"body":"Hallo"}})" "\n");
  EXPECT_EQ(result.userLocaleAfter, "de-DE");
}

TEST_F(RunnerTest, StartLocaleComesFromOptionThenEnvironment) {
  // The three variables are saved first and restored after the cases, so the test leaves the
  // process environment as it found it.
  struct SavedVariable {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<SavedVariable> saved;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
  }
  const std::string request = R"({"identifier":"r","content":{"body":"Greeting"}})" "\n";
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> options;
    const char* wantBody;
  } kCases[] = {
      {"C", nullptr, "de_DE.UTF-8", {}, "Hallo"},  // "C" counts as unset
      {"de_AT", "en_US", "en_US", {}, "Hallo"},
      {nullptr, "POSIX", nullptr, {}, "Hello"},    // nothing set: en
      {"de_DE", nullptr, nullptr, {"--locale", "en-GB"}, "Hello"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wantBody);
    const char* values[] = {c.lcAll, c.lcMessages, c.lang};
    // Index i pairs each case value with the variable saved at the same place: LC_ALL,
    // LC_MESSAGES, LANG.
    for (std::size_t i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(saved[i].name, values[i], 1);
      } else {
        unsetenv(saved[i].name);
      }
    }
    // run is used rather than runEcho because runEcho would add --locale en and hide the
    // environment.
    std::vector<std::string> options = {"--bundle", kEchoBundle};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const RunResult result = run(options, request);
    EXPECT_EQ(result.output,
              std::string(R"({"identifier":"r","content":{"body":")") + c.wantBody + "\"}}\n");
  }
  for (const auto& variable : saved) {
    if (variable.value) {
      setenv(variable.name, variable.value->c_str(), 1);
    } else {
      unsetenv(variable.name);
    }
  }
}

TEST_F(RunnerTest, LogGoesToTheErrorStreamAndTheSinkIsRestored) {
  // The capture is installed before the runs. The message logged after them must reach it, which
  // shows each run puts back the log sink it replaced.
  const LogCapture& capture = environment_.captureLog(HostLogLevel::debug);
  const std::string request = R"({"identifier":"r-1","content":{}})" "\n";
  RunResult result = runEcho({}, request);
  EXPECT_NE(result.error.find("default test runner: serving r-1\n"), std::string::npos)
      << result.error;
  // At --log-level error the default-level "serving" line is filtered out, and nothing else is
  // written.
  result = runEcho({"--log-level", "error"}, request);
  EXPECT_EQ(result.error, "");

  HostSystemLog("test", "after").write(HostLogLevel::error, "after the run",
                                       HostLogArguments().bytes());
  ASSERT_FALSE(capture.messages().empty());
  EXPECT_EQ(capture.messages().back().rendered, "after the run");
}

// The journal is chosen by `auto` only for a run on the process's own
// standard error: a run on other streams keeps its log there even when
// JOURNAL_STREAM names descriptor 2.
TEST_F(RunnerTest, AutoLogTargetKeepsTheLogOnTheRunsErrorStream) {
  // JOURNAL_STREAM is set to the device and inode of this process's descriptor 2, so that "auto"
  // would pick the journal if it looked at the wrong stream.
  struct stat status {};
  ASSERT_EQ(fstat(2, &status), 0);
  const char* saved = std::getenv("JOURNAL_STREAM");
  const std::optional<std::string> savedValue =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("JOURNAL_STREAM",
         (std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)).c_str(), 1);
  const std::string request = R"({"identifier":"r-1","content":{}})" "\n";
  for (const char* target : {"auto", "stderr"}) {
    SCOPED_TRACE(target);
    // Both targets must put the log on the run's own error stream.
    const RunResult result = runEcho({"--log-target", target}, request);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.error.find("default test runner: serving r-1\n"), std::string::npos)
        << result.error;
  }
  // Restores JOURNAL_STREAM, or removes it if it was unset before.
  if (savedValue) {
    setenv("JOURNAL_STREAM", savedValue->c_str(), 1);
  } else {
    unsetenv("JOURNAL_STREAM");
  }
}

// A string table that cannot be used is reported like any other diagnostic
// of the program's, in its place among the log lines: after those of the
// requests before it.
TEST_F(RunnerTest, BrokenStringTableIsReportedInOrderWithTheLog) {
  const std::string bundle = kFixtures + "/bad_table.bundle";
  // The bad_table bundle's German table has a non-text "Greeting". The run still starts, and r-2,
  // asked in "de", is answered with "Hello" as the test expects.
  const RunResult result = run({"--bundle", bundle, "--locale", "en"},
                               R"({"identifier":"r-1","content":{"body":"Greeting"}})" "\n"
                               R"({"identifier":"r-2","locale":"de","content":{"body":"Greeting"}})" "\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            R"({"identifier":"r-1","content":{"body":"Hello"}})" "\n"
            R"({"identifier":"r-2","content":{"body":"Hello"}})" "\n");
  // Log lines without their time stamps.
  std::vector<std::string> lines;
  std::istringstream error(result.error);
  for (std::string line; std::getline(error, line);) {
    // Log lines carry a time stamp ending in "Z" before the level. Cutting at "Z default " and
    // skipping two characters keeps the text from "default" on: "<stamp>Z default test runner:
    // serving r-1" becomes "default test runner: serving r-1". Lines without it, such as the
    // "echo: " diagnostic, are kept whole.
    const std::size_t at = line.find("Z default ");
    lines.push_back(at == std::string::npos ? line : line.substr(at + 2));
  }
  // The table's diagnostic must sit between the two requests' log lines, so it is written when r-2
  // first needs the German table.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "default test runner: serving r-1",
                       "echo: " + bundle + "/strings/de.json: the value of \"Greeting\" is not "
                                           "a text; treated as empty",
                       "default test runner: serving r-2",
                   }));
}

// Each broken bundle must fail with status 1, write nothing to the output and print a single line.
// That line starts "echo: cannot start: " and names the file or class at fault.
TEST_F(RunnerTest, StartUpErrors) {
  const struct {
    std::string bundle;
    std::string wantInError;
  } kCases[] = {
      {kFixtures + "/missing.bundle", kFixtures + "/missing.bundle"},
      {kFixtures + "/no_info.bundle", kFixtures + "/no_info.bundle/Info.json"},
      {kFixtures + "/not_json.bundle", kFixtures + "/not_json.bundle/Info.json"},
      {kFixtures + "/no_class.bundle", kFixtures + "/no_class.bundle/Info.json: no text \"PrincipalClass\""},
      {kFixtures + "/class_not_text.bundle", "class_not_text.bundle/Info.json: no text \"PrincipalClass\""},
      {kFixtures + "/unknown_class.bundle", "\"RunnerTest.NotLinkedIn\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bundle);
    const RunResult result = run({"--bundle", c.bundle}, R"({"identifier":"r","content":{}})" "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error.rfind("echo: cannot start: ", 0), 0u) << result.error;
    EXPECT_NE(result.error.find(c.wantInError), std::string::npos) << result.error;
    // Exactly one newline means the whole diagnostic is that one line.
    EXPECT_EQ(std::count(result.error.begin(), result.error.end(), '\n'), 1) << result.error;
  }
  // Without --bundle and with no bundle anywhere, the one beside the
  // program is named.
  const RunResult result = run({}, "", kFixtures + "/nothing-here");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.error.find(kFixtures + "/nothing-here.bundle"), std::string::npos) << result.error;
}

// Without --bundle: the bundle beside the program, else the installed one,
// found from the program's folder as the install lays them out.
TEST_F(RunnerTest, DefaultBundleIsBesideTheProgramElseInstalled) {
  namespace fs = std::filesystem;
  // The process id keeps the prefix apart from other runs, and remove_all clears anything left by
  // an earlier run with the same id.
  const fs::path prefix = fs::temp_directory_path() /
                          ("runner-test-prefix-" + std::to_string(::getpid()));
  fs::remove_all(prefix);
  const fs::path program = prefix / "bin" / "echo";
  // The installed layout is the bin folder, then ZVK_DATADIR_FROM_BINDIR, then echo/echo.bundle.
  // Only the program's path is given to the run; no file is created at it.
  const fs::path installed = prefix / "bin" / ZVK_DATADIR_FROM_BINDIR / "echo" / "echo.bundle";
  fs::create_directories(installed.parent_path());
  fs::copy(kEchoBundle, installed, fs::copy_options::recursive);

  const std::string request = R"({"identifier":"r-1","content":{"body":"Greeting"}})" "\n";
  RunResult result = run({"--locale", "en"}, request, program.string());
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, R"({"identifier":"r-1","content":{"body":"Hello"}})" "\n");
  // --version prints the program's version, then the bundle's: 2.5.1 for the installed echo
  // bundle.
  EXPECT_EQ(run({"--version"}, "", program.string()).output, "echo 1.0.0\nbundle 2.5.1\n");

  // A bundle beside the program comes first (this one has another version).
  fs::copy(kFixtures + "/no_class.bundle", prefix / "bin" / "echo.bundle",
           fs::copy_options::recursive);
  EXPECT_EQ(run({"--version"}, "", program.string()).output, "echo 1.0.0\nbundle 1.0.0\n");
  // Removes the temporary tree at the end.
  fs::remove_all(prefix);
}

// Each bad command line must exit with status 2 and no output. The error must name the fault after
// "echo: " and point to "echo --help".
TEST_F(RunnerTest, UsageErrors) {
  const struct {
    std::vector<std::string> options;
    const char* wantInError;
  } kCases[] = {
      {{"--frobnicate"}, "unknown option: --frobnicate"},
      {{"input.txt"}, "unknown command: input.txt"},
      {{"--locale", "en", "serve", "input.txt"}, "unexpected argument: input.txt"},
      {{"--help=yes"}, "unknown option: --help=yes"},
      {{"--bundle"}, "--bundle needs a value"},
      {{"--locale", "en_US!"}, "--locale needs a well-formed language tag, not 'en_US!'"},
      {{"--log-level", "loud"}, "--log-level needs debug, info, default or error, not 'loud'"},
      {{"--log-target", "syslog"}, "--log-target needs auto, stderr or journal, not 'syslog'"},
      {{"--time-limit", "-1"}, "--time-limit needs a number of seconds, not '-1'"},
      {{"--time-limit", "1s"}, "--time-limit needs a number of seconds, not '1s'"},
      {{"--max-line-bytes", "0"}, "--max-line-bytes needs a whole number from 1 to"},
      {{"--max-depth=2000"}, "--max-depth needs a whole number from 1 to 1024, not '2000'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wantInError);
    const RunResult result = run(c.options, "");
    // Status 2 keeps usage errors apart from start-up failures, which exit with 1.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.error.find(std::string("echo: ") + c.wantInError), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("echo --help"), std::string::npos);
  }
  // Well-formed values in both spellings start the host, with the command
  // named or not, and options on either side of it.
  for (const char* command : {"", "serve"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> options = {"--time-limit=0.5", "--max-depth", "8",
                                        "--log-level=debug"};
    if (*command != '\0') options.emplace_back(command);
    options.insert(options.end(), {"--max-line-bytes", "100", "--locale=pt-BR"});
    const RunResult result = run(options, "");
    EXPECT_EQ(result.status, 0) << result.error;
  }
}

TEST_F(RunnerTest, HelpAndVersion) {
  // The long and short options and the help command give the same text.
  const std::string usage = run({"--help"}, "").output;
  // Usage starts with this exact line, and "-h", "help" and "help" after other options must all
  // print the same text.
  EXPECT_EQ(usage.rfind("Usage: echo [options] [command]\n", 0), 0u) << usage;
  EXPECT_NE(usage.find("--max-line-bytes"), std::string::npos);
  EXPECT_NE(usage.find("  help [COMMAND]"), std::string::npos) << usage;
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-h"}, {"help"}, {"--locale", "de", "help"}}) {
    SCOPED_TRACE(options.back());
    const RunResult result = run(options, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, usage);
    EXPECT_EQ(result.error, "");
  }

  // "help COMMAND" prints that command's usage instead. An unknown command name fails as a usage
  // error with status 2.
  RunResult result = run({"help", "preview"}, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.rfind("Usage: echo [options] preview [FILE]\n", 0), 0u)
      << result.output;
  EXPECT_NE(result.output.find("every language"), std::string::npos) << result.output;
  result = run({"help", "frobnicate"}, "");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.error.find("echo: unknown command: frobnicate"), std::string::npos);

  // The program's version, then the bundle's.
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    result = run({option}, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "echo 1.0.0\nbundle 2.5.1\n");
  }
  // A bundle without a version is still a bundle; one that cannot be read
  // is said, and fails as serving would.
  result = run({"--version", "--bundle", kFixtures + "/no_class.bundle"}, "");
  EXPECT_EQ(result.status, 0);
  result = run({"--version", "--bundle", kFixtures + "/missing.bundle"}, "");
  EXPECT_EQ(result.status, 1);
  // The program's version is printed before the bundle is read, so it appears even though the run
  // fails with status 1.
  EXPECT_EQ(result.output, "echo 1.0.0\n");
  EXPECT_EQ(result.error.rfind("echo: cannot read the bundle: ", 0), 0u) << result.error;
  EXPECT_NE(result.error.find("missing.bundle"), std::string::npos) << result.error;
}

TEST_F(RunnerTest, FailedWriteStops) {
  std::istringstream in(R"({"identifier":"r-1","content":{}})" "\n"
                        R"({"identifier":"r-2","content":{}})" "\n");
  std::ostringstream out;
  // With badbit set every write fails. The run must stop with status 3 after reporting once on the
  // error stream.
  out.setstate(std::ios::badbit);
  std::ostringstream err;
  const std::vector<std::string> arguments = {"echo", "--bundle", kEchoBundle};
  EXPECT_EQ(runHost(arguments, in, out, err), 3);
  EXPECT_NE(err.str().find("echo: cannot write to the output; stopping\n"), std::string::npos)
      << err.str();
}

// The runner's streams as a double: each read or write moves at most the
// next step's count of bytes, or fails with the next step's errno (EAGAIN,
// EINTR), cycling through the steps. After `endAt` bytes of input comes
// the end, a read failure or a stop, as `ending` says.
class ScriptedIo final : public RunnerIo {
 public:
  // endOfFile makes a read at endAt return 0; readFails makes it fail with EIO. stopAsked also
  // returns 0, but poll and stopSignal report the stop at that point.
  enum class Ending { endOfFile, readFails, stopAsked };
  struct Step {
    int error;          // EAGAIN or EINTR, or 0 to move bytes
    std::size_t bytes;  // how many at most
  };

  // endAt is clamped to the input's length, and its default of npos means the whole input. steps
  // must not be empty, since step takes an index modulo its size.
  ScriptedIo(std::string input, std::vector<Step> steps, Ending ending = Ending::endOfFile,
             std::size_t endAt = std::string::npos)
      : input_(std::move(input)), steps_(std::move(steps)), ending_(ending),
        endAt_(std::min(endAt, input_.size())) {}

  long read(char* into, std::size_t size, int& error) override {
    // Once endAt is reached, every later read ends the same way rather than moving on through the
    // steps.
    if (position_ == endAt_) {
      if (ending_ == Ending::readFails) {
        error = EIO;
        return -1;
      }
      return 0;
    }
    // A step never reads past endAt. For example, with 3 bytes left and a step of 7, only 3 are
    // read.
    const long count = step(std::min(size, endAt_ - position_), error);
    // Only a positive count copies and advances; a failed step leaves the position where it was.
    if (count > 0) input_.copy(into, static_cast<std::size_t>(count), position_);
    if (count > 0) position_ += static_cast<std::size_t>(count);
    return count;
  }

  long write(RunnerStream stream, const char* from, std::size_t size, int& error) override {
    // Writes use the same step counter as reads, so a script interleaves short reads and short
    // writes in one cycle.
    const long count = step(size, error);
    if (count > 0) {
      (stream == RunnerStream::output ? output : errors).append(from, static_cast<std::size_t>(count));
    }
    return count;
  }

  RunnerReadiness poll(RunnerStream stream, bool) override {
    // Only the input reports stop, and only after all bytes before endAt have been read. Every
    // other poll reports ready, whatever is asked.
    if (stream == RunnerStream::input && ending_ == Ending::stopAsked && position_ == endAt_) {
      return RunnerReadiness::stop;
    }
    return RunnerReadiness::ready;
  }

  int stopSignal() const override {
    // Matches poll, so the runner names SIGTERM for the stop it saw.
    return ending_ == Ending::stopAsked && position_ == endAt_ ? SIGTERM : 0;
  }

  std::string output;
  std::string errors;

 private:
  long step(std::size_t size, int& error) {
    // next_ counts every read and write. With steps {{EINTR,0},{0,7}} the calls alternate: a
    // failure, then up to 7 bytes, then a failure again.
    const Step& next = steps_[next_++ % steps_.size()];
    if (next.error != 0) {
      error = next.error;
      return -1;
    }
    return static_cast<long>(std::min(size, next.bytes));
  }

  std::string input_;
  std::vector<Step> steps_;
  Ending ending_;
  std::size_t endAt_;
  std::size_t position_ = 0;
  std::size_t next_ = 0;
};

// Reads and writes of a byte at a time, or interrupted, or finding the
// stream not ready, give exactly the answers of a plain run.
TEST_F(RunnerTest, ShortReadsAndWritesLoseNothing) {
  std::string input;
  for (int i = 0; i < 40; ++i) {
    input += R"({"identifier":"r-)" + std::to_string(i) + R"(","content":{"body":"Greeting"}})" "\n";
  }
  // The run ends with a line that is not JSON, a 300-byte line over the 200-byte limit, and a
  // final line without a newline. Together with the 40 greetings that makes 43 answers.
  input += "not json\n" + std::string(300, 'x') + "\n" + R"({"identifier":"last","content":{}})";
  const std::vector<std::string> options = {"echo", "--bundle", kEchoBundle, "--locale", "en",
                                            "--max-line-bytes", "200"};
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  // A run on plain string streams gives the reference output that every scripted run must
  // reproduce byte for byte.
  ASSERT_EQ(runHost(options, in, out, err), 0) << err.str();
  const std::string plain = out.str();
  ASSERT_EQ(std::count(plain.begin(), plain.end(), '\n'), 43);

  using Step = ScriptedIo::Step;
  const struct {
    const char* name;
    std::vector<Step> steps;
  } kCases[] = {
      {"a byte at a time", {{0, 1}}},
      {"EAGAIN between bytes", {{EAGAIN, 0}, {0, 1}}},
      {"EINTR, then a few bytes", {{EINTR, 0}, {0, 7}, {EINTR, 0}, {0, 3}}},
      {"large and small", {{0, 65536}, {EAGAIN, 0}, {0, 2}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedIo io(input, c.steps);
    // The scripted double feeds the runner EAGAIN, EINTR and short transfers; none of these may
    // change the answers or the status.
    EXPECT_EQ(runHost(options, io), 0) << io.errors;
    EXPECT_EQ(io.output, plain);
  }
}

// A read that fails ends the input like its end, after the answers to what
// was read; a stop answers the whole lines read and drops a partial one.
TEST_F(RunnerTest, ReadFailureAndStopAnswerWhatWasRead) {
  // Two whole lines, then part of a third with no newline. Reads move 5 bytes at a time, with
  // EAGAIN between them.
  const std::string input = R"({"identifier":"a","content":{}})" "\n"
                            R"({"identifier":"b","content":{}})" "\n"
                            R"({"identifier":"c","con)";
  const std::vector<std::string> options = {"echo", "--bundle", kEchoBundle};
  const std::vector<ScriptedIo::Step> steps = {{0, 5}, {EAGAIN, 0}};

  ScriptedIo failing(input, steps, ScriptedIo::Ending::readFails);
  // The read failure comes after all of the input, so the partial third line is answered as
  // invalid JSON. The status 4 then marks the failed read.
  EXPECT_EQ(runHost(options, failing), 4);
  EXPECT_EQ(failing.output, R"({"identifier":"a","content":{},"suppressed":true})" "\n"
                            R"({"identifier":"b","content":{},"suppressed":true})" "\n"
                            R"({"error":"not valid JSON","line":3})" "\n");
  EXPECT_TRUE(failing.errors.ends_with(
      "echo: cannot read the input (Input/output error); stopping\n")) << failing.errors;

  ScriptedIo stopped(input, steps, ScriptedIo::Ending::stopAsked);
  // On a stop, the two whole lines are answered and the partial third is dropped without an
  // answer. The status is 128 plus SIGTERM's number.
  EXPECT_EQ(runHost(options, stopped), 128 + SIGTERM);
  EXPECT_EQ(stopped.output, R"({"identifier":"a","content":{},"suppressed":true})" "\n"
                            R"({"identifier":"b","content":{},"suppressed":true})" "\n");
  EXPECT_TRUE(stopped.errors.ends_with(
      "echo: stopping on SIGTERM after answering every line read\n")) << stopped.errors;
}

}  // namespace
