// The driver's devices that the benchmarks' emulated boxes brought up.
#pragma once

#include <vector>

#include "driver/VandorixAudioDevice.h"
#include "platform/kernel/IOFireWireController.h"

namespace bench {

using Device = com_quorva_driver_VandorixAudioDevice_10_6;

// The driver's devices on the boxes' units.
inline std::vector<Device*> Drivers() {
  std::vector<Device*> found;
  OSIterator* controllers = IORegistryEntry::getRegistryRoot()->getChildIterator();
  while (auto* controller = OSDynamicCast(IOFireWireController, controllers->getNextObject())) {
    OSIterator* devices = controller->getClientIterator();
    while (auto* device = OSDynamicCast(IOFireWireDevice, devices->getNextObject())) {
      if (device->isInactive()) continue;
      if (IOService* unit = device->getClient()) {
        if (auto* d = OSDynamicCast(Device, unit->getClient())) found.push_back(d);
      }
    }
    devices->release();
  }
  controllers->release();
  return found;
}

}  // namespace bench
