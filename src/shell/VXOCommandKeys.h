// The console's command keys on the command-key server: the built-in ones
// the start-up registers ('hiPr', 'cmdk') and the ones the menus register
// by name and action. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

// Registers a command key that shows name and runs action; nothing without
// a server. The entry's index, or -1.
SInt32 VXORegisterCommandKey(UInt8 key, SInt32 modifiers, OSType command, const char* name, void (*action)());
// 'hiPr' (Command-Option-Control-P) and 'cmdk' (Command-Option-Control-Z).
void KDXRegisterBuiltInCommandKeys();
// The index of the 'cmdk' entry, -1 before it is registered.
extern SInt32 gCommandKeysWindowKeyIndex;
// What the two built-in keys run: the console window's high-power-mode
// command and the toggle of the command keys window. Defaults: nothing;
// the objects fill them when they exist.
extern void (*gVXOHighPowerModeCommand)();
extern void (*gVXOToggleCommandKeysWindow)();
