#include "model/VXOSystemDocument.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "framework/KDXDebug.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/KDXPreferences.h"
#include "framework/QVStream.h"
#include "model/KDXAlias.h"
#include "model/KDXRecentItemList.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemModel.h"
#include "model/KDXVXOBackingData.h"
#include "framework/KDXUndoManager.h"

namespace {

constexpr UInt32 kLastDocumentKey = 'FILE';
constexpr UInt32 kLastDocumentSubKey = 'LAST';
constexpr const char* kExtension = ".cnsl";
// The same bound as the console's state files: far above any console.
constexpr size_t kMaxDocumentBytes = 64u << 20;
// POSIX paths of documents: at most this many bytes with the terminator.
constexpr size_t kMaxPathBytes = 1024;

constexpr const char* kUnreadableMessage =
    "The file holds no readable console state. Nothing was loaded.";
constexpr const char* kTooLargeMessage =
    "The file is too large to hold a console state. Nothing was loaded.";

void DropMappingHandOff(VXODocumentWindow*, long count, const UInt32*, QVStream* stream) {
  dprintf_level(0, "VXOSystemDocument: %ld stored boxes need mapping; there is no box-mapping sheet\n", count);
  delete stream;
}

VXOBoxMappingWindowProc gBoxMappingWindow = DropMappingHandOff;

}  // namespace

void VXOSetBoxMappingWindowProc(VXOBoxMappingWindowProc proc) {
  gBoxMappingWindow = proc != nullptr ? proc : DropMappingHandOff;
}

VXOSystemDocument::VXOSystemDocument(VXODocumentWindow* mixerWindow, VXODocumentWindow* consoleWindow)
    : fMixerWindow(mixerWindow), fConsoleWindow(consoleWindow) {
  fSavePrompt = "Save the system state snapshot as:";
  fQuitQuestion = "The Console Settings '%s' have been modified. Do you want to save them?";
  fUnsavedQuestion = "The Console Settings have not been saved to disk. Do you want to save them?";
  fFileCreator = 'vCon';
  fFileType = 'cnsl';
  if (fMixerWindow != nullptr) fMixerWindow->SetDocument(this);
  if (fConsoleWindow != nullptr) fConsoleWindow->SetDocument(this);
}

VXOSystemDocument::~VXOSystemDocument() {
  if (gVXOSystemModel != nullptr && gVXOSystemModel->QuerySystemDocument() == this)
    gVXOSystemModel->SetSystemDocument(nullptr);
}

// ---- marks

void VXOSystemDocument::MarkDocumentDirty() {
  KDXDocument::MarkDocumentDirty();
  if (fPassingMark) return;
  // The model calls back here; the guard ends that round.
  fPassingMark = true;
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
  if (fConsoleWindow != nullptr) fConsoleWindow->DocumentIsDirty();
  if (fMixerWindow != nullptr) fMixerWindow->DocumentIsDirty();
  fPassingMark = false;
}

void VXOSystemDocument::MarkDocumentClean() {
  KDXDocument::MarkDocumentClean();
  if (fPassingMark) return;
  fPassingMark = true;
  if (fConsoleWindow != nullptr) fConsoleWindow->DocumentIsClean();
  if (fMixerWindow != nullptr) fMixerWindow->DocumentIsClean();
  fPassingMark = false;
}

// ---- names and the last document

std::string VXOSystemDocument::DefaultSaveName(const char* name) {
  if (name == nullptr || name[0] == '\0') return std::string("Untitled") + kExtension;
  const std::string n = name;
  const size_t e = std::strlen(kExtension);
  if (n.size() >= e && n.compare(n.size() - e, e, kExtension) == 0) return n;
  return n + kExtension;
}

bool VXOSystemDocument::GetSaveFileTarget(FSSpec& file, char* prompt, char* defaultName) {
  std::string offered = DefaultSaveName(defaultName);
  if (offered.size() > 255) offered.resize(255);  // the base's name field; the chooser refuses it anyway
  return KDXDocument::GetSaveFileTarget(file, prompt, offered.data());
}

