// The colour picker: a small app-modal dialog that asks for a colour as six
// hexadecimal digits (red, green, blue; "RRGGBB", a leading '#' allowed),
// starting at the given colour. Scripted answers reach it as "text RRGGBB"
// or "cancel". Main thread only.
#pragma once

#include "platform/carbon/QDPorts.h"

// True with the chosen colour when the user accepted a readable colour;
// false (chosen untouched) when cancelled or the text is no colour.
bool KDXPickColor(const char* prompt, const RGBColor& start, RGBColor& chosen);

// "RRGGBB" (or "#RRGGBB", surrounding blanks ignored) to a colour of
// 16-bit components; false for anything else.
bool KDXParseColorText(const char* text, RGBColor& colour);
void KDXFormatColorText(const RGBColor& colour, char text[7]);
