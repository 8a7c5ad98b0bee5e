// The whole-console state stream 'mcns' (the units' records, then the
// mixer configuration section as an object archive) and the compressed
// snapshot of it that every box keeps.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "boxaccess/VXOBoxState.h"
#include "framework/KDXDebug.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOBoxSnapshot.h"
#include "model/VXOSystemDocument.h"
#include "model/VXOSystemModel.h"

namespace {

constexpr UInt32 kStreamTag = 'mcns';
constexpr SInt32 kStreamVersion = 1;
// A record is far longer than this; the bound keeps a count from outside
// from sizing anything before the bytes are there.
constexpr long kMinRecordBytes = 48;

struct RecordHeader {
  UInt32 tag = 0;
  SInt32 version = 0;
  SInt32 boxType = 0;
  UInt32 uid = 0;
};

// The start of a record, position restored.
bool PeekRecordHeader(QVStream& s, RecordHeader* h) {
  const long at = s.GetPosition();
  if (s.GetPhysicalStreamLength() - at < 16) return false;
  ReadAtomBig(s, h->tag);
  ReadAtomBig(s, h->version);
  ReadAtomBig(s, h->boxType);
  ReadAtomBig(s, h->uid);
  s.SetPosition(at);
  return h->tag == 'cnsl';
}

// The stream's header; false when it is not one or the count does not fit.
bool ReadStreamHeader(QVStream& s, SInt32* count) {
  UInt32 tag = 0;
  SInt32 version = 0;
  if (s.GetPhysicalStreamLength() - s.GetPosition() < 12) return false;
  ReadAtomBig(s, tag);
  ReadAtomBig(s, version);
  ReadAtomBig(s, *count);
  const long left = s.GetPhysicalStreamLength() - s.GetPosition();
  return tag == kStreamTag && *count >= 0 && *count <= left / kMinRecordBytes;
}

}  // namespace

bool VXOSystemModel::WriteModelToStream(QVStream& stream, bool markClean, bool includeDSPLayout) {
  WriteAtomBig(stream, kStreamTag);
  WriteAtomBig(stream, kStreamVersion);
  WriteAtomBig(stream, SInt32(fUnits.size()));
  for (KDXVXOBackingData* unit : fUnits) {
    // Graphless hosts write empty graphs; a failure here is the stream's
    // own, and a stream missing a record is of no use to any reader.
    if (!unit->WriteDataToStream(stream)) {
      dprintf_level(0, "VXOSystemModel[%p]: the record of unit %x could not be written\n", static_cast<void*>(this),
                    unsigned(unit->QueryUniqueID()));
      return false;
    }
  }
  QVArchiver::Attributes attributes;
  if (includeDSPLayout) SetArchiverDictionaryIncludesDSPLayoutData(attributes);
  try {
    QVArchiver archiver(includeDSPLayout, &stream, false, &attributes);
    if (QueryArchivingShouldIncludeDSPLayoutData(&archiver)) {
      long version = mArchiveVersion;
      archiver.Archive("mArchiveVersion", version);
      archiver.StartGroup();
      long count = long(fUnits.size());
      archiver.Archive("fNumUnits", count);
      for (long i = 0; i < count; ++i) {
        unsigned int uid = fUnits[size_t(i)]->QueryUniqueID();
        archiver.Archive(("uid[" + std::to_string(i) + "]").c_str(), uid);
      }
      archiver.FinishGroup();
    }
  } catch (const QVArchiver::exception&) {
    dprintf_level(0, "VXOSystemModel[%p]: the mixer configuration could not be written\n", static_cast<void*>(this));
    return false;
  }
  if (markClean) {
    if (fSystemDocument) fSystemDocument->MarkDocumentClean();
    fDirty = false;
  }
  return true;
}

UInt32* VXOSystemModel::ScanStreamForUnits(QVStream& stream, long& count) {
  count = 0;
  const long start = stream.GetPosition();
  SInt32 n = 0;
  UInt32* ids = nullptr;
  if (ReadStreamHeader(stream, &n)) {
    ids = new UInt32[size_t(n) + 1];
    for (SInt32 i = 0; i < n; ++i) {
      RecordHeader h;
      if (!PeekRecordHeader(stream, &h)) break;
      ids[count++] = h.uid;
      // Records have no length word; reading one into a scratch unit is
      // the only way past it.
      KDXVXOBackingData scratch(false);
      if (!scratch.ReadDataFromStream(stream)) break;
    }
  }
  stream.SetPosition(start);
  if (ids != nullptr && count == 0) {
    delete[] ids;
    ids = nullptr;
  }
  return ids;
}

