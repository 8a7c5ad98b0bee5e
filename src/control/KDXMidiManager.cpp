/*
 * Owns the MIDI client and routes packets both ways. Incoming lists pass from a source through an
 * input port to StaticReadProc, which hands them to the parser given as the connection's context;
 * outgoing lists come from formatters through SendMidiToDestination. Parsers and formatters hold
 * their own connection state, so disconnecting works from what they store. Endpoint names are
 * assembled from connected objects, entities and devices. QueryNowSync gives seconds from the
 * selected clock, and the timecode behind one of them is shared between threads under a sequence
 * count.
 */
#include "control/KDXMidiManager.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "control/KDXMidiFormatter.h"
#include "control/KDXMidiParser.h"
#include "framework/KDXString.h"
#include "platform/core/Clock.h"

KDXMidiManager* gMidiManager = nullptr;

// Only the pointer is stored: a manager set earlier is neither deleted nor told.
void SetUpGlobalMidiManager(KDXMidiManager* manager) { gMidiManager = manager; }

namespace {

// A missing name and a failed query both give an empty string, which callers take as a cue to fall
// back. The property call returns a string owned by the caller, hence the release.
std::string StringOf(MIDIObjectRef object) {
  CFStringRef s = nullptr;
  if (MIDIObjectGetStringProperty(object, kMIDIPropertyName, &s) != noErr || s == nullptr) return {};
  std::string text = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return text;
}

// An endpoint's own name, completed from its entity and device.
std::string EndpointName(MIDIEndpointRef endpoint, bool external) {
  std::string name = StringOf(endpoint);
  MIDIEntityRef entity = 0;
  if (MIDIEndpointGetEntity(endpoint, &entity) != noErr || entity == 0) return name;  // a virtual endpoint
  // An unnamed endpoint borrows its entity's name before the device is considered.
  if (name.empty()) name = StringOf(entity);
  MIDIDeviceRef device = 0;
  if (MIDIEntityGetDevice(entity, &device) != noErr || device == 0) return name;
  const std::string deviceName = StringOf(device);
  if (deviceName.empty()) return name;
  // With a single entity, the name of an external device already identifies the endpoint, so the
  // port name is dropped.
  if (external && MIDIDeviceGetNumberOfEntities(device) < 2) return deviceName;
  // Device "Keys" with endpoint "Port 1" gives "Keys Port 1". Equal names are not doubled, and an
  // empty endpoint name gives the device name without a trailing space.
  if (name != deviceName) name = deviceName + (name.empty() ? "" : " ") + name;
  return name;
}

// Named after what is cabled to it when its connection names anything,
// else after itself. Empty when there is no endpoint.
std::string ConnectedName(MIDIEndpointRef endpoint) {
  if (endpoint == 0) return {};
  std::string joined;
  bool found = false;
  CFDataRef data = nullptr;
  if (MIDIObjectGetDataProperty(endpoint, kMIDIPropertyConnectionUniqueID, &data) == noErr && data != nullptr) {
    const UInt8* bytes = CFDataGetBytePtr(data);
    const CFIndex length = CFDataGetLength(data);
    // Whole big-endian IDs only; a cut one at the end names nothing.
    for (CFIndex at = 0; bytes != nullptr && length - at >= 4; at += 4) {
      // The bytes are widened before shifting so that a high first byte does not overflow a signed
      // int. Bytes 00 00 01 02 give 258.
      const MIDIUniqueID id = MIDIUniqueID(UInt32(bytes[at]) << 24 | UInt32(bytes[at + 1]) << 16 |
                                           UInt32(bytes[at + 2]) << 8 | bytes[at + 3]);
      MIDIObjectRef object = 0;
      MIDIObjectType type = kMIDIObjectType_Other;
      // An ID that no longer resolves to an object is skipped; if none resolves, the endpoint's
      // own name is used.
      if (MIDIObjectFindByUniqueID(id, &object, &type) != noErr || object == 0) continue;
      // External endpoints belong to a device worth naming, so they take the fuller lookup; other
      // objects give their own name.
      const bool externalEndpoint = type == kMIDIObjectType_ExternalSource || type == kMIDIObjectType_ExternalDestination;
      const std::string name = externalEndpoint ? EndpointName(object, true) : StringOf(object);
      if (found) joined += ", ";
      joined += name;
      found = true;
    }
    CFRelease(data);
  }
  return found ? joined : EndpointName(endpoint, false);
}

// The caller must release the result, which is null if the text is not valid UTF-8.
CFStringRef NewString(const std::string& text) {
  return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// Seconds since the first call, on the host's uptime clock.
float goodClock() {
  // The start is fixed by whichever call comes first. Subtracting as 64-bit nanoseconds before
  // narrowing keeps precision that a float of the raw uptime would lose.
  static const UInt64 first = vxo::clock::Now();
  return float(double(vxo::clock::Now() - first) * 1e-9);
}

}  // namespace

KDXMidiManager::KDXMidiManager(unsigned long signature) {
  // The code's bytes as they lie in memory (reversed on this little-endian
  // machine); printing stops at a zero byte.
  const UInt32 code = UInt32(signature);
  // There is no terminator in this array; the precision in the %.4s format is what bounds the
  // read. A signature of 0x61626364 prints as "dcba".
  char bytes[4];
  std::memcpy(bytes, &code, sizeof bytes);
  char name[32];
  std::snprintf(name, sizeof name, "com.quorva.%.4s", bytes);
  CFStringRef s = NewString(name);
  if (MIDIClientCreate(s, nullptr, nullptr, &fClient) == noErr) {
    CFStringRef port = NewString("OutputPort");
    // A failed port leaves 0 here while the client stays usable for input.
    if (MIDIOutputPortCreate(fClient, port, &fOutputPort) != noErr) fOutputPort = 0;
    CFRelease(port);
  } else {
    fClient = 0;
  }
  if (s != nullptr) CFRelease(s);
  fInputPortCount = 0;
  fTiming = kKDXProcessClockTiming;
  UpdatePreference<KDXTimingMechanism>('clok', fTiming, 0);
}

KDXMidiManager::~KDXMidiManager() {
  // The comparison leaves the global alone when another manager has since been installed.
  if (gMidiManager == this) gMidiManager = nullptr;
  if (fOutputPort != 0) MIDIPortDispose(fOutputPort);
  if (fClient != 0) MIDIClientDispose(fClient);  // the input ports of the parsers go with it
}

long KDXMidiManager::QueryNumberOfSources() const { return long(MIDIGetNumberOfSources()); }
long KDXMidiManager::QueryNumberOfDestinations() const { return long(MIDIGetNumberOfDestinations()); }

CFStringRef KDXMidiManager::QuerySourceName(long index) const {
  // The sign is tested before the cast, since -1 would become a huge unsigned count. An index past
  // the end gives endpoint 0 and so a null name.
  const MIDIEndpointRef e = index >= 0 ? MIDIGetSource(ItemCount(index)) : 0;
  return e != 0 ? NewString(ConnectedName(e)) : nullptr;
}

CFStringRef KDXMidiManager::QueryDestinationName(long index) const {
  const MIDIEndpointRef e = index >= 0 ? MIDIGetDestination(ItemCount(index)) : 0;
  return e != 0 ? NewString(ConnectedName(e)) : nullptr;
}

void KDXMidiManager::QuerySourceName(long index, KDXString& name) const {
  QuerySourceName(index >= 0 ? MIDIGetSource(ItemCount(index)) : MIDIEndpointRef(0), name);
}

void KDXMidiManager::QuerySourceName(MIDIEndpointRef endpoint, KDXString& name) const {
  if (endpoint == 0) return;
  name = ConnectedName(endpoint).c_str();
}

// Any earlier connection of the parser is undone first, while it still holds the old port and
// source. The parser's address becomes the connection's context, so the parser must stay alive
// until it is disconnected.
void KDXMidiManager::ConnectToSource(long index, KDXMidiParser* parser) {
  if (parser == nullptr) return;
  DisconnectFromSource(parser);
  if (index < 0) return;
  const MIDIEndpointRef source = MIDIGetSource(ItemCount(index));
  parser->SetSource(source);
  char name[32];
  // The count never goes down, so port names are not reused after a disconnect.
  std::snprintf(name, sizeof name, "InputName%ld", fInputPortCount++);
  CFStringRef s = NewString(name);
  MIDIPortRef port = 0;
  if (MIDIInputPortCreate(fClient, s, StaticReadProc, this, &port) != noErr) port = 0;
  CFRelease(s);
  parser->SetInputPort(port);
  // Connecting comes last because packets may arrive on the MIDI thread at once, and the parser's
  // source and port are then already set.
  if (port != 0 && source != 0) MIDIPortConnectSource(port, source, parser);
}

void KDXMidiManager::DisconnectFromSource(KDXMidiParser* parser) {
  if (parser == nullptr) return;
  const MIDIEndpointRef source = parser->QuerySource();
  const MIDIPortRef port = parser->QueryInputPort();
  // A port made for an index past the list has no source but is disposed
  // all the same, so that no connection leaves a port behind.
  if (port != 0) {
    if (source != 0) MIDIPortDisconnectSource(port, source);
    MIDIPortDispose(port);
  }
  // Zeroing both makes a second disconnect harmless and lets ConnectToSource call this for a
  // parser that was never connected.
  parser->SetSource(0);
  parser->SetInputPort(0);
}

void KDXMidiManager::ConnectToDestination(long index, KDXMidiFormatter* formatter) {
  if (formatter == nullptr) return;
  formatter->SetConnection(this, index >= 0 ? MIDIGetDestination(ItemCount(index)) : 0);
}

void KDXMidiManager::DisconnectFromDestination(KDXMidiFormatter* formatter) {
  // The manager stays set but the destination becomes 0, so later messages are dropped with status
  // 0.
  if (formatter != nullptr) formatter->SetConnection(this, 0);
}

OSStatus KDXMidiManager::SendMidiToDestination(MIDIEndpointRef destination, const MIDIPacketList* list,
                                               bool toVirtualSource) {
  if (destination == 0 || list == nullptr) return noErr;
  if (toVirtualSource) {
    MIDIReceived(destination, list);
    return noErr;
  }
  return MIDISend(fOutputPort, destination, list);
}

KDXTimingMechanism KDXMidiManager::SetTimingMechanism(KDXTimingMechanism mechanism) {
  const KDXTimingMechanism previous = fTiming;
  // Rejecting other values here keeps the stored mechanism within the cases that QueryNowSync
  // handles.
  if (mechanism != kKDXProcessClockTiming && mechanism != kKDXMIDITimecodeTiming && mechanism != kKDXWallClockTiming)
    return previous;
  fTiming = mechanism;
  UpdatePreference<KDXTimingMechanism>('clok', fTiming, 0);
  return previous;
}

float KDXMidiManager::QueryNowSync() {
  switch (fTiming) {
    case kKDXProcessClockTiming:
      fLastProcessClock = goodClock() - fClockBase;
      return fLastProcessClock;
    case kKDXMIDITimecodeTiming: {
      const KDXMidiTimecode t = QueryLastTimecode();
      // Before any timecode the rate is unknown: no part of a second.
      const double frames = t.framesPerSecond > 0 ? (t.frames + t.quarterFrame * 0.25) / t.framesPerSecond : 0.0;
      // Time 1:02:03 with frame 12 and quarter frame 2 at 25 per second gives 3600 + 120 + 3 +
      // 12.5 / 25 = 3723.5.
      return float(t.hours * 3600.0 + t.minutes * 60.0 + t.seconds + frames);
    }
    case kKDXWallClockTiming: {
      const time_t now = time_t(vxo::clock::WallSeconds());
      struct tm local{};
      if (localtime_r(&now, &local) == nullptr) return 0;
      // 13:30:05 gives 48605; the value drops back to 0 at midnight, so differences across it are
      // not elapsed time.
      return float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    }
    default: return 0;
  }
}

// Publishes the record under a sequence count: 6 becomes 7 while the fields are written and 8 when
// they are complete. A writer finding an odd count spins until the other has finished.
void KDXMidiManager::SetLastTimecode(const KDXMidiTimecode& t) {
  // One writer at a time takes the count from even to odd.
  UInt32 sequence = fTimecodeSequence.load(std::memory_order_relaxed);
  while ((sequence & 1) != 0 ||
         !fTimecodeSequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire))
    sequence = fTimecodeSequence.load(std::memory_order_relaxed);
  // Keeps the field stores from becoming visible ahead of the odd count, which would let a reader
  // accept a half-written record.
  std::atomic_thread_fence(std::memory_order_release);
  fTimecodeStamp.store(t.timeStamp, std::memory_order_relaxed);
  // The order must match the unpacking in QueryLastTimecode.
  const SInt32 fields[8] = {t.rateCode, t.hours,        t.minutes,   t.seconds,
                            t.frames,   t.quarterFrame, t.direction, t.framesPerSecond};
  for (int i = 0; i < 8; ++i) fTimecode[i].store(fields[i], std::memory_order_relaxed);
  fTimecodeSequence.store(sequence + 2, std::memory_order_release);
}

