/*
 * Keeps one record of the current cursor and passes new images and visibility on to the display
 * layer. Setting a cursor fills gRecord and sends the image; hiding, showing and obscuring only
 * change fields from which ApplyVisibility works out whether the pointer shows. Black-and-white
 * cursors come from resources that FlipCursor puts in native order as they load, or from the
 * tables below, while colour ones are read field by field. The record is shared without locks.
 */
#include "platform/carbon/Cursors.h"

#include <cstring>
#include <map>

#include "platform/carbon/CoreEndian.h"
#include "platform/carbon/Resources.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"
#include "platform/display/Display.h"

namespace {

constexpr size_t kCursorBytes = 68;  // 16 rows of data, 16 of mask, the hot spot
// The last field GetCCursor reads ends at byte 86, so this minimum covers all its reads.
constexpr size_t kCrsrHeaderBytes = 96;

vxo::carbon::CursorRecord gRecord{vxo::carbon::CursorRecord::arrow, nullptr, nullptr, 0, false, 0};

// The built-in cursors: rows from the top, the leftmost pixel in the top bit.
struct BuiltIn {
  UInt16 data[16];
  SInt16 hotV, hotH;
};
const BuiltIn kIBeam = {{0x0C60, 0x0280, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100,
                         0x0100, 0x0100, 0x0100, 0x0280, 0x0C60},
                        8, 7};
const BuiltIn kCross = {{0x0400, 0x0400, 0x0400, 0x0400, 0x0400, 0xFFE0, 0x0400, 0x0400, 0x0400, 0x0400, 0x0400,
                         0x0000, 0x0000, 0x0000, 0x0000, 0x0000},
                        5, 5};
const BuiltIn kPlus = {{0x0000, 0x0E00, 0x0A00, 0x0A00, 0x0A00, 0xFBE0, 0x8020, 0xFBE0, 0x0A00, 0x0A00, 0x0A00,
                        0x0E00, 0x0000, 0x0000, 0x0000, 0x0000},
                       6, 6};
const BuiltIn kWatch = {{0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x4080, 0x8440, 0x8440, 0x8460, 0x9C40, 0x8040, 0x4080,
                         0x3F00, 0x3F00, 0x3F00, 0x3F00, 0x0000},
                        8, 8};

// A built-in cursor's mask: its image, widened by one pixel each way so
// that it reads on any background.
UInt16 Widened(const UInt16* rows, int row) {
  // A lone pixel in three equal rows of 0x0100 gives 0x0380. The casts drop a bit shifted past the
  // left edge, and rows outside 0 to 15 count as empty.
  UInt16 m = 0;
  for (int r = row - 1; r <= row + 1; r++) {
    if (r < 0 || r > 15) continue;
    m |= rows[r] | UInt16(rows[r] << 1) | UInt16(rows[r] >> 1);
  }
  return m;
}

CursHandle MakeBuiltIn(const BuiltIn& b) {
  Handle h = NewHandleClear(sizeof(Cursor));
  Cursor* c = reinterpret_cast<Cursor*>(*h);
  std::memcpy(c->data, b.data, sizeof c->data);
  for (int r = 0; r < 16; r++) c->mask[r] = Widened(b.data, r);
  c->hotSpot = Point{b.hotV, b.hotH};
  return reinterpret_cast<CursHandle>(h);
}

// Builds each word from its big-endian bytes and stores it in the host's order: 0x0C, 0x60 becomes
// the value 0x0C60. An odd last byte is left alone.
OSStatus FlipCursor(OSType, OSType, SInt16, void* data, ByteCount size, Boolean, void*) {
  // Every field of a 'CURS' is a 16-bit word.
  UInt8* p = static_cast<UInt8*>(data);
  for (ByteCount i = 0; i + 1 < size; i += 2) {
    const UInt16 w = UInt16(p[i] << 8 | p[i + 1]);
    std::memcpy(p + i, &w, 2);
  }
  return noErr;
}

void InstallFlipper() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  CoreEndianInstallFlipper(kCoreEndianResourceManagerDomain, 'CURS', FlipCursor, nullptr);
}

void Show(const UInt16* data, const UInt16* mask, Point hot) {
  gRecord.changes++;
  vxo::display::SetCursorImage(data, mask, hot.h, hot.v);
}

// Both conditions must hold, so ShowCursor alone does not bring back an obscured cursor, nor does
// a mouse move bring back a hidden one.
void ApplyVisibility() { vxo::display::ShowCursor(gRecord.hideLevel <= 0 && !gRecord.obscured); }

}  // namespace

