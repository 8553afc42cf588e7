/*
 * Tests hostParseStringTable, which turns JSON bytes into a table of keyed entries plus a list of
 * errors. A well-formed object yields a table and no errors. A malformed plural entry is dropped
 * and reported while the table survives. The other faults shown leave no table, but every fault is
 * still listed in input order, with its key where one is known.
 */
#include "host/strings/string_table.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each key's text; a plural entry's is its `other` form.
std::map<std::string, std::string> texts(const HostStringTable& table) {
  // Collected into an ordered map so that a whole table can be compared with a single equality
  // check.
  std::map<std::string, std::string> out;
  for (const auto& [key, entry] : table) out.emplace(key, entry.text);
  return out;
}

TEST(StringTableTest, GoodTables) {
  const struct {
    std::string bytes;
    std::map<std::string, std::string> want;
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
    EXPECT_EQ(texts(*parsed.table), c.want);
    EXPECT_TRUE(parsed.errors.empty());
  }
}

// A plural entry is kept with its forms; a malformed one is left out alone,
// reported under its key, and the rest of the table stands.
TEST(StringTableTest, PluralEntries) {
  const HostStringTableParse parsed = hostParseStringTable(
      R"({"Likes": {"count": 1, "one": "%1$s like", "other": "%1$s likes"},)"
      R"( "NoOther": {"count": 1, "one": "x"}, "Plain": "p",)"
      R"( "Again": {"one": "x"}, "Again": "kept"})");
  ASSERT_TRUE(parsed.table);
  EXPECT_EQ(texts(*parsed.table),
            (std::map<std::string, std::string>{{"Likes", "%1$s likes"}, {"Plain", "p"}, {"Again", "kept"}}));
  // Only the plural entry carries a plural object, and its count position comes from its "count"
  // member.
  ASSERT_NE(parsed.table->at("Likes").plural, nullptr);
  EXPECT_EQ(parsed.table->at("Likes").plural->countPosition(), 1u);
  EXPECT_EQ(parsed.table->at("Plain").plural, nullptr);
  // The first "Again" is malformed and is still reported, even though the later plain "Again"
  // replaces it in the table.
  ASSERT_EQ(parsed.errors.size(), 2u);
  EXPECT_EQ(parsed.errors[0].key, "NoOther");
  EXPECT_TRUE(parsed.errors[0].message.starts_with(R"(the plural entry "NoOther": )"))
      << parsed.errors[0].message;
  // entryOnly marks a fault confined to one entry; here the rest of the table is still returned.
  EXPECT_TRUE(parsed.errors[0].entryOnly);
  EXPECT_EQ(parsed.errors[1].key, "Again");
}

// Every fault is listed, each naming its key when it has one.
TEST(StringTableTest, BadTablesListEveryFault) {
  // Values that are not texts refuse the whole table. "b" is reported even though a later "b" is a
  // text, and a byte-order mark, an invalid UTF-8 byte or empty input each count as invalid JSON.
  const struct {
    std::string bytes;
    std::vector<std::pair<std::optional<std::string>, std::string>> want;  // key, message start
  } kCases[] = {
      {R"({"a": "x", "b": 3, "c": {"d": "e"}, "b": "y", "e": null})",
       {{"b", R"(the value of "b" is not a text)"},
        {"c", R"(the plural entry "c": )"},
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
    EXPECT_FALSE(parsed.table);
    ASSERT_EQ(parsed.errors.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(parsed.errors[i].key, c.want[i].first);
      // Only the start of each message is compared, so any text after the expected start is not
      // pinned.
      EXPECT_EQ(parsed.errors[i].message.substr(0, c.want[i].second.size()), c.want[i].second);
    }
  }
}

}  // namespace
