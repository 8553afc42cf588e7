/*
 * Tests for the value model: each kind's maker and accessors, move assignment across kinds,
 * text-list checks, shared copies, dictionary building and lookup, equality across number forms,
 * numbers' JSON text, and numbers formatted as text. Values come from the static makers, and each
 * test reads them back through kind(), the as* accessors and operator==. A dictionary is only ever
 * made by a HostDictionaryBuilder that is used up by std::move(builder).build(), so every
 * dictionary test first fills a builder and then reads the built dictionary.
 */
#include "host/base/host_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/colliding_keys.h"

namespace {

// Takes the text by value and moves it into the maker, so callers can pass literals or
// temporaries.
HostValue textValue(std::string s) { return HostValue::text(std::move(s)); }

TEST(HostValueTest, KindsAndAccessors) {
  // A default-constructed value has the null kind, which the move table below relies on for its
  // first row.
  EXPECT_EQ(HostValue().kind(), HostValue::Kind::null);
  EXPECT_EQ(HostValue::boolean(true).kind(), HostValue::Kind::boolean);
  EXPECT_EQ(HostValue::number(HostNumber::integer(1)).kind(), HostValue::Kind::number);
  EXPECT_EQ(textValue("a").kind(), HostValue::Kind::text);
  EXPECT_EQ(HostValue::list(HostList()).kind(), HostValue::Kind::list);
  EXPECT_EQ(HostValue::dictionary(HostDictionary()).kind(), HostValue::Kind::dictionary);
  EXPECT_EQ(HostValue::absentText().kind(), HostValue::Kind::absentText);
  EXPECT_EQ(HostValue::other("date").kind(), HostValue::Kind::other);

  // A boolean is not a number, and each accessor answers only for its kind.
  const HostValue yes = HostValue::boolean(true);
  EXPECT_FALSE(yes.isNumber());
  EXPECT_EQ(yes.asNumber(), nullptr);
  ASSERT_NE(yes.asBoolean(), nullptr);
  EXPECT_TRUE(*yes.asBoolean());
  EXPECT_EQ(textValue("a").asList(), nullptr);
  EXPECT_EQ(*textValue("a").asText(), "a");
  // An other value keeps the description it was made with.
  EXPECT_EQ(HostValue::other("date").asOther()->description, "date");
}

// A value moved over a null takes its storage; over another value, it
// replaces it. Either way the target holds the moved value, whole.
TEST(HostValueTest, MoveAssignmentReplacesNullsAndValues) {
  // Seven values, one of each kind except other; the loops below try all 49 ordered pairs,
  // including each value moved over a copy of itself.
  const HostValue kValues[] = {
      HostValue(),
      HostValue::boolean(true),
      HostValue::number(HostNumber::integer(7, "7")),
      textValue("a text longer than the short string's room"),
      HostValue::list(HostList({textValue("x"), textValue("y")})),
      HostValue::dictionary(HostDictionary({{"k", textValue("v")}})),
      HostValue::absentText(),
  };
  for (std::size_t from = 0; from < std::size(kValues); ++from) {
    for (std::size_t to = 0; to < std::size(kValues); ++to) {
      SCOPED_TRACE(std::to_string(from) + " over " + std::to_string(to));
      // Both sides are copies, so kValues stays intact as the expected result after the source is
      // moved from.
      HostValue target = kValues[to];
      HostValue source = kValues[from];
      target = std::move(source);
      EXPECT_EQ(target, kValues[from]);
      EXPECT_EQ(target.kind(), kValues[from].kind());
    }
  }
  // A list's elements are made in place, each as its maker gave it.
  const HostList list = HostList::generate(std::size(kValues), [&](std::size_t i) {
    return kValues[i];
  });
  for (std::size_t i = 0; i < std::size(kValues); ++i) EXPECT_EQ(list[i], kValues[i]);
}

TEST(HostValueTest, IsTextList) {
  const struct {
    const char* name;
    HostValue value;
    bool want;
  } kCases[] = {
      {"empty list", HostValue::list(HostList()), true},
      {"texts", HostValue::list(HostList({textValue("a"), textValue("")})), true},
      {"a number among texts",
       HostValue::list(HostList({textValue("a"), HostValue::number(HostNumber::integer(1))})),
       false},
      {"null among texts", HostValue::list(HostList({textValue("a"), HostValue()})), false},
      {"absent text", HostValue::list(HostList({HostValue::absentText()})), false},
      {"nested list", HostValue::list(HostList({HostValue::list(HostList({textValue("a")}))})),
       false},
      {"a text, not a list", textValue("a"), false},
  };
  // Only a list whose every element has the text kind qualifies: an empty list does, absentText
  // does not, and a text on its own is not a list.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.isTextList(), c.want);
  }
}

