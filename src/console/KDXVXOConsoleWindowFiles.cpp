// The console window's files: the console state saved and read as a
// document, one box exported and imported, the state written at quit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/KDXBoxImportExportCommandsHandler.h"
#include "console/KDXBoxRecordCheck.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/VXOBoxMappingWindow.h"
#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "framework/KDXDocument.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/QVStream.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModelFiles.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/SystemLog.h"

namespace {

constexpr OSType kConsoleFileType = 'cnsl';
// A console state is far smaller; a larger file is not read into memory.
constexpr size_t kMaxStateFileBytes = 64u << 20;
// POSIX paths, the terminator included; a longer one is refused, never cut.
constexpr size_t kMaxPathBytes = 1024;
constexpr const char* kTitlePrefix = "VXO Console: ";
constexpr const char* kSavePrompt = "Save the system state snapshot as:";
constexpr const char* kQuitQuestion =
    "The Console Settings '%s' have been modified. Do you want to save them?";

std::string NameOf(const FSSpec& spec) { return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]); }

// While the quit writes its files a failure goes to the log: no question
// may hold up a quit that nobody may be there to answer.
bool gReportToLogOnly = false;

void Report(const std::string& text) {
  dprintf_level(0, "KDXVXOConsoleWindow: %s\n", text.c_str());
  if (gReportToLogOnly) {
    SystemLogWrite(LOG_ERR, text.c_str());
    return;
  }
  if (auto report = KDXQueryDocumentQuestions().reportError) report(text.c_str());
}

// A box state read from a file is the console's new state: the strips
// that watch the box hear of each control, and the model is marked
// changed, so that the state pushed to the box (and the next start) is the
// one read.
void AnnounceReadBoxState(KDXVXOBackingData* box) {
  if (box == nullptr) return;
  KDXNotificationCenter* center = box->QueryNotificationCenter();
  if (center != nullptr) {
    for (SInt32 c = 0; c < box->QueryNumberOfPreampChannels(); ++c) {
      center->NotifyWithArgs(kKDXInputPathChanged, int(c), int(box->GetNthInputPath(c)));
      center->NotifyWithArgs(kKDXPreampGainChanged, int(c), box->GetNthPreampGain(c));
      center->NotifyWithArgs(kKDXPhantomSwitchChanged, int(c), int(box->GetNthPhantomSwitch(c)));
    }
    for (SInt32 c = 0; c < box->QueryNumberOfInputPaths(); ++c) center->NotifyWithArgs(kKDXInputNameChanged, int(c));
    for (SInt32 c = 0; c < box->QueryNumberOfOutputPaths(); ++c)
      center->NotifyWithArgs(kKDXOutputNameChanged, int(c));
  }
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}

// The state files of the quit, their failures logged.
void WriteQuitFiles(KDXVXOConsoleWindow& window) {
  gReportToLogOnly = true;
  FSSpec state{};
  BuildSavedStateSpec(state);
  window.DoSaveTo(state);
  if (gVXOSystemModel != nullptr) {
    gVXOSystemModel->WriteModelToPrefsFiles();
    // The box's snapshot is what the next start takes: it holds this state.
    gVXOSystemModel->PushPendingStateToBoxes();
  }
  gReportToLogOnly = false;
}

// The file-error template's reason for the error, the file named by its
// name (a descriptor or a closed reference names nothing).
void ReportFileError(OSErr err, const FSSpec& spec) {
  const KDXString composed = KDXFileErrorDialog::ComposeMessage(err, 0);
  std::string reason = composed.GetStorage() != nullptr ? composed.GetStorage() : "";
  const size_t colon = reason.find(": ");
  if (colon != std::string::npos) reason.erase(0, colon + 2);
  if (reason.empty()) reason = "error " + std::to_string(int(err));
  Report("The file \"" + NameOf(spec) + "\" could not be used: " + reason);
}

void ReportUnreadable(const FSSpec& spec) {
  Report("The file \"" + NameOf(spec) + "\" holds no readable console state. Nothing was loaded.");
}

// The whole file, bounded; fnfErr for a path that does not fit.
OSErr ReadWholeFile(const FSSpec& spec, std::string& bytes) {
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(spec, path)) return fnfErr;
  if (path.size() >= kMaxPathBytes) return bdNamErr;
  return vxo::carbon::ReadRegularFile(path.c_str(), kMaxStateFileBytes, bytes);
}

