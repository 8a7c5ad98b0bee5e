// Clock source and sample rate of a box: the per-type clock-source lists
// (VXOClockSources.h), the box's audio device found by its registry UID,
// rate and clock source read and set through that device, the listener
// that posts the sample-rate-changed box event, and direct programming of
// clock and rate over FCP. Public operations take the library lock; the
// listener runs on the audio system's thread. Any thread.
#pragma once

#include "boxaccess/VXOClockSources.h"
#include "boxaccess/VXODriverReference.h"

// Count of the type's list (0 for a type without one or out of range).
UInt32 VXOBoxTypeGetNumberOfClockSources(VXOConnection* connection, UInt32 type);
// For 0 <= n < count: copies the name (name takes 256 bytes) and hands back
// f1 and f10; otherwise writes nothing.
void VXOBoxTypeGetNthClockSource(VXOConnection* connection, UInt32 type, UInt32 n, char* name, SInt32* f1,
                                 SInt32* f10);

// Direct programming over FCP. Rate: 0 without the box; -2007 when the
// recorded clock source is not internal; else FCP 11's result (-2001 for
// rates outside the six). Clock source: 0; a position outside the type's
// list does nothing.
OSStatus VXOSetBoxSampleRateDirectly(VXOConnection* connection, UInt32 box, Float64 rate);
OSStatus VXOSetClockSourceDirectly(VXOConnection* connection, UInt32 box, UInt32 position);

// The misc control bits of a clock source (index into gClockSources) on a
// box with that 7k card type.
UInt32 VXOClockSourceMiscBits(UInt32 index, UInt32 cardType);
