// Drag Manager stand-in, the part that receives: tracking and receive
// handlers per window, the dragged items' flavours, the mouse of a drag
// and the drag hilite. Drags come from vxo::carbon::DropText (the desktop
// and tests), which runs the window's tracking handlers (enter, in window,
// leave) and then its receive handlers at a global point.
// Main thread only. Results: noErr, paramErr, badDragFlavorErr,
// badDragItemErr, dragNotAcceptedErr.
#pragma once

#include <string>

#include "platform/carbon/MacWindows.h"

typedef struct OpaqueDragRef* DragRef;
typedef UInt32 DragItemRef;
typedef OSType FlavorType;
typedef SInt16 DragTrackingMessage;
enum : DragTrackingMessage {
  kDragTrackingEnterHandler = 1,
  kDragTrackingEnterWindow = 2,
  kDragTrackingInWindow = 3,
  kDragTrackingLeaveWindow = 4,
  kDragTrackingLeaveHandler = 5,
};
enum : OSErr { badDragRefErr = -1850, badDragItemErr = -1851, badDragFlavorErr = -1852, dragNotAcceptedErr = -1857 };
enum : FlavorType { kDragFlavorTypeText = 'TEXT' };

typedef OSErr (*DragTrackingHandlerProcPtr)(DragTrackingMessage message, WindowRef window, void* refCon,
                                            DragRef drag);
typedef OSErr (*DragReceiveHandlerProcPtr)(WindowRef window, void* refCon, DragRef drag);
typedef DragTrackingHandlerProcPtr DragTrackingHandlerUPP;
typedef DragReceiveHandlerProcPtr DragReceiveHandlerUPP;
inline DragTrackingHandlerUPP NewDragTrackingHandlerUPP(DragTrackingHandlerProcPtr p) { return p; }
inline DragReceiveHandlerUPP NewDragReceiveHandlerUPP(DragReceiveHandlerProcPtr p) { return p; }

OSErr InstallTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window, void* refCon);
OSErr InstallReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window, void* refCon);
OSErr RemoveTrackingHandler(DragTrackingHandlerUPP handler, WindowRef window);
OSErr RemoveReceiveHandler(DragReceiveHandlerUPP handler, WindowRef window);

OSErr CountDragItems(DragRef drag, UInt16* count);
OSErr GetDragItemReferenceNumber(DragRef drag, UInt16 index, DragItemRef* item);
OSErr GetFlavorDataSize(DragRef drag, DragItemRef item, FlavorType type, Size* size);
OSErr GetFlavorData(DragRef drag, DragItemRef item, FlavorType type, void* buffer, Size* size, UInt32 offset);
// The mouse (and the pinned mouse) in global coordinates.
OSErr GetDragMouse(DragRef drag, Point* mouse, Point* globalPinnedMouse);
// The hilite region is in the window's local coordinates.
OSErr ShowDragHilite(DragRef drag, RgnHandle region, Boolean inside);
OSErr HideDragHilite(DragRef drag);

namespace vxo::carbon {
// Drops text (Mac OS Roman bytes, flavour 'TEXT') on the window at a global
// point: the tracking handlers see enter, in window and leave, then the
// receive handlers run until one accepts. The first receive result
// (dragNotAcceptedErr when no handler is installed).
OSErr DropText(WindowRef window, const std::string& text, Point where);
// Whether the drag hilite is shown now (tests).
bool DragHiliteShown();
// The bounds of the region the drag hilite showed last (tests).
Rect LastDragHiliteBounds();
}  // namespace vxo::carbon
