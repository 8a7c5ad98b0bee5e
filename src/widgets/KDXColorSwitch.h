// KDXColorSwitch: a toggling lamp switch in one of five colours, made by
// the plug-in UI creators. Each colour's four looks come from a 'Swtc'
// resource (4105 to 4109) naming a picture and a mask picture per look,
// built into a QuickDraw switch set shared by all switches of that colour
// the way the image buttons share theirs (KDXCGButton.h). A colour outside
// the five leaves the switch without a set: it draws nothing but still
// tracks and reports. Main thread only.
#pragma once

#include "widgets/KDXAlphaTrackedButtonWidget.h"

class KDXSwitchBuffersQD;

typedef SInt32 KDXSwitchColor;
enum : KDXSwitchColor {
  kKDXRedSwitch = 0,
  kKDXYellowSwitch = 1,
  kKDXAmberSwitch = 2,
  kKDXGreenSwitch = 3,
  kKDXBlueSwitch = 4,
};

class KDXColorSwitch : public KDXAlphaTrackedToggleButtonWidget {
 public:
  KDXColorSwitch(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, KDXSwitchColor color);
  ~KDXColorSwitch() override;

  KDXSwitchColor QuerySwitchColor() const { return fSwitchColor; }
  // The 'Swtc' resource of a colour, or 0 for none.
  static ResID SwitchResourceOf(KDXSwitchColor color);
  // The four looks of a 'Swtc' resource: its entries 0 to 3 are the up
  // off, down off, up on and down on looks, each a picture and a mask
  // index; a look past the entries takes picture 0. A picture that does
  // not load is a fatal assertion.
  static KDXSwitchBuffersQD* LoadSwitchBuffers(ResID id);

  SInt32 fSwitchColor;

  static KDXSwitchBuffers* gfRedImages;
  static KDXSwitchBuffers* gfYellowImages;
  static KDXSwitchBuffers* gfAmberImages;
  static KDXSwitchBuffers* gfGreenImages;
  static KDXSwitchBuffers* gfBlueImages;

 private:
  // The shared set of the colour, or null.
  static KDXSwitchBuffers** SharedSetOf(KDXSwitchColor color);
  void InitSwitchBuffers(KDXSwitchBuffers*& shared, ResID id);
};
