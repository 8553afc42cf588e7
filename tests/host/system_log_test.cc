/*
 * Exercises the host logging path from both ends. HostLogArguments packs integers and text
 * addresses into a byte layout, and HostSystemLog::write hands the format and those bytes to the
 * installed sink. hostDecodeLogArguments turns the bytes back into arguments, and the render
 * functions fill placeholders, escape text and build timestamped lines. The tests observe the
 * result through LogCapture, through a RecordingSink swapped in with hostInstallLogSink, or
 * through captured stderr when no sink is installed. The installed sink and the minimum level are
 * process-wide state that several tests read or replace.
 */
#include "host/system_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/log_arguments.h"
#include "tests/support/log_capture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One encoded argument: descriptor, size byte and the 8 value bytes
// (little-endian, as the machine stores them).
void appendItem(Bytes& bytes, std::uint8_t descriptor, std::uint64_t value,
                std::uint8_t size = 8) {
  // The size byte is written as given while eight value bytes always follow, so a size other than
  // 8 yields a layout whose size byte disagrees with its payload, which the decode tests rely on.
  bytes.push_back(descriptor);
  bytes.push_back(size);
  // Shifts out one byte per step, lowest first; for value 2 that is 02 followed by seven 00 bytes.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Text arguments travel as the address of their characters, so expected bytes must carry the
// pointer value of the very array passed to addText.
std::uint64_t addressOf(const char* text) { return reinterpret_cast<std::uintptr_t>(text); }

// Records each message as the stderr sink would print it, and as a sink
// that keeps bytes would.
struct RecordingSink final : HostLogSink {
  // Whole rendered lines, including timestamp and trailing newline.
  std::vector<std::string> lines;
  // Message bodies with text arguments as they came, unescaped.
  std::vector<std::string> verbatim;
  // The record's malformed flag, one entry per received record, indexed like lines.
  std::vector<bool> malformed;
  void receive(const HostLogRecord& record) override {
    std::string line;
    hostRenderLogLine(record, line);
    lines.push_back(std::move(line));
    // emplace_back supplies an empty string for the append-style call to fill, keeping verbatim
    // indexed like lines.
    hostAppendVerbatimLogMessage(record, verbatim.emplace_back());
    malformed.push_back(record.malformed);
  }
};

// Installs a RecordingSink for its lifetime.
class ScopedRecordingSink {
 public:
  // previous_ is declared after sink_, so members initialize in that order and hostInstallLogSink
  // receives the already built sink.
  ScopedRecordingSink()
      : sink_(std::make_shared<RecordingSink>()), previous_(hostInstallLogSink(sink_)) {}
  // Puts back whatever sink was installed before, so the recorder stops receiving when the scope
  // ends.
  ~ScopedRecordingSink() { hostInstallLogSink(previous_); }
  RecordingSink& operator*() { return *sink_; }
  RecordingSink* operator->() { return sink_.get(); }

 private:
  std::shared_ptr<RecordingSink> sink_;
  std::shared_ptr<HostLogSink> previous_;
};

// The layout is a summary byte (2 when any text is present, 0 otherwise), a count byte, then one
// ten-byte item per argument; two integers and one text give {2, 3} followed by 30 item bytes.
TEST(SystemLogTest, EncodesArgumentsInTheAgreedLayout) {
  LogCapture capture;
  HostSystemLog log("com.example.notifications", "service");
  static const char kName[] = "Ana";
  log.write(HostLogLevel::default_, "%ld of %ld for %s",
            HostLogArguments().addInteger(2).addInteger(-3).addText(kName).bytes());
  log.write(HostLogLevel::info, "started", HostLogArguments().bytes());

  ASSERT_EQ(capture.messages().size(), 2u);
  const CapturedMessage& withArguments = capture.messages()[0];
  Bytes want = {2, 3};
  appendItem(want, 0x00, 2);
  // -3 is stored as its two's-complement 64-bit pattern: lowest byte 0xFD, the other seven 0xFF.
  appendItem(want, 0x00, static_cast<std::uint64_t>(std::int64_t{-3}));
  appendItem(want, 0x20, addressOf(kName));
  EXPECT_EQ(withArguments.encoded, want);
  EXPECT_EQ(withArguments.level, HostLogLevel::default_);
  EXPECT_EQ(withArguments.subsystem, "com.example.notifications");
  EXPECT_EQ(withArguments.category, "service");
  EXPECT_EQ(withArguments.format, "%ld of %ld for %s");
  EXPECT_EQ(withArguments.rendered, "2 of -3 for Ana");

  const CapturedMessage& without = capture.messages()[1];
  // With no arguments only the header remains: summary 0 and count 0.
  EXPECT_EQ(without.encoded, (Bytes{0, 0}));
  EXPECT_TRUE(without.arguments.empty());
  EXPECT_EQ(without.rendered, "started");
}

TEST(SystemLogTest, TextArgumentEndsAtItsFirstNul) {
  LogCapture capture;
  HostSystemLog log("s", "c");
  // The array holds both words, but addText records only the address, so a reader sees the text
  // end at the embedded NUL.
  static const char kText[] = "visible\0hidden";
  log.write(HostLogLevel::error, "%s", HostLogArguments().addText(kText).bytes());
  ASSERT_EQ(capture.lines(), (std::vector<std::string>{"error: visible"}));
}

TEST(LogArgumentsTest, DecodeAcceptsWellFormedAndRefusesMalformedLayouts) {
  static const char kText[] = "x";
  const std::uint64_t text = addressOf(kText);
  auto layout = [](std::uint8_t summary, std::uint8_t count) { return Bytes{summary, count}; };
  auto with = [](Bytes bytes, std::uint8_t descriptor, std::uint64_t value,
                 std::uint8_t size = 8) {
    appendItem(bytes, descriptor, value, size);
    return bytes;
  };
  // Nine arguments exceed kHostLogMaxArguments, which the round-trip test shows to be 8.
  Bytes nineIntegers = layout(0, 9);
  for (int i = 0; i < 9; ++i) appendItem(nineIntegers, 0x00, 1);
  Bytes eightMixed = layout(2, 8);
  // Alternates integer 7 with the text address, so summary 2 is required and eight items reach the
  // maximum exactly.
  for (int i = 0; i < 8; ++i) appendItem(eightMixed, i % 2 ? 0x20 : 0x00, i % 2 ? text : 7);
  // A well-formed single integer plus one extra byte, which must make the whole input fail.
  Bytes trailing = with(layout(0, 1), 0x00, 1);
  trailing.push_back(0);

  const struct {
    const char* name;
    Bytes bytes;
    bool ok;
    // How many arguments the decoder has produced when it stops; failing rows keep what decoded
    // before the fault, e.g. 1 when fewer arguments follow than counted, while header, size and
    // kind faults on the first item leave 0.
    std::size_t decoded;
  } kCases[] = {
      {"no arguments", layout(0, 0), true, 0},
      {"integer then text", with(with(layout(2, 2), 0x00, 5), 0x20, text), true, 2},
      {"the maximum count", eightMixed, true, 8},
      {"empty", {}, false, 0},
      {"header cut short", {0}, false, 0},
      {"summary byte 1", with(layout(1, 1), 0x00, 5), false, 0},
      {"summary byte 4", with(layout(4, 1), 0x20, text), false, 0},
      {"text under summary 0", with(with(layout(0, 2), 0x00, 5), 0x20, text), false, 1},
      {"summary 2 without text", with(layout(2, 1), 0x00, 5), false, 1},
      {"count above the maximum", nineIntegers, false, 0},
      {"fewer arguments than counted", with(layout(0, 2), 0x00, 5), false, 1},
      {"more arguments than counted", with(with(layout(0, 1), 0x00, 5), 0x00, 6), false, 1},
      {"a stray trailing byte", trailing, false, 1},
      {"argument cut short", Bytes{0, 1, 0x00, 8, 1, 2, 3}, false, 0},
      {"size byte 4", with(layout(0, 1), 0x00, 5, 4), false, 0},
      {"size byte 0", with(layout(2, 1), 0x20, text, 0), false, 0},
      {"unknown kind 0x10", with(layout(0, 1), 0x10, 5), false, 0},
      {"private integer 0x01", with(layout(0, 1), 0x01, 5), false, 0},
      {"private text 0x21", with(layout(2, 1), 0x21, text), false, 0},
      {"null text", with(with(layout(2, 2), 0x00, 5), 0x20, 0), false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Pre-filled so the size check proves the decoder clears the vector before appending.
    std::vector<HostLogArgument> out = {std::int64_t{99}, std::int64_t{98}, std::int64_t{97}};
    EXPECT_EQ(hostDecodeLogArguments(c.bytes, out), c.ok);
    EXPECT_EQ(out.size(), c.decoded);

    std::array<HostLogArgument, kHostLogMaxArguments> fixed;
    // Starts at 99 so a count the fixed-array overload left untouched would show.
    std::size_t count = 99;
    EXPECT_EQ(hostDecodeLogArguments(c.bytes, fixed, count), c.ok);
    EXPECT_EQ(count, c.decoded);
  }
}

TEST(LogArgumentsTest, RoundTripsValuesAndStopsAtTheMaximum) {
  static const char kText[] = "Zoë";
  HostLogArguments arguments;
  // The minimum is the one value whose negation overflows, so it checks that the bytes carry the
  // full signed range.
  arguments.addInteger(std::numeric_limits<std::int64_t>::min()).addText(kText);
  // Two plus ten arguments make twelve; with a maximum of eight, integers 0 to 5 are kept and 6 to
  // 9 are dropped.
  for (int i = 0; i < 10; ++i) arguments.addInteger(i);  // the last 4 are dropped

  std::vector<HostLogArgument> out;
  ASSERT_TRUE(hostDecodeLogArguments(arguments.bytes(), out));
  ASSERT_EQ(out.size(), kHostLogMaxArguments);
  EXPECT_EQ(out[0], HostLogArgument(std::numeric_limits<std::int64_t>::min()));
  ASSERT_TRUE(std::holds_alternative<std::string_view>(out[1]));
  EXPECT_EQ(std::get<std::string_view>(out[1]).data(), kText);  // a view, not a copy
  EXPECT_EQ(std::get<std::string_view>(out[1]), "Zoë");
  // out[7] is the sixth added integer, 5, because out[0] and out[1] hold the first two arguments.
  EXPECT_EQ(out[7], HostLogArgument(std::int64_t{5}));
}

// The message alone, the same message as the end of a whole line (the line
// is written by its own path when no argument needs an escape), and the
// message with texts as they came, for receivers that keep bytes
// (`wantVerbatim`, when it differs from `want`).
void expectRendered(const char* format, std::span<const HostLogArgument> arguments,
                    const std::string& want, const char* wantVerbatim = nullptr) {
  EXPECT_EQ(hostRenderLogMessage(format, arguments), want);
  const HostLogRecord record{HostLogLevel::default_, "s", "c", format, arguments, {}, false};
  // The prefix checks that both functions append to existing contents instead of replacing them.
  std::string verbatim = "kept|";
  hostAppendVerbatimLogMessage(record, verbatim);
  EXPECT_EQ(verbatim, std::string("kept|") + (wantVerbatim != nullptr ? wantVerbatim : want));
  std::string line = "kept|";
  hostRenderLogLine(record, line);
  // The prefix length plus a fixed-width UTC timestamp with six fractional digits; the rest of the
  // line starts right after it.
  constexpr std::size_t kTimestamp = sizeof "kept|2026-01-01T00:00:00.000000Z" - 1;
  ASSERT_GE(line.size(), kTimestamp);
  EXPECT_TRUE(line.starts_with("kept|")) << line;
  // After the timestamp come a space, level name, subsystem, category, a colon, the message and
  // exactly one newline.
  EXPECT_EQ(line.substr(kTimestamp), " default s c: " + want + "\n");
}

TEST(RenderLogMessageTest, FillsPlaceholdersInOrder) {
  using A = HostLogArgument;
  // Rows show the placeholder rules: %% gives one percent sign, a placeholder past the last
  // argument gives <missing>, %ld and %s each accept either kind of argument, spare arguments are
  // ignored, the minimum integer prints in full, and %d, %l or a lone % pass through as written.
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

// A 300-byte subsystem makes a long header; rendering the same record twice checks that the second
// call still produces the full line.
TEST(RenderLogMessageTest, LineKeepsAHeaderTooLongToCache) {
  const std::string subsystem(300, 's');
  const HostLogArgument argument{std::string_view("x")};
  // The last field marks the record malformed, which appends the marker after the message.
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
    // The verbatim form must equal the raw text in brackets, since escaping applies only to the
    // displayed form.
    expectRendered("[%s]", {&argument, 1}, std::string("[") + c.want + "]",
                   (std::string("[") + c.text + "]").c_str());
    const std::string rendered = hostRenderLogMessage("[%s]", {&argument, 1});
    // Apart from the table, scans the output for any byte below 0x20 or equal to 0x7F.
    for (char ch : rendered) {
      EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << "control byte left";
    }
  }
}

TEST(SystemLogLevelTest, DisabledLevelsReachNoSink) {
  EXPECT_EQ(hostMinimumLogLevel(), HostLogLevel::default_);  // the process default
  // The capture receives only writes at or above the given level.
  LogCapture capture(HostLogLevel::default_);
  HostSystemLog log("s", "c");
  EXPECT_FALSE(log.isEnabled(HostLogLevel::debug));
  EXPECT_FALSE(log.isEnabled(HostLogLevel::info));
  EXPECT_TRUE(log.isEnabled(HostLogLevel::default_));
  EXPECT_TRUE(log.isEnabled(HostLogLevel::error));

  // The debug write carries an argument and still reaches no sink.
  log.write(HostLogLevel::debug, "debug %ld", HostLogArguments().addInteger(1).bytes());
  log.write(HostLogLevel::info, "info", HostLogArguments().bytes());
  log.write(HostLogLevel::error, "error", HostLogArguments().bytes());
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"error: error"}));

  // Lowering the process minimum takes effect at once for an existing log handle.
  hostSetMinimumLogLevel(HostLogLevel::debug);
  log.write(HostLogLevel::debug, "now on", HostLogArguments().bytes());
  EXPECT_EQ(capture.lines().back(), "debug: now on");
}

