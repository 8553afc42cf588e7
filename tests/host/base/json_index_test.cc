#include "host/base/json_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

namespace {

std::string write(const HostValue& value) {
  std::string out;
  hostAppendJson(value, out);
  return out;
}

// Kinds, number forms and literals, recursively.
void expectSameForms(const HostValue& got, const HostValue& want) {
  ASSERT_EQ(got.kind(), want.kind());
  if (const HostNumber* number = want.asNumber()) {
    EXPECT_EQ(got.asNumber()->form(), number->form());
    EXPECT_EQ(got.asNumber()->literal(), number->literal());
  }
  if (const HostList* list = want.asList()) {
    ASSERT_EQ(got.asList()->size(), list->size());
    for (std::size_t i = 0; i < list->size(); ++i) expectSameForms((*got.asList())[i], (*list)[i]);
  }
  if (const HostDictionary* dictionary = want.asDictionary()) {
    ASSERT_EQ(got.asDictionary()->size(), dictionary->size());
    for (std::size_t i = 0; i < dictionary->size(); ++i) {
      EXPECT_EQ(got.asDictionary()->begin()[i].first, dictionary->begin()[i].first);
      expectSameForms(got.asDictionary()->begin()[i].second, dictionary->begin()[i].second);
    }
  }
}

// The index reads what the JSON reader reads, value for value, and a
// dictionary is written as it came, white space between tokens left out,
// exactly when that is the writer's form.
TEST(JsonIndexTest, DictionaryIsTheReadersAndSplicesOnlyTheWritersForm) {
  const struct {
    const char* object;
    bool exact;
    const char* packed = nullptr;  // when exact: the object without its white space
  } kCases[] = {
      {R"({"k":"v","n":12,"l":["x",1.5,true,null,false],"o":{"p":-1,"q":{}},"e":[]})", true},
      {R"({"z":-0,"f":-0.0,"g":1E+2,"i":-9223372036854775808,"j":9223372036854775808})", true},
      {R"({"c":"\u001f\n\"\\","u":"é😀"})", true},  // the writer's escapes
      {R"({"s":"a\/b"})", false},                    // an escape the writer does not write
      {R"({"s":"\u001F"})", false},                  // upper-case hex
      {R"({"s":"\u00e9"})", false},                  // an escaped letter
      // White space between tokens, wherever it can be.
      {R"({ "k":1})", true, R"({"k":1})"},
      {R"({"k" :1})", true, R"({"k":1})"},
      {R"({"k": 1})", true, R"({"k":1})"},
      {R"({"k":1 })", true, R"({"k":1})"},
      {R"({"k":1 ,"j":2})", true, R"({"k":1,"j":2})"},
      {R"({"k":1, "j":2})", true, R"({"k":1,"j":2})"},
      {R"({"l":[1 ,2]})", true, R"({"l":[1,2]})"},
      {R"({"l":[1, 2]})", true, R"({"l":[1,2]})"},
      {R"({"l":[ 1,2 ]})", true, R"({"l":[1,2]})"},
      {R"({"l":[ ]})", true, R"({"l":[]})"},
      {R"({"e":{ },"k":"v"})", true, R"({"e":{},"k":"v"})"},
      {R"({"o":{"a":"x" }})", true, R"({"o":{"a":"x"}})"},
      {"{\n\t\"k\"\r\n:\t[ 1 ,\n\"a b\" ]\r,\"o\" : {\t} }", true,
       R"({"k":[1,"a b"],"o":{}})"},
      {R"({"a": "x y", "b": [1, 2.50, -0, 1E+2, true, null, false], "c": {"d": -0.0, "e": []}})",
       true, R"({"a":"x y","b":[1,2.50,-0,1E+2,true,null,false],"c":{"d":-0.0,"e":[]}})"},
      {R"({ "s" : " a , b : " , "t" : "} " , "u" : "" })", true,
       R"({"s":" a , b : ","t":"} ","u":""})"},  // spaces and structural bytes in texts
      {R"({"long": "a text of more than thirty-two bytes, commas, too","n":[12345678901234567,1]})",
       true, R"({"long":"a text of more than thirty-two bytes, commas, too","n":[12345678901234567,1]})"},
      {R"({"t" : true ,"f" : false ,"n" : null ,"i" : 18446744073709551615 })", true,
       R"({"t":true,"f":false,"n":null,"i":18446744073709551615})"},
      {R"({"d": [[[{"a": [{"b": {"c": [1, -2.5e-3, "x", {"z": null}]}}]}]]], "e": {"f": {}}})",
       true, R"({"d":[[[{"a":[{"b":{"c":[1,-2.5e-3,"x",{"z":null}]}}]}]]],"e":{"f":{}}})"},
      {R"({"a": 1, "b": 2, "a": 3})", false},         // a key twice, with white space
      {R"({"d": {"x": {"k": 1, "k": 2}}})", false},  // inside, with white space
      // Escapes in texts, with white space: the writer's own are kept as
      // they are, quotes and backslash runs before a quote included.
      {R"({"c": "\n"})", true, R"({"c":"\n"})"},
      {R"({"a": ["\"Quoted\" name", "x\\", "\\\"", "y"], "b": {"c": "\\\\"}, "d": 1})", true,
       R"({"a":["\"Quoted\" name","x\\","\\\"","y"],"b":{"c":"\\\\"},"d":1})"},
      {R"({"a": ["\"q\" a, b", "plain", 12.50], "b": "\"q\" c"})", true,
       R"({"a":["\"q\" a, b","plain",12.50],"b":"\"q\" c"})"},
      {R"({"a": "\u0041\/", "b": ["\t", 2]})", false},  // escapes the writer does not write
      {R"({"k\u0041": 1, "kA": 2})", false},            // an escaped key, with white space
      {R"({"o": {"k\n": [1]}, "s": "\n"})", false},     // an escaped key inside
      {R"({"a": 0, "b": 1, "c": 2, "d": 3, "e": 4, "f": 5, "g": 6, "h": 7, "i": 8, "j": 9, )"
       R"("k": 10, "l": 11, "m": 12, "n": 13, "o": 14, "p": 15, "q": 16, "r": 17})",
       true,
       R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14,"p":15,"q":16,"r":17})"},  // past a scan's length
      {R"({"a":1,"b":2,"a":3})", false},  // a key twice: the last value at the first place
      {R"({"d":[{"a":1,"a":2}]})", false},  // a key twice, inside
      {R"({"k\u0041":1,"kA":2})", false},   // an escaped key, read as the same key
      {R"({"t":true,"f":false,"n":null,"s":"","e":{},"l":[],"m":[[],{},[{}]]})", true},
      {R"({"n":[0,-0,1.0,1e5,1E-5,-12.50,18446744073709551615,-9223372036854775807]})", true},
      {R"({"d":[[[{"a":[{"b":{"c":[1,-2.5e-3,"x",{"z":null}]}}]}]]],"e":{"f":{}}})", true},
      {R"({"s":"a, b: {c} [d]","t":" "})", true},  // structural bytes and spaces in texts
      {R"({"a":{"k":1},"b":{"k":2},"k":[{"k":3,"j":4}]})", true},  // the same key in other objects
      {R"({"d":{"x":{"y":{"a":1,"b":2,"a":3}}}})", false},  // a key twice, deep inside
      {R"({"d":{"k":1,"k":2},"e":{"x":1,"y":2}})", false},  // inside, then an object without
      {R"({"d":[{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"e":10}]})", false},
      {R"({"a":[{"b":[1,{"c":2} ]}]})", true, R"({"a":[{"b":[1,{"c":2}]}]})"},  // deep inside
      {R"({"a":{"b":["x\n"]},"c":1})", true},  // an escape deep inside, the writer's own
      {R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14,"p":15,"q":16,"r":17,"s":18})", true},  // past a scan's length
      {R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,)"
       R"("n":13,"o":14,"p":15,"q":16,"r":17,"s":18,"b":[19]})", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.object);
    std::string error;
    const std::optional<HostValue> want = hostParseJson(c.object, error);
    ASSERT_TRUE(want) << error;
    // The object as the root, and as a member before or after others of
    // every kind, in a document with or without white space of its own.
    const std::string others = R"("p":[1,{"q":-2.5,"r":[]}],"s":"x","t":true)";
    const std::string behind = "{" + others + R"(,"o":)" + c.object + "}";
    const std::string ahead = std::string(R"({"o":)") + c.object + "," + others + "}";
    const std::string spaced = std::string(R"({ "p": [1, {"q": -2.5}], "o" : )") + c.object +
                               R"( , "s": "x" })";
    for (const std::string& document : {std::string(c.object), behind, ahead, spaced}) {
      SCOPED_TRACE(document);
      const std::optional<HostJsonIndex> index = HostJsonIndex::read(document, 64);
      ASSERT_TRUE(index);
      std::optional<HostJsonIndexPart> member[1];
      const std::string_view keys[] = {"o"};
      index->root().findMembers(keys, member);
      ASSERT_TRUE(document == c.object || member[0]);
      const HostDictionary read =
          index->dictionary(document == c.object ? index->root() : *member[0]);
      // Lookups first, each decoding its member alone.
      for (const auto& [key, value] : *want->asDictionary()) {
        const HostValue* got = read.find(key);
        ASSERT_NE(got, nullptr) << key;
        expectSameForms(*got, value);
        EXPECT_EQ(got, read.find(key));  // decoded once, kept
      }
      EXPECT_EQ(read.find("absent"), nullptr);
      expectSameForms(HostValue::dictionary(read), *want);
      EXPECT_EQ(write(HostValue::dictionary(read)), write(*want));
      EXPECT_EQ(read.exactJson(), !c.exact          ? std::string_view()
                                  : c.packed != nullptr ? std::string_view(c.packed)
                                                        : std::string_view(c.object));
    }
  }
}

