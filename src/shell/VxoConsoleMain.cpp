// The file is named as the trace lines name it ("VxoConsoleMain").
#include "shell/VxoConsoleMain.h"

#include "shell/VXOAnalyser.h"
#include "shell/VXOCommandKeys.h"
#include "shell/VXODeveloperDocumentation.h"

#include "boxaccess/FWUtil_Notifier.h"
#include "driver/VandorixAudioDriver.h"
#include "boxaccess/VXODriverReference.h"
#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXEuConController.h"
#include "control/VXOGlobalControllerImpl.h"
#include "control/KDXNotificationService.h"
#include "control/VXODeskTether.h"
#include "control/VXOGlobalTransport.h"
#include "control/VXOGlobalTransportImpl.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFrameworkSeams.h"
#include "framework/KDXIdleTask.h"
#include "framework/KDXMemoryLog.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/KDXStartupSeams.h"
#include "framework/TWindManager.h"
#include "shell/VXOBoxEvents.h"
#include "shell/VXOConsoleApplication.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOHostingArchive.h"
#include "shell/ShellIdleServices.h"
#include "shell/VXOConsoleMenuManager.h"
#include "shell/VXOConsoleWindowMenu.h"
#include "shell/VXODocumentWindows.h"
#include "shell/VXOShellStateWindows.h"
#include "model/VXOStateWindows.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "model/VXOFactoryTable.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOSystemDocument.h"
#include "model/VXOSystemModel.h"
#include "monitor/VXOMonitorController.h"
#include "control/KDXMidiManager.h"
#include "platform/coreaudio/AudioHardwareJack.h"
#include "recordpanel/VXORecorderNeighbours.h"
#include "control/VXOGlobalMidiClient.h"
#include "control/KDXNewFrontPanelPrefsSheet.h"
#include "monitor/KDXMonitorControllerUI.h"
#include "monitor/VXOMiniMonitorControllerUI.h"
#include "platform/carbon/LSApplications.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/EventLoopTimerCoalescing.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/carbon/Resources.h"
#include "platform/coremidi/MIDISystemPorts.h"
#include "mixer/KDXMixerWindowServices.h"
#include "pluginui/VXOPlugInGraphWidgetHost.h"
#include "recordpanel/KDXVXORecordingWidgetHost.h"
#include "recordpanel/VXORecordPanelPreferencesSheet.h"
#include "pluginui/VXOPlugInWindow.h"
#include "pluginui/VXOGraphMacroWindow.h"
#include "plugins/VXOBuiltInTypeGroups.h"
#include "plugins/VXODocumentation.h"

#include <signal.h>

#include <vector>
#include "platform/carbon/WindowPlacement.h"

EventRecord gSharedEvent;
VXOPlugInEnvironment* gPlugInEnvironment = nullptr;
VXOConnection* gVXODriverConnection = nullptr;

namespace {

constexpr UInt32 kLoopSleepTicks = 10;
constexpr double kIdleInterval = 1.0 / 30;  // the meters' refresh rate

VXOConsoleApplication* ConsoleApp() { return static_cast<VXOConsoleApplication*>(gApplication); }

void Step(int n, const char* what) { dprintf_level(3, "VXOConsole start-up step %d: %s\n", n, what); }
void QuitStep(int n, const char* what) { dprintf_level(3, "VXOConsole quit step %d: %s\n", n, what); }

}  // namespace

void VXOEventLoopPass() {
  if (gAppResRefNum != -1) UseResFile(gAppResRefNum);
  Point mouse;
  GetGlobalMouse(&mouse);
  RgnHandle region = NewRgn();
  SetRectRgn(region, mouse.h, mouse.v, SInt16(mouse.h + 1), SInt16(mouse.v + 1));
  WaitNextEvent(everyEvent, &gSharedEvent, kLoopSleepTicks, region);
  gWindowServer.HandleEvent(gSharedEvent);  // a null event too
  DisposeRgn(region);
}