bool IsBoxRecord(const std::string& bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "cnsl") == 0; }

bool Within(double gain, const VXOKnobLimitsTuple& limits) {
  const double lo = limits.minGain, hi = limits.maxGain;
  const double slack = 1e-6 * (std::fabs(hi) > 1 ? std::fabs(hi) : 1.0);
  return std::isfinite(gain) && gain >= lo - slack && gain <= hi + slack;
}

// Whether the box can take what the record brings: every path selection
// it changes in the channel's list, every gain it changes finite and
// inside the path type's knob limits. why names the first that is not.
bool FitsTheBox(const KDXVXOBackingData& box, KDXVXOBackingDataState& now, const KDXVXOBackingDataState& read,
                std::string& why) {
  const SInt32 inputs = std::min<SInt32>(box.QueryNumberOfPreampChannels(), kKDXControlBlocks);
  for (SInt32 c = 0; c < inputs; ++c) {
    const KDXInputConfigBlock& b = read.inputBlocks[c];
    const KDXInputConfigBlock& was = now.inputBlocks[c];
    if (read.inputPath[c] == now.inputPath[c] && b.path == was.path && std::memcmp(&b.gain, &was.gain, sizeof b.gain) == 0)
      continue;
    const SInt32 type = box.QueryNthInputPathTypeForIndex(c, read.inputPath[c]);
    if (type < 0) {
      why = "input " + std::to_string(c + 1) + " selects a path the box does not have";
      return false;
    }
    VXOKnobLimitsTuple limits = {};
    box.QueryNthInputPathTypeKnobLimits(type, &limits);
    if (!Within(b.gain, limits)) {
      why = "the gain of input " + std::to_string(c + 1) + " lies outside its range";
      return false;
    }
  }
  const SInt32 outputs = std::min<SInt32>(box.QueryNumberOfOutputGainChannels(), kKDXControlBlocks);
  for (SInt32 c = 0; c < outputs; ++c) {
    const KDXOutputConfigBlock& b = read.outputBlocks[c];
    const KDXOutputConfigBlock& was = now.outputBlocks[c];
    if (read.outputPath[c] == now.outputPath[c] && b.path == was.path && std::memcmp(&b.gain, &was.gain, sizeof b.gain) == 0)
      continue;
    const SInt32 type = box.QueryNthOutputPathTypeForIndex(c, read.outputPath[c]);
    if (type < 0) {
      why = "output " + std::to_string(c + 1) + " selects a path the box does not have";
      return false;
    }
    VXOKnobLimitsTuple limits = {};
    box.QueryNthOutputPathTypeKnobLimits(type, &limits);
    if (!Within(b.gain, limits)) {
      why = "the gain of output " + std::to_string(c + 1) + " lies outside its range";
      return false;
    }
  }
  return true;
}

}  // namespace

KDXBoxRecordCheck KDXCheckBoxRecord(KDXVXOBackingData& box, const void* bytes, size_t length, std::string& why) {
  std::string buffer(static_cast<const char*>(bytes), length);
  KDXVXOBackingData scratch(false);
  scratch.SetBoxType(box.QueryBoxType());
  // The fields the check compares start as the box's own.
  KDXVXOBackingDataState& own = box.QueryState();
  KDXVXOBackingDataState& copy = scratch.QueryState();
  for (int c = 0; c < kKDXControlBlocks; ++c) {
    copy.inputBlocks[c] = own.inputBlocks[c];
    copy.inputPath[c] = own.inputPath[c];
    copy.outputBlocks[c] = own.outputBlocks[c];
    copy.outputPath[c] = own.outputPath[c];
  }
  QVMemoryStream check(buffer.data(), long(buffer.size()));
  bool whole = false;
  try {
    whole = scratch.ReadDataFromStream(check);
  } catch (...) {
    whole = false;
  }
  if (!whole) return KDXBoxRecordCheck::kUnreadable;
  return FitsTheBox(box, own, copy, why) ? KDXBoxRecordCheck::kFits : KDXBoxRecordCheck::kDoesNotFit;
}

