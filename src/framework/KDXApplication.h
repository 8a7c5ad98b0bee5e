// The framework's one application object: signature and default document
// type, the preferences store (owned), the quit hooks, the preferences
// folder, and the handlers of the standard Apple events 'oapp', 'rapp',
// 'quit', 'odoc' and 'pdoc', each turned into a virtual hook. Hooks answer
// 0 done, 1020 nothing done, 1024 open abandoned, 1018 several opens failed.
// Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Files.h"

enum : SInt16 {
  kKDXHookDone = 0,
  kKDXHookNothingDone = 1020,
  kKDXHookOpenAbandoned = 1024,
  kKDXHookSeveralOpensFailed = 1018,
};

typedef SInt16 (*KDXQuitHookProc)(UInt32 reference);

struct KDXQuitHookEntry {
  KDXQuitHookProc callback;
  UInt32 reference;
};

class KDXApplication {
 public:
  KDXApplication(OSType signature, OSType defaultType, const char* prefsFileName, const char* prefsFolderName);
  virtual ~KDXApplication();  // deletes (flushes and closes) the store

  virtual bool QueryNewOnLaunch() { return false; }
  virtual OSType QueryDefaultType() { return fDefaultType; }
  virtual OSType QueryAppSignature() { return fSignature; }
  virtual bool QueryIsDone() { return fDone; }
  virtual SInt16 NewHook(OSType type);
  virtual SInt16 HandleOAPP(const AppleEvent* event);
  virtual SInt16 OpenHook(const FSSpec& file, bool restoring);
  virtual SInt16 QuitHook();  // the hooks in order; the first refusal stops
  // Sets done; every open app-modal window and modal dialog then ends as
  // cancelled and none is shown any more, so the loops unwind to main.
  virtual void Quit();
  // The file's Finder type; 0 when it cannot be read.
  virtual OSType ReadFileMagic(const FSSpec& file, bool report);
  // KDXParameterDirectory(name) (below).
  virtual FSSpec GetParameterDirectory(const char* name);

  KDXPreferences* QueryPrefs() const { return fPrefs; }
  bool QueryShouldProcessRestore() const { return fProcessRestore; }
  void AddQuitHook(KDXQuitHookProc callback, UInt32 reference);
  void RemoveQuitHook(KDXQuitHookProc callback, UInt32 reference);

  // The preferences folder inside the user's Preferences folder, created
  // when missing; looked up once. GetGlobalPrefsDirID is its folder id.
  const FSSpec& GetGlobalPrefsDirectory();
  SInt32 GetGlobalPrefsDirID();

  // The standard Apple-event handlers (refcon unused; they use gApplication).
  static OSErr HandleOpenApplication(const AppleEvent* event, AppleEvent* reply, long refcon);
  static OSErr HandleReopenApplication(const AppleEvent* event, AppleEvent* reply, long refcon);
  static OSErr HandleQuitApplication(const AppleEvent* event, AppleEvent* reply, long refcon);
  static OSErr HandleOpenDocuments(const AppleEvent* event, AppleEvent* reply, long refcon);
  static OSErr HandlePrintDocuments(const AppleEvent* event, AppleEvent* reply, long refcon);

 protected:
  OSType fSignature;
  OSType fDefaultType;
  bool fDone = false;
  KDXPreferences* fPrefs = nullptr;
  KDXHandleBasedArray<KDXQuitHookEntry> fQuitHooks;
  SInt32 fQuitHookCount = 0;
  KDXString fPrefsFolderName;
  bool fPrefsFolderKnown = false;
  FSSpec fPrefsFolder{};
  SInt32 fPrefsFolderID = 0;
  bool fProcessRestore = true;

 private:
  static OSErr InstallAppleEventHandlers();
};

extern KDXApplication* gApplication;

// The folder name inside the folder "Parameter Library" of the
// application's data folder (FindFolder's kApplicationSupportFolderType),
// each made when missing; a "Parameter Library" that is a link to a folder
// is followed. The FSSpec names the folder in its parent; all zero when
// name is not one safe folder name (KDXItemName.h) or the folders cannot
// be made.
FSSpec KDXParameterDirectory(const char* name);
