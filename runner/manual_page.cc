/*
 * Builds the program's whole roff manual page as one string: fixed sections of text interleaved
 * with entries generated from the command table and the option descriptions. Each piece that comes
 * from a name, a table or the caller passes through roff, so that backslashes, hyphens and leading
 * dots show literally. The fixed text is written already escaped. put appends pieces in order, and
 * appendOption adds one tagged paragraph per option.
 */
#include "runner/manual_page.h"

#include "runner/command_table.h"
#include "runner/runner_options.h"

namespace {

// Appends each part in turn (chains of + on strings make GCC 12 warn of
// overlapping copies that cannot happen).
template <typename... Parts>
void put(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

// Text as roff shows it literally: a backslash is \e, a hyphen \- (so that
// options can be searched for and copied), and a line may not start with
// a control character.
std::string roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    // A dot or apostrophe at a line start would begin a roff request; the zero-width \& written
    // ahead of it keeps it as text, so ".x" becomes "\&.x".
    if (lineStart && (c == '.' || c == '\'')) out.append("\\&");
    // Set after the check, so the character that follows a newline is the one tested; the text's
    // first character counts as a line start too.
    lineStart = c == '\n';
    if (c == '\\') {
      out.append("\\e");
    } else if (c == '-') {
      out.append("\\-");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void appendOption(const RunnerOptionDescription& option, std::string& out) {
  out.append(".TP\n");
  if (!option.shortName.empty()) {
    // A short name comes first and is separated from the long one by a comma, giving a tag such as
    // "-x, --name VALUE".
    put(out, "\\fB", roff(option.shortName), "\\fR, ");
  }
  put(out, "\\fB", roff(option.name), "\\fR");
  if (!option.valueName.empty()) put(out, " \\fI", roff(option.valueName), "\\fR");
  out.push_back('\n');
  out.append(roff(option.help));
  // The shown default goes in parentheses after the help text, and the closing period is appended
  // here after it.
  if (!option.shownDefault.empty()) put(out, " (default: ", roff(option.shownDefault), ")");
  out.append(".\n");
}

}  // namespace

std::string runnerManualPage(std::string_view program, std::string_view version) {
  const std::string name = roff(program);
  std::string out;
  // .TH takes the name, section 1, an empty date field, the version and the manual's title, in
  // that order.
  put(out, ".TH ", name, " 1 \"\" \"", roff(version), "\" \"User Commands\"\n");
  put(out, ".SH NAME\n", name, " \\- put notification bodies into the user's language\n");
  out.append(".SH SYNOPSIS\n");
  // One synopsis line per command, in table order; each is ended by .br so that they stack.
  for (const RunnerCommand& command : runnerCommands()) {
    put(out, ".B ", name, "\n[\\fIoptions\\fR] ", roff(command.name));
    if (!command.operandsUsage.empty()) put(out, " ", roff(command.operandsUsage));
    out.append("\n.br\n");
  }
  out.append(
      ".SH DESCRIPTION\n"
      "Reads one JSON notification request per line from standard input and writes\n"
      "exactly one JSON answer per line to standard output, in input order.\n"
      "The extension named by its bundle's Info.json puts each notification's body\n"
      "into the user's language from the bundle's string tables.\n"
      "The log goes to standard error, or to the journal.\n"
      ".SH COMMANDS\n");
  for (const RunnerCommand& command : runnerCommands()) {
    put(out, ".TP\n\\fB", roff(command.name), "\\fR");
    if (!command.operandsUsage.empty()) put(out, " ", roff(command.operandsUsage));
    put(out, "\n", roff(command.summary), ".\n");
  }
  out.append(".SH OPTIONS\n");
  for (const RunnerOptionDescription& option : runnerOptionDescriptions()) {
    appendOption(option, out);
  }
  // Static sections. Only the program name is spliced into the FILES entry, giving name.bundle
  // beside the program, or else under ../share/name/.
  put(out,
      ".SH EXIT STATUS\n"
      ".TP\n0\nEvery input line was answered to the end of the input (or the idle limit).\n"
      ".TP\n1\nThe extension cannot start: its bundle, Info.json or principal class.\n"
      ".TP\n2\nA bad command line.\n"
      ".TP\n3\nThe output failed.\n"
      ".TP\n4\nThe input failed.\n"
      ".TP\n128 + signal\nSIGTERM, SIGINT or SIGHUP stopped it after answering every line read.\n"
      ".SH ENVIRONMENT\n"
      ".TP\n\\fBLC_ALL\\fR, \\fBLC_MESSAGES\\fR, \\fBLANG\\fR\n"
      "The user's locale when \\fB\\-\\-locale\\fR is not given.\n"
      ".TP\n\\fBJOURNAL_STREAM\\fR\n"
      "Set by systemd: with \\fB\\-\\-log\\-target auto\\fR the log goes to the journal.\n"
      ".SH FILES\n"
      ".TP\n\\fI", name, ".bundle\\fR\n"
      "The extension's bundle, Info.json and strings/<tag>.json: beside the program, else\n"
      ".I ../share/", name, "/", name, ".bundle\n"
      "from the program's folder.\n"
      ".TP\n\\fI/etc/default/orvane\\-notification\\-service\\-extension\\fR\n"
      "Options for the service (EXTENSION_OPTIONS), read by its systemd unit.\n"
      ".SH SEE ALSO\n"
      ".BR systemd.socket (5),\n"
      ".BR journalctl (1)\n");
  return out;
}
