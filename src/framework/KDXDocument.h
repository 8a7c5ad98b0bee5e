// KDXDocument, the framework's base document: dirty flag, file reference,
// the save and open questions, and the quit question. Saving goes through
// a temporary file in the target's folder that replaces the old file only
// once the whole document was written, so a failed save never destroys
// the saved file; a failed save is reported and leaves the document dirty.
// The questions go through KDXDocumentQuestions (the standard dialogs and
// file choosers by default; tests may replace them). Main thread only.
// Results: file operations answer File Manager codes (noErr, fnfErr, ...);
// DoSave and DoRead answer 0 for success.
#pragma once

#include "framework/KDXString.h"
#include "platform/carbon/Files.h"

class QVStream;

// Answers of the save-changes question.
enum : int { kKDXSaveAnswerSave = 1, kKDXSaveAnswerCancel = 2, kKDXSaveAnswerDontSave = 3 };

struct KDXDocumentQuestions {
  // "Save changes?": one of the answers above.
  int (*askSaveChanges)(const char* question);
  // The put-file question: true with the chosen file.
  bool (*chooseSaveFile)(const char* prompt, const char* defaultName, FSSpec& file);
  // The open-file question, filtered by file types.
  bool (*chooseOpenFile)(const char* prompt, long typeCount, const unsigned long* types, FSSpec& file);
  // A failure the user must hear of.
  void (*reportError)(const char* message);
};
// Null members fall back to the defaults: the save-changes dialog, the
// put-file chooser (StandardPutFile), the open-file chooser under "OPEN"
// (CustomGetFile, the given types), the message alert.
void KDXSetDocumentQuestions(const KDXDocumentQuestions& questions);
const KDXDocumentQuestions& KDXQueryDocumentQuestions();

class KDXDocument {
 public:
  KDXDocument();

  // Opens the temporary file that the save writes; the old file is replaced
  // when DoSave succeeds and left alone when it fails.
  virtual OSErr OpenOrCreateFile(FSSpec& file, short& refNum);
  // The same for POSIX writers: fd is a POSIX descriptor, read-write, mode 0600.
  virtual OSErr OpenOrCreateFileFD(FSSpec& file, short& fd, UInt32 type);
  virtual ~KDXDocument();
  virtual void ForgetFileRefererence();
  virtual void MarkDocumentDirty();
  virtual void MarkDocumentClean();
  virtual bool CanSave();
  virtual bool NeedsSave();
  virtual bool NeedsFileReference();
  virtual void SetFilenameForWindows(const KDXString& name);
  virtual void Save();
  virtual bool GetSaveFileTarget(FSSpec& file, char* prompt, char* defaultName);
  virtual bool GetOpenFileTarget(FSSpec& file, char* prompt, long typeCount, unsigned long* types);
  virtual void SaveAs();
  virtual void SaveTo(FSSpec& file);
  virtual bool ReadFrom(FSSpec& file, bool keepReference);
  virtual void QueryFileName(KDXString& name);
  // Asks about every modified document, with or without a file; 1 refuses the quit.
  virtual int HandleQuitHook();
  virtual int DoSave();
  virtual int DoRead();
  virtual int DoRead(QVStream* stream);

  void ValidateFileReference() { fHasFileReference = fKeepReference ? 1 : 0; }
  bool HasFileReference() const { return fHasFileReference != 0; }
  const FSSpec& QueryFileSpec() const { return fFile; }
  // The result of the last save: 0, DoSave's code, or a File Manager code.
  int QueryLastSaveError() const { return fLastSaveError; }

 protected:
  FSSpec fFile{};
  int fHasFileReference = 0;
  int fDirty = 1;
  const char* fSavePrompt = "";
  const char* fQuitQuestion = "The Document '%s' has been modified. Do you want to save it?";
  // Kept for documents without a file; the quit asks only documents that
  // have one (an untitled document never holds up a quit).
  const char* fUnsavedQuestion = "The Document has not been saved to disk. Do you want to save it?";
  OSType fFileCreator = 0;
  OSType fFileType = 0;
  bool fKeepReference = false;

 private:
  // Runs DoSave and then replaces the old file with the temporary one, or
  // throws the temporary file away; reports a failure.
  void RunSave();
  OSErr MakeTemporary(const FSSpec& target, OSType type, FSSpec& temporary);
  void DiscardTemporary();

  struct Pending {
    bool active = false;
    bool posix = false;
    short refNum = 0;
    FSSpec temporary{};
    FSSpec target{};
  };
  Pending fPending;
  int fLastSaveError = 0;
};
