// Offscreen graphics worlds: ports whose pixels are a pixel map of 8 bits
// (indexed through a colour table), 16 bits (1-5-5-5) or 32 bits
// (0xFFRRGGBB), all native-endian, that callers may also read and write
// directly through the pixel map's base address and row bytes. QuickDraw
// draws into every depth; in 8 and 16 bits the pen's and CopyBits' xor
// modes flip the pixel values' bits. Dirty regions of ports, colour
// tables, and DeviceLoop over the one screen live here too.
// Main thread only.
#pragma once

#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"

typedef CGrafPtr GWorldPtr;
typedef OSErr QDErr;
typedef UInt32 GWorldFlags;
enum : GWorldFlags {
  pixPurge = 1 << 0,
  noNewDevice = 1 << 1,
  useTempMem = 1 << 2,
  keepLocal = 1 << 3,
  pixelsPurgeable = 1 << 6,
  pixelsLocked = 1 << 7,
  kNativeEndianPixMap = 1 << 8,
};

// NewGWorld's refusals beside paramErr and memFullErr.
enum : OSErr {
  cDepthErr = -157,    // a depth other than 0, 8, 16 or 32
  rowBytesErr = -158,  // rows wider than the 14 bits of row bytes hold
};

struct ColorSpec {
  SInt16 value;
  RGBColor rgb;
};

// ctSize is the number of entries less one.
struct ColorTable {
  SInt32 ctSeed;
  SInt16 ctFlags;
  SInt16 ctSize;
  ColorSpec ctTable[1];
};
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

// rowBytes carries two flag bits above its 14 bits of byte count (0xC000:
// a pixel map); GetPixRowBytes masks them off.
struct PixMap {
  Ptr baseAddr;
  SInt16 rowBytes;
  Rect bounds;
  SInt16 pmVersion;
  SInt16 pixelType;  // 0 indexed, 16 direct
  SInt16 pixelSize;  // 8, 16 or 32
  SInt16 cmpCount;   // 1 indexed, 3 direct
  SInt16 cmpSize;    // 8 indexed, 5 for 16 bits, 8 for 32
  CTabHandle pmTable;  // indexed maps only
};
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

constexpr SInt16 kPixMapRowBytesFlags = SInt16(0xC000);
constexpr SInt16 kMaxRowBytes = 0x3FFF;

// A world of the depth (0: the deepest screen's, 32) over the rectangle,
// white (index 0 in 8 bits), its port rectangle the bounds. An 8-bit world
// takes a copy of the table (the standard 256-colour table when none).
// Errors: paramErr for an empty rectangle or no result pointer, cDepthErr,
// rowBytesErr for rows wider than 0x3FFF bytes (a 32-bit world wider than
// 4095 pixels), memFullErr. On an error *offscreenGWorld is null.
QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags);
void DisposeGWorld(GWorldPtr offscreenGWorld);
// The current port and device; SetGWorld makes them current (a null
// device keeps the main screen's).
void GetGWorld(CGrafPtr* port, GDHandle* gdh);
void SetGWorld(CGrafPtr port, GDHandle gdh);
GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
// The pixel map of any port (a window's is 32 bits); null for none.
PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
PixMapHandle GetPortPixMap(CGrafPtr port);
// The pixels never move here; locking only counts.
Boolean LockPixels(PixMapHandle pm);
void UnlockPixels(PixMapHandle pm);
Ptr GetPixBaseAddr(PixMapHandle pm);
SInt32 GetPixRowBytes(PixMapHandle pm);
SInt16 GetPixDepth(PixMapHandle pm);
// True for every port that belongs to no window.
Boolean IsPortOffscreen(CGrafPtr port);

// A port's dirty region (local coordinates): what the next flush of its
// buffer shows. QDFlushPortBuffer with no region flushes and empties it.
// What is written straight into a port's pixels (through GetPixBaseAddr)
// is seen only where it is added here.
OSStatus QDSetDirtyRegion(CGrafPtr port, RgnHandle rgn);
OSStatus QDGetDirtyRegion(CGrafPtr port, RgnHandle rgn);
OSStatus QDAddRectToDirtyRegion(CGrafPtr port, const Rect* bounds);
OSStatus QDAddRegionToDirtyRegion(CGrafPtr port, RgnHandle rgn);
Boolean QDIsPortBufferDirty(CGrafPtr port);

// Standard tables: 1, 2, 4 and 8 give 2, 4, 16 and 256 colours (white
// first, black last); 33, 34, 36 and 40 the grey ramps of those sizes.
// The caller disposes of the copy. Null for other ids.
CTabHandle GetCTable(SInt16 ctID);
void DisposeCTable(CTabHandle cTable);
// A table's entries were changed in place: its seed moves on, and the
// worlds using it re-read it.
void CTabChanged(CTabHandle cTable);
// The index of the nearest colour of the current port's table (an 8-bit
// world's), or of the standard 256-colour table for other ports.
SInt32 Color2Index(const RGBColor* color);
void Index2Color(SInt32 index, RGBColor* color);

// DeviceLoop calls the procedure once for each screen the region touches
// (here the one 32-bit screen), with the screen's depth and flags.
typedef void (*DeviceLoopDrawingProcPtr)(SInt16 depth, SInt16 deviceFlags, GDHandle targetDevice, SRefCon userData);
typedef DeviceLoopDrawingProcPtr DeviceLoopDrawingUPP;
typedef UInt32 DeviceLoopFlags;
enum : DeviceLoopFlags { singleDevices = 1 << 0, dontMatchSeeds = 1 << 1, allDevices = 1 << 2 };
inline DeviceLoopDrawingUPP NewDeviceLoopDrawingUPP(DeviceLoopDrawingProcPtr proc) { return proc; }
inline void DisposeDeviceLoopDrawingUPP(DeviceLoopDrawingUPP) {}
void DeviceLoop(RgnHandle drawingRgn, DeviceLoopDrawingUPP drawingProc, SRefCon userData, DeviceLoopFlags flags);