void VXOSystemDocument::SetFilenameForWindows(const KDXString& name) {
  fWindowTitle = name.GetStorage() != nullptr ? name.GetStorage() : "";
  FSRef ref;
  const bool haveRef = HasFileReference() && FSpMakeFSRef(&fFile, &ref) == noErr;
  for (VXODocumentWindow* w : {fConsoleWindow, fMixerWindow}) {
    if (w == nullptr) continue;
    w->SetWindowNameFromFileName(name);
    w->SetWindowFileRef(haveRef ? &ref : nullptr);
  }
}

void VXOSystemDocument::SaveLastDocPref() {
  const KDXAlias alias(fFile);
  if (alias.QueryAliasDataLen() == 0) return;
  if (KDXRecentItemList* recent = KDXQueryRecentItemList()) recent->AddItem(alias);
  if (KDXPreferences* prefs = KDXQueryApplicationPrefs())
    prefs->UpdatePreference(kLastDocumentKey, SInt32(alias.QueryAliasDataLen()), alias.QueryAliasDataPtr(),
                            kLastDocumentSubKey);
}

void VXOSystemDocument::ForgetLastDocPref() {
  if (KDXPreferences* prefs = KDXQueryApplicationPrefs()) prefs->DeletePreference(kLastDocumentKey, kLastDocumentSubKey);
}

void VXOSystemDocument::ForgetFileRefererence() {
  KDXDocument::ForgetFileRefererence();
  ForgetLastDocPref();
  fKeepReference = false;
}

// ---- saving

void VXOSystemDocument::Save() {
  fWroteFile = false;
  KDXDocument::Save();
  FinishSave();
}

void VXOSystemDocument::SaveTo(FSSpec& file) {
  fWroteFile = false;
  KDXDocument::SaveTo(file);
  FinishSave();
}

// The base has put the written file in place (or thrown it away): only a
// file that is there is named and remembered.
void VXOSystemDocument::FinishSave() {
  if (!fWroteFile) return;
  fWroteFile = false;
  if (QueryLastSaveError() != 0) return;
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelClean();
  MarkDocumentClean();
  KDXString name;
  QueryFileName(name);
  SetFilenameForWindows(name);
  SaveLastDocPref();
}

int VXOSystemDocument::DoSave() {
  if (gVXOSystemModel == nullptr) return 0;
  short fd = -1;
  const OSErr err = OpenOrCreateFileFD(fFile, fd, 'cnsl');
  if (err != noErr) return err;  // the base reports it with its code
  bool written = false;
  {
    QVFDStream stream(fd);
    stream.SetFreeResources(false);
    // Marked clean only once the file is in place (FinishSave).
    written = gVXOSystemModel->WriteModelToStream(stream, false, false) && stream.QueryLastError() == 0;
  }
  // A close can report what the writes did not (a full disk, say).
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    dprintf_level(0, "VXOSystemDocument: the console state could not be written\n");
    return ioErr;
  }
  fWroteFile = true;
  return 0;
}

// ---- reading

bool VXOSystemDocument::ReadFrom(FSSpec& file, bool keepReference) {
  const FSSpec previous = fFile;
  const int hadReference = fHasFileReference;
  const bool keptBefore = fKeepReference;
  if (KDXDocument::ReadFrom(file, keepReference)) return true;
  fFile = previous;
  fHasFileReference = hadReference;
  fKeepReference = keptBefore;
  return false;
}

int VXOSystemDocument::DoRead() {
  if (gVXOSystemModel == nullptr) return 1;
  std::string path, bytes;
  // A path that does not fit is not cut down to another file's.
  if (!vxo::carbon::PathOfFSSpec(fFile, path) || path.size() >= kMaxPathBytes) {
    KDXSeamFileErrorDialog(fnfErr);
    return fnfErr;
  }
  const OSErr err = vxo::carbon::ReadRegularFile(path.c_str(), kMaxDocumentBytes, bytes);
  if (err == fsDataTooBigErr) {
    KDXQueryDocumentQuestions().reportError(kTooLargeMessage);
    return err;
  }
  if (err != noErr) {
    KDXSeamFileErrorDialog(fnfErr);
    return fnfErr;
  }
  // Too short to be anything: a chosen file is told so (a peer's bytes
  // are answered as unreadable instead).
  if (bytes.size() < 4) {
    KDXQueryDocumentQuestions().reportError(kUnreadableMessage);
    return 1;
  }
  QVMemoryStream stream(bytes.data(), long(bytes.size()));
  if (DoRead(&stream) != 1) return 1;
  dprintf_level(3, "VXOSystemDocument: read the console state \"%s\" (%u units)\n", path.c_str(),
                unsigned(gVXOSystemModel->GetNumberOfUnits()));
  return 0;
}

