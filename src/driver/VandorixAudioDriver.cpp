/*
 * Registers a matching dictionary with the I/O catalogue, paired with a factory that makes the
 * device object, and takes it out again by class name. One mutex guards the flag that both
 * directions test, so a repeated load, or an unload with nothing loaded, returns at once.
 */
#include "driver/VandorixAudioDriver.h"

#include <mutex>

#include "driver/VandorixAudioDevice.h"

namespace {

const char* const kDeviceClass = "com_quorva_driver_VandorixAudioDevice_10_6";
constexpr UInt32 kUnitSpecID = 705698;  // the company ID
constexpr UInt32 kUnitSWVersion = 1;

std::mutex gLoadMutex;
bool gLoaded = false;

IOService* MakeDevice() { return new com_quorva_driver_VandorixAudioDevice_10_6; }

}  // namespace

void VXOAudioDriverLoad() {
  std::lock_guard lock(gLoadMutex);
  if (gLoaded) return;
  gLoaded = true;
  OSDictionary* personality = OSDictionary::withCapacity(4);
  OSString* ioClass = OSString::withCString(kDeviceClass);
  OSString* provider = OSString::withCString("IOFireWireUnit");
  OSNumber* unitSpec = OSNumber::withNumber(kUnitSpecID, 32);
  OSNumber* version = OSNumber::withNumber(kUnitSWVersion, 32);
  personality->setObject("IOClass", ioClass);
  personality->setObject("IOProviderClass", provider);
  personality->setObject("Unit_Spec_ID", unitSpec);
  personality->setObject("Unit_SW_Version", version);
  // setObject retains what it stores, so the references from creation are dropped here and the
  // dictionary alone keeps the values.
  for (OSObject* o : std::initializer_list<OSObject*>{ioClass, provider, unitSpec, version}) o->release();
  IOCatalogue::addDriver(personality, MakeDevice);
  personality->release();
}

void VXOAudioDriverUnload() {
  std::lock_guard lock(gLoadMutex);
  if (!gLoaded) return;
  gLoaded = false;
  IOCatalogue::removeDrivers(kDeviceClass);
}
