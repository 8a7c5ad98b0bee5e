/*
 * Simulates the receiving end of a text drag within one process. Handlers register in one shared
 * list, and DropText builds a drag on its stack, then calls the matching handlers with a pointer
 * to it. During those calls handlers query the drag for its single text item and its point, and
 * may switch the hilite state on or off. A DragRef is therefore valid only until DropText returns.
 */
#include "platform/carbon/Drag.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct OpaqueDragRef {
  std::string text;
  Point where{0, 0};
};

namespace {

// Each install call adds its own entry with just one of the two procedures set, so the other stays
// null and must be tested before a call. A null window matches drops on every window.
struct Handlers {
  WindowRef window;
  DragTrackingHandlerUPP tracking = nullptr;
  DragReceiveHandlerUPP receive = nullptr;
  void* refCon = nullptr;
};

std::vector<Handlers>& All() {
  // Allocated on first use and never freed, so the list stays usable during static destruction at
  // exit.
  static auto* v = new std::vector<Handlers>;
  return *v;
}

bool gHilite = false;
Rect gHiliteBounds{0, 0, 0, 0};

bool Valid(DragRef d) { return d != nullptr; }

}  // namespace

OSErr InstallTrackingHandler(DragTrackingHandlerUPP h, WindowRef w, void* refCon) {
  if (h == nullptr) return paramErr;
  All().push_back({w, h, nullptr, refCon});
  return noErr;
}
OSErr InstallReceiveHandler(DragReceiveHandlerUPP h, WindowRef w, void* refCon) {
  if (h == nullptr) return paramErr;
  All().push_back({w, nullptr, h, refCon});
  return noErr;
}
OSErr RemoveTrackingHandler(DragTrackingHandlerUPP h, WindowRef w) {
  auto& v = All();
  // Removes only the first match, so a handler installed twice needs two removals.
  auto it = std::find_if(v.begin(), v.end(), [&](const Handlers& x) { return x.tracking == h && x.window == w; });
  if (it == v.end()) return paramErr;
  v.erase(it);
  return noErr;
}
OSErr RemoveReceiveHandler(DragReceiveHandlerUPP h, WindowRef w) {
  auto& v = All();
  auto it = std::find_if(v.begin(), v.end(), [&](const Handlers& x) { return x.receive == h && x.window == w; });
  if (it == v.end()) return paramErr;
  v.erase(it);
  return noErr;
}

OSErr CountDragItems(DragRef d, UInt16* count) {
  if (!Valid(d) || count == nullptr) return badDragRefErr;
  *count = 1;
  return noErr;
}
OSErr GetDragItemReferenceNumber(DragRef d, UInt16 index, DragItemRef* item) {
  if (!Valid(d) || item == nullptr) return badDragRefErr;
  if (index != 1) return badDragItemErr;
  *item = 1;
  return noErr;
}
OSErr GetFlavorDataSize(DragRef d, DragItemRef item, FlavorType type, Size* size) {
  if (!Valid(d) || size == nullptr) return badDragRefErr;
  if (item != 1) return badDragItemErr;
  if (type != kDragFlavorTypeText) return badDragFlavorErr;
  *size = Size(d->text.size());
  return noErr;
}
OSErr GetFlavorData(DragRef d, DragItemRef item, FlavorType type, void* buffer, Size* size, UInt32 offset) {
  if (!Valid(d) || size == nullptr) return badDragRefErr;
  if (item != 1) return badDragItemErr;
  if (type != kDragFlavorTypeText) return badDragFlavorErr;
  if (offset > d->text.size()) {
    *size = 0;
    return noErr;
  }
  // Clips the request to what remains: with 10 bytes of text, offset 8 and *size 5, n is 2. A null
  // buffer copies nothing but still reports n.
  const Size n = std::min<Size>(*size, Size(d->text.size() - offset));
  if (buffer != nullptr && n > 0) std::memcpy(buffer, d->text.data() + offset, size_t(n));
  *size = n;
  return noErr;
}
OSErr GetDragMouse(DragRef d, Point* mouse, Point* pinned) {
  if (!Valid(d)) return badDragRefErr;
  if (mouse) *mouse = d->where;
  if (pinned) *pinned = d->where;
  return noErr;
}
OSErr ShowDragHilite(DragRef d, RgnHandle region, Boolean) {
  if (!Valid(d)) return badDragRefErr;
  gHilite = true;
  gHiliteBounds = Rect{0, 0, 0, 0};
  if (region != nullptr) GetRegionBounds(region, &gHiliteBounds);
  return noErr;
}
OSErr HideDragHilite(DragRef d) {
  if (!Valid(d)) return badDragRefErr;
  // The bounds are kept, so LastDragHiliteBounds still answers after hiding.
  gHilite = false;
  return noErr;
}

bool vxo::carbon::DragHiliteShown() { return gHilite; }

Rect vxo::carbon::LastDragHiliteBounds() { return gHiliteBounds; }

OSErr vxo::carbon::DropText(WindowRef w, const std::string& text, Point where) {
  OpaqueDragRef drag{text, where};
  // Works on a copy, because a handler may install or remove handlers and so invalidate iterators
  // into the shared list. One removed during the drop is still called.
  std::vector<Handlers> mine;
  for (const Handlers& h : All())
    if (h.window == w || h.window == nullptr) mine.push_back(h);
  for (DragTrackingMessage m : {kDragTrackingEnterHandler, kDragTrackingEnterWindow, kDragTrackingInWindow})
    for (const Handlers& h : mine)
      if (h.tracking) h.tracking(m, w, h.refCon, &drag);
  OSErr result = dragNotAcceptedErr;
  for (const Handlers& h : mine)
    if (h.receive) {
      // If every receiver refuses, the last one's error is returned.
      result = h.receive(w, h.refCon, &drag);
      if (result == noErr) break;
    }
  // Leave messages follow the receive handlers, whether or not the drop was accepted.
  for (DragTrackingMessage m : {kDragTrackingLeaveWindow, kDragTrackingLeaveHandler})
    for (const Handlers& h : mine)
      if (h.tracking) h.tracking(m, w, h.refCon, &drag);
  gHilite = false;
  return result;
}
