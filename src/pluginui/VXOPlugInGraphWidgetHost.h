// VXOPlugInGraphWidgetHost: the console window's DSP graph page. The graph
// editor under a header bar with the DSP menu (every available host of
// every box, then "Virtual DSP"), the plug-in menu by category, the graph
// preset popup over "VXOPlugInPresets/Graphs", the DSP load meter and the
// auto-inspect button. The console window makes it through the maker
// VXOInstallGraphPage installs. Main thread only.
#pragma once

#include <vector>

#include "platform/carbon/MacWindows.h"

#include "console/KDXHierarchicalParamPopup.h"
#include "framework/KDXString.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/KDXPopupReadout.h"

class KDXMenu;
class KDXHierarchicalParamServer;
class KDXRadioButtonBar;
class VXOHeaderBarMeter;
class VXOHeaderBarButton;
class VXOHeaderBarPopupMenu;
class VXOPlugInGraphBase;
class VXOPlugInGraphWidget;
class VXOPlugInVirtualProcessingHost;
class VXOSystemModel;

extern KDXWidgetDescriptor gVXOPlugInGraphDescriptor[];

// The graph preset blocks: a 16-byte header (size, version 0, byte-order
// marker 0, 'grph', native-order flag) and the graph's stream.
class VXOPlugInGraphParameterHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  static constexpr UInt32 kMagic = 'grph';
  static constexpr size_t kHeaderSize = 16;
  VXOPlugInGraphParameterHandler(VXOPlugInGraphBase* graph, VXOPlugInGraphWidget* editor)
      : fGraph(graph), fEditor(editor) {}
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  // Applies a 'grph' block of version 0 whose size is at least the header
  // and within the bytes given; anything else is ignored.
  void SetBlock(const UInt8* block, size_t length) override;
  bool CompareBlock(const UInt8*, size_t) override { return true; }
  bool CompareWithFactoryBlock() override { return true; }
  void SetGraph(VXOPlugInGraphBase* graph) { fGraph = graph; }
  VXOPlugInGraphBase* QueryGraph() const { return fGraph; }

 private:
  KDXParamBlock Block(bool empty);
  VXOPlugInGraphBase* fGraph;      // not owned
  VXOPlugInGraphWidget* fEditor;   // not owned
  KDXParamBlock fFactory;
};

class VXOPlugInGraphWidgetHost;

// The plug-in menu: categories 1 to 22 with submenus 50 to 71 of the types
// the shown graph supports; a choice adds a node.
class VXOGraphPluginSelectorMapper : public KDXPopupSelectorNameMapper {
 public:
  static constexpr short kFirstCategory = 1, kLastCategory = 22, kSubMenuBase = 49;
  VXOGraphPluginSelectorMapper(VXOSystemModel* model, VXOPlugInGraphWidgetHost* page) : fModel(model), fPage(page) {}
  ~VXOGraphPluginSelectorMapper() override;
  long BuildMenu(KDXMenu* menu) override;
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  void CleanUpSubMenus() override;
  void ControlClicked() override;
  void ControlDoubleClicked() override {}
  short QueryCurrentStyle() override { return 0; }
  bool QueryCurrentTextEnable() override { return true; }

 protected:
  // The editor a choice adds its node to (the page's), and the window
  // whose port the new node's place is read in.
  virtual VXOPlugInGraphWidget* QueryTargetEditor() const;
  virtual WindowRef QueryTargetWindow() const;

 private:
  VXOSystemModel* fModel;            // not owned
  VXOPlugInGraphWidgetHost* fPage;   // not owned
  std::vector<KDXMenu*> fMenus;
  std::vector<KDXMenu*> fSubMenus;   // owned until clean-up
  KDXString fDescription{""};
  long fSelectedSubMenu = 0;
};

class VXOPlugInGraphWidgetHost : public KDXDITLWidgetHost {
 public:
  static constexpr UInt32 kVirtualDSPReference = 0xFFFFFF;
  VXOPlugInGraphWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId);
  ~VXOPlugInGraphWidgetHost() override;

  void ActivateHost() override;
  void IdleWidgets() override;
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
  void QueryNeutralColor(RGBColor& c) override { c = RGBColor{0x9000, 0x9000, 0x9000}; }
  bool QueryIsResizable() override { return true; }
  void WidgetTouched(long) override {}
  void WidgetUntouched(long) override {}
  void ResizeWidgets(const KDXRect& r) override;

  static void ShowHideQueryName(long reference, KDXString& name);
  static void ShowHideDo(long reference);
  static void ToggleEnablePIWindowQueryName(long reference, KDXString& name);
  static void ToggleEnablePIWindowDo(long reference);
  static long sDSPMenuBuildHelper(KDXMenu* menu, void* page);
  static void sDSPMenuItemHelper(int item, void* page);

  VXOPlugInGraphWidget* QueryEditor() const { return fEditor; }
  VXOPlugInVirtualProcessingHost* QueryVirtualHost() const { return fVirtualHost; }
  VXOHeaderBarPopupMenu* QueryDSPMenu() const { return fDSPMenu; }
  VXOHeaderBarPopupMenu* QueryPlugInMenu() const { return fPlugInMenu; }
  VXOHeaderBarMeter* QueryMeter() const { return fMeter; }
  VXOPlugInGraphParameterHandler* QueryGraphHandler() const { return fGraphHandler; }
  // Shows the graph (asking for a locked graph's password) and points the
  // presets at it.
  void ShowGraph(VXOPlugInGraphBase* graph);

 private:
  VXOPlugInGraphBase* GraphOfDSPItem(long item);
  KDXRadioButtonBar* fRadioButtonBar = nullptr;
  VXOHeaderBarPopupMenu* fPlugInMenu = nullptr;
  VXOHeaderBarPopupMenu* fDSPMenu = nullptr;
  VXOPlugInGraphWidget* fEditor = nullptr;
  VXOHeaderBarMeter* fMeter = nullptr;
  KDXHierarchicalParamPopup* fPresetPopup = nullptr;
  VXOHeaderBarButton* fAutoInspectButton = nullptr;
  KDXWidget* fVScroll = nullptr;
  KDXWidget* fHScroll = nullptr;
  VXOPlugInVirtualProcessingHost* fVirtualHost = nullptr;  // owned
  VXOPlugInGraphParameterHandler* fGraphHandler = nullptr; // the preset popup's once given
  KDXHierarchicalParamServer* fPresetServer = nullptr;     // the graph presets' shared library, held
  bool fFirstActivation = true;
  long fIdleCounter = 0;
};

// The editor's input and output columns as wide as their header labels
// (either may be missing).
void VXOSizeGraphEditorColumns(VXOPlugInGraphWidget* editor, KDXWidget* inputs, KDXWidget* outputs);
// The popup takes the handler (and owns it from then on) and the graph
// presets of "VXOPlugInPresets/Graphs": the one library every graph window
// shares, returned held for the caller until VXOReleaseGraphPresets; null
// when the folder cannot be had.
KDXHierarchicalParamServer* VXOAttachGraphPresets(KDXHierarchicalParamPopup* popup,
                                                  VXOPlugInGraphParameterHandler* handler);
// Lets go of the library VXOAttachGraphPresets returned (null: nothing);
// the last holder deletes it. Its popups must hold it no longer.
void VXOReleaseGraphPresets(KDXHierarchicalParamServer* server);

// Has the console window make this page for its DSP graph view.
void VXOInstallGraphPage();
