#include "model/VXOMixerBusCommands.h"

#include <cstdio>

#include "model/VXOMixerBus.h"

void KDXMixBusCommandBase::Retarget(void* old, void* replacement) {
  KDXCommand::Retarget(old, replacement);
  if (fBus == old) fBus = static_cast<VXOMixerBus*>(replacement);
}

void KDXMixBusCommandBase::Print() { std::fprintf(stderr, "%s object:%p\n", fClassName, static_cast<void*>(fBus)); }

KDXSetBusColorCommand::KDXSetBusColorCommand(VXOMixerBus* bus, const RGBColor& old)
    : KDXMixBusCommandBase(bus), fColor(old) {
  fUndoText = fRedoText = "Set Strip Color";
}

void KDXSetBusColorCommand::Perform(KDXUndoManager*) {
  if (VXOMixerBus::IsValidObject(fBus)) fBus->SetStripColor(fColor);
}

void KDXSetBusColorCommand::Print() {
  std::fprintf(stderr, "KDXSetStripColorCommand object:%p to:(0x%04x, 0x%04x, 0x%04x)\n", static_cast<void*>(fBus),
               unsigned(fColor.red), unsigned(fColor.green), unsigned(fColor.blue));
}

KDXSetBusNameCommand::KDXSetBusNameCommand(VXOMixerBus* bus, const KDXString& old)
    : KDXMixBusCommandBase(bus), fName(old) {
  fUndoText = fRedoText = "Change Bus Name";
}

void KDXSetBusNameCommand::Perform(KDXUndoManager*) {
  if (VXOMixerBus::IsValidObject(fBus)) fBus->SetBusName(fName);
}

void KDXSetBusNameCommand::Print() {
  std::fprintf(stderr, "KDXSetBusNameCommand object:%p to:%s\n", static_cast<void*>(fBus),
               fName.GetStorage() ? fName.GetStorage() : "");
}

KDXSetBusTypeCommand::KDXSetBusTypeCommand(VXOMixerBus* bus, long old) : KDXMixBusCommandBase(bus), fType(old) {
  fUndoText = fRedoText = "Change Bus Type";
}

void KDXSetBusTypeCommand::Perform(KDXUndoManager*) {
  if (VXOMixerBus::IsValidObject(fBus)) fBus->SetBusType(fType);
}

void KDXSetBusTypeCommand::Print() {
  std::fprintf(stderr, "KDXSetBusTypeCommand object:%p to:%d\n", static_cast<void*>(fBus), int(fType));
}

KDXSetMixBusOutputCommand::KDXSetMixBusOutputCommand(VXOMixerBus* bus)
    : KDXMixBusCommandBase(bus), fPath(bus->QueryAssignedOutputPath()) {
  fUndoText = fRedoText = "Set Bus Output";
  fClassName = "KDXSetMixBusOutputCommand";
}

void KDXSetMixBusOutputCommand::Perform(KDXUndoManager*) {
  if (VXOMixerBus::IsValidObject(fBus)) fBus->AssignBusToNthOutputPath(fPath);
}

KDXSetMixBusOutputMultCommand::KDXSetMixBusOutputMultCommand(VXOMixerBus* bus, long path)
    : KDXMixBusCommandBase(bus), fPath(path), fWasMulted(bus->QueryIsMultedToOutputPath(path)) {
  fUndoText = fWasMulted ? "Remove Output Mult from Bus" : "Add Output Mult to Bus";
  fRedoText = fWasMulted ? "Add Output Mult to Bus" : "Remove Output Mult from Bus";
  fClassName = "KDXSetMixBusOutputMultCommand";
}

void KDXSetMixBusOutputMultCommand::Perform(KDXUndoManager*) {
  if (VXOMixerBus::IsValidObject(fBus)) fBus->SetMultToNthOutputPath(fPath, fWasMulted);
}

KDXSetMixBusInMonitorControllerCommand::KDXSetMixBusInMonitorControllerCommand(VXOMixerBus* bus)
    : KDXMixBusCommandBase(bus), fWasAssigned(bus->QueryIsAssignedToMonitorController()) {
  fUndoText = fWasAssigned ? "Remove Bus From Monitor Controller" : "Add Bus to Monitor Controller";
  fRedoText = fWasAssigned ? "Add Bus to Monitor Controller" : "Remove Bus From Monitor Controller";
  fClassName = "KDXSetMixBusInMonitorControllerCommand";
}

void KDXSetMixBusInMonitorControllerCommand::Perform(KDXUndoManager*) {
  if (VXOMixerBus::IsValidObject(fBus)) fBus->SetAssignedToMonitorController(fWasAssigned);
}