// Copies the fields without blocking the writer and starts over if the count was odd or changed
// meanwhile. Before the first write it returns zeros.
KDXMidiTimecode KDXMidiManager::QueryLastTimecode() const {
  KDXMidiTimecode t;
  for (;;) {
    const UInt32 before = fTimecodeSequence.load(std::memory_order_acquire);
    if ((before & 1) != 0) continue;
    t.timeStamp = fTimecodeStamp.load(std::memory_order_relaxed);
    SInt32 f[8];
    for (int i = 0; i < 8; ++i) f[i] = fTimecode[i].load(std::memory_order_relaxed);
    // Keeps the field loads ahead of the second look at the count; otherwise a change during the
    // copy could go unnoticed.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (fTimecodeSequence.load(std::memory_order_relaxed) != before) continue;
    t.rateCode = f[0];
    t.hours = f[1];
    t.minutes = f[2];
    t.seconds = f[3];
    t.frames = f[4];
    t.quarterFrame = f[5];
    t.direction = f[6];
    t.framesPerSecond = f[7];
    return t;
  }
}

// The first context is the manager that made the port, the second the parser given at connection
// time. Parsing runs to its end on the calling MIDI thread.
void KDXMidiManager::StaticReadProc(const MIDIPacketList* packets, void* readProcRefCon, void* connectionRefCon) {
  auto* parser = static_cast<KDXMidiParser*>(connectionRefCon);
  if (parser == nullptr) return;
  parser->ParsePackets(static_cast<KDXMidiManager*>(readProcRefCon), packets);
}
