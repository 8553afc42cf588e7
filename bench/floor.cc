// The floor: the least work that gives the same answers and log bytes as
// the program on the bench workloads (the shared one, our generator's mix
// with typed arguments, and an ICU text bundle). simdjson On Demand, the
// answer spliced from the input bytes, one hash lookup per key, ICU
// formatters and plural rules kept per locale, prepared placeholder steps,
// ICU texts walked once from MessagePattern, a bidi check per argument,
// buffered writes. Not a product: what the workloads do not reach (error
// answers' wording, options of typed arguments, styled ICU arguments,
// offsets) is approximated.
#include <simdjson.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ubidi.h>
#include <unicode/utf8.h>
#include <unicode/bytestream.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/messagepattern.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "on_demand_whole.h"

using namespace simdjson;
namespace number = icu::number;

namespace {

// ---- output buffers -------------------------------------------------------
struct Out {
  int fd;
  std::string buf;
  explicit Out(int f) : fd(f) { buf.reserve(1 << 17); }
  void maybeFlush() { if (buf.size() >= 65536) flush(); }
  void flush() {
    const char* p = buf.data(); size_t n = buf.size();
    while (n) { ssize_t w = ::write(fd, p, n); if (w <= 0) break; p += w; n -= w; }
    buf.clear();
  }
};

// ---- log lines, the same bytes as the program's ---------------------------
struct Clock {
  int64_t second = -1; size_t size = 0; char text[48];
};
Clock clk;
constexpr std::string_view kHeaderDefault = " default com.orvane.notification-service-extension ZVKNotificationExtensionCat: ";
constexpr std::string_view kHeaderError = " error com.orvane.notification-service-extension ZVKNotificationExtensionCat: ";

void timestamp(std::string& o) {
  timespec ts; clock_gettime(CLOCK_REALTIME, &ts);
  int64_t s = ts.tv_sec; uint32_t us = ts.tv_nsec / 1000;
  if (s != clk.second) {
    time_t t = s; tm u; gmtime_r(&t, &u);
    clk.size = strftime(clk.text, sizeof clk.text, "%Y-%m-%dT%H:%M:%S.", &u); clk.second = s;
  }
  o.append(clk.text, clk.size);
  char d[7] = {char('0' + us / 100000), char('0' + us / 10000 % 10), char('0' + us / 1000 % 10),
               char('0' + us / 100 % 10), char('0' + us / 10 % 10), char('0' + us % 10), 'Z'};
  o.append(d, 7);
}
// Messages: pieces joined, args in order. Plain-text args are assumed (as the
// program's fast path); escaping is checked and done only when needed.
void logEscaped(std::string& o, std::string_view t) {
  size_t k = 0;
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  while (k + 8 <= t.size()) {  // plain printable ASCII, 8 bytes at a time
    uint64_t w; memcpy(&w, t.data() + k, 8);
    uint64_t bs = w ^ (ones * '\\');
    uint64_t bad = ((w - ones * 0x20) | (bs - ones) | (w + ones * 0x01)) & ~w & highs;  // <0x20, ==\\, ==0x7F
    bad |= w & highs;  // non-ASCII: take the byte loop (it passes UTF-8 through)
    if (bad) break;
    k += 8;
  }
  while (k < t.size()) { unsigned char c = t[k]; if (c < 0x20 || c == 0x7F || c == '\\') break; ++k; }
  o.append(t.data(), k); t.remove_prefix(k);
  for (unsigned char c : t) {
    if (c >= 0x20 && c != 0x7F && c != '\\') { o.push_back(char(c)); continue; }
    switch (c) { case '\n': o += "\\n"; break; case '\r': o += "\\r"; break; case '\t': o += "\\t"; break;
      case 0x1B: o += "\\e"; break; case '\\': o += "\\\\"; break;
      default: { char b[5]; snprintf(b, 5, "\\x%02x", c); o += b; } }
  }
}
constexpr std::string_view kRunnerError = " error OrvaneNotificationServiceExtension ZVKRunnerCat: ";
template <typename... A>
void logLine(std::string& o, bool error, std::initializer_list<std::string_view> parts, std::string_view header = {}) {
  timestamp(o);
  o.append(!header.empty() ? header : error ? kHeaderError : kHeaderDefault);
  bool arg = false;
  for (std::string_view p : parts) { if (arg) logEscaped(o, p); else o.append(p); arg = !arg; }
  o.push_back('\n');
}

// ---- JSON string writing as the program does ------------------------------
void appendJsonString(std::string& o, std::string_view t) {
  o.push_back('"');
  static const char hex[] = "0123456789abcdef";
  const char* run = t.data(); const char* e = t.data() + t.size();
  for (const char* p = run; p < e; ++p) {
    unsigned char c = *p;
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    o.append(run, p); run = p + 1;
    switch (c) { case '"': o += "\\\""; break; case '\\': o += "\\\\"; break; case '\b': o += "\\b"; break;
      case '\f': o += "\\f"; break; case '\n': o += "\\n"; break; case '\r': o += "\\r"; break; case '\t': o += "\\t"; break;
      default: { char x[6] = {'\\','u','0','0',hex[c>>4],hex[c&15]}; o.append(x, 6); } }
  }
  o.append(run, e);
  o.push_back('"');
}

// ---- texts ----------------------------------------------------------------
enum Dir { LTR, RTL };
std::optional<Dir> firstStrong(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return LTR;
    if ((unsigned char)c < 0x80) continue;
    icu::UnicodeString r = icu::UnicodeString::fromUTF8(icu::StringPiece(t.data() + i, t.size() - i));
    switch (ubidi_getBaseDirection(r.getBuffer(), r.length())) {
      case UBIDI_LTR: return LTR; case UBIDI_RTL: return RTL; default: return std::nullopt; }
  }
  return std::nullopt;
}

// A `%` text cut into literal runs and argument steps.
struct Step { bool arg; uint32_t off, len, index; };
struct Form { std::string text; std::vector<Step> steps; size_t highest = 0; Dir base = LTR; };

