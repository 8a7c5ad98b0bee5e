// The modifier-key tests the widgets decide clicks and keys with, read from
// the platform's current key modifiers. The Command test also answers true
// while gForceCommand is set (nothing in the system sets it).
// Main thread.
#pragma once

extern int gForceCommand;

// Command (0x0100) is down.
bool KDXIsCommandKeyDown();
// Shift (0x0200) is down.
bool KDXIsShiftKeyDown();
