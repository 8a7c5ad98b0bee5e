// Fuzz target over the events another sequencer client sends: the input
// is a run of events, each a type byte, eight field bytes (channel, note,
// velocity, a parameter and a value) and, for system exclusive, a 16-bit
// length of data taken from the bytes that follow (never past the input).
// Every list handed on lies within its buffer: each packet starts inside
// it and its bytes end inside it, and no packet is longer than the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/coremidi/AlsaEvents.h"

namespace {

void Check(const MIDIPacketList* list, void*) {
  const auto* base = reinterpret_cast<const UInt8*>(list);
  const auto* end = base + vxo::coremidi::alsa::kListBytes;
  const MIDIPacket* p = &list->packet[0];
  for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
    const auto* at = reinterpret_cast<const UInt8*>(p);
    if (at < base || at + offsetof(MIDIPacket, data) + p->length > end || p->length == 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxo::coremidi::alsa::PacketListWriter writer(Check, nullptr);
  size_t i = 0;
  MIDITimeStamp time = 0;
  while (size - i >= 9) {
    snd_seq_event_t e;
    std::memset(&e, 0, sizeof e);
    e.type = data[i];
    e.data.note.channel = data[i + 1];
    e.data.note.note = data[i + 2];
    e.data.note.velocity = data[i + 3];
    if (e.type != SND_SEQ_EVENT_NOTEON && e.type != SND_SEQ_EVENT_NOTEOFF && e.type != SND_SEQ_EVENT_KEYPRESS) {
      e.data.control.channel = data[i + 1];
      e.data.control.param = unsigned(data[i + 2]) << 8 | data[i + 3];
      e.data.control.value = int32_t(uint32_t(data[i + 4]) << 24 | uint32_t(data[i + 5]) << 16 |
                                     uint32_t(data[i + 6]) << 8 | data[i + 7]);
    }
    time += data[i + 8] & 1;  // equal times join packets, new times start them
    i += 9;
    if (e.type == SND_SEQ_EVENT_SYSEX) {
      if (size - i < 2) break;
      size_t length = size_t(data[i]) << 8 | data[i + 1];
      i += 2;
      if (length > size - i) length = size - i;
      e.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
      e.data.ext.len = unsigned(length);
      e.data.ext.ptr = const_cast<uint8_t*>(data + i);
      i += length;
    }
    vxo::coremidi::alsa::AppendEvent(e, time, writer);
  }
  writer.Finish();
  return 0;
}
