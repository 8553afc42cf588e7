/*
 * Implements the preview command. It reads one payload from a file operand or the run's input,
 * accepting either a full request line or a bare user-info object. It runs that payload through
 * each chosen bundle once per locale with runnerPreviewBundle, then prints the results as an
 * aligned text table, as JSON lines or as an HTML page. Reading stops at maxLineBytes or on a stop
 * signal. A failure at any stage writes a diagnostic and returns kRunnerStatusCannotStart, and a
 * stop returns the signal-based status. The user time zone is set before any bundle runs, so typed
 * arguments render in it.
 */
#include "runner/preview_command.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <istream>
#include <string>
#include <vector>

#include "host/base/escaping.h"
#include "host/base/json_reader.h"
#include "host/base/json_writer.h"
#include "host/base/time_zone.h"
#include "host/strings/character_boundary.h"
#include "runner/display_width.h"
#include "runner/payload_preview.h"
#include "runner/preview_page.h"
#include "runner/request_line.h"
#include "runner/runner_io.h"

namespace fs = std::filesystem;

namespace {

// The request identifier of a payload given as a user-info object.
constexpr std::string_view kPreviewIdentifier = "preview";

// Columns between the text table's cells.
constexpr std::string_view kColumnGap = "  ";

// The decoded request: the identifier and content handed to each bundle, plus an optional zone
// that takes precedence over the options' zone.
struct Payload {
  std::string identifier;
  HostContentFields content;
  std::optional<HostTimeZone> timeZone;  // a request line's "timeZone"
};

// How reading the payload ended.
enum class ReadEnd { complete, tooLong, stopped, failed };

// Reads the file at `path` to its end, holding at most `limit` + 1 bytes:
// a longer file (or a device that never ends) is refused after that much.
// Opened without waiting, so that a FIFO without a writer does not hold
// the program; while it waits for data, a stop signal ends the read.
ReadEnd readFile(const std::string& path, std::size_t limit, RunnerIo& io, std::string& out) {
  // O_NONBLOCK keeps open from blocking on a FIFO that has no writer; reads then return EAGAIN
  // instead of waiting, and the loop below polls for that.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ReadEnd::failed;
  struct stat status {};
  // A FIFO reads as ended until a writer comes: wait for one first.
  bool waitForWriter = ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
  std::vector<char> block(64 * 1024);
  ReadEnd end = ReadEnd::complete;
  for (;;) {
    if (waitForWriter) {
      pollfd watched{fd, POLLIN, 0};
      // Waits up to 100 ms per turn. Any revents, POLLHUP included, ends the wait, and between
      // turns the run's stop signal is checked without blocking.
      if (::poll(&watched, 1, 100) > 0 && watched.revents != 0) {
        waitForWriter = false;
      } else if (io.poll(RunnerStream::input, false) == RunnerReadiness::stop) {
        end = ReadEnd::stopped;
        break;
      } else {
        continue;
      }
    }
    // Asking for at most limit + 1 - size bytes lets the buffer pass the limit by exactly one
    // byte, which is enough to tell a file of exactly limit bytes (complete) from a longer one
    // (tooLong). With limit 10 and 8 bytes held, room is 3.
    const std::size_t room = std::min(block.size(), limit + 1 - out.size());
    const ssize_t got = ::read(fd, block.data(), room);
    if (got > 0) {
      out.append(block.data(), static_cast<std::size_t>(got));
      if (out.size() > limit) {
        end = ReadEnd::tooLong;
        break;
      }
      continue;
    }
    // Zero bytes means end of file; for a FIFO, that means the writers have closed.
    if (got == 0) break;
    if (errno == EINTR) continue;
    // On a nonblocking descriptor, EAGAIN means no data yet; any other error besides EINTR ends
    // the read as failed.
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      end = ReadEnd::failed;
      break;
    }
    // The short wait for data keeps the loop from spinning, and bounds how long a stop signal goes
    // unnoticed while a slow writer stalls.
    pollfd watched{fd, POLLIN, 0};
    (void)::poll(&watched, 1, 100);
    if (io.poll(RunnerStream::input, false) == RunnerReadiness::stop) {
      end = ReadEnd::stopped;
      break;
    }
  }
  ::close(fd);
  return end;
}

