// Turns the packet lists of one MIDI source into calls of its handler:
// running status across packets, realtime bytes wherever they fall,
// system exclusive collected across packets (up to 64 KiB), and MIDI Time
// Code assembled into the manager's last-timecode record when asked to.
// Incomplete and corrupt messages are logged and dropped; parsing goes on.
// One read thread at a time; its handler runs there.
#pragma once

#include "framework/QVStream.h"
#include "platform/coremidi/MIDIServices.h"

class KDXMidiManager;
class KDXMidiMessageHandler;

class KDXMidiParser {
 public:
  // Longer system-exclusive messages are dropped (one log line each).
  static constexpr long kMaxSysexBytes = 64 * 1024;

  // Stores itself in the handler as its parser.
  explicit KDXMidiParser(KDXMidiMessageHandler* handler);
  KDXMidiParser(const KDXMidiParser&) = delete;
  KDXMidiParser& operator=(const KDXMidiParser&) = delete;

  void SetProvideTimecodeToManager(bool on) { fProvideTimecode = on; }
  // Parses one list; the manager is the one whose read procedure delivered it.
  void ParsePackets(KDXMidiManager* manager, const MIDIPacketList* packets);

  KDXMidiManager* QueryManager() const { return fManager; }
  // The connection the manager made (0: none).
  MIDIEndpointRef QuerySource() const { return fSource; }
  MIDIPortRef QueryInputPort() const { return fInputPort; }
  void SetSource(MIDIEndpointRef source) { fSource = source; }
  void SetInputPort(MIDIPortRef port) { fInputPort = port; }

 private:
  // Each channel operation starts with the index on the first data byte
  // and leaves it past what it used.
  void ProcessStatusByte(UInt8 status, const MIDIPacket& packet, long& index);
  void ProcessNoteOff(long channel, const MIDIPacket& packet, long& index);
  void ProcessNoteOn(long channel, const MIDIPacket& packet, long& index);
  void ProcessAftertouch(long channel, const MIDIPacket& packet, long& index);
  void ProcessControlChange(long channel, const MIDIPacket& packet, long& index);
  void ProcessProgramChange(long channel, const MIDIPacket& packet, long& index);
  void ProcessChannelPressure(long channel, const MIDIPacket& packet, long& index);
  void ProcessPitchWheel(long channel, const MIDIPacket& packet, long& index);
  void ProcessSystem(UInt8 status, const MIDIPacket& packet, long& index);
  void ProcessRealtime(UInt8 status);
  void ProcessMTCQuarterFrame(const MIDIPacket& packet, long& index);
  void ProcessSystemExclusiveEnd();
  void ProcessSystemExclusiveAbort();
  // Collects count data bytes; false (logged, index as the rules leave
  // it) when the message is incomplete or corrupt.
  bool Collect(const MIDIPacket& packet, long& index, int count, UInt8* data, const char* incomplete,
               const char* corrupt);
  // Appends the data bytes from the index to the next status byte.
  void AppendSysex(const MIDIPacket& packet, long& index);
  void PublishTimecode(MIDITimeStamp time, SInt32 direction);

  long fRunningStatus = 0;
  KDXMidiMessageHandler* fHandler;
  QVMemoryStream fSysex{0};
  KDXMidiManager* fManager = nullptr;
  MIDIEndpointRef fSource = 0;
  MIDIPortRef fInputPort = 0;
  SInt8 fRateCode = 0;
  SInt8 fHours = 0, fMinutes = 0, fSeconds = 0, fFrames = 0;
  SInt8 fQuarterFrame = 0;
  long fLastPiece = 0;
  long fForward = 0;
  UInt8 fPieces[8] = {0};
  bool fProvideTimecode = false;
  bool fInSysex = false;
};
