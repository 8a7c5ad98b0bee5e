// The modifier-key tests the widgets decide clicks and keys with, read from
// the platform's current key modifiers. The Command and Option tests also
// answer true while gForceCommand or gForceOption is set (nothing in the
// system sets them).
// Main thread.
#pragma once

extern int gForceCommand;
extern int gForceOption;

// Command (0x0100) is down.
bool KDXIsCommandKeyDown();
// Shift (0x0200) is down.
bool KDXIsShiftKeyDown();
// Option (0x0800) is down.
bool KDXIsOptionKeyDown();
// Control (0x1000) is down.
bool KDXIsControlKeyDown();
// Every bit of mask is down.
bool KDXIsCommandChordDown(unsigned long mask);
// The current mouse-button state's secondary bit (2), or 0.
unsigned long KDXIs2ndButtonClick();
// The secondary button or Control is down.
bool KDXIsContextClick();