namespace {

UInt32 BE32At(const std::string& bytes, size_t at) {
  return UInt32(UInt8(bytes[at])) << 24 | UInt32(UInt8(bytes[at + 1])) << 16 | UInt32(UInt8(bytes[at + 2])) << 8 |
         UInt32(UInt8(bytes[at + 3]));
}

// Whether every record of a whole-console state that lands on a box the
// model has (its own or the one it is mapped to) fits that box's tables;
// why names the first that does not. A stream this walk cannot follow is
// left to the model's reader, which refuses it whole.
bool StateFitsTheBoxes(const std::string& bytes, std::string& why) {
  if (gVXOSystemModel == nullptr || bytes.size() < 12 || bytes.compare(0, 4, "mcns") != 0) return true;
  const UInt32 count = BE32At(bytes, 8);
  std::string buffer = bytes;
  QVMemoryStream stream(buffer.data(), long(buffer.size()));
  stream.SetPosition(12);
  for (UInt32 i = 0; i < count; ++i) {
    const long start = stream.GetPosition();
    if (start < 0 || size_t(start) + 16 > bytes.size()) return true;
    const bool hasID = BE32At(bytes, size_t(start) + 4) > 1;  // the record's version
    const UInt32 uid = hasID ? BE32At(bytes, size_t(start) + 12) : 0;
    KDXVXOBackingData walker(false);
    bool read = false;
    try {
      read = walker.ReadDataFromStream(stream);
    } catch (...) {
      read = false;
    }
    if (!read) return true;
    KDXVXOBackingData* unit = hasID ? gVXOSystemModel->FindUnit(uid) : nullptr;
    if (unit == nullptr) continue;
    const long end = stream.GetPosition();
    std::string reason;
    if (KDXCheckBoxRecord(*unit, bytes.data() + start, size_t(end - start), reason) == KDXBoxRecordCheck::kDoesNotFit) {
      char name[256] = "";
      unit->QueryBoxName(name);
      why = std::string("for ") + name + ", " + reason;
      return false;
    }
  }
  return true;
}

}  // namespace

bool KDXStateFitsTheBoxes(const void* bytes, size_t length, std::string& why) {
  return StateFitsTheBoxes(std::string(static_cast<const char*>(bytes), length), why);
}

// ---- the state file

OSErr BuildSavedStateSpec(FSSpec& spec) {
  spec = FSSpec{};
  const unsigned char name[] = "\x11VXO Console State";
  const SInt32 dirID = gApplication != nullptr ? gApplication->GetGlobalPrefsDirID() : 0;
  FSMakeFSSpec(kVXOVolumeRefNum, dirID, name, &spec);
  return noErr;
}

FSSpec BuildSavedStateSpec() {
  FSSpec spec{};
  BuildSavedStateSpec(spec);
  return spec;
}

// ---- commands and the mapping sheet

void KDXVXOConsoleWindow::InstallFileCommands() {
  fSavePrompt = kSavePrompt;
  fImportExportHandler = new KDXBoxImportExportCommandsHandler(this);
  // The menu manager keeps its handlers; without one the window does.
  fOwnsImportExportHandler = gMenuManager == nullptr;
  if (gMenuManager != nullptr) gMenuManager->InstallCommandHandler(fImportExportHandler);
  VXOInstallBoxMappingSheet(true);
}

void KDXVXOConsoleWindow::RemoveFileCommands() {
  VXOInstallBoxMappingSheet(false);
  VXOCloseBoxMappingSheetsOf(this);
  // An installed handler is the menu manager's, which may be gone already.
  if (fOwnsImportExportHandler) delete fImportExportHandler;
  fImportExportHandler = nullptr;
}

// ---- saving and reading

OSErr KDXVXOConsoleWindow::DoSaveTo(const FSSpec& spec) {
  if (gVXOSystemModel == nullptr) return noErr;
  QVMemoryStream memory(4096);
  // Marked clean only once the file is in place.
  OSErr err = gVXOSystemModel->WriteModelToStream(memory, false, false) ? OSErr(noErr) : OSErr(ioErr);
  if (err == noErr)
    err = VXOReplaceFileSafely(spec, kConsoleFileType, memory.GetBuffer(false), size_t(memory.GetStreamLength()));
  if (err != noErr) {
    ReportFileError(err, spec);
    return err;
  }
  gVXOSystemModel->SetSystemModelClean();
  DocumentIsClean();
  return noErr;
}

