/*
 * Walks each packet byte by byte and turns MIDI bytes into handler calls. ParsePackets sorts every
 * byte into status, running-status data, system-exclusive data or stray, and ProcessStatusByte
 * routes a status to realtime, system or channel handling. Channel messages fetch their data
 * through Collect, which serves realtime bytes found among it. Running status, the open system
 * exclusive and the timecode fields outlive a call, so the packets of one source must arrive in
 * order at one parser. Timecode does not go to the handler; PublishTimecode gives it to the
 * manager.
 */
#include "control/KDXMidiParser.h"

#include "control/KDXMidiManager.h"
#include "control/KDXMidiMessageHandler.h"
#include "framework/KDXDebug.h"

namespace {

bool IsStatus(UInt8 b) { return (b & 0x80) != 0; }
bool IsRealtime(UInt8 b) { return b >= 0xF8; }

// Rate codes 2 and 3 both count 30 frames, so a carry at these rates comes after frame 29.
SInt32 FramesPerSecond(long rateCode) { return rateCode == 0 ? 24 : rateCode == 1 ? 25 : 30; }

// Below 0 the value becomes modulus - 1 and the next one down; at the
// modulus (or past it) 0 and the next one up.
void Carry(SInt8& value, SInt8& next, SInt8 modulus) {
  // With modulus 60, -1 becomes 59 and takes one from the next field, while 60 becomes 0 and adds
  // one. A single unit is carried per call, which suffices because the counters move by one frame
  // at a time.
  if (value < 0) {
    value = SInt8(modulus - 1);
    --next;
  } else if (value >= modulus) {
    value = 0;
    ++next;
  }
}

}  // namespace

KDXMidiParser::KDXMidiParser(KDXMidiMessageHandler* handler) : fHandler(handler) {
  if (fHandler != nullptr) fHandler->SetParser(this);
}

void KDXMidiParser::ParsePackets(KDXMidiManager* manager, const MIDIPacketList* packets) {
  // Stored before the null check and before any parsing, because handlers may ask QueryManager and
  // PublishTimecode needs it during this call.
  fManager = manager;
  if (packets == nullptr) return;
  const MIDIPacket* packet = &packets->packet[0];
  // Packets vary in length, so the next one is found with MIDIPacketNext and not by array index.
  for (UInt32 n = 0; n < packets->numPackets; ++n, packet = MIDIPacketNext(packet)) {
    long index = 0;
    while (index < packet->length) {
      const UInt8 b = packet->data[index];
      if (IsStatus(b)) {
        ++index;
        // A status up to 0xF6 breaks off an open system exclusive. 0xF7 has to reach
        // ProcessSystemExclusiveEnd with the message intact, and realtime bytes may fall inside it
        // without ending it.
        if (fInSysex && b <= 0xF6) ProcessSystemExclusiveAbort();
        ProcessStatusByte(b, *packet, index);
      } else if (fRunningStatus != 0) {
        // The index stays on this byte, since it is already the first data byte of the repeated
        // message. After 0x90 60 100, the bytes 64 100 are thus a second note on.
        ProcessStatusByte(UInt8(fRunningStatus), *packet, index);
      } else if (fInSysex) {
        // Reached when a system exclusive goes on after a realtime byte or in a later packet; its
        // 0xF0 has cleared the running status, so the branch above does not take these bytes.
        AppendSysex(*packet, index);
      } else {
        ++index;  // a stray data byte
      }
    }
  }
}

