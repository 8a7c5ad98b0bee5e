/*
 * Feeds the scripted answer queue from one line or a file, and routes events from modal loops to
 * the window server.
 */
#include "framework/KDXScriptedAnswers.h"

#include <cstdlib>
#include <string>

#include "framework/KDXDebug.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Dialogs.h"

bool KDXPushScriptedAnswer(const char* line) {
  vxo::answers::Answer answer;
  std::string error;
  if (line == nullptr || !vxo::answers::Parse(line, answer, error)) {
    dprintf_level(1, "Scripted answer refused: %s\n", error.c_str());
    return false;
  }
  vxo::answers::Push(answer);
  return true;
}

bool KDXLoadScriptedAnswersFromEnvironment() {
  const char* path = std::getenv("VXO_ANSWERS");
  // An unset or empty variable counts as success, so a start without a script is no error.
  if (path == nullptr || path[0] == '\0') return true;
  return vxo::answers::LoadFile(path);
}

bool KDXStartModalServices() {
  vxo::carbon::SetModalEventProc([](EventRecord& event) { gWindowServer.HandleEvent(event); });
  return KDXLoadScriptedAnswersFromEnvironment();
}
