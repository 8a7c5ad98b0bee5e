#include "shell/VXOMenuSeams.h"

#include "framework/KDXDocument.h"
#include "shell/VXOCommandKeys.h"
#include "shell/VXOUpdateFirmwareCommandHandler.h"
#include "shell/VXOPreferenencesSheet.h"

VXOMenuSeamTable gVXOMenuSeams = {
    [] {},
    [](FSSpec* file) {
      static const unsigned long kTypes[] = {'cnsl', 'mcns'};
      return KDXQueryDocumentQuestions().chooseOpenFile("", 2, kTypes, *file);
    },
    [] { VXOPreferenencesSheet::Open(); },  // it owns itself
    [] {},
    [] {},
    [] { ShowHideCommandKeysWindow(1); },
    [] {},
    [] { return false; },
    []() -> TCommandHandler* { return new VXOUpdateFirmwareCommandHandler; },
    [](UInt8 key, UInt16 modifiers, OSType command, const char* name, void (*action)()) {
      VXORegisterCommandKey(key, modifiers, command, name, action);
    },
};