TEST(SystemLogLevelTest, NamesRoundTrip) {
  for (HostLogLevel level : {HostLogLevel::debug, HostLogLevel::info, HostLogLevel::default_,
                             HostLogLevel::error}) {
    EXPECT_EQ(hostLogLevelFromName(hostLogLevelName(level)), level);
  }
  EXPECT_EQ(hostLogLevelName(HostLogLevel::default_), "default");
  // Matching is exact: a case change, the enumerator's trailing underscore, a trailing space and
  // other names all fail.
  for (const char* unknown : {"", "Default", "default_", "warning", "error "}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(hostLogLevelFromName(unknown), std::nullopt);
  }
}

// <time> <level> <subsystem> <category>: <message>
const std::regex kLinePattern(
    R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{6})Z ([a-z]+) (\S+) (\S+): (.*)\n$)");

// Rebuilds the instant from regex groups 1 to 7; timegm reads the fields as UTC, and the six-digit
// fraction is added as microseconds.
std::chrono::system_clock::time_point lineTime(const std::smatch& m) {
  std::tm utc{};
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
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
  ScopedRecordingSink sink;
  HostSystemLog log("com.example.notifications", "localization");
  using std::chrono::floor;
  using std::chrono::microseconds;
  using std::chrono::system_clock;

  // Twice, the second time just past a second boundary, so a cached
  // seconds part that is never refreshed shows.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      // Sleeps until 5 ms past the next whole second.
      std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(system_clock::now()) +
                                    std::chrono::milliseconds(5));
    }
    // Floored to microseconds because the line shows only six fractional digits; an unfloored
    // bound could lie after the truncated printed time.
    const auto before = floor<microseconds>(system_clock::now());
    log.write(HostLogLevel::default_, "delivered %s in %ld ms",
              HostLogArguments().addText("r-1\n").addInteger(12).bytes());
    const auto after = system_clock::now();

    ASSERT_EQ(sink->lines.size(), static_cast<std::size_t>(round + 1));
    const std::string& line = sink->lines.back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLinePattern)) << line;
    EXPECT_EQ(m[8], "default");
    EXPECT_EQ(m[9], "com.example.notifications");
    EXPECT_EQ(m[10], "localization");
    // The newline in the text argument appears as backslash-n, keeping the message on one line.
    EXPECT_EQ(m[11], "delivered r-1\\n in 12 ms");
    EXPECT_LE(before, lineTime(m)) << line;
    EXPECT_LE(lineTime(m), after) << line;
  }
}

