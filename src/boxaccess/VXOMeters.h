// A box's hardware meters (the meter block read into the record's buffer,
// its conversion into meter entries, driving the box's meters from the
// console) and its status words (clock and digital-input lock, power mode,
// headphone buttons), measured sample rate and DSP load. Polled from the
// main thread's idle time; every operation takes the library lock. Box
// indices that name no box give the fallbacks stated below.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"


// Button word bits.
constexpr UInt32 kVXOButtonCansMute = 0x1;
constexpr UInt32 kVXOButtonCansDim = 0x2;
// Status word bits; the 7k card's digital inputs 0-3 are locked when their bit is clear.
constexpr UInt32 kVXOStatusClockLocked = 0x1;
constexpr UInt32 kVXOStatusDILocked = 0x2;
constexpr UInt32 kVXOStatusHighPower = 0x4;
constexpr UInt32 kVXOStatus7kDIShift[4] = {3, 5, 7, 9};

// A failed meter read leaves the box alone this long (about 4.29 s).
constexpr UInt64 kVXOMeterBackoffNanos = 4294967295ull;
// The meter words VXOSetBoxHWMeterData writes.
constexpr UInt32 kVXOHWMeterSetCount = 76;
// Output meters from this one on lie in the output meter area.
constexpr UInt32 kVXOOutputAreaFirstMeter = 20;

// One meter entry: the library writes the two f32 fields only (peak only
// with peak-hold meters); the other two words are the caller's.
struct VXOMeterEntry {
  Float32 peak;
  UInt32 callerWord1;
  Float32 level;
  UInt32 callerWord2;
};
static_assert(sizeof(VXOMeterEntry) == 16);

// Reads the meter block into the record's buffer in reads of 2 quadlets;
// 0, the read error (then backs off), or 0 while backing off or without a
// box, meter address or buffer.
OSStatus VXOBoxRefreshHWMeterData(UInt32 box);
// Converts the buffer into entries 0..inputs-1 and 0..outputs-1; entries
// the box has no meter for are left as they were. Nothing without a buffer
// or with null arrays.
void VXOBoxQueryMeters(UInt32 box, UInt32 inputs, UInt32 outputs, VXOMeterEntry* inputEntries,
                       VXOMeterEntry* outputEntries);
// 76 values (0..1, fixed point 2^31) written at the meter address; 0, the
// write error, -1 without the box or its meter address.
OSStatus VXOSetBoxHWMeterData(UInt32 box, const Float32* values);
OSStatus VXOSetHWMeterData(const Float32* values);  // the first box

// Status (valid from firmware 1.4.22; without it the fallbacks).
void VXORefreshSystemStatus(VXOConnection* connection, UInt32 box);
UInt32 VXOBoxButtonState(VXOConnection* connection, UInt32 box);        // 0
UInt32 VXOBoxLocked(VXOConnection* connection, UInt32 box);             // 1
UInt32 VXOBoxDILocked(VXOConnection* connection, UInt32 box);           // 0
UInt32 VXOBoxIsInHighPowerMode(VXOConnection* connection, UInt32 box);  // 0
// Four u32: 1 where the card's input is locked. Unchanged without status words.
void VXOBoxDILocked7k(VXOConnection* connection, UInt32 box, UInt32* results);
// Read-modify-write of quad 0xD011: 0, -2002 without status words, -1 without the box.
OSStatus VXOBoxSetCansMuteButtonState(VXOConnection* connection, UInt32 box, UInt32 on);
OSStatus VXOBoxSetCansDimButtonState(VXOConnection* connection, UInt32 box, UInt32 on);

// 1.536e10 / the sample period count (1305 without the box); 0 when the box reports no count.
Float64 VXOGetBoxMeasuredSampleRate(VXOConnection* connection, UInt32 box);
// DSP 0: 1 - 1 / cycles; others: rate x count / 6e7. 0 without the box.
Float64 VXOBoxQueryNthDSPLoad(UInt32 box, UInt32 dsp);
