/*
 * Ties the application's lifetime, quit hooks, support folders and Apple events together. The
 * constructor publishes the object in gApplication, where the static event handlers look it up;
 * launch, quit and open-documents events then go to its virtual hooks, and a hook's answer can
 * become the event's result. A quit event asks the quit hooks first and marks the application done
 * only if none refuses. The folder lookups create what is missing on the way.
 */
#include "framework/KDXApplication.h"

#include "framework/KDXDeferredDialogs.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXItemName.h"

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/carbon/Dialogs.h"
#include "platform/carbon/TextUtils.h"
#include "platform/core/ByteOrder.h"

KDXApplication* gApplication = nullptr;

KDXApplication::KDXApplication(OSType signature, OSType defaultType, const char* prefsFileName,
                               const char* prefsFolderName)
    : fSignature(signature), fDefaultType(defaultType), fPrefsFolderName(prefsFolderName) {
  // Stored first: the store finds its folder through gApplication.
  gApplication = this;
  fPrefs = new KDXPreferences(signature, prefsFileName);
  (void)InstallAppleEventHandlers();  // an installation error is ignored
}

KDXApplication::~KDXApplication() {
  // The store goes while gApplication still points here, because it finds its folder through that
  // pointer and flushes as it is deleted. The pointer is cleared only if it still names this
  // object, so an application constructed later stays in place.
  delete fPrefs;
  fPrefs = nullptr;
  if (gApplication == this) gApplication = nullptr;
}

OSErr KDXApplication::InstallAppleEventHandlers() {
  struct Entry {
    AEEventID id;
    AEEventHandlerProcPtr proc;
  };
  static const Entry kHandlers[] = {{kAEOpenApplication, HandleOpenApplication},
                                    {kAEReopenApplication, HandleReopenApplication},
                                    {kAEQuitApplication, HandleQuitApplication},
                                    {kAEOpenDocuments, HandleOpenDocuments},
                                    {kAEPrintDocuments, HandlePrintDocuments}};
  // The first error ends the loop; handlers installed before it stay installed.
  for (const Entry& e : kHandlers) {
    OSErr err = AEInstallEventHandler(kCoreEventClass, e.id, NewAEEventHandlerUPP(e.proc), 0, false);
    if (err != noErr) return err;
  }
  return noErr;
}

SInt16 KDXApplication::NewHook(OSType) { return kKDXHookNothingDone; }
SInt16 KDXApplication::HandleOAPP(const AppleEvent*) { return kKDXHookDone; }
SInt16 KDXApplication::OpenHook(const FSSpec&, bool) { return kKDXHookNothingDone; }

// Nothing looks for duplicates: a pair added twice is called twice and takes two removals.
void KDXApplication::AddQuitHook(KDXQuitHookProc callback, UInt32 reference) {
  fQuitHooks[UInt32(fQuitHookCount)] = KDXQuitHookEntry{callback, reference};
  ++fQuitHookCount;
}

// Takes out the first entry that matches both callback and reference; without a match nothing
// changes. Later entries move down, so the calling order holds: with A, B, C, removing A puts B at
// 0 and C at 1 and sets the count to 2. Slot 2 keeps its old copy of C, but the loops here stop at
// the count.
void KDXApplication::RemoveQuitHook(KDXQuitHookProc callback, UInt32 reference) {
  for (SInt32 i = 0; i < fQuitHookCount; ++i) {
    KDXQuitHookEntry e;
    fQuitHooks.GetElement(UInt32(i), e);
    if (e.callback != callback || e.reference != reference) continue;
    for (SInt32 j = i; j + 1 < fQuitHookCount; ++j) {
      fQuitHooks.GetElement(UInt32(j + 1), e);
      fQuitHooks.SetElement(UInt32(j), e);
    }
    --fQuitHookCount;
    return;
  }
}

void KDXApplication::Quit() {
  // Set before the modal loops are ended, so code that resumes as they unwind already finds the
  // application done.
  fDone = true;
  vxo::carbon::EndModalLoopsForQuit();
}

SInt16 KDXApplication::QuitHook() {
  for (SInt32 i = 0; i < fQuitHookCount; ++i) {
    KDXQuitHookEntry e;
    fQuitHooks.GetElement(UInt32(i), e);
    if (e.callback == nullptr) continue;
    SInt16 r = e.callback(e.reference);
    // Hooks after a refusal are not asked, but those before it have already run.
    if (r != 0) return r;
  }
  return 0;
}

OSType KDXApplication::ReadFileMagic(const FSSpec& file, bool) {
  std::string path;
  OSType type = 0;
  if (!vxo::carbon::PathOfFSSpec(file, path) || !vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, nullptr))
    return 0;
  return type;
}

const FSSpec& KDXApplication::GetGlobalPrefsDirectory() {
  if (!fPrefsFolderKnown) {
    SInt16 vRef = 0;
    SInt32 prefsID = 0;
    if (FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRef, &prefsID) == noErr) {
      Str255 name;
      CopyCStringToPascal(fPrefsFolderName.GetStorage() ? fPrefsFolderName.GetStorage() : "", name);
      // fnfErr still leaves a filled-in FSSpec naming the folder to be, which gives the path for
      // mkdir.
      if (FSMakeFSSpec(vRef, prefsID, name, &fPrefsFolder) == fnfErr) {
        std::string path;
        if (vxo::carbon::PathOfFSSpec(fPrefsFolder, path)) ::mkdir(path.c_str(), 0755);
      }
      std::string path;
      if (vxo::carbon::PathOfFSSpec(fPrefsFolder, path)) fPrefsFolderID = vxo::carbon::FolderIDOfPath(path.c_str());
    }
    // Only a nonzero id settles the lookup; after a failure the next call tries again.
    fPrefsFolderKnown = fPrefsFolderID != 0;
  }
  return fPrefsFolder;
}