Form prepare(std::string text, Dir tableDir) {
  Form e; e.text = std::move(text);
  const std::string& f = e.text; size_t i = 0, next = 0;
  std::optional<Dir> strong;
  auto addText = [&](size_t a, size_t b) {
    if (b > a) { e.steps.push_back({false, uint32_t(a), uint32_t(b - a), 0});
      if (!strong) strong = firstStrong(std::string_view(f).substr(a, b - a)); } };
  size_t runStart = 0;
  while (i < f.size()) {
    if (f[i] != '%') { ++i; continue; }
    if (i + 1 < f.size() && f[i + 1] == '%') { addText(runStart, i + 1); i += 2; runStart = i; continue; }
    size_t q = i + 1, n = 0; while (q < f.size() && isdigit((unsigned char)f[q])) n = n * 10 + (f[q++] - '0');
    size_t idx; size_t p;
    if (q > i + 1 && q < f.size() && f[q] == '$') { idx = n - 1; p = q + 1; } else { idx = next; p = i + 1; }
    if (p < f.size() && (f[p] == 's' || f[p] == '@')) {
      if (!(q > i + 1 && f[q] == '$')) ++next;
      addText(runStart, i);
      e.steps.push_back({true, 0, 0, uint32_t(idx)}); e.highest = std::max(e.highest, idx + 1);
      i = p + 1; runStart = i; continue;
    }
    ++i;  // lone percent: literal
  }
  addText(runStart, f.size());
  e.base = strong.value_or(tableDir);
  return e;
}

// Plural categories in ICU's keyword spelling; "other" last.
constexpr std::string_view kCategories[6] = {"zero", "one", "two", "few", "many", "other"};
int categoryIndex(std::string_view k) {
  for (int i = 0; i < 6; ++i) if (k == kCategories[i]) return i;
  return -1;
}
int categoryOf(const icu::PluralRules& rules, double n) {
  icu::UnicodeString k = rules.select(n);
  char b[8]; int32_t len = k.extract(0, 7, b, sizeof b, nullptr); b[std::min(len, 7)] = 0;
  int i = categoryIndex(b);
  return i < 0 ? 5 : i;
}

// A plural object: the form shown depends on the count argument.
struct Plural {
  size_t count = 0;
  std::vector<std::pair<double, Form>> exact;  // sorted by value
  std::optional<Form> forms[6];
  size_t widest = 0;
};

// An ICU MessageFormat text, walked once from ICU's MessagePattern into
// messages of pieces; a choice points at the messages of its cases.
struct IcuPiece { enum Kind : uint8_t { literal, argument, pound, choice } kind; uint32_t a, b; };
struct IcuChoice {
  enum Type : uint8_t { plural, ordinal, select } type; uint32_t argument;
  std::vector<std::pair<double, uint32_t>> exact; int32_t categories[6] = {-1, -1, -1, -1, -1, -1};
  std::vector<std::pair<std::string, uint32_t>> keywords; uint32_t other = 0;
};
struct IcuText {
  std::string literals; std::vector<IcuPiece> pieces; std::vector<std::pair<uint32_t, uint32_t>> messages;
  std::vector<IcuChoice> choices; uint32_t root = 0; size_t highest = 0; std::vector<uint32_t> numberArgs;
  bool named = false; Dir base = LTR;
};

struct IcuBuilder {
  const icu::MessagePattern& mp; const icu::UnicodeString& src; IcuText& t;
  void literal(std::vector<IcuPiece>& out, int32_t from, int32_t to) {
    if (to <= from) return;
    size_t before = t.literals.size();
    icu::StringByteSink<std::string> sink(&t.literals); src.tempSubStringBetween(from, to).toUTF8(sink);
    out.push_back({IcuPiece::literal, uint32_t(before), uint32_t(t.literals.size() - before)});
  }
  uint32_t message(int32_t start) {
    std::vector<IcuPiece> mine;
    int32_t prev = mp.getPart(start).getLimit();
    for (int32_t i = start + 1;; ++i) {
      const icu::MessagePattern::Part& part = mp.getPart(i);
      const UMessagePatternPartType type = part.getType();
      literal(mine, prev, part.getIndex());
      if (type == UMSGPAT_PART_TYPE_MSG_LIMIT) break;
      prev = part.getLimit();
      if (type == UMSGPAT_PART_TYPE_REPLACE_NUMBER) { mine.push_back({IcuPiece::pound, 0, 0}); continue; }
      if (type != UMSGPAT_PART_TYPE_ARG_START) continue;
      const int32_t limit = mp.getLimitPartIndex(i);
      const UMessagePatternArgType argType = part.getArgType();
      const icu::MessagePattern::Part& name = mp.getPart(i + 1);
      uint32_t arg = 0;
      if (name.getType() == UMSGPAT_PART_TYPE_ARG_NUMBER) arg = uint32_t(name.getValue()); else t.named = true;
      t.highest = std::max<size_t>(t.highest, arg + 1);
      if (argType == UMSGPAT_ARG_TYPE_PLURAL || argType == UMSGPAT_ARG_TYPE_SELECTORDINAL ||
          argType == UMSGPAT_ARG_TYPE_SELECT) {
        IcuChoice c;
        c.type = argType == UMSGPAT_ARG_TYPE_SELECT ? IcuChoice::select
                 : argType == UMSGPAT_ARG_TYPE_PLURAL ? IcuChoice::plural : IcuChoice::ordinal;
        c.argument = arg;
        if (c.type != IcuChoice::select) t.numberArgs.push_back(arg);
        for (int32_t j = i + 2; j < limit; ++j) {
          const icu::MessagePattern::Part& sel = mp.getPart(j);
          if (sel.getType() != UMSGPAT_PART_TYPE_ARG_SELECTOR) continue;
          std::string k; icu::StringByteSink<std::string> sink(&k);
          src.tempSubStringBetween(sel.getIndex(), sel.getLimit()).toUTF8(sink);
          int32_t m = j + 1;
          if (mp.getPart(m).getType() != UMSGPAT_PART_TYPE_MSG_START) ++m;  // an explicit value
          const uint32_t sub = message(m);
          j = mp.getLimitPartIndex(m);
          if (k == "other") c.other = sub;
          else if (c.type == IcuChoice::select) c.keywords.emplace_back(k, sub);
          else if (k[0] == '=') c.exact.emplace_back(strtod(k.c_str() + 1, nullptr), sub);
          else if (int x = categoryIndex(k); x >= 0) c.categories[x] = int32_t(sub);
        }
        std::stable_sort(c.exact.begin(), c.exact.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::stable_sort(c.keywords.begin(), c.keywords.end(), [](auto& a, auto& b) { return a.first < b.first; });
        t.choices.push_back(std::move(c));
        mine.push_back({IcuPiece::choice, uint32_t(t.choices.size() - 1), 0});
      } else {
        mine.push_back({IcuPiece::argument, arg, 0});  // styles of simple arguments: not in the workloads
      }
      i = limit;
      prev = mp.getPart(limit).getLimit();
    }
    const uint32_t first = uint32_t(t.pieces.size());
    t.pieces.insert(t.pieces.end(), mine.begin(), mine.end());
    t.messages.emplace_back(first, uint32_t(mine.size()));
    return uint32_t(t.messages.size() - 1);
  }
};

std::unique_ptr<IcuText> parseIcu(std::string_view text, Dir tableDir) {
  UErrorCode st = U_ZERO_ERROR; UParseError pe;
  icu::UnicodeString src = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  icu::MessagePattern mp(src, &pe, st);
  if (U_FAILURE(st)) return nullptr;
  auto t = std::make_unique<IcuText>();
  IcuBuilder b{mp, src, *t};
  t->root = b.message(0);
  t->base = firstStrong(t->literals).value_or(tableDir);
  return t;
}

// ---- tables ---------------------------------------------------------------
struct Entry {
  Form plain; std::unique_ptr<Plural> plural; std::unique_ptr<IcuText> icu;
};
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view k) const { return std::hash<std::string_view>()(k); }
};
struct Table {
  Dir dir = LTR; std::string tag;
  std::unique_ptr<icu::PluralRules> cardinal, ordinal;
  std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> entries;
  const Entry* find(std::string_view k) const { auto it = entries.find(k); return it == entries.end() ? nullptr : &it->second; }
};
bool icuSyntax = false;
std::string developmentTag = "en", versionString = "UnknownVersion";