void KDXMidiParser::ProcessStatusByte(UInt8 status, const MIDIPacket& packet, long& index) {
  // Must come before anything touches fRunningStatus: a clock between two notes leaves the running
  // status in force.
  if (IsRealtime(status)) {
    ProcessRealtime(status);
    return;
  }
  if (status >= 0xF0) {
    fRunningStatus = 0;
    ProcessSystem(status, packet, index);
    return;
  }
  // Kept before the data is read, so it holds for the following data bytes even if this message
  // turns out corrupt.
  fRunningStatus = status;
  const long channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: ProcessNoteOff(channel, packet, index); break;
    case 0x90: ProcessNoteOn(channel, packet, index); break;
    case 0xA0: ProcessAftertouch(channel, packet, index); break;
    case 0xB0: ProcessControlChange(channel, packet, index); break;
    case 0xC0: ProcessProgramChange(channel, packet, index); break;
    case 0xD0: ProcessChannelPressure(channel, packet, index); break;
    // Only 0xE0 gets here: 0xF0 and above returned earlier, and both callers pass a byte with the
    // top bit set.
    default: ProcessPitchWheel(channel, packet, index); break;
  }
}

void KDXMidiParser::ProcessRealtime(UInt8 status) {
  switch (status) {
    case 0xF8: fHandler->DoMIDIClock(); break;
    case 0xF9: fHandler->DoMIDITick(); break;
    case 0xFA: fHandler->DoMIDIStart(); break;
    case 0xFB: fHandler->DoMIDIContinue(); break;
    case 0xFC: fHandler->DoMIDIStop(); break;
    case 0xFE: fHandler->DoMIDIActiveSense(); break;
    case 0xFF: fHandler->DoMIDIReset(); break;
    default: break;  // 0xFD is undefined
  }
}

bool KDXMidiParser::Collect(const MIDIPacket& packet, long& index, int count, UInt8* data, const char* incomplete,
                            const char* corrupt) {
  const long length = packet.length;
  // A channel message has to lie within one packet. With too few bytes left for it, the rest of
  // the packet is given up.
  if (length - index < count) {
    VXO_dprintf_level(0, "%s", incomplete);
    index = length;
    return false;
  }
  int have = 0;
  while (have < count) {
    if (index >= length) {
      // Realtime bytes took the room the data needed.
      VXO_dprintf_level(0, "%s", incomplete);
      return false;
    }
    const UInt8 b = packet.data[index];
    if (IsRealtime(b)) {
      ProcessRealtime(b);
      ++index;
    } else if (IsStatus(b)) {
      // The index stays on the status byte, so the loop in ParsePackets reads it as the start of
      // the next message.
      VXO_dprintf_level(0, "%s", corrupt);  // the status byte is dispatched next
      return false;
    } else {
      data[have++] = b;
      ++index;
    }
  }
  return true;
}

void KDXMidiParser::ProcessNoteOff(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[2];
  if (Collect(packet, index, 2, d, "Incomplete note off message recieved", "Corrupt note off message recieved"))
    fHandler->DoNoteOff(channel, d[0], d[1]);
}

void KDXMidiParser::ProcessNoteOn(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[2];
  if (!Collect(packet, index, 2, d, "Incomplete note on message recieved", "Corrupt note on message recieved")) return;
  // MIDI lets a note on with velocity 0 stand for a note off. Handlers get it as one, with the
  // middle release velocity 64, and so never see DoNoteOn with velocity 0.
  if (d[1] == 0)
    fHandler->DoNoteOff(channel, d[0], 64);
  else
    fHandler->DoNoteOn(channel, d[0], d[1]);
}

void KDXMidiParser::ProcessAftertouch(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[2];
  if (Collect(packet, index, 2, d, "Incomplete aftertouch message recieved", "Corrupt aftertouch message recieved"))
    fHandler->DoAftertouch(channel, d[0], d[1]);
}

void KDXMidiParser::ProcessControlChange(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[2];
  if (!Collect(packet, index, 2, d, "Incomplete control change message recieved",
               "Corrupt control change message recieved"))
    return;
  const long controller = d[0];
  // Increment, decrement and the channel mode messages 120 to 127 have operations of their own;
  // the other numbers go to DoController with the raw value 0 to 127.
  switch (controller) {
    case 96: fHandler->DoDataIncrement(channel, 0); break;
    case 97: fHandler->DoDataDecrement(channel, 0); break;
    case 120: fHandler->DoAllSoundOff(channel); break;
    // The parser keeps no controller state of its own to clear first.
    case 121: fHandler->DoAllControllersOff(channel); break;
    case 122: fHandler->DoLocalKeyboard(channel, d[1]); break;
    case 123: fHandler->DoAllNotesOff(channel); break;
    case 124: fHandler->DoOmniModeOff(channel); break;
    case 125: fHandler->DoOmniModeOn(channel); break;
    case 126: fHandler->DoMono(channel); break;
    case 127: fHandler->DoPoly(channel); break;
    default: fHandler->DoController(channel, controller, d[1]); break;
  }
}

