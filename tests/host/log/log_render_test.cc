#include "host/log/log_render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <latch>
#include <limits>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

// The message alone, the same message as the end of a whole line (the line
// is written by its own path when no argument needs an escape), and the
// message with texts as they came, for receivers that keep bytes
// (`wantVerbatim`, when it differs from `want`).
void expectRendered(const char* format, std::span<const HostLogArgument> arguments,
                    const std::string& want, const char* wantVerbatim = nullptr) {
  EXPECT_EQ(hostRenderLogMessage(format, arguments), want);
  const HostLogRecord record{HostLogLevel::default_, "s", "c", format, arguments, {}, false};
  std::string verbatim = "kept|";
  hostAppendVerbatimLogMessage(record, verbatim);
  EXPECT_EQ(verbatim, std::string("kept|") + (wantVerbatim != nullptr ? wantVerbatim : want));
  std::string line = "kept|";
  hostRenderLogLine(record, line);
  constexpr std::size_t kTimestamp = sizeof "kept|2026-01-01T00:00:00.000000Z" - 1;
  ASSERT_GE(line.size(), kTimestamp);
  EXPECT_TRUE(line.starts_with("kept|")) << line;
  EXPECT_EQ(line.substr(kTimestamp), " default s c: " + want + "\n");

  // The same line from a record that carries its header, as a log handle's
  // records do.
  const std::string header = hostRenderLogHeader(HostLogLevel::default_, "s", "c");
  HostLogRecord headed = record;
  headed.header = header;
  std::string headedLine = "kept|";
  hostRenderLogLine(headed, headedLine);
  ASSERT_GE(headedLine.size(), kTimestamp);
  EXPECT_EQ(headedLine.substr(kTimestamp), " default s c: " + want + "\n");

  // The same line from a record whose format is a constant (a literal here),
  // which the renderer cuts once and reuses: the first line and the next.
  HostLogRecord constant = headed;
  constant.constantFormat = true;
  for (const char* time : {"first", "again"}) {
    SCOPED_TRACE(time);
    std::string constantLine;
    hostRenderLogLine(constant, constantLine);
    ASSERT_GE(constantLine.size(), kTimestamp - 5);
    EXPECT_EQ(constantLine.substr(kTimestamp - 5), " default s c: " + want + "\n");
  }
}

TEST(RenderLogMessageTest, FillsPlaceholdersInOrder) {
  using A = HostLogArgument;
  const struct {
    const char* format;
    std::vector<A> arguments;
    const char* want;
  } kCases[] = {
      {"%ld items for %s", {A(std::int64_t{3}), A("Ana")}, "3 items for Ana"},
      {"100%% done", {}, "100% done"},
      {"%s%%", {A("50")}, "50%"},
      {"%s and %s", {A("a")}, "a and <missing>"},
      {"count=%ld", {}, "count=<missing>"},
      {"%ld", {A("text")}, "text"},
      {"%s", {A(std::int64_t{-42})}, "-42"},
      {"%s", {A("a"), A("b")}, "a"},
      {"%ld", {A(std::numeric_limits<std::int64_t>::min())}, "-9223372036854775808"},
      {"%d %l %", {A("unused")}, "%d %l %"},
      {"", {A("unused")}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    expectRendered(c.format, c.arguments, c.want);
  }
}

TEST(RenderLogMessageTest, LineKeepsAHeaderTooLongToCache) {
  const std::string subsystem(300, 's');
  const HostLogArgument argument{std::string_view("x")};
  const HostLogRecord record{HostLogLevel::error, subsystem, "c", "[%s]", {&argument, 1}, {},
                             true};
  for (int i = 0; i < 2; ++i) {
    std::string line;
    hostRenderLogLine(record, line);
    EXPECT_TRUE(line.ends_with(" error " + subsystem + " c: [x] <malformed arguments>\n")) << line;
  }
}

TEST(RenderLogMessageTest, EscapesTextSoOneMessageStaysOneLine) {
  const struct {
    const char* text;
    const char* want;
  } kCases[] = {
      {"plain ASCII", "plain ASCII"},
      {"José, 東京 🎉", "José, 東京 🎉"},
      {"line1\nline2\r\n", "line1\\nline2\\r\\n"},
      {"a\tb", "a\\tb"},
      {"\x1b[31mred", "\\e[31mred"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"C:\\dir", "C:\\\\dir"},
      {"next\xC2\x85" "line", "next\\u{85}line"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u{80}\\u{9f}\xC2\xA0"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u{2028}b\\u{2029}"},
      {"\xff", "\\xff"},
      {"caf\xC3", "caf\\xc3"},
      {"\x80" "x", "\\x80x"},
      {"\xC0\xAF", "\\xc0\\xaf"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xE2\x82" "A\xE2\x82\xAC", "\\xe2\\x82A\xE2\x82\xAC"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const HostLogArgument argument{std::string_view(c.text)};
    expectRendered("[%s]", {&argument, 1}, std::string("[") + c.want + "]",
                   (std::string("[") + c.text + "]").c_str());
    const std::string rendered = hostRenderLogMessage("[%s]", {&argument, 1});
    for (char ch : rendered) {
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << "control byte left";
    }
  }
}

// The line is copied and checked eight bytes at a time; wherever a
// placeholder, a "%%" or a byte to escape falls within a word, and whatever
// the lengths of the pieces around it, the line's message is the message.
TEST(RenderLogMessageTest, LineAgreesWithTheMessageAtEveryOffset) {
  const char* const kMarks[] = {"%s", "%%", "%ld", "%d"};
  const char kEscaped[] = {'\n', '\\', '\x7f', '\x01', '\xc3'};
  constexpr std::size_t kTimestamp = sizeof "2026-01-01T00:00:00.000000Z" - 1;
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const char* mark : kMarks) {
        std::string format(length, 'f');
        format.insert(at, mark);
        // The text argument is plain, or has one byte to escape at `at`.
        for (int escapedIndex = -1; escapedIndex < static_cast<int>(sizeof kEscaped);
             ++escapedIndex) {
          std::string text(length, 't');
          if (escapedIndex >= 0 && at < length) text[at] = kEscaped[escapedIndex];
          SCOPED_TRACE(format + " | " + text);
          const HostLogArgument arguments[] = {std::string_view(text), std::string_view("z")};
          const HostLogRecord record{HostLogLevel::default_, "s", "c", format, arguments, {},
                                     false};
          std::string line;
          hostRenderLogLine(record, line);
          ASSERT_GE(line.size(), kTimestamp);
          EXPECT_EQ(line.substr(kTimestamp),
                    " default s c: " + hostRenderLogMessage(format, arguments) + "\n");
          std::string verbatim;
          hostAppendVerbatimLogMessage(record, verbatim);
          std::string want = format;
          const std::size_t markAt = want.find(mark);
          want.replace(markAt, std::string_view(mark).size(),
                       mark[1] == '%' ? "%" : mark[1] == 'd' ? "%d" : text.c_str());
          EXPECT_EQ(verbatim, want);
        }
      }
    }
  }
}

