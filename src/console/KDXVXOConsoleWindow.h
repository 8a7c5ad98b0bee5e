// KDXVXOConsoleWindow: the console's main window ('vxDT'), one instance
// made by main and reached through QueryVXOConsoleWindow(). A multi-pane
// window titled "VXO Console" whose panes are the I/O and mixer pane
// (DITL 4250), with legacy-unit support also the legacy I/O and routing
// panes, then the DSP graph page (4230) and the Record Panel page (4325).
// It holds the selected box, answers the panes' questions about it,
// relays model events to the active pane, owns the pane, meter and
// hide/show command keys and the box menu's handler, reads console state
// files into the model and writes the state at quit. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "model/VXOSystemModel.h"
#include "platform/carbon/Files.h"
#include "widgets/KDXMultiWidgetHostWindow.h"

class KDXBoxImportExportCommandsHandler;
class KDXBoxPopupCommandsHandlerBase;
class KDXCommandKey;
class KDXDITLWidgetHost;
class KDXRadioButtonBarSelectorProxy;
class KDXVXOBackingData;
class KDXVXOMixerSection;
class KDXVXOWidgetHost;

// The mixer windows lie above the console's library: the program installs
// what resets their meters, which ResetAllMeters runs after the panes'.
void KDXSetMixerMeterReset(void (*reset)());

class KDXVXOConsoleWindow;
class VXOConsoleWindowServices;

// The window's observer of the system model.
class VXOSystemModelCWClient : public VXOSystemModelClient {
 public:
  explicit VXOSystemModelCWClient(KDXVXOConsoleWindow* window) : fWindow(window) {}
  void UnitRemoved(UInt32 uid) override;
  void UnitAdded(UInt32 uid) override;
  void UnitSRChanged(UInt32 uid) override;

 private:
  KDXVXOConsoleWindow* fWindow;
};

// Legacy-unit support: gLegacyUnitSupport (read by main before the window).
#include "framework/KDXStartupGlobals.h"  // gLegacyUnitSupport
extern const char* gBoxNames[10];
extern char gVxoName[32];

class KDXVXOConsoleWindow : public KDXMultiWidgetHostWindow {
 public:
  struct PaneCommandRef {
    KDXVXOConsoleWindow* window;
    long pane;
  };

  // Builds the whole window (panes drawn, quit hook registered), hidden;
  // main shows it. The argument is not used.
  explicit KDXVXOConsoleWindow(int variant);
  ~KDXVXOConsoleWindow() override;

  // ---- the window's own operations
  void DocumentIsDirty() override;
  virtual void UnitRemoved(UInt32 uid);
  virtual void UnitAdded(UInt32 uid);
  virtual void UnitSRChanged(UInt32 uid);
  virtual void DocumentIsClean();

  // ---- frame operations
  void Close() override;
  void PositionChanged() override;
  bool CanGrow() override;
  bool GetFrontClicks() override { return true; }
  void DrawContent() override;
  UInt32 GetWindowType() override { return 'vxDT'; }
  bool IsWindowType(UInt32 type) override { return type == 'vxDT' || KDXMultiWidgetHostWindow::IsWindowType(type); }
  bool CanSave() override;
  bool NeedsSave() override;
  // 0 done, else the error (the framework's convention).
  int DoSave() override;
  int DoRead() override;
  bool AlwaysShowInWindowMenu() override { return true; }
  void SetRedraw() override { fRedraw = 1; }