TEST(RenderLogLineTest, MarksAMalformedRecordAndShowsWhatDecoded) {
  ScopedRecordingSink sink;
  HostSystemLog log("s", "c");
  Bytes bytes = {0, 2};  // two announced, one present
  appendItem(bytes, 0x00, 7);
  log.write(HostLogLevel::error, "%ld and %ld", bytes);
  log.write(HostLogLevel::error, "fine %ld", HostLogArguments().addInteger(8).bytes());

  ASSERT_EQ(sink->lines.size(), 2u);
  EXPECT_TRUE(sink->malformed[0]);
  EXPECT_TRUE(sink->lines[0].ends_with(
      " error s c: 7 and <missing> <malformed arguments>\n")) << sink->lines[0];
  // The verbatim body also shows <missing> for the undecoded argument and the marker, without
  // timestamp or newline.
  EXPECT_EQ(sink->verbatim[0], "7 and <missing> <malformed arguments>");
  // The flag belongs to each record: a later well-formed write is not marked.
  EXPECT_FALSE(sink->malformed[1]);
  EXPECT_TRUE(sink->lines[1].ends_with(" error s c: fine 8\n")) << sink->lines[1];
}

TEST(LogSinkTest, InstallReturnsThePreviousSinkAndNullRestoresStderr) {
  auto first = std::make_shared<RecordingSink>();
  auto second = std::make_shared<RecordingSink>();
  // Installing returns the sink it replaced; here that is the default sink, which is not null.
  const std::shared_ptr<HostLogSink> original = hostInstallLogSink(first);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(hostInstallLogSink(second), first);

  HostSystemLog log("com.example.notifications", "runner");
  log.write(HostLogLevel::error, "to second", HostLogArguments().bytes());
  EXPECT_EQ(second->lines.size(), 1u);
  EXPECT_TRUE(first->lines.empty());

  // Installing null returns the recorder and sends output to stderr again.
  EXPECT_EQ(hostInstallLogSink(nullptr), second);
  testing::internal::CaptureStderr();
  log.write(HostLogLevel::error, "to %s", HostLogArguments().addText("stderr").bytes());
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(second->lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(written, m, kLinePattern)) << written;
  EXPECT_EQ(m[11], "to stderr");

  // Restores whatever sink was installed when the test began.
  hostInstallLogSink(original);
}

TEST(LogSinkTest, StderrLinesFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  testing::internal::CaptureStderr();
  {
    // jthreads join when the vector is destroyed at the end of this block, so every write has
    // finished before the stderr capture is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        HostSystemLog log("com.example.notifications", "worker");
        for (int i = 0; i < kLinesEach; ++i) {
          log.write(HostLogLevel::default_, "thread %ld line %ld %s",
                    HostLogArguments().addInteger(t).addInteger(i).addText("payload").bytes());
        }
      });
    }
  }
  std::istringstream written(testing::internal::GetCapturedStderr());
  int count = 0;
  for (std::string line; std::getline(written, line); ++count) {
    std::smatch m;
    // getline drops the newline, so it is put back for the pattern, which ends in one; text from
    // two writes interleaved on a line would fail the match.
    ASSERT_TRUE(std::regex_match(line += '\n', m, kLinePattern)) << line;
    ASSERT_TRUE(std::regex_match(m[11].str(), std::regex(R"(thread \d line \d+ payload)")))
        << line;
  }
  // A lower count would mean writes merged into a single line.
  EXPECT_EQ(count, kThreads * kLinesEach);
}

}  // namespace
