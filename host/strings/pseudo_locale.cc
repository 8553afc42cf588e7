#include "host/strings/pseudo_locale.h"

#include <unicode/locid.h>
#include <unicode/messagepattern.h>
#include <unicode/unistr.h>

#include <cstddef>
#include <vector>

#include "host/strings/printf_text.h"

namespace {

// Accented look-alikes of the ASCII letters, as UTF-8: a test aid that
// keeps each word readable, not linguistic data.
constexpr std::string_view kAccentedLower[26] = {
    "å", "ƀ", "ç", "ð", "é", "ƒ", "ğ", "ĥ", "î", "ĵ", "ķ", "ļ", "ɱ",
    "ñ", "ö", "þ", "ǫ", "ŕ", "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
constexpr std::string_view kAccentedUpper[26] = {
    "Å", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ğ", "Ĥ", "Î", "Ĵ", "Ķ", "Ļ", "Ṁ",
    "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};

// The marks around each word of a right-to-left pseudo text.
constexpr std::string_view kWordOpen = "\u200F\u202E";   // RLM, RLO
constexpr std::string_view kWordClose = "\u202C\u200F";  // PDF, RLM

// The words en-XA pads a body with, in turn.
constexpr std::string_view kPaddingWords[] = {"one", "two",   "three", "four", "five",
                                              "six", "seven", "eight", "nine", "ten"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends a run of literal text rewritten for `pseudo`. Only ASCII letters
// change (accented), or marks go in at word edges (bidi), so what the
// syntax reads in the run (a quote, "%%") stays together.
void appendLiteral(std::string_view text, HostPseudoLocale pseudo, std::string& out) {
  if (pseudo == HostPseudoLocale::accented) {
    for (char c : text) {
      if (c >= 'a' && c <= 'z') {
        out.append(kAccentedLower[c - 'a']);
      } else if (c >= 'A' && c <= 'Z') {
        out.append(kAccentedUpper[c - 'A']);
      } else {
        out.push_back(c);
      }
    }
    return;
  }
  bool inWord = false;
  for (char c : text) {
    if (!isSpace(c) && !inWord) out.append(kWordOpen);
    if (isSpace(c) && inWord) out.append(kWordClose);
    inWord = !isSpace(c);
    out.push_back(c);
  }
  if (inWord) out.append(kWordClose);
}

std::string utf8Of(const icu::UnicodeString& text, int32_t start, int32_t limit) {
  std::string out;
  text.tempSubStringBetween(start, limit).toUTF8String(out);
  return out;
}

}  // namespace

std::optional<HostPseudoLocale> hostPseudoLocaleOf(const HostLocale& locale) {
  const icu::Locale& icu = locale.icuLocale();
  const std::string_view language = icu.getLanguage();
  const std::string_view region = icu.getCountry();
  if (language == "en" && region == "XA") return HostPseudoLocale::accented;
  if (language == "ar" && region == "XB") return HostPseudoLocale::bidi;
  return std::nullopt;
}

std::string hostPseudoPrintfText(std::string_view text, HostPseudoLocale pseudo) {
  std::string out;
  out.reserve(text.size() * 2);
  // Everything between directives that take an argument is literal (text,
  // "%%" and a lone '%' alike), rewritten as one run.
  std::size_t literalStart = 0;
  HostFormatParser parser(text);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    if (piece.kind != HostFormatPiece::Kind::argument &&
        piece.kind != HostFormatPiece::Kind::dropped) {
      continue;
    }
    const std::size_t start = static_cast<std::size_t>(piece.text.data() - text.data());
    appendLiteral(text.substr(literalStart, start - literalStart), pseudo, out);
    out.append(piece.text);
    literalStart = start + piece.text.size();
  }
  appendLiteral(text.substr(literalStart), pseudo, out);
  return out;
}

std::string hostPseudoIcuText(std::string_view pattern, HostPseudoLocale pseudo) {
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  UErrorCode status = U_ZERO_ERROR;
  icu::MessagePattern parsed(source, nullptr, status);
  if (U_FAILURE(status)) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() * 2);
  // Literal text is what lies between parts inside a message (not inside an
  // argument's syntax); quoting apostrophes (SKIP_SYNTAX, INSERT_CHAR) stay
  // inside the run they quote, so that the run is rewritten whole.
  std::vector<bool> inMessage;  // per open part: a message (true) or an argument
  int32_t copied = 0;           // the end of what `out` holds, in UTF-16 units
  int32_t literalStart = -1;    // where the current literal run started
  const int32_t count = parsed.countParts();
  for (int32_t i = 0; i < count; ++i) {
    const icu::MessagePattern::Part& part = parsed.getPart(i);
    const UMessagePatternPartType type = part.getType();
    if (type == UMSGPAT_PART_TYPE_SKIP_SYNTAX || type == UMSGPAT_PART_TYPE_INSERT_CHAR) continue;
    const int32_t index = part.getIndex();
    if (literalStart >= 0) {
      appendLiteral(utf8Of(source, literalStart, index), pseudo, out);
      literalStart = -1;
    } else {
      out.append(utf8Of(source, copied, index));
    }
    const int32_t limit = part.getLimit();
    out.append(utf8Of(source, index, limit));
    copied = limit;
    if (type == UMSGPAT_PART_TYPE_MSG_START) {
      inMessage.push_back(true);
    } else if (type == UMSGPAT_PART_TYPE_ARG_START) {
      inMessage.push_back(false);
    } else if ((type == UMSGPAT_PART_TYPE_MSG_LIMIT || type == UMSGPAT_PART_TYPE_ARG_LIMIT) &&
               !inMessage.empty()) {
      inMessage.pop_back();
    }
    if (!inMessage.empty() && inMessage.back()) literalStart = copied;
  }
  if (literalStart >= 0) {
    appendLiteral(utf8Of(source, literalStart, source.length()), pseudo, out);
  } else {
    out.append(utf8Of(source, copied, source.length()));
  }
  return out;
}

void hostPseudoFrameBody(std::string& body, HostPseudoLocale pseudo) {
  if (pseudo != HostPseudoLocale::accented) return;
  std::size_t characters = 0;
  for (char c : body) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  const std::size_t wanted = (characters * 4 + 9) / 10;
  std::string padded = "[";
  padded.reserve(body.size() + wanted + 16);
  padded.append(body);
  std::size_t added = 0;
  for (std::size_t word = 0; added < wanted; ++word) {
    const std::string_view next = kPaddingWords[word % std::size(kPaddingWords)];
    padded.push_back(' ');
    padded.append(next);
    added += next.size() + 1;
  }
  padded.push_back(']');
  body = std::move(padded);
}