// Reads the run's input to its end, or until it holds more than `limit`
// bytes, or a read fails (what came so far), or a stop signal comes while
// it waits.
ReadEnd readAll(RunnerIo& io, std::size_t limit, std::string& out) {
  char block[64 * 1024];
  for (;;) {
    // Waits on the input with the blocking flag set; a stop readiness ends the read before
    // anything more is taken.
    if (io.poll(RunnerStream::input, true) == RunnerReadiness::stop) return ReadEnd::stopped;
    int error = 0;
    // The same limit + 1 bound as in readFile, so going one byte past the limit marks the input as
    // too long.
    const std::size_t room = std::min(sizeof block, limit + 1 - out.size());
    const long got = io.read(block, room, error);
    if (got > 0) {
      out.append(block, static_cast<std::size_t>(got));
      if (out.size() > limit) return ReadEnd::tooLong;
      continue;
    }
    if (got == 0) return ReadEnd::complete;
    // Retryable errors loop; any other read error ends the read as complete, and the bytes that
    // came so far go on to parsing.
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) continue;
    return ReadEnd::complete;
  }
}

std::optional<Payload> readPayload(std::string_view text, std::size_t maxDepth,
                                   std::string& error) {
  // Spaces, tabs, CR and LF are trimmed at both ends; input that is empty or all whitespace has no
  // payload.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    error = "no payload: give one request line or one user-info object";
    return std::nullopt;
  }
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::optional<HostValue> value = hostParseJson(text, error, maxDepth);
  if (!value) return std::nullopt;
  const HostDictionary* object = value->asDictionary();
  if (object == nullptr) {
    error = "not a JSON object";
    return std::nullopt;
  }
  // A request line has content; anything else is the user-info dictionary,
  // read as the content of a request of its own.
  std::string line;
  // An object without a content member is wrapped as
  // {"identifier":"preview","content":{"userInfo":TEXT}} and decoded like a request line. The
  // wrapper adds two levels of nesting, which is why maxDepth + 2 is passed below.
  if (object->find("content") == nullptr) {
    line = "{\"identifier\":";
    hostAppendJsonString(kPreviewIdentifier, line);
    line.append(",\"content\":{\"userInfo\":");
    line.append(text);
    line.append("}}");
    text = line;
  }
  RequestLineError decodeError;
  std::optional<RequestLine> request = decodeRequestLine(text, maxDepth + 2, decodeError);
  if (!request) {
    error = decodeError.message;
    return std::nullopt;
  }
  return Payload{std::move(request->identifier), std::move(request->content),
                 std::move(request->timeZone)};
}

// A cell's text escaped for the terminal, so that one row stays one line:
// a body keeps its isolation marks, a name (a key, a version, a note) shows
// every mark that could reorder the row.
std::string visible(std::string_view text) {
  std::string out;
  hostAppendTerminalText(text, out);
  return out;
}

// The mark of a row whose text came from another language's table.
std::string untranslatedMark(const RunnerPreviewOutcome& outcome) {
  return " [from " + hostTerminalName(outcome.tableTag) + "]";
}

std::string keyCell(const RunnerPreviewOutcome& outcome) {
  // A suppressed row shows no key; its reason goes in the body column instead.
  if (outcome.suppressed) return "suppressed";
  // A fallback key is prefixed with its number counted from 1: fallback 2 shows as "fallback 2: "
  // before the key.
  std::string cell = outcome.fallback == 0 ? std::string()
                                           : "fallback " + std::to_string(outcome.fallback) + ": ";
  cell += hostTerminalName(outcome.key);
  if (outcome.untranslated) cell += untranslatedMark(outcome);
  return cell;
}

