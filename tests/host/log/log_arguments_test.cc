/*
 * Tests the binary argument encoding of log calls. HostLogArguments builds a summary byte and a
 * count byte, then a descriptor, size byte and 8 value bytes per argument. hostDecodeLogArguments
 * reads this back into HostLogArgument values, into a vector or into a fixed array plus a count.
 * Texts travel as addresses and decode as views of the caller's memory. The encoder stops at
 * kHostLogMaxArguments, and the decoder refuses layouts that break the rules on header, summary,
 * count, size, kind or length.
 */
#include "host/log/log_arguments.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>
#include <vector>

#include "host/log/log_render.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One encoded argument: descriptor, size byte and the 8 value bytes
// (little-endian, as the machine stores them).
void appendItem(Bytes& bytes, std::uint8_t descriptor, std::uint64_t value,
                std::uint8_t size = 8) {
  bytes.push_back(descriptor);
  bytes.push_back(size);
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The text's address is stored as the argument value, so the literal must outlive the decode.
std::uint64_t addressOf(const char* text) { return reinterpret_cast<std::uintptr_t>(text); }

// Each case also fixes what the output holds after a failure: the prefilled values are cleared,
// and arguments decoded before the faulty one stay.
TEST(LogArgumentsTest, DecodeAcceptsWellFormedAndRefusesMalformedLayouts) {
  static const char kText[] = "x";
  const std::uint64_t text = addressOf(kText);
  // The cases use summary 0 for integers only and 2 when a text is present, with descriptor 0x00
  // for an integer and 0x20 for a text.
  auto layout = [](std::uint8_t summary, std::uint8_t count) { return Bytes{summary, count}; };
  auto with = [](Bytes bytes, std::uint8_t descriptor, std::uint64_t value,
                 std::uint8_t size = 8) {
    appendItem(bytes, descriptor, value, size);
    return bytes;
  };
  // Nine arguments is one past the maximum, while the eight mixed ones below are exactly the
  // maximum, with texts under summary 2.
  Bytes nineIntegers = layout(0, 9);
  for (int i = 0; i < 9; ++i) appendItem(nineIntegers, 0x00, 1);
  Bytes eightMixed = layout(2, 8);
  for (int i = 0; i < 8; ++i) appendItem(eightMixed, i % 2 ? 0x20 : 0x00, i % 2 ? text : 7);
  // One valid argument followed by a stray zero byte, which makes the whole buffer invalid.
  Bytes trailing = with(layout(0, 1), 0x00, 1);
  trailing.push_back(0);

  const struct {
    const char* name;
    Bytes bytes;
    bool ok;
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
    // Prefilled with three values, so the decoder's clearing of the output is visible.
    std::vector<HostLogArgument> out = {std::int64_t{99}, std::int64_t{98}, std::int64_t{97}};
    EXPECT_EQ(hostDecodeLogArguments(c.bytes, out), c.ok);
    EXPECT_EQ(out.size(), c.decoded);

    // The array overload writes into caller storage and reports the count separately. The count
    // starts at 99 to show it is set even on failure.
    std::array<HostLogArgument, kHostLogMaxArguments> fixed;
    std::size_t count = 99;
    EXPECT_EQ(hostDecodeLogArguments(c.bytes, fixed, count), c.ok);
    EXPECT_EQ(count, c.decoded);
  }
}

TEST(LogArgumentsTest, RoundTripsValuesAndStopsAtTheMaximum) {
  static const char kText[] = "Zoë";
  HostLogArguments arguments;
  // The minimum int64 checks that all 8 value bytes survive.
  arguments.addInteger(std::numeric_limits<std::int64_t>::min()).addText(kText);
  for (int i = 0; i < 10; ++i) arguments.addInteger(i);  // the last 4 are dropped

  std::vector<HostLogArgument> out;
  ASSERT_TRUE(hostDecodeLogArguments(arguments.bytes(), out));
  ASSERT_EQ(out.size(), kHostLogMaxArguments);
  EXPECT_EQ(out[0], HostLogArgument(std::numeric_limits<std::int64_t>::min()));
  ASSERT_TRUE(std::holds_alternative<std::string_view>(out[1]));
  EXPECT_EQ(std::get<std::string_view>(out[1]).data(), kText);  // a view, not a copy
  EXPECT_EQ(std::get<std::string_view>(out[1]), "Zoë");
  // Slots 0 and 1 hold the first two arguments, then the integers 0 to 5 fill slots 2 to 7, so
  // slot 7 holds 5.
  EXPECT_EQ(out[7], HostLogArgument(std::int64_t{5}));
}

// Arguments past kHostLogMaxArguments are ignored, whatever their kind: an
// ignored text must not leave the encoding malformed, or the whole message
// would be logged as "<malformed arguments>".
TEST(LogArgumentsOverflowTest, IgnoredArgumentsLeaveTheEncodingWellFormed) {
  const struct {
    const char* name;
    bool textFirst;  // the kept arguments: one text then integers, or integers only
    bool extraIsText;
  } kCases[] = {
      {"integers, then a text too many", false, true},
      {"integers, then an integer too many", false, false},
      {"a text and integers, then a text too many", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HostLogArguments arguments;
    std::size_t added = 0;
    if (c.textFirst) {
      arguments.addText("kept");
      ++added;
    }
    // Fills up to exactly kHostLogMaxArguments, counting the text if one was added.
    for (; added < kHostLogMaxArguments; ++added) {
      arguments.addInteger(static_cast<std::int64_t>(added));
    }
    if (c.extraIsText) {
      arguments.addText("ignored");
    } else {
      arguments.addInteger(-1);
    }
    std::vector<HostLogArgument> decoded;
    EXPECT_TRUE(hostDecodeLogArguments(arguments.bytes(), decoded));
    ASSERT_EQ(decoded.size(), kHostLogMaxArguments);
    // The last kept integer is the maximum minus one in both layouts, since the loop value equals
    // the slot index.
    EXPECT_EQ(decoded.back(), HostLogArgument(std::int64_t{kHostLogMaxArguments - 1}));
    // Rendering shows the list stays usable past the dropped argument. With a text first, the
    // integers start at 1: "kept 1 2 ... 7".
    EXPECT_EQ(hostRenderLogMessage("%s %ld %ld %ld %ld %ld %ld %ld", decoded),
              c.textFirst ? "kept 1 2 3 4 5 6 7" : "0 1 2 3 4 5 6 7");
  }
}

}  // namespace
