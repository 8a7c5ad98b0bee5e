// The whole-console state stream 'mcns' (the units' records, then the
// mixer configuration section as an object archive) and the compressed
// snapshot of it that every box keeps.
//
// A stream is applied whole or not at all: the records are first read into
// scratch units and the archive's unit and mixer fields into scratch
// objects, so that a malformed stream changes nothing and is reported.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boxaccess/VXOBoxState.h"
#include "framework/KDXDebug.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "model/KDXVXOBackingData.h"
#include "framework/KDXNotificationCenter.h"
#include "framework/KDXUndoManager.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOBoxSnapshot.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemDocument.h"
#include "model/VXOSystemModel.h"

namespace {

constexpr UInt32 kStreamTag = 'mcns';
constexpr SInt32 kStreamVersion = 1;
// A record is far longer than this; the bound keeps a count from outside
// from sizing anything before the bytes are there.
constexpr long kMinRecordBytes = 48;
// Types are archived as groups of at least five items.
constexpr long kMinTypeBytes = 20;

const char kLaterVersionMessage[] =
    "The file you opened was written by a later version of VXO Console and contained information that this "
    "version cannot read. The extra information will not be used and, if you save over the file on disk, the "
    "extra information will be lost.\nPlease use the 'Save As\xE2\x80\xA6' command to save any changes without "
    "overwriting the original file.";

// The header of a record, as far as the model needs it to make a unit.
struct RecordHeader {
  UInt32 tag = 0;
  SInt32 version = 0;
  SInt32 boxType = 0;
  UInt32 uid = 0;
  SInt32 cardType = 0;
  bool fixedProcessBusses = false;
};

// The start of a record, position restored; false when it is none.
bool PeekRecordHeader(QVStream& s, RecordHeader* h) {
  const long at = s.GetPosition();
  if (s.GetPhysicalStreamLength() - at < 16) return false;
  ReadAtomBig(s, h->tag);
  ReadAtomBig(s, h->version);
  ReadAtomBig(s, h->boxType);
  ReadAtomBig(s, h->uid);
  bool whole = true;
  if (h->version > 4) whole = s.GetPhysicalStreamLength() - s.GetPosition() >= 4 && (ReadAtomBig(s, h->cardType), true);
  // Inputs, outputs, headphone flag, headphone channel, patchbay width,
  // mixes, then the flag of fixed process busses.
  if (whole && s.GetPhysicalStreamLength() - s.GetPosition() >= 22) {
    SInt32 word = 0;
    bool flag = false;
    ReadAtomBig(s, word);
    ReadAtomBig(s, word);
    ReadAtomBig(s, flag);
    ReadAtomBig(s, word);
    ReadAtomBig(s, word);
    ReadAtomBig(s, word);
    ReadAtomBig(s, h->fixedProcessBusses);
  }
  s.SetPosition(at);
  return h->tag == 'cnsl';
}

// The stream's header; false when it is not one or the count does not fit.
// A later version's stream is read for what this one knows (and the user
// told so); a version below the first is no stream of ours.
bool ReadStreamHeader(QVStream& s, SInt32* count, bool* later = nullptr) {
  UInt32 tag = 0;
  SInt32 version = 0;
  if (s.GetPhysicalStreamLength() - s.GetPosition() < 12) return false;
  ReadAtomBig(s, tag);
  ReadAtomBig(s, version);
  ReadAtomBig(s, *count);
  if (later != nullptr) *later = version > kStreamVersion;
  const long left = s.GetPhysicalStreamLength() - s.GetPosition();
  return tag == kStreamTag && version >= 1 && *count >= 0 && *count <= left / kMinRecordBytes;
}

std::string Indexed(const char* key, long i) { return std::string(key) + "[" + std::to_string(i) + "]"; }

// An external reference bound to what this console has, or to nothing
// (later references to it then read as none).
template <class T>
void BindExternal(QVArchiver& a, const char* key, T* object) {
  if (object != nullptr)
    a.ArchiveExternalReference(key, object);
  else
    a.ArchiveAbsentReference(key);
}

VXOStateWindowServices& Windows() { return *VXOQueryStateWindowServices(); }

}  // namespace

// ---- writing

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
  if (!SaveMixerConfig(&stream, includeDSPLayout)) return false;
  if (markClean) {
    if (fSystemDocument) fSystemDocument->MarkDocumentClean();
    fDirty = false;
  }
  return true;
}