int KDXVXOConsoleWindow::DoSave() {
  // The document names its windows once its file is in place.
  if (KDXDocument* document = QueryDocument()) return document->DoSave();
  if (!fHasFileReference) return fnfErr;
  const OSErr err = DoSaveTo(fFile);
  if (err != noErr) return err;
  SetWindowNameFromFileName(KDXString(NameOf(fFile).c_str()));
  return 0;
}

int KDXVXOConsoleWindow::DoRead() {
  if (KDXDocument* document = QueryDocument()) return document->DoRead();
  if (!fHasFileReference) return fnfErr;
  const SInt16 r = DoReadFrom(fFile);
  if (r == 0) SetWindowNameFromFileName(KDXString(NameOf(fFile).c_str()));
  return r;
}

SInt16 KDXVXOConsoleWindow::DoReadFrom(const FSSpec& spec) {
  if (gVXOSystemModel == nullptr) return 0;
  std::string bytes;
  if (const OSErr err = ReadWholeFile(spec, bytes); err != noErr) {
    ReportFileError(err, spec);
    return fnfErr;
  }
  if (IsBoxRecord(bytes)) return ImportRecord(bytes, spec) ? 0 : 1;
  try {
    QVMemoryStream stream(bytes.data(), long(bytes.size()));
    long count = 0;
    std::unique_ptr<UInt32[]> ids(bytes.size() >= 4 ? gVXOSystemModel->ScanStreamForUnits(stream, count) : nullptr);
    if (ids != nullptr && gVXOSystemModel->NeedsMapping(count, ids.get())) {
      // The sheet outlives these bytes: it gets a stream of its own.
      auto* copy = new QVMemoryStream(int(bytes.size()));
      copy->WriteData(bytes.data(), long(bytes.size()));
      copy->SetPosition(0);
      new VXOBoxMappingWindow(this, count, ids.get(), copy);
      return 1;
    }
    stream.SetPosition(0);
    if (std::string why; !StateFitsTheBoxes(bytes, why)) {
      Report("The file \"" + NameOf(spec) + "\" was not loaded: " + why + ".");
      return 1;
    }
    if (bytes.size() < 4 || !gVXOSystemModel->ReadModelFromStream(stream, true)) {
      ReportUnreadable(spec);
      return 1;
    }
  } catch (...) {
    ReportUnreadable(spec);
    return 1;
  }
  dprintf_level(3, "KDXVXOConsoleWindow: read the console state \"%s\" (%u units)\n", NameOf(spec).c_str(),
                unsigned(gVXOSystemModel->GetNumberOfUnits()));
  RefreshCurrentUI();
  DocumentIsClean();
  return 0;
}

SInt16 KDXVXOConsoleWindow::DocumentReadFrom(const FSSpec& file, bool keepAsOwnFile) {
  KDXDocument* document = QueryDocument();
  if (document == nullptr) return DoReadFrom(file);
  // Checked against the boxes' tables before the document reads it.
  std::string bytes, why;
  if (ReadWholeFile(file, bytes) == noErr && !StateFitsTheBoxes(bytes, why)) {
    Report("The file \"" + NameOf(file) + "\" was not loaded: " + why + ".");
    return 1;
  }
  FSSpec spec = file;
  return document->ReadFrom(spec, keepAsOwnFile) ? 0 : 1;
}

// ---- one box

bool KDXVXOConsoleWindow::ImportRecord(const std::string& bytes, const FSSpec& file) {
  KDXVXOBackingData* box = QueryCurrentBoxConfig();
  KDXVXOBackingData* unit =
      gVXOSystemModel != nullptr && fCurrentBox >= 0 ? gVXOSystemModel->GetUnit(UInt32(fCurrentBox)) : nullptr;
  std::string buffer = bytes;
  std::string why;
  switch (KDXCheckBoxRecord(*box, buffer.data(), buffer.size(), why)) {
    case KDXBoxRecordCheck::kFits:
      break;
    case KDXBoxRecordCheck::kUnreadable:
      ReportUnreadable(file);
      return false;
    case KDXBoxRecordCheck::kDoesNotFit:
      Report("The file \"" + NameOf(file) + "\" was not loaded: " + why + ".");
      return false;
  }
  QVMemoryStream stream(buffer.data(), long(buffer.size()));
  bool read = false;
  try {
    read = box->ReadDataFromStream(stream);
  } catch (...) {
    read = false;
  }
  if (!read) {
    ReportUnreadable(file);
    return false;
  }
  dprintf_level(3, "KDXVXOConsoleWindow: read the box state \"%s\" into box %ld\n", NameOf(file).c_str(), fCurrentBox);
  if (unit != nullptr) unit->AssertState(false);
  AnnounceReadBoxState(box);
  if (KDXWidgetHost* pane = Forward()) pane->ActivateHost();
  DocumentIsClean();
  return true;
}

