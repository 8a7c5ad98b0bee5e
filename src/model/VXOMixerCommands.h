// The undo steps of the mixer's strip and bus lists and the snapshot of a
// strip's settings two of them keep. Each is recorded just before the
// change and, performed, calls the model operation that made it, which
// records the opposite step. The steps that re-create an object hand it
// a placeholder tag in every recorded step while it is gone. Main thread
// only.
#pragma once

#include "framework/KDXString.h"
#include "framework/KDXUndoManager.h"
#include "model/VXOChannelRef.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/CoreTypes.h"

class VXOAbstractChannelStrip;
class VXOAbstractMixer;
class VXOMasterStrip;
class VXOMixerBus;

// What re-creates a strip's settings: view strip number, colour and the 18
// parameters.
struct VXOAbstractChannelStripPersistentParameters {
  SInt32 fViewStripNumber = 0;
  RGBColor fColor{0, 0, 0};
  double fParameters[18] = {};

  VXOAbstractChannelStripPersistentParameters() = default;
  explicit VXOAbstractChannelStripPersistentParameters(const VXOAbstractChannelStrip* strip);
  // Colour, parameters 0 to 17, then the view strip number.
  void Apply(VXOAbstractChannelStrip* strip) const;
};

// Re-creates a removed strip at the end of the list from its source and bus.
class KDXAddStripCommand : public KDXCommand {
 public:
  KDXAddStripCommand(VXOAbstractChannelStrip* strip, VXOAbstractMixer* mixer);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  void InvalidateObjects(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& description) override { description = "Delete Strip"; }
  void QueryRedoMenuDescription(KDXString& description) override { description = "Add Strip"; }
  void Print() override;

 private:
  VXOAbstractChannelStrip* fStrip;
  VXOMixerBus* fTargetBus;
  VXOChannelRef fSource;
  VXOAbstractMixer* fMixer;
  VXOAbstractChannelStripPersistentParameters fParameters;
};

class KDXDeleteStripCommand : public KDXCommand {
 public:
  KDXDeleteStripCommand(VXOAbstractChannelStrip* strip, VXOAbstractMixer* mixer);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  void QueryMenuDescription(KDXString& description) override { description = "Add Strip"; }
  void QueryRedoMenuDescription(KDXString& description) override { description = "Delete Strip"; }
  void Print() override;

 private:
  VXOAbstractChannelStrip* fStrip;
  VXOAbstractMixer* fMixer;
};

// Re-creates a removed bus at its old position with its properties and
// its master strip's settings.
class KDXBusAddCommand : public KDXCommand {
 public:
  KDXBusAddCommand(VXOMixerBus* bus, VXOAbstractMixer* mixer, long position);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  void InvalidateObjects(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& description) override { description = "Delete Bus"; }
  void QueryRedoMenuDescription(KDXString& description) override { description = "Add Bus"; }
  void Print() override;

 private:
  VXOMixerBus* fBus;
  long fBusMode;
  VXOAbstractMixer* fMixer;
  VXOMasterStrip* fMasterStrip;
  KDXString fBusName{""};
  long fBusType;
  long fDedicatedSolo;
  long fPosition;
  RGBColor fColor;
  VXOAbstractChannelStripPersistentParameters fMasterParameters;
};

class KDXBusDeleteCommand : public KDXCommand {
 public:
  KDXBusDeleteCommand(VXOMixerBus* bus, VXOAbstractMixer* mixer);
  void Perform(KDXUndoManager* manager) override;
  void Retarget(void* old, void* replacement) override;
  void QueryMenuDescription(KDXString& description) override { description = "Add Bus"; }
  void QueryRedoMenuDescription(KDXString& description) override { description = "Delete Bus"; }
  void Print() override;

 private:
  VXOMixerBus* fBus;
  VXOAbstractMixer* fMixer;
};
