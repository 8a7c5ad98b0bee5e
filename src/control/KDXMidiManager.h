// The console's one MIDI client: names the machine's sources and
// destinations for the MIDI popups, connects parsers to sources (an input
// port of its own for each connection) and formatters to destinations,
// sends their packet lists through its output port, runs the read
// procedure that feeds the parsers, and keeps the clock others read
// (QueryNowSync), the last MIDI Time Code received one of its bases.
// Main thread, but for the read procedure and the parsers' timecode
// writes on the MIDI read thread.
#pragma once

#include <atomic>

#include "framework/KDXPreferences.h"
#include "platform/coremidi/MIDIServices.h"

class KDXMidiParser;
class KDXMidiFormatter;
class KDXString;

// The last MIDI Time Code received: a full frame stamps 0.
struct KDXMidiTimecode {
  UInt64 timeStamp = 0;
  SInt32 rateCode = 0;  // 0 24 fps, 1 25 fps, 2 30 fps drop-frame, 3 30 fps
  SInt32 hours = 0, minutes = 0, seconds = 0, frames = 0;
  SInt32 quarterFrame = 0;  // 0 to 3 (the parsers store 0)
  SInt32 direction = 0;     // 1 forward
  SInt32 framesPerSecond = 0;
};

class KDXMidiManager {
 public:
  // The client is named "com.quorva." and the signature's four bytes as
  // they lie in memory; with it the output port "OutputPort".
  explicit KDXMidiManager(unsigned long signature);
  // Disposes the ports, then the client.
  ~KDXMidiManager();
  KDXMidiManager(const KDXMidiManager&) = delete;
  KDXMidiManager& operator=(const KDXMidiManager&) = delete;

  // 0 when the client could not be made.
  MIDIClientRef QueryMidiClientRef() const { return fClient; }
  long QueryNumberOfSources() const;
  long QueryNumberOfDestinations() const;
  // A new string naming the endpoint after what is cabled to it, else after
  // its device and entity (the caller releases it); null for no endpoint.
  CFStringRef QuerySourceName(long index) const;
  CFStringRef QueryDestinationName(long index) const;
  // The same into name, left unchanged when no name results.
  void QuerySourceName(long index, KDXString& name) const;
  void QuerySourceName(MIDIEndpointRef endpoint, KDXString& name) const;

  // A negative index only disconnects; each connection makes an input port
  // "InputName<n>" of its own, n counting every connection.
  void ConnectToSource(long index, KDXMidiParser* parser);
  void DisconnectFromSource(KDXMidiParser* parser);
  // A negative or unknown index leaves the formatter without a destination.
  void ConnectToDestination(long index, KDXMidiFormatter* formatter);
  void DisconnectFromDestination(KDXMidiFormatter* formatter);

  // No destination: nothing, 0. Otherwise the platform's send status; with
  // the flag the list is announced as received on the destination (a
  // virtual source of this client) instead, 0.
  OSStatus SendMidiToDestination(MIDIEndpointRef destination, const MIDIPacketList* list, bool toVirtualSource);

  // 0, 1 or 2 is stored and written to the preference ('clok', 0); any
  // other value changes nothing. The previous mechanism.
  KDXTimingMechanism SetTimingMechanism(KDXTimingMechanism mechanism);
  // Seconds by the mechanism: the process clock less its base, the last
  // timecode, or the local time of day in whole seconds.
  float QueryNowSync();

  // The last timecode, published as one unit: a reader never sees the
  // fields of two frames mixed. Any thread.
  void SetLastTimecode(const KDXMidiTimecode& timecode);
  KDXMidiTimecode QueryLastTimecode() const;

  // The read procedure of every input port (MIDI read thread).
  static void StaticReadProc(const MIDIPacketList* packets, void* readProcRefCon, void* connectionRefCon);

 private:
  float fClockBase = 0;
  float fLastProcessClock = 0;
  KDXTimingMechanism fTiming = kKDXProcessClockTiming;
  long fInputPortCount = 0;
  MIDIClientRef fClient = 0;
  MIDIPortRef fOutputPort = 0;
  // The record's fields behind a sequence count: odd while one is written.
  mutable std::atomic<UInt32> fTimecodeSequence{0};
  std::atomic<UInt64> fTimecodeStamp{0};
  std::atomic<SInt32> fTimecode[8] = {};
};

// The global manager (null before one is set up, and once it is gone).
extern KDXMidiManager* gMidiManager;
void SetUpGlobalMidiManager(KDXMidiManager* manager);