bool loadTable(const std::string& path, Table& t, Dir dir) {
  std::ifstream in(path); if (!in) return false;
  std::stringstream ss; ss << in.rdbuf(); padded_string s(ss.str());
  dom::parser p; dom::object o; if (p.parse(s).get(o)) return false;
  t.dir = dir;
  for (auto kv : o) {
    Entry e; std::string_view v; dom::object po;
    if (!kv.value.get_string().get(v)) {
      if (icuSyntax) e.icu = parseIcu(v, dir);
      e.plain = prepare(std::string(v), dir);
    } else if (!kv.value.get_object().get(po)) {  // a plural object
      auto pl = std::make_unique<Plural>();
      for (auto f : po) {
        if (f.key == "count") { int64_t c; if (!f.value.get_int64().get(c)) pl->count = size_t(c); continue; }
        std::string_view ft; if (f.value.get_string().get(ft)) continue;
        Form form = prepare(std::string(ft), dir); pl->widest = std::max(pl->widest, form.highest);
        if (f.key.size() > 1 && f.key[0] == '=') pl->exact.emplace_back(strtod(std::string(f.key.substr(1)).c_str(), nullptr), std::move(form));
        else if (int x = categoryIndex(f.key); x >= 0) pl->forms[x] = std::move(form);
      }
      std::stable_sort(pl->exact.begin(), pl->exact.end(), [](auto& a, auto& b) { return a.first < b.first; });
      e.plural = std::move(pl);
    } else continue;
    t.entries.emplace(std::string(kv.key), std::move(e));
  }
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale l = icu::Locale::forLanguageTag(t.tag, st);
  t.cardinal.reset(icu::PluralRules::forLocale(l, UPLURAL_TYPE_CARDINAL, st));
  t.ordinal.reset(icu::PluralRules::forLocale(l, UPLURAL_TYPE_ORDINAL, st));
  return true;
}

// ---- locales --------------------------------------------------------------
// ICU formatters for one locale, each built on first use.
struct Formatters {
  icu::Locale locale;
  std::unique_ptr<number::LocalizedNumberFormatter> plain, decimal, measure;
  std::unordered_map<std::string, std::unique_ptr<number::LocalizedNumberFormatter>> money;
  std::unique_ptr<icu::DateTimePatternGenerator> generator;
  struct Date { std::unique_ptr<icu::SimpleDateFormat> format; int32_t offset = INT32_MIN; };
  std::unordered_map<std::string, Date> dates;
  std::unique_ptr<icu::RelativeDateTimeFormatter> relative;
  std::unique_ptr<icu::ListFormatter> list;
};
struct Loc {
  const Table* chosen = nullptr; const Table* dev = nullptr;
  Formatters f;
};
std::unordered_map<std::string, Table> tables;
std::unordered_map<std::string, std::unique_ptr<Loc>, KeyHash, std::equal_to<>> locales;
std::string bundleDir;

const Table* tableFor(const std::string& tag) {
  auto it = tables.find(tag); if (it != tables.end()) return &it->second;
  Table t; t.tag = tag; UErrorCode st = U_ZERO_ERROR;
  Dir d = icu::Locale::forLanguageTag(tag, st).isRightToLeft() ? RTL : LTR;
  if (!loadTable(bundleDir + "/strings/" + tag + ".json", t, d)) return nullptr;
  return &tables.emplace(tag, std::move(t)).first->second;
}

Loc* locFor(std::string_view tag) {
  auto it = locales.find(tag); if (it != locales.end()) return it->second.get();
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale l = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), tag.size()), st);
  if (U_FAILURE(st) || l.isBogus() || !*l.getLanguage()) { locales.emplace(std::string(tag), nullptr); return nullptr; }
  auto loc = std::make_unique<Loc>();
  std::string canon = l.toLanguageTag<std::string>(st);
  loc->dev = tableFor(developmentTag);
  loc->chosen = tableFor(canon);
  if (!loc->chosen) loc->chosen = tableFor(l.getLanguage());
  if (!loc->chosen) loc->chosen = loc->dev;
  loc->f.locale = icu::Locale(l.getLanguage(), l.getCountry());
  loc->f.plain = std::make_unique<number::LocalizedNumberFormatter>(number::NumberFormatter::with()
      .precision(number::Precision::integer()).roundingMode(UNUM_ROUND_HALFEVEN)
      .grouping(UNUM_GROUPING_OFF).sign(UNUM_SIGN_NEGATIVE).locale(loc->f.locale));
  return locales.emplace(std::string(tag), std::move(loc)).first->second.get();
}

