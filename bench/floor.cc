// Floor estimate: the least work that gives the same answers and log bytes
// for the generator's mix. simdjson On Demand, answer spliced from the input
// bytes, one hash lookup per key, one ICU format per number (formatter cached
// per locale), prepared placeholder steps, bidi check, buffered writes.
// Not a product: edge cases the generator does not reach are approximated.
#include <simdjson.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ubidi.h>
#include <unicode/utf8.h>
#include <unicode/bytestream.h>
#include <unistd.h>
#include <time.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
template <typename... A>
void logLine(std::string& o, bool error, std::initializer_list<std::string_view> parts) {
  timestamp(o);
  o.append(error ? kHeaderError : kHeaderDefault);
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

// ---- tables ---------------------------------------------------------------
enum Dir { LTR, RTL };
struct Step { bool arg; uint32_t off, len, index; };
struct Entry { std::string text; std::vector<Step> steps; size_t highest = 0; Dir base = LTR; };
struct Table { Dir dir = LTR; std::unordered_map<std::string, Entry> entries; };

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

Entry prepare(std::string text, Dir tableDir) {
  Entry e; e.text = std::move(text);
  const std::string& f = e.text; size_t i = 0, next = 0; std::string lit;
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
    if (p < f.size() && f[p] == 's') {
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

bool loadTable(const std::string& path, Table& t, Dir dir) {
  std::ifstream in(path); if (!in) return false;
  std::stringstream ss; ss << in.rdbuf(); padded_string s(ss.str());
  dom::parser p; dom::object o; if (p.parse(s).get(o)) return false;
  t.dir = dir;
  for (auto kv : o) { std::string_view v; if (kv.value.get_string().get(v)) continue;
    t.entries.emplace(std::string(kv.key), prepare(std::string(v), dir)); }
  return true;
}

// ---- locales --------------------------------------------------------------
struct Loc {
  const Table* chosen = nullptr; const Table* dev = nullptr;
  std::unique_ptr<number::LocalizedNumberFormatter> fmt;
};
std::unordered_map<std::string, Table> tables;
std::unordered_map<std::string, std::unique_ptr<Loc>> locales;
std::string bundleDir;

const Table* tableFor(const std::string& tag) {
  auto it = tables.find(tag); if (it != tables.end()) return &it->second;
  Table t; UErrorCode st = U_ZERO_ERROR; Dir d = icu::Locale::forLanguageTag(tag, st).isRightToLeft() ? RTL : LTR;
  if (!loadTable(bundleDir + "/strings/" + tag + ".json", t, d)) return nullptr;
  return &tables.emplace(tag, std::move(t)).first->second;
}

Loc* locFor(std::string_view tag) {
  auto it = locales.find(std::string(tag)); if (it != locales.end()) return it->second.get();
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale l = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), tag.size()), st);
  if (U_FAILURE(st) || l.isBogus() || !*l.getLanguage()) { locales.emplace(std::string(tag), nullptr); return nullptr; }
  auto loc = std::make_unique<Loc>();
  std::string canon = l.toLanguageTag<std::string>(st);
  loc->dev = tableFor("en");
  loc->chosen = tableFor(canon);
  if (!loc->chosen) loc->chosen = tableFor(l.getLanguage());
  if (!loc->chosen) loc->chosen = loc->dev;
  loc->fmt = std::make_unique<number::LocalizedNumberFormatter>(number::NumberFormatter::with()
      .precision(number::Precision::integer()).roundingMode(UNUM_ROUND_HALFEVEN)
      .grouping(UNUM_GROUPING_OFF).sign(UNUM_SIGN_NEGATIVE).locale(icu::Locale(l.getLanguage(), l.getCountry())));
  return locales.emplace(std::string(tag), std::move(loc)).first->second.get();
}

// ---- arguments ------------------------------------------------------------
struct Arg { std::string text; bool present = true; int num = 0; int64_t i = 0; };  // num: 1 int, 2 decimal literal in text

bool needsIsolation(std::string_view a, Dir base) {
  const bool ltr = base == LTR;
  const auto* b = reinterpret_cast<const uint8_t*>(a.data()); int32_t n = a.size();
  for (int32_t i = 0; i < n;) {
    if (b[i] < 0x80) { if (!ltr && ((b[i] | 32) >= 'a' && (b[i] | 32) <= 'z')) return true; ++i; continue; }
    UChar32 c; U8_NEXT(b, i, n, c); if (c < 0) continue;
    UCharDirection d = u_charDirection(c);
    if (ltr ? (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) : d == U_LEFT_TO_RIGHT) return true;
  }
  return false;
}

