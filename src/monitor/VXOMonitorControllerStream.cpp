// The monitor controller's record inside the per-box state record:
// big-endian ints and doubles, strings as a length, the bytes and padding
// to four, UUIDs as 16 raw bytes. Written as version 4 (channels 2,
// sources 4, paths 1); read from version 1 on, a later version as the
// written one. Every count is bounded by the bytes left before anything is
// made for it; a record cut short raises notEnoughBytes.
#include <cstring>

#include "monitor/VXOMonitorController.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "platform/core/ByteOrder.h"

namespace {

constexpr SInt32 kControllerVersion = 4;
constexpr SInt32 kSourceVersion = 4;
constexpr SInt32 kPathVersion = 1;
constexpr SInt32 kChannelVersion = 2;
// The smallest record of each kind: its version word.
constexpr long kSmallestRecord = 4;

void Need(QVStream& s, long n) {
  if (n < 0 || s.BytesLeft() < n) throw notEnoughBytes();
}

SInt32 ReadInt(QVStream& s) {
  Need(s, 4);
  UInt8 b[4];
  if (s.ReadData(b, 4) != 4) throw notEnoughBytes();
  return SInt32(vxo::LoadBE32(b));
}

Float64 ReadDouble(QVStream& s) {
  Need(s, 8);
  UInt8 b[8];
  if (s.ReadData(b, 8) != 8) throw notEnoughBytes();
  return vxo::LoadBEDouble(b);
}

void ReadBytes(QVStream& s, UInt8* to, long n) {
  Need(s, n);
  if (s.ReadData(to, n) != n) throw notEnoughBytes();
}

// The text and its padding must both be there.
void ReadString(QVStream& s, KDXString& text) {
  const long start = s.GetPosition();
  const UInt32 length = UInt32(ReadInt(s));
  if (length > UInt32(s.BytesLeft())) throw notEnoughBytes();
  Need(s, long(length) + long((4 - length % 4) % 4));
  s.SetPosition(start);
  text.Unserialize(s);
}

void WriteInt(QVStream& s, SInt32 v) {
  UInt8 b[4];
  vxo::StoreBE32(b, UInt32(v));
  s.WriteData(b, 4);
}

void WriteDouble(QVStream& s, Float64 v) {
  UInt8 b[8];
  vxo::StoreBEDouble(b, v);
  s.WriteData(b, 8);
}

// A count of records of at least kSmallestRecord bytes each.
SInt32 ReadCount(QVStream& s) {
  const SInt32 n = ReadInt(s);
  if (n < 0 || n > s.BytesLeft() / kSmallestRecord) throw notEnoughBytes();
  return n;
}

}  // namespace

// ---- channel

void VXOPathChanTuple::Serialize(QVStream& s) const {
  WriteInt(s, kChannelVersion);
  WriteInt(s, fChannelType);
  WriteInt(s, fMap);
  WriteDouble(s, fReserved);
  WriteDouble(s, fGainOffset);
  WriteInt(s, fOutputType);
}

void VXOPathChanTuple::Unserialize(QVStream& s) {
  const SInt32 version = ReadInt(s);
  if (version < 1) return;
  fChannelType = ReadInt(s);
  fMap = ReadInt(s);
  fReserved = ReadDouble(s);
  fGainOffset = ReadDouble(s);
  if (version >= 2) fOutputType = ReadInt(s);
}

// ---- source

void VXOInputPath::Serialize(QVStream& s) {
  WriteInt(s, kSourceVersion);
  WriteInt(s, QueryBusWidth());
  WriteDouble(s, fReserved);
  QueryName().Serialize(s);
  RefreshPathFromBus();
  // The reader takes a count outside 1 to 8 as 2 (a source read from an
  // old record of a format without channels has none): such a source is
  // written as two empty channels, so that what follows reads back.
  if (fChannels.empty() || fChannels.size() > size_t(kVXOMaxBusChannels)) {
    WriteInt(s, 2);
    for (int c = 0; c < 2; ++c) VXOPathChanTuple().Serialize(s);
  } else {
    WriteInt(s, SInt32(fChannels.size()));
    for (const VXOPathChanTuple& c : fChannels) c.Serialize(s);
  }
  WriteInt(s, fBus != nullptr ? 1 : 0);
  // A bus source's own UUID is all zero; the controller writes the bus's.
  s.WriteData(fUUID, 16);
}

void VXOInputPath::Unserialize(QVStream& s) {
  const SInt32 version = ReadInt(s);
  if (version < 1) return;
  fBus = nullptr;
  fReadFollowedBus = false;
  fType = ReadInt(s);
  fReserved = ReadDouble(s);
  ReadString(s, fName);
  long channels = QueryBusWidthFromType(fType);
  if (version >= 3) {
    const SInt32 c = ReadInt(s);
    channels = c >= 1 && c <= kVXOMaxBusChannels ? c : 2;
  }
  // Each channel record takes at least its version word.
  Need(s, channels * kSmallestRecord);
  MakeChannels(channels);
  for (VXOPathChanTuple& c : fChannels) c.Unserialize(s);
  if (version >= 2) fReadFollowedBus = ReadInt(s) != 0;
  if (version >= 4) ReadBytes(s, fUUID, 16);
}

