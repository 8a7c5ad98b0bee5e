// Seam of the bus's undo steps: each command keeps what the bus gives it
// when it is recorded (the bus and the value from before the change) and
// the Edit menu's text; performing one does nothing yet, which the mixer's
// undo commands replace. Main thread only.
#pragma once

#include "framework/KDXString.h"
#include "framework/KDXUndoManager.h"
#include "platform/carbon/QDPorts.h"

class VXOMixerBus;

// What every bus command holds: the bus and its menu texts.
class KDXMixBusCommandBase : public KDXCommand {
 public:
  explicit KDXMixBusCommandBase(VXOMixerBus* bus) : KDXCommand(bus), fBus(bus) {}
  void Retarget(void* old, void* replacement) override;
  void QueryMenuDescription(KDXString& description) override { description = fUndoText; }
  void QueryRedoMenuDescription(KDXString& description) override { description = fRedoText; }
  VXOMixerBus* QueryBus() const { return fBus; }

 protected:
  VXOMixerBus* fBus;
  KDXString fUndoText{""};
  KDXString fRedoText{""};
};

class KDXSetBusColorCommand : public KDXMixBusCommandBase {
 public:
  KDXSetBusColorCommand(VXOMixerBus* bus, const RGBColor& old);
  RGBColor QueryOldColor() const { return fColor; }

 private:
  RGBColor fColor;
};

class KDXSetBusNameCommand : public KDXMixBusCommandBase {
 public:
  KDXSetBusNameCommand(VXOMixerBus* bus, const KDXString& old);
  const KDXString& QueryOldName() const { return fName; }

 private:
  KDXString fName;
};

class KDXSetBusTypeCommand : public KDXMixBusCommandBase {
 public:
  KDXSetBusTypeCommand(VXOMixerBus* bus, long old);
  long QueryOldType() const { return fType; }

 private:
  long fType;
};

// The bus's assigned output path before the change.
class KDXSetMixBusOutputCommand : public KDXMixBusCommandBase {
 public:
  explicit KDXSetMixBusOutputCommand(VXOMixerBus* bus);
  long QueryOldPath() const { return fPath; }

 private:
  long fPath;
};

// Whether the path was multed before the change.
class KDXSetMixBusOutputMultCommand : public KDXMixBusCommandBase {
 public:
  KDXSetMixBusOutputMultCommand(VXOMixerBus* bus, long path);
  long QueryPath() const { return fPath; }
  bool QueryWasMulted() const { return fWasMulted; }

 private:
  long fPath;
  bool fWasMulted;
};

class KDXSetMixBusInMonitorControllerCommand : public KDXMixBusCommandBase {
 public:
  explicit KDXSetMixBusInMonitorControllerCommand(VXOMixerBus* bus);
  bool QueryWasAssigned() const { return fWasAssigned; }

 private:
  bool fWasAssigned;
};