void KDXMidiParser::ProcessProgramChange(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[1];
  if (Collect(packet, index, 1, d, "Incomplete program message recieved", "Corrupt program message recieved"))
    fHandler->DoProgramChange(channel, d[0]);
}

void KDXMidiParser::ProcessChannelPressure(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[1];
  if (Collect(packet, index, 1, d, "Incomplete channel pressure recieved", "Corrupt channel pressure message recieved"))
    fHandler->DoChannelPressure(channel, d[0]);
}

// The low seven bits come first: data 0, 64 gives 64 * 128 + 0 = 8192, the centre, and 127, 127
// gives 16383.
void KDXMidiParser::ProcessPitchWheel(long channel, const MIDIPacket& packet, long& index) {
  UInt8 d[2];
  if (Collect(packet, index, 2, d, "Incomplete pitchwheel message recieved", "Corrupt pitchwheel message recieved"))
    fHandler->DoPitchWheel(channel, d[1] * 128.0 + d[0]);
}

void KDXMidiParser::ProcessSystem(UInt8 status, const MIDIPacket& packet, long& index) {
  switch (status) {
    case 0xF0:
      fInSysex = true;
      fSysex.SetPosition(0);
      AppendSysex(packet, index);
      break;
    case 0xF1: ProcessMTCQuarterFrame(packet, index); break;
    case 0xF4:
    case 0xF5:
      // Undefined: their data bytes go, realtime bytes among them are served.
      while (index < packet.length && (!IsStatus(packet.data[index]) || IsRealtime(packet.data[index]))) {
        if (IsRealtime(packet.data[index])) ProcessRealtime(packet.data[index]);
        ++index;
      }
      break;
    case 0xF6: fHandler->DoMIDITuneRequest(); break;
    case 0xF7: ProcessSystemExclusiveEnd(); break;
    default: break;  // 0xF2, 0xF3: their data bytes are skipped as strays
  }
}

void KDXMidiParser::AppendSysex(const MIDIPacket& packet, long& index) {
  while (index < packet.length && !IsStatus(packet.data[index])) {
    // Tested before each byte is added, so 65536 bytes still fit and the next one drops the
    // message. The abort clears fInSysex, and the loop then only skips the remaining data.
    if (fInSysex && fSysex.GetStreamLength() >= kMaxSysexBytes) {
      VXO_dprintf_level(0, "System exclusive message longer than %ld bytes dropped", kMaxSysexBytes);
      ProcessSystemExclusiveAbort();
    }
    if (fInSysex) fSysex.PutChar(char(packet.data[index]));
    ++index;
  }
}

void KDXMidiParser::ProcessSystemExclusiveAbort() {
  fSysex.SetPosition(0);
  fInSysex = false;
}

