// The picture popups of plug-in interfaces and the side-chain readout.
// KDXFilterTypesWidget (the seven equaliser band types, menu and pictures
// 4278 on) and KDXCompressorTypesWidget (three compressor types, 4295 on)
// show the picture of their state in the readouts' bevelled frame; a click
// steps to the next state, a Command-click (the band types: also a context
// click) or a press held longer than 30 ticks opens the menu of all
// states. The popup and the pictures are shared by all widgets of a class
// and kept until the program ends. KDXSCRoutingWidget is a two-state
// readout: "sc-in" for the side-chain input, "chan" for the channel.
// Main thread only; tracking and menus run inside HitTest.
#pragma once

#include "widgets/KDXTrackedButtonWidget.h"
#include "widgets/KDXTrackedMultistateButtonWidget.h"

class KDXBackingPixmap;
class KDXPictureResource;
class KDXTransparentPopupMenuWidget;

// The shared popup and pictures of one type-popup class.
struct KDXTypePopupArt {
  KDXTransparentPopupMenuWidget* sfPopup = nullptr;
  KDXPictureResource** sfPictures = nullptr;
  KDXPictureResource** sfClickedPictures = nullptr;
  KDXFastOffscreen** sfImages = nullptr;
  KDXFastOffscreen** sfClickedImages = nullptr;
};

// What the two type popups share: a state per picture, the step or the
// menu on a click, the menu on a long press.
class KDXTypePopupWidget : public KDXTrackedMultistateButtonWidget {
 public:
  typedef void (*Helper)(int state, void* reference);

  void SetHelper(Helper helper) { fHelper = helper; }
  void SetRefCon(void* reference) { fRefCon = reference; }
  void* QueryRefCon() const { return fRefCon; }

  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  void Read(FILE*) override {}
  void Write(FILE*) override {}
  // Ignored while touched; else the state, then the helper and the
  // generic parameter hear it.
  void UpdateGraphicFromParameter(double value) override;
  // An enabled widget hit: the menu (OpensMenu) or the step of the button's
  // tracking; then the helper and the generic parameter hear the state.
  // Answers 1.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Past 30 ticks from the click: the menu opens once and the release
  // does not step.
  void DoWhileDown() override;
  // The frame, then the state's picture one pixel in from the top left.
  void Draw() override;

  // The shared menu at the widget, checked on the state; a choice becomes
  // the state (stored only: the caller draws).
  virtual void DoMenuPopup();
  virtual void DrawFrame();

  // ---- fields, in order
  Helper fHelper = nullptr;
  void* fRefCon = nullptr;
  UInt32 fClickTime = 0;

 protected:
  KDXTypePopupWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, long states,
                     KDXTypePopupArt& art, short firstId);
  // Whether this click opens the menu instead of stepping.
  virtual bool OpensMenu() = 0;
  // The band types drop their pressed look before the long press opens the menu.
  virtual void BeforeLongPressMenu() {}

  KDXTypePopupArt& fArt;
};

class KDXFilterTypesWidget : public KDXTypePopupWidget {
 public:
  static constexpr long kNumberOfTypes = 7;
  static constexpr short kFirstId = 4278;
  KDXFilterTypesWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  static KDXTypePopupArt sArt;

 protected:
  // Command down, or a context click.
  bool OpensMenu() override;
  void BeforeLongPressMenu() override;
};

class KDXCompressorTypesWidget : public KDXTypePopupWidget {
 public:
  static constexpr long kNumberOfTypes = 3;
  static constexpr short kFirstId = 4295;
  KDXCompressorTypesWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  static KDXTypePopupArt sArt;

 protected:
  // Command down with neither Option nor Control.
  bool OpensMenu() override;
};

class KDXSCRoutingWidget : public KDXTrackedToggleButtonWidget {
 public:
  KDXSCRoutingWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Ignored while touched; else the toggle's state.
  void UpdateGraphicFromParameter(double value) override;
  // The frame, then "sc-in" (on) or "chan" (off) centred in green.
  void Draw() override;
  virtual void DrawFrame();
};