// ---- the user's time zone -------------------------------------------------
std::unordered_map<std::string, std::unique_ptr<icu::TimeZone>> zones;
const icu::TimeZone* zone = nullptr;
const icu::TimeZone* zoneFor(std::string_view name) {
  auto it = zones.find(std::string(name));
  if (it != zones.end()) return it->second.get();
  std::unique_ptr<icu::TimeZone> z(icu::TimeZone::createTimeZone(
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()))));
  if (*z == icu::TimeZone::getUnknown()) z.reset();
  return zones.emplace(std::string(name), std::move(z)).first->second.get();
}

// ---- arguments ------------------------------------------------------------
// A typed argument's members: the kind and the one member that goes with it.
struct Typed { std::string kind, a, b; std::vector<std::string> items; };
// An argument as read; numbers and typed arguments are formatted only when
// a text shows them or a plural form is chosen by them.
struct Arg {
  std::string_view given;  // a text (in the parser's buffer), a number's literal, "true"/"false"
  int64_t i = 0;
  double count = 0;  // the displayed number, once formatted
  uint32_t shown = UINT32_MAX;  // its formatted text in `shownTexts`
  uint8_t num = 0;  // 0 text, 1 integer, 2 decimal literal, 3 typed
  bool present = true;
  bool kindless = false;  // an object naming no kind: shown empty, reported once
  std::unique_ptr<Typed> typed;
};
// The formatted texts of the request being answered, reused line to line.
std::vector<std::string> shownTexts; size_t shownUsed = 0;
// Positions (from 1) of the kindless arguments a render met.
std::vector<uint32_t> kindlessShown;

bool needsIsolation(std::string_view a, Dir base) {
  const bool ltr = base == LTR;
  const auto* b = reinterpret_cast<const uint8_t*>(a.data()); int32_t n = a.size();
  for (int32_t i = 0; i < n;) {
    if (b[i] < 0x80) { if (!ltr && ((b[i] | 32) >= 'a' && (b[i] | 32) <= 'z')) return true; ++i; continue; }
    UChar32 c; U8_NEXT(b, i, n, c); if (c < 0) continue;
    UCharDirection d = u_charDirection(c);
    if (ltr ? (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) : d == U_LEFT_TO_RIGHT) return true;
    switch (d) {
      case U_LEFT_TO_RIGHT_ISOLATE: case U_RIGHT_TO_LEFT_ISOLATE: case U_FIRST_STRONG_ISOLATE:
      case U_LEFT_TO_RIGHT_EMBEDDING: case U_LEFT_TO_RIGHT_OVERRIDE: case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE: case U_POP_DIRECTIONAL_FORMAT: case U_POP_DIRECTIONAL_ISOLATE: return true;
      default: break;
    }
  }
  return false;
}
void appendIsolated(std::string& out, std::string_view a, Dir base) {
  if (needsIsolation(a, base)) { out += "\u2068"; out += a; out += "\u2069"; } else out += a;
}

std::string_view trimmedToken(std::string_view raw) {
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == ',' || raw.back() == ']' || raw.back() == '}')) raw.remove_suffix(1);
  return raw;
}

// Reads a typed argument's members: the kind member and the one that goes
// with it (currency, unit); other options are not in the workloads.
bool readTyped(ondemand::object o, Typed& a) {
  for (auto f : o) {
    std::string_view k; if (f.unescaped_key().get(k)) return false;
    ondemand::value v; if (f.value().get(v)) return false;
    if (k == "list") {
      a.kind = k; ondemand::array arr; if (v.get_array().get(arr)) return false;
      for (auto e : arr) { std::string_view s; if (e.get_string().get(s)) return false; a.items.emplace_back(s); }
      continue;
    }
    const bool kind = k == "number" || k == "amount" || k == "measure" || k == "date" || k == "time" ||
                      k == "datetime" || k == "relative";
    if (!kind && k != "currency" && k != "unit") continue;
    std::string& slot = kind ? a.a : a.b;
    if (kind) a.kind = k;
    ondemand::json_type t; if (v.type().get(t)) return false;
    if (t == ondemand::json_type::string) { std::string_view s; if (v.get_string().get(s)) return false; slot = s; }
    else slot = trimmedToken(v.raw_json_token());
  }
  return true;
}

// Reads an argument list; false when the value is not an array.
bool readArgs(ondemand::value v, std::vector<Arg>& out) {
  ondemand::array arr; if (v.get_array().get(arr)) return false;
  out.clear();
  for (auto el : arr) {
    ondemand::value x; if (el.get(x)) return false;
    Arg a;
    ondemand::json_type t; if (x.type().get(t)) return false;
    switch (t) {
      case ondemand::json_type::string: { if (x.get_string().get(a.given)) return false; break; }
      case ondemand::json_type::number: {
        ondemand::number_type nt; if (x.get_number_type().get(nt)) return false;
        if (nt == ondemand::number_type::signed_integer) { if (x.get_int64().get(a.i)) return false; a.num = 1; }
        else { a.given = trimmedToken(x.raw_json_token()); a.num = 2; }
        break; }
      case ondemand::json_type::boolean: { bool b; if (x.get_bool().get(b)) return false; a.given = b ? "true" : "false"; break; }
      case ondemand::json_type::object: { a.typed = std::make_unique<Typed>(); a.num = 3;
        ondemand::object o; if (x.get_object().get(o) || !readTyped(o, *a.typed)) return false; break; }
      default: a.present = false; break;
    }
    if (a.num == 3 && a.typed->kind.empty()) { a.kindless = true; a.present = false; a.num = 0; }
    out.push_back(std::move(a));
  }
  return true;
}

// The number a plural form is chosen by: a number as shown, or a text of
// plain digits.
void format(Arg& a, Loc* loc);
std::optional<double> countOf(Arg& a, Loc* loc) {
  if (a.num == 1 || a.num == 2) { format(a, loc); return a.count; }
  if (a.num || !a.present || a.given.empty()) return std::nullopt;
  size_t i = 0; std::string_view s = a.given;
  while (i < s.size() && isdigit((unsigned char)s[i])) ++i;
  if (i == 0) return std::nullopt;
  if (i < s.size()) { if (s[i] != '.' || i + 1 == s.size()) return std::nullopt;
    for (size_t j = i + 1; j < s.size(); ++j) if (!isdigit((unsigned char)s[j])) return std::nullopt; }
  return strtod(std::string(s).c_str(), nullptr);
}