void KDXMidiParser::ProcessSystemExclusiveEnd() {
  if (!fInSysex) return;  // an end without a start, or of a message dropped
  const long length = fSysex.GetStreamLength();
  // The handler gets this buffer itself and no copy, so nothing may be written to fSysex until
  // DoSysex returns.
  auto* bytes = static_cast<unsigned char*>(fSysex.GetBuffer(false));
  fSysex.SetPosition(0);
  fInSysex = false;
  if (length == 0) return;  // nothing between 0xF0 and 0xF7
  // bytes[1], the device number, is not compared, so timecode for any device is taken.
  if (length >= 3 && bytes[0] == 0x7F && bytes[2] == 0x01) {
    // Universal realtime MIDI Time Code: only a whole full-frame message
    // with timecode provision on is used; the rest is dropped.
    if (length >= 8 && bytes[3] == 0x01 && fProvideTimecode) {
      // The hour byte carries the rate in bits 5 and 6: 0x61 gives rate code 3 and hour 1.
      fRateCode = SInt8(bytes[4] >> 5);
      fHours = SInt8(bytes[4] & 0x1F);
      fMinutes = SInt8(bytes[5]);
      fSeconds = SInt8(bytes[6]);
      fFrames = SInt8(bytes[7]);
      fQuarterFrame = 0;
      PublishTimecode(0, 0);  // a full frame: no time stamp, no direction
    }
    return;
  }
  fHandler->DoSysex(length, bytes);
}

// Each message brings four bits of the time, and eight make it whole. Between whole times the
// clock is advanced by counting quarter frames, four to a frame.
void KDXMidiParser::ProcessMTCQuarterFrame(const MIDIPacket& packet, long& index) {
  UInt8 d = 0;
  for (;;) {
    if (index >= packet.length) {
      VXO_dprintf_level(0, "Incomplete MTC QF recieved");
      return;
    }
    d = packet.data[index];
    if (!IsRealtime(d)) break;
    ProcessRealtime(d);
    ++index;
  }
  if (IsStatus(d)) {
    VXO_dprintf_level(0, "Corrupt MTCQF recieved");
    return;
  }
  ++index;
  const long piece = d >> 4;
  // The byte is below 0x80 here, so piece is 0 to 7 and stays inside fPieces.
  fPieces[piece] = d & 0x0F;
  if (piece == 7) {
    fQuarterFrame = 3;
    // Pieces rise when time runs forward and fall when it runs backward, so piece 7 right after
    // piece 6 means forward.
    fForward = fLastPiece == 6;
    // The eight pieces span two frames, so the time they spell is old by the time it is complete.
    // One frame is added here and a second by the count at the next piece 0. At 30 frames,
    // 01:59:59:28 becomes frame 29 here and is published as 02:00:00:00.
    fFrames = SInt8((((fPieces[1] & 1) << 4) | fPieces[0]) + 1);
    fSeconds = SInt8(((fPieces[3] & 3) << 4) | fPieces[2]);
    fMinutes = SInt8(((fPieces[5] & 3) << 4) | fPieces[4]);
    fHours = SInt8(((fPieces[7] & 1) << 4) | fPieces[6]);
    fRateCode = SInt8((fPieces[7] & 6) >> 1);
  } else if (fForward) {
    if (++fQuarterFrame == 4) {
      fQuarterFrame = 0;
      ++fFrames;
    }
  } else if (--fQuarterFrame < 0) {
    fQuarterFrame = 3;
    --fFrames;
  }
  // Frames carry into seconds, seconds into minutes, minutes into hours
  // (hours are not wrapped).
  Carry(fFrames, fSeconds, SInt8(FramesPerSecond(fRateCode)));
  // The order matters: a carry out of the frames can push the seconds to 60, which has to be
  // settled before the minutes are looked at.
  Carry(fSeconds, fMinutes, 60);
  Carry(fMinutes, fHours, 60);
  // Published only on whole frames, which in a steady run is at pieces 0 and 4.
  if (fQuarterFrame == 0 && fProvideTimecode) PublishTimecode(packet.timeStamp, fForward ? 1 : 0);
  fLastPiece = piece;
}

void KDXMidiParser::PublishTimecode(MIDITimeStamp time, SInt32 direction) {
  if (fManager == nullptr) return;
  KDXMidiTimecode t;
  t.timeStamp = time;
  t.rateCode = fRateCode;
  t.hours = fHours;
  t.minutes = fMinutes;
  t.seconds = fSeconds;
  t.frames = fFrames;
  t.quarterFrame = 0;
  t.direction = direction;
  t.framesPerSecond = FramesPerSecond(fRateCode);
  fManager->SetLastTimecode(t);
}