// Reads an argument list; false when the value is not an array.
bool readArgs(ondemand::value v, std::vector<Arg>& out, Loc* /*loc*/) {
  ondemand::array arr; if (v.get_array().get(arr)) return false;
  out.clear();
  for (auto el : arr) {
    ondemand::value x; if (el.get(x)) return false;
    Arg a;
    ondemand::json_type t; if (x.type().get(t)) return false;
    switch (t) {
      case ondemand::json_type::string: { std::string_view s; if (x.get_string().get(s)) return false; a.text = s; break; }
      case ondemand::json_type::number: {
        ondemand::number_type nt; if (x.get_number_type().get(nt)) return false;
        if (nt == ondemand::number_type::signed_integer) { if (x.get_int64().get(a.i)) return false; a.num = 1; }
        else { std::string_view raw = x.raw_json_token(); while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == ',' || raw.back() == ']')) raw.remove_suffix(1);
          a.text = raw; a.num = 2; }
        break; }
      case ondemand::json_type::boolean: { bool b; if (x.get_bool().get(b)) return false; a.text = b ? "true" : "false"; break; }
      default: a.present = false; break;
    }
    out.push_back(std::move(a));
  }
  return true;
}

const Entry* lookup(Loc* loc, std::string_view key, size_t count) {
  std::string k(key);  // a real design would use heterogeneous lookup
  const Entry* e = nullptr;
  if (auto it = loc->chosen->entries.find(k); it != loc->chosen->entries.end()) e = &it->second;
  if ((!e || e->highest > count) && loc->dev != loc->chosen) {
    if (auto it = loc->dev->entries.find(k); it != loc->dev->entries.end()) {
      if (!e || it->second.highest <= count) e = &it->second; }
  }
  return e;
}
bool supported(Loc* loc, std::string_view key) {
  std::string k(key);
  return loc->chosen->entries.count(k) || loc->dev->entries.count(k);
}

// Numbers are formatted here, in the locale in force once the line is read.
void formatNumbers(std::vector<Arg>& args, Loc* loc) {
  for (Arg& a : args) {
    if (!a.num) continue;
    UErrorCode st = U_ZERO_ERROR; number::FormattedNumber f;
    if (a.num == 1) f = loc->fmt->formatInt(a.i, st);
    else f = loc->fmt->formatDecimal(icu::StringPiece(a.text.data(), a.text.size()), st);
    a.text.clear(); a.num = 0;
    icu::UnicodeString u = f.toTempString(st); icu::StringByteSink<std::string> sink(&a.text); u.toUTF8(sink);
  }
}

