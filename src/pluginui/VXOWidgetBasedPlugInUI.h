// VXOWidgetBasedPlugInUI: a plug-in UI made of toolkit widgets on a
// VXOPlugInUIWidgetHost, which it owns and between which and its own host
// it passes events, drawing and parameter changes. VXOGenericUI is the UI
// of every plug-in type without a hand-laid one: its widget host lays a
// grid of knobs, switches and popups out from the plug-in's parameters,
// inside a bevel. KDXVXOPlugInNameMapper fills those popups with the
// parameter's value names. Main thread only.
#pragma once

#include "hosting/VXOPlugInUI.h"
#include "pluginui/VXOPlugInUIWidgetHost.h"
#include "widgets/KDXPopupReadout.h"

class KDXImage;
class VXOPlugInNode;
struct KDXControlAreaDescriptor;

class VXOWidgetBasedPlugInUI : public VXOPlugInUI {
 public:
  VXOWidgetBasedPlugInUI(long ditlId, VXOWidgetDescriptor* descriptors, VXOPlugIn* plugin,
                         VXOPlugInEnvironment* environment);
  VXOWidgetBasedPlugInUI(KDXControlAreaDescriptor* areas, VXOWidgetDescriptor* descriptors, VXOPlugIn* plugin,
                         VXOPlugInEnvironment* environment);
  ~VXOWidgetBasedPlugInUI() override;

  void SetBackgroundImage(KDXImage* image) { fBackgroundImage = image; }
  VXOPlugInUIWidgetHost* QueryWidgetHost() const { return fWidgetHost; }

  bool Initialize() override;
  void SetSampleRate(const double& rate) override;
  void SetUIOrigin(int32_t h, int32_t v) override;
  void QueryBounds(VXORect& bounds) override;
  bool HandleMouseDown(const VXOPoint& where) override;
  bool HandleMouseWheel(const VXOPoint& where, int32_t modifiers, int32_t axis, int32_t delta,
                        bool directionInverted) override;
  bool HandleKeyDown(int32_t key, int16_t modifiers) override;
  void Idle() override;
  bool UpdateMouseCursor(const VXOPoint& where) override;
  void Draw(const VXORect& area) override;
  void UpdateParameterUI(int32_t index, double value) override;
  void UpdateParametersUI(int32_t count, const int32_t* indexes, const double* values) override;
  void NeutralizeBackground(const VXORect& area) override;
  // Detached, the widget host is frozen so that nothing draws; attached
  // again, thawed once.
  void SetUIHost(VXOPlugInUIHost* host) override;

  virtual VXOPlugInUIWidgetHost* CreateWidgetHost(long ditlId, VXOWidgetDescriptor* descriptors);
  virtual VXOPlugInUIWidgetHost* CreateWidgetHost(KDXControlAreaDescriptor* areas, VXOWidgetDescriptor* descriptors);
  // The number of the widget that took a mouse-down (custom UIs' buttons).
  virtual void HandleWidgetHit(short) {}
  // Custom UIs adjust their widgets here, before the binding.
  virtual bool PreParameterInitialization() { return true; }

 protected:
  VXOPlugInUIWidgetHost* fWidgetHost = nullptr;  // owned
  long fDITLId;
  VXOWidgetDescriptor* fDescriptors;             // not owned
  KDXControlAreaDescriptor* fAreas;
  KDXImage* fBackgroundImage = nullptr;          // not owned

 private:
  // Whether the widget host exists and its widgets were built.
  bool Usable() const { return fWidgetHost != nullptr && fInitialized; }
};

// The automatic knob grid.
class VXOGenericUI : public VXOWidgetBasedPlugInUI {
 public:
  VXOGenericUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
  using VXOWidgetBasedPlugInUI::CreateWidgetHost;
  VXOPlugInUIWidgetHost* CreateWidgetHost(long ditlId, VXOWidgetDescriptor* descriptors) override;
};

class VXOGenericUIWidgetHost : public VXOPlugInUIWidgetHost {
 public:
  explicit VXOGenericUIWidgetHost(VXOPlugInUI* ui);
  // Frees the table it made, then the base deletes the widgets.
  ~VXOGenericUIWidgetHost() override;
  void BuildWidgets() override;

 private:
  std::vector<UInt32> fNicknames;  // row r + 1's single nickname at r
};

// The value names of an indexed parameter, entries numbered from 1.
class KDXVXOPlugInNameMapper : public KDXPopupSelectorNameMapper {
 public:
  KDXVXOPlugInNameMapper(VXOPlugIn* plugin, long parameterIndex, long entryCount)
      : fPlugIn(plugin), fParameterIndex(SInt32(parameterIndex)), fEntryCount(SInt32(entryCount)) {}
  long BuildMenu(KDXMenu* menu) override;

 private:
  VXOPlugIn* fPlugIn;  // not owned
  SInt32 fParameterIndex;
  SInt32 fEntryCount;
};

// Makes VXOGenericUI the plug-in types' generic UI.
void VXOInstallGenericUI();

// A new UI for the node's plug-in, the caller's: the type's own UI when it
// has one and the Control key is up, else the generic one; null without a
// plug-in.
VXOPlugInUI* VXOCreateUIForNode(VXOPlugInNode* node);
