/*
 * Builds the bus's undo steps, whose constructors fix both the old value and the menu texts.
 * Colour, name and type steps are handed the old value by the caller. The three routing steps read
 * it from the bus themselves, so they must be built while the bus still has its old state.
 */
#include "model/VXOMixerBusCommands.h"

#include "model/VXOMixerBus.h"

void KDXMixBusCommandBase::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  // Steps for other busses keep their pointer. The cast from void* is unchecked: a replacement for
  // a bus must itself be a VXOMixerBus.
  if (fBus == old) fBus = static_cast<VXOMixerBus*>(replacement);
}

KDXSetBusColorCommand::KDXSetBusColorCommand(VXOMixerBus* bus, const RGBColor& old)
    : KDXMixBusCommandBase(bus), fColor(old) {
  fUndoText = fRedoText = "Set Strip Color";
}

KDXSetBusNameCommand::KDXSetBusNameCommand(VXOMixerBus* bus, const KDXString& old)
    : KDXMixBusCommandBase(bus), fName(old) {
  fUndoText = fRedoText = "Change Bus Name";
}

KDXSetBusTypeCommand::KDXSetBusTypeCommand(VXOMixerBus* bus, long old) : KDXMixBusCommandBase(bus), fType(old) {
  fUndoText = fRedoText = "Change Bus Type";
}

KDXSetMixBusOutputCommand::KDXSetMixBusOutputCommand(VXOMixerBus* bus)
    : KDXMixBusCommandBase(bus), fPath(bus->QueryAssignedOutputPath()) {
  fUndoText = fRedoText = "Set Bus Output";
}

KDXSetMixBusOutputMultCommand::KDXSetMixBusOutputMultCommand(VXOMixerBus* bus, long path)
    : KDXMixBusCommandBase(bus), fPath(path), fWasMulted(bus->QueryIsMultedToOutputPath(path)) {
  // The texts follow the state before the change: a path not yet multed gives "Add" for undo and
  // "Remove" for redo.
  fUndoText = fWasMulted ? "Remove Output Mult from Bus" : "Add Output Mult to Bus";
  fRedoText = fWasMulted ? "Add Output Mult to Bus" : "Remove Output Mult from Bus";
}

KDXSetMixBusInMonitorControllerCommand::KDXSetMixBusInMonitorControllerCommand(VXOMixerBus* bus)
    : KDXMixBusCommandBase(bus), fWasAssigned(bus->QueryIsAssignedToMonitorController()) {
  fUndoText = fWasAssigned ? "Remove Bus From Monitor Controller" : "Add Bus to Monitor Controller";
  fRedoText = fWasAssigned ? "Add Bus to Monitor Controller" : "Remove Bus From Monitor Controller";
}