// Clears both reasons for hiding, but changes keeps counting up.
void InitCursor() {
  gRecord.kind = vxo::carbon::CursorRecord::arrow;
  gRecord.cursor = nullptr;
  gRecord.colorCursor = nullptr;
  gRecord.hideLevel = 0;
  gRecord.obscured = false;
  gRecord.changes++;
  vxo::display::SetCursorImage(nullptr, nullptr, 0, 0);
  ApplyVisibility();
}

CursHandle GetCursor(SInt16 cursorID) {
  // Must come before GetResource, since the flipper runs while the resource loads.
  InstallFlipper();
  Handle h = GetResource('CURS', cursorID);
  // A resource that is too short is passed over, and the id may still match a built-in cursor.
  if (h != nullptr && GetHandleSize(h) >= Size(kCursorBytes)) return reinterpret_cast<CursHandle>(h);
  // Reachable for the program's life, as the system's own cursors are.
  static auto* builtIns = new std::map<SInt16, CursHandle>;
  const BuiltIn* b = cursorID == iBeamCursor    ? &kIBeam
                     : cursorID == crossCursor ? &kCross
                     : cursorID == plusCursor  ? &kPlus
                     : cursorID == watchCursor ? &kWatch
                                               : nullptr;
  if (b == nullptr) return nullptr;
  // A new map entry starts null, so the cursor is made once and later calls return the same
  // handle.
  CursHandle& slot = (*builtIns)[cursorID];
  if (slot == nullptr) slot = MakeBuiltIn(*b);
  return slot;
}

// Records the caller's pointer without copying, so the Cursor must outlive its use through
// CurrentCursor. The hide level is untouched: a hidden cursor stays hidden.
void SetCursor(const Cursor* cursor) {
  if (cursor == nullptr) return;
  gRecord.kind = vxo::carbon::CursorRecord::blackAndWhite;
  gRecord.cursor = cursor;
  gRecord.colorCursor = nullptr;
  Show(cursor->data, cursor->mask, cursor->hotSpot);
}

// No flipper is installed for 'crsr' here, so LoadBE16 converts each word. Every successful call
// makes a new handle.
CCrsrHandle GetCCursor(SInt16 crsrID) {
  Handle r = GetResource('crsr', crsrID);
  if (r == nullptr || GetHandleSize(r) < Size(kCrsrHeaderBytes)) return nullptr;
  // Header: type, three offsets and a flag word before the one-bit image
  // (at 18), its mask (50) and the hot spot (82); all big-endian.
  const UInt8* p = reinterpret_cast<const UInt8*>(*r);
  Handle h = NewHandleClear(sizeof(CCrsr));
  CCrsr* c = reinterpret_cast<CCrsr*>(*h);
  c->crsrType = SInt16(vxo::LoadBE16(p));
  for (int i = 0; i < 16; i++) {
    c->crsr1Data[i] = vxo::LoadBE16(p + 18 + 2 * i);
    c->crsrMask[i] = vxo::LoadBE16(p + 50 + 2 * i);
  }
  c->crsrHotSpot = Point{SInt16(vxo::LoadBE16(p + 82)), SInt16(vxo::LoadBE16(p + 84))};
  c->id = crsrID;
  return reinterpret_cast<CCrsrHandle>(h);
}

void SetCCursor(CCrsrHandle cursor) {
  if (cursor == nullptr || *cursor == nullptr) return;
  gRecord.kind = vxo::carbon::CursorRecord::color;
  gRecord.cursor = nullptr;
  gRecord.colorCursor = cursor;
  Show((*cursor)->crsr1Data, (*cursor)->crsrMask, (*cursor)->crsrHotSpot);
}

void DisposeCCursor(CCrsrHandle cursor) {
  if (cursor == nullptr) return;
  // Keeps CurrentCursor from handing out a disposed handle; kind stays color.
  if (gRecord.colorCursor == cursor) gRecord.colorCursor = nullptr;
  DisposeHandle(reinterpret_cast<Handle>(cursor));
}

void HideCursor() {
  gRecord.hideLevel++;
  ApplyVisibility();
}

void ShowCursor() {
  // Stops at 0, so surplus calls are not saved up against a later HideCursor.
  if (gRecord.hideLevel > 0) gRecord.hideLevel--;
  ApplyVisibility();
}

void ObscureCursor() {
  gRecord.obscured = true;
  ApplyVisibility();
}

namespace vxo::carbon {
CursorRecord CurrentCursor() { return gRecord; }
void CursorMouseMoved() {
  // Spares the display a call on each ordinary mouse move.
  if (!gRecord.obscured) return;
  gRecord.obscured = false;
  ApplyVisibility();
}
}  // namespace vxo::carbon
