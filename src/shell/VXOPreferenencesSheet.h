// The console's preferences sheet: a window-modal sheet on the console
// window, from the interface file "ControlSurfacePrefs" (window "Prefs"),
// showing the start-up flags, the MIDI ports of the control surfaces and
// of MIDI time code, the EuCon switch, the automatic load at launch with
// its file and the console-sync choice. OK stores every setting and
// applies those that act at once; Cancel stores nothing. The sheet owns
// itself: it goes after OK or Cancel. Open() first makes sure its window
// can be made (the window manager ends the program on a window it cannot
// make); when it cannot, Open() logs that and makes no sheet. Main thread only.
#pragma once

#include "framework/KDXSheet.h"
#include "framework/KDXString.h"
#include "platform/carbon/CarbonEvents.h"

class KDXNibControl;
class KDXNibPopupControl;

// What the sheet asks of external control (the MIDI manager, the global
// transport and controller, the EuCon controller). The defaults list the
// MIDI endpoints of the system and pass the background switch to the
// global transport and controller; the rest records what it is handed
// until external control takes it over (VXOSetPreferencesControlServices).
class VXOPreferencesControlServices {
 public:
  virtual ~VXOPreferencesControlServices() = default;
  virtual int QueryNumberOfMidiSources();
  virtual void QueryNthMidiSourceName(int n, KDXString& name);
  virtual int QueryNumberOfMidiDestinations();
  virtual void QueryNthMidiDestinationName(int n, KDXString& name);
  // Port indexes of the manager's lists; -1: none ("n/a").
  virtual void SetMIDIConnections(SInt32 input, SInt32 output);
  virtual bool QueryControllerExists();
  virtual void ConnectControllers();
  virtual void ConnectTimeCodePorts(SInt32 input, SInt32 output);
  virtual void SetUseControlSurfaceInBackground(bool on);
  virtual bool QueryEuConEnabled();
  // Sets the switch, then has the shared EuCon controller follow it.
  virtual void SetEuConEnabled(bool on);

  // What the defaults were handed last (kNever: nothing yet).
  static constexpr SInt32 kNever = -99;
  SInt32 fConnectedInput = kNever, fConnectedOutput = kNever;
  SInt32 fTimeCodeInput = kNever, fTimeCodeOutput = kNever;
  int fControllerConnections = 0;
  bool fEuConEnabled = false;
};
// Null restores the defaults.
void VXOSetPreferencesControlServices(VXOPreferencesControlServices* services);
VXOPreferencesControlServices* VXOQueryPreferencesControlServices();

// The file chooser for the automatic load's file: offers it under the
// preference key "TEMPLATE" for console files ('cnsl') and, when the user
// chooses one, stores its alias record under key/subKey; whether one was
// chosen. Tests replace it.
extern bool (*gVXOChooseAutoLoadFile)(const char* prefKey, OSType fileType, UInt32 key, UInt32 subKey);

// Whether the interface file's window can be made; logs when it cannot.
bool VXOCanMakeNibWindow(const char* nibName, const char* windowName);

class VXOPreferenencesSheet : public KDXSheet {
 public:
  // Builds and shows the sheet; null (logged) when its window cannot be made.
  static VXOPreferenencesSheet* Open();
  // Builds and shows the sheet; without its window (assertions off) it
  // goes at the next loop turn.
  VXOPreferenencesSheet();
  ~VXOPreferenencesSheet() override;

  void HandleOk();
  void HandleCancel() override;
  void HandleOK() override { HandleOk(); }
  void HandleEnable();
  void HandleAutoLoadModePopup();
  void HandleChooseTemplateClick();
  void AdjustMIDIInputPopupMenu(int index);
  void AdjustMIDIOutputPopupMenu(int index);
  static OSStatus HandleCommands(EventHandlerCallRef callRef, EventRef event, void* sheet);

 private:
  static constexpr int kPorts = 5;  // four surface ports and the time-code port
  void AdjustPopup(KDXNibPopupControl* popup, bool inputs, int index);
  bool Checked(KDXNibControl* c);

  EventHandlerUPP fHandlerProc = nullptr;
  EventHandlerRef fHandlerRef = nullptr;
  KDXNibControl* fMidiEnable = nullptr;
  KDXNibPopupControl* fInputs[kPorts] = {};
  KDXNibPopupControl* fOutputs[kPorts] = {};
  KDXNibControl* fOpenGL = nullptr;
  KDXNibControl* fDoubleClickResets = nullptr;
  KDXNibControl* fBackground = nullptr;
  KDXNibControl* fPluginFloats = nullptr;
  KDXNibControl* fAutoHide = nullptr;
  KDXNibControl* fPluginModeDisabled = nullptr;
  KDXNibControl* fScrollWheel = nullptr;
  KDXNibControl* fLegacyUnits = nullptr;
  KDXNibControl* fEuCon = nullptr;
  KDXNibPopupControl* fAutoLoad = nullptr;
  KDXNibPopupControl* fConsoleSync = nullptr;
  KDXNibControl* fChooseFile = nullptr;
};