void KDXVXOConsoleWindow::ExportCurrentBox() {
  char name[256] = "";
  if (gVXOSystemModel != nullptr) QueryCurrentBoxConfig()->QueryExportName(name);
  const KDXDocumentQuestions& questions = KDXQueryDocumentQuestions();
  FSSpec spec{};
  if (questions.chooseSaveFile == nullptr || !questions.chooseSaveFile("Export Current Box To:", name, spec)) return;
  if (gVXOSystemModel == nullptr) return;
  QVMemoryStream record(4096);
  OSErr err = QueryCurrentBoxConfig()->WriteDataToStream(record) ? OSErr(noErr) : OSErr(ioErr);
  if (err == noErr)
    err = VXOReplaceFileSafely(spec, kConsoleFileType, record.GetBuffer(false), size_t(record.GetStreamLength()));
  if (err != noErr) {
    ReportFileError(err, spec);
    return;
  }
  dprintf_level(3, "KDXVXOConsoleWindow: exported box %ld to \"%s\"\n", fCurrentBox, NameOf(spec).c_str());
}

void KDXVXOConsoleWindow::ImportCurrentBox() {
  const KDXDocumentQuestions& questions = KDXQueryDocumentQuestions();
  unsigned long types[1] = {kConsoleFileType};
  FSSpec spec{};
  if (questions.chooseOpenFile == nullptr || !questions.chooseOpenFile("Import Current Box From:", 1, types, spec))
    return;
  if (gVXOSystemModel == nullptr) return;
  std::string bytes;
  if (const OSErr err = ReadWholeFile(spec, bytes); err != noErr) {
    ReportFileError(err, spec);
    return;
  }
  if (!IsBoxRecord(bytes)) {
    ReportUnreadable(spec);
    return;
  }
  ImportRecord(bytes, spec);
}

// ---- the quit

SInt16 KDXVXOConsoleWindow::HandleQuitHook() {
  if (KDXDocument* document = QueryDocument()) {
    // The state files first; the document's question still finds it as it was.
    const bool dirty = document->NeedsSave();
    WriteQuitFiles(*this);
    if (dirty) document->MarkDocumentDirty();
    return SInt16(document->HandleQuitHook());
  }
  if (fHasFileReference && NeedsSave()) {
    char question[600];
    std::snprintf(question, sizeof question, kQuitQuestion, NameOf(fFile).c_str());
    const KDXDocumentQuestions& questions = KDXQueryDocumentQuestions();
    const int answer = questions.askSaveChanges != nullptr ? questions.askSaveChanges(question) : kKDXSaveAnswerCancel;
    if (answer == kKDXSaveAnswerCancel) return 1;
    if (answer == kKDXSaveAnswerSave) {
      Save();
      // A save asked for that did not happen stops the quit: nothing is lost.
      if (NeedsSave()) return 1;
    }
  }
  WriteQuitFiles(*this);
  return 0;
}

SInt16 KDXVXOConsoleWindow::QuitHook(UInt32 reference) {
  if (reference == 0) return 0;
  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  return window != nullptr ? window->HandleQuitHook() : 0;
}

// ---- the title and the proxy icon

void KDXVXOConsoleWindow::SetWindowNameFromFileName(const KDXString& name) {
  fWindowName = name.GetStorage() != nullptr ? name.GetStorage() : "";
  dprintf_level(3, "KDXVXOConsoleWindow: titled \"%s\"\n", fWindowName.c_str());
  SetWindowName(KDXString((kTitlePrefix + fWindowName).c_str()));
}

void KDXVXOConsoleWindow::SetWindowFileRef(const FSRef* file) {
  const void* end = file != nullptr ? std::memchr(file->hidden, 0, sizeof file->hidden) : nullptr;
  fWindowFilePath = end != nullptr ? reinterpret_cast<const char*>(file->hidden) : "";
  if (fWindPtr == nullptr) return;
  if (fWindowFilePath.empty())
    RemoveWindowProxy(fWindPtr);
  else
    HIWindowSetProxyFSRef(fWindPtr, file);
}
