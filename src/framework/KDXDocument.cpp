/*
 * Carries a document from the save request to the replaced file on disk. Save, SaveAs and SaveTo
 * all end in RunSave, which calls DoSave; a DoSave that writes a file gets it from
 * OpenOrCreateFile or OpenOrCreateFileFD, and these note the temporary file in fPending. RunSave
 * then closes, syncs and renames that file over the target, or deletes it after an error. The
 * result stays in fLastSaveError, which SaveTo reads to decide whether the document moves to the
 * new place. Questions and error messages go through the function table gQuestions.
 */
#include "framework/KDXDocument.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/KDXFileChoosers.h"
#include "framework/KDXStandardDialogs.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/TextUtils.h"

namespace {

int DefaultAsk(const char* question) { return KDXAskSaveChanges(question); }

// A Pascal string keeps its length in the first byte, so longer text is cut at 255 bytes and null
// text gives length 0.
void PascalOf(const char* text, Str255 out) {
  const size_t n = text ? std::min<size_t>(std::strlen(text), 255) : 0;
  out[0] = UInt8(n);
  if (n) std::memcpy(out + 1, text, n);
}

// The standard put-file chooser.
bool DefaultChooseSave(const char* prompt, const char* defaultName, FSSpec& file) {
  Str255 p, d;
  PascalOf(prompt, p);
  PascalOf(defaultName, d);
  StandardFileReply reply{};
  if (StandardPutFile(p, d, &reply) != noErr || !reply.sfGood) return false;
  file = reply.sfFile;
  return true;
}

// The open-file chooser under "OPEN": files of the given types (all for
// none); a file whose Finder type the file system did not keep is offered,
// since nothing tells it apart.
struct OpenTypes {
  long count;
  const unsigned long* types;
};
Boolean OfferTypes(CInfoPBPtr pb, void* data) {
  const auto* t = static_cast<const OpenTypes*>(data);
  const OSType type = pb->hFileInfo.ioFlFndrInfo.fdType;
  if (t->count <= 0 || t->types == nullptr || type == 0) return true;
  for (long i = 0; i < t->count; ++i)
    if (OSType(t->types[i]) == type) return true;
  return false;
}
bool DefaultChooseOpen(const char*, long typeCount, const unsigned long* types, FSSpec& file) {
  OpenTypes wanted{typeCount, types};
  StandardFileReply reply{};
  if (!CustomGetFile(CFSTR("OPEN"), nullptr, OfferTypes, 0, nullptr, &reply, 0, Point{-1, -1}, nullptr, nullptr,
                     nullptr, nullptr, &wanted))
    return false;
  file = reply.sfFile;
  return true;
}

void DefaultReport(const char* message) { KDXReportMessage(message); }

KDXDocumentQuestions gQuestions{DefaultAsk, DefaultChooseSave, DefaultChooseOpen, DefaultReport};

// The first byte of the name is its length and the characters follow it, so the string is built
// from both and needs no terminator.
std::string NameOf(const FSSpec& f) { return std::string(reinterpret_cast<const char*>(f.name + 1), f.name[0]); }

// The buffer must hold 256 bytes: up to 255 of text and the terminator.
void CopyText(const char* text, char* out) {
  size_t n = text ? std::min<size_t>(std::strlen(text), 255) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Durable before the rename: the new file's bytes reach the disk first.
bool SyncPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // fsync works on the file, not on the descriptor, so a fresh read-only one also flushes what the
  // writer wrote through its own.
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Each member falls back by itself, so gQuestions never holds a null pointer and its callers call
// without a check.
void KDXSetDocumentQuestions(const KDXDocumentQuestions& q) {
  gQuestions.askSaveChanges = q.askSaveChanges ? q.askSaveChanges : DefaultAsk;
  gQuestions.chooseSaveFile = q.chooseSaveFile ? q.chooseSaveFile : DefaultChooseSave;
  gQuestions.chooseOpenFile = q.chooseOpenFile ? q.chooseOpenFile : DefaultChooseOpen;
  gQuestions.reportError = q.reportError ? q.reportError : DefaultReport;
}

const KDXDocumentQuestions& KDXQueryDocumentQuestions() { return gQuestions; }

KDXDocument::KDXDocument() = default;

KDXDocument::~KDXDocument() { DiscardTemporary(); }

OSErr KDXDocument::MakeTemporary(const FSSpec& target, OSType type, FSSpec& temporary) {
  // "~name.save" beside the target; the name is cut to fit 63 bytes.
  std::string name = NameOf(target);
  // The tilde, 57 bytes of name and the five of ".save" make 63; "Report" becomes "~Report.save".
  std::string tmp = "~" + name.substr(0, 63 - 6) + ".save";
  Str255 pname;
  CopyCStringToPascal(tmp.c_str(), pname);
  // fnfErr is the usual answer here: the name is free and the spec is still filled in, ready for
  // FSpCreate.
  OSErr err = FSMakeFSSpec(target.vRefNum, target.parID, pname, &temporary);
  if (err == noErr) FSpDelete(&temporary);  // a leftover of an earlier failed save
  else if (err != fnfErr) return err;
  return FSpCreate(&temporary, fFileCreator, type, smSystemScript);
}

OSErr KDXDocument::OpenOrCreateFile(FSSpec& file, short& refNum) {
  // There is one fPending, so a temporary file still open from an earlier call is thrown away
  // before its record is overwritten.
  DiscardTemporary();
  FSSpec temporary{};
  OSErr err = MakeTemporary(file, fFileType, temporary);
  if (err != noErr) return err;
  err = FSpOpenDF(&temporary, fsRdWrPerm, &refNum);
  if (err != noErr) {
    FSpDelete(&temporary);
    return err;
  }
  // The caller writes through refNum, and the copy kept here lets RunSave close the fork and find
  // both files afterwards.
  fPending = Pending{true, false, refNum, temporary, file};
  return noErr;
}

OSErr KDXDocument::OpenOrCreateFileFD(FSSpec& file, short& fd, UInt32 type) {
  DiscardTemporary();
  FSSpec temporary{};
  OSErr err = MakeTemporary(file, type, temporary);
  if (err != noErr) return err;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(temporary, path)) return dirNFErr;
  int posix = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  // The descriptor is handed back as a short, so one above 32767 cannot be passed on; it is closed
  // and the temporary file removed.
  if (posix < 0 || posix > 32767) {
    if (posix >= 0) ::close(posix);
    FSpDelete(&temporary);
    return fnfErr;
  }
  fd = short(posix);
  fPending = Pending{true, true, fd, temporary, file};
  return noErr;
}

void KDXDocument::DiscardTemporary() {
  if (!fPending.active) return;
  // A POSIX descriptor is not closed here or in RunSave; closing it is left to the code that asked
  // for it.
  if (!fPending.posix) {
    SInt32 eof = 0;
    // GetEOF serves as a test of whether the reference number is still open, since the writer may
    // have closed the fork itself.
    if (GetEOF(fPending.refNum, &eof) == noErr) FSClose(fPending.refNum);
  }
  FSpDelete(&fPending.temporary);
  fPending = Pending{};
}

void KDXDocument::RunSave() {
  int err = DoSave();
  // A DoSave that opened no temporary file skips the replacement, and its code alone decides the
  // result.
  if (fPending.active) {
    Pending p = fPending;
    fPending = Pending{};
    if (!p.posix) {
      SInt32 eof = 0;
      if (GetEOF(p.refNum, &eof) == noErr) {
        OSErr closeErr = FSClose(p.refNum);
        // The first error is kept: a failed close counts only when DoSave itself succeeded.
        if (err == 0 && closeErr != noErr) err = closeErr;
      }
    }
    std::string from, to;
    if (err == 0) {
      if (!vxo::carbon::PathOfFSSpec(p.temporary, from) || !vxo::carbon::PathOfFSSpec(p.target, to))
        err = dirNFErr;
      else if (!SyncPath(from) || std::rename(from.c_str(), to.c_str()) != 0)
        err = ioErr;
    }
    if (err != 0) FSpDelete(&p.temporary);
  }
  // Set before the report, and on success too, because SaveTo looks at it as soon as RunSave
  // returns.
  fLastSaveError = err;
  if (err == 0) {
    MarkDocumentClean();
    return;
  }
  KDXString name;
  // During SaveTo fFile is already the new place, so the message names the file that was being
  // written.
  QueryFileName(name);
  char message[400];
  std::snprintf(message, sizeof message, "The document \"%s\" could not be saved (error %d).",
                name.GetStorage() ? name.GetStorage() : "", err);
  gQuestions.reportError(message);
}

void KDXDocument::ForgetFileRefererence() { fHasFileReference = 0; }
void KDXDocument::MarkDocumentDirty() { fDirty = 1; }
void KDXDocument::MarkDocumentClean() { fDirty = 0; }
bool KDXDocument::CanSave() { return false; }
bool KDXDocument::NeedsSave() { return fDirty != 0; }
bool KDXDocument::NeedsFileReference() { return !fHasFileReference; }
void KDXDocument::SetFilenameForWindows(const KDXString&) {}

void KDXDocument::Save() {
  if (!fHasFileReference)
    SaveAs();
  else
    RunSave();
}

bool KDXDocument::GetSaveFileTarget(FSSpec& file, char* prompt, char* defaultName) {
  char p[256], d[256];
  CopyText(prompt, p);
  CopyText(defaultName, d);
  FSSpec chosen{};
  // The answer goes to a local spec first, so the caller's file is unchanged when the user
  // cancels.
  if (!gQuestions.chooseSaveFile(p, d, chosen)) return false;
  file = chosen;
  return true;
}

bool KDXDocument::GetOpenFileTarget(FSSpec& file, char* prompt, long typeCount, unsigned long* types) {
  FSSpec chosen{};
  if (!gQuestions.chooseOpenFile(prompt ? prompt : "", typeCount, types, chosen)) return false;
  file = chosen;
  return true;
}

void KDXDocument::SaveAs() {
  char defaultName[256] = "";
  if (fHasFileReference) {
    std::string n = NameOf(fFile);
    CopyText(n.c_str(), defaultName);
  }
  FSSpec file{};
  // A cancel returns before any member is touched: the document keeps its file, its dirty flag and
  // its last save error.
  if (!GetSaveFileTarget(file, const_cast<char*>(fSavePrompt), defaultName)) return;
  SaveTo(file);
}

void KDXDocument::SaveTo(FSSpec& file) {
  // A save to a new place that fails leaves the document where it was.
  const FSSpec previous = fFile;
  const int hadReference = fHasFileReference;
  // The new file is installed before the save, so that DoSave and the error message see it through
  // fFile.
  fFile = file;
  fHasFileReference = 1;
  RunSave();
  if (fLastSaveError != 0) {
    fFile = previous;
    fHasFileReference = hadReference;
  } else {
    KDXString name;
    QueryFileName(name);
    SetFilenameForWindows(name);
  }
}

bool KDXDocument::ReadFrom(FSSpec& file, bool keepReference) {
  fFile = file;
  fKeepReference = keepReference;
  // The reference is set before DoRead runs and dropped again if the read fails; fFile keeps the
  // new spec either way.
  fHasFileReference = keepReference ? 1 : 0;
  bool ok = DoRead() == 0;
  if (!ok) fHasFileReference = 0;
  return ok;
}

void KDXDocument::QueryFileName(KDXString& name) {
  std::string n = NameOf(fFile);
  name = KDXString(n.c_str());
}

int KDXDocument::HandleQuitHook() {
  // Only a modified document with a file asks: a new untitled one asks
  // nothing (the console's own state is saved by its window's quit hook),
  // so that a quit is never refused for "Untitled".
  if (!fHasFileReference || !NeedsSave()) return 0;
  KDXString name;
  QueryFileName(name);
  const char* shown = name.GetStorage() ? name.GetStorage() : "";
  char question[600];
  // fQuitQuestion is the format string itself, so a class that replaces it must keep exactly one
  // %s and no other conversion.
  std::snprintf(question, sizeof question, fQuitQuestion, shown);
  switch (gQuestions.askSaveChanges(question)) {
    case kKDXSaveAnswerSave:
      Save();
      // Cancelled or failed: the quit stops, so nothing is lost.
      return NeedsSave() ? 1 : 0;
    case kKDXSaveAnswerCancel:
      HiliteMenu(0);  // the quit came from the menu bar, which stays where the user left it
      return 1;
    default:
      return 0;
  }
}

// The defaults answer 0 for success, so saving through this one opens no file and just marks the
// document clean.
int KDXDocument::DoSave() { return 0; }
int KDXDocument::DoRead() { return 0; }
int KDXDocument::DoRead(QVStream*) { return 0; }
