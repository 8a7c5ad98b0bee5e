/*
 * Sets up a work loop and a command gate in init, then keeps the list of active engines under
 * fEnginesMutex. activateAudioEngine takes an engine through attach, start and registration before
 * it is listed and shown to the HAL. Both stop and free call deactivateAllAudioEngines, which
 * finds an empty list the second time.
 */
#include "platform/kernel/IOAudioDevice.h"

#include "platform/kernel/IOAudioEngine.h"
#include "platform/kernel/IOAudioServer.h"
#include "platform/kernel/IOWorkLoop.h"

bool IOAudioDevice::init(OSDictionary* properties) {
  if (!IOService::init(properties)) return false;
  fWorkLoop = IOWorkLoop::workLoop();
  fCommandGate = IOCommandGate::commandGate(this);
  fWorkLoop->addEventSource(fCommandGate);
  return true;
}

bool IOAudioDevice::start(IOService* provider) {
  if (!IOService::start(provider)) return false;
  // Without its hardware the device goes on, with no engine.
  initHardware(provider);
  return true;
}

void IOAudioDevice::stop(IOService* provider) {
  deactivateAllAudioEngines();
  IOService::stop(provider);
}

bool IOAudioDevice::initHardware(IOService*) { return true; }

void IOAudioDevice::setDeviceName(const char* name) { setProperty(kIOAudioDeviceNameKey, name); }
void IOAudioDevice::setDeviceShortName(const char* name) { setProperty(kIOAudioDeviceShortNameKey, name); }
void IOAudioDevice::setManufacturerName(const char* name) { setProperty(kIOAudioDeviceManufacturerNameKey, name); }
void IOAudioDevice::setDeviceTransportType(UInt32 transportType) {
  setProperty(kIOAudioDeviceTransportTypeKey, transportType, 32);
}

IOReturn IOAudioDevice::activateAudioEngine(IOAudioEngine* engine, bool) {
  if (engine == nullptr || isInactive()) return kIOReturnBadArgument;
  if (!engine->attach(this)) return kIOReturnError;
  if (!engine->start(this)) {
    // Undoes the attach, so that an engine that did not start is not left hanging on the device.
    engine->detach(this);
    return kIOReturnError;
  }
  engine->registerService();
  {
    std::lock_guard lock(fEnginesMutex);
    engine->retain();
    fEngines.push_back(engine);
  }
  vxo::kernel::audio::detail::EngineActivated(engine);
  return kIOReturnSuccess;
}

void IOAudioDevice::deactivateAllAudioEngines() {
  std::vector<IOAudioEngine*> engines;
  {
    std::lock_guard lock(fEnginesMutex);
    // Taken out under the lock but ended outside it: terminate runs the engine's stop code, which
    // would deadlock if it came back to this list.
    engines.swap(fEngines);
  }
  for (IOAudioEngine* e : engines) {
    e->terminate();  // stops it; the HAL loses it
    e->release();
  }
}

void IOAudioDevice::free() {
  deactivateAllAudioEngines();
  if (fCommandGate != nullptr) {
    // init can fail before either is made, hence the null checks; the gate leaves the loop while
    // both are still alive.
    if (fWorkLoop != nullptr) fWorkLoop->removeEventSource(fCommandGate);
    fCommandGate->release();
  }
  if (fWorkLoop != nullptr) fWorkLoop->release();
  IOService::free();
}
