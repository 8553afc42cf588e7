// Arguments past kHostLogMaxArguments are ignored, whatever their kind: an
// ignored text must not leave the encoding malformed, or the whole message
// would be logged as "<malformed arguments>".
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/log_arguments.h"
#include "host/system_log.h"

namespace {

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
    EXPECT_EQ(decoded.back(), HostLogArgument(std::int64_t{kHostLogMaxArguments - 1}));
    EXPECT_EQ(hostRenderLogMessage("%s %ld %ld %ld %ld %ld %ld %ld", decoded),
              c.textFirst ? "kept 1 2 3 4 5 6 7" : "0 1 2 3 4 5 6 7");
  }
}

}  // namespace
