// The preview as one self-contained HTML page: no scripts, no network, its
// style inline. One section per bundle version; with several versions the
// sections stand side by side as columns, a row per locale. A card per
// locale looks like a notification: the title, the body and the key used
// (the primary key or fallback number N). Every body is a
// <p class="body" dir="auto"> so that a right-to-left body reads correctly
// (its isolated arguments in <bdi>, so that they do not decide it); the
// card as a whole takes the body's direction (its `dir`, "rtl" or "ltr":
// title, label and body aligned alike). A card whose text came from
// another language's table is marked (class "untranslated", `lang` the
// supplying table's language, `data-table` its file); a pseudo-locale's
// (class "pseudo"); a body that differs from the previous version's
// (class "changed"); a suppressed notification's card (class "suppressed")
// shows the reason instead of a body. All texts are escaped.
#ifndef RUNNER_PREVIEW_PAGE_H_
#define RUNNER_PREVIEW_PAGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "runner/payload_preview.h"

// Appends the page for `columns`; `heading` names what is previewed (the
// payload's format key).
void runnerAppendPreviewPage(std::string_view heading,
                             const std::vector<RunnerPreviewColumn>& columns, std::string& out);

#endif  // RUNNER_PREVIEW_PAGE_H_
