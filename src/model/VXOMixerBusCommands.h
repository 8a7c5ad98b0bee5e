// The bus's undo steps: each command keeps what the bus gives it when it
// is recorded (the bus and the value from before the change) and the Edit
// menu's text; performing one puts the old value back through the bus's
// own setter, which records the opposite step. Main thread only.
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
  // "<class name> object:<bus>" on the standard error.
  void Print() override;
  void QueryMenuDescription(KDXString& description) override { description = fUndoText; }
  void QueryRedoMenuDescription(KDXString& description) override { description = fRedoText; }
  VXOMixerBus* QueryBus() const { return fBus; }

 protected:
  VXOMixerBus* fBus;
  KDXString fUndoText{""};
  KDXString fRedoText{""};
  const char* fClassName = "KDXMixBusCommandBase";
};

class KDXSetBusColorCommand : public KDXMixBusCommandBase {
 public:
  KDXSetBusColorCommand(VXOMixerBus* bus, const RGBColor& old);
  void Perform(KDXUndoManager* manager) override;
  void Print() override;
  RGBColor QueryOldColor() const { return fColor; }

 private:
  RGBColor fColor;
};

class KDXSetBusNameCommand : public KDXMixBusCommandBase {
 public:
  KDXSetBusNameCommand(VXOMixerBus* bus, const KDXString& old);
  void Perform(KDXUndoManager* manager) override;
  void Print() override;
  const KDXString& QueryOldName() const { return fName; }

 private:
  KDXString fName;
};

class KDXSetBusTypeCommand : public KDXMixBusCommandBase {
 public:
  KDXSetBusTypeCommand(VXOMixerBus* bus, long old);
  void Perform(KDXUndoManager* manager) override;
  void Print() override;
  long QueryOldType() const { return fType; }

 private:
  long fType;
};

// The bus's assigned output path before the change.
class KDXSetMixBusOutputCommand : public KDXMixBusCommandBase {
 public:
  explicit KDXSetMixBusOutputCommand(VXOMixerBus* bus);
  void Perform(KDXUndoManager* manager) override;
  long QueryOldPath() const { return fPath; }

 private:
  long fPath;
};

// Whether the path was multed before the change.
class KDXSetMixBusOutputMultCommand : public KDXMixBusCommandBase {
 public:
  KDXSetMixBusOutputMultCommand(VXOMixerBus* bus, long path);
  void Perform(KDXUndoManager* manager) override;
  long QueryPath() const { return fPath; }
  bool QueryWasMulted() const { return fWasMulted; }

 private:
  long fPath;
  bool fWasMulted;
};

class KDXSetMixBusInMonitorControllerCommand : public KDXMixBusCommandBase {
 public:
  explicit KDXSetMixBusInMonitorControllerCommand(VXOMixerBus* bus);
  void Perform(KDXUndoManager* manager) override;
  bool QueryWasAssigned() const { return fWasAssigned; }

 private:
  bool fWasAssigned;
};
