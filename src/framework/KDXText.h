// Measuring and drawing text in the current port's font: CFStrings and
// UTF-8 bytes laid out on one line by the text engine's text box, with
// byte-wise (Mac OS Roman) QuickDraw text as the fallback for bytes that
// are not UTF-8. Measuring and drawing agree: drawing advances the pen by
// the measured width. Main thread.
#pragma once

#include "platform/cf/CFString.h"
#include "platform/core/CoreTypes.h"

class KDXString;

// Pixel widths; 0 for a null string or no bytes.
SInt32 KDXTextWidth(CFStringRef text);
SInt32 KDXTextWidth(const void* bytes, short offset, long length);
SInt32 KDXTextWidth(const KDXString& text);

// Draws with the baseline on the pen and moves the pen right by the width.
void KDXDrawText(CFStringRef text);
void KDXDrawText(const void* bytes, short offset, long length);
void KDXDrawText(const KDXString& text);

// Start-up: makes the text engine ready before the first window draws.
void KDXInitTextRendering();
