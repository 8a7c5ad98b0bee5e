// Clock source and sample rate of a box: the per-type clock-source lists
// (VXOClockSources.h), the box's audio device found by its registry UID,
// rate and clock source read and set through that device, the listener
// that posts the sample-rate-changed box event, and direct programming of
// clock and rate over FCP. Public operations take the library lock; the
// listener runs on the audio system's thread. Any thread.
#pragma once

#include "boxaccess/VXOClockSources.h"
#include "boxaccess/VXODriverReference.h"
#include "platform/coreaudio/AudioHardware.h"

// What the library needs of an LTC timecode reader or writer attached to a
// box (the Record Panel's decoder and encoder): its sample rate follows the
// box's nominal rate. Called with the library lock held, on the thread that
// learns the rate (the audio system's for a change made on the box).
class VXOTimecodeRateFollower {
 public:
  virtual ~VXOTimecodeRateFollower() = default;
  virtual void SetSampleRate(Float64 rate) = 0;
};
// Attaches (or, with null, detaches) the box's reader and writer; they take
// the box's rate at once when it is known. Nothing without the box.
void VXOSetBoxTimecodeReaderAndWriter(UInt32 box, VXOTimecodeRateFollower* reader, VXOTimecodeRateFollower* writer);
// Records a nominal rate seen on or set for the box and hands it to its
// reader and writer (caller holds the lock).
void VXORecordBoxSampleRate(VXODriverReference* record, Float64 rate);

// Count of the type's list (0 for a type without one or out of range).
UInt32 VXOBoxTypeGetNumberOfClockSources(VXOConnection* connection, UInt32 type);
// For 0 <= n < count: copies the name (name takes 256 bytes) and hands back
// f1 and f10; otherwise writes nothing.
void VXOBoxTypeGetNthClockSource(VXOConnection* connection, UInt32 type, UInt32 n, char* name, SInt32* f1,
                                 SInt32* f10);

// The box's audio device, 0 when not found (the next call tries again).
// Caller holds the lock. Installs the rate-change listener once.
AudioDeviceID VXOQueryAudioDeviceID(VXODriverReference* record);
// The same for the box of that driver box number, taking the lock: 0
// when there is no such box or no device.
AudioDeviceID VXOQueryAudioDeviceID(unsigned long boxID);
// Removes the listener before the record goes (caller holds the lock).
void VXORemoveAudioDeviceListener(VXODriverReference* record);
// On the audio system's thread, for every property of the device, with the
// record as client data; acts on 'sfmt' of channel 0 of the input section.
OSStatus VXODriverCADevicePropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property, void* clientData);

// List position from 'csrc', else the recorded one; the context's default
// without the box.
UInt32 VXOGetBoxClockSource(VXOConnection* connection, UInt32 box);
// Records the position and sets 'csrc': the audio system's result, 0
// without the box.
OSStatus VXOSetBoxClockSource(VXOConnection* connection, UInt32 box, UInt32 position);
// Rate in Hz from 'sfmt' (recorded), 0.0 on failure.
Float64 VXOGetBoxSampleRate(VXOConnection* connection, UInt32 box);
// The context's rate, refreshed from box 0 when there is one.
Float64 VXOGetCurrentSampleRate();
// Sets 'sfmt' to the mono 32-bit format at the rate: the audio system's
// result, 0 without the box.
OSStatus VXOSetBoxSampleRate(VXOConnection* connection, UInt32 box, Float64 rate);
OSStatus VXOSetSampleRate(VXOConnection* connection, Float64 rate);  // 0, every box

// Direct programming over FCP. Rate: 0 without the box; -2007 when the
// recorded clock source is not internal; else FCP 11's result (-2001 for
// rates outside the six). Clock source: 0; a position outside the type's
// list does nothing.
OSStatus VXOSetBoxSampleRateDirectly(VXOConnection* connection, UInt32 box, Float64 rate);
OSStatus VXOSetClockSourceDirectly(VXOConnection* connection, UInt32 box, UInt32 position);
