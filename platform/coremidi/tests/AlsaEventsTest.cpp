// Sequencer events as MIDI bytes, a table run one way (the sends take
// ALSA's own encoder), and the writer's lists: a long system exclusive
// spreads over lists of bounded size and comes out whole.
#include "platform/coremidi/AlsaEvents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace vxo::coremidi::alsa;

// Fills the control member of the event's data union, so it suits the types that carry a parameter
// and a value. The rest is zeroed, which leaves no stray flags or time in the event.
snd_seq_event_t Event(snd_seq_event_type_t type, unsigned channel, unsigned param, int value) {
  snd_seq_event_t e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.data.control.channel = UInt8(channel);
  e.data.control.param = param;
  e.data.control.value = value;
  return e;
}
// Fills the note member of the same union. Each field is a full byte, so a note of 200 gets
// through unchanged and the masking is left to the code under test.
snd_seq_event_t Note(snd_seq_event_type_t type, unsigned channel, unsigned note, unsigned velocity) {
  snd_seq_event_t e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.data.note.channel = UInt8(channel);
  e.data.note.note = UInt8(note);
  e.data.note.velocity = UInt8(velocity);
  return e;
}

// Values above 7 bits are split in two. A bend of 0 is the centre, 8192, sent low half first as 00
// 40. A 14-bit controller 7 sends its low half on 7 + 32 = 0x27, while controller 64 has no such
// partner and sends one message. Parameter 130 is 1 * 128 + 2 and its value 300 is 2 * 128 + 44.
// Song position 200 is 1 * 128 + 0x48.
TEST(AlsaEvents, ShortEventsBecomeTheirMIDIBytes) {
  const struct {
    snd_seq_event_t event;
    std::vector<UInt8> bytes;
  } trials[] = {
      {Note(SND_SEQ_EVENT_NOTEON, 0, 60, 64), {0x90, 0x3C, 0x40}},
      {Note(SND_SEQ_EVENT_NOTEOFF, 15, 60, 0), {0x8F, 0x3C, 0x00}},
      {Note(SND_SEQ_EVENT_KEYPRESS, 3, 200, 20), {0xA3, 0x48, 0x14}},  // masked to 7 bits
      {Event(SND_SEQ_EVENT_CONTROLLER, 1, 7, 100), {0xB1, 0x07, 0x64}},
      {Event(SND_SEQ_EVENT_PGMCHANGE, 2, 0, 5), {0xC2, 0x05}},
      {Event(SND_SEQ_EVENT_CHANPRESS, 2, 0, 20), {0xD2, 0x14}},
      {Event(SND_SEQ_EVENT_PITCHBEND, 8, 0, 0), {0xE8, 0x00, 0x40}},
      {Event(SND_SEQ_EVENT_PITCHBEND, 0, 0, -8192), {0xE0, 0x00, 0x00}},
      {Event(SND_SEQ_EVENT_PITCHBEND, 0, 0, 1 << 30), {0xE0, 0x7F, 0x7F}},  // clamped
      {Event(SND_SEQ_EVENT_CONTROL14, 2, 7, 16383), {0xB2, 0x07, 0x7F, 0xB2, 0x27, 0x7F}},
      {Event(SND_SEQ_EVENT_CONTROL14, 2, 64, 127), {0xB2, 0x40, 0x7F}},
      {Event(SND_SEQ_EVENT_NONREGPARAM, 0, 130, 300),
       {0xB0, 99, 1, 0xB0, 98, 2, 0xB0, 6, 2, 0xB0, 38, 44}},
      {Event(SND_SEQ_EVENT_SONGPOS, 0, 0, 200), {0xF2, 0x48, 0x01}},
      {Event(SND_SEQ_EVENT_QFRAME, 0, 0, 0x23), {0xF1, 0x23}},
      {Event(SND_SEQ_EVENT_CLOCK, 0, 0, 0), {0xF8}},
      {Event(SND_SEQ_EVENT_START, 0, 0, 0), {0xFA}},
      {Event(SND_SEQ_EVENT_SENSING, 0, 0, 0), {0xFE}},
      {Event(SND_SEQ_EVENT_PORT_START, 0, 0, 0), {}},
      {Event(SND_SEQ_EVENT_SYSEX, 0, 0, 0), {}},
  };
  for (const auto& t : trials) {
    UInt8 out[kMaxShortEventBytes];
    const size_t n = ShortEventBytes(t.event, out);
    // An empty row expects a count of 0: the event has no short form.
    EXPECT_EQ(std::vector<UInt8>(out, out + n), t.bytes) << "type " << int(t.event.type);
  }
}

// Stands in for a client of the writer. Flush gets the object back through refCon and copies bytes
// and times during the call, so nothing points into the writer's list afterwards.
struct Lists {
  std::vector<std::vector<UInt8>> packets;
  std::vector<MIDITimeStamp> times;
  int lists = 0;
  static void Flush(const MIDIPacketList* list, void* refCon) {
    auto* self = static_cast<Lists*>(refCon);
    self->lists++;
    EXPECT_LE(MIDIPacketListSize(list), kListBytes);
    const MIDIPacket* p = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
      EXPECT_LE(p->length, 256u);
      self->packets.emplace_back(p->data, p->data + p->length);
      self->times.push_back(p->timeStamp);
    }
  }
};

TEST(AlsaEvents, ALongSystemExclusiveFillsSeveralBoundedListsAndComesOutWhole) {
  std::vector<UInt8> sysex = {0xF0};
  // Data bytes stay below 0x80, so none can pass for a status byte, and the counting pattern shows
  // up a chunk that is lost or out of place.
  for (int i = 0; i < 5000; ++i) sysex.push_back(UInt8(i & 0x7F));
  sysex.push_back(0xF7);
  snd_seq_event_t e;
  std::memset(&e, 0, sizeof e);
  e.type = SND_SEQ_EVENT_SYSEX;
  e.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
  e.data.ext.len = unsigned(sysex.size());
  // The event only points at the bytes, so the vector must stay unchanged until the append is
  // done.
  e.data.ext.ptr = sysex.data();
  Lists got;
  PacketListWriter writer(Lists::Flush, &got);
  // The note has the same time as the system exclusive and may share a packet with it, so the test
  // compares the joined bytes and not the packets.
  EXPECT_TRUE(AppendEvent(Note(SND_SEQ_EVENT_NOTEON, 0, 60, 64), 7, writer));
  EXPECT_TRUE(AppendEvent(e, 7, writer));
  EXPECT_FALSE(AppendEvent(Event(SND_SEQ_EVENT_PORT_EXIT, 0, 0, 0), 7, writer));
  writer.Finish();
  EXPECT_GE(got.lists, 5);
  std::vector<UInt8> all;
  // 3 + 5002 bytes at no more than 256 a packet make at least 20 packets.
  for (const auto& p : got.packets) all.insert(all.end(), p.begin(), p.end());
  std::vector<UInt8> expected = {0x90, 0x3C, 0x40};
  expected.insert(expected.end(), sysex.begin(), sysex.end());
  EXPECT_EQ(all, expected);
  for (MIDITimeStamp t : got.times) EXPECT_EQ(t, 7u);
  const int handed = got.lists;
  writer.Finish();  // nothing more to hand on
  EXPECT_EQ(got.lists, handed);
}

}  // namespace
