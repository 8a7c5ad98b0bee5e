#include "model/VXOSystemModel.h"

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugInEnvironment.h"

VXOSystemModel* gVXOSystemModel = nullptr;

VXOSystemModel::VXOSystemModel() : fEnvironment(new VXOPlugInEnvironment) {}

// The model lives until the process ends; this runs only in tests.
VXOSystemModel::~VXOSystemModel() = default;

SInt16 VXOSystemModel::LoadOldMixerConfigFile(const FSSpec&) { return 0; }

void VXOSystemModel::UnitAdded(VXOConnection*, uint32_t uniqueID) {
  dprintf_level(3, "VXOSystemModel::UnitAdded: UID %x\n", uniqueID);
}

void VXOSystemModel::UnitRemoved(VXOConnection*, uint32_t uniqueID) {
  dprintf_level(3, "VXOSystemModel::UnitRemoved: UID %x\n", uniqueID);
}

void VXOSystemModel::UnitSRChanged(VXOConnection*, uint32_t uniqueID) {
  dprintf_level(3, "VXOSystemModel::UnitSRChanged: UID %x\n", uniqueID);
}
