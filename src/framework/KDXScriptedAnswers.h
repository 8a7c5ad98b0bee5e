// Scripted answers for the framework's modal dialogs, app-modal windows
// and sheets: a test pushes answer lines, a running console loads the
// file named by VXO_ANSWERS at start-up. The queue and the line format
// live in platform/carbon/Dialogs.h (item N, command CODE, text TEXT,
// cancel); each dialog, app-modal window or sheet takes the next answer as
// it opens. Main thread only.
#pragma once

// Queues one answer line; false (and nothing queued) for a malformed one.
bool KDXPushScriptedAnswer(const char* line);
// Loads the file that VXO_ANSWERS names, when set; false when it is set
// and cannot be read.
bool KDXLoadScriptedAnswersFromEnvironment();
// At start-up: lets app-modal loops hand the events of other windows to the
// window manager (their updates go on), then loads VXO_ANSWERS as above.
bool KDXStartModalServices();
