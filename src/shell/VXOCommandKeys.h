// The console's command keys on the command-key server: the built-in ones
// the start-up registers ('hiPr', 'cmdk') and the ones the menus register
// by name and action. Main thread only.
#pragma once

#include "control/VXODeskTether.h"  // gCommandKeysWindowKeyIndex, made global in plug-in mode
#include "platform/core/CoreTypes.h"

// Registers a command key that shows name and runs action; nothing without
// a server. The entry's index, or -1.
SInt32 VXORegisterCommandKey(UInt8 key, SInt32 modifiers, OSType command, const char* name, void (*action)());
// 'hiPr' (Command-Option-Control-P) and 'cmdk' (Command-Option-Control-Z).
void KDXRegisterBuiltInCommandKeys();
// The command keys window (KDXCommandKeysWindow.h): finds the window of
// type 'ckwL'; showing without one creates it; stores 'visa' = show.
void ShowHideCommandKeysWindow(int show);
// Shows the window when there is none or it is hidden; hides it otherwise.
void ToggleCommandKeysWindowVisibility();
// What the two built-in keys run: the console window's high-power-mode
// command (default: nothing until the console window has it) and the
// toggle of the command keys window (ToggleCommandKeysWindowVisibility).
extern void (*gVXOHighPowerModeCommand)();
extern void (*gVXOToggleCommandKeysWindow)();