bool VXOSystemModel::SaveMixerConfig(QVStream* stream, bool includeDSPLayout) {
  if (stream == nullptr) return true;
  QVArchiver::Attributes attributes;
  if (includeDSPLayout) SetArchiverDictionaryIncludesDSPLayoutData(attributes);
  try {
    QVArchiver archiver(includeDSPLayout, stream, false, &attributes);
    SaveMixerConfig(archiver);
    VXOStateWindowServices& w = Windows();
    if (w.WindowExists(VXOStateWindow::kMixer)) w.SaveViewConfig(archiver);
    SaveWindowLayout(archiver);
  } catch (const QVArchiver::exception&) {
    dprintf_level(0, "VXOSystemModel[%p]: the mixer configuration could not be written\n", static_cast<void*>(this));
    return false;
  }
  return true;
}

void VXOSystemModel::SaveMixerConfig(QVArchiver& archiver) {
  if (QueryArchivingShouldIncludeDSPLayoutData(&archiver)) {
    // Version 0 carries no layout group: written while some host's class
    // cannot be made again from an archive, so that the stream still reads.
    long version = ProcessingHostsCanBeRemade() ? mArchiveVersion : 0;
    archiver.Archive("mArchiveVersion", version);
    if (version > 0) ArchiveDSPLayout(archiver, version);
  }
  archiver.ArchiveObject("mMixerModel", mMixerModel, true);
}

void VXOSystemModel::ArchiveDSPLayout(QVArchiver& archiver, long version) {
  const bool reading = archiver.QueryIsUnarchiving();
  archiver.StartGroup();
  archiver.ArchiveExternalReference("fPlugInEnvironment", fPlugInEnvironment);
  long types = reading ? 0 : long(fPlugInEnvironment->QueryNumberOfPlugInTypes());
  archiver.Archive("numPluginTypes", types);
  if (types < 0 || (reading && types > archiver.BytesLeft() / kMinTypeBytes)) throw QVArchiver::invalidArchive();
  for (long i = 0; i < types; ++i) {
    archiver.StartGroup();
    VXOPlugInType* type = reading ? nullptr : fPlugInEnvironment->QueryNthPlugInType(int32_t(i));
    unsigned int manufacturer = type ? type->QueryManufacturerSignature() : 0;
    unsigned int signature = type ? type->QueryPlugInTypeSignature() : 0;
    archiver.Archive("msig", manufacturer);
    archiver.Archive("psig", signature);
    if (reading) type = fPlugInEnvironment->FindPlugInType(manufacturer, signature);
    long instances = !reading && type ? long(type->QueryNumberOfInstances()) : 0;
    if (reading) {
      // A type this console lacks: references to it read as none.
      BindExternal(archiver, "pit", type);
      archiver.Archive("ic", instances);
      if (instances != 0) {
        BindExternal(archiver, "rip", type ? type->QueryImplementation(9) : nullptr);
        if (version > 2) BindExternal(archiver, "rip", type ? type->QueryImplementation(1) : nullptr);
      }
    } else {
      archiver.ArchiveExternalReference("pit", type);
      archiver.Archive("ic", instances);
      if (instances != 0) {
        archiver.ArchiveExternalReference("rip", type->QueryImplementation(9));
        if (version > 2) archiver.ArchiveExternalReference("rip", type->QueryImplementation(1));
      }
    }
    archiver.FinishGroup();
  }
  const long count = ArchiveUnitReferences(archiver);
  ArchiveUnitProcessingHosts(archiver, count);
  if (version > 1) {
    KDXString name;
    if (!reading && fSystemDocument) fSystemDocument->QueryFileName(name);
    archiver.ArchiveObject("name", name);
    if (reading) fLoadedStateName = name.GetStorage() ? name.GetStorage() : "";
  }
  archiver.FinishGroup();
}

bool VXOSystemModel::ProcessingHostsCanBeRemade() const {
  for (KDXVXOBackingData* unit : fUnits)
    for (SInt32 i = 0; i < unit->QueryNumberOfProcessingHosts(); ++i)
      if (VXOPlugInProcessingHost* host = unit->QueryNthProcessingHost(i))
        if (VXOGetAddressForSymbol((std::string(host->GetFactoryName()) + "_Factory").c_str()) == nullptr) return false;
  return true;
}