void render(const Entry& e, const std::vector<Arg>& args, std::string& body) {
  body.clear();
  for (const Step& s : e.steps) {
    if (!s.arg) { body.append(e.text, s.off, s.len); continue; }
    if (s.index >= args.size() || !args[s.index].present) continue;
    const std::string& a = args[s.index].text;
    if (needsIsolation(a, e.base)) { body += "\u2068"; body += a; body += "\u2069"; }
    else body += a;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) { std::fprintf(stderr, "usage: floor BUNDLE < requests.jsonl\n"); return 2; }
  bundleDir = argv[1];
  Loc* user = locFor("en");
  ondemand::parser parser;
  Out out(1), log(2);
  std::vector<char> in(1 << 20 | SIMDJSON_PADDING);
  size_t have = 0, lineNo = 0;
  std::vector<Arg> args; std::vector<std::string> fbKeys; std::vector<std::vector<Arg>> fbArgs;
  std::string body, activity, fmtKey;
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
        out.buf += "}\n"; };
      ondemand::document doc;
      if (parser.iterate(padded_string_view(line, len, len + SIMDJSON_PADDING)).get(doc)) { error("not valid JSON", {}); continue; }
      ondemand::object root; if (doc.get_object().get(root)) { error("not a JSON object", {}); continue; }
      std::string_view idRaw, id, localeTag; bool haveLocale = false;
      std::string_view fields[8]; bool have8[8] = {};  // raw spans in output order
      bool hasFmtKey = false, hasArgs = false, hasFbKeys = false, hasFbArgs = false, fbArgsBad = false;
      activity.clear(); fmtKey.clear(); fbKeys.clear(); fbArgs.clear(); args.clear();
      bool bad = false, haveContent = false; std::string_view badMsg;
      for (auto f : root) {
        std::string_view k; if (f.unescaped_key().get(k)) { bad = true; break; }
        ondemand::value v; if (f.value().get(v)) { bad = true; break; }
        if (k == "identifier") { idRaw = v.raw_json_token(); if (v.get_string().get(id)) { bad = true; badMsg = "\"identifier\" is not a text"; break; } }
        else if (k == "locale") { if (v.get_string().get(localeTag)) { bad = true; break; } haveLocale = true; }
        else if (k == "content") {
          ondemand::object c; if (v.get_object().get(c)) { bad = true; badMsg = "content is not an object"; break; }
          haveContent = true;
          for (auto cf : c) {
            std::string_view ck; if (cf.unescaped_key().get(ck)) { bad = true; break; }
            ondemand::value cv; if (cf.value().get(cv)) { bad = true; break; }
            static constexpr std::string_view names[8] = {"title","subtitle","body","sound","badge","categoryIdentifier","threadIdentifier","userInfo"};
            int which = -1; for (int i = 0; i < 8; ++i) if (ck == names[i]) { which = i; break; }
            if (which < 0) continue;
            if (which != 7) {
              ondemand::json_type jt; if (cv.type().get(jt)) { bad = true; break; }
              if (which == 4 ? (jt != ondemand::json_type::number) : (jt != ondemand::json_type::string)) { bad = true; badMsg = "content field of the wrong type"; break; }
              if (which == 4) { int64_t bv; if (cv.get_int64().get(bv)) { bad = true; badMsg = "content field of the wrong type"; break; } }
              std::string_view raw = cv.raw_json_token();
              while (!raw.empty() && (raw.back() == ' ' || raw.back() == ',' || raw.back() == '}')) raw.remove_suffix(1);
              fields[which] = raw; have8[which] = true; continue; }
            // userInfo: remember where it starts, read the keys we need, find its end.
            const char* begin = cv.raw_json_token().data();
            ondemand::object ui; if (cv.get_object().get(ui)) { bad = true; badMsg = "content field of the wrong type"; break; }
            for (auto uf : ui) {
              std::string_view uk; if (uf.unescaped_key().get(uk)) { bad = true; break; }
              if (uk.size() < 20 || uk[0] != 'Z') continue;
              ondemand::value uv; if (uf.value().get(uv)) { bad = true; break; }
              if (uk == "ZVKUserNotificationFormatStringKey") { std::string_view s; if (!uv.get_string().get(s)) { fmtKey = s; hasFmtKey = true; } }
              else if (uk == "ZVKUserNotificationFormatStringArgsKey") { hasArgs = readArgs(uv, args, user); }
              else if (uk == "ZVKUserNotificationFallbackFormatStringKeysKey") {
                ondemand::array a; if (!uv.get_array().get(a)) { hasFbKeys = true;
                  for (auto e : a) { std::string_view s; if (e.get_string().get(s)) { hasFbKeys = false; break; } fbKeys.emplace_back(s); } } }
              else if (uk == "ZVKUserNotificationFallbackFormatStringArgsKey") {
                ondemand::array a; if (!uv.get_array().get(a)) { hasFbArgs = true;
                  for (auto e : a) { ondemand::value ev; if (e.get(ev)) break; fbArgs.emplace_back();
                    if (!readArgs(ev, fbArgs.back(), user)) { fbArgsBad = true; break; } } } }
              else if (uk == "ZVKActivityNotificationUniqueIdentifierString") { std::string_view s; if (!uv.get_string().get(s)) activity = s; }
            }
            const char* endp; if (doc.current_location().get(endp)) { bad = true; break; }
            while (endp > begin && endp[-1] != '}') --endp;
            fields[7] = std::string_view(begin, endp - begin); have8[7] = true;
          }
          if (bad) break;
        }
      }
      if (bad || id.data() == nullptr || !haveContent) { error(badMsg.empty() ? "not valid JSON" : badMsg, id); continue; }
      if (haveLocale) { Loc* l = locFor(localeTag); if (!l) { error("\"locale\" is not a well-formed language tag", id); continue; } user = l; }
      // Numbers were formatted with the locale current when read; a line that
      // sets a locale after its content is rare in the mix (locale comes first).
      std::string_view rid = activity.empty() ? id : std::string_view(activity);
      std::string& L = log.buf;
      logLine<>(L, false, {"Notification request received. Extension version: 1.4.0, request identifier: ", rid});
      const Entry* e = nullptr; std::vector<Arg>* useArgs = &args; bool ok = false;
      if (!hasFmtKey) {
        logLine<>(L, true, {"Notification ", rid, " missing ZVKUserNotificationFormatStringKey in user info: <redacted>"});
      } else if (supported(user, fmtKey)) {
        e = lookup(user, fmtKey, hasArgs ? args.size() : 0); ok = e != nullptr;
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
            e = lookup(user, fbKeys[i], useArgs->size()); ok = e != nullptr;
          }
        }
      }
      std::string& O = out.buf;
      O += "{\"identifier\":"; O += idRaw; O += ",\"content\":{";
      if (ok) {
        formatNumbers(*useArgs, user);
        render(*e, *useArgs, body);
        logLine<>(L, false, {"Replacing notification body with localized content for ", rid});
        bool first = true;
        static constexpr std::string_view names[8] = {"\"title\":","\"subtitle\":","\"body\":","\"sound\":","\"badge\":","\"categoryIdentifier\":","\"threadIdentifier\":","\"userInfo\":"};
        for (int i = 0; i < 8; ++i) {
          if (i == 2) { if (!first) O += ','; first = false; O += names[2]; appendJsonString(O, body); continue; }
          if (!have8[i] || fields[i] == "null") continue;
          if (!first) O += ',';
          first = false; O += names[i]; O += fields[i];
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
