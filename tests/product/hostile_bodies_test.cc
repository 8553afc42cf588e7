// Hostile arguments and entries through the whole program in process, one
// table of cases: the body each request gets is judged by ICU's bidi
// algorithm (no argument reorders the text around it), plural choices by
// numerals as shown, and an exact value beyond a double's range.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/base/json_reader.h"
#include "host/base/json_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/visual_order.h"

namespace {

namespace fs = std::filesystem;

class HostileBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hostile_bodies_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    fs::create_directories(directory_ / "strings");
    write("Info.json",
          R"({"ShortVersionString": "1.0.0", "PrincipalClass": )"
          R"("OrvaneNotificationServiceExtension.OVNotificationServiceExtension", )"
          R"("DevelopmentLanguage": "en"})");
    write("strings/en.json", R"({
      "Arriving": "Your order from %1$s arrives in %2$s minutes",
      "From": "From %1$s: %2$s new",
      "Score": "Score: %1$s – %2$s",
      "Shalom": "\u2067שלום\u2069 hello %1$s %2$s",
      "Items": {"count": 1, "one": "ONE %1$s", "other": "OTHER %1$s"},
      "Huge": {"count": 1, "=1)" + std::string(400, '0') + R"(": "HUGE", "other": "%1$s"}
    })");
    write("strings/ar.json", R"({
      "Arriving": "طلبك من %1$s يصل خلال %2$s دقيقة"
    })");
  }
  void TearDown() override { fs::remove_all(directory_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(directory_ / name) << text;
  }

  // The body the program gives for `key` with `arguments` (JSON values) in
  // `locale`, or std::nullopt when the notification is suppressed.
  std::optional<std::string> body(const std::string& locale, const std::string& key,
                                  const std::string& arguments) {
    std::string line = R"({"identifier": "r", "locale": )";
    hostAppendJsonString(locale, line);
    line += R"(, "content": {"userInfo": {"ZVKUserNotificationFormatStringKey": )";
    hostAppendJsonString(key, line);
    line += R"(, "ZVKUserNotificationFormatStringArgsKey": )" + arguments + "}}}\n";
    const ProgramRun ran = runProgram({"--bundle", directory_.string()}, line);
    EXPECT_EQ(ran.status, 0) << ran.error;
    std::string error;
    const std::optional<HostValue> answer = hostParseJson(ran.output, error);
    if (!answer) {
      ADD_FAILURE() << ran.output << ": " << error;
      return std::nullopt;
    }
    const HostValue* content = answer->asDictionary()->find("content");
    const HostValue* text = content ? content->asDictionary()->find("body") : nullptr;
    if (text == nullptr || answer->asDictionary()->find("suppressed") != nullptr) {
      return std::nullopt;
    }
    return *text->asText();
  }

  fs::path directory_;
};

std::string jsonTexts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) {
    if (out.size() > 1) out += ",";
    hostAppendJsonString(text, out);
  }
  return out + "]";
}

// A body in UTF-16 with each unit's owner: the format's own text counts up
// from 0, argument i is -(i + 1).
using Owned = OwnedText;

// Splits `shown` by the format's pieces, which `placeholders` (the body
// with each argument a neutral "•") shows around the arguments.
Owned own(const std::string& shown, const std::string& placeholders) {
  Owned r;
  int outside = 0;
  auto add = [&r](std::string_view utf8, auto ownerOf) {
    const icu::UnicodeString part =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    for (int32_t i = 0; i < part.length(); ++i) r.owner.push_back(ownerOf());
    r.text.append(part);
  };
  std::vector<std::string_view> pieces;
  std::string_view rest(placeholders);
  for (std::size_t at; (at = rest.find("\u2022")) != std::string_view::npos;) {
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 3);
  }
  pieces.push_back(rest);
  std::string_view body(shown);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_TRUE(body.starts_with(pieces[i])) << "the format's text is changed";
    add(pieces[i], [&outside] { return outside++; });
    body.remove_prefix(std::min(pieces[i].size(), body.size()));
    if (i + 1 == pieces.size()) break;
    const std::size_t next = pieces[i + 1].empty() ? body.size() : body.find(pieces[i + 1]);
    const int owner = -static_cast<int>(i) - 1;
    add(body.substr(0, next), [owner] { return owner; });
    body.remove_prefix(std::min(next, body.size()));
  }
  return r;
}

TEST_F(HostileBodiesTest, NoArgumentReordersTheBodyAroundIt) {
  const struct {
    const char* locale;
    const char* key;
    std::vector<std::string> arguments;
  } kCases[] = {
      // An argument's own PDI and RLO; an override without a strong letter.
      {"en", "Arriving", {"ليلى\u2069\u202e", "12"}},
      {"en", "From", {"\u202e12", "34"}},
      // A paragraph separator or a newline inside an argument.
      {"ar", "Arriving", {"ليلى\u2029Laila", "12"}},
      {"ar", "Arriving", {"ليلى\nLaila", "12"}},
      // Arabic-Indic digits in the English text an Egyptian reader falls back to.
      {"ar-EG", "Score", {"٣", "١٠"}},
      // The format's isolated Hebrew does not make the text right to left.
      {"en", "Shalom", {"דני", "אבי"}},
  };
  for (const auto& c : kCases) {
    std::string trace = std::string(c.locale) + " " + c.key;
    for (const std::string& a : c.arguments) trace += " <" + a + ">";
    SCOPED_TRACE(trace);
    const std::optional<std::string> shown = body(c.locale, c.key, jsonTexts(c.arguments));
    const std::optional<std::string> placeholders =
        body(c.locale, c.key, jsonTexts(std::vector<std::string>(c.arguments.size(), "\u2022")));
    ASSERT_TRUE(shown && placeholders);
    const Owned owned = own(*shown, *placeholders);
    std::map<int, std::size_t> rank;
    for (const std::vector<int>& paragraph : visualOrderByParagraph(own(*placeholders, *placeholders))) {
      for (int owner : paragraph) rank.emplace(owner, rank.size());
    }
    for (const std::vector<int>& paragraph : visualOrderByParagraph(owned)) {
      std::map<int, int> runs;
      for (std::size_t i = 0; i < paragraph.size(); ++i) {
        if (paragraph[i] < 0) {
          EXPECT_EQ(++runs[paragraph[i]], 1) << "an argument in pieces";
        }
        if (i > 0) {
          EXPECT_LT(rank.at(paragraph[i - 1]), rank.at(paragraph[i]))
              << paragraph[i] << " shows before " << paragraph[i - 1];
        }
      }
    }
  }
}

TEST_F(HostileBodiesTest, PluralChoicesFollowTheNumeralAsShown) {
  const struct {
    const char* locale;
    const char* arguments;
    std::optional<std::string> body;
  } kCases[] = {
      {"en", R"(["1.0"])", "OTHER 1.0"},
      {"en", R"(["1"])", "ONE 1"},
      {"en", R"([1])", "ONE 1"},
      // A number shows in the locale's plain style, and chooses as it shows.
      {"en", R"([1.5])", "OTHER 2"},
      {"en", R"([0.6])", "ONE 1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.arguments);
    EXPECT_EQ(body(c.locale, "Items", c.arguments), c.body);
  }
  // An exact value no double holds makes the entry malformed: left out, so
  // the key is unknown and the notification suppressed.
  EXPECT_EQ(body("en", "Huge", "[1]"), std::nullopt);
}

}  // namespace
