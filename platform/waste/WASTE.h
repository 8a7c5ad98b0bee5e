// The text engine stand-in: one editable, mono-styled text in a handle,
// laid out in lines that wrap at the destination rectangle's right edge
// (a destination 32767 pixels wide keeps each paragraph on one line), shown
// through a view rectangle of the current port. Selection and caret, clicks
// (Shift extends, a double click selects a word), keys, cut, copy, paste
// and one level of undo, drawing inside an update region, caret blinking,
// and dropped text. Text is Mac OS Roman bytes measured in the port's font.
// The scrap is in-process and also the desktop's clipboard when the SDL
// window is shown. Main thread only.
// Results: noErr, paramErr, memFullErr, weCantUndoErr, weUndefinedSelectorErr.
#pragma once

#include <string>

#include "platform/carbon/Drag.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"

typedef struct OpaqueWEReference* WEReference;
typedef UInt32 OptionBits;
typedef OSType WESelector;

struct LongRect {
  SInt32 top;
  SInt32 left;
  SInt32 bottom;
  SInt32 right;
};

enum : OSErr { weCantUndoErr = -10015, weUndefinedSelectorErr = -50 };

// Feature bits of WENew (0x0DC1 is what the dialogs use).
enum : OptionBits {
  weFAutoScroll = 1u << 0,
  weFUndo = 1u << 6,
  weFIntCutAndPaste = 1u << 7,
  weFDragAndDrop = 1u << 8,
  weFMonoStyled = 1u << 10,
  weFOutlineHilite = 1u << 11,
};

struct LongPt {
  SInt32 v;
  SInt32 h;
};

enum : WESelector {
  weRefCon = 'refc',  // void*
};

// The drag hilite region of a drop target: the callback fills the region
// (local coordinates of the window it is given, the window of the port the
// drag is tracked in) and answers whether it did.
typedef Boolean (*WEDragRgnGetterProcPtr)(RgnHandle region, WindowRef window);

OSErr WENew(const LongRect* destRect, const LongRect* viewRect, OptionBits features, WEReference* outWE);
// Disposes of the engine and of the text handle it holds.
void WEDispose(WEReference we);
OSErr WESetInfo(WESelector selector, const void* info, WEReference we);
OSErr WEGetInfo(WESelector selector, void* info, WEReference we);

// The engine takes the handle as its text (edits resize it in place); the
// handle it held before is left to the caller (the empty one WENew made
// is disposed of). The selection goes to 0.
OSErr WEUseText(Handle text, WEReference we);
// Only stores the handle (null: none) as the engine's text: no new line
// breaks, no selection change, and the handle it held before is left to
// its owner (the empty one WENew made is disposed of, as no one else
// holds it). For detaching a field's text before the next one comes.
void WEDirectlySetTextHandle(Handle text, WEReference we);
Handle WEGetText(WEReference we);
SInt32 WEGetTextLength(WEReference we);
// Recomputes the line breaks (after the text, the font or the rectangles change).
OSErr WECalText(WEReference we);
SInt32 WECountLines(WEReference we);
// Offset of the first byte of line (from 0); the text length past the last.
SInt32 WEGetLineStart(SInt32 line, WEReference we);

void WESetDestRect(const LongRect* rect, WEReference we);
void WEGetDestRect(LongRect* rect, WEReference we);
void WESetViewRect(const LongRect* rect, WEReference we);
void WEGetViewRect(LongRect* rect, WEReference we);

void WEActivate(WEReference we);
void WEDeactivate(WEReference we);
Boolean WEIsActive(WEReference we);

// Offsets are clamped to the text (0 to 0x0FFFFFFF selects all).
void WESetSelection(SInt32 start, SInt32 end, WEReference we);
void WEGetSelection(SInt32* start, SInt32* end, WEReference we);

// A click at a local point; shiftKey in modifiers extends the selection.
void WEClick(Point hitPoint, EventModifiers modifiers, UInt32 clickTime, WEReference we);
// A character: text is inserted; backspace (8) and forward delete (0x7F)
// delete; the arrows (0x1C to 0x1F) move the caret (Shift extends).
void WEKey(SInt16 key, EventModifiers modifiers, WEReference we);
// Inserts bytes in place of the selection (one undoable step).
OSErr WEInsert(const void* text, SInt32 length, WEReference we);
OSErr WECut(WEReference we);
OSErr WECopy(WEReference we);
OSErr WEPaste(WEReference we);
// Undoes the last change; undoing again redoes it.
OSErr WEUndo(WEReference we);

// Draws the text inside the view rectangle and the region (null: all) on
// the current port; the selection is inverted and the caret drawn when active.
void WEUpdate(RgnHandle updateRegion, WEReference we);
// Blinks the caret (every GetCaretTime ticks); maxSleep receives the ticks
// until the next blink.
void WEIdle(UInt32* maxSleep, WEReference we);
// Whether the caret is shown at this moment (tests).
Boolean WECaretShown(WEReference we);

// The drop target: the drag hilite follows the drag inside the view (the
// getter's region when it answers true, else the view outset by 3);
// receiving inserts the dragged 'TEXT' at the drop point.
OSErr WETrackDrag(DragTrackingMessage message, DragRef drag, WEReference we);
OSErr WEReceiveDrag(DragRef drag, WEReference we);

// Offset nearest to a local point.
SInt32 WEGetOffset(Point where, WEReference we);
// The local point of an offset: the top of its line and the left edge of
// its character (one line further down, at the left, after a final
// return), pinned into the destination's width; lineHeight (may be null)
// gets the line's height. Lines are left aligned.
void WEGetPoint(SInt32 offset, LongPt* point, SInt16* lineHeight, WEReference we);
// The same, except that the end of the text is always the start of the
// line below the last one, whatever the last character is.
void WEGetPointHacked(SInt32 offset, LongPt* point, SInt16* lineHeight, WEReference we);
// A new region (the caller disposes of it) covering the range as it is
// highlighted: from the start's point to the destination's right edge, the
// lines between whole, and the last line up to the end's point, the points
// by WEGetPointHacked; so a range that reaches the end of the text covers
// its last line to the right edge. Empty for an empty range.
RgnHandle WEGetHiliteRgn(SInt32 rangeStart, SInt32 rangeEnd, WEReference we);
// The drag hilite getter; null (the default) hilites the view outset by 3.
void WESetDragRgnGetterProc(WEDragRgnGetterProcPtr proc, WEReference we);

UInt32 GetCaretTime();

namespace vxo::waste {
// The scrap's text (Mac OS Roman), and setting it (tests).
std::string ScrapText();
void SetScrapText(const std::string& text);
}  // namespace vxo::waste