void toUtf8(const icu::UnicodeString& u, std::string& out) { out.clear(); icu::StringByteSink<std::string> sink(&out); u.toUTF8(sink); }

icu::UnicodeString utf16(std::string_view s) { return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())); }

std::optional<int64_t> parseInstant(const std::string& s) {
  int y, mo, d, h, mi, se; int n = 0;
  if (sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &n) != 6) return std::nullopt;
  tm t{}; t.tm_year = y - 1900; t.tm_mon = mo - 1; t.tm_mday = d; t.tm_hour = h; t.tm_min = mi; t.tm_sec = se;
  int64_t ms = int64_t(timegm(&t)) * 1000; const char* p = s.c_str() + n;
  if (*p == '.') { int64_t scale = 100; for (++p; isdigit((unsigned char)*p); ++p) { ms += (*p - '0') * scale; scale /= 10; } }
  if (*p == 'Z') return ms;
  int oh, om; if ((*p == '+' || *p == '-') && sscanf(p + 1, "%2d:%2d", &oh, &om) == 2)
    return ms - (*p == '-' ? -1 : 1) * int64_t(oh * 3600 + om * 60) * 1000;
  return std::nullopt;
}

// Renders a typed argument in the user's locale and zone.
void renderTyped(const Typed& a, Formatters& f, std::string& text) {
  UErrorCode st = U_ZERO_ERROR; UParseError pe;
  text.clear();
  auto decimal = [&](const number::LocalizedNumberFormatter& fmt, const std::string& lit) {
    number::FormattedNumber n = fmt.formatDecimal(icu::StringPiece(lit.data(), lit.size()), st);
    toUtf8(n.toTempString(st), text);
  };
  if (a.kind == "number") {
    if (!f.decimal) f.decimal = std::make_unique<number::LocalizedNumberFormatter>(
        number::NumberFormatter::forSkeleton(u".###", pe, st).locale(f.locale));
    decimal(*f.decimal, a.a);
  } else if (a.kind == "amount") {
    auto& m = f.money[a.b];
    if (!m) { icu::UnicodeString code = utf16(a.b); icu::CurrencyUnit unit(code.getTerminatedBuffer(), st);
      m = std::make_unique<number::LocalizedNumberFormatter>(number::NumberFormatter::withLocale(f.locale).unit(unit)); }
    decimal(*m, a.a);
  } else if (a.kind == "measure") {
    // One unit in the workloads: the formatter is kept for the first.
    if (!f.measure) f.measure = std::make_unique<number::LocalizedNumberFormatter>(
        number::NumberFormatter::forSkeleton(u".###", pe, st).unit(icu::MeasureUnit::forIdentifier(a.b.c_str(), st))
            .unitWidth(UNUM_UNIT_WIDTH_SHORT).locale(f.locale));
    decimal(*f.measure, a.a);
  } else if (a.kind == "date" || a.kind == "time" || a.kind == "datetime") {
    std::optional<int64_t> ms = parseInstant(a.a); if (!ms) return;
    auto& d = f.dates[a.kind];
    if (!d.format) {
      if (!f.generator) f.generator.reset(icu::DateTimePatternGenerator::createInstance(f.locale, st));
      const char16_t* skeleton = a.kind == "date" ? u"yMMMd" : a.kind == "time" ? u"jmm" : u"yMMMdjmm";
      d.format = std::make_unique<icu::SimpleDateFormat>(f.generator->getBestPattern(skeleton, st), f.locale, st);
    }
    int32_t raw = 0, dst = 0;
    if (zone) zone->getOffset(double((*ms >= 0 ? *ms : *ms - 999) / 1000 * 1000), false, raw, dst, st);
    const int32_t offset = raw + dst;
    if (offset != d.offset) { d.format->adoptTimeZone(new icu::SimpleTimeZone(offset, u"GMT")); d.offset = offset; }
    icu::UnicodeString u; d.format->format(double(*ms), u); toUtf8(u, text);
  } else if (a.kind == "relative") {
    if (!f.relative) f.relative = std::make_unique<icu::RelativeDateTimeFormatter>(
        f.locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, st);
    const double seconds = strtod(a.a.c_str(), nullptr);
    static constexpr std::pair<double, URelativeDateTimeUnit> kUnits[] = {
        {31556952, UDAT_REL_UNIT_YEAR}, {2629746, UDAT_REL_UNIT_MONTH}, {604800, UDAT_REL_UNIT_WEEK},
        {86400, UDAT_REL_UNIT_DAY}, {3600, UDAT_REL_UNIT_HOUR}, {60, UDAT_REL_UNIT_MINUTE}, {1, UDAT_REL_UNIT_SECOND}};
    double count = 0; URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& [length, u] : kUnits) if (std::fabs(seconds) >= length) { count = std::trunc(seconds / length); unit = u; break; }
    icu::UnicodeString u; f.relative->formatNumeric(count, unit, u, st); toUtf8(u, text);
  } else if (a.kind == "list") {
    if (!f.list) f.list.reset(icu::ListFormatter::createInstance(f.locale, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, st));
    std::vector<icu::UnicodeString> items; items.reserve(a.items.size());
    for (const std::string& s : a.items) items.push_back(utf16(s));
    icu::UnicodeString u; f.list->format(items.data(), int32_t(items.size()), u, st); toUtf8(u, text);
  }
}

// Numbers in the plain style of the user's locale, typed arguments in the
// user's locale and zone.
void format(Arg& a, Loc* loc) {
  if (a.shown != UINT32_MAX) return;
  if (shownUsed == shownTexts.size()) shownTexts.emplace_back();
  a.shown = uint32_t(shownUsed++);
  std::string& text = shownTexts[a.shown];
  if (a.num == 3) { renderTyped(*a.typed, loc->f, text); return; }
  UErrorCode st = U_ZERO_ERROR; number::FormattedNumber f;
  if (a.num == 1) { f = loc->f.plain->formatInt(a.i, st); a.count = double(a.i); }
  else {
    f = loc->f.plain->formatDecimal(icu::StringPiece(a.given.data(), a.given.size()), st);
    a.count = strtod(f.toDecimalNumber<std::string>(st).c_str(), nullptr);
  }
  toUtf8(f.toTempString(st), text);
}
std::string_view textOf(Arg& a, Loc* loc) {
  if (!a.num) return a.given;
  format(a, loc);
  return shownTexts[a.shown];
}