KDXVXOBackingData* VXOSystemModel::ArchiveUnit(UInt32 uid) {
  if (fArchiveScratchUnits != nullptr) {
    // Checking a stream: the units it brings, and the model's own as
    // stand-ins, so that nothing live is touched.
    const UInt32 mapped = FindMapping(uid);
    for (KDXVXOBackingData* unit : *fArchiveScratchUnits)
      if (unit->QueryUniqueID() == uid || unit->QueryUniqueID() == mapped) return unit;
    if (FindUnit(uid) == nullptr) throw QVArchiver::invalidArchive();
    auto* standIn = new KDXVXOBackingData(false);
    standIn->SetUniqueID(uid);
    fArchiveScratchUnits->push_back(standIn);
    return standIn;
  }
  KDXVXOBackingData* unit = FindUnit(uid);
  // A stored ID without a unit is an archive this model cannot hold.
  if (unit == nullptr) throw QVArchiver::invalidArchive();
  return unit;
}

UInt32 VXOSystemModel::ArchiveUIDForUnit(QVArchiver& archiver, int i) {
  unsigned int uid = 0;
  if (!archiver.QueryIsUnarchiving()) uid = fUnits[size_t(i)]->QueryUniqueID();
  archiver.Archive(Indexed("uid", i).c_str(), uid);
  return uid;
}

long VXOSystemModel::ArchiveUnitReferences(QVArchiver& archiver) {
  long count = long(fUnits.size());
  archiver.Archive("fNumUnits", count);
  if (archiver.QueryIsUnarchiving() && (count < 0 || count > archiver.BytesLeft() / 8))
    throw QVArchiver::invalidArchive();
  for (long i = 0; i < count; ++i) {
    const UInt32 uid = ArchiveUIDForUnit(archiver, int(i));
    archiver.ArchiveExternalReference(Indexed("fUnits", i).c_str(), ArchiveUnit(uid));
  }
  return count;
}

void VXOSystemModel::ArchiveUnitProcessingHosts(QVArchiver& archiver, long count) {
  for (long i = 0; i < count; ++i)
    ArchiveUnit(ArchiveUIDForUnit(archiver, int(i)))->ArchiveProcessingHostsWith(&archiver);
}

void VXOSystemModel::SaveWindowLayout(QVArchiver& a) {
  VXOStateWindowServices& w = Windows();
  long visibilityVersion = 0;
  a.Archive("visibilityVersion", visibilityVersion);
  struct Entry {
    VXOStateWindow window;
    const char *vis, *bounds;
  };
  const Entry entries[] = {{VXOStateWindow::kMixer, "mpwVis", "mpwBnds"},
                           {VXOStateWindow::kConsole, "cwVis", "cwBnds"},
                           {VXOStateWindow::kMonitorController, "mcVis", "mcBnds"},
                           {VXOStateWindow::kMiniMonitorController, "mmcVis", "mmcBnds"}};
  for (const Entry& e : entries) {
    int visible = w.QueryVisible(e.window) ? 1 : 0;
    KDXRect bounds = w.QueryBounds(e.window);
    a.Archive(e.vis, visible);
    a.Archive(e.bounds, bounds);
    if (e.window == VXOStateWindow::kConsole) {
      long pane = w.QueryActivePane();
      a.Archive("cwTab", pane);
    }
  }
  int available = w.WindowExists(VXOStateWindow::kSend) ? 1 : 0;
  a.Archive("swAvail", available);
  if (available) {
    int visible = w.QueryVisible(VXOStateWindow::kSend) ? 1 : 0;
    KDXRect bounds = w.QueryBounds(VXOStateWindow::kSend);
    VXOMixerBus* bus = w.QuerySendTarget();
    // A bus that is gone is stored as none.
    if (bus != nullptr && !(mMixerModel && mMixerModel->IsValidObject(bus))) bus = nullptr;
    a.Archive("swVis", visible);
    a.Archive("swBnds", bounds);
    a.ArchiveReference("sendTargBus", bus, static_cast<VXOMixerBus*>(nullptr));
  }
}

// ---- reading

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

