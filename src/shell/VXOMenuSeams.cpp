#include "shell/VXOMenuSeams.h"

#include "shell/VXOCommandKeys.h"
#include "shell/VXOUpdateFirmwareCommandHandler.h"

VXOMenuSeamTable gVXOMenuSeams = {
    [] {},
    [](FSSpec*) { return false; },
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return false; },
    []() -> TCommandHandler* { return new VXOUpdateFirmwareCommandHandler; },
    [](UInt8 key, UInt16 modifiers, OSType command, const char* name, void (*action)()) {
      VXORegisterCommandKey(key, modifiers, command, name, action);
    },
};