SInt32 KDXApplication::GetGlobalPrefsDirID() {
  GetGlobalPrefsDirectory();
  return fPrefsFolderID;
}

FSSpec KDXApplication::GetParameterDirectory(const char* name) { return KDXParameterDirectory(name); }

FSSpec KDXParameterDirectory(const char* name) {
  FSSpec none{};
  if (name == nullptr || !KDXIsSafeItemName(name)) return none;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &vRefNum, &dirID) != noErr) return none;
  // The first pass finds or makes "Parameter Library" and moves dirID into it; the second does the
  // same for name and returns. Comparing the pointers, not the text, tells the last pass.
  for (const char* level : {"Parameter Library", name}) {
    Str255 pascal;
    pascal[0] = UInt8(std::strlen(level));
    std::memcpy(pascal + 1, level, pascal[0]);
    FSSpec spec;
    OSErr err = FSMakeFSSpec(vRefNum, dirID, pascal, &spec);
    if (err == fnfErr) err = FSpDirCreate(&spec, smSystemScript, nullptr);
    // dupFNErr is no failure: the folder appeared between the lookup and the creation.
    if (err != noErr && err != dupFNErr) return none;
    if (level == name) return spec;
    bool isFolder = false;
    FSSpec inside;
    if (FSpCannonicalDirectoryFSSpec(&spec, &inside, &isFolder) != noErr || !isFolder) return none;
    // The resolved FSSpec names an item within the folder, so its parID is the id of the folder
    // itself, the parent for the next level.
    dirID = inside.parID;
  }
  return none;
}

// ---- Apple events

OSErr KDXApplication::HandleOpenApplication(const AppleEvent* event, AppleEvent*, long) {
  KDXApplication* app = gApplication;
  // With no application object the event counts as handled and nothing is done.
  if (app == nullptr) return noErr;
  app->HandleOAPP(event);
  if (app->QueryNewOnLaunch()) return app->NewHook(app->QueryDefaultType());
  return noErr;
}

OSErr KDXApplication::HandleReopenApplication(const AppleEvent*, AppleEvent*, long) { return noErr; }

OSErr KDXApplication::HandleQuitApplication(const AppleEvent*, AppleEvent*, long) {
  KDXApplication* app = gApplication;
  if (app == nullptr) return noErr;
  SInt16 r = app->QuitHook();
  if (r != 0) return r;  // refused
  app->Quit();
  return noErr;
}

OSErr KDXApplication::HandlePrintDocuments(const AppleEvent*, AppleEvent*, long) { return errAEEventNotHandled; }

OSErr KDXApplication::HandleOpenDocuments(const AppleEvent* event, AppleEvent*, long) {
  KDXApplication* app = gApplication;
  if (app == nullptr) return noErr;
  // A file that cannot be opened is told after the reply, not inside it.
  const KDXAppleEventScope scope;
  DescType actual = typeNull;
  OSType restoreValue = '    ';  // a null descriptor reads as blanks
  Size size = 0;
  OSErr err = AEGetParamPtr(event, 'rsto', typeType, &actual, &restoreValue, sizeof restoreValue, &size);
  if (err != noErr && err != errAEDescNotFound) return err;
  const bool restore = err == noErr && (actual == 'rsto' || restoreValue == 'rdoc');
  // An unwanted restore becomes a plain launch: the documents listed in the event are not opened.
  if (restore && !app->QueryShouldProcessRestore()) {
    app->HandleOAPP(event);
    if (app->QueryNewOnLaunch()) return app->NewHook(app->QueryDefaultType());
    return noErr;
  }
  AEDescList list;
  AEInitializeDesc(&list);
  err = AEGetParamDesc(event, keyDirectObject, typeAEList, &list);
  if (err != noErr) return err;
  DescType missedType = typeNull;
  AEKeyword missed = 0;
  // Success here means the event carries a required parameter nobody has read. The check must
  // follow the reads above, or their own parameters would be reported as missed.
  if (AEGetAttributePtr(event, keyMissedKeywordAttr, typeWildCard, &missedType, &missed, sizeof missed, &size) ==
      noErr) {
    AEDisposeDesc(&list);
    return errAEEventNotHandled;
  }
  long count = 0;
  AECountItems(&list, &count);
  int failures = 0;
  OSErr firstFailure = noErr;
  for (long i = 1; i <= count; ++i) {
    FSSpec file;
    AEKeyword keyword = 0;
    DescType type = typeNull;
    err = AEGetNthPtr(&list, i, typeFSS, &keyword, &type, &file, sizeof file, &size);
    if (err != noErr) {
      AEDisposeDesc(&list);
      return err;
    }
    SInt16 r = app->OpenHook(file, restore);
    // An abandoned open is not a failure. Answers of 0, 1024 and 1020 for three files make one
    // failure, so 1020 is returned; a second failing file would turn the result into 1018.
    if (r != kKDXHookDone && r != kKDXHookOpenAbandoned) {
      if (failures++ == 0) firstFailure = r;
    }
  }
  AEDisposeDesc(&list);
  if (failures == 0) return noErr;
  return failures == 1 ? firstFailure : OSErr(kKDXHookSeveralOpensFailed);
}
