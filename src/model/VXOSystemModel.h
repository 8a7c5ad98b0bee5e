// Seam of the system model: the few operations the shell calls on it
// before the model is built. The model's own work replaces this file and
// VXOSystemModel.cpp; until then the model knows no boxes and no state, and
// owns only the plug-in environment. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

struct FSSpec;
class VXOPlugInEnvironment;
struct VXOConnectionRecord;

class VXOSystemModel {
 public:
  VXOSystemModel();
  virtual ~VXOSystemModel();

  VXOPlugInEnvironment* QueryPlugInEnvironment() const { return fEnvironment; }
  // When the current console state was set; 0 while there is none.
  UInt32 QuerySystemStateTimestamp() const { return 0; }
  bool QueryFactoryDefaultStateLoaded() const { return false; }
  // An old mixer configuration ('<QVA' or 'MXCF'); 0 done.
  SInt16 LoadOldMixerConfigFile(const FSSpec& file);
  void AutoChooseConsoleStateForConsoleSync() {}
  void CancelDefereredSystemStateSave() {}
  void SetCurrentStateWasAutoloaded(bool autoloaded) { fAutoloaded = autoloaded; }
  bool QueryCurrentStateWasAutoloaded() const { return fAutoloaded; }
  // The system document (mixer and console windows) handed over at start-up.
  void SetSystemDocument(void* document) { fDocument = document; }

 private:
  VXOPlugInEnvironment* fEnvironment;
  bool fAutoloaded = false;
  void* fDocument = nullptr;
};

extern VXOSystemModel* gVXOSystemModel;
