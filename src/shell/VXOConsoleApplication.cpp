/*
 * Files are told apart by their first four bytes and routed to the old-mixer loader or the console
 * window, while launching without a file leads to NewHook, which picks a saved state by the 'AUTL'
 * mode. OpenHook also ends in NewHook when the application is being restored. Questions about the
 * attached units go through gAutoLoadModel, so they can be answered without a system model.
 * Quitting passes through QuitHook, which asks the user unless a termination signal has arrived.
 */
#include "shell/VXOConsoleApplication.h"

#include <cstring>

#include "console/KDXVXOConsoleWindow.h"
#include "control/VXOGlobalTransport.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/TWindManager.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Dialogs.h"
#include "platform/core/ByteOrder.h"

namespace {

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
OSType Swapped(OSType w) { return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24); }

bool IsConsoleMagic(OSType w) {
  return w == 'cnsl' || w == 'mcns' || w == '<QVA' || w == 'FORM' || w == 'tfmF';
}

VXOAutoLoadModel gSystemModelAnswers;
VXOAutoLoadModel* gAutoLoadModel = &gSystemModelAnswers;

}  // namespace

// Without a system model the answer is 0, which the automatic load takes as no state present and
// so goes on to look for the saved file.
UInt32 VXOAutoLoadModel::QuerySystemStateTimestamp() {
  return gVXOSystemModel != nullptr ? gVXOSystemModel->QuerySystemStateTimestamp() : 0;
}

bool VXOAutoLoadModel::QueryFactoryDefaultStateLoaded() {
  return gVXOSystemModel != nullptr && gVXOSystemModel->QueryFactoryDefaultStateLoaded();
}

void VXOAutoLoadModel::AutoChooseConsoleStateForConsoleSync() {
  if (gVXOSystemModel != nullptr) gVXOSystemModel->AutoChooseConsoleStateForConsoleSync();
}

void VXOSetAutoLoadModel(VXOAutoLoadModel* model) { gAutoLoadModel = model != nullptr ? model : &gSystemModelAnswers; }

VXOConsoleApplication::VXOConsoleApplication()
    : KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences") {
  fProcessRestore = false;
  KDXPreferences* prefs = QueryPrefs();
  // The length is checked because the bytes are copied raw into a four-byte buffer. A missing
  // value or one of another size leaves gAllClicksBringToFront as it was.
  if (prefs->QueryHasPreference('aLLc') && prefs->QueryPreferenceLength('aLLc') == 4) {
    UInt8 flag[4];
    prefs->QueryPreference('aLLc', flag);
    std::memcpy(&gAllClicksBringToFront, flag, 4);  // no byte-order conversion
  }
}

SInt16 VXOConsoleApplication::HandleOAPP(const AppleEvent*) {
  fInitialApplicationEventRecieved = true;
  return 0;
}

// Tries the first word in both byte orders and returns it in its readable form, so callers compare
// against one constant. A file starting with the bytes l, s, n, c gives big 'lsnc' and machine
// 'cnsl', and 'cnsl' is returned. A short file or an unknown word goes to the base class; a file
// that cannot be opened gives 0, with a dialog only if report is set.
OSType VXOConsoleApplication::ReadFileMagic(const FSSpec& file, bool report) {
  SInt16 ref = 0;
  OSErr err = FSpOpenDF(&file, fsRdPerm, &ref);
  if (err != noErr) {
    if (report) KDXSeamFileErrorDialog(err);
    return 0;
  }
  UInt8 word[4];
  SInt32 n = 4;
  err = FSRead(ref, &n, word);
  FSClose(ref);
  if (err == noErr && n == 4) {
    // The machine's order first (little-endian here), then the swapped one.
    const OSType big = vxo::LoadBE32(word);
    const OSType machine = Swapped(big);
    if (IsConsoleMagic(machine)) return machine;
    if (IsConsoleMagic(big)) return big;
  }
  return KDXApplication::ReadFileMagic(file, report);
}

SInt16 VXOConsoleApplication::OpenHook(const FSSpec& file, bool restoring) {
  // A restore ignores the file given and performs the automatic load instead.
  if (restoring) {
    fInitialApplicationEventRecieved = true;
    return NewHook('    ');
  }
  const OSType type = ReadFileMagic(file, true);
  fInitialApplicationEventRecieved = true;
  // 'MXCF' is not among the words IsConsoleMagic accepts, so it can only come from the base
  // class's reading of the file.
  if (type == '<QVA' || type == 'MXCF') {
    if (gVXOSystemModel != nullptr) gVXOSystemModel->LoadOldMixerConfigFile(file);
    return 0;
  }
  if (type == 'cnsl' || type == 'mcns') return OpenConsoleStateFile(file);
  return kKDXHookNothingDone;
}

SInt16 VXOConsoleApplication::OpenConsoleStateFile(const FSSpec& file) {
  if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) {
    window->Show();
    // A whole console goes into the console document with its file kept,
    // as an opened document; a box export into the selected box only.
    if (window->HasDocument() && ReadFileMagic(file, false) == 'mcns')
      window->DocumentReadFrom(file, true);
    else
      window->DoReadFrom(file);
  }
  return kKDXHookNothingDone;
}

