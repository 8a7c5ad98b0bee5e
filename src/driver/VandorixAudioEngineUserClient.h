// The engine's per-client connection: it adds nothing to the family's
// protocol but ties each client's I/O to the device's streaming, so that
// input is pulled in before a client reads and output is packetised right
// after it writes, and it keeps the family's output watchdog from racing a
// client's own output. Called on the HAL's I/O threads and the watchdog.
#pragma once

#include <atomic>
#include <string>

#include "driver/VXODriverLog.h"
#include "platform/kernel/IOAudioEngineUserClient.h"

class com_quorva_driver_VandorixAudioEngine_10_6;

class com_quorva_driver_VandorixAudioEngineUserClient_10_6 : public IOAudioEngineUserClient {
  OSDeclareDefaultStructors(com_quorva_driver_VandorixAudioEngineUserClient_10_6)
 public:
  static com_quorva_driver_VandorixAudioEngineUserClient_10_6* withAudioEngine(IOAudioEngine* engine, task_t task,
                                                                               void* securityToken, UInt32 type,
                                                                               OSDictionary* properties = nullptr);
  void stop(IOService* provider) override;
  bool initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken, UInt32 type,
                           OSDictionary* properties) override;
  bool initWithAudioEngine(IOAudioEngine* engine, task_t task, void* securityToken, UInt32 type) override;
  IOReturn registerClientBuffer64(void* sourceBuffer, UInt64 bufSize, UInt32 bufferSetID) override;
  IOReturn unregisterClientBuffer64(void* sourceBuffer, UInt32 bufferSetID) override;
  IOReturn performClientOutput(UInt32 firstSampleFrame, UInt32 loopCount, IOAudioClientBufferSet* bufferSet,
                               UInt32 sampleIntervalHi, UInt32 sampleIntervalLo) override;
  IOReturn performClientInput(UInt32 firstSampleFrame, IOAudioClientBufferSet* bufferSet) override;
  void performWatchdogOutput(IOAudioClientBufferSet* bufferSet, UInt32 generationCount) override;
  void lockBuffers() override;
  void unlockBuffers() override;
  IOReturn performClientIO(UInt32 firstSampleFrame, UInt32 loopCount, bool inputIO, UInt32 bufferSetID,
                           UInt32 sampleIntervalHi, UInt32 sampleIntervalLo) override;
  // The "IOUserClientCreator" property (the process that opened it), or
  // empty when it has none.
  std::string clientName() const;
  UInt64 QueryLastWatchdogTime() const { return fLastWatchdogTime; }
  UInt32 QueryWatchdogCount() const { return fWatchdogCount; }
  bool QueryInOutput() const { return fInOutput; }

 protected:
  void free() override;

 private:
  com_quorva_driver_VandorixAudioEngine_10_6* Engine() const;
  std::atomic<bool> fInOutput{false};
  std::atomic<UInt32> fWatchdogCount{0};
  std::atomic<UInt64> fLastWatchdogTime{0};
  // The watchdog's late firings and the client's outputs after watchdogs,
  // logged once an episode (an episode ends at an output on time).
  VXOLogEpisode fLateWatchdogs, fCoveredOutputs;
};