bool VXOSystemModel::ReadModelFromStream(QVStream& stream, bool assertState) {
  fSuppressStatePush = true;
  const long start = stream.GetPosition();
  // First the whole stream into scratch units and a scratch archive read:
  // a stream that is not sound changes nothing.
  std::vector<UInt32> ids;
  bool sound = false;
  SInt32 count = 0;
  if (ReadStreamHeader(stream, &count)) {
    sound = true;
    for (SInt32 i = 0; i < count && sound; ++i) {
      RecordHeader h;
      sound = PeekRecordHeader(stream, &h);
      KDXVXOBackingData scratch(false);
      sound = sound && scratch.ReadDataFromStream(stream);
      if (sound) ids.push_back(h.uid);
    }
    if (sound) {
      try {
        QVArchiver archiver(false, &stream, true, nullptr);
        if (QueryArchiverIncludesDSPLayoutData(&archiver)) {
          long version = 0;
          archiver.Archive("mArchiveVersion", version);
          if (version > 0) {
            archiver.StartGroup();
            long n = 0;
            archiver.Archive("fNumUnits", n);
            if (n < 0 || n > long(ids.size())) throw QVArchiver::invalidArchive();
            for (long i = 0; i < n; ++i) {
              unsigned int uid = 0;
              archiver.Archive(("uid[" + std::to_string(i) + "]").c_str(), uid);
              // A stored ID must name a unit of the stream.
              bool known = false;
              for (UInt32 id : ids) known = known || id == uid;
              if (!known) throw QVArchiver::invalidArchive();
            }
            archiver.FinishGroup();
          }
        }
      } catch (const QVArchiver::exception&) {
        sound = false;
      }
    }
  }
  if (!sound) {
    stream.SetPosition(start);
    fSuppressStatePush = false;
    dprintf_level(0, "VXOSystemModel[%p]: the console state is malformed and was not read\n", static_cast<void*>(this));
    return false;
  }

  stream.SetPosition(start);
  ReadStreamHeader(stream, &count);
  AccumulateChangesForAllGraphs();
  if (!assertState) ForceAllUnitsOffline();
  ClearMixerConfig();
  if (!assertState) RestoreAllUnitsOnlineStatus();
  for (SInt32 i = 0; i < count; ++i) {
    RecordHeader h;
    PeekRecordHeader(stream, &h);
    KDXVXOBackingData* unit = FindUnit(h.uid);
    if (unit == nullptr) {
      unit = new KDXVXOBackingData(false);
      unit->SetUniqueID(h.uid);
      unit->SetBoxType(h.boxType);
      unit->SetCurrentBoxID(-1);
      unit->SetOnline(false);
      fUnits.push_back(unit);
      fNumUnits = SInt32(fUnits.size());
      CreateProcessingHosts(unit, h.boxType, h.uid, false);
    }
    unit->ReadDataFromStream(stream);
    // The stored order: this unit goes to place i.
    const SInt32 at = FindUnitIndexInModel(unit->QueryUniqueID());
    if (at >= 0 && at != i && i < SInt32(fUnits.size())) MoveUnit(UInt32(at), UInt32(i), false);
  }
  FlushChangesForAllGraphs();
  stream.SetPosition(stream.GetPhysicalStreamLength());
  fSuppressStatePush = false;
  return true;
}

void VXOSystemModel::SaveStateToBoxes(KDXVXOBackingData* only) {
  const UInt64 stamp = VXOSnapshotStampNow();
  QVMemoryStream memory(4096);
  if (!WriteModelToStream(memory, false, true)) {
    std::printf("*******************************************\n");
    std::printf("Failed to write state to hardware because an exception was thrown\n");
    return;
  }
  std::vector<UInt32> block;
  const OSStatus built = VXOBuildBoxSnapshot(static_cast<const uint8_t*>(memory.GetBuffer(false)),
                                             size_t(memory.GetStreamLength()), &block);
  if (built != kVXOSnapshotOK) {
    dprintf_level(0, "VXOSystemModel[%p]: the state snapshot was not written (%d)\n", static_cast<void*>(this),
                  int(built));
    return;
  }
  bool reached = false;
  for (KDXVXOBackingData* unit : fUnits) {
    if (only != nullptr && unit != only) continue;
    if (!unit->QueryIsOnline() || unit->QueryCurrentBoxID() < 0) continue;
    reached = VXOWriteBoxSnapshot(UInt32(unit->QueryCurrentBoxID()), stamp, block) == 0 || reached;
  }
  // A push that reached no box leaves the stamp, so the boxes' older state
  // does not look current.
  if (reached) fSystemStateTimestamp = stamp;
}

bool VXOSystemModel::ReadStateFromBox(KDXVXOBackingData* unit, long lengthInQuadlets) {
  if (unit == nullptr || unit->QueryCurrentBoxID() < 0 || lengthInQuadlets < 0) return false;
  std::vector<uint8_t> stream;
  if (VXOReadBoxSnapshot(UInt32(unit->QueryCurrentBoxID()), UInt32(lengthInQuadlets), &stream) != kVXOSnapshotOK) {
    return false;
  }
  delete fLastReadBoxState;
  fLastReadBoxState = new QVMemoryStream(int(stream.size()));
  fLastReadBoxState->WriteData(stream.data(), long(stream.size()));
  fLastReadBoxState->SetPosition(0);
  return true;
}

bool VXOSystemModel::ApplyLastReadBoxState(UInt64 timestamp) {
  if (fLastReadBoxState == nullptr) return false;
  if (!ReadModelFromStream(*fLastReadBoxState, false)) return false;
  fSystemStateTimestamp = timestamp;
  return true;
}