// Whatever the pass cannot vouch for goes to the JSON reader, which either
// reads it in its own way or words the refusal.
TEST(JsonIndexTest, LeavesToTheReaderWhatItCannotVouchFor) {
  const struct {
    std::string text;
    std::size_t maxDepth;
  } kCases[] = {
      {R"({"n":18446744073709551616})", 64},   // beyond 64 bits: floating point for the reader
      {R"({"n":-9223372036854775809})", 64},
      {R"([{"a":1}])", 64},                     // not an object
      {R"("text")", 64},
      {R"({"a":1} x)", 64},                     // trailing garbage
      {R"({"a":1}{})", 64},
      {R"({"a":{"b":{}}})", 2},                 // deeper than allowed
      {R"({"a":[[]]})", 2},
      {"{\"a\":\"\xff\"}", 64},                 // not UTF-8
      {R"({"a":"\x"})", 64},
      {R"({"a":tru})", 64},
      {R"({"a":1,})", 64},
      {R"({"a" 1})", 64},
      {R"({"a":01})", 64},
      {R"({"a":[1,]})", 64},
      {R"({"a":"\ud800"})", 64},
      {R"({"a":1)", 64},
      {"{\"a\":\"" + std::string(kHostJsonIndexMaxBytes, 'x') + "\"}", 64},  // long
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_FALSE(HostJsonIndex::read(c.text, c.maxDepth));
  }
  EXPECT_TRUE(HostJsonIndex::read(R"({"a":{"b":1}})", 2));  // as deep as allowed
}

