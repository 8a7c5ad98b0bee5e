/*
 * Turns ALSA sequencer events into plain MIDI bytes and packs these into packet lists in one fixed
 * buffer. AppendEvent chooses the path: system-exclusive data goes to the writer as it stands,
 * while other events pass through ShortEventBytes and a small local array first. The writer cuts
 * the bytes into pieces and places them one by one; when the buffer has no room it flushes the
 * list and starts it again. Destroying a writer flushes nothing, so a caller has to end with
 * Finish or the last list is lost.
 */
#include "platform/coremidi/AlsaEvents.h"

#include <algorithm>

namespace vxo::coremidi::alsa {
namespace {

// Each packet stays at most this long, like a packet of the platform's own.
constexpr size_t kPieceBytes = 256;

// Keeps the low seven bits, because a byte with its top bit set would read as a status byte: 200
// goes out as 72.
UInt8 Data(unsigned value) { return UInt8(value & 0x7F); }

size_t Controller(UInt8* out, unsigned channel, unsigned controller, unsigned value) {
  out[0] = UInt8(0xB0 | (channel & 0x0F));
  out[1] = Data(controller);
  out[2] = Data(value);
  return 3;
}

}  // namespace

size_t ShortEventBytes(const snd_seq_event_t& e, UInt8 out[kMaxShortEventBytes]) {
  // Both reads come from the same union, so only the one that suits the event's type means
  // anything; the cases below pick it.
  const unsigned noteChannel = e.data.note.channel & 0x0F;
  const unsigned channel = e.data.control.channel & 0x0F;
  const unsigned param = e.data.control.param;
  const unsigned value = unsigned(e.data.control.value);
  switch (e.type) {
    case SND_SEQ_EVENT_NOTEON:
    case SND_SEQ_EVENT_NOTEOFF:
    case SND_SEQ_EVENT_KEYPRESS: {
      const UInt8 status = e.type == SND_SEQ_EVENT_NOTEON ? 0x90 : e.type == SND_SEQ_EVENT_NOTEOFF ? 0x80 : 0xA0;
      out[0] = UInt8(status | noteChannel);
      out[1] = Data(e.data.note.note);
      out[2] = Data(e.data.note.velocity);
      return 3;
    }
    case SND_SEQ_EVENT_CONTROLLER: return Controller(out, channel, param, value);
    case SND_SEQ_EVENT_PGMCHANGE:
    case SND_SEQ_EVENT_CHANPRESS:
      out[0] = UInt8((e.type == SND_SEQ_EVENT_PGMCHANGE ? 0xC0 : 0xD0) | channel);
      out[1] = Data(value);
      return 2;
    case SND_SEQ_EVENT_PITCHBEND: {
      // -8192..8191 around the centre 8192.
      const unsigned v = unsigned(std::clamp(e.data.control.value, -8192, 8191) + 8192);
      out[0] = UInt8(0xE0 | channel);
      // Low seven bits first: a bend of 0 gives v = 8192, sent as 0x00 0x40, and 8191 gives 16383,
      // sent as 0x7F 0x7F.
      out[1] = Data(v);
      out[2] = Data(v >> 7);
      return 3;
    }
    case SND_SEQ_EVENT_CONTROL14:
      // Controllers 0-31 carry a 14-bit value with their fine partner 32 up.
      if (param >= 32) return Controller(out, channel, param, value);
      // Controller 1 with value 1000 becomes controller 1 with 7 and controller 33 with 104, as 7
      // * 128 + 104 = 1000.
      Controller(out, channel, param, value >> 7);
      return 3 + Controller(out + 3, channel, param + 32, value);
    case SND_SEQ_EVENT_NONREGPARAM:
    case SND_SEQ_EVENT_REGPARAM: {
      const bool nrpn = e.type == SND_SEQ_EVENT_NONREGPARAM;
      // The parameter number has to precede its value, since data entry (6 and 38) applies to the
      // parameter selected last. Number 300 goes out as 2 and 44; the four messages fill
      // kMaxShortEventBytes exactly.
      size_t n = Controller(out, channel, nrpn ? 99 : 101, param >> 7);
      n += Controller(out + n, channel, nrpn ? 98 : 100, param);
      n += Controller(out + n, channel, 6, value >> 7);
      return n + Controller(out + n, channel, 38, value);
    }
    case SND_SEQ_EVENT_SONGPOS:
      out[0] = 0xF2;
      out[1] = Data(value);
      out[2] = Data(value >> 7);
      return 3;
    case SND_SEQ_EVENT_SONGSEL:
    case SND_SEQ_EVENT_QFRAME:
      out[0] = e.type == SND_SEQ_EVENT_SONGSEL ? 0xF3 : 0xF1;
      out[1] = Data(value);
      return 2;
    case SND_SEQ_EVENT_TUNE_REQUEST: out[0] = 0xF6; return 1;
    case SND_SEQ_EVENT_CLOCK: out[0] = 0xF8; return 1;
    case SND_SEQ_EVENT_TICK: out[0] = 0xF9; return 1;
    case SND_SEQ_EVENT_START: out[0] = 0xFA; return 1;
    case SND_SEQ_EVENT_CONTINUE: out[0] = 0xFB; return 1;
    case SND_SEQ_EVENT_STOP: out[0] = 0xFC; return 1;
    case SND_SEQ_EVENT_SENSING: out[0] = 0xFE; return 1;
    case SND_SEQ_EVENT_RESET: out[0] = 0xFF; return 1;
    default: return 0;
  }
}

PacketListWriter::PacketListWriter(Flush flush, void* refCon) : fFlush(flush), fRefCon(refCon) {
  fCurrent = MIDIPacketListInit(List());
}

MIDIPacket* PacketListWriter::Place(MIDITimeStamp time, const UInt8* bytes, size_t count) {
  MIDIPacketList* list = List();
  // The packet count is tested first: in an empty list fCurrent points at a packet not yet
  // written, whose time means nothing.
  const bool joins = list->numPackets != 0 && fCurrent->timeStamp == time;
  // A packet stays within a piece's length: past that, the same time opens
  // a packet of its own (MIDIPacketListAdd would join it).
  if (!joins || fCurrent->length + count <= kPieceBytes)
    return MIDIPacketListAdd(list, sizeof fBuffer, fCurrent, time, count, bytes);
  MIDIPacket* next = MIDIPacketNext(fCurrent);
  // The packet is written by hand here, so its end is checked by hand too; null leaves the list
  // unchanged.
  if (reinterpret_cast<UInt8*>(next) + offsetof(MIDIPacket, data) + count > fBuffer + sizeof fBuffer) return nullptr;
  next->timeStamp = time;
  next->length = UInt16(count);
  std::copy(bytes, bytes + count, next->data);
  list->numPackets++;
  return next;
}

void PacketListWriter::Add(MIDITimeStamp time, const UInt8* bytes, size_t count) {
  while (count > 0) {
    // 600 bytes go out as pieces of 256, 256 and 88.
    const size_t piece = std::min(count, kPieceBytes);
    MIDIPacket* added = Place(time, bytes, piece);
    if (added == nullptr) {
      // Full: this list goes, and the piece opens the next (a piece always
      // fits an empty list).
      Finish();
      added = Place(time, bytes, piece);
      if (added == nullptr) return;
    }
    fCurrent = added;
    bytes += piece;
    count -= piece;
  }
}

void PacketListWriter::Finish() {
  if (List()->numPackets != 0) fFlush(List(), fRefCon);
  // The buffer is reused for the next list, so flush must take what it needs from the list before
  // it returns.
  fCurrent = MIDIPacketListInit(List());
}

bool AppendEvent(const snd_seq_event_t& event, MIDITimeStamp time, PacketListWriter& writer) {
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE || event.data.ext.ptr == nullptr)
      return false;
    writer.Add(time, static_cast<const UInt8*>(event.data.ext.ptr), event.data.ext.len);
    return true;
  }
  UInt8 bytes[kMaxShortEventBytes];
  const size_t n = ShortEventBytes(event, bytes);
  if (n == 0) return false;
  writer.Add(time, bytes, n);
  return true;
}

}  // namespace vxo::coremidi::alsa
