// KDXCGButton: an alpha button on an image set of the application bundle
// (a property list and PNG images, KDXSwitchBuffersCG), shared by every
// button of one class: the first button of the class loads the set, each
// subscribes to it, and the last one to go deletes it, so that the next
// one loads it again. Its subclasses: the Record Panel's glossy transport
// buttons (play, stop, record), the glossy action button and two logo
// buttons. They show no name, except the action button, whose name lies
// over its image. Main thread only.
#pragma once

#include "widgets/KDXAlphaTrackedButtonWidget.h"

class KDXCGButton : public KDXAlphaTrackedButtonWidget {
 public:
  KDXCGButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

 protected:
  // Loads the class's set when it has none, subscribes and uses it.
  void InitSwitchBuffers(KDXSwitchBuffers*& shared, const KDXString& setName);
  // Unsubscribes; the last subscriber deletes the set and clears it.
  static void ReleaseSwitchBuffers(KDXSwitchBuffers*& shared);
};

// A toggle that a click only turns on.
class KDXGlossyPlay : public KDXCGButton {
 public:
  KDXGlossyPlay(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXGlossyPlay() override;
  static KDXSwitchBuffers* gfImages;  // "PlayButton"
};

// A push button: its owner acts on the answer or on DoWhileDown.
class KDXGlossyStop : public KDXCGButton {
 public:
  KDXGlossyStop(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXGlossyStop() override;
  static KDXSwitchBuffers* gfImages;  // "StopButton"
};

class KDXGlossyRecord : public KDXCGButton {
 public:
  KDXGlossyRecord(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXGlossyRecord() override;
  static KDXSwitchBuffers* gfImages;  // "RecordButton"
};

// A push button with its name centred over the whole button.
class KDXGlossyActionButton : public KDXCGButton {
 public:
  KDXGlossyActionButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXGlossyActionButton() override;
  static KDXSwitchBuffers* gfImages;  // "GlossyAction"
};

class KDXPlusKernoLogo : public KDXCGButton {
 public:
  KDXPlusKernoLogo(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXPlusKernoLogo() override;
  static KDXSwitchBuffers* gfImages;  // "PlusKernoLogo"
};

class KDXBrisaLogoButton : public KDXCGButton {
 public:
  KDXBrisaLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXBrisaLogoButton() override;
  static KDXSwitchBuffers* gfImages;  // "BrisaButton"
};

// The descriptor tables' creators of the Record Panel's glossy buttons
// (no parameters).
KDXWidget* KDXGlossyPlayCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params);
KDXWidget* KDXGlossyStopCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params);
KDXWidget* KDXGlossyRecordCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params);
KDXWidget* KDXGlossyActionCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* params);
