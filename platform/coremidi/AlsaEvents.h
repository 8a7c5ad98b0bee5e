// Between ALSA sequencer events and packet lists: the MIDI bytes of one
// received event appended to a list under construction, in pieces that
// never pass the list's end (a long system exclusive fills one list after
// another), and the writer that hands each full list on. Pure functions and
// a writer owned by one thread; no sequencer is needed.
#pragma once

#include <alsa/asoundlib.h>

#include <cstddef>

#include "platform/coremidi/MIDIServices.h"

namespace vxo::coremidi::alsa {

// A list's buffer: the header and some packets; a message longer than a
// list goes out in several.
constexpr size_t kListBytes = 1024;
// The bytes of one event other than system exclusive: at most four
// controller messages (a 14-bit parameter number and its value).
constexpr size_t kMaxShortEventBytes = 12;

// The MIDI bytes of an event that is not system exclusive, in out; how
// many (0 for an event that carries no MIDI: announcements, subscriptions,
// queue control, system exclusive). Values are masked to their MIDI range.
size_t ShortEventBytes(const snd_seq_event_t& event, UInt8 out[kMaxShortEventBytes]);

// Builds packet lists in a buffer of its own and hands each to flush when
// full and at Finish.
class PacketListWriter {
 public:
  typedef void (*Flush)(const MIDIPacketList* list, void* refCon);
  PacketListWriter(Flush flush, void* refCon);
  // Adds the bytes at the time, spilling into further lists when the
  // current one is full.
  void Add(MIDITimeStamp time, const UInt8* bytes, size_t count);
  // Hands on a list that holds anything and starts afresh.
  void Finish();

 private:
  MIDIPacketList* List() { return reinterpret_cast<MIDIPacketList*>(fBuffer); }
  // The bytes as the last packet's or a new packet's; null when full.
  MIDIPacket* Place(MIDITimeStamp time, const UInt8* bytes, size_t count);
  alignas(MIDIPacketList) UInt8 fBuffer[kListBytes];
  MIDIPacket* fCurrent;
  Flush fFlush;
  void* fRefCon;
};

// Appends the event's bytes to the writer: a system-exclusive event its
// data (at most the length it gives, which the caller bounded by the data
// it holds), any other its short bytes. False for an event that carries
// no MIDI.
bool AppendEvent(const snd_seq_event_t& event, MIDITimeStamp time, PacketListWriter& writer);

}  // namespace vxo::coremidi::alsa