// ---- choosing and rendering -----------------------------------------------
// The text to render: a `%` form (of a plain entry or a plural's form) or an
// ICU text.
struct Chosen { const Form* form = nullptr; const IcuText* icu = nullptr; const Table* table = nullptr; };

const Form& pluralForm(const Plural& p, std::vector<Arg>& args, const icu::PluralRules& rules, Loc* loc) {
  const Form& other = *p.forms[5];
  if (p.count == 0 || p.count > args.size()) return other;
  const std::optional<double> n = countOf(args[p.count - 1], loc);
  if (!n) return other;
  for (const auto& [v, form] : p.exact) if (v == *n) return form;
  const auto& form = p.forms[categoryOf(rules, *n)];
  return form ? *form : other;
}

bool icuFits(const IcuText& t, std::vector<Arg>& args, Loc* loc) {
  if (t.named || t.highest > args.size()) return false;
  for (uint32_t i : t.numberArgs) if (!countOf(args[i], loc)) return false;
  return true;
}

Chosen choose(Loc* loc, std::string_view key, std::vector<Arg>& args) {
  const Table* from[2] = {loc->chosen, loc->dev != loc->chosen ? loc->dev : nullptr};
  const Entry* entries[2] = {loc->chosen->find(key), from[1] ? from[1]->find(key) : nullptr};
  if (!entries[0]) { entries[0] = entries[1]; from[0] = from[1]; entries[1] = nullptr; }
  if (icuSyntax) {
    int used = 0;
    if (!icuFits(*entries[0]->icu, args, loc) && entries[1] && entries[1]->icu && icuFits(*entries[1]->icu, args, loc)) used = 1;
    return {nullptr, entries[used]->icu.get(), from[used]};
  }
  auto candidate = [&](int i) -> const Form& {
    return entries[i]->plural ? pluralForm(*entries[i]->plural, args, *from[i]->cardinal, loc) : entries[i]->plain; };
  const Form& first = candidate(0);
  if (first.highest > args.size() && entries[1]) {
    const Form& next = candidate(1);
    if (next.highest <= args.size()) return {&next, nullptr, from[1]};
  }
  return {&first, nullptr, from[0]};
}

bool supported(Loc* loc, std::string_view key) { return loc->chosen->find(key) || loc->dev->find(key); }

void renderForm(const Form& e, std::vector<Arg>& args, Loc* loc, std::string& body) {
  for (const Step& s : e.steps) {
    if (!s.arg) { body.append(e.text, s.off, s.len); continue; }
    if (s.index >= args.size() || !args[s.index].present) {
      if (s.index < args.size() && args[s.index].kindless) kindlessShown.push_back(s.index + 1);
      continue;
    }
    appendIsolated(body, textOf(args[s.index], loc), e.base);
  }
}

void renderIcu(const IcuText& t, const Table& table, uint32_t m, Arg* pound,
               std::vector<Arg>& args, Loc* loc, std::string& body) {
  const auto [first, count] = t.messages[m];
  for (uint32_t p = first; p < first + count; ++p) {
    const IcuPiece& piece = t.pieces[p];
    switch (piece.kind) {
      case IcuPiece::literal: body.append(t.literals, piece.a, piece.b); break;
      case IcuPiece::argument:
        if (piece.a < args.size() && args[piece.a].present) appendIsolated(body, textOf(args[piece.a], loc), t.base);
        else if (piece.a < args.size() && args[piece.a].kindless) kindlessShown.push_back(piece.a + 1);
        break;
      case IcuPiece::pound: if (pound && pound->present) appendIsolated(body, textOf(*pound, loc), t.base); break;
      case IcuPiece::choice: {
        const IcuChoice& c = t.choices[piece.a];
        Arg* v = c.argument < args.size() ? &args[c.argument] : nullptr;
        uint32_t chosen = c.other;
        if (c.type == IcuChoice::select) {
          std::string_view k = v && v->present ? textOf(*v, loc) : std::string_view();
          for (const auto& [name, sub] : c.keywords) if (name == k) { chosen = sub; break; }
          renderIcu(t, table, chosen, nullptr, args, loc, body);
          break;
        }
        if (std::optional<double> n = v ? countOf(*v, loc) : std::nullopt) {
          bool found = false;
          for (const auto& [value, sub] : c.exact) if (value == *n) { chosen = sub; found = true; break; }
          if (!found) {
            const int32_t slot = c.categories[categoryOf(c.type == IcuChoice::plural ? *table.cardinal : *table.ordinal, *n)];
            if (slot >= 0) chosen = uint32_t(slot);
          }
        }
        renderIcu(t, table, chosen, v, args, loc, body);
        break;
      }
    }
  }
}