// <time> <level> <subsystem> <category>: <message>
const std::regex kLinePattern(
    R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{6})Z ([a-z]+) (\S+) (\S+): (.*)\n$)");

std::chrono::system_clock::time_point lineTime(const std::smatch& m) {
  std::tm utc{};
  utc.tm_year = std::stoi(m[1]) - 1900;
  utc.tm_mon = std::stoi(m[2]) - 1;
  utc.tm_mday = std::stoi(m[3]);
  utc.tm_hour = std::stoi(m[4]);
  utc.tm_min = std::stoi(m[5]);
  utc.tm_sec = std::stoi(m[6]);
  return std::chrono::system_clock::from_time_t(timegm(&utc)) +
         std::chrono::microseconds(std::stoi(m[7]));
}

TEST(RenderLogLineTest, FormatsTimeLevelSourceAndMessage) {
  using std::chrono::floor;
  using std::chrono::microseconds;
  using std::chrono::system_clock;
  const HostLogArgument arguments[] = {std::string_view("r-1\n"), std::int64_t{12}};
  const HostLogRecord record{HostLogLevel::default_, "com.example.notifications", "localization",
                             "delivered %s in %ld ms", arguments, {}, false};

  // Twice, the second time just past a second boundary, so a cached
  // seconds part that is never refreshed shows.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(system_clock::now()) +
                                    std::chrono::milliseconds(5));
    }
    const auto before = floor<microseconds>(system_clock::now());
    std::string line;
    hostRenderLogLine(record, line);
    const auto after = system_clock::now();

    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLinePattern)) << line;
    EXPECT_EQ(m[8], "default");
    EXPECT_EQ(m[9], "com.example.notifications");
    EXPECT_EQ(m[10], "localization");
    EXPECT_EQ(m[11], "delivered r-1\\n in 12 ms");
    EXPECT_LE(before, lineTime(m)) << line;
    EXPECT_LE(lineTime(m), after) << line;
  }
}

// The header cache is kept per thread: threads that render lines of their
// own level and category at the same time each get their own header.
TEST(RenderLogLineTest, ThreadsRenderingDifferentHeadersKeepTheirOwn) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 20000;
  const HostLogLevel kLevels[] = {HostLogLevel::debug, HostLogLevel::info,
                                  HostLogLevel::default_, HostLogLevel::error};
  const char* const kCategories[] = {"alpha", "beta", "gamma", "delta"};
  std::vector<int> wrong(kThreads, 0);
  std::latch start(kThreads);  // all at once, so that the renders overlap
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const HostLogArgument argument{std::int64_t{t}};
        const HostLogRecord record{kLevels[t], "s", kCategories[t], "from %ld", {&argument, 1},
                                   {}, false};
        std::string want = " ";
        want.append(hostLogLevelName(kLevels[t])).append(" s ").append(kCategories[t]);
        want.append(": from ").append(std::to_string(t)).append("\n");
        std::string line;
        start.arrive_and_wait();
        for (int i = 0; i < kLinesEach; ++i) {
          line.clear();
          hostRenderLogLine(record, line);
          if (!line.ends_with(want)) ++wrong[t];
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