void VXOSystemModel::LoadMixerConfig(QVArchiver& archiver) {
  if (!archiver.QueryIsUnarchiving()) return;
  if (QueryArchiverIncludesDSPLayoutData(&archiver)) {
    QVStream* s = archiver.QueryStream();
    const long at = s->GetPosition();
    long version = 0;
    bool present = true;
    try {
      archiver.Archive("mArchiveVersion", version);
    } catch (const QVArchiver::exception&) {
      s->SetPosition(at);  // read on from "mMixerModel"
      present = false;
    }
    if (present && version > 0) {
      try {
        ArchiveDSPLayout(archiver, version);
      } catch (const QVArchiver::exception&) {
        throw QVArchiver::invalidArchive();
      }
    }
  }
  VXOAbstractMixer* mixer = nullptr;
  {
    // A check reads a mixer only to delete it: none of its steps is the
    // user's, none of its notices the console's.
    const bool check = fArchiveScratchUnits != nullptr;
    KDXUndoManager* undo = check ? fUndoManager : nullptr;
    KDXNotificationCenter* center = check ? fNotificationCenter : nullptr;
    if (undo) undo->DisableAddingCommands();
    if (center) center->DisableNotifications();
    struct Resume {
      KDXUndoManager* undo;
      KDXNotificationCenter* center;
      ~Resume() {
        if (undo) undo->EnableAddingCommands();
        if (center) center->EnableNotifications();
      }
    } resume{undo, center};
    try {
      archiver.ArchiveObject("mMixerModel", mixer, true);
    } catch (...) {
      delete mixer;
      throw;
    }
    if (mixer == nullptr) return;
    if (check) {
      delete mixer;  // a check: the mixer read, and no more
      return;
    }
  }
  delete mMixerModel;
  fSuppressMonitorConfiguration = true;
  mMixerModel = mixer;
  SyncMonitorControllersToMixer();
  mMixerModel->UpdateModelMapping();
  if (fUndoManager) fUndoManager->ClearStacks();
  fSuppressMonitorConfiguration = false;
  ConfigureAllMonitorControllers();
  // A state that was saved under no name (the console's own state file of
  // an untitled console) leaves the titles alone rather than naming nothing.
  if (QueryArchiverIncludesDSPLayoutData(&archiver) && fSystemDocument && !fLoadedStateName.empty())
    fSystemDocument->SetFilenameForWindows(("Loaded from box: " + fLoadedStateName).c_str());
}

void VXOSystemModel::LoadWindowLayout(QVArchiver& a, VXOStateWindowServices& w) {
  long visibilityVersion = 0;
  int visible = 0;
  KDXRect bounds;
  a.Archive("visibilityVersion", visibilityVersion);
  a.Archive("mpwVis", visible);
  a.Archive("mpwBnds", bounds);
  w.SetBounds(VXOStateWindow::kMixer, bounds);
  w.SetVisible(VXOStateWindow::kMixer, visible != 0);
  long pane = 0;
  a.Archive("cwVis", visible);
  a.Archive("cwBnds", bounds);
  a.Archive("cwTab", pane);
  w.ActivatePane(SInt32(pane));
  w.SetBounds(VXOStateWindow::kConsole, bounds);
  w.SetVisible(VXOStateWindow::kConsole, visible != 0);
  // The monitor controller takes the stored corner and width, keeping its
  // own height; the mini one keeps its own size.
  a.Archive("mcVis", visible);
  a.Archive("mcBnds", bounds);
  KDXRect own = w.QueryBounds(VXOStateWindow::kMonitorController);
  w.SetBounds(VXOStateWindow::kMonitorController,
              KDXRect(bounds.top, bounds.left, bounds.right, bounds.top + (own.bottom - own.top)));
  w.SetVisible(VXOStateWindow::kMonitorController, visible != 0);
  a.Archive("mmcVis", visible);
  a.Archive("mmcBnds", bounds);
  own = w.QueryBounds(VXOStateWindow::kMiniMonitorController);
  w.SetBounds(VXOStateWindow::kMiniMonitorController,
              KDXRect(bounds.top, bounds.left, bounds.left + (own.right - own.left),
                      bounds.top + (own.bottom - own.top)));
  w.SetVisible(VXOStateWindow::kMiniMonitorController, visible != 0);
  int available = 0;
  a.Archive("swAvail", available);
  if (available == 0) {
    if (w.WindowExists(VXOStateWindow::kSend)) w.DropSendTarget();
    return;
  }
  a.Archive("swVis", visible);
  a.Archive("swBnds", bounds);
  VXOMixerBus* bus = nullptr;
  a.ArchiveReference("sendTargBus", bus, static_cast<VXOMixerBus*>(nullptr));
  w.TargetSendWindow(bus);
  if (w.WindowExists(VXOStateWindow::kSend)) {
    w.SetBounds(VXOStateWindow::kSend, bounds);
    w.SetVisible(VXOStateWindow::kSend, visible != 0);
  }
}

