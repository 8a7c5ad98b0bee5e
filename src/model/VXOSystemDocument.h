// VXOSystemDocument: the console document, one for the life of the
// program. Its file (".cnsl", type 'cnsl', creator 'vCon') holds the
// whole-console state stream without DSP layout data. It reaches its two
// windows (the console window and the mixer window, not owned, either may
// be none) through VXODocumentWindow, keeps the last document under
// 'FILE'/'LAST' and feeds the Open Recent list. Saving writes a temporary
// file that replaces the document only when every byte was written and
// the file closed; a failed save keeps the old document and the modified
// mark. A read loads only a state the model reads whole; anything else
// is reported and changes nothing. Main thread only.
//
// Results: DoSave and DoRead() answer 0 when done, else an error code
// (the framework's convention); DoRead(stream) answers 1 when the state
// was loaded now and 0 otherwise.
#pragma once

#include <string>

#include "framework/KDXDocument.h"

struct FSRef;
class QVStream;

// What the document asks of each of its windows.
class VXODocumentWindow {
 public:
  virtual ~VXODocumentWindow() = default;
  virtual void SetDocument(KDXDocument* document) = 0;
  virtual void DocumentIsDirty() = 0;
  virtual void DocumentIsClean() = 0;
  virtual void SetWindowNameFromFileName(const KDXString& name) = 0;
  // The window's file reference; null for none.
  virtual void SetWindowFileRef(const FSRef* file) = 0;
  // The console window redraws its current pane; others do nothing.
  virtual void RefreshCurrentUI() {}
};

// The console window's box-mapping sheet: stored boxes that are not all
// connected are mapped onto connected ones by the user, after which the
// sheet loads the state (ReadFromStream). It owns the stream from the
// call on; the ids are the caller's (copy them). Until the console window
// installs its sheet, the hand-off is logged and the stream deleted.
typedef void (*VXOBoxMappingWindowProc)(VXODocumentWindow* parent, long count, const UInt32* ids, QVStream* stream);
void VXOSetBoxMappingWindowProc(VXOBoxMappingWindowProc proc);  // null: the logging default

class VXOSystemDocument : public KDXDocument {
 public:
  // Sets the texts, creator and type and becomes each given window's document.
  VXOSystemDocument(VXODocumentWindow* mixerWindow, VXODocumentWindow* consoleWindow);
  ~VXOSystemDocument() override;

  void ForgetFileRefererence() override;
  void MarkDocumentDirty() override;
  void MarkDocumentClean() override;
  bool CanSave() override { return true; }
  void SetFilenameForWindows(const KDXString& name) override;
  // After the base's save: the windows' titles and the last document.
  void Save() override;
  bool GetSaveFileTarget(FSSpec& file, char* prompt, char* defaultName) override;
  void SaveTo(FSSpec& file) override;
  // A read that fails leaves the document's file as it was.
  bool ReadFrom(FSSpec& file, bool keepReference) override;
  int DoSave() override;
  int DoRead() override;
  int DoRead(QVStream* stream) override;
  // Whether the last DoRead(stream) found the state unreadable (rather
  // than loading it or handing it to the box-mapping sheet).
  bool QueryLastReadUnreadable() const { return fLastReadUnreadable; }
  // Loads the state the stream holds; false (reported, nothing changed)
  // when the model cannot read it.
  virtual bool ReadFromStream(QVStream* stream);

  // The file becomes the last document ('FILE'/'LAST', Open Recent).
  void SaveLastDocPref();
  void ForgetLastDocPref();
  // The windows go before the document does at quit.
  void ForgetWindows() { fMixerWindow = fConsoleWindow = nullptr; }

  // The name offered by the put-file question for a default name.
  static std::string DefaultSaveName(const char* name);
  bool QueryIsDirty() const { return fDirty != 0; }
  bool QueryKeepsReference() const { return fKeepReference; }
  // The title last given to the windows.
  const std::string& QueryWindowTitle() const { return fWindowTitle; }

 private:
  void FinishSave();

  VXODocumentWindow* fMixerWindow;
  VXODocumentWindow* fConsoleWindow;
  bool fPassingMark = false;  // while a dirty or clean mark goes on to the model and windows
  bool fLastReadUnreadable = false;
  bool fWroteFile = false;    // DoSave wrote the whole state; the base then puts it in place
  bool fNamesNoBox = false;   // the stream being read stores no box (a bundled template)
  std::string fWindowTitle;
};
