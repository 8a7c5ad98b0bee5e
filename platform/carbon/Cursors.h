// Cursor calls of QuickDraw: the arrow, black-and-white cursors ('CURS'
// resources, or the built-in I-beam, cross, plus and watch, ids 1 to 4),
// colour cursors ('crsr' resources, shown by their one-bit image), and
// the hide, show and obscure nesting. The current cursor is recorded for
// tests and set on the desktop's SDL window when there is one. Main thread.
#pragma once

#include "platform/carbon/QuickDrawTypes.h"

struct Cursor {
  UInt16 data[16];  // one row a word, the leftmost pixel in the top bit; 1 is black
  UInt16 mask[16];  // 1 is opaque
  Point hotSpot;
};
typedef Cursor* CursPtr;
typedef CursPtr* CursHandle;

// Colour cursor: what the stand-in keeps of a 'crsr' resource.
struct CCrsr {
  SInt16 crsrType;
  UInt16 crsr1Data[16];
  UInt16 crsrMask[16];
  Point crsrHotSpot;
  SInt16 id;
};
typedef CCrsr* CCrsrPtr;
typedef CCrsrPtr* CCrsrHandle;

enum : SInt16 { iBeamCursor = 1, crossCursor = 2, plusCursor = 3, watchCursor = 4 };

// The arrow, and the cursor shown (the hide level back to 0).
void InitCursor();
// The 'CURS' resource id, else the built-in cursor of ids 1 to 4; null
// for any other id. The handle stays valid for the program's life.
CursHandle GetCursor(SInt16 cursorID);
void SetCursor(const Cursor* cursor);  // null changes nothing
// The 'crsr' resource id; null without one (or when it is shorter than
// its header). The caller disposes of it.
CCrsrHandle GetCCursor(SInt16 crsrID);
void SetCCursor(CCrsrHandle cursor);
void DisposeCCursor(CCrsrHandle cursor);
// Nest: each HideCursor needs a ShowCursor; the cursor shows at level 0.
void HideCursor();
void ShowCursor();
// Hidden until the mouse moves.
void ObscureCursor();

namespace vxo::carbon {
struct CursorRecord {
  enum Kind { arrow, blackAndWhite, color };
  Kind kind;
  const Cursor* cursor;  // blackAndWhite: what SetCursor was given
  CCrsrHandle colorCursor;  // color
  int hideLevel;  // 0 shown; above 0 hidden
  bool obscured;
  int changes;  // how often the cursor was set since the program started
};
CursorRecord CurrentCursor();
// The mouse moved: an obscured cursor shows again.
void CursorMouseMoved();
}  // namespace vxo::carbon