bool VXOSystemModel::CheckModelStream(QVStream& stream, std::vector<RecordInfo>* records) {
  SInt32 count = 0;
  if (!ReadStreamHeader(stream, &count)) return false;
  std::vector<KDXVXOBackingData*> scratch;
  struct Release {
    std::vector<KDXVXOBackingData*>& units;
    ~Release() {
      for (KDXVXOBackingData* u : units) delete u;
    }
  } release{scratch};
  for (SInt32 i = 0; i < count; ++i) {
    RecordHeader h;
    if (!PeekRecordHeader(stream, &h)) return false;
    auto* unit = new KDXVXOBackingData(false);
    scratch.push_back(unit);
    unit->SetUniqueID(h.uid);
    if (!unit->ReadDataFromStream(stream)) return false;
    records->push_back(RecordInfo{h.uid, h.boxType, h.version > 4 ? h.cardType : 0, h.fixedProcessBusses});
  }
  bool sound = true;
  fArchiveScratchUnits = &scratch;
  try {
    QVArchiver archiver(false, &stream, true, nullptr);
    LoadMixerConfig(archiver);
    // The layout too, into scratch windows, unless a view configuration
    // this check cannot read stands before it.
    VXOStateWindowServices& windows = Windows();
    if (!(windows.WindowExists(VXOStateWindow::kMixer) && windows.HasViewConfig())) {
      VXOStateLayoutKeeper scratchWindows;
      LoadWindowLayout(archiver, scratchWindows);
    }
  } catch (...) {
    sound = false;
  }
  fArchiveScratchUnits = nullptr;
  return sound;
}

bool VXOSystemModel::ReadModelFromStream(QVStream& stream, bool assertState) {
  fSuppressStatePush = true;
  const long start = stream.GetPosition();
  std::vector<RecordInfo> records;
  if (!CheckModelStream(stream, &records)) {
    stream.SetPosition(start);
    fSuppressStatePush = false;
    dprintf_level(0, "VXOSystemModel[%p]: the console state is malformed and was not read\n", static_cast<void*>(this));
    return false;
  }

  stream.SetPosition(start);
  SInt32 count = 0;
  bool laterVersion = false;
  ReadStreamHeader(stream, &count, &laterVersion);
  KDXDisableScreenUpdates();
  VXOStateWindowServices& windows = Windows();
  AccumulateChangesForAllGraphs();
  if (!assertState) ForceAllUnitsOffline();
  ClearMixerConfig();
  if (!assertState) RestoreAllUnitsOnlineStatus();
  FlushChangesForAllGraphs();
  for (const RecordInfo& r : records) {
    KDXVXOBackingData* unit = FindUnit(r.uid);
    const bool existed = unit != nullptr;
    if (!existed) unit = NewOfflineUnitForRecord(r);
    unit->ReadDataFromStream(stream);
    if (!assertState) {
      // The boxes hold this state already: only the library's mirror learns it.
      unit->SeedMixerMirror();
      unit->RefreshFromFrontPanel(true);
    } else if (existed)
      unit->AssertState(false);
  }
  // The stored order for the stored boxes; the others follow them.
  for (size_t i = 0; i < records.size(); ++i) {
    const SInt32 at = FindUnitIndexInModel(records[i].uid);
    if (at >= 0) MoveUnit(UInt32(at), UInt32(i), false);
  }

  bool unusedContent = false;
  AccumulateChangesForAllGraphs();
  try {
    QVArchiver archiver(false, &stream, true, nullptr);
    try {
      LoadMixerConfig(archiver);
      if (windows.WindowExists(VXOStateWindow::kMixer)) {
        windows.ClearView();
        windows.LoadViewConfig(archiver);
        windows.SyncWithModel(0, false);
      }
    } catch (const QVArchiver::invalidArchive&) {
      dprintf_level(0, "VXO System Archive being read was corrupt and was ignored.\n");
      windows.SyncWithModel(1, false);
    } catch (...) {
      std::printf("malformed mix config\n");
      windows.SyncWithModel(1, false);
    }
    try {
      LoadWindowLayout(archiver, windows);
    } catch (...) {
      // A layout that ends early leaves the windows where they are.
    }
    unusedContent = archiver.QueryEncounteredUnusedContent();
  } catch (...) {
    std::printf("malformed mix config\n");
    windows.SyncWithModel(1, false);
  }
  if (laterVersion) unusedContent = true;
  if (!assertState)
    for (KDXVXOBackingData* unit : fUnits) unit->RefreshFromFrontPanel(true);
  FlushChangesForAllGraphs();
  KDXEnableScreenUpdates();
  if (fSystemDocument) fSystemDocument->MarkDocumentClean();
  fDirty = false;
  if (unusedContent) {
    // Only an acknowledgement: nothing to cancel.
    KDXYesNoDialog message{KDXString(kLaterVersionMessage)};
    message.HideCancel();
    message.SetOkButtonText(KDXString("Ok"));
    message.PresentDialog();
  }
  fSuppressStatePush = false;
  return true;
}

