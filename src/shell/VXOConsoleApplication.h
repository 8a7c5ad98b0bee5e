// The console's application object: recognises console files by their
// first word, opens them, carries out the automatic load at launch
// ('AUTL'), refuses to quit while the Record Panel records or plays, and
// tells main when the first 'oapp' or 'odoc' has been handled.
// Main thread only; results as KDXApplication's hooks.
#pragma once

#include "framework/KDXApplication.h"

class VXOConsoleApplication : public KDXApplication {
 public:
  VXOConsoleApplication();

  bool QueryNewOnLaunch() override { return true; }
  SInt16 HandleOAPP(const AppleEvent* event) override;
  OSType ReadFileMagic(const FSSpec& file, bool report) override;
  SInt16 OpenHook(const FSSpec& file, bool restoring) override;
  SInt16 NewHook(OSType type) override;
  SInt16 QuitHook() override;

  SInt16 OpenConsoleStateFile(const FSSpec& file);
  bool QueryInitialApplicationEventRecieved() const { return fInitialApplicationEventRecieved; }
  bool QueryApplicationDidDefaultStateLoad() const { return fDefaultStateLoaded; }

 private:
  bool fInitialApplicationEventRecieved = false;
  bool fDefaultStateLoaded = false;
};

// What the automatic load asks of the system model: the model's own
// answers (gVXOSystemModel; none without a model) unless a test installs
// others with VXOSetAutoLoadModel.
class VXOAutoLoadModel {
 public:
  virtual ~VXOAutoLoadModel() = default;
  virtual UInt32 QuerySystemStateTimestamp();
  virtual bool QueryFactoryDefaultStateLoaded();
  virtual void AutoChooseConsoleStateForConsoleSync();
};
void VXOSetAutoLoadModel(VXOAutoLoadModel* model);  // null: the system model's answers

// The preferences sheet's popup order of the 'AUTL' modes, both ways.
SInt32 MapMenuItemIndexToAutoLoadMode(SInt32 item);
SInt32 MapAutoLoadModeToMenuItemIndex(SInt32 mode);
