// The floor of a cold start: a process that loads ICU and formats one
// number in the plain style (integer, half-even, no grouping), the least any
// fresh process of ours does before it can answer a request.
#include <cstdio>
#include <string>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

int main() {
  namespace number = icu::number;
  UErrorCode status = U_ZERO_ERROR;
  const number::LocalizedNumberFormatter formatter =
      number::NumberFormatter::with()
          .precision(number::Precision::integer())
          .roundingMode(UNUM_ROUND_HALFEVEN)
          .grouping(UNUM_GROUPING_OFF)
          .locale(icu::Locale("de", "DE"));
  std::string text;
  formatter.formatInt(12, status).toString(status).toUTF8String(text);
  if (U_FAILURE(status)) return 1;
  std::printf("%s\n", text.c_str());
  return 0;
}