// Keys alike (one length, one byte apart, first, inside or last; each a
// prefix of the next) are told apart by their whole text, by the members a
// reader asks for (a few keys or many) and by a dictionary's lookups,
// present or absent; a key given twice inside is still found.
TEST(JsonIndexTest, TellsKeysAlikeApart) {
  const auto family = [](std::string_view head, std::string_view tail, std::size_t count,
                          char first = 'a') {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(std::string(head) + static_cast<char>(first + i) + std::string(tail));
    }
    return keys;
  };
  std::vector<std::string> prefixes;
  for (std::size_t i = 1; i <= 12; ++i) prefixes.push_back(std::string("abcdefghijkl").substr(0, i));
  const struct {
    const char* name;
    std::vector<std::string> keys;  // the object's, in order; each family member once
    std::size_t present;            // the first `present` are in the object
  } kCases[] = {
      {"first byte", family("", "Key", 20), 14},
      {"last byte", family("k", "", 20), 16},
      {"inside, the last eight bytes alike", family("ZVKUserNotification", "FormatStringKey", 24), 16},
      {"within the second eight bytes", family("abcdefghij", "klmnopqrs", 20), 12},
      {"the empty key, present", {"", "b", "a"}, 2},
      {"the empty key, absent", {"b", "c", ""}, 2},
      {"prefixes", prefixes, 9},
      {"many members, many asked", family("member", "", 40, '0'), 34},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string object = "{";
    for (std::size_t i = 0; i < c.present; ++i) {
      object += (i > 0 ? ",\"" : "\"") + c.keys[i] + "\":" + std::to_string(i);
    }
    object += R"(,"inner":{"x":1,"y":2,"x":3}})";
    const std::optional<HostJsonIndex> index = HostJsonIndex::read(object, 64);
    ASSERT_TRUE(index);

    // Asked for all at once, and for a few of them (the last present, the
    // first absent, the first present).
    const std::vector<std::string_view> all(c.keys.begin(), c.keys.end());
    const std::vector<std::string_view> few = {all[c.present - 1], all[c.present], all[0]};
    for (const std::vector<std::string_view>& keys : {all, few}) {
      std::vector<std::optional<HostJsonIndexPart>> members(keys.size());
      index->root().findMembers(keys, members);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        const auto at = std::find(all.begin(), all.end(), keys[i]) - all.begin();
        if (static_cast<std::size_t>(at) < c.present) {
          ASSERT_TRUE(members[i]);
          EXPECT_EQ(members[i]->integer(), at);
        } else {
          EXPECT_FALSE(members[i]);
        }
      }
    }

    const HostDictionary dictionary = index->dictionary(index->root());
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      SCOPED_TRACE(c.keys[i]);
      const HostValue* found = dictionary.find(c.keys[i]);
      if (i < c.present) {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(write(*found), std::to_string(i));
      } else {
        EXPECT_EQ(found, nullptr);
      }
    }
    ASSERT_NE(dictionary.find("inner"), nullptr);
    EXPECT_EQ(write(*dictionary.find("inner")), R"({"x":3,"y":2})");
    EXPECT_TRUE(dictionary.exactJson().empty());  // the key given twice inside
  }
}