TEST(HostValueTest, CopiesShareElements) {
  std::vector<HostValue> elements = {textValue("a"), textValue("b")};
  const HostList list(elements);
  elements[0] = textValue("changed");  // the list took its own copy
  const HostList copy = list;
  // Copying a list shares its element storage rather than duplicating it, so both copies give the
  // same element address.
  EXPECT_EQ(&list[0], &copy[0]);
  EXPECT_EQ(*list[0].asText(), "a");

  HostDictionaryBuilder builder;
  builder.set("k", HostValue::list(list));
  const HostDictionary dictionary = std::move(builder).build();
  const HostDictionary dictionaryCopy = dictionary;
  EXPECT_EQ(dictionary.find("k"), dictionaryCopy.find("k"));
  // Wrapping the list in a value and storing it in a dictionary still reaches the very elements of
  // `list`.
  EXPECT_EQ(&(*dictionary.find("k")->asList())[0], &list[0]);
}

TEST(HostValueTest, DuplicateKeysKeepLastValueAtFirstPosition) {
  // Small dictionaries are scanned, large ones indexed: check both.
  for (int filler : {0, 40}) {
    SCOPED_TRACE(filler);
    HostDictionaryBuilder builder;
    builder.set("a", textValue("1"));
    builder.set("b", textValue("2"));
    for (int i = 0; i < filler; ++i) builder.set(std::string("f").append(std::to_string(i)), HostValue());
    builder.set("a", textValue("3"));
    builder.set("c", textValue("4"));
    builder.set("a", textValue("5"));
    const HostDictionary d = std::move(builder).build();
    // Trace: "a" is set with 1, 3 and 5 but counts once, so the size is a, b and c plus the filler
    // keys; "a" keeps its first slot, "c" comes last after f0..f39, and find gives "5".
    ASSERT_EQ(d.size(), 3u + static_cast<unsigned>(filler));
    std::vector<std::string> keys;
    for (const auto& entry : d) keys.push_back(entry.first);
    EXPECT_EQ(keys.front(), "a");
    EXPECT_EQ(keys[1], "b");
    EXPECT_EQ(keys.back(), "c");
    EXPECT_EQ(*d.find("a")->asText(), "5");
    EXPECT_EQ(*d.find("c")->asText(), "4");
    EXPECT_EQ(d.find("missing"), nullptr);
  }
}

TEST(HostValueTest, KeysCompareByteForByte) {
  HostDictionaryBuilder builder;
  // The precomposed é and e followed by a combining accent stay two keys, because keys are not
  // normalized.
  builder.set("\xC3\xA9", textValue("precomposed"));
  builder.set("e\xCC\x81", textValue("decomposed"));
  const HostDictionary d = std::move(builder).build();
  EXPECT_EQ(d.size(), 2u);
  EXPECT_EQ(*d.find("e\xCC\x81")->asText(), "decomposed");
}

TEST(HostValueTest, Equality) {
  auto dict = [](std::vector<std::pair<std::string, HostValue>> entries) {
    HostDictionaryBuilder builder;
    for (auto& [k, v] : entries) builder.set(k, v);
    return HostValue::dictionary(std::move(builder).build());
  };
  auto number = [](HostNumber n) { return HostValue::number(std::move(n)); };

  // Equal pairs.
  EXPECT_EQ(number(HostNumber::integer(1, "1")), number(HostNumber::floating(1.0, "1.0")));
  // Numbers of different forms are equal when they hold the same value, here unsigned 5 and signed
  // 5.
  EXPECT_EQ(number(HostNumber::unsignedInteger(5)), number(HostNumber::integer(5)));
  EXPECT_EQ(HostValue::list(HostList({textValue("a")})), HostValue::list(HostList({textValue("a")})));
  EXPECT_EQ(dict({{"a", textValue("1")}, {"b", HostValue()}}),
            dict({{"b", HostValue()}, {"a", textValue("1")}}));
  EXPECT_EQ(HostValue::absentText(), HostValue::absentText());

  // Different pairs.
  EXPECT_NE(HostValue(), HostValue::absentText());
  EXPECT_NE(HostValue::boolean(true), number(HostNumber::integer(1)));
  EXPECT_NE(textValue("1"), number(HostNumber::integer(1)));
  EXPECT_NE(number(HostNumber::integer(1)), number(HostNumber::floating(1.5)));
  // -1 and UINT64_MAX share one 64-bit pattern but are still different numbers.
  EXPECT_NE(number(HostNumber::integer(-1)), number(HostNumber::unsignedInteger(UINT64_MAX)));
  // 2^63 as a double is not INT64_MAX, though a cast might say so.
  EXPECT_NE(number(HostNumber::integer(INT64_MAX)), number(HostNumber::floating(9223372036854775808.0)));
  EXPECT_NE(dict({{"a", textValue("1")}}), dict({{"a", textValue("2")}}));
  EXPECT_NE(dict({{"a", textValue("1")}}), dict({{"b", textValue("1")}}));
  EXPECT_NE(HostValue::list(HostList({textValue("a")})), HostValue::list(HostList()));
}

