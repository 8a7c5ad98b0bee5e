// Seam of the system model: the few operations the shell calls on it
// before the model is built. The model's own work replaces this file and
// VXOSystemModel.cpp; until then the model knows no boxes and no state, and
// owns only the plug-in environment. Main thread only.
#pragma once

#include "model/VXOSystemModelBoxEvents.h"
#include "platform/core/CoreTypes.h"

struct FSSpec;
class VXOPlugInEnvironment;
struct VXOConnectionRecord;

class VXOSystemModel : public VXOSystemModelBoxEvents {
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

  // Box events from the main-thread handlers; the model's work queues the
  // boxes and builds their backing data. Until then they are only logged.
  void UnitAdded(VXOConnection* connection, uint32_t uniqueID) override;
  void UnitRemoved(VXOConnection* connection, uint32_t uniqueID) override;
  void UnitSRChanged(VXOConnection* connection, uint32_t uniqueID) override;

 private:
  VXOPlugInEnvironment* fEnvironment;
  bool fAutoloaded = false;
  void* fDocument = nullptr;
};

extern VXOSystemModel* gVXOSystemModel;