// A dictionary owns what it keeps: later reads on the thread leave it be,
// whether it keeps its text with escapes or without its white space.
TEST(JsonIndexTest, DictionaryOutlivesLaterReads) {
  const struct {
    const char* document;
    const char* text;
    const char* exact;
  } kCases[] = {
      {R"({"u":{"k":"first \"one\"","l":[1,2]}})", "first \"one\"",
       R"({"k":"first \"one\"","l":[1,2]})"},
      {R"({"u": {"k": "first one", "l": [1, 2]}})", "first one", R"({"k":"first one","l":[1,2]})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.document);
    const std::optional<HostJsonIndex> first = HostJsonIndex::read(c.document, 64);
    ASSERT_TRUE(first);
    std::optional<HostJsonIndexPart> user[1];
    const std::string_view keys[] = {"u"};
    first->root().findMembers(keys, user);
    ASSERT_TRUE(user[0]);
    const HostDictionary dictionary = first->dictionary(*user[0]);
    // A later read, and a dictionary of it, on the same thread.
    const std::optional<HostJsonIndex> second =
        HostJsonIndex::read(R"({"u": {"k": "second", "l": [3]}})", 64);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->dictionary(second->root()).exactJson(), R"({"u":{"k":"second","l":[3]}})");
    ASSERT_NE(dictionary.find("k"), nullptr);
    EXPECT_EQ(*dictionary.find("k")->asText(), c.text);
    EXPECT_EQ(write(*dictionary.find("l")), "[1,2]");
    EXPECT_EQ(dictionary.exactJson(), c.exact);
  }
}

}  // namespace