  // ---- the shell's calls
  // Shows the window drawn.
  void DrawAndShow();
  void SetUtilityWindowState(bool utility);
  bool QueryUtilityWindowState() const { return fUtilityWindow; }
  // ---- console state files, box export and import, the quit hook
  // (KDXVXOConsoleWindowFiles.cpp). Every file is written whole beside the
  // old one and renamed over it; a failure is reported naming the file and
  // leaves the old file and the modified mark as they were.
  // The whole console state (records, then a text archive) into the file:
  // noErr, or the error (reported).
  virtual OSErr DoSaveTo(const FSSpec& spec);
  // A box export ("cnsl" first) into the selected box, or a whole console
  // state, through the mapping sheet when it names boxes not connected:
  // 0 read, 1 handed to the sheet or not readable (reported, nothing
  // changed), or the file's error.
  virtual SInt16 DoReadFrom(const FSSpec& spec);
  virtual void ExportCurrentBox();
  virtual void ImportCurrentBox();
  // At quit: "VXO Console State" and every box's state file, after the
  // question about the window's own file (without a document) or before
  // the document's own question; nonzero cancels the quit.
  virtual SInt16 HandleQuitHook();
  // The registered hook: reference 0 lets the quit go on.
  static SInt16 QuitHook(UInt32 reference);
  // The window's document (the console document, attached through the
  // frame's SetDocument; not owned): reads through it when there is one,
  // through DoReadFrom otherwise; 0 done, nonzero when nothing was read.
  virtual bool HasDocument() const { return QueryDocument() != nullptr; }
  virtual SInt16 DocumentReadFrom(const FSSpec& file, bool keepAsOwnFile);
  // What the document tells its windows: the title ("VXO Console: " and
  // the file's name) and the file (the proxy icon; null: none).
  virtual void SetWindowNameFromFileName(const KDXString& name);
  void SetWindowNameFromFileName(const char* name) { SetWindowNameFromFileName(KDXString(name ? name : "")); }
  virtual void SetWindowFileRef(const FSRef* file);
  // The frame's own file, used without a document.
  void SetOwnFile(const FSSpec& spec) {
    fFile = spec;
    fHasFileReference = 1;
  }
  bool QueryHasOwnFile() const { return fHasFileReference != 0; }
  // The name the window was last given from a file, the file it shows.
  using TWind::QueryWindowName;
  const std::string& QueryWindowName() const { return fWindowName; }
  const std::string& QueryWindowFilePath() const { return fWindowFilePath; }
  bool QueryShowsModified() const { return fDocumentDirty != 0; }

  // ---- the selected box
  long QueryCurrentBox() const { return fCurrentBox; }
  void SetCurrentBox(long box) { fCurrentBox = box; }
  // The selected unit's driver box number; -1 when the model has none there.
  SInt32 QueryCurrentBoxID();
  KDXVXOBackingData* QueryCurrentBoxConfig() { return QueryBoxBackingData(fCurrentBox); }
  // The model's unit n, or the stand-by data; never null.
  static KDXVXOBackingData* QueryBoxBackingData(long n);

  // ---- refreshes
  void RefreshCurrentUI();
  void ToggleCurrentUI();
  void HandleHighPowerModeCommand();
  void RefreshOutputControlsFromUnit(KDXVXOBackingData* unit);
  void RefreshPatchbayFromUnit(KDXVXOBackingData* unit);
  void RefreshChannelNames();
  void ResetAllMeters();

  // ---- control surfaces
  // The echoes take the model index of the box, read that unit's knob
  // limits and give the controller its driver box number; the V-Pot value
  // lies within 0 to 1.
  static void UpdateControlSurfaceInputGain(long box, long channel, double gain);
  static void UpdateControlSurfaceOutputGain(long box, long channel, double gain);
  // The controller's setters (box = model index): the gain in dB, within
  // the path type's knob limits, stored, sent under one I/O-gain hold
  // with a linked partner's, echoed, and shown by the active I/O pane.
  static void SetInputGain(long box, long channel, double dB);
  static void SetOutputGain(long box, long channel, double dB);
  static void BumpInputGain(long box, long channel, double stepDB);
  static void BumpOutputGain(long box, long channel, double stepDB);
  static void SelectBoxFromUI(long box);
  static void SelectMixBusFromUI(long mix);
  // The hardware mixer of box (an index of the model's units) by (mix bus,
  // fader position of the legacy I/O pane); the echoes pass their values
  // to the surface controller. Without legacy-unit support (no legacy
  // pane) the setters do nothing and the queries answer 0 or false and
  // leave the name (KDXVXOConsoleWindowLegacy.cpp).
  static void UpdateControlSurfaceMixFader(long box, long mix, long position, double gain);
  static void UpdateControlSurfaceMixPan(long box, long mix, long position, double pan);
  static void UpdateControlSurfaceMixMasterFader(long box, long mix, double gain);
  static void UpdateControlSurfaceMixChannelMute(long box, long mix, long position, bool on);
  static void UpdateControlSurfaceMixChannelSolo(long box, long mix, long position, bool on);
  void SetMixFader(long box, long mix, long position, double gain);
  void SetMixPan(long box, long mix, long position, double pan);
  void BumpMixPan(long box, long mix, long position, double step);
  void SetMixMasterFader(long box, long mix, double gain);
  void SetMixChannelMute(long box, long mix, long position, bool on);
  void ToggleMixChannelMute(long box, long mix, long position);
  void SetMixChannelSolo(long box, long mix, long position, bool on);
  void ToggleMixChannelSolo(long box, long mix, long position);
  double QueryMixFader(long box, long mix, long position);
  bool QuerySolo(long box, long mix, long position);
  bool QueryMute(long box, long mix, long position);
  void QueryChannelName(long box, long mix, long position, KDXString& name);

