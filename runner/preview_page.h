// The preview as one self-contained HTML page: no scripts, no network, its
// style inline. One section per bundle version, and in it one card per
// locale that looks like a notification: the title, the body and the key
// used (the primary key or fallback number N). Every body is a
// <p class="body" dir="auto"> so that a right-to-left body reads correctly
// (its isolated arguments in <bdi>, so that they do not decide it);
// a suppressed notification's card is marked (class "suppressed") and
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