void VXORunFirstEventLoop() {
  while (!ConsoleApp()->QueryInitialApplicationEventRecieved()) VXOEventLoopPass();
}

void VXORunSecondEventLoop() {
  for (;;) {
    VXOEventLoopPass();
    if (gApplication->QueryIsDone()) {
      KDXDeleteRecentItemsList();
      return;
    }
  }
}

int VXOConsoleMain(int argc, char** argv) {
  // Past a file-size limit a write must fail with its error (which the
  // preferences flush reports and survives), not end the console at quit.
  signal(SIGXFSZ, SIG_IGN);
  // Ended from outside (a session closing, Control-C), it quits as told to.
  if (vxo::ae::QuitOnTerminationSignals() != noErr) dprintf_level(1, "VXOConsole: termination signals not taken\n");
  Step(1, "Cocoa scripting");
  PrepForNSScripting();
  Step(2, "DeskTether notification services");
  static ShellIdleServices sIdleServices;
  VXOSetIdleServices(&sIdleServices);
  VXOInitializeDeskTether();
  gRecievePluginNotification->SetCallback(DeskTetherNotificationCallback, nullptr);
  Step(3, "vector unit, OpenGL and fences");
  gAltivecAvailable = false;  // no vector unit of that kind on this machine
  gUseGL = true;
  gUseFences = true;
  Step(4, "text rendering");
  KDXInitTextRendering();
  vxo::carbon::StartDesktop();  // the screen the windows are shown on
  // Modal loops and the answers for the dialogs and sheets to come (VXO_ANSWERS).
  if (!KDXStartModalServices()) dprintf_level(0, "VXO_ANSWERS: the file cannot be read\n");
  Step(5, "resource file, memory logging off");
  gAppResRefNum = CurResFile();
  if (gAppResRefNum == 0) gAppResRefNum = -1;
  KDXMemoryLogging(false);
  Step(6, "trace: Finished Mac Init");
  KDXTrace("Finished Mac Init");

  Step(7, "application object");
  gApplication = new VXOConsoleApplication;
  // Peers reach us by signature; the launch event is the first they see.
  if (vxo::ae::ListenAs('vCon') != noErr) dprintf_level(1, "VXOConsole: cannot listen for Apple events\n");
  vxo::ae::PostLaunchEvent(argc, argv);
  // Launch Services finds the console by its bundle identifier from now on.
  if (vxo::launch::RegisterMainBundle() != noErr) dprintf_level(1, "VXOConsole: not registered with Launch Services\n");

  Step(8, "start-up preferences");
  QueryPreference('opnG', gUseGL);
  QueryPreferenceDefault('dobL', gDoubleClickResets, gDoubleClickResets);
  QueryPreferenceDefault('CSBG', gUseControlSurfaceInBackground, gUseControlSurfaceInBackground);
  QueryPreferenceDefault('dtFL', gPluginModeDoesFloat, gPluginModeDoesFloat);
  int autoHide = 1;
  QueryPreferenceDefault('dtAH', autoHide, autoHide);
  gDoAutoHideWindows = autoHide != 0;
  QueryPreferenceDefault('dtCD', gSupportPluginMode, gSupportPluginMode);
  QueryPreferenceDefault('ODRG', gSelectOnlyWithDrag, gSelectOnlyWithDrag);
  QueryPreferenceDefault('ENAL', gLegacyUnitSupport, gLegacyUnitSupport, 'ena ');
  QueryPreferenceDefault('MPFD', gDoPostFaderMeters, gDoPostFaderMeters);
  QueryPreferenceDefault('SORP', gShowOfflineBoxes, gShowOfflineBoxes);
  KDXTrace("Finished Application Init");

  Step(9, "command-key server");
  const bool haveKeyServer = InitCommandKeyServer();
  KDXTrace("Finished Keyserver Init");
  Step(10, "theme font");
  SInt16 script = 0;
  KDXReadStandardGUIFont(gStandardGUIFontName, sizeof gStandardGUIFontName, &gStandardGUIFontSize, &script);
  if (script == 1) gIsJapaneseScript = gUseNoBold = true;
  Step(11, "monopolise preference");
  int monopolize = 0;
  QueryPreferenceDefault('mnop', monopolize, 0);
  Step(12, "MIDI manager");
  // The machine's MIDI ports first, so that the manager and the master
  // strip find them (VXO_MIDI=none leaves them off).
  vxo::coremidi::StartSystemMIDI("VXO Console");
  KDXMidiManager midiManager('vxoC');
  midiManager.SetTimingMechanism(kKDXWallClockTiming);
  SetUpGlobalMidiManager(&midiManager);
  // The recorder stamps its takes from the manager's sync clock.
  VXOSetRecorderSyncClock([]() -> double { return gMidiManager != nullptr ? gMidiManager->QueryNowSync() : 0.0; });
  Step(13, "system model");
  // The model's neighbours above it: the per-box-type tables, each box's
  // monitor controller, the MIDI client of the box endpoints.
  VXOSetConsoleWindowServices(KDXVXOConsoleWindowServices());
  VXOSetMonitorControllerServices(VXOMonitorControllerServicesInstance());
  VXOSetMIDIEndpointServices(VXOGlobalMidiClientEndpoints());
  gVXOSystemModel = new VXOSystemModel;
  Step(14, "box access library");
  // The kernel side lives in this process: the driver is loaded before the
  // library looks for the boxes, so each box's unit has its driver (and
  // audio device) by the time the library finds it.
  VXOAudioDriverLoad();
  vxo::coreaudio::StartJackBridge();  // the boxes' devices to other programs, while a JACK server runs
  if (VXOAPIInitialize() == 0) {
    gVXODriverConnection = VXOOpenConnection();
    const uintptr_t model = reinterpret_cast<uintptr_t>(static_cast<VXOSystemModelBoxEvents*>(gVXOSystemModel));
    VXOSetDeviceAddedCallback(gVXODriverConnection, VXOAddedCallback, model);
    VXOSetDeviceRemovedCallback(gVXODriverConnection, VXORemovedCallback, model);
  }
  Step(15, "global controller and transport");
  VXOGlobalController* controller = VXOInstallGlobalController();
  VXOGlobalTransport* transport = VXOInstallGlobalTransport();
  VXOInstallEuConLink();
  transport->SetUseControlSurfaceInBackground(gUseControlSurfaceInBackground != 0);
  if (controller != nullptr) controller->SetUseControlSurfaceInBackground(gUseControlSurfaceInBackground != 0);
  Step(16, "monopolise the machine");
  gWindowServer.SetMonopolizeMachine(monopolize);
  Step(17, "menus");
  const bool haveMenus = KDXBuildMenuBar();
  Step(18, "recent items");
  KDXBuildRecentItemsList();
  KDXTrace("Finished Menu Init");
  KDXTrace("Finished Driver Check");
  Step(19, "box event handlers");
  {
    static const EventHandlerProcPtr kBoxEventProcs[3] = {VXOAddedEventProc, VXORemovedEventProc,
                                                          VXOSRChangedEventProc};
    for (UInt32 kind = 0; kind < 3; ++kind) {
      const EventTypeSpec spec = {kVXOBoxEventClass, kind};
      InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(kBoxEventProcs[kind]), 1, &spec,
                          gVXODriverConnection, nullptr);
    }
  }
  Step(20, "settings library");
  InitLibraryServer("VXO|Console Settings Lib");
  KDXTrace("Library Server Init");
  Step(21, "command keys");
  if (haveKeyServer) KDXRegisterBuiltInCommandKeys();
  KDXTrace("Command Keys Init");
  Step(22, "first floating window");
  VXOSelectFirstFloatingWindow();
  Step(23, "offscreen depth and digit server");
  gForceDepth = 32;
  InitDigitServer();
  Step(24, "plug-in environment");
  gPlugInEnvironment = gVXOSystemModel->QueryPlugInEnvironment();
  KDXAssertText(gPlugInEnvironment != NULL, "gPlugInEnvironment != NULL", "Trying to build plug-in environment");
  // Archives make their objects only through the fixed factory table, and
  // find plug-in types in the system's environment.
  QVSetFactoryLookup(VXOMakeArchivedObject);
  VXOSetArchivePlugInEnvironment(gPlugInEnvironment);
  Step(25, "built-in plug-in type groups");
  int factoryCount = 0;
  const VXOTypeGroupFactoryEntry* factories = VXOBuiltInTypeGroupFactories(&factoryCount);
  std::vector<VXOPlugInTypeGroup*> typeGroups;
  for (int i = 0; i < factoryCount; ++i) typeGroups.push_back(factories[i].factory(gPlugInEnvironment));
  for (VXOPlugInTypeGroup* group : typeGroups)
    if (group != nullptr) gPlugInEnvironment->RegisterPlugInTypeGroup(group);
  Step(26, "developer documentation");  // only with "DoxSource" in the user defaults
  VXOSetDocumentationEnvironment(gPlugInEnvironment);
  VXOSetDocumentationWriters(VXODumpDocumentationToPath, VXODumpDocumentationIndexToPath);
  VXOWriteDeveloperDocumentation(gPlugInEnvironment);
  Step(27, "console window");
  // Built whole: its panes drawn, its quit hook (the console state written
  // at quit, after the quit was confirmed) registered.
  KDXInstallFrontPanelPrefsSheet();  // the box menu's 'FPPR'
  VXOInstallGraphPage();  // the console window's DSP graph page
  VXOInstallRecordingPage();  // and its Record Panel page
  gVXOOpenRecorderPreferences = VXOOpenRecordPanelPreferencesSheet;
  auto* consoleWindow = new KDXVXOConsoleWindow(1);
  // The state stream's window layout now answers for the console window.
  VXOShellStateWindows stateWindows;
  VXOSetStateWindowServices(&stateWindows);
  consoleWindow->DrawAndShow();
  if (gRecievedNotification) consoleWindow->SetUtilityWindowState(true);
  KDXTrace("Finished Window init");
  KDXTrace("Starting Event Loop");
  Step(28, "application idle timer");
  EventLoopTimerRef idleTimer = nullptr;
  InstallEventLoopTimer(GetCurrentEventLoop(), kIdleInterval, kIdleInterval,
                        NewEventLoopTimerUPP(ApplicationIdleTimerHandler), nullptr, &idleTimer);
  // The tick keeps its rate: a pass that ends late is caught up (without a
  // burst), or the meters would miss a redraw. The slower repeating timers
  // (the control surfaces' meters) fire in its wake-ups, not in their own.
  vxo::carbon::SetEventLoopTimerKeepsRate(idleTimer, true);
  vxo::carbon::SetMainEventLoopTimerCoalescing(GetCurrentEventLoop(), 2 * kIdleInterval, kIdleInterval);
  Step(29, "command keys window");
  int showKeys = 0;
  QueryPreferenceDefault('visa', showKeys, 0, 'kcmd');
  ShowHideCommandKeysWindow(showKeys != 0 ? 1 : 0);
  Step(30, "monitor controller windows");
  // The full, then the mini window, both without a controller; they live
  // to the quit.
  new KDXMonitorControllerUI(nullptr);
  new VXOMiniMonitorControllerUI(nullptr);
  Step(31, "mixer window");
  // Shown or hidden, the window polls every box on each idle tick.
  auto* mixerWindow = new KDXMixerPaneWindow(nullptr, false);
  KDXInstallMixerWindowServices();
  VXOInstallPlugInWindows();  // the strips' plug-in windows, inspector and UIs
  VXOInstallSlotWindows();    // the graph macro and hardware insert windows
  KDXSetMixerMeterReset([] {
    for (long which : {0L, 1L})
      if (KDXMixerPaneWindow* w = QueryMixerWindow(which)) w->ResetAllMeters();
  });
  int showMixer = 0;
  QueryPreferenceDefault('MIXR', showMixer, 0, 'show');
  KDXRect mixerBounds;
  QueryPreferenceDefault('MIXR', mixerBounds, KDXRect(), 'rect');
  if (mixerBounds.IsEmpty()) {
    mixerWindow->QueryWindowPhysicalBounds(mixerBounds);
  } else {
    // Bounds stored on a larger screen: no larger than this one.
    Rect fit = mixerBounds;
    vxo::carbon::ConstrainContentToScreen(mixerWindow->GetWindowRef(), &fit);
    mixerBounds = KDXRect(fit);
  }
  if (showMixer != 0) mixerWindow->Show();
  mixerWindow->SetWindowBounds(mixerBounds, 0);
  mixerWindow->RedrawContent();
  Step(32, "system document");
  VXOConsoleDocumentWindow consoleDocumentWindow(consoleWindow);
  VXOMixerDocumentWindow mixerDocumentWindow(mixerWindow);
  auto* systemDocument = new VXOSystemDocument(&mixerDocumentWindow, &consoleDocumentWindow);
  gVXOSystemModel->SetSystemDocument(systemDocument);
  Step(33, "network remote server and preference flushing");
  VXOLaunchServer();
  EnablePreferenceFlushing(true);

  Step(34, "first event loop");
  VXORunFirstEventLoop();
  Step(35, "deferred state save and autoload");
  gVXOSystemModel->CancelDefereredSystemStateSave();
  gVXOSystemModel->SetCurrentStateWasAutoloaded(ConsoleApp()->QueryApplicationDidDefaultStateLoad());
  Step(36, "hot-plug thread");
  if (OSStatus err = VXOAPIStart(); err != noErr) dprintf_level(0, "VXOAPIStart failed: %d\n", int(err));
  VXOStartAnalyserFromEnvironment();  // a developer's analyser windows (VXO_ANALYSER)
  Step(37, "second event loop");
  VXORunSecondEventLoop();

  VXOStopAnalyser();  // its input first: the driver's device goes with the boxes
  QuitStep(1, "mixer window visibility and bounds");
  UpdatePreference('MIXR', int(mixerWindow->IsVisible() ? 1 : 0), 'show');
  KDXRect mixerBoundsAtQuit;
  mixerWindow->QueryWindowPhysicalBounds(mixerBoundsAtQuit);
  UpdatePreference('MIXR', mixerBoundsAtQuit, 'rect');
  QuitStep(2, "box access connection");
  if (gVXODriverConnection != nullptr) {
    VXOCloseConnection(gVXODriverConnection);
    gVXODriverConnection = nullptr;
  }
  QuitStep(3, "idle timer");
  if (idleTimer != nullptr) RemoveEventLoopTimer(idleTimer);
  QuitStep(4, "settings library");
  DestroyLibraryServer();
  QuitStep(5, "windows");
  // The mixer's services go first: they hand the other windows to the
  // shell's services, which answer from the console window.
  KDXRemoveMixerWindowServices();
  KDXSetMixerMeterReset(nullptr);
  VXOSetStateWindowServices(nullptr);
  systemDocument->ForgetWindows();  // the document stays with the model
  delete consoleWindow;
  delete QueryMixerWindow(1);
  delete mixerWindow;
  gWindowServer.DeleteAll();
  QuitStep(6, "application object");
  delete gApplication;  // flushes and closes the preferences
  gApplication = nullptr;
  QuitStep(7, "menu manager");
  if (haveMenus) KDXDeleteMenuManager();
  QuitStep(8, "box access library");
  VXOAPITerminate();  // unloads the audio hardware layer too
  vxo::coreaudio::StopJackBridge();
  VXOAudioDriverUnload();
  QuitStep(9, "type-group list and MIDI manager");
  typeGroups.clear();
  vxo::ae::StopListening();
  dprintf_level(3, "VXOConsole quit\n");
  return 0;
}