// ---- monitor path

void VXOMonitorPath::Serialize(QVStream& s) const {
  WriteInt(s, kPathVersion);
  WriteInt(s, fType);
  WriteInt(s, fMonitorType);
  WriteInt(s, fReserved);
  WriteDouble(s, fPathGain);
  fName.Serialize(s);
  // The reader takes one record per channel of the format.
  const size_t channels = size_t(QueryBusWidthFromType(fType));
  for (size_t c = 0; c < channels; ++c)
    (c < fChannels.size() ? fChannels[c] : VXOPathChanTuple()).Serialize(s);
}

void VXOMonitorPath::Unserialize(QVStream& s) {
  const SInt32 version = ReadInt(s);
  if (version < 1) return;
  fType = ReadInt(s);
  fMonitorType = ReadInt(s);
  fReserved = ReadInt(s);
  fPathGain = ReadDouble(s);
  ReadString(s, fName);
  const long channels = QueryBusWidthFromType(fType);
  Need(s, channels * kSmallestRecord);
  fChannels.assign(size_t(channels), VXOPathChanTuple());
  for (VXOPathChanTuple& c : fChannels) c.Unserialize(s);
}

// ---- controller

void VXOMonitorController::Serialize(QVStream& s) {
  WriteInt(s, kControllerVersion);
  WriteInt(s, QueryNumberOfInputPaths());
  WriteInt(s, fCurrentSource);
  WriteInt(s, QueryNumberOfOutputPaths());
  WriteInt(s, fCurrentPath);
  WriteDouble(s, fVolume);
  for (VXOInputPath* source : fSources) source->Serialize(s);
  for (VXOMonitorPath* path : fPaths) path->Serialize(s);
  fOverride->Serialize(s);
  WriteInt(s, fSourceOverride != 0);
  WriteInt(s, fMute != 0);
  WriteInt(s, fLock != 0);
  WriteInt(s, fDim != 0);
  for (VXOInputPath* source : fSources) {
    UInt8 uuid[16];
    source->QueryUUID(uuid);
    s.WriteData(uuid, 16);
  }
}

void VXOMonitorController::Unserialize(QVStream& s) {
  CleanPlugins();
  const SInt32 version = ReadInt(s);
  if (version < 1) return;
  const SInt32 sources = ReadCount(s);
  fCurrentSource = ReadInt(s);
  const SInt32 paths = ReadCount(s);
  fCurrentPath = ReadInt(s);
  const Float64 volume = ReadDouble(s);
  // A volume no knob can set is not taken.
  if (VXOMonitorValueIsFinite(volume)) fVolume = volume;

  std::vector<VXOInputPath*> kept;
  try {
    for (SInt32 i = 0; i < sources; ++i) {
      auto* source = new VXOInputPath();
      kept.push_back(source);
      source->Unserialize(s);
      if (source->QueryReadFollowedBus() || source->QueryName().GetLength() == 0) {
        kept.pop_back();
        delete source;
      }
    }
  } catch (...) {
    for (VXOInputPath* source : kept) delete source;
    throw;
  }
  for (VXOInputPath* old : fSources) delete old;
  fSources = std::move(kept);

  while (fPaths.size() > size_t(paths)) {
    delete fPaths.back();
    fPaths.pop_back();
  }
  for (SInt32 i = 0; i < paths; ++i) {
    if (size_t(i) >= fPaths.size()) fPaths.push_back(new VXOMonitorPath());
    fPaths[size_t(i)]->Unserialize(s);
  }

  if (version >= 2) {
    if (fOverride == nullptr) fOverride = new VXOInputPath();
    fOverride->Unserialize(s);
  }
  if (version >= 3) {
    fSourceOverride = ReadInt(s) != 0;
    fMute = ReadInt(s) != 0;
    fLock = ReadInt(s) != 0;
    fDim = ReadInt(s) != 0;
  }
  if (version >= 4) {
    Need(s, 16L * sources);
    fSavedSourceOrder.assign(size_t(sources), std::vector<UInt8>(16));
    for (std::vector<UInt8>& uuid : fSavedSourceOrder) ReadBytes(s, uuid.data(), 16);
  }
  // The monitor windows show what was read (a box record imported), once
  // the read is over.
  if (fWorkingCopy == 0) VXOScheduleMonitorWindowsRefresh();
}

void VXOMonitorController::SkipSection(QVStream& s) {
  VXOMonitorController scratch(nullptr);
  scratch.Unserialize(s);
}
