// The audio family's device base: a driver's audio device with its names
// (device, short, manufacturer) and transport type, its own work loop and
// command gate, and the engines it activates (each shown to the HAL as one
// audio device) and deactivates. A device whose hardware set-up fails stays,
// without engines. Any thread.
#pragma once

#include <mutex>
#include <vector>

#include "platform/kernel/IOService.h"

class IOAudioEngine;
class IOCommandGate;

class IOAudioDevice : public IOService {
  OSDeclareDefaultStructors(IOAudioDevice)
 public:
  bool init(OSDictionary* properties = nullptr) override;
  bool start(IOService* provider) override;
  // Deactivates every engine.
  void stop(IOService* provider) override;
  virtual bool initHardware(IOService* provider);

  void setDeviceName(const char* name);
  void setDeviceShortName(const char* name);
  void setManufacturerName(const char* name);
  void setDeviceTransportType(UInt32 transportType);

  // Attaches and starts the engine and shows it to the HAL; the device
  // holds it from then on. kIOReturnError when it does not start.
  IOReturn activateAudioEngine(IOAudioEngine* engine, bool shouldStartAudioEngine = true);
  // Stops, terminates and lets go of every engine (the HAL loses them).
  void deactivateAllAudioEngines();

  IOWorkLoop* getWorkLoop() const override { return fWorkLoop; }
  IOCommandGate* getCommandGate() const { return fCommandGate; }

 protected:
  void free() override;

 private:
  IOWorkLoop* fWorkLoop = nullptr;
  IOCommandGate* fCommandGate = nullptr;
  std::mutex fEnginesMutex;
  std::vector<IOAudioEngine*> fEngines;  // retained
};

// Property keys of the names.
#define kIOAudioDeviceNameKey "IOAudioDeviceName"
#define kIOAudioDeviceShortNameKey "IOAudioDeviceShortName"
#define kIOAudioDeviceManufacturerNameKey "IOAudioDeviceManufacturerName"
#define kIOAudioDeviceTransportTypeKey "IOAudioDeviceTransportType"
#define kIOAudioEngineGlobalUniqueIDKey "IOAudioEngineGlobalUniqueID"