  // ---- command keys
  static void ResetMeters_QueryName(long reference, KDXString& name);
  static void ResetMeters_Do(long reference);
  static void SelectPane_QueryName(long reference, KDXString& name);
  static void SelectPane_Do(long reference);

  // ---- panes
  KDXVXOWidgetHost* QueryIOPane() const { return fIOPane; }
  KDXVXOWidgetHost* QueryLegacyIOPane() const { return fLegacyIOPane; }
  KDXDITLWidgetHost* QueryGraphPane() const { return fGraphPane; }
  KDXDITLWidgetHost* QueryRecordingPane() const { return fRecordingPane; }
  KDXDITLWidgetHost* QueryRoutingPane() const { return fRoutingPane; }
  KDXRadioButtonBarSelectorProxy* QueryBoxTabSelector() const { return fBoxTabSelector; }
  KDXRadioButtonBarSelectorProxy* QueryPaneSelector() const { return fPaneSelector; }

 private:
  void UtilityWindowStateChanged();
  void AddNthPane(KDXDITLWidgetHost* pane);
  // With legacy-unit support: the legacy I/O pane and the routing pane;
  // then the routing pane's matrix handed to both I/O panes.
  void MakeLegacyPanes();
  void HandMatrixToIOPanes();
  // The legacy I/O pane's mixer section, or null.
  KDXVXOMixerSection* QueryLegacyMixerSection() const;
  // The export and import commands and the mapping sheet's hand-off, made
  // with the window and gone with it.
  void InstallFileCommands();
  void RemoveFileCommands();
  // Reads one box record into the selected box, checked first: false
  // (reported) when it is not whole or the box cannot take it.
  bool ImportRecord(const std::string& bytes, const FSSpec& file);

  KDXCommandKey* fHideShowConsoleCommand = nullptr;
  KDXCommandKey* fHideShowMixerCommand = nullptr;
  KDXCommandKey* fHideShowAllCommand = nullptr;
  KDXVXOWidgetHost* fIOPane = nullptr;
  KDXVXOWidgetHost* fLegacyIOPane = nullptr;
  KDXDITLWidgetHost* fRoutingPane = nullptr;
  KDXDITLWidgetHost* fRecordingPane = nullptr;
  KDXDITLWidgetHost* fGraphPane = nullptr;
  long fRedraw = 0;
  KDXRadioButtonBarSelectorProxy* fBoxTabSelector = nullptr;
  KDXRadioButtonBarSelectorProxy* fPaneSelector = nullptr;
  long fCurrentBox = 0;
  long fDocumentDirty = 0;
  VXOSystemModelCWClient fModelClient;
  KDXBoxPopupCommandsHandlerBase* fBoxPopupHandler = nullptr;
  KDXBoxImportExportCommandsHandler* fImportExportHandler = nullptr;
  bool fOwnsImportExportHandler = false;
  PaneCommandRef fPaneCommandRefs[6] = {};
  bool fUtilityWindow = false;
  std::string fWindowName = "VXO Console";
  std::string fWindowFilePath;
};

// The console window (null before it is built and once it is gone).
KDXVXOConsoleWindow* QueryVXOConsoleWindow();
// Tests: the window QueryVXOConsoleWindow answers (null: none).
void VXOSetConsoleWindowForTesting(KDXVXOConsoleWindow* window);
// "VXO Console State" in the application's preferences folder.
FSSpec BuildSavedStateSpec();
OSErr BuildSavedStateSpec(FSSpec& spec);
// Shows the templates window (KDXTemplateWindowController.h); false when
// one is open already or the window cannot be loaded.
bool KDXDisplayTemplateWindow();
// The box count and names the channel naming dialog and the Record Panel
// use: one box; n outside 0 to 9 is named "VXO#n+1".
long GlobalGetNumberOfBoxes();
const char* GlobalGetBoxName(long n);

// The per-box-type tables of the console window.
// The path lists, enabled-inputs vectors and default patchbay of a box
// type (-1 to 9); records the type in the unit.
void InitializeConfigMatrixData(long boxType, bool fixedProcessBusses, KDXVXOBackingData& unit);
// The factory control configuration (types 0 to 8), once per unit.
void InitBoxConfig(long boxType, KDXVXOBackingData& unit);
// The console window's services to the system model, for the program to install.
VXOConsoleWindowServices* KDXVXOConsoleWindowServices();
