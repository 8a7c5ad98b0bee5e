// Box MIDI and infrared: the box's MIDI input ring (polled, parsed with
// running status, real-time bytes and system exclusive into a packet list),
// MIDI output one byte a write with the box's pause after each, and the
// infrared remote's mode and learned codes in the front-panel block. Not
// the CoreMIDI endpoints (the console model hands packets on). Main thread;
// each operation holds the library lock for its whole length.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"
#include "platform/coremidi/MIDIServices.h"


// The box's MIDI output takes a byte this often.
constexpr UInt64 kVXOMIDIOutPauseNanos = 325 * 1000;
// Bytes parsed a poll, and the packet's capacity.
constexpr UInt32 kVXOMIDIMaxPollBytes = 256;
constexpr UInt32 kVXOMIDIUnsetIndex = 0xFFFFFFFF;

UInt32 VXOBoxQuerySupportsMIDI(UInt32 box);  // 1 with box MIDI and a 7k card of type 2
// Empties list and fills its first packet with the new bytes: returns that
// packet (count 1), or null when nothing new arrived (count 0). Without box
// MIDI, or when the box's pointer is out of its ring, the empty list's
// first packet (count 0). list must hold at least one MIDIPacket.
MIDIPacket* VXOBoxPollMIDIData(UInt32 box, MIDIPacketList* list);
// Every byte of every packet to quad 0x30000A0 (a repeated channel status
// left out), 325 us after each. 0, the first write error, or -1 without box MIDI.
OSStatus VXOBoxSendMIDIData(UInt32 box, const MIDIPacketList* list);

// Word +89 of boxes with the new front panel (else 0, nothing touched).
OSStatus VXOBoxSetFPIRMode(UInt32 box, UInt32 mode);
OSStatus VXOBoxGetFPIRMode(UInt32 box, UInt32* mode);
// Word +94 + n of boxes with IR codes (else 0, nothing touched).
OSStatus VXOBoxSetFPIRCommandCode(UInt32 box, UInt32 n, UInt32 code);
OSStatus VXOBoxGetFPIRCommandCode(UInt32 box, UInt32 n, UInt32* code);
// Flash file 13 of boxes with IR codes: count words (else 0, nothing saved).
constexpr SInt32 kVXOIRCodesFlashFile = 13;
OSStatus VXOBoxSaveFPIRCommandCodes(UInt32 box, UInt32 count, const UInt32* codes);
