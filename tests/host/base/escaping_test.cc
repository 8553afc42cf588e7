#include "host/base/escaping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What reaches a terminal: nothing that moves the cursor, ends the line or
// is not UTF-8; a name also shows every mark that would reorder the line,
// while a body keeps the marks that isolate its arguments.
TEST(EscapingTest, TerminalTextAndNames) {
  const struct {
    std::string in;
    const char* text;
    const char* name;
  } kCases[] = {
      {"plain a\\b", "plain a\\b", "plain a\\b"},
      {"a\nb\rc\td\x1b[2J", "a\\nb\\rc\\td\\e[2J", "a\\nb\\rc\\td\\e[2J"},
      {std::string("nul\0x", 5) + "\x7f", "nul\\x00x\\x7f", "nul\\x00x\\x7f"},
      {"c1 \xc2\x85 \xc2\x9b", "c1 \\u{85} \\u{9b}", "c1 \\u{85} \\u{9b}"},
      {"bad \xff\xc3", "bad \\xff\\xc3", "bad \\xff\\xc3"},
      {"sep \xe2\x80\xa8", "sep \xe2\x80\xa8", "sep \\u{2028}"},
      {"rlo \xe2\x80\xae", "rlo \xe2\x80\xae", "rlo \\u{202e}"},
      {"iso \xe2\x81\xa8x\xe2\x81\xa9", "iso \xe2\x81\xa8x\xe2\x81\xa9",
       "iso \\u{2068}x\\u{2069}"},
      {"ليلى ü 日本", "ليلى ü 日本", "ليلى ü 日本"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string text = ">";
    hostAppendTerminalText(c.in, text);
    EXPECT_EQ(text, std::string(">") + c.text);
    EXPECT_EQ(hostTerminalName(c.in), c.name);
    // Escaping twice changes nothing more: a line built from escaped parts
    // can go through the escaper again.
    EXPECT_EQ(hostTerminalName(hostTerminalName(c.in)), c.name);
  }
}

TEST(EscapingTest, LogJsonAndHtml) {
  std::string log;
  hostAppendLogEscaped("a\\b\n\xc2\x85\xe2\x80\xa8\xe2\x80\xae\xff", log);
  EXPECT_EQ(log, "a\\\\b\\n\\u{85}\\u{2028}\xe2\x80\xae\\xff");
  EXPECT_FALSE(hostIsLogPlain("a\\b"));
  EXPECT_TRUE(hostIsLogPlain("plain text"));

  std::string json;
  hostAppendJsonString("q\"\\\n\x01\xff", json);
  EXPECT_EQ(json, "\"q\\\"\\\\\\n\\u0001\xef\xbf\xbd\"");

  std::string html;
  hostAppendHtmlText(std::string("<a href='x'>&\"\0", 15), html);
  EXPECT_EQ(html, "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&#xFFFD;");
}

// A writer that copies a text straight when it is plain must agree with the
// escaper on every text, whatever the length and wherever the byte to
// escape sits: the copy moves short texts and tails as overlapping blocks.
TEST(EscapingTest, JsonPlainCopyAgreesWithTheEscaper) {
  const std::string kOdd[] = {"\"", "\\", "\n", "\x1f", "\xff", "\xc3", "\xc3\xa9", "\x7f"};
  for (std::size_t size = 0; size <= 40; ++size) {
    std::vector<std::string> texts = {std::string(size, 'a')};
    for (const std::string& odd : kOdd) {
      for (std::size_t at = 0; at + odd.size() <= size; ++at) {
        texts.push_back(std::string(size, 'a').replace(at, odd.size(), odd));
      }
    }
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::PrintToString(text));
      std::string escaped;
      hostAppendJsonString(text, escaped);
      const bool plain = escaped == '"' + text + '"';
      EXPECT_EQ(hostIsJsonPlain(text), plain);
      std::string copy(size + 1, '#');
      char* end = hostCopyJsonPlain(text, copy.data());
      ASSERT_EQ(end != nullptr, plain);
      if (!plain) continue;
      EXPECT_EQ(end, copy.data() + size);
      EXPECT_EQ(copy, text + '#');  // nothing past the copy is written
    }
  }
}

}  // namespace