// How many characters a reader sees in `body`: grapheme clusters, without
// the invisible direction marks (isolates, embeddings, overrides, LRM, RLM,
// ALM) that rendering and pseudo-locales put in.
std::size_t visibleCharacters(std::string_view body) {
  static constexpr std::string_view kMarks[] = {
      "\u200E", "\u200F", "\u061C", "\u202A", "\u202B", "\u202C", "\u202D",
      "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
  std::string text;
  text.reserve(body.size());
  // Scans byte by byte, dropping each direction mark where it starts and copying every other byte,
  // so multibyte characters pass through whole; clusters are then counted on what is left.
  for (std::size_t i = 0; i < body.size();) {
    bool mark = false;
    for (std::string_view m : kMarks) {
      if (body.substr(i).starts_with(m)) {
        i += m.size();
        mark = true;
        break;
      }
    }
    if (!mark) text.push_back(body[i++]);
  }
  return hostCountCharacters(text);
}

// The length of each shown body, and whether it passes `budget`.
struct BodyLength {
  std::size_t characters = 0;
  bool overBudget = false;
};

BodyLength lengthOf(const RunnerPreviewOutcome& outcome, std::size_t budget) {
  // A suppressed or body-less outcome counts as zero characters and is never over budget.
  if (outcome.suppressed || !outcome.body) return {};
  const std::size_t characters = visibleCharacters(*outcome.body);
  // Over means strictly more, so a body of exactly budget characters passes.
  return {characters, characters > budget};
}

void appendTable(const std::vector<HostLocale>& locales,
                 const std::vector<RunnerPreviewColumn>& columns, std::size_t budget,
                 std::string& out) {
  // Every cell is built first, so that column widths can be measured over all rows before anything
  // is written.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  header.emplace_back("locale");
  for (const RunnerPreviewColumn& column : columns) {
    // With more than one bundle, each pair of columns is headed by that bundle's version, to tell
    // the pairs apart.
    const std::string prefix = columns.size() > 1 ? hostTerminalName(column.version) + " " : "";
    header.push_back(prefix + "key");
    header.push_back(prefix + "body");
  }
  rows.push_back(header);
  for (std::size_t i = 0; i < locales.size(); ++i) {
    std::vector<std::string>& row = rows.emplace_back();
    row.push_back(locales[i].tag());
    for (const RunnerPreviewColumn& column : columns) {
      // Each column holds one outcome per locale in the order given, so outcomes[i] belongs to
      // locales[i].
      const RunnerPreviewOutcome& outcome = column.outcomes[i];
      row.push_back(keyCell(outcome));
      row.push_back(visible(outcome.suppressed ? outcome.reason : outcome.body.value_or("")));
    }
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Widths are display widths, not byte counts, so wide characters still line up.
      widths[c] = std::max(widths[c], runnerDisplayWidth(row[c]));
    }
  }
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const bool last = c + 1 == row.size();
      // The last cell is not padded, so rows carry no trailing spaces.
      runnerAppendCell(row[c], last ? 0 : widths[c], out);
      if (!last) out.append(kColumnGap);
    }
    out.push_back('\n');
  }
  // Notes and length warnings follow the table, grouped by bundle and then by locale.
  for (const RunnerPreviewColumn& column : columns) {
    for (const RunnerPreviewOutcome& outcome : column.outcomes) {
      const std::string where =
          outcome.locale +
          (columns.size() > 1 ? " (" + hostTerminalName(column.version) + ")" : std::string());
      for (const std::string& note : outcome.notes) {
        out.append("note: " + where + ": " + hostTerminalName(note) + "\n");
      }
      if (const BodyLength length = lengthOf(outcome, budget); length.overBudget) {
        out.append("warning: " + where + ": the body is " + std::to_string(length.characters) +
                   " characters, over the length budget of " + std::to_string(budget) +
                   "; a notification may cut it\n");
      }
    }
  }
  bool untranslated = false;
  for (const RunnerPreviewColumn& column : columns) {
    for (const RunnerPreviewOutcome& outcome : column.outcomes) {
      untranslated = untranslated || outcome.untranslated;
    }
  }
  // The legend appears only when at least one row carries the [from TAG] mark.
  if (untranslated) {
    out.append("[from TAG]: not translated; the text of the table of TAG is shown\n");
  }
}

// Each member begins with a comma, so it must follow a member already written; for this reason the
// locale opens each object.
void appendJsonMember(std::string_view name, std::string_view text, std::string& out) {
  out.push_back(',');
  hostAppendJsonString(name, out);
  out.push_back(':');
  hostAppendJsonString(text, out);
}

void appendJsonLines(const std::vector<RunnerPreviewColumn>& columns, std::size_t budget,
                     std::string& out) {
  // Writes one JSON object per line, bundle by bundle and within each by locale; members an
  // outcome lacks are left out rather than written as null.
  for (const RunnerPreviewColumn& column : columns) {
    for (const RunnerPreviewOutcome& outcome : column.outcomes) {
      out.append("{\"locale\":");
      hostAppendJsonString(outcome.locale, out);
      appendJsonMember("version", column.version, out);
      appendJsonMember("bundle", column.bundle.string(), out);
      if (outcome.title) appendJsonMember("title", *outcome.title, out);
      if (outcome.suppressed) {
        out.append(",\"suppressed\":true");
        appendJsonMember("reason", outcome.reason, out);
      } else {
        appendJsonMember("key", outcome.key, out);
        out.append(",\"fallback\":" + std::to_string(outcome.fallback));
        if (outcome.body) appendJsonMember("body", *outcome.body, out);
        if (!outcome.reason.empty()) appendJsonMember("reason", outcome.reason, out);
        if (!outcome.table.empty()) {
          appendJsonMember("table", outcome.table, out);
          // untranslated is written only together with a table, since without a table there is
          // nothing to compare.
          out.append(outcome.untranslated ? ",\"untranslated\":true" : ",\"untranslated\":false");
        }
        // The pseudo member holds the outcome's locale tag.
        if (outcome.pseudo) appendJsonMember("pseudo", outcome.locale, out);
        if (!outcome.cases.empty()) {
          out.append(",\"cases\":[");
          for (std::size_t i = 0; i < outcome.cases.size(); ++i) {
            const HostIcuTakenCase& taken = outcome.cases[i];
            out.append(i > 0 ? ",{\"argument\":" : "{\"argument\":");
            hostAppendJsonString(taken.argument, out);
            appendJsonMember("construct", taken.construct, out);
            appendJsonMember("case", taken.chosen, out);
            out.push_back('}');
          }
          out.push_back(']');
        }
        // A character count is given for every delivered body; the over-budget flag is added only
        // when the count passes the budget.
        if (outcome.body) {
          const BodyLength length = lengthOf(outcome, budget);
          out.append(",\"characters\":" + std::to_string(length.characters));
          if (length.overBudget) out.append(",\"overLengthBudget\":true");
        }
      }
      if (!outcome.notes.empty()) {
        out.append(",\"notes\":[");
        for (std::size_t i = 0; i < outcome.notes.size(); ++i) {
          if (i > 0) out.push_back(',');
          hostAppendJsonString(outcome.notes[i], out);
        }
        out.push_back(']');
      }
      out.append("}\n");
    }
  }
}