// Chooses a file by the 'AUTL' mode and loads it into the console window. Mode 3 or a missing
// window answers that nothing was done; every later exit returns 0, even when the file cannot be
// opened or read, so a failed automatic load stays silent.
SInt16 VXOConsoleApplication::NewHook(OSType) {
  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  if (window == nullptr) return kKDXHookNothingDone;
  SInt32 mode = 0;
  QueryPreferenceDefault('AUTL', mode, SInt32(0));
  if (mode == 3) return kKDXHookNothingDone;

  FSSpec file{};
  bool haveFile = false;
  switch (mode) {
    case 0:
      // A nonzero timestamp means the model already has a state, which is kept: the saved file is
      // not read and fDefaultStateLoaded stays false.
      if (gAutoLoadModel->QuerySystemStateTimestamp() != 0) return 0;
      file = BuildSavedStateSpec();
      haveFile = true;
      if (gAutoLoadModel->QueryFactoryDefaultStateLoaded() &&
          !KDXSeamYesNoDialog("VXO Console loaded the factory default mixer state for one or more attached "
                              "units.\n\nDo you want to load the last console state from disk and apply it to the "
                              "attached units?",
                              "Load", "Use Box"))
        return 0;
      break;
    case 1:
      haveFile = KDXSeamResolveAliasPreference('FILE', 'LAST', &file);
      break;
    case 2:
      haveFile = KDXSeamResolveAliasPreference('FILE', 'SPEC', &file);
      break;
    case 5:
      // When the template window answers true, the saved state is not loaded; otherwise mode 5
      // goes on as mode 6 does.
      if (KDXDisplayTemplateWindow()) return 0;
      file = BuildSavedStateSpec();
      haveFile = true;
      break;
    case 6:
      file = BuildSavedStateSpec();
      haveFile = true;
      break;
    // Mode 4 and unknown values land here with no file, so nothing is loaded.
    default:
      break;
  }
  if (mode == 0 || mode == 5) fDefaultStateLoaded = true;  // before the file is looked for
  if (!haveFile) return 0;
  SInt16 ref = 0;
  SInt32 eof = 0;
  // A trial opening: a missing or unreadable file ends the load quietly before the window is asked
  // to read it.
  if (FSpOpenDF(&file, fsRdPerm, &ref) != noErr) return 0;
  OSErr sizeErr = GetEOF(ref, &eof);
  FSClose(ref);
  if (sizeErr != noErr) return 0;
  // Only mode 1, the last file, passes true, the same value an opened 'mcns' document gets; the
  // other modes pass false.
  SInt16 loaded = window->HasDocument() ? window->DocumentReadFrom(file, mode == 1) : window->DoReadFrom(file);
  // The console state is chosen for sync only after a successful load, so the choice is made with
  // the file's contents in place.
  if (loaded == 0 && mode == 6) gAutoLoadModel->AutoChooseConsoleStateForConsoleSync();
  return 0;
}

SInt16 VXOConsoleApplication::QuitHook() {
  VXOGlobalTransport* transport = QueryGlobalTransport();
  if (const int signal = vxo::ae::TerminationSignal(); signal != 0) {
    // Ended from outside: nobody is there to answer. The take is closed
    // whole, every question is cancelled unasked, the state is written.
    dprintf_level(0, "VXOConsole: signal %d: the transport stops and the console quits without asking\n", signal);
    // The transport is stopped before the modal loops are ended and the base hook runs. Unlike the
    // ordinary path, a refusal by the base hook is only logged.
    if (!transport->QueryIsStopped()) transport->Stop();
    vxo::carbon::EndModalLoopsForQuit();
    if (KDXApplication::QuitHook() != 0) dprintf_level(1, "VXOConsole: a quit hook declined; quitting all the same\n");
    return 0;
  }
  const char* question = nullptr;
  if (transport->QueryIsRecording())
    question = "You are currently Recording in the Record Panel. Do you really want to quit?";
  else if (transport->QueryIsPlaying())
    question = "You are currently Playing audio in the Record Panel. Do you really want to quit?";
  // Returning 1 keeps the application running, as the 'quit' command goes on only when the hook
  // answers 0. The base hook is not reached after a Cancel.
  if (question != nullptr && !KDXSeamYesNoDialog(question, "Quit", "Cancel")) return 1;
  return KDXApplication::QuitHook();
}

// The two tables are inverses and must be changed together: item 1 gives mode 6, and mode 6 gives
// item 1. Values outside 0 to 6 fall back to 0 in both directions.
SInt32 MapMenuItemIndexToAutoLoadMode(SInt32 item) {
  static const SInt32 kModes[] = {0, 6, 1, 2, 3, 4, 5};
  return item >= 0 && item < 7 ? kModes[item] : 0;
}

SInt32 MapAutoLoadModeToMenuItemIndex(SInt32 mode) {
  static const SInt32 kItems[] = {0, 2, 3, 4, 5, 6, 1};
  return mode >= 0 && mode < 7 ? kItems[mode] : 0;
}
