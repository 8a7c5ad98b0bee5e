#include "shell/VXOMenuSeams.h"

#include "shell/VXOCommandKeys.h"

VXOMenuSeamTable gVXOMenuSeams = {
    [] {},
    [](FSSpec*) { return false; },
    [] {},
    [] {},
    [] {},
    [] {},
    [] {},
    [] { return false; },
    []() -> TCommandHandler* { return nullptr; },
    [](UInt8 key, UInt16 modifiers, OSType command, const char* name, void (*action)()) {
      VXORegisterCommandKey(key, modifiers, command, name, action);
    },
};