// Heads the HTML page with the payload's primary format key, or with a fixed phrase when the user
// info holds no such key as text.
std::string headingOf(const HostContentFields& content) {
  if (content.userInfo) {
    if (const HostValue* key = content.userInfo->find(ZVKUserNotificationFormatStringKey)) {
      if (const std::string* text = key->asText()) return *text;
    }
  }
  return "a payload without a format key";
}

int cannotPreview(const RunnerContext& context, std::string_view what) {
  runnerDiagnose(context.program, what, context.io);
  return kRunnerStatusCannotStart;
}

}  // namespace

int runPreviewCommand(const RunnerContext& context) {
  const RunnerOptions& options = context.options;
  std::string text;
  std::string source = "standard input";
  ReadEnd end = ReadEnd::complete;
  if (!options.operands.empty()) {
    source = options.operands.front();
    // Only the first operand is read, and it replaces the input.
    end = readFile(source, options.maxLineBytes, context.io, text);
  } else {
    end = readAll(context.io, options.maxLineBytes, text);
  }
  switch (end) {
    case ReadEnd::complete:
      break;
    case ReadEnd::tooLong:
      return cannotPreview(context, source + ": longer than " +
                                        std::to_string(options.maxLineBytes) + " bytes");
    case ReadEnd::failed:
      return cannotPreview(context, source + ": cannot be read");
    case ReadEnd::stopped:
      // A stop while reading exits with the signal base plus the number of the signal that stopped
      // it.
      return kRunnerStatusSignalBase + context.io.stopSignal();
  }
  std::string error;
  const std::optional<Payload> payload = readPayload(text, options.maxDepth, error);
  if (!payload) return cannotPreview(context, source + ": " + error);

  std::vector<fs::path> bundles(options.bundles.begin(), options.bundles.end());
  // When no bundles are named, the run's own bundle directory is previewed.
  if (bundles.empty()) bundles.push_back(runnerBundleDirectory(context));
  const std::vector<HostLocale> locales =
      options.locales.empty() ? runnerPreviewLocales(bundles) : options.locales;

  // Typed arguments show in the request line's zone, else in the one a
  // serve would start with.
  HostTimeZone::setUserTimeZone(payload->timeZone   ? *payload->timeZone
                                : options.timeZone ? *options.timeZone
                                                   : HostTimeZone::systemZone());
  // The first bundle that cannot start ends the command, and nothing is written for the bundles
  // that did run.
  std::vector<RunnerPreviewColumn> columns;
  for (const fs::path& bundle : bundles) {
    std::optional<RunnerPreviewColumn> column = runnerPreviewBundle(
        bundle, payload->identifier, payload->content, locales, options.timeLimitSeconds,
        HostBundleLimits{options.maxTableBytes, options.maxBodyBytes}, error);
    if (!column) return cannotPreview(context, "cannot preview: " + error);
    columns.push_back(std::move(*column));
  }

  std::string out;
  switch (options.format) {
    case RunnerOutputFormat::text:
      appendTable(locales, columns, options.lengthBudget, out);
      break;
    case RunnerOutputFormat::json:
      appendJsonLines(columns, options.lengthBudget, out);
      break;
    case RunnerOutputFormat::html:
      runnerAppendPreviewPage(headingOf(payload->content), columns, out);
      break;
  }
  // Output is written only after every bundle has run; the write's status is the command's exit
  // status.
  return runnerWriteOutput(context.io, out);
}
