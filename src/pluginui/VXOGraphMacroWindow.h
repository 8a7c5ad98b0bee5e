// VXOGraphMacroWindow: the window of a graph macro in an insert slot, in
// one of two forms. The library form shows a locked library macro as a
// plug-in does (its name, the "+Kerno" logo and a bypass button; the graph
// stays hidden). The editor form shows the graph editor under a header bar
// with the plug-in menu, the graph presets (shared with the DSP graph page)
// and a bypass button; M opens the save-macro sheet. The slot reference
// (VXOGraphMacroRef) makes, shows and deletes the window; closing hides it.
// One stored place ('rect' / 'macr') serves every macro window.
// Main thread only.
#pragma once

#include "pluginui/VXOPlugInGraphWidgetHost.h"
#include "pluginui/VXOSlotEditorWindow.h"

class KDXCSLabelWidget;
class KDXHierarchicalParamPopup;
class KDXHierarchicalParamServer;
class KDXTrackedButtonWidget;
class VXOGraphMacroWindow;
class VXOPlugInGraphMacro;
class VXOPlugInGraphWidget;

// The DSP graph page's plug-in menu over the window's editor.
class VXOGraphMacroPluginSelectorMapper : public VXOGraphPluginSelectorMapper {
 public:
  VXOGraphMacroPluginSelectorMapper(VXOSystemModel* model, VXOGraphMacroWindow* window);

 protected:
  VXOPlugInGraphWidget* QueryTargetEditor() const override;
  WindowRef QueryTargetWindow() const override;

 private:
  VXOGraphMacroWindow* fWindow;  // not owned
};

class VXOGraphMacroWindow : public VXOSlotEditorWindow {
 public:
  static constexpr long kItemList = 4701;
  static constexpr UInt32 kPositionKey = 'macr';
  static constexpr SInt32 kLibraryWidth = 450, kLibraryHeight = 135;

  // The library form (the two numbers are not used).
  VXOGraphMacroWindow(VXOPlugInGraphMacro* macro, long, long, const KDXString& name);
  // The editor form; without a macro the window makes (and owns) one of
  // inputs x outputs.
  VXOGraphMacroWindow(long inputs, long outputs, VXOPlugInGraphMacro* macro, bool floating);
  ~VXOGraphMacroWindow() override;

  void SetMacroRef(VXOGraphMacroRef* reference) override { fMacroRef = reference; }
  VXOGraphMacroRef* QueryMacroRef() const { return fMacroRef; }
  VXOPlugInGraphMacro* QueryMacroGraph() const { return fMacro; }
  // The bypass button shows the graph's bypass.
  void RefreshBypass() override;
  // The current preset's entry name and category name; the string is left
  // as it is without such a selection.
  void QueryCurrentMacroName(KDXString& name);
  void QueryCurrentMacroCategory(KDXString& category);
  bool QueryIsLibraryForm() const { return fLibraryForm; }

  // M (any modifiers) opens the save sheet in the editor form; the library
  // form takes the key and does nothing: its graph is locked.
  bool HandleWidgetKeyDown(long message, short modifiers) override;
  // Bypass and preset hits change the macro and send message 2.
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;

  // ---- for the mapper and tests
  VXOPlugInGraphWidget* QueryEditor() const { return fEditor; }
  KDXTrackedButtonWidget* QueryBypassButton() const { return fBypass; }
  KDXHierarchicalParamPopup* QueryPresetPopup() const { return fPresetPopup; }
  KDXWidget* QueryPlugInMenu() const { return fPlugInMenu; }
  KDXCSLabelWidget* QueryNameLabel() const { return fNameLabel; }
  KDXWidget* QueryLogo() const { return fLogo; }

 protected:
  UInt32 PositionKey() const override { return kPositionKey; }

 private:
  void CommonBypassAndBackground();

  bool fLibraryForm;
  VXOGraphMacroRef* fMacroRef = nullptr;     // not owned
  VXOPlugInGraphMacro* fMacro = nullptr;     // owned when fOwnsMacro
  bool fOwnsMacro = false;
  VXOPlugInGraphWidget* fEditor = nullptr;
  KDXHierarchicalParamPopup* fPresetPopup = nullptr;
  VXOPlugInGraphParameterHandler* fPresetHandler = nullptr;  // the popup's once given
  KDXHierarchicalParamServer* fPresetServer = nullptr;       // the graph presets' shared library, held
  KDXWidget* fPlugInMenu = nullptr;
  KDXWidget* fSpacer = nullptr;
  KDXTrackedButtonWidget* fBypass = nullptr;
  KDXCSLabelWidget* fNameLabel = nullptr;    // the window's own widget
  KDXWidget* fLogo = nullptr;                // the window's own widget
};

// Has the slot references open these windows and the I/O insert window.
void VXOInstallSlotWindows();