TEST(HostNumberTest, JsonText) {
  const struct {
    HostNumber number;
    const char* want;
  } kCases[] = {
      {HostNumber::integer(-42), "-42"},
      {HostNumber::unsignedInteger(UINT64_MAX), "18446744073709551615"},
      {HostNumber::floating(0.1), "0.1"},
      {HostNumber::floating(1e308), "1e+308"},
      {HostNumber::floating(std::numeric_limits<double>::quiet_NaN()), "null"},
      {HostNumber::floating(-std::numeric_limits<double>::infinity()), "null"},
      {HostNumber::floating(1.5, "1.50"), "1.50"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    // NaN and infinity have no JSON form and are written as null; a number given a literal, such
    // as "1.50", is written with that literal rather than as 1.5.
    EXPECT_EQ(c.number.jsonText(), c.want);
  }
}

// Keys a flooding sender would pick: one unkeyed hash value for all. The
// builder's index must still keep them apart and merge only true repeats.
TEST(HostValueTest, CollidingKeysKeepTheirOwnValues) {
  const std::vector<std::string> keys = collidingKeys(4096);
  HostDictionaryBuilder builder;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    builder.set(keys[i], HostValue::number(HostNumber::integer(static_cast<std::int64_t>(i))));
  }
  // Keys 0, 512, …, 3584 are set a second time; each repeat keeps its first position, so the size
  // stays at 4096 and the order still matches keys.
  for (std::size_t i = 0; i < keys.size(); i += 512) {
    builder.set(keys[i], textValue("again"));
  }
  const HostDictionary d = std::move(builder).build();
  ASSERT_EQ(d.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    // begin()[i] indexes entries in the order they were first set.
    EXPECT_EQ(d.begin()[i].first, keys[i]);
    const HostValue* value = d.find(keys[i]);
    ASSERT_NE(value, nullptr);
    if (i % 512 == 0) {
      EXPECT_EQ(*value, textValue("again"));
    } else {
      EXPECT_EQ(*value, HostValue::number(HostNumber::integer(static_cast<std::int64_t>(i))));
    }
  }
}

// A text made from a number is a text to every reader, and keeps the value
// it shows for the plural choice.
TEST(HostValueTest, FormattedNumberIsAText) {
  // The first field is the text every reader sees; the second is the decimal value the text shows,
  // which only displayedDecimal() returns.
  const HostValue shown = HostValue::text(HostFormattedNumber{"١٥", "15"});
  EXPECT_EQ(shown.kind(), HostValue::Kind::text);
  EXPECT_TRUE(shown.isText());
  ASSERT_NE(shown.asText(), nullptr);
  EXPECT_EQ(*shown.asText(), "١٥");
  ASSERT_NE(shown.displayedDecimal(), nullptr);
  EXPECT_EQ(*shown.displayedDecimal(), "15");
  // A plain text carries no displayed decimal.
  EXPECT_EQ(HostValue::text("15").displayedDecimal(), nullptr);

  EXPECT_EQ(shown, HostValue::text("١٥"));
  EXPECT_EQ(HostValue::text("١٥"), shown);
  // Equality looks only at the shown text, so a different decimal ("15" or "15.0") does not
  // matter.
  EXPECT_EQ(shown, HostValue::text(HostFormattedNumber{"١٥", "15.0"}));  // as text
  // Neither the text "15" nor the number 15 equals it, since its text is the shown digits.
  EXPECT_FALSE(shown == HostValue::text("15"));
  EXPECT_FALSE(shown == HostValue::number(HostNumber::integer(15)));
  EXPECT_EQ(HostList({shown}), HostList({HostValue::text("١٥")}));
}

}  // namespace