KDXVXOBackingData* VXOSystemModel::NewOfflineUnitForRecord(const RecordInfo& r) {
  auto* unit = new KDXVXOBackingData(false);
  unit->SetMixerWidth(0);
  unit->SetMixerBusses(0);
  unit->SetCardType(r.cardType);
  if (VXOConsoleWindowServices* window = VXOQueryConsoleWindowServices()) {
    window->InitBoxConfig(long(r.boxType), *unit);
    window->InitializeConfigMatrixData(long(r.boxType), r.fixedProcessBusses, *unit);
  }
  unit->LoadPathTypeInfoForBoxType(SInt32(r.uid >> 24));
  unit->SetSampleRate(44100.0);
  unit->SetBoxType(r.boxType);
  unit->SetUniqueID(r.uid);
  unit->SetOnline(false);
  unit->SetCurrentBoxID(-1);
  fUnits.push_back(unit);
  fNumUnits = SInt32(fUnits.size());
  CreateProcessingHosts(unit, long(r.boxType), r.uid, r.cardType != 0);
  return unit;
}

// ---- the snapshot in every box

bool VXOSystemModel::BuildStateSnapshot(std::vector<UInt32>* block) {
  QVMemoryStream memory(4096);
  if (!WriteModelToStream(memory, false, true)) {
    std::printf("*******************************************\n");
    std::printf("Failed to write state to hardware because an exception was thrown\n");
    return false;
  }
  const OSStatus built = VXOBuildBoxSnapshot(static_cast<const uint8_t*>(memory.GetBuffer(false)),
                                             size_t(memory.GetStreamLength()), block);
  if (built != kVXOSnapshotOK) {
    dprintf_level(0, "VXOSystemModel[%p]: the state snapshot was not written (%d)\n", static_cast<void*>(this),
                  int(built));
    return false;
  }
  return true;
}

void VXOSystemModel::SaveStateToBoxes(KDXVXOBackingData* only) {
  std::vector<UInt32> block;
  if (!BuildStateSnapshot(&block)) return;
  WriteStateSnapshot(only, block);
}

void VXOSystemModel::WriteStateSnapshot(KDXVXOBackingData* only, const std::vector<UInt32>& block) {
  // Every box gets the state now: a push still armed has nothing to add.
  if (only == nullptr) fStatePushArmed = false;
  const UInt64 stamp = VXOSnapshotStampNow();
  bool reached = false;
  for (KDXVXOBackingData* unit : fUnits) {
    if (only != nullptr && unit != only) continue;
    if (!unit->QueryIsOnline() || unit->QueryCurrentBoxID() < 0) continue;
    reached = VXOWriteBoxSnapshot(UInt32(unit->QueryCurrentBoxID()), stamp, block) == 0 || reached;
  }
  // A push that reached no box leaves the stamp, so the boxes' older state
  // does not look current.
  if (reached) {
    fSystemStateTimestamp = stamp;
    if (only == nullptr) fLastPushedSnapshot = block;
    dprintf_level(3, "VXOSystemModel[%p]: state pushed to the boxes (%zu quadlets)\n", static_cast<void*>(this),
                  block.size());
  }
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
  AccumulateChangesForAllGraphs();
  const bool read = ReadModelFromStream(*fLastReadBoxState, false);
  FlushChangesForAllGraphs();
  if (read) fSystemStateTimestamp = timestamp;
  return read;
}
