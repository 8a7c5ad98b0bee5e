// The text engine's one-line text box: TXNDrawCFStringTextBox lays a
// CFString out in the current port's font, size and face with the Cairo
// and FreeType layout TextState measures with, and draws it clipped to the
// box with its baseline one ascent below the box's top, at its left
// (flushness and justification 0). The text stays on one line. Main
// thread. Results: noErr; paramErr for a null string or box.
#pragma once

#include "platform/carbon/QuickDrawTypes.h"
#include "platform/cf/CFString.h"
#include "platform/core/CoreTypes.h"

typedef SInt32 Fract;
typedef SInt32 Fixed;
typedef void* ATSUStyle;  // the port's text state stands in for a style

// Option tag bits of a text box.
enum : UInt32 {
  kTXNSetFlushnessMask = 1u << 0,
  kTXNSetJustificationMask = 1u << 1,
  kTXNUseFontFallBackMask = 1u << 2,
  kTXNDontUpdateBoxRectMask = 1u << 5,  // the box is left as given
  kTXNDontDrawTextMask = 1u << 6,       // lays out (measures) only
  kTXNDontWrapTextMask = 1u << 9,
};

struct TXNTextBoxOptionsData {
  UInt32 optionTags;
  Fract flushness;
  Fract justification;
  Fixed rotation;
  void* options;
};

// Draws (unless kTXNDontDrawTextMask) and, unless kTXNDontUpdateBoxRectMask,
// sets the box to the laid-out text: right = left + width, bottom = top +
// ascent + descent. Options null: drawing, updating the box.
OSStatus TXNDrawCFStringTextBox(CFStringRef text, Rect* box, ATSUStyle style, const TXNTextBoxOptionsData* options);

// Makes the text engine ready (the fonts of the families loaded once).
OSStatus TXNInitTextension();
