#include "shell/VXOMenuSeams.h"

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
    [](UInt8, UInt16, OSType, const char*, void (*)()) {},
};
