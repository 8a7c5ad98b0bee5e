#include "model/VXOSystemModel.h"

#include "hosting/VXOPlugInEnvironment.h"

VXOSystemModel* gVXOSystemModel = nullptr;

VXOSystemModel::VXOSystemModel() : fEnvironment(new VXOPlugInEnvironment) {}

// The model lives until the process ends; this runs only in tests.
VXOSystemModel::~VXOSystemModel() = default;

SInt16 VXOSystemModel::LoadOldMixerConfigFile(const FSSpec&) { return 0; }
