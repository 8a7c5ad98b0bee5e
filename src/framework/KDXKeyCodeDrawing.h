// How a command key and its modifiers are drawn and measured: the
// modifier symbols (Command, Shift, Option, Control, in that order) in the
// menu command-key theme font, then the key: a keyboard glyph (Return,
// arrows, function keys, ...) or its character. The key is a virtual key
// code (0-127) whose row of the key table gives what is drawn; a row
// without a code draws nothing. The current text state is as it was
// afterwards. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

// Draws at the pen position, moving it right.
void DrawKeyCode(unsigned char keyCode, long modifiers);
// The width in pixels of the same drawing; 0 when nothing would be drawn.
SInt16 MeasureKeyCode(unsigned char keyCode, long modifiers);
// The virtual key code of a key-table code (the first key whose row has
// it); kKDXNoVirtualKey for a code without a row.
constexpr unsigned char kKDXNoVirtualKey = 0xFF;
unsigned char KDXVirtualKeyOfCode(UInt8 code);
