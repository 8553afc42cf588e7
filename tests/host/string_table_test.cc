/*
 * Tests hostParseStringTable, which parses JSON bytes into a HostStringTable from keys to texts.
 * When the input has any fault, it returns no table at all and lists every fault instead. Each
 * fault carries the key it belongs to, if any, and a message.
 */
#include "host/string_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(StringTableTest, GoodTables) {
  const struct {
    std::string bytes;
    HostStringTable want;
  } kCases[] = {
      {"{}", {}},
      {R"({"NewMessage": "New message from %s", "Empty": ""})",
       {{"NewMessage", "New message from %s"}, {"Empty", ""}}},
      {R"({"k": "first", "k": "last"})", {{"k", "last"}}},  // the last one counts
      {R"( {"\u00e9": "\ud83d\ude00"} )", {{"\xC3\xA9", "\xF0\x9F\x98\x80"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const HostStringTableParse parsed = hostParseStringTable(c.bytes);
    ASSERT_TRUE(parsed.table);
    EXPECT_EQ(*parsed.table, c.want);
    // A table that parses cleanly reports no errors at all.
    EXPECT_TRUE(parsed.errors.empty());
  }
}

// Every fault is listed, each naming its key when it has one.
TEST(StringTableTest, BadTablesListEveryFault) {
  // Non-text values are reported in document order, one per key; a later valid "b" does not clear
  // the fault of the first one. A byte-order mark, a stray non-UTF-8 byte and empty input all fail
  // as invalid JSON.
  const struct {
    std::string bytes;
    // Only the start of each message is compared, since a detail may follow it.
    std::vector<std::pair<std::optional<std::string>, std::string>> want;  // key, message start
  } kCases[] = {
      {R"({"a": "x", "b": 3, "c": {"d": "e"}, "b": "y", "e": null})",
       {{"b", R"(the value of "b" is not a text)"},
        {"c", R"(the value of "c" is not a text)"},
        {"e", R"(the value of "e" is not a text)"}}},
      {R"(["a", "b"])", {{std::nullopt, "not a JSON object"}}},
      {R"("text")", {{std::nullopt, "not a JSON object"}}},
      {R"({"a": "x", "b)", {{std::nullopt, "not valid JSON ("}}},
      {"\xEF\xBB\xBF{\"a\": \"x\"}", {{std::nullopt, "not valid JSON ("}}},  // a byte-order mark
      {"{\"a\": \"\xff\"}", {{std::nullopt, "not valid JSON ("}}},
      {"", {{std::nullopt, "not valid JSON ("}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const HostStringTableParse parsed = hostParseStringTable(c.bytes);
    // Even one bad value leaves no table, not a partly filled one.
    EXPECT_FALSE(parsed.table);
    ASSERT_EQ(parsed.errors.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(parsed.errors[i].key, c.want[i].first);
      EXPECT_EQ(parsed.errors[i].message.substr(0, c.want[i].second.size()), c.want[i].second);
    }
  }
}

}  // namespace