int VXOSystemDocument::DoRead(QVStream* stream) {
  fLastReadUnreadable = true;
  if (stream == nullptr || gVXOSystemModel == nullptr) return 0;
  char head[4];
  try {
    if (stream->ReadData(head, 4) != 4) return 0;  // empty or too short: the file reader tells
  } catch (...) {
    return 0;
  }
  fLastReadUnreadable = false;
  try {
    stream->SetPosition(0);
    long count = 0;
    std::unique_ptr<UInt32[]> ids(gVXOSystemModel->ScanStreamForUnits(*stream, count));
    if (ids != nullptr && gVXOSystemModel->NeedsMapping(count, ids.get())) {
      // The sheet outlives this stream: it gets the bytes in one of its own.
      stream->SetPosition(0);
      const long length = stream->GetPhysicalStreamLength();
      auto* copy = new QVMemoryStream(int(length > 0 ? length : 0));
      std::unique_ptr<char[]> buffer(new char[size_t(length > 0 ? length : 1)]);
      const long n = stream->ReadData(buffer.get(), length);
      copy->WriteData(buffer.get(), n);
      copy->SetPosition(0);
      stream->SetPosition(0);
      gBoxMappingWindow(fConsoleWindow, count, ids.get(), copy);
      return 0;
    }
    fNamesNoBox = ids == nullptr;
    const bool loaded = ReadFromStream(stream);
    fNamesNoBox = false;
    if (loaded) return 1;
    fLastReadUnreadable = true;
    return 0;
  } catch (...) {
    fNamesNoBox = false;
    fLastReadUnreadable = true;
    KDXQueryDocumentQuestions().reportError(kUnreadableMessage);
    return 0;
  }
}

namespace {

// A state that stores no box (a bundled template) has strips of box
// channels that name no box. With boxes connected they take the first
// one, as the strips of a stored box take the connected box it is mapped
// onto; the load is no edit to undo.
void AdoptBoxlessStrips() {
  KDXVXOBackingData* box = gVXOSystemModel->GetUnit(0);
  VXOAbstractMixer* mixer = gVXOSystemModel->QueryMixerModel();
  if (box == nullptr || mixer == nullptr) return;
  dprintf_level(3, "VXOSystemDocument: strips that name no box take box %08x\n", unsigned(box->QueryUniqueID()));
  for (long n = 0; n < mixer->QueryNumberOfStrips(); ++n) {
    VXOAbstractChannelStrip* strip = mixer->QueryNthStrip(n);
    if (strip == nullptr) continue;
    VXOChannelRef source = strip->QuerySource();
    if (source.mType != VXOChannelRef::kBoxChannels || source.mBoxUID != VXOChannelRef::kNoBox) continue;
    source.mBoxUID = box->QueryUniqueID();
    strip->SetSource(source);
  }
  if (KDXUndoManager* undo = gVXOSystemModel->QueryUndoManager()) undo->ClearStacks();
  // The mixer window was built from the strips as read.
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  if (windows != nullptr && windows->WindowExists(VXOStateWindow::kMixer)) windows->SyncWithModel(0, false);
}

}  // namespace

bool VXOSystemDocument::ReadFromStream(QVStream* stream) {
  if (stream == nullptr || gVXOSystemModel == nullptr) return false;
  if (!gVXOSystemModel->ReadModelFromStream(*stream, true)) {
    KDXQueryDocumentQuestions().reportError(kUnreadableMessage);
    return false;
  }
  if (fNamesNoBox) AdoptBoxlessStrips();
  // Dirty so that the state push carries the loaded state to the boxes,
  // then clean: a load is not a change of the user's.
  gVXOSystemModel->SetSystemModelDirty();
  gVXOSystemModel->SetSystemModelClean();
  if (fConsoleWindow != nullptr) fConsoleWindow->RefreshCurrentUI();
  MarkDocumentClean();
  if (fKeepReference) {
    ValidateFileReference();
    KDXString name;
    QueryFileName(name);
    SetFilenameForWindows(name);
    SaveLastDocPref();
  }
  return true;
}
