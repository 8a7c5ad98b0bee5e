#include "platform/carbon/Dialogs.h"

#include <cstdio>
#include <string>

namespace {

std::string gParamText[4];

std::string FromPascal(ConstStr255Param p) {
  return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

DialogItemIndex ShowAlert(const char* kind, SInt16 alertID) {
  std::string text = gParamText[0];
  for (int i = 1; i < 4; ++i) {
    if (!gParamText[i].empty()) text += " " + gParamText[i];
  }
  std::fprintf(stderr, "%s alert %d: %s\n", kind, int(alertID), text.c_str());
  std::fflush(stderr);
  return 1;
}

}  // namespace

void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3) {
  gParamText[0] = FromPascal(p0);
  gParamText[1] = FromPascal(p1);
  gParamText[2] = FromPascal(p2);
  gParamText[3] = FromPascal(p3);
}

DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Plain", alertID); }
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Stop", alertID); }
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Note", alertID); }
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Caution", alertID); }
