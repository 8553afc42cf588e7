#include "runner/preview_page.h"

#include "host/base/escaping.h"
#include "host/strings/bidi_isolation.h"

namespace {

constexpr std::string_view kStyle = R"(
body { font-family: system-ui, sans-serif; background: #eef0f3; color: #1c1e21; margin: 2em; }
h1 { font-size: 1.3em; }
h2 { font-size: 1.1em; margin-top: 1.5em; }
.cards { display: flex; flex-wrap: wrap; gap: 1em; }
.card { background: #fff; border-radius: 14px; box-shadow: 0 2px 8px rgba(0,0,0,.15);
        padding: .8em 1em; width: 22em; }
.card header { display: flex; justify-content: space-between; font-size: .8em; color: #667; }
.card .locale { font-weight: bold; }
.card .title { font-size: 1em; margin: .4em 0 .2em; }
.card .body { margin: 0; }
.card .key { font-family: ui-monospace, monospace; font-size: .75em; color: #889;
             margin-top: .6em; }
.card.suppressed { background: #f7e6e6; border: 1px dashed #c33; }
.card.suppressed .badge { color: #c33; font-weight: bold; }
.card .reason { margin: 0; font-size: .85em; color: #733; }
.note { font-size: .75em; color: #a60; margin-top: .4em; }
.card[dir="rtl"] .title, .card[dir="rtl"] .body, .card[dir="rtl"] .key { text-align: right; }
.card[dir="ltr"] .title, .card[dir="ltr"] .body, .card[dir="ltr"] .key { text-align: left; }
.card.untranslated { background: #fff8e1; border: 1px dashed #c90; }
.card.untranslated .badge { color: #960; font-weight: bold; }
.card.pseudo { background: #eef4ff; border: 1px dotted #47a; }
.card.pseudo .badge { color: #36a; font-weight: bold; }
.card.changed { box-shadow: 0 0 0 3px #7a5cff; }
.card.changed .changed-badge { color: #5a3ccf; font-weight: bold; }
.versions { display: grid; gap: 1em; align-items: start; }
.versions h2 { margin: 0; }
)";

// Isolate initiators (LRI, RLI, FSI) and their end (PDI), as UTF-8.
constexpr std::string_view kIsolateInitiators[] = {"\u2066", "\u2067", "\u2068"};
constexpr std::string_view kPopIsolate = "\u2069";

// A body escaped, each isolated run (the renderer isolates an argument of
// the other direction) also put in a <bdi>: a browser's dir="auto" takes
// the first strong character outside <bdi> elements, but does not pass
// over the isolate characters themselves, so an English body that starts
// with an Arabic name would otherwise be laid out right to left. The
// characters stay, so the body's text is unchanged.
void appendBody(std::string_view body, std::string& out) {
  std::size_t open = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size();) {
    const std::string_view rest = body.substr(i);
    bool initiator = false;
    for (std::string_view mark : kIsolateInitiators) {
      initiator = initiator || rest.starts_with(mark);
    }
    if (initiator || (open > 0 && rest.starts_with(kPopIsolate))) {
      hostAppendHtmlText(body.substr(start, i - start), out);
      if (initiator) {
        out.append("<bdi>");
        out.append(rest.substr(0, 3));
        ++open;
      } else {
        out.append(rest.substr(0, 3));
        out.append("</bdi>");
        --open;
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  hostAppendHtmlText(body.substr(start), out);
  for (; open > 0; --open) out.append("</bdi>");
}

void appendKey(const RunnerPreviewOutcome& outcome, std::string& out) {
  out.append("<div class=\"key\">");
  if (outcome.fallback == 0) {
    out.append("primary key ");
  } else {
    out.append("fallback key " + std::to_string(outcome.fallback) + " ");
  }
  hostAppendHtmlText(outcome.key, out);
  out.append("</div>\n");
}

// The direction of a card: its body's (the first strong character outside
// isolates), else that of the language of the text shown.
const char* cardDirection(const RunnerPreviewOutcome& outcome) {
  std::optional<HostTextDirection> direction;
  if (!outcome.suppressed && outcome.body) direction = hostFirstStrongDirection(*outcome.body);
  if (!direction) {
    direction = hostLanguageDirection(outcome.tableTag.empty() ? outcome.locale : outcome.tableTag);
  }
  return *direction == HostTextDirection::rightToLeft ? "rtl" : "ltr";
}

// `previous`: the same locale's outcome in the version before, if any.
void appendCard(const RunnerPreviewOutcome& outcome, const RunnerPreviewOutcome* previous,
                std::string_view version, std::string& out) {
  const bool changed = previous != nullptr && (previous->suppressed != outcome.suppressed ||
                                               previous->body != outcome.body);
  out.append("<article class=\"card");
  if (outcome.suppressed) out.append(" suppressed");
  if (outcome.untranslated) out.append(" untranslated");
  if (outcome.pseudo) out.append(" pseudo");
  if (changed) out.append(" changed");
  out.append("\" data-locale=\"");
  hostAppendHtmlAttribute(outcome.locale, out);
  out.append("\" data-version=\"");
  hostAppendHtmlAttribute(version, out);
  if (!outcome.table.empty()) {
    out.append("\" data-table=\"");
    hostAppendHtmlAttribute(outcome.table, out);
  }
  // The language of what the card shows: the supplying table's when it is
  // another language's.
  out.append("\" lang=\"");
  hostAppendHtmlAttribute(outcome.untranslated ? outcome.tableTag : outcome.locale, out);
  out.append("\" dir=\"");
  out.append(cardDirection(outcome));
  out.append("\">\n<header><span class=\"locale\">");
  hostAppendHtmlText(outcome.locale, out);
  out.append("</span>");
  if (outcome.suppressed) out.append("<span class=\"badge\">suppressed</span>");
  if (outcome.untranslated) {
    out.append("<span class=\"badge\" lang=\"en\">untranslated: from ");
    hostAppendHtmlText(outcome.table, out);
    out.append("</span>");
  }
  if (outcome.pseudo) out.append("<span class=\"badge\" lang=\"en\">pseudo-locale</span>");
  if (changed) out.append("<span class=\"changed-badge\" lang=\"en\">changed</span>");
  out.append("</header>\n");
  if (outcome.title) {
    out.append("<h3 class=\"title\" dir=\"auto\">");
    hostAppendHtmlText(*outcome.title, out);
    out.append("</h3>\n");
  }
  if (outcome.suppressed) {
    out.append("<p class=\"reason\" lang=\"en\" dir=\"ltr\">");
    hostAppendHtmlText(outcome.reason, out);
    out.append("</p>\n");
  } else {
    out.append("<p class=\"body\" dir=\"auto\">");
    appendBody(outcome.body.value_or(""), out);
    out.append("</p>\n");
    appendKey(outcome, out);
  }
  for (const std::string& note : outcome.notes) {
    out.append("<div class=\"note\" lang=\"en\" dir=\"ltr\">");
    hostAppendHtmlText(note, out);
    out.append("</div>\n");
  }
  out.append("</article>\n");
}

}  // namespace

void runnerAppendPreviewPage(std::string_view heading,
                             const std::vector<RunnerPreviewColumn>& columns, std::string& out) {
  out.append(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Preview: ");
  hostAppendHtmlText(heading, out);
  out.append("</title>\n<style>");
  out.append(kStyle);
  out.append("</style>\n</head>\n<body>\n<h1>Preview: ");
  hostAppendHtmlText(heading, out);
  out.append("</h1>\n");
  if (columns.size() == 1) {
    const RunnerPreviewColumn& column = columns.front();
    out.append("<section class=\"bundle\" data-version=\"");
    hostAppendHtmlAttribute(column.version, out);
    out.append("\">\n<h2>Version ");
    hostAppendHtmlText(column.version, out);
    out.append("</h2>\n<div class=\"cards\">\n");
    for (const RunnerPreviewOutcome& outcome : column.outcomes) {
      appendCard(outcome, nullptr, column.version, out);
    }
    out.append("</div>\n</section>\n");
  } else if (!columns.empty()) {
    // Versions side by side: a grid of one column per version, a row per
    // locale, each card compared with the card to its left.
    out.append("<div class=\"versions\" style=\"grid-template-columns: repeat(" +
               std::to_string(columns.size()) + ", 23em)\">\n");
    for (const RunnerPreviewColumn& column : columns) {
      out.append("<h2 data-version=\"");
      hostAppendHtmlAttribute(column.version, out);
      out.append("\">Version ");
      hostAppendHtmlText(column.version, out);
      out.append("</h2>\n");
    }
    const std::size_t rows = columns.front().outcomes.size();
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const RunnerPreviewOutcome* previous = c > 0 ? &columns[c - 1].outcomes[row] : nullptr;
        appendCard(columns[c].outcomes[row], previous, columns[c].version, out);
      }
    }
    out.append("</div>\n");
  }
  out.append("</body>\n</html>\n");
}