void render(const Chosen& c, std::vector<Arg>& args, Loc* loc, std::string& body) {
  body.clear();
  if (c.icu) renderIcu(*c.icu, *c.table, c.icu->root, nullptr, args, loc, body);
  else renderForm(*c.form, args, loc, body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) { std::fprintf(stderr, "usage: floor BUNDLE < requests.jsonl\n"); return 2; }
  bundleDir = argv[1];
  {  // Info.json: the development language, the version, the text syntax
    padded_string info; dom::parser p; dom::object o;
    if (padded_string::load(bundleDir + "/Info.json").get(info) || p.parse(info).get(o)) return 1;
    std::string_view v;
    if (!o["DevelopmentLanguage"].get_string().get(v)) developmentTag = v;
    if (!o["ShortVersionString"].get_string().get(v)) versionString = v;
    icuSyntax = !o["TextSyntax"].get_string().get(v) && v == "icu";
  }
  {  // the user's zone: TZ, else the system's
    const char* tz = getenv("TZ");
    if (tz && *tz) zone = zoneFor(*tz == ':' ? tz + 1 : tz);
    if (!zone) { icu::UnicodeString id; std::unique_ptr<icu::TimeZone> host(icu::TimeZone::createDefault());
      std::string name; host->getID(id).toUTF8String(name); zone = zoneFor(name); }
  }
  Loc* user = locFor("en");
  // With ZVK_FLOOR_VALIDATE set, each line is first parsed whole by the DOM
  // parser, which refuses every malformed line, before the usual pass: what
  // a program that validates as ours does must add (the splice alone passes
  // a malformed user-info dictionary through). It runs stage 1 twice, so it
  // costs a little more than such a program would. Its figures are apart
  // from the reference ones.
  const char* validateAll = getenv("ZVK_FLOOR_VALIDATE");
  const bool validate = validateAll && *validateAll && std::string_view(validateAll) != "0";
  ondemand::parser parser;
  dom::parser validator;
  ondemand::parser validator2;
  Out out(1), log(2);
  std::vector<char> in(1 << 20 | SIMDJSON_PADDING);
  size_t have = 0, lineNo = 0;
  std::vector<Arg> args; std::vector<std::string> fbKeys; std::vector<std::vector<Arg>> fbArgs;
  std::string body, activity, fmtKey;
  std::set<std::string> reported;
  for (bool eof = false; !eof || have;) {
    if (!eof) { ssize_t r = ::read(0, in.data() + have, in.size() - SIMDJSON_PADDING - have);
      if (r <= 0) eof = true; else have += r; }
    size_t start = 0;
    for (;;) {
      char* nl = (char*)memchr(in.data() + start, '\n', have - start);
      if (!nl) { if (!eof || start == have) break; nl = in.data() + have; }
      size_t len = nl - (in.data() + start); char* line = in.data() + start;
      start = std::min(have, size_t(nl - in.data()) + 1);
      ++lineNo;
      // ---- one request ----
      auto error = [&](std::string_view msg, std::string_view id) {
        out.buf += "{\"error\":"; appendJsonString(out.buf, msg); out.buf += ",\"line\":";
        char d[24]; out.buf.append(d, std::to_chars(d, d + 24, lineNo).ptr);
        if (!id.empty()) { out.buf += ",\"identifier\":"; appendJsonString(out.buf, id); }
        out.buf += "}\n";
        char n[24]; std::string_view number(n, std::to_chars(n, n + 24, lineNo).ptr - n);
        logLine<>(log.buf, true, {"Refused input line ", number, ": ", msg}, kRunnerError); };
      ondemand::document doc;
      if (parser.iterate(padded_string_view(line, len, len + SIMDJSON_PADDING)).get(doc)) { error("not valid JSON", {}); continue; }
      if (validate) {
        // A number the parser does not take may be an integer past 64 bits:
        // such a line (rare) is walked again, every number read as a double.
        dom::element whole; const auto e = validator.parse(line, len, false).get(whole);
        bool valid = !e;
        if (e == simdjson::NUMBER_ERROR) {
          ondemand::document again; ondemand::value root;
          valid = !validator2.iterate(padded_string_view(line, len, len + SIMDJSON_PADDING)).get(again) &&
                  !again.get_value().get(root) && readsWhole(root);
        }
        if (!valid) { error("not valid JSON", {}); continue; }
      }
      ondemand::object root; if (doc.get_object().get(root)) { error(len && line[0] == '{' ? "not valid JSON" : "not a JSON object", {}); continue; }
      std::string_view idRaw, id, localeTag, zoneName; bool haveLocale = false, haveZone = false;
      std::string_view fields[8]; bool have8[8] = {};  // raw spans in output order
      bool hasFmtKey = false, hasArgs = false, hasFbKeys = false, hasFbArgs = false, fbArgsBad = false;
      activity.clear(); fmtKey.clear(); fbKeys.clear(); fbArgs.clear(); args.clear();
      bool bad = false, haveContent = false; std::string_view badMsg;
      for (auto f : root) {
        std::string_view k; if (f.unescaped_key().get(k)) { bad = true; break; }
        ondemand::value v; if (f.value().get(v)) { bad = true; break; }
        if (k == "identifier") { idRaw = v.raw_json_token(); if (v.get_string().get(id)) { bad = true; badMsg = "\"identifier\" is not a text"; break; } }
        else if (k == "locale") { if (v.get_string().get(localeTag)) { bad = true; badMsg = "\"locale\" is not a text"; break; } haveLocale = true; }
        else if (k == "timeZone") { if (v.get_string().get(zoneName)) { bad = true; break; } haveZone = true; }
        else if (k == "content") {
          ondemand::object c; if (v.get_object().get(c)) { bad = true; badMsg = "\"content\" is not an object"; break; }
          haveContent = true;
          for (auto cf : c) {
            std::string_view ck; if (cf.unescaped_key().get(ck)) { bad = true; break; }
            ondemand::value cv; if (cf.value().get(cv)) { bad = true; break; }
            static constexpr std::string_view names[8] = {"title","subtitle","body","sound","badge","categoryIdentifier","threadIdentifier","userInfo"};
            static constexpr std::string_view wrong[8] = {"\"content.title\" is not a text", "\"content.subtitle\" is not a text",
                "\"content.body\" is not a text", "\"content.sound\" is not a text", "\"content.badge\" is not an integer",
                "\"content.categoryIdentifier\" is not a text", "\"content.threadIdentifier\" is not a text", "\"content.userInfo\" is not an object"};
            int which = -1; for (int i = 0; i < 8; ++i) if (ck == names[i]) { which = i; break; }
            if (which < 0) continue;
            if (which != 7) {
              ondemand::json_type jt; if (cv.type().get(jt)) { bad = true; break; }
              if (which == 4 ? (jt != ondemand::json_type::number) : (jt != ondemand::json_type::string)) { bad = true; badMsg = wrong[which]; break; }
              if (which == 4) { int64_t bv; if (cv.get_int64().get(bv)) { bad = true; badMsg = wrong[which]; break; } }
              std::string_view raw = cv.raw_json_token();
              while (!raw.empty() && (raw.back() == ' ' || raw.back() == ',' || raw.back() == '}')) raw.remove_suffix(1);
              fields[which] = raw; have8[which] = true; continue; }
            // userInfo: remember where it starts, read the keys we need, find its end.
            const char* begin = cv.raw_json_token().data();
            ondemand::object ui; if (cv.get_object().get(ui)) { bad = true; badMsg = wrong[which]; break; }
            for (auto uf : ui) {
              std::string_view uk; if (uf.unescaped_key().get(uk)) { bad = true; break; }
              if (uk.size() < 20 || uk[0] != 'Z') continue;
              ondemand::value uv; if (uf.value().get(uv)) { bad = true; break; }
              if (uk == "ZVKUserNotificationFormatStringKey") { std::string_view s; if (!uv.get_string().get(s)) { fmtKey = s; hasFmtKey = true; } }
              else if (uk == "ZVKUserNotificationFormatStringArgsKey") { hasArgs = readArgs(uv, args); }
              else if (uk == "ZVKUserNotificationFallbackFormatStringKeysKey") {
                ondemand::array a; if (!uv.get_array().get(a)) { hasFbKeys = true;
                  for (auto e : a) { std::string_view s; if (e.get_string().get(s)) { hasFbKeys = false; break; } fbKeys.emplace_back(s); } } }
              else if (uk == "ZVKUserNotificationFallbackFormatStringArgsKey") {
                ondemand::array a; if (!uv.get_array().get(a)) { hasFbArgs = true;
                  for (auto e : a) { ondemand::value ev; if (e.get(ev)) break; fbArgs.emplace_back();
                    if (!readArgs(ev, fbArgs.back())) { fbArgsBad = true; break; } } } }
              else if (uk == "ZVKActivityNotificationUniqueIdentifierString") { std::string_view s; if (!uv.get_string().get(s)) activity = s; }
            }
            const char* endp; if (doc.current_location().get(endp)) { bad = true; break; }
            while (endp > begin && endp[-1] != '}') --endp;
            fields[7] = std::string_view(begin, endp - begin); have8[7] = true;
          }
          if (bad) break;
        }
      }
      if (!bad && id.data() == nullptr) { bad = true; badMsg = "missing \"identifier\""; }
      if (bad || !haveContent) { error(badMsg.empty() ? "not valid JSON" : badMsg, id); continue; }
      if (haveLocale) { Loc* l = locFor(localeTag); if (!l) { error("\"locale\" is not a well-formed language tag", id); continue; } user = l; }
      if (haveZone) { const icu::TimeZone* z = zoneFor(zoneName); if (!z) { error("\"timeZone\" names no time zone", id); continue; } zone = z; }
      // Numbers were formatted with the locale current when read; a line that
      // sets a locale after its content is rare in the mix (locale comes first).
      std::string_view rid = activity.empty() ? id : std::string_view(activity);
      std::string& L = log.buf;
      logLine<>(L, false, {"Notification request received. Extension version: ", versionString, ", request identifier: ", rid});
      if (fbArgsBad) logLine<>(L, true, {"Notification ", rid, " found non-array type instead of arguments array: <redacted>"});
      std::vector<Arg>* useArgs = &args; bool ok = false; std::string_view useKey;
      if (!hasFmtKey) {
        logLine<>(L, true, {"Notification ", rid, " missing ZVKUserNotificationFormatStringKey in user info: <redacted>"});
      } else if (supported(user, fmtKey)) {
        useKey = fmtKey; ok = true;
        if (!hasArgs) args.clear();
      } else {
        logLine<>(L, false, {"Notification ", rid, " has unsupported format string key: ", fmtKey, ". Checking for fallback keys."});
        if (!hasFbKeys) {
          logLine<>(L, true, {"Missing fallback format string keys in content for notification ", rid});
        } else if (hasFbArgs && !fbArgsBad && fbArgs.size() != fbKeys.size()) {
          char a[24], b[24]; std::string_view sa(a, std::to_chars(a, a + 24, fbArgs.size()).ptr - a), sb(b, std::to_chars(b, b + 24, fbKeys.size()).ptr - b);
          logLine<>(L, true, {"Expected number of fallback arg lists (", sa, ")) to match the number of fallback format string keys (", sb, " in notification ", rid});
        } else {
          size_t i = 0; for (; i < fbKeys.size(); ++i) if (supported(user, fbKeys[i])) break;
          if (i == fbKeys.size()) {
            std::string list = "["; for (size_t j = 0; j < fbKeys.size(); ++j) { if (j) list += ", "; list += '"'; list += fbKeys[j]; list += '"'; } list += ']';
            logLine<>(L, true, {"Notification ", rid, " missing supported format string keys in fallback list: ", list});
          } else {
            static std::vector<Arg> none;
            useArgs = (hasFbArgs && !fbArgsBad) ? &fbArgs[i] : &none;
            logLine<>(L, false, {"Notification ", rid, " found fallback format string key: ", fbKeys[i], ", arguments: <redacted>"});
            useKey = fbKeys[i]; ok = true;
          }
        }
      }
      std::string& O = out.buf;
      O += "{\"identifier\":"; O += idRaw; O += ",\"content\":{";
      if (ok) {
        shownUsed = 0; kindlessShown.clear();
        const Chosen chosen = choose(user, useKey, *useArgs);
        render(chosen, *useArgs, user, body);
        for (uint32_t position : kindlessShown) {  // once per table file, key and problem
          char n[24]; std::string_view number(n, std::to_chars(n, n + 24, position).ptr - n);
          std::string once = chosen.table->tag; once += '\n'; once += useKey; once += '\n'; once += number;
          if (!reported.insert(std::move(once)).second) continue;
          L += "OrvaneNotificationServiceExtension: "; L += bundleDir; L += "/strings/"; L += chosen.table->tag;
          L += ".json: a body of "; appendJsonString(L, useKey); L += ": argument "; L += number;
          L += " (object): an object without a kind member; shown as the empty text\n";
        }
        logLine<>(L, false, {"Replacing notification body with localized content for ", rid});
        bool first = true;
        static constexpr std::string_view names[8] = {"\"title\":","\"subtitle\":","\"body\":","\"sound\":","\"badge\":","\"categoryIdentifier\":","\"threadIdentifier\":","\"userInfo\":"};
        for (int i = 0; i < 8; ++i) {
          if (i == 2) { if (!first) O += ','; first = false; O += names[2]; appendJsonString(O, body); continue; }
          if (!have8[i] || fields[i] == "null") continue;
          if (!first) O += ',';
          first = false; O += names[i];
          if (i != 7) { O += fields[i]; continue; }
          // The user-info as the writer writes it: the input's bytes without
          // white space between tokens.
          const size_t at = O.size(); O.resize(at + fields[7].size() + 64); size_t n = 0;
          if (simdjson::minify(fields[7].data(), fields[7].size(), O.data() + at, n)) O.resize(at), O += fields[7];
          else O.resize(at + n);
        }
        O += "}}\n";
      } else {
        logLine<>(L, false, {"Unable to localize notification ", rid, ". Suppressing notification."});
        O += "},\"suppressed\":true}\n";
      }
      out.maybeFlush(); log.maybeFlush();
    }
    memmove(in.data(), in.data() + start, have - start); have -= start;
    if (eof && have == 0) break;
  }
  out.flush(); log.flush();
  return 0;
}
